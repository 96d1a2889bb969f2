// Motion blur, countdowns, light fittings, ambient light, exposure and tracers.
#include <cmath>

#include "ManagerScene.h"
#include "world/Countdown.h"
#include "world/Exposure.h"
#include "world/LightFittings.h"
#include "world/MotionBlur.h"
#include "world/Tracers.h"

using namespace worldtest;

namespace {

// Records what the manager asks for. On, Off and Break append a word to log, so one string
// comparison checks which calls arrived, how often and in what order. Specular starts true so that
// switching it off can be seen.
struct FakeFitting : ILightFitting {
    explicit FakeFitting(MathLib::Vec3f p) : position(p) {}
    void SetOverrideColour(const MathLib::Vec3f& c) override { colour = c; }
    void SetOverride(bool on) override { override_ = on; }
    void SetBrightnessMultiplier(float f) override { multiplier = f; }
    void SetSpecular(bool on) override { specular = on; }
    MathLib::Vec3f GetPosition() override { return position; }
    void On() override { log += "on "; }
    void Off() override { log += "off "; }
    void Break() override { log += "break "; }
    void Release() override {}
    MathLib::Vec3f position;
    MathLib::Vec3f colour{1, 1, 1};
    bool override_ = false;
    float multiplier = 1.0f;
    bool specular = true;
    std::string log;
};

} // namespace

// The player's manager is built on the singleton and adds the singleton's sum to its own: 0.2 and
// 0.3 give 0.5, while 1.0 and 0.5 are held at 0.8. The minimums are applied after that clamp, and
// a false guard brings the result to 0 whatever the values and minimums are.
TEST_F(ManagerScene, MotionBlurSumsClampsAndObeysGuards) {
    MotionBlurManager single(nullptr);
    MotionBlurManager player(&single);
    float a = 0.0f, b = 0.0f;
    bool guard = true;
    struct Case {
        float a, b, min, singleMin;
        bool guard;
        float singleAmount, playerAmount;
    };
    // a is the singleton's value, b the player's.
    const Case cases[] = {
        {0.0f, 0.0f, 0.0f, 0.0f, true, 0.0f, 0.0f},
        {1.0f, 0.5f, 0.0f, 0.0f, true, 0.8f, 0.8f},
        {0.2f, 0.3f, 0.0f, 0.0f, true, 0.2f, 0.5f},
        {0.0f, 0.0f, 0.1f, 0.0f, true, 0.0f, 0.1f},
        {0.0f, 0.0f, 0.0f, 0.25f, true, 0.25f, 0.25f}, // the singleton's minimum applies to the player too
        {0.0f, 0.0f, 0.0f, 0.9f, true, 0.9f, 0.9f},    // a minimum above 0.8 wins
        {0.5f, 0.5f, 0.2f, 0.2f, false, 0.0f, 0.0f},   // a false guard on the singleton
    };
    single.AddValue(&a);
    // Adding the same address again has no effect: with a = 0.2 the singleton's amount is 0.2, not
    // 0.4.
    single.AddValue(&a);
    player.AddValue(&b);
    single.AddGuard(&guard);
    for (const Case& c : cases) {
        // The managers hold the addresses of a, b and guard, so writing to these variables is
        // enough to set up a case. They must outlive their registration.
        a = c.a;
        b = c.b;
        guard = c.guard;
        player.SetMinimumValue(c.min);
        single.SetMinimumValue(c.singleMin);
        // Both managers write the same amount in the scene's post effects, so each result is
        // checked before the next Run() overwrites it.
        single.Run();
        EXPECT_FLOAT_EQ(c.singleAmount, engine.scene.postEffects.GetMotionBlurAmount());
        player.Run();
        EXPECT_FLOAT_EQ(c.playerAmount, engine.scene.postEffects.GetMotionBlurAmount());
    }
    bool own = false;
    guard = true;
    // A guard of the player's own is enough to stop the blur, even though the singleton's guard is
    // true and a is 0.5.
    player.AddGuard(&own);
    a = 0.5f;
    player.Run();
    EXPECT_EQ(0.0f, engine.scene.postEffects.GetMotionBlurAmount());
    player.RemoveGuard(&own);
    single.RemoveValue(&a);
    // The second removal finds nothing and does no harm. Since a is still 0.5, the 0 expected
    // below shows that its address is no longer read.
    single.RemoveValue(&a);
    player.SetMinimumValue(0.0f);
    single.SetMinimumValue(0.0f);
    b = 0.0f;
    player.Run();
    EXPECT_EQ(0.0f, engine.scene.postEffects.GetMotionBlurAmount());
}

TEST_F(ManagerScene, MotionBlurAutoValuesAndSingleton) {
    IMotionBlurManager* single = IMotionBlurManager::GetInstance();
    EXPECT_EQ(single, IMotionBlurManager::GetInstance());
    IMotionBlurManager* player = IMotionBlurManager::GetNewInstance();
    AutoMotionBlur* x = player->GetNewAutoMotionBlur();
    AutoMotionBlur* y = player->GetNewAutoMotionBlur();
    AutoMotionBlur* shared = single->GetNewAutoMotionBlur();
    x->value = 0.1f;
    y->value = 0.2f;
    shared->value = 0.3f;
    player->Run();
    // The player's two values and the singleton's one add up to 0.1 + 0.2 + 0.3, below the 0.8
    // clamp. Once the player's manager is deleted only the shared 0.3 remains.
    EXPECT_FLOAT_EQ(0.6f, engine.scene.postEffects.GetMotionBlurAmount());
    delete player;
    single->Run();
    EXPECT_FLOAT_EQ(0.3f, engine.scene.postEffects.GetMotionBlurAmount());
    // The singleton is not deleted here, so its value goes back to 0 rather than blurring whatever
    // uses the singleton next.
    shared->value = 0.0f;
    theVorn = nullptr; // without a renderer Run does nothing
    single->Run();
    theVorn = &engine;
}

TEST_F(ManagerScene, CountdownClosestToZeroIsStable) {
    ICountdownTimerManager* m = world->GetCountdownTimerManager();
    ASSERT_NE(nullptr, m);
    EXPECT_EQ(nullptr, m->GetClosestToZero());
    ICountdownTimerManager::CountdownTimer t30{0, 30.0f}, t12{1, 12.5f}, tie{2, 12.5f}, negative{0, -1.0f};
    m->Add(&t30);
    m->Add(&t12);
    m->Add(&tie);
    // A repeated Add is ignored: a single Remove below is enough to make the tie come forward.
    // Between equal times the timer added first wins, on every call.
    m->Add(&t12);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(&t12, m->GetClosestToZero());
    m->Remove(&t12);
    EXPECT_EQ(&tie, m->GetClosestToZero());
    m->Remove(&tie);
    m->Remove(&tie);
    EXPECT_EQ(&t30, m->GetClosestToZero());
    m->Add(&negative);
    // A timer already below zero is not skipped: -1 is chosen over 30.
    EXPECT_EQ(&negative, m->GetClosestToZero());
}

TEST_F(ManagerScene, LightFittingsByBoxAndEmergencyTimeline) {
    ILightFittingManager* m = world->GetLightFittingManager();
    // The box test includes its faces: x = 10 is in and x = 10.01 is out.
    FakeFitting inside({0, 0, 0}), face({10, 5, 0}), outside({10.01f, 0, 0});
    m->Add(&inside);
    m->Add(&face);
    m->Add(&outside);
    // Listed only once in spite of the second Add, otherwise each word would appear twice in its
    // log.
    m->Add(&inside);
    MathLib::BBox3 box({-10, -10, -10}, {10, 10, 10});
    m->Do(ILightFittingManager::ACTION_BREAK, box);
    // 3 is no action the manager acts on, so it leaves no word between "break" and "on".
    m->Do(static_cast<ILightFittingManager::Action>(3), box);
    m->Do(ILightFittingManager::ACTION_ON, box);
    EXPECT_EQ("break on ", inside.log);
    EXPECT_EQ("break on ", face.log);
    EXPECT_EQ("", outside.log);
    m->Remove(&outside);
    m->Remove(&outside);

    // The manager reads the world time.
    world->gameTime = 0.0f;
    m->HACKDoUndergroundFadeToRed();
    // Sets the world time and runs with a step of 0, so the timeline depends on gameTime alone and
    // the test can jump to any moment.
    auto at = [&](float t) {
        world->gameTime = t;
        m->Run(0.0f);
    };
    at(0.1f);
    EXPECT_NEAR(0.2f, inside.multiplier, 1e-5f);
    EXPECT_FALSE(inside.override_);
    m->HACKDoUndergroundFadeToRed(); // running already: no restart
    at(0.25f);
    EXPECT_EQ(0.0f, inside.multiplier);
    // Override, red colour and missing specular are checked while the multiplier is 0: the change
    // of colour happens in the dark. At 0.1 s the fitting was still fading in its own colour.
    EXPECT_TRUE(inside.override_);
    EXPECT_FALSE(inside.specular);
    EXPECT_TRUE(inside.colour == (MathLib::Vec3f{1.0f, 0.2f, 0.1f}));
    float peak = 0.0f;
    float now = 0.25f;
    // Nine steps of 0.1 go from 0.25 to 1.15 s. The samples can fall on either side of the top,
    // hence the tolerance of 0.02 on the peak.
    for (int i = 0; i < 9; ++i) {
        at(now += 0.1f);
        peak = std::max(peak, inside.multiplier);
    }
    EXPECT_NEAR(1.0f, peak, 0.02f);
    EXPECT_EQ(LightFittingManager::EMERGENCY_RED_PULSING, static_cast<LightFittingManager*>(m)->GetEmergencyState());
    FakeFitting late({0, 0, 0});
    m->Add(&late);
    // Both start outside the range of the pulse, so the first sample replaces them. Forty steps of
    // 0.05 then cover two seconds of it.
    float lo = 2.0f, hi = -1.0f;
    for (int i = 0; i < 40; ++i) {
        at(now += 0.05f);
        lo = std::min(lo, late.multiplier);
        hi = std::max(hi, late.multiplier);
    }
    EXPECT_NEAR(0.5f, lo, 0.01f);
    EXPECT_NEAR(1.0f, hi, 0.01f);
    EXPECT_FALSE(late.override_); // joined while pulsing: keeps its own colour
    // The reset comes before the level's fittings leave: it says nothing of
    // those still listed. Once they should all have gone, one still listed
    // is named.
    const std::string remaining = "WARNING: LightFittingManager::Reset: Lightfittings remaining in list, they've "
                                  "probably failed to remove themselves.\n";
    m->Reset();
    EXPECT_EQ(LightFittingManager::EMERGENCY_NONE, static_cast<LightFittingManager*>(m)->GetEmergencyState());
    EXPECT_EQ(0, Count(remaining));
    m->ExpectNoFittings();
    EXPECT_EQ(1, Count(remaining));
    m->Remove(&inside);
    m->Remove(&face);
    m->Remove(&late);
    m->ExpectNoFittings();
    // Count() includes earlier warnings, so a total still at 1 means the empty list added none.
    EXPECT_EQ(1, Count(remaining));
}

TEST_F(ManagerScene, AmbientIsDefaultPlusNightVisionAndReachesTheFrame) {
    // Has to precede LoadGeometry(), which makes it the level's default. Red is then 0.2 + 0.3 =
    // 0.5, or 127.5 of 255, cut to 127; green is 0.7, or 178.5, cut to 178.
    engine.lights.SetAmbient(Vorn::Colour(0.2f, 0.2f, 0.2f, 1.0f));
    world->LoadGeometry("level");
    world->GetAmbientLightManager()->SetNightVisionAdd({0.3f, 0.5f, 0.3f});
    world->Run(1.0f / 60.0f);
    EXPECT_EQ(127, engine.lights.GetAmbient().Red());
    EXPECT_EQ(178, engine.lights.GetAmbient().Green());
    EXPECT_EQ(127, engine.lights.GetAmbient().Blue());
    IAmbientLightManager* own = IAmbientLightManager::Create();
    // Deleting through the base pointer relies on a virtual destructor in the interface.
    delete own; // through the interface
}

TEST_F(ManagerScene, ExposureFrameValues) {
    Vorn::GammaManager& g = engine.gamma;
    ExposureController e;
    e.Update(0.0f); // dt 0: the exposure stays, every value is set
    EXPECT_FLOAT_EQ(2.0f, e.exposure);
    EXPECT_FLOAT_EQ(2.0f, g.GetExposure());
    EXPECT_FLOAT_EQ(2.5f, g.GetScale());
    EXPECT_FLOAT_EQ(1.0f, g.GetGamma());
    EXPECT_FLOAT_EQ(1.0f, g.GetColouration());
    EXPECT_FLOAT_EQ(-0.1f, g.GetAddColour().x);
    EXPECT_FLOAT_EQ(0.5f, engine.properties.glowCutoff);
    EXPECT_FLOAT_EQ(0.29f, engine.lights.GetGlobalSelfShadowCutoff());

    // A dark picture asks for the maximum, a bright one for the minimum, and
    // a brightness no grey level reaches counts as the maximum; one second
    // closes 45 % of the gap.
    struct Case {
        float brightness, target;
    };
    for (const Case& c : {Case{0.0f, 4.0f}, Case{1.0f, 1.5f}, Case{-1.0f, 4.0f}}) {
        // Each case starts again from 2, so the gap is known: a target of 4 gives 2 + 2 * 0.45 =
        // 2.9, and 1.5 gives 2 - 0.5 * 0.45 = 1.775.
        e.exposure = 2.0f;
        e.measuredBrightness = c.brightness;
        e.Update(1.0f);
        EXPECT_NEAR(2.0f + (c.target - 2.0f) * 0.45f, e.exposure, 1e-5f) << c.brightness;
    }
    // Every grey level exceeds -1: level 0 counts as 1 rather than dividing by zero.
    EXPECT_FLOAT_EQ(float(std::log(1.0 - double(0.65f)) * -255.0), g.InverseExposureFunction(-1.0f, 0.65f));
    // Full night vision, and no night vision during a cutscene.
    e.nightVision = 1.0f;
    e.Update(0.5f);
    EXPECT_FLOAT_EQ(6.0f, g.GetExposure());
    EXPECT_TRUE(g.GetMultiplyColour() == (MathLib::Vec3f{1, 2, 1}));
    EXPECT_TRUE(g.GetAddColour() == (MathLib::Vec3f{0, 0, 0}));
    EXPECT_EQ(0.0f, g.GetColouration());
    // The flag only masks night vision: the field stays at 1 while GetNightVision() returns 0, and
    // the next Update() brings the colour back.
    world->flags |= WORLD_FLAG_CUTSCENE;
    EXPECT_EQ(0.0f, e.GetNightVision());
    e.Update(0.0f);
    EXPECT_FLOAT_EQ(1.0f, g.GetColouration());
    world->flags &= ~WORLD_FLAG_CUTSCENE;
    e.nightVision = 0.0f;

    // Cheats; the negative fades over 20 frames once switched off and a
    // start that is no multiple of 0.05 ends below 0.
    gCheatBlackAndWhiteEffect = true;
    gCheatGlowEffect = true;
    gCheatNegativeEffect = true;
    e.Update(0.1f);
    EXPECT_EQ(0.0f, g.GetColouration());
    EXPECT_EQ(0.0f, engine.properties.glowCutoff);
    EXPECT_EQ(1.0f, g.GetNegative());
    // The cheats are globals, so they are switched off here, which also starts the fade of the
    // negative.
    gCheatBlackAndWhiteEffect = gCheatGlowEffect = gCheatNegativeEffect = false;
    for (int i = 0; i < 20; ++i) e.Update(0.1f);
    EXPECT_NEAR(0.0f, g.GetNegative(), 1e-5f);
    g.SetNegative(0.12f);
    // The step is 0.05 per call and stops once the value is no longer above 0: 0.12, 0.07, 0.02,
    // -0.03. The last two calls change nothing.
    for (int i = 0; i < 5; ++i) e.Update(0.1f);
    EXPECT_NEAR(-0.03f, g.GetNegative(), 1e-5f);

    // Without scene properties the glow is left alone and the brightness is 0.8.
    engine.noProperties = true;
    // A value Update() has not written so far, so finding it again proves the glow was not
    // touched.
    engine.properties.glowCutoff = 0.7f;
    e.Update(0.1f);
    EXPECT_EQ(0.7f, engine.properties.glowCutoff);
    e.StoreMeasuredBrightness();
    EXPECT_EQ(0.8f, e.measuredBrightness);
    engine.noProperties = false;
    engine.properties.averageBrightness = 102.0f;
    g.SetScale(2.5f);
    e.StoreMeasuredBrightness();
    // The average is scaled down from 255 and multiplied by the gamma scale: 102 / 255 * 2.5 = 1.
    EXPECT_FLOAT_EQ(1.0f, e.measuredBrightness);
}

TEST_F(ManagerScene, TracersDrawnOnceAsThreeBands) {
    AddShader("Inventory\\Tracer.shader");
    ITracerManager* m = world->GetTracerManager();
    m->AddTracer({0, 0, 0}, {0, 0, 100}, 7, 0.05f, 0.5f, {1.0f, 0.5f, 0.0f}, 2.0f);
    // No length and no duration: it is warned about but still accepted, which is why two lists are
    // expected below.
    m->AddTracer({5, 5, 5}, {5, 5, 5}, 7, 0.0f, 1.0f, {1, 1, 1}, 1.0f);
    EXPECT_EQ(1, Count("WARNING: ITracerManager::Tracer::Tracer: duration was <= 0.f.\n"));
    world->flags |= WORLD_FLAG_PAUSED; // pending tracers still draw while paused
    world->Render(false);
    ASSERT_EQ(2u, Lists().size());
    const TriangleListRecord& first = Lists()[0];
    EXPECT_EQ("Inventory\\Tracer.shader", first.material);
    // Three bands of two triangles each. With a width of 2, the first is spread along x, the
    // second (from vertex 6) along y, and the third reaches 2 past the end, to z = 102.
    ASSERT_EQ(18u, first.vertices.size());
    EXPECT_TRUE(first.vertices[0] == (MathLib::Vec3f{2, 0, 0}));
    EXPECT_TRUE(first.vertices[4] == (MathLib::Vec3f{-2, 0, 100}));
    EXPECT_EQ(1.0f, first.uvs[2].x);
    EXPECT_EQ(1.0f, first.uvs[2].y);
    EXPECT_TRUE(first.vertices[6] == (MathLib::Vec3f{0, 2, 0}));
    EXPECT_TRUE(first.vertices[17] == (MathLib::Vec3f{0, 0, 102}));
    // An alpha of 0.5 and a green of 0.5 both become 127.5 and are cut to 127.
    EXPECT_EQ(127, first.colours[0].Alpha());
    EXPECT_EQ(127, first.colours[0].Green());
    world->Render(false);
    EXPECT_TRUE(Lists().empty()); // drawn once
    world->flags &= ~WORLD_FLAG_PAUSED;

    // Expired without a render: gone at the next Run.
    m->AddTracer({0, 0, 0}, {1, 1, 1}, 7, 0.05f, 1.0f, {1, 1, 1}, 1.0f);
    // The managers run before the world time advances.
    world->Run(0.04f);
    // Counted from the add, this run's managers still see 0.04, under the duration of 0.05. Those
    // of the third run see 0.08 and drop the tracer.
    world->Run(0.04f);
    EXPECT_EQ(1, static_cast<TracerManager*>(m)->NumPending());
    world->Run(0.04f);
    EXPECT_EQ(0, static_cast<TracerManager*>(m)->NumPending());

    // A missing shader or renderer draws nothing and still empties the list.
    TracerManager other(world);
    other.AddTracer({0, 0, 0}, {1, 1, 1}, 7, 1.0f, 1.0f, {1, 1, 1}, 1.0f);
    engine.noTriangles = true;
    other.Render();
    EXPECT_EQ(0, other.NumPending());
    EXPECT_EQ(1, Count("WARNING: Tracer::Draw: Could not get triangle renderer.\n"));
    engine.noTriangles = false;
    RsrcManager::ResourcePool* pool = RsrcManager::ResourceMgr::GetSingleton()->GetDefaultResourcePool();
    // Deletes each shader and its key so that the material lookup fails. The list of names is
    // emptied afterwards, as the resources it refers to are gone.
    for (const std::string& key : shaders) {
        delete pool->resources[key];
        pool->resources.erase(key);
    }
    shaders.clear();
    other.AddTracer({0, 0, 0}, {1, 1, 1}, 7, 1.0f, 1.0f, {1, 1, 1}, 1.0f);
    other.Render();
    EXPECT_EQ(0, other.NumPending());
    EXPECT_EQ(1, Count("WARNING: Tracer::Draw: Could not find material.\n"));
    // Giving up on the material must not leave a list half built in the triangle renderer.
    EXPECT_TRUE(engine.triangles.current.empty());
}
