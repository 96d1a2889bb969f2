// Light entities: placement from map data written by the light writer, the
// animating lights' curves, blinks, switch and flare, light fittings, and the
// basic factory table.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Components/EntityLibs/LightEntities.h"
#include "Vorn/LightManager.h"
#include "core/DbgPrint.h"
#include "core/MainLoop.h"
#include "tests/Vorn/TestEngines.h"
#include "tools/lib/LightWriter.h"
#include "world/PersistData.h"
#include "world/World.h"

using MathLib::Vec3f;

namespace {

// Stands in for a renderer light. It keeps the latest value of what the tests inspect, plus the
// full history of multipliers and on/off calls, so a test can also count calls. The starting
// multiplier of 2 is the base brightness wherever a test sets no other.
struct FakeLight : Vorn::ILight {
    bool active = false;
    Vorn::Colour colour;
    float multiplier = 2.0f;
    bool specular = false;
    Vec3f direction{};
    std::vector<float> multipliers;
    std::vector<bool> actives;
    void SetActive(bool a) override {
        active = a;
        actives.push_back(a);
    }
    void SetColour(const Vorn::Colour& c) override { colour = c; }
    void SetMultiplier(float m) override {
        multiplier = m;
        multipliers.push_back(m);
    }
    float GetMultiplier() const override { return multiplier; }
    bool SetSpecular(bool s) override {
        specular = s;
        return true;
    }
    bool SetSpotlightDirection(const Vec3f& d) override {
        direction = d;
        return true;
    }
    void SetMatrix(const MathLib::Matrix&) override {}
    const MathLib::Matrix& GetMatrix() const override { return MathLib::Matrix::_identity; }
    bool IsActive() const override { return active; }
    void CastShadows(bool) override {}
    bool IsCastingShadows() const override { return false; }
    Vorn::Colour GetColour() const override { return colour; }
};

// The light manager with recording lights in place of the map's.
struct FakeLights : Vorn::LightManager {
    // Entities hold pointers to these lights; a map's elements stay in place when others are
    // added, so the pointers remain valid.
    std::map<std::string, FakeLight> lights;
    Vorn::ILight* GetLightByName(const char* name) override {
        // The lookup uses find, not the index operator, so asking for an unknown name returns null
        // and creates nothing.
        auto it = lights.find(name);
        return it == lights.end() ? nullptr : &it->second;
    }
    Vorn::ILight* CreateOmni(const Vec3f&, float) override { return nullptr; }
};

// The engine the light entities find their lights through.
struct LightEngine : testengine::BareEngine {
    explicit LightEngine(Vorn::ILightManager* lights) : lights(lights) {}
    Vorn::ILightManager* GetLightManager() override { return lights; }
    Vorn::ILightManager* lights;
};

constexpr float kDt = 0.05f;

struct LightScene : ::testing::Test {
    std::unique_ptr<BrondelsWorld> world;
    FakeLights lights;
    LightEngine engine{&lights};
    Vorn::IVorn* savedVorn = nullptr;
    // The records and their bytes stay here because each record points into its byte buffer. When
    // the outer vector grows, the inner vectors are moved and their heap buffers keep their
    // addresses, so those pointers hold.
    std::vector<std::unique_ptr<PersistData>> records;
    std::vector<std::vector<unsigned char>> data;
    std::vector<std::string> prints;

    void SetUp() override {
        world = std::make_unique<BrondelsWorld>();
        world->WorldStart();
        // The global has to point at the world before the level starts and registers its
        // factories.
        theWorld = world.get();
        world->WorldLevelStart("lights", GetNumAIFactories, GetAIFactory);
        savedVorn = theVorn;
        theVorn = &engine;
        GamePrint::SetCaptureHook([this](const std::string& s) { prints.push_back(s); });
    }
    void TearDown() override {
        // The hook captures this fixture, so it must be gone before the fixture is destroyed.
        GamePrint::SetCaptureHook(nullptr);
        theVorn = savedVorn;
        world->WorldLevelQuit();
        theWorld = nullptr;
        world.reset();
        theEntityList.Clear();
    }
    // Creates the light on first use. Call it before Map, since an entity placed under a name that
    // does not exist yet gets no light.
    FakeLight& Light(const char* name) { return lights.lights[name]; }
    // Places a map record of the class with that instance data; returns the entity.
    template <class T> T* Map(const char* className, const char* instance, std::vector<unsigned char> bytes) {
        data.push_back(std::move(bytes));
        auto r = std::make_unique<PersistData>();
        r->classId = EntityClassIDFromName(className);
        r->instanceName = instance;
        r->instanceData = data.back().data();
        r->instanceDataLength = static_cast<int>(data.back().size());
        records.push_back(std::move(r));
        // The map is given the whole list again on each call. New records go at the end, so
        // earlier ones keep their index and the new one is at size - 1.
        std::vector<PersistData*> raw;
        for (auto& p : records) raw.push_back(p.get());
        world->GetWorldMap().SetRecords(raw);
        const int index = static_cast<int>(records.size()) - 1;
        world->GetWorldMap().CreateWorldEntity(index);
        int id = world->GetWorldMap().VerifyEntityInstantiated(index);
        // Yields null when the entity is missing or is not a T, which is why callers assert on the
        // result before using it.
        return dynamic_cast<T*>(world->GetEntityFromWorld(id));
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) world->Run(kDt);
    }
    // The message is only queued; it takes effect in later frames, so tests follow it with Frames.
    void Send(Entity* to, int code) { world->WORLDSendMessage(-1, code, to->id, {}, -1, nullptr); }
};

// A light that is switched on and starts lit, with the other fields left at their defaults for a
// test to change.
tools::LightAnimationFields Steady() {
    tools::LightAnimationFields a;
    a.switchedOn = 1;
    a.initialBlinkState = 1;
    return a;
}

// ---- placement -------------------------------------------------------------------------

TEST_F(LightScene, OmniLightsSetTheirRendererLightFromTheMap) {
    tools::OmniLightFields o;
    o.colour[0] = 0.5f;
    o.multiplier = 4.0f;
    o.specular = true;
    Light("lamp");
    auto* omni = Map<OmniLight>("OmniLight", "lamp", tools::OmniLightData(o));
    ASSERT_NE(omni, nullptr);
    ASSERT_EQ(omni->GetUnderlyingLight(), &Light("lamp"));
    // Half of 255 is 127.5, and the stored channel is 127, not 128.
    EXPECT_EQ(Light("lamp").colour.Red(), 127);
    EXPECT_EQ(Light("lamp").multiplier, 4.0f);
    EXPECT_TRUE(Light("lamp").active);
    EXPECT_TRUE(Light("lamp").specular);
    EXPECT_FALSE(omni->physicsFlags & PHYS_GRAVITY);

    // No light of that name: the entity drives nothing.
    auto* lost = Map<OmniLight>("OmniLight", "nowhere", tools::OmniLightData(o));
    ASSERT_NE(lost, nullptr);
    EXPECT_EQ(lost->GetUnderlyingLight(), nullptr);
}

TEST_F(LightScene, AnimatingOmniLightReadsItsRecordAfterTheOmniFields) {
    tools::OmniLightFields o;
    o.multiplier = 3.0f;
    tools::LightAnimationFields a = Steady();
    a.cyclePeriod = 2.0f;
    a.cycleMinimum = 0.25f;
    a.cycleCurve = 2;
    a.onTime = 0.7f;
    a.goingOutMode = 1;
    Light("pulse");
    auto* e = Map<AnimatingOmniLight>("AnimatingOmniLight", "pulse", tools::AnimatingOmniLightData(o, a));
    ASSERT_NE(e, nullptr);
    const LightAnimationRecord& r = e->animator.record;
    EXPECT_EQ(r.cyclePeriod, 2.0f);
    EXPECT_EQ(r.cycleMinimum, 0.25f);
    EXPECT_EQ(r.cycleCurve, 2);
    EXPECT_EQ(r.goingOutMode, 1);
    EXPECT_EQ(e->animator.baseMultiplier, 3.0f) << "the multiplier the omni fields set";
    // The light starts lit, so its blink timer begins with the on time.
    EXPECT_FLOAT_EQ(e->animator.blinkTimer, 0.7f);
    EXPECT_TRUE(Light("pulse").active);
    EXPECT_TRUE(e->flagsB & ENTITYB_RUNS_IN_CUTSCENES);
    // A layout mismatch between writer and reader would show up as a read running off the end of
    // the data, which is reported in the captured prints.
    EXPECT_TRUE(prints.empty() || std::none_of(prints.begin(), prints.end(), [](const std::string& p) {
                    return p.find("past the end") != std::string::npos;
                }));
}

TEST_F(LightScene, LongLightDataIsCutToTheEntitysRoom) {
    std::vector<unsigned char> bytes = tools::AnimatingSpotLightData(Steady());
    EXPECT_EQ(bytes.size(), static_cast<size_t>(kLightInstanceDataBytes));
    // Forty filler bytes beyond the room an entity has; the length checked below shows that they
    // are dropped. The three-byte ambient record shows the other side: short data keeps its own
    // length.
    bytes.resize(bytes.size() + 40, 0xAB);
    auto* spot = Map<SpotLight>("SpotLight", "spot", bytes);
    ASSERT_NE(spot, nullptr);
    EXPECT_EQ(spot->instanceDataLength, kLightInstanceDataBytes);
    auto* ambient = Map<AmbientLight>("AmbientLight", "amb", std::vector<unsigned char>(3, 1));
    ASSERT_NE(ambient, nullptr);
    EXPECT_EQ(ambient->instanceDataLength, 3);
    Frames(1);
    EXPECT_EQ(std::count(prints.begin(), prints.end(), "TEST AMBIENT LIGHT IS RUNNING\n"), 1);
}

// ---- animation -------------------------------------------------------------------------

TEST_F(LightScene, CurvesScaleTheBaseMultiplierBetweenTheMinimumAndOne) {
    // With a minimum of 0.5, the factor is 0.5 + 0.5 * w. Curve 0 is a sine, w = (1 + sin) / 2: 1
    // at phase 0.25, 0 at 0.75 and 0.5 at 0.5. Curve 1 rises with the phase, so 0.25 gives 0.625;
    // curve 2 falls, so w = 0.75 gives 0.875.
    struct Case {
        int curve;
        float phase;  // after the step
        float factor; // of the base multiplier
    } cases[] = {
        {0, 0.25f, 1.0f}, {0, 0.75f, 0.5f}, {0, 0.5f, 0.75f}, {1, 0.25f, 0.625f}, {2, 0.25f, 0.875f},
    };
    for (const Case& c : cases) {
        LightAnimator a;
        a.record.cycleCurve = c.curve;
        a.record.cyclePeriod = 2.0f;
        a.record.cycleMinimum = 0.5f;
        FakeLight l;
        l.multiplier = 2.0f;
        // Place takes the light's current multiplier as the base, so the light must have its
        // brightness before this call.
        a.Place(&l);
        // The period is 2 seconds, so a single step of phase * 2 lands on the wanted phase: 0.25
        // needs 0.5 seconds.
        a.Update(&l, c.phase * 2.0f);
        EXPECT_NEAR(l.multiplier, 2.0f * c.factor, 1e-5f) << c.curve << " at " << c.phase;
    }
    // Over a whole period of the sine the extremes are 0.5 and 1.0 times the base.
    LightAnimator a;
    a.record.cyclePeriod = 2.0f;
    a.record.cycleMinimum = 0.5f;
    FakeLight l;
    a.Place(&l);
    // The starting values lie outside the expected range of 1 to 2, so the first step replaces
    // both.
    float lo = 10, hi = 0, phaseAtHi = -1;
    // Forty steps of 0.05 make one period of 2 seconds. Step 10 falls on phase 0.25 and step 30 on
    // 0.75, so the peak and the trough are both sampled.
    for (int i = 0; i < 40; ++i) {
        a.Update(&l, kDt);
        lo = std::min(lo, l.multiplier);
        if (l.multiplier > hi) hi = l.multiplier, phaseAtHi = a.phase;
    }
    EXPECT_NEAR(lo, 1.0f, 1e-4f);
    EXPECT_NEAR(hi, 2.0f, 1e-4f);
    EXPECT_NEAR(phaseAtHi, 0.25f, 1e-4f);
}

TEST_F(LightScene, BlinkWithoutAnOffTimeGoesOffOnceAndStays) {
    LightAnimator a;
    a.record = {};
    a.record.switchedOn = 1;
    a.record.initialBlinkState = 1;
    a.record.onTime = 0.5f;
    FakeLight l;
    a.Place(&l);
    EXPECT_TRUE(l.active);
    // Nine steps make 0.45 seconds, still inside the on time of 0.5.
    for (int i = 0; i < 9; ++i) a.Update(&l, kDt);
    EXPECT_TRUE(l.active);
    // Two steps, because the tenth lands on 0.5 and float rounding may leave a sliver of the
    // timer. The light is surely off after the eleventh.
    a.Update(&l, kDt);
    a.Update(&l, kDt);
    EXPECT_FALSE(l.active);
    EXPECT_EQ(a.blinkTimer, 0.0f);
    for (int i = 0; i < 40; ++i) a.Update(&l, kDt);
    EXPECT_FALSE(l.active);
    // Counts the calls, not just the final state: the light is told to go off a single time,
    // although the updates carry on for 40 more steps.
    EXPECT_EQ(std::count(l.actives.begin(), l.actives.end(), false), 1);
}

TEST_F(LightScene, ActivationTogglesAndTheLightGoesOutWithAFlare) {
    tools::LightAnimationFields f = Steady();
    f.goingOutMode = 1;
    FakeLight& l = Light("flare");
    l.multiplier = 2.0f;
    auto* e = Map<AnimatingOmniLight>("AnimatingOmniLight", "flare", tools::AnimatingOmniLightData({}, f));
    ASSERT_NE(e, nullptr);
    // Read from the animator, since the omni fields in the map data can replace the multiplier set
    // on the light above.
    const float base = e->animator.baseMultiplier;
    Send(e, MSG_LIGHT_ACTIVATE);
    Frames(2);
    EXPECT_FALSE(l.active);
    Send(e, MSG_LIGHT_ACTIVATE);
    // Both messages wait in the mailbox together and each one toggles the switch, so the light
    // goes from off to on and back to off.
    Send(e, MSG_LIGHT_ACTIVATE);
    Frames(2);
    EXPECT_FALSE(l.active) << "two activations leave the switch as it was";
    Send(e, MSG_LIGHT_ACTIVATE);
    Frames(2);
    EXPECT_TRUE(l.active);

    Send(e, MSG_LIGHT_OUT);
    Frames(2);
    ASSERT_TRUE(e->animator.out);
    // The flare: 3x on its first step, then the square of the countdown,
    // flickering by the parity of 4 / countdown below one second, off at 0.
    float countdown = e->animator.goingOutCountdown;
    // Of the two frames just run, only one has counted down from 1.25, and that step is the one
    // that set the triple brightness.
    EXPECT_FLOAT_EQ(countdown, 1.25f - kDt);
    EXPECT_FLOAT_EQ(l.multipliers.back(), base * 3.0f);
    int frames = 0;
    // From 1.2 down to 0 takes about 24 frames; the limit of 100 ends the loop if the countdown
    // ever stops moving.
    while (e->animator.goingOutCountdown > 0.0f && frames < 100) {
        Frames(1);
        ++frames;
        // Brightness comes from the countdown before the frame's step, and the flicker below from
        // the value after it. The first pass expects 1.2 * 1.2 = 1.44 times the base.
        EXPECT_FLOAT_EQ(l.multipliers.back(), base * countdown * countdown);
        const float left = countdown - kDt;
        if (left > 0.0f && left < 1.0f) {
            // For example, 0.95 left gives 4.21, cut to 4, which is even, so dark; 0.75 left gives
            // 5.33, cut to 5, so lit.
            EXPECT_EQ(l.active, (static_cast<int>(4.0f / left) & 1) == 1) << left;
        }
        // The copy is stepped with the same float subtraction as the animator. Near 0.8, where 4 /
        // left is about 5, a differently rounded value could flip the expected parity.
        countdown = left;
    }
    EXPECT_FALSE(l.active);
    Send(e, MSG_LIGHT_ACTIVATE);
    Frames(3);
    EXPECT_FALSE(l.active) << "once out, activations are ignored";
}

TEST_F(LightScene, GoingOutInAnyOtherModeIsImmediate) {
    FakeLight& l = Light("plain");
    // Steady leaves goingOutMode at its default, so no flare countdown is started.
    auto* e = Map<AnimatingOmniLight>("AnimatingOmniLight", "plain", tools::AnimatingOmniLightData({}, Steady()));
    ASSERT_NE(e, nullptr);
    Send(e, MSG_LIGHT_OUT);
    Frames(2);
    EXPECT_FALSE(l.active);
    EXPECT_EQ(e->animator.goingOutCountdown, 0.0f);
}

TEST_F(LightScene, SpotLightSweepsBetweenItsClampsAndFollowsItsAxis) {
    tools::LightAnimationFields f = Steady();
    f.yawSpeed = 30.0f;
    f.yawClamp = 45.0f;
    FakeLight& l = Light("sweep");
    // The spotlight data carries no multiplier, so the base is what the light has at placement. It
    // must therefore be set before Map.
    l.multiplier = 1.5f;
    auto* e = Map<AnimatingSpotLight>("AnimatingSpotLight", "sweep", tools::AnimatingSpotLightData(f));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->animator.record.yawSpeed, 30.0f);
    bool reversed = false;
    // The sign of yawSpeed in the live record is the direction of the sweep, so a negative value
    // means it has turned back. The limit of 200 frames is 10 seconds of world time.
    for (int i = 0; i < 200 && !reversed; ++i) {
        Frames(1);
        reversed = e->animator.record.yawSpeed < 0.0f;
    }
    EXPECT_TRUE(reversed) << "the sweep turns back at its clamp";
    // The light is aimed along the third row of the entity's matrix.
    EXPECT_EQ(l.direction, e->matrix.row[2].Xyz());
    e->RemoveMeFromWorld(false);
    EXPECT_EQ(l.multiplier, 1.5f) << "the base multiplier is given back";
}

TEST_F(LightScene, LightFittingShinesAtTheMeanOfItsContributions) {
    tools::OmniLightFields o;
    o.multiplier = 4.0f;
    FakeLight& l = Light("fitting");
    auto* e = Map<LightFittingOmniLight>("LightFittingOmniLight", "fitting", tools::OmniLightData(o));
    ASSERT_NE(e, nullptr);
    const int a = e->RegisterContributor();
    const int b = e->RegisterContributor();
    LightFittingOmniLight::Contribution on;
    on.brightness = 1.0f;
    on.specular = true;
    on.colourOverride = true;
    on.colour = Vec3f{0, 1, 0};
    EXPECT_TRUE(e->SetContribution(a, on));
    // Both registered contributors count in the mean, including the one that has set nothing yet:
    // (1 + 0) / 2 * 4 = 2.
    EXPECT_FLOAT_EQ(l.multiplier, 2.0f);
    EXPECT_EQ(l.colour.Green(), 255);
    EXPECT_TRUE(l.specular);
    LightFittingOmniLight::Contribution off;
    off.colour = Vec3f{0, 0, 1};
    EXPECT_TRUE(e->SetContribution(b, off));
    // The second contribution leaves brightness at its default, which adds nothing, so the mean
    // stays at 2.
    EXPECT_FLOAT_EQ(l.multiplier, 2.0f);
    EXPECT_EQ(l.colour.Green(), 0) << "the override takes the colour of the contribution just set";
    // Two contributors are registered, so 2 is one past the last valid index.
    EXPECT_FALSE(e->SetContribution(2, on));
    EXPECT_FALSE(e->SetContribution(-1, on));
}

// ---- the factory table ------------------------------------------------------------------

TEST(BasicFactories, TableIdsAndRegistration) {
    // The count is one less than the table, which answers for indices 0 to 7. Registration goes by
    // the count, so the last entry can be fetched by index but is not found in the entity list.
    EXPECT_EQ(GetNumBasicFactories(), 7);
    EXPECT_EQ(GetBasicFactory(8), nullptr);
    EXPECT_EQ(GetBasicFactory(-1), nullptr);
    const struct {
        const char* name;
        int id, parent;
    } rows[] = {
        {"OmniLight", 2723, 0},
        {"LightFittingOmniLight", 15952, 2723},
        {"SpotLight", 2761, 0},
        {"DirectLight", 4155, 0},
        {"AmbientLight", 4997, 0},
        {"AnimatingSpotLight", 11766, 2761},
        {"AnimatingOmniLight", 11557, 2723},
        {"AnimatingDirectLight", 12732, 4155},
    };
    for (int i = 0; i < 8; ++i) {
        EntityFactory* f = GetBasicFactory(i);
        ASSERT_NE(f, nullptr);
        EXPECT_STREQ(f->GetName(), rows[i].name);
        EXPECT_EQ(f->GetEntityID(), rows[i].id);
        EXPECT_EQ(f->GetParentEntityID(), rows[i].parent);
        // Compares two truths: the id equals the one derived from the class name for every row
        // except the last, whose id does not come from its name.
        EXPECT_EQ(f->GetEntityID() == EntityClassIDFromName(rows[i].name), i != 7) << rows[i].name;
        EXPECT_EQ(f->GetNumParams(), i == 7 ? 0 : 1);
    }
    // The value is above the largest signed 32-bit integer, so both sides are compared as
    // unsigned.
    EXPECT_EQ(static_cast<unsigned int>(GetBasicFactory(5)->GetVersionID()), 0xDC8C766Cu);

    // This test has no fixture, so it sets up and clears the globals itself.
    BrondelsWorld w;
    theWorld = &w;
    w.WorldLevelStart("x", GetNumAIFactories, GetAIFactory);
    EXPECT_NE(theEntityList.FindEntityFactory(11557), nullptr);
    EXPECT_EQ(theEntityList.FindEntityFactory(12732), nullptr) << "index 7 is never registered";
    Entity* created = theEntityList.FindEntityFactory(2723)->Create();
    EXPECT_NE(dynamic_cast<OmniLight*>(created), nullptr);
    // The entity was never added to a world, so the test owns it and must delete it.
    delete created;
    w.WorldLevelQuit();
    // The world is a local, so the global pointer must be cleared before it goes out of scope.
    // Clearing the list keeps these registrations out of later tests.
    theWorld = nullptr;
    theEntityList.Clear();
}

} // namespace
