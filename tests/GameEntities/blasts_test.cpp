// The blasts and lights: explosions, the shaped charge and the pulse with
// their queries, the gas sphere and the collision block, the light flash,
// the fitting trigger, the emergency switch, the fitting controller and the
// light fitting, each made from a map record of the project's map writer on
// the hand-driven clock.
#include <cmath>
#include <limits>

#include "Components/EntityLibs/LightEntities.h"
#include "Components/EntityLibs/ModelInstance.h"
#include "GameEntities/HEADERS/Explosion.h"
#include "GameEntities/HEADERS/LightFitting.h"
#include "GameEntities/HEADERS/LightFlash.h"
#include "GameEntities/HEADERS/ParticleSystems.h"
#include "GameEntities/HEADERS/SphereCollisionable.h"
#include "Vorn/ModelResource.h"
#include "collision/RayCast.h"
#include "core/DbgPrint.h"
#include "effects/EffectsUtil.h"
#include "tests/GameEntities/BlastEvents.h"
#include "tests/GameEntities/MissionScene.h"
#include "tools/lib/BlastModels.h"
#include "world/Debris.h"
#include "world/Shake.h"

namespace {

using MathLib::Vec3f;
using missiontest::Keeper;

// Looks a factory up by its name among the registered basic factories and gives nullptr when none
// matches. Factories() uses it for the two omni light classes, which it names as strings instead
// of by a factory object.
EntityFactory* BasicFactory(const char* name) {
    for (int i = 0; i < GetNumBasicFactories(); ++i)
        if (std::string(GetBasicFactory(i)->GetName()) == name) return GetBasicFactory(i);
    return nullptr;
}

// Packs the floats in order, four bytes each. A 0 in the list becomes four zero bytes, the same as
// a whole-number word 0, so callers also use it for integer fields such as the header word in
// front.
tools::Bytes Words(std::initializer_list<float> floats) {
    tools::Bytes b;
    for (float f : floats) tools::AppendFloat(b, f);
    return b;
}

// An explosion record: header, type, scale, harmless, radius, instigator,
// door flag.
tools::Bytes ExplosionRecord(int type, float scale, int harmless, float radius, int instigator = -1) {
    tools::Bytes b;
    tools::AppendWord(b, 0x4f50);
    tools::AppendWord(b, static_cast<std::uint32_t>(type));
    tools::AppendFloat(b, scale);
    tools::AppendWord(b, static_cast<std::uint32_t>(harmless));
    tools::AppendFloat(b, radius);
    // The default -1 keeps its bit pattern through the cast (0xFFFFFFFF) and reads back as -1 when
    // taken as a signed int.
    tools::AppendWord(b, static_cast<std::uint32_t>(instigator));
    tools::AppendWord(b, 0);
    return b;
}

// A light fitting's record: header, light-id count, health, initial state,
// flicker mode and period, the unused float, then the raw block of ids.
tools::Bytes FittingRecord(int count, int initial, int mode, float period, std::vector<int> ids) {
    tools::Bytes b;
    tools::AppendWord(b, 0x4f50);
    tools::AppendWord(b, static_cast<std::uint32_t>(count));
    // Health is 50 in every record made here. DamageBreaksOnlyALitFitting takes off a single point
    // and still expects a break, so breaking a fitting does not wait for this number to run out.
    tools::AppendFloat(b, 50.0f);
    tools::AppendWord(b, static_cast<std::uint32_t>(initial));
    tools::AppendWord(b, static_cast<std::uint32_t>(mode));
    tools::AppendFloat(b, period);
    tools::AppendFloat(b, 0.0f);
    // The block is led by its length in bytes, four for each id: one id gives 4, an empty list
    // gives 0. The count written at the front is a separate argument, so a test can make the two
    // disagree, as with a count of 3 over a block holding one id.
    tools::AppendWord(b, static_cast<std::uint32_t>(4 * ids.size()));
    for (int id : ids) tools::AppendWord(b, static_cast<std::uint32_t>(id));
    return b;
}

// A fitting of the manager that counts what it is told.
struct CountingFitting : ILightFitting {
    Vec3f at;
    // These count calls and hold no state, so an expected broken == 1 also rules out a second
    // Break() from the same blast.
    int on = 0, off = 0, broken = 0;
    explicit CountingFitting(Vec3f p) : at(p) {}
    void SetOverrideColour(const Vec3f&) override {}
    void SetOverride(bool) override {}
    void SetBrightnessMultiplier(float) override {}
    void SetSpecular(bool) override {}
    Vec3f GetPosition() override { return at; }
    void On() override { ++on; }
    void Off() override { ++off; }
    void Break() override { ++broken; }
    void Release() override {}
};

// Notes what the queries say each frame; made before the blast, it runs
// after it (the run list takes the newest first).
class Probe : public Keeper {
public:
    // Running totals over the frames, each growing by at most 1 a frame. A value of 1 after
    // several frames therefore means that the query held in exactly one of them.
    int anywhere = 0, inside = 0, empInside = 0;
    void Run() override {
        anywhere += Explosion::Anywhere();
        // Asks with scale 1, so the blast's own radius is the limit, and passes null for the
        // centre, instigator and flag, which the query allows.
        inside += Explosion::IsInside(this, 1.0f, nullptr, nullptr, nullptr);
        empInside += EmpExplosion::IsInside(this);
    }
};

// A light that keeps what it is set to.
struct KeptLight : Vorn::ILight {
    // Each setter stores its value for a test to read back.
    // TheFittingLightFollowsItsFittingAndTheEmergencyFade puts this in the place of the renderer's
    // light, and the flash curve test reads the multiplier and colour from it.
    MathLib::Matrix m = MathLib::Matrix::_identity;
    bool active = false, shadows = false, specular = false;
    Vorn::Colour colour;
    float multiplier = 0.0f, attenuation = 0.0f;
    int sets = 0;
    void SetMatrix(const MathLib::Matrix& x) override { m = x; }
    const MathLib::Matrix& GetMatrix() const override { return m; }
    void SetActive(bool a) override { active = a; }
    bool IsActive() const override { return active; }
    void CastShadows(bool s) override { shadows = s; }
    bool IsCastingShadows() const override { return shadows; }
    void SetColour(const Vorn::Colour& c) override {
        colour = c;
        ++sets;
    }
    Vorn::Colour GetColour() const override { return colour; }
    void SetMultiplier(float x) override { multiplier = x; }
    float GetMultiplier() const override { return multiplier; }
    // Answers true, as a light that accepts the value; SetSpecular does the same.
    bool SetAttenuation(float a) override {
        attenuation = a;
        return true;
    }
    bool SetSpecular(bool s) override {
        specular = s;
        return true;
    }
};

// The scene shared by the tests that need a world. It lists the factories the maps may use,
// captures what the game prints, and takes back in TearDown what its helpers handed to the world's
// managers. Frames run at 0.1 s each, so the frame counts in the tests are tenths of a second.
class Blasts : public missiontest::MissionScene {
protected:
    std::vector<EntityFactory*> Factories() override {
        return {&ExplosionFactoryBase,
                &ShapedChargeExplosionFactoryBase,
                &EmpExplosionFactoryBase,
                &LightFlashFactoryBase,
                &PolynomialParticleSystemFactoryBase,
                &SphereCollisionableFactoryBase,
                &SolidCollisionBlockFactoryBase,
                &LightFittingTriggerFactoryBase,
                &OnOperateDoEmergencyLightsFactoryBase,
                &LightFittingFactoryBase,
                BasicFactory("LightFittingOmniLight"),
                BasicFactory("OmniLight")};
    }
    // The base scene comes up first, then the capture hook is set. The hook holds `this` and
    // appends to prints, so it must not outlive the fixture; TearDown clears it.
    void SetUp() override {
        MissionScene::SetUp();
        GamePrint::SetCaptureHook([this](const std::string& s) { prints.push_back(s); });
        EffectsUtil::Persistent::Reset();
    }
    // Collision objects and fittings are taken out while the world and its managers still stand,
    // so the base's TearDown has to come last. The persistent effects state is reset here as well
    // as in SetUp, so nothing of it carries over into the next test.
    void TearDown() override {
        for (Collision::MColObject* o : objects) Collision::WorldCollisionMgr().Delete_MColObject(o);
        for (ILightFitting* f : fittings) world->GetLightFittingManager()->Remove(f);
        GamePrint::SetCaptureHook(nullptr);
        EffectsUtil::Persistent::Reset();
        MissionScene::TearDown();
    }
    // The manager gets a plain pointer and `kept` owns the object. Holding each one by unique_ptr
    // keeps its address steady when the vector grows. The pointer also goes into `fittings`, the
    // list TearDown removes from the manager.
    CountingFitting* Fitting(Vec3f at) {
        kept.push_back(std::make_unique<CountingFitting>(at));
        fittings.push_back(kept.back().get());
        world->GetLightFittingManager()->Add(kept.back().get());
        return kept.back().get();
    }
    // The probe is handed to the world, and a test that wants it gone earlier asks with
    // RemoveMeFromWorld. Its position is written straight into the matrix's translation row.
    Probe* NewProbe(Vec3f at) {
        auto* p = new Probe;
        world->AddEntityToWorld(p, 0);
        p->matrix.row[3] = MathLib::Vec4f{at.x, at.y, at.z, 1.0f};
        return p;
    }
    // A sphere that rays of group `group` and surface mask `mask` meet,
    // with surface id `surface`.
    void Sphere(Vec3f at, float radius, unsigned short group, unsigned short mask, int surface) {
        // The sphere is made by the gas helper and then given its new filters: the group on the
        // object itself, the surface mask on the first node of its tree. The change signal comes
        // after both writes so that it covers them.
        Collision::MColObject* o = blasttest::AddGas(at, radius, static_cast<unsigned>(surface));
        o->iAm = group;
        o->stree->nodes[0].iAm = mask;
        o->SignalStateHasChanged();
        objects.push_back(o);
    }
    // Counts captured prints holding the text, one for each print however often the text occurs in
    // it. The tally runs from SetUp or from the last prints.clear(), so a test expecting an exact
    // number after earlier activity clears first.
    int Printed(const std::string& needle) const {
        int n = 0;
        for (const std::string& s : prints) n += s.find(needle) != std::string::npos;
        return n;
    }
    DebrisManager* Debris() { return static_cast<DebrisManager*>(world->GetDebrisManager()); }
    ShakeManager* Shake() { return static_cast<ShakeManager*>(world->GetShakeManager()); }

    // Game prints since SetUp or the last clear; what Printed() searches.
    std::vector<std::string> prints;
    std::vector<std::unique_ptr<CountingFitting>> kept;
    // Fittings still on the manager's list, to be removed in TearDown. A test that removes them
    // itself must clear this too, or they are removed twice.
    std::vector<ILightFitting*> fittings;
    // Objects in the level's collision manager that TearDown deletes. One added to another manager
    // must not be listed here.
    std::vector<Collision::MColObject*> objects;
};

// ---- Explosion ---------------------------------------------------------------------

TEST_F(Blasts, ExplosionShakesPostsBreaksThrowsAndGoesAfterFiveSeconds) {
    const Vec3f at{1000, 0, 0};
    const int e = Add("Explosion", "e", ExplosionRecord(4, 1.0f, 0, 500.0f, 7), at);
    LoadMap();
    // The corner lies about 866 from the centre, well past the radius of 500, yet the fitting must
    // break: the blast breaks fittings in a box whose half side is the radius, its faces included.
    CountingFitting* near = Fitting(at + Vec3f{500, -500, 500}); // on the box's corner
    // One unit outside that box along x, so it must survive.
    CountingFitting* far = Fitting(at + Vec3f{501, 0, 0});
    Probe* probe = NewProbe(at + Vec3f{0, 0, 100});
    Explosion* x = Make<Explosion>(e);
    ASSERT_NE(x, nullptr);
    // The id is kept because x must not be used once the explosion has left the world; the checks
    // at the end go by id.
    const int id = x->id;
    // The baseline is taken after Make but before the first frame, since the explosion does its
    // work when it first runs. Other tests here take theirs at the same point.
    const int shakes = Shake()->NumTimedShakes();
    Frames(1);
    EXPECT_EQ(probe->anywhere, 1);
    EXPECT_EQ(probe->inside, 1);
    EXPECT_EQ(Shake()->NumTimedShakes(), shakes + 1);
    EXPECT_EQ(near->broken, 1);
    EXPECT_EQ(far->broken, 0);
    // The fragments come 32 a frame over four frames, which spreads the work: 32 now, 128 after
    // the three frames below. The trace line already names the full 128 at the start.
    EXPECT_EQ(Debris()->GetCount(), 32);
    EXPECT_EQ(Count("explosion " + std::to_string(id) +
                    ": type 4 at (1000, 0, 0), scale 1.00, radius 500, event "
                    "posted, fittings broken 1, fragments 128, sound Sfx\\Strat-specific\\grenades\\explosion.wav"),
              1);
    Frames(3);
    EXPECT_EQ(Count("start at (1000, 40, 0), 0.20 s, attenuation 2048 to 128"), 1); // the children begin a frame later
    EXPECT_EQ(Count("25 particles"), 1);
    EXPECT_EQ(Count("64 particles"), 1);
    EXPECT_EQ(Debris()->GetCount(), 128);
    EXPECT_EQ(probe->anywhere, 1) << "the event lives on its own frame's board only";
    // Four frames of debris, then 5 s of 0.1 s steps: the 50th ends it.
    Frames(49);
    // So far 1 + 3 + 49 = 53 frames have run, one short of the 4 + 50 the explosion lives, so it
    // must still be found in the world.
    EXPECT_NE(world->GetEntityFromWorld(id), nullptr);
    Frames(1);
    EXPECT_EQ(Count("explosion " + std::to_string(id) + ": gone"), 1);
}

// The debris pool holds 128 fragments, all a blast of scale 1 throws: a
// second blast while the first's fly (the mine's, 0.2 s after its first)
// has each of its fragments refused with the warning; once they have
// faded (8 s at most) a blast throws all of its own again.
TEST_F(Blasts, ASecondBlastFindsThePoolFullUntilTheFirstsFragmentsFade) {
    const int first = Add("Explosion", "first", ExplosionRecord(2, 1.0f, 0, 500.0f), {0, 0, 0});
    const int second = Add("Explosion", "second", ExplosionRecord(2, 1.0f, 0, 500.0f), {500, 0, 0});
    const int third = Add("Explosion", "third", ExplosionRecord(2, 1.0f, 0, 500.0f), {1000, 0, 0});
    LoadMap();
    const std::string full = "WARNING: DebrisManager::SpawnDebris: Ran out of space, ignoring request.";
    Make<Explosion>(first);
    // Four frames are what a blast of scale 1 needs to throw its 128 fragments, so the pool is
    // full when the second blast begins.
    Frames(4);
    EXPECT_EQ(Debris()->GetCount(), 128);
    EXPECT_EQ(Printed(full), 0);
    Make<Explosion>(second);
    Frames(4);
    EXPECT_EQ(Debris()->GetCount(), 128);
    // One warning for each refused fragment, 4 frames of 32. The blast goes on asking each frame
    // and does not stop at its first refusal.
    EXPECT_EQ(Printed(full), 128);
    // 80 frames of 0.1 s make the 8 s a fragment may last at most, so the pool must be empty
    // whatever lifetimes were drawn.
    Frames(80);
    EXPECT_EQ(Debris()->GetCount(), 0);
    prints.clear();
    Make<Explosion>(third);
    Frames(4);
    EXPECT_EQ(Debris()->GetCount(), 128);
    EXPECT_EQ(Printed(full), 0);
}

// The rows step through the scale (0.1 throws nothing, 0.5 throws 32 fragments, 1 throws 128),
// then the harmless flag, then bad values. A NaN radius takes away the event, the breaking and the
// debris but leaves the shake, while an infinite scale stops the shake too.
TEST_F(Blasts, ExplosionStrengthsHarmlessAndNonFiniteValues) {
    struct Case {
        float scale;
        int harmless;
        float radius;
        int fragments;
        int anywhere;
        int broken;
        int shakes;
    } cases[] = {
        {0.1f, 0, 500.0f, 0, 1, 1, 1},
        {0.5f, 0, 500.0f, 32, 1, 1, 1},
        {1.0f, 1, 500.0f, 128, 0, 0, 1}, // harmless: no event, lights survive, the rest happens
        {1.0f, 0, std::numeric_limits<float>::quiet_NaN(), 0, 0, 0, 1},
        {std::numeric_limits<float>::infinity(), 0, 500.0f, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.scale << " " << c.harmless << " " << c.radius);
        // Each case starts from an empty map, so the index given by Add belongs to this case's own
        // record.
        map = {};
        const int e = Add("Explosion", "e", ExplosionRecord(0, c.scale, c.harmless, c.radius));
        LoadMap();
        CountingFitting* f = Fitting({0, 0, 0});
        Debris()->Reset();
        prints.clear();
        Frames(25); // the shakes of the case before have ended
        const int shakes = Shake()->NumTimedShakes();
        Probe* probe = NewProbe({0, 0, 0});
        Explosion* x = Make<Explosion>(e);
        ASSERT_NE(x, nullptr);
        Frames(4);
        EXPECT_EQ(Debris()->GetCount(), c.fragments);
        // x may still be read here: four frames are 0.4 s of an explosion that lasts over 5 s.
        EXPECT_EQ(x->fragments, c.fragments);
        EXPECT_EQ(probe->anywhere, c.anywhere);
        EXPECT_EQ(f->broken, c.broken);
        EXPECT_EQ(Shake()->NumTimedShakes() - shakes, c.shakes);
        // A bad scale and a bad radius are each reported by a single line, and finite values by
        // none.
        EXPECT_EQ(Printed("is not finite"), std::isfinite(c.scale) && std::isfinite(c.radius) ? 0 : 1);
        // Removed by hand so that the next case's blast does not meet this fitting too, then
        // dropped from the list TearDown walks. The object itself stays in `kept` until the
        // fixture goes.
        world->GetLightFittingManager()->Remove(f);
        fittings.clear();
        x->RemoveMeFromWorld(false);
        probe->RemoveMeFromWorld(false);
        Frames(1);
    }
}

// The second argument picks between sounds and is varied here for type 2, which has two. Types 0
// and 9 give nullptr, so a caller must be ready for a blast without a sound name.
TEST_F(Blasts, ExplosionSoundsByType) {
    const char* grenade = "Sfx\\Strat-specific\\grenades\\explosion.wav";
    EXPECT_EQ(Explosion::SoundName(0, 0), nullptr);
    EXPECT_STREQ(Explosion::SoundName(1, 0), grenade);
    EXPECT_STREQ(Explosion::SoundName(2, 0), "Sfx\\Strat-specific\\MotionDetectorMine\\bomb-explode01.wav");
    EXPECT_STREQ(Explosion::SoundName(2, 1), "Sfx\\Strat-specific\\MotionDetectorMine\\bomb-explode02.wav");
    EXPECT_STREQ(Explosion::SoundName(3, 0), "Sfx\\Level-specific\\Refinery\\Other\\explosion.wav");
    EXPECT_STREQ(Explosion::SoundName(4, 0), grenade);
    EXPECT_STREQ(Explosion::SoundName(5, 0), "Sfx\\Strat-specific\\grenades\\explosion2.wav");
    EXPECT_EQ(Explosion::SoundName(9, 0), nullptr);
    // Type 2 draws between the two at each blast.
    LoadMap();
    // The random sequence is restarted so that the forty draws below do not depend on what drew
    // from it before.
    world->WORLDResetRandom();
    int first = 0, second = 0;
    for (int i = 0; i < 40; ++i) {
        // Made without a map record, so the fields the test cares about are set by hand before the
        // first frame, when the sound is drawn.
        Explosion* x = new Explosion;
        world->AddEntityToWorld(x, 0);
        x->Type = 2;
        x->Radius = 100.0f;
        Frames(1);
        // Count runs over the whole trace, so comparing it with the tally so far adds 1 just when
        // this blast wrote a new line. With first at 3 and four such lines in the trace, first
        // becomes 4.
        first += Count("bomb-explode01") > first;
        second += Count("bomb-explode02") > second;
        x->RemoveMeFromWorld(false);
    }
    // More than 5 of 40 for each sound is a loose bound: it shows that both are drawn without
    // pinning the share of either.
    EXPECT_GT(first, 5);
    EXPECT_GT(second, 5);
}

// The limit is radius times scale and the distance must be strictly less: 500 x 0.5 = 250, so a
// keeper 250 away is outside. The same rule leaves a radius of 0 empty even at its centre, where 0
// < 0 fails, and a negative scale reaches nobody.
TEST_F(Blasts, IsInsideByDistanceRayAndBoard) {
    LoadMap();
    Keeper* k = NewKeeper({0, 0, 0});
    struct Case {
        const char* name;
        Vec3f blast;
        float radius, scale;
        bool wall;
        bool inside;
    } cases[] = {
        {"at the centre", {0, 0, 0}, 500, 1, false, true},
        {"just inside", {0, 0, 499}, 500, 1, false, true},
        {"exactly at r x scale", {0, 0, 250}, 500, 0.5f, false, false},
        {"radius 0", {0, 0, 0}, 0, 1, false, false},
        {"negative scale", {0, 0, 10}, 500, -1, false, false},
        {"a wall between", {0, 0, 400}, 500, 1, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The sphere spans z 150 to 250, across the line from the keeper at 0 to the blast at 400.
        // It stays in the world until TearDown, so the walled case has to be the last row or it
        // would shadow later ones.
        if (c.wall) Sphere({0, 0, 200}, 50, 1, 0x4000, 3);
        ASSERT_TRUE(blasttest::PostExplosion(c.blast, c.radius, 42, true, 9));
        // Start values that the event does not carry, so the checks below can tell a written
        // result from an untouched one.
        Vec3f centre{-1, -1, -1};
        int instigator = -5;
        bool flag = false;
        EXPECT_EQ(Explosion::IsInside(k, c.scale, &centre, &instigator, &flag), c.inside);
        // Anywhere asks just whether an explosion is on the board, so it holds in the rows where
        // the keeper is out of reach as well.
        EXPECT_TRUE(Explosion::Anywhere());
        if (c.inside) {
            missiontest::ExpectVec(c.blast, centre);
            EXPECT_EQ(instigator, 42);
            EXPECT_TRUE(flag);
        }
        Frames(1); // the board ends with the frame
        EXPECT_FALSE(Explosion::Anywhere());
        EXPECT_FALSE(Explosion::IsInside(k, c.scale, nullptr, nullptr, nullptr));
    }
}

// ---- the shaped charge and the pulse ----------------------------------------------

TEST_F(Blasts, ShapedChargePostsTwiceShakesAndFlashesOnly) {
    // The zero fills the header word; the floats after it are 200 and 500, and the one charge
    // posts two events.
    tools::Bytes b = Words({0, 200.0f, 500.0f});
    const int s = Add("ShapedChargeExplosion", "s", b);
    LoadMap();
    CountingFitting* f = Fitting({0, 0, 0});
    const int shakes = Shake()->NumTimedShakes();
    ASSERT_NE(Make<ShapedChargeExplosion>(s), nullptr);
    Frames(2);
    EXPECT_EQ(Count("events posted 2"), 1);
    EXPECT_EQ(Shake()->NumTimedShakes(), shakes + 1);
    EXPECT_EQ(Count("light flash"), 1);
    EXPECT_EQ(Count("25 particles"), 1);
    // An Explosion's trace also shows a system of 64 particles. Its absence, the unbroken fitting
    // at the very centre and the empty debris pool tell the charge apart from a full explosion.
    EXPECT_EQ(Count("64 particles"), 0);
    EXPECT_EQ(f->broken, 0);
    EXPECT_EQ(Debris()->GetCount(), 0);
    Frames(50);
    EXPECT_EQ(Count("gone"), 1);
}

// The radius grows by 800 x 0.1 = 80 a frame, starting from 0. With a maximum of 1000 the last
// step posted is 960, since 1040 would pass it, which gives 960 / 80 + 1 = 13 events. The fittings
// break afterwards, in a box of the maximum radius.
TEST_F(Blasts, PulseGrowsPostingItsRadiusThenBreaksItsBoxAndWaitsForItsSound) {
    struct Case {
        float maxRadius;
        int events;
        const char* last;
        int brokenAtCentre, brokenAside;
    } cases[] = {
        {1000.0f, 13, "last radius 960", 1, 1}, // 0, 80, ..., 960 at 800 u/s and 0.1 s steps
        {0.0f, 0, "last radius 0", 1, 0},       // only a fitting exactly at the position
        {std::numeric_limits<float>::infinity(), 0, "last radius 0", 1, 0}, // refused: no endless pulse
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.maxRadius);
        map = {};
        // The trace is cleared for each case because the counts below expect exactly one line and
        // Count looks at the whole trace.
        trace.clear();
        const int p = Add("EmpExplosion", "p", Words({0, c.maxRadius}), {0, 100, 0});
        LoadMap();
        CountingFitting* centre = Fitting({0, 100, 0});
        CountingFitting* aside = Fitting({0, 100, 1});
        // The probe sits 299 above the pulse and 40 to the side: inside the height window, and
        // within the second event's radius of 80.
        Probe* probe = NewProbe({0, 399, 40});
        EmpExplosion* pulse = Make<EmpExplosion>(p);
        ASSERT_NE(pulse, nullptr);
        // Taken now because the pulse has left the world by the time its "gone" line is looked
        // for.
        const int id = pulse->id;
        Frames(20);
        EXPECT_EQ(Count(std::string(", ") + std::to_string(c.events) + " events, " + c.last), 1);
        EXPECT_EQ(centre->broken, c.brokenAtCentre);
        EXPECT_EQ(aside->broken, c.brokenAside);
        // The first event carries radius 0 and reaches nobody; from the
        // second on the probe 40 aside and 299 up is reached.
        EXPECT_EQ(probe->empInside, c.events > 1 ? c.events - 1 : 0);
        EXPECT_EQ(Count("pulse " + std::to_string(id) + ": gone"), 1);
        for (ILightFitting* f : fittings) world->GetLightFittingManager()->Remove(f);
        fittings.clear();
        probe->RemoveMeFromWorld(false);
        Frames(1);
    }
}

// A pulse at height 0 reaches positions strictly between 100 below and 400 above it, both bounds
// excluded. Distance is measured sideways: the keeper is 100 away under a radius of 101, and at
// height 399 it is still inside although the straight distance is about 411.
TEST_F(Blasts, PulseIsInsideByHeightWindowWithoutLineOfSight) {
    LoadMap();
    Keeper* k = NewKeeper({0, 0, 0});
    Sphere({0, 0, 50}, 20, 1, 0x4000, 3); // a wall between: no matter
    struct Case {
        float y;
        bool in;
    } cases[] = {{-100.0f, false}, {-99.0f, true}, {399.0f, true}, {400.0f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.y);
        k->matrix.row[3] = MathLib::Vec4f{0, c.y, 100, 1};
        packet* s = nullptr;
        // The radius travels in a message packet, and the order matters: open it, append the float
        // to the packet that is open (the append call names none), register the event with it,
        // then close it.
        ASSERT_TRUE(MESSAGEPACKET::OpenMessageData(&s, 1));
        MESSAGEPACKET::AddMessagePacketBlockFLOAT(101.0f);
        ASSERT_TRUE(world->WORLDRegisterWorldEvent(1, EVT_EMP, {0, 0, 0}, 1, s));
        MESSAGEPACKET::CloseMessageData(s);
        EXPECT_EQ(EmpExplosion::IsInside(k), c.in);
        Frames(1);
        EXPECT_FALSE(EmpExplosion::IsInside(k));
    }
}

// ---- the gas sphere and the collision block ---------------------------------------

TEST_F(Blasts, GasSphereSwellsAndShrinksAndGoesWithItsObject) {
    // The factor starts at 1, peaks at 350 half way through the 31 s (15.5) and is back at 1 just
    // before the end. A peak that is not a number leaves it at 1, so a bad record gives a sphere
    // that keeps its size.
    EXPECT_FLOAT_EQ(SphereCollisionable::RadiusFactor(0.0f, 31.0f, 0.0f, 1.0f, 350.0f), 1.0f);
    EXPECT_NEAR(SphereCollisionable::RadiusFactor(15.5f, 31.0f, 0.0f, 1.0f, 350.0f), 350.0f, 0.01f);
    EXPECT_FLOAT_EQ(SphereCollisionable::RadiusFactor(30.999f, 31.0f, 0.0f, 1.0f, 350.0f), 1.0f);
    EXPECT_FLOAT_EQ(SphereCollisionable::RadiusFactor(15.5f, 31.0f, 0.0f, 1.0f, std::nanf("")), 1.0f);
    struct Case {
        float duration;
        // 31 s are 310 steps of 0.1 s, and one frame goes on making the sphere: 311. A duration of
        // zero or less ends it in its first two frames. The check allows one frame either way.
        int framesToGo;
    } cases[] = {{31.0f, 311}, {0.0f, 2}, {-1.0f, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.duration);
        map = {};
        trace.clear();
        tools::Bytes b;
        for (std::uint32_t w : {0x4f50u, 27u, 0x800u, 0u}) tools::AppendWord(b, w);
        for (float f : {350.0f, c.duration, 0.0f, 1.0f}) tools::AppendFloat(b, f);
        const int g = Add("SphereCollisionable", "g", b, {100, 0, 0});
        LoadMap();
        // Compared at the end of the case, to show that the gas took its collision object out of
        // the manager with it.
        const int objectsBefore = Collision::WorldCollisionMgr().NumObjects();
        SphereCollisionable* gas = Make<SphereCollisionable>(g);
        ASSERT_NE(gas, nullptr);
        const int id = gas->id;
        Frames(2); // made, then its first state-1 frame
        int frames = 2;
        if (c.duration > 0.0f) {
            ASSERT_NE(gas->collisionObject, nullptr);
            // The fourth component of the node's sphere is its radius. The base is 3, so at the
            // peak factor of 350 it reaches 3 x 350 = 1050, the value checked below.
            EXPECT_FLOAT_EQ(gas->collisionObject->stree->nodes[0].sphere.v.w, 3.0f);
            gas->matrix.row[0] = MathLib::Vec4f{0, 1, 0, 0}; // turned: the sphere does not turn
            gas->matrix.row[3] = MathLib::Vec4f{120, 0, 0, 1};
            // 155 steps of 0.1 s bring the sphere to 15.5 s, the middle of its life, where it is
            // largest.
            Frames(155);
            frames += 155;
            EXPECT_NEAR(gas->collisionObject->stree->nodes[0].sphere.v.w, 1050.0f, 0.5f);
            EXPECT_FLOAT_EQ(gas->collisionObject->world.row[0].x, 1.0f);
            EXPECT_FLOAT_EQ(gas->collisionObject->world.row[3].x, 120.0f);
            // The cap of 400 frames, well over the 311 expected, ends the loop when a sphere fails
            // to go; the frame count below then reports it.
            while (world->GetEntityFromWorld(id) && frames < 400) {
                Frames(1);
                ++frames;
            }
        }
        EXPECT_NEAR(frames, c.framesToGo, 1);
        EXPECT_EQ(Count("gas sphere " + std::to_string(id) + ": removed"), 1);
        EXPECT_EQ(Collision::WorldCollisionMgr().NumObjects(), objectsBefore);
    }
}

TEST_F(Blasts, IsBlockingAnswersByTheFirstSurfaceTheRayMeets) {
    LoadMap();
    Collision::MColObject* gas = blasttest::AddGas({0, 0, 500}, 100.0f);
    // Listed so that TearDown deletes it from the level's manager. The sphere made in the fresh
    // manager further down is deleted by hand instead.
    objects.push_back(gas);
    const Vec3f from{0, 0, 0}, to{0, 0, 1000};
    EXPECT_TRUE(SphereCollisionable::IsBlocking(from, to, -1, 0x800, SphereCollisionable::kCSGas));
    EXPECT_FALSE(SphereCollisionable::IsBlocking(from, to, -1, 0x800, SphereCollisionable::kSmoke));
    // This ray runs straight up and misses the gas, so "nothing met" must also answer false.
    EXPECT_FALSE(SphereCollisionable::IsBlocking(from, {0, 300, 0}, -1, 0x800, SphereCollisionable::kCSGas));
    // Something of another surface in front of the gas.
    Sphere({0, 0, 250}, 50, SphereCollisionable::kGroup, 0x800, 1);
    EXPECT_FALSE(SphereCollisionable::IsBlocking(from, to, -1, 0x800, SphereCollisionable::kCSGas));
    // A manager made afresh (a new level) gives a new ray: the answers stay.
    Collision::MCollisionMgr* levelMgr = &Collision::WorldCollisionMgr();
    Collision::MCollisionMgr fresh(nullptr, nullptr);
    Collision::SetWorldCollisionMgr(&fresh);
    // The fresh manager holds nothing yet, so an answer of true could come just from a ray still
    // tied to the level's manager.
    EXPECT_FALSE(SphereCollisionable::IsBlocking(from, to, -1, 0x800, SphereCollisionable::kCSGas));
    Collision::MColObject* other = blasttest::AddGas({0, 0, 500}, 100.0f);
    EXPECT_TRUE(SphereCollisionable::IsBlocking(from, to, -1, 0x800, SphereCollisionable::kCSGas));
    // The second sphere goes while its own manager is current, and then the level's manager is put
    // back. TearDown deletes the listed objects through whichever manager is current, so leaving
    // `fresh` in place would hand it objects it does not hold.
    fresh.Delete_MColObject(other);
    Collision::SetWorldCollisionMgr(levelMgr);
    // Back in the level the sphere of surface 1 still stands in front of the gas, hence false
    // again.
    EXPECT_FALSE(SphereCollisionable::IsBlocking(from, to, -1, 0x800, SphereCollisionable::kCSGas));
}

TEST_F(Blasts, CollisionBlockFollowsItsActiveFlag) {
    // The block's box as mkdemo writes it: a model and its collision file.
    Vorn::RegisterModel(tools::kCollisionBoxModel, Vorn::ModelDesc{});
    tools::Bytes col;
    std::string error;
    ASSERT_TRUE(tools::CollisionBoxFile(col, error)) << error;
    // The collision bytes are loaded under the file name ModelInstance derives from the model's
    // name, so the block finds them without a file on disk. This has to come before the block runs
    // its first frame.
    ASSERT_TRUE(LoadCollisionFileBytes(ModelInstance::CollisionFileName(tools::kCollisionBoxModel).c_str(), col.data(),
                                       col.size()));
    const int b = Add("SolidCollisionBlock", "b", tools::Bytes{}, {500, 0, 0});
    LoadMap();
    // A ray through the box, 100 up.
    auto solid = [] { return RayCast({0, 100, 0}, {1000, 100, 0}, 8, 0, 0x4000, nullptr) != nullptr; };
    SolidCollisionBlock* block = Make<SolidCollisionBlock>(b);
    ASSERT_NE(block, nullptr);
    // Cleared between Make and the first frame, so Init meets the flag already off.
    block->flagsA &= ~ENTITY_ACTIVATED; // a record that starts it deactivated
    Frames(1);
    EXPECT_TRUE(block->flagsA & ENTITY_ACTIVATED) << "made active by its Init";
    EXPECT_TRUE(block->flagsA & ENTITY_INVISIBLE);
    EXPECT_TRUE(solid());
    Frames(2);
    block->flagsA &= ~ENTITY_ACTIVATED;
    Frames(1);
    EXPECT_FALSE(solid()) << "no collision the next frame";
    block->flagsA |= ENTITY_ACTIVATED;
    Frames(1);
    EXPECT_TRUE(solid());
    const std::string who = "collision block " + std::to_string(block->id) + ": ";
    // The two "on" lines are the start and the switching back on; the frames in between with an
    // unchanged flag add none.
    EXPECT_EQ(Count(who + "on"), 2);
    EXPECT_EQ(Count(who + "off"), 1);
}

// ---- the light flash, the trigger and the emergency lights -------------------------

TEST_F(Blasts, FlashCurveLinearPowerClampedAndExtrapolated) {
    LoadMap();
    // The light lives on the test's stack while the flash belongs to the world, so flash.light is
    // set back to nullptr before the test ends.
    KeptLight light;
    auto* made = new LightFlash; // never run: the test drives its curve
    world->AddEntityToWorld(made, 0);
    LightFlash& flash = *made;
    flash.light = &light;
    flash.duration = 1.0f;
    flash.startColour = {0, 0, 0};
    flash.endColour = {2.0f, 1.0f, 0.0f};
    flash.startMultiplier = 0.0f;
    flash.endMultiplier = 4.0f;
    flash.startAttenuation = 100.0f;
    flash.endAttenuation = 500.0f;
    struct Case {
        float exponent, step;
        int steps;
        float multiplier;
        int green;
    } cases[] = {
        {1.0f, 0.25f, 2, 2.0f, 128}, // half way, linear
        {0.5f, 0.25f, 1, 2.0f, 128}, // a quarter of the time, half of the change
        {1.0f, 0.5f, 3, 6.0f, 255},  // past the end it extrapolates; colours clamp
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exponent);
        flash.curveExponent = c.exponent;
        flash.elapsed = 0.0f;
        // No frames run in this test, so the step that UpdateLight adds to the elapsed time is set
        // by hand.
        world->frameStep = c.step;
        for (int i = 0; i < c.steps; ++i) flash.UpdateLight();
        EXPECT_FLOAT_EQ(light.multiplier, c.multiplier);
        EXPECT_NEAR(light.colour.Green(), c.green, 1);
        // Red ends at 2.0, so it has reached full already half way and stays clamped in each row.
        EXPECT_EQ(light.colour.Red(), 255);
    }
    flash.light = nullptr;
    world->frameStep = 0.0f;
}

TEST_F(Blasts, FlashOfNoDurationGoesAtOnceAndAnotherAfterItsTime) {
    for (float duration : {0.0f, 0.3f}) {
        map = {};
        trace.clear();
        tools::Bytes b = Words({0, duration, 100, 500, 1, 0, 1, 1, 1, 0, 0, 0});
        // These two fields are whole-number words; the float after them is the curve's exponent,
        // as the check on curveExponent shows.
        tools::AppendWord(b, 0);
        tools::AppendWord(b, 0);
        tools::AppendFloat(b, 1.0f);
        const int f = Add("LightFlash", "f", b);
        LoadMap();
        LightFlash* flash = Make<LightFlash>(f);
        ASSERT_NE(flash, nullptr);
        EXPECT_FLOAT_EQ(flash->duration, duration);
        EXPECT_FLOAT_EQ(flash->curveExponent, 1.0f);
        Frames(2);
        // The flash without a duration must be over within two frames with no time elapsed, while
        // the 0.3 s one still burns here and ends in the frame after.
        EXPECT_EQ(Count("end after 0.00 s"), duration == 0.0f ? 1 : 0);
        Frames(1);
        // Three steps of 0.1 s: the last update runs in the frame before.
        EXPECT_EQ(Count("end after"), 1);
    }
}

TEST_F(Blasts, TriggersSwitchTheFittingsInTheirBoxAndBrokenIsFinal) {
    // The three floats are half extents. Round (0, 300, 0) the box reaches x and z of 100 either
    // way and y from 250 to 350, so (100, 350, -100) is exactly a corner and counts as inside,
    // while x = 100.5 is out.
    auto record = [](int action) {
        tools::Bytes b;
        tools::AppendWord(b, 0x4f50);
        for (float f : {100.0f, 50.0f, 100.0f}) tools::AppendFloat(b, f);
        tools::AppendWord(b, static_cast<std::uint32_t>(action));
        return b;
    };
    const int breaker = Add("LightFittingTrigger", "break", record(2), {0, 300, 0});
    const int on = Add("LightFittingTrigger", "on", record(0), {0, 300, 0});
    const int odd = Add("LightFittingTrigger", "odd", record(7), {0, 300, 0});
    LoadMap();
    Controller face, outside;
    face.position = {100, 350, -100}; // on the box's face and edges
    outside.position = {100.5f, 300, 0};
    world->GetLightFittingManager()->Add(&face);
    world->GetLightFittingManager()->Add(&outside);
    fittings = {&face, &outside};
    Keeper* k = NewKeeper();
    LightFittingTrigger* triggers[] = {Make<LightFittingTrigger>(breaker), Make<LightFittingTrigger>(on),
                                       Make<LightFittingTrigger>(odd)};
    Frames(1);
    face.Off();
    // The order matters. The unknown action comes first and must change nothing, then the break,
    // and last the "on", which must not bring the broken fitting back.
    for (LightFittingTrigger* t : {triggers[2], triggers[0], triggers[1]}) {
        ASSERT_NE(t, nullptr);
        world->WORLDSendMessage(k->id, MSG_ACTIVATE_FITTINGS, t->id, {0, 0, 0}, k->id, nullptr);
        Frames(1);
    }
    Frames(2);
    EXPECT_EQ(face.GetDesiredStratState(), Controller::STATE_BROKEN);
    EXPECT_EQ(outside.GetDesiredStratState(), Controller::STATE_ON);
    EXPECT_EQ(Count("action 7, fittings reached 1 (no such action: none switched)"), 1);
    EXPECT_EQ(Count("action 2, fittings reached 1"), 1);
    EXPECT_EQ(Count("action 0, fittings reached 1"), 1);
}

TEST_F(Blasts, EmergencyLightsStartTheFadeOnce) {
    const int a = Add("OnOperateDoEmergencyLights", "a", tools::Bytes{});
    const int b = Add("OnOperateDoEmergencyLights", "b", tools::Bytes{});
    LoadMap();
    auto* m = static_cast<LightFittingManager*>(world->GetLightFittingManager());
    Keeper* k = NewKeeper();
    OnOperateDoEmergencyLights* first = Make<OnOperateDoEmergencyLights>(a);
    OnOperateDoEmergencyLights* second = Make<OnOperateDoEmergencyLights>(b);
    // The second switch leaves the world after its message, so it is looked up by id below and its
    // pointer is not used again.
    const int secondId = second->id;
    Frames(3);
    // Being in the world starts nothing; the fade waits for the activation message.
    EXPECT_EQ(m->GetEmergencyState(), LightFittingManager::EMERGENCY_NONE);
    world->WORLDSendMessage(k->id, MSG_ACTIVATE_FITTINGS, first->id, {0, 0, 0}, k->id, nullptr);
    Frames(1);
    EXPECT_EQ(m->GetEmergencyState(), LightFittingManager::EMERGENCY_BLACKOUT);
    Frames(5);
    EXPECT_EQ(m->GetEmergencyState(), LightFittingManager::EMERGENCY_RED_RISING);
    world->WORLDSendMessage(k->id, MSG_ACTIVATE_FITTINGS, secondId, {0, 0, 0}, k->id, nullptr);
    Frames(1);
    EXPECT_EQ(m->GetEmergencyState(), LightFittingManager::EMERGENCY_RED_RISING) << "not started again";
    // Both switches write their request, and it is the manager that ignores the second because a
    // fade is already under way.
    EXPECT_EQ(Count("fade to red asked for"), 2);
    EXPECT_EQ(world->GetEntityFromWorld(secondId), nullptr);
}

// ---- the controller and the fitting -----------------------------------------------

TEST(BlastsController, SubModelRuleAndIntensity) {
    // With two or more sub-models, a destroy multiplier of 0 shows number 1 whether the light is
    // on or off. Otherwise a lit fitting shows 0 and an unlit one shows the last: 2 of three, 1 of
    // two. With a single sub-model, or a count of -1, it is 0 throughout.
    struct Case {
        int n;
        float destroy, onOff;
        int wanted;
    } cases[] = {
        {3, 1, 1, 0}, {3, 1, 0, 2}, {3, 0, 1, 1}, {3, 0, 0, 1},  {2, 1, 0, 1},
        {2, 0, 1, 1}, {1, 0, 0, 0}, {1, 1, 0, 0}, {-1, 0, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Controller::WantedSubModel(c.n, c.destroy, c.onOff), c.wanted) << c.n << c.destroy << c.onOff;
    Controller k;
    k.SetBrightnessMultiplier(0.5f);
    k.SetOnOffBrightnessMultiplier(0.5f);
    // The intensity is the product of the multipliers, 0.5 x 0.5 = 0.25, so a destroy multiplier
    // of 0 puts the light out whatever the others say.
    EXPECT_FLOAT_EQ(k.Intensity(), 0.25f);
    k.SetDestroyBrightnessMultiplier(0.0f);
    EXPECT_FLOAT_EQ(k.Intensity(), 0.0f);
    // Broken is final: neither On nor Off afterwards changes the desired state.
    k.Break();
    k.On();
    k.Off();
    EXPECT_EQ(k.GetDesiredStratState(), Controller::STATE_BROKEN);
}

TEST(BlastsFlicker, PatternsPhaseAndBounds) {
    // Mode 3 flashes at the start of each period and then fades. With a period of 2 s, 4.0 s is a
    // start and gives 1, while 5.0 s is half way and gives 0.5 to the power 10, about 0.001.
    EXPECT_FLOAT_EQ(LightFitting::FlickerBrightness(3, 4.0, 2.0f), 1.0f);
    EXPECT_NEAR(LightFitting::FlickerBrightness(3, 5.0, 2.0f), std::pow(0.5, 10.0), 1e-6);
    EXPECT_GE(LightFitting::FlickerBrightness(4, 5.0, 2.0f), LightFitting::FlickerBrightness(3, 5.0, 2.0f));
    // A mode that is not known gives 0, a dark light.
    EXPECT_FLOAT_EQ(LightFitting::FlickerBrightness(9, 5.0, 2.0f), 0.0f);
    // A step of 0.37 s does not divide the 2 s period, so the samples fall on many different
    // points of the pattern.
    for (double t = 0.0; t < 20.0; t += 0.37) {
        const float two = LightFitting::FlickerBrightness(2, t, 2.0f);
        EXPECT_GE(two, 0.35f);
        EXPECT_LE(two, 0.85f);
        EXPECT_LE(std::fabs(LightFitting::FlickerBrightness(1, t, 2.0f)), 1.0f);
    }
    EXPECT_EQ(LightFitting::PhaseOffset(0), 0);
    // For id 1 the remainder is 2481. The constant is an unsigned 64-bit literal, so it is taken
    // whole before the remainder is formed. The offsets keep neighbouring fittings from flickering
    // in step, as the check on 2 and 3 shows.
    EXPECT_EQ(LightFitting::PhaseOffset(1), static_cast<int>(2654435761ull % 4096));
    EXPECT_NE(LightFitting::PhaseOffset(2), LightFitting::PhaseOffset(3));
}

class Fittings : public Blasts {
protected:
    void SetUp() override {
        Blasts::SetUp();
        // Two models that differ in what matters here: fitting3 has a sub-model for each of lit,
        // broken and off, and two spark point bones under its root; fitting2 has two sub-models
        // and no bones.
        Vorn::ModelDesc three;
        three.numSubModels = 3;
        three.bones = {{"root", -1, MathLib::Matrix::_identity},
                       {"sparkpoint", 0, MathLib::Matrix::_identity},
                       {"sparkpoint03", 0, MathLib::Matrix::_identity}};
        Vorn::RegisterModel("fitting3.mdl", three);
        Vorn::ModelDesc two;
        two.numSubModels = 2;
        Vorn::RegisterModel("fitting2.mdl", two);
    }
    LightFitting* Fit(int index) {
        LightFitting* f = Make<LightFitting>(index);
        // An EXPECT because this helper returns a value, and ASSERT works just in functions that
        // return void. A failed Make is therefore reported but nullptr still comes back to the
        // caller.
        EXPECT_NE(f, nullptr);
        return f;
    }
    // -1 stands for a fitting without a model, so it cannot be mistaken for sub-model 0.
    static int SubModel(LightFitting* f) { return f->model ? f->model->GetSubModel() : -1; }
};

TEST_F(Fittings, LitOffAndBrokenWithSubModelsSparksAndLightOut) {
    // The second argument is the initial state: 0 lit, 1 off, 2 broken. Mode 0 burns steady, and
    // the empty id list leaves the fitting without a lamp.
    const int lit = Add("LightFitting", "lit", FittingRecord(0, 0, 0, 0.0f, {}), {0, 300, 0}, "fitting3.mdl");
    const int off = Add("LightFitting", "off", FittingRecord(0, 1, 0, 0.0f, {}), {500, 300, 0}, "fitting2.mdl");
    LoadMap();
    LightFitting* a = Fit(lit);
    LightFitting* b = Fit(off);
    Frames(3);
    EXPECT_EQ(SubModel(a), 0);
    EXPECT_EQ(SubModel(b), 1);
    EXPECT_TRUE(a->flagsB & ENTITYB_FROZEN) << "a steady lit fitting waits";
    // Off then broken: the lit-at-start one posts twice, the other never.
    a->controller->Off();
    Frames(4);
    EXPECT_EQ(SubModel(a), 2);
    EXPECT_EQ(a->lightOutEvents, 1);
    a->controller->Break();
    b->controller->Break();
    // Breaking is not immediate: the fitting flickers out first, and 1.5 s leaves time for that
    // before the final look is checked.
    Frames(15);
    EXPECT_EQ(SubModel(a), 1);
    // In a model with two sub-models, off and broken share number 1, so this alone does not prove
    // the break.
    EXPECT_EQ(SubModel(b), 1);
    EXPECT_EQ(a->lightOutEvents, 2);
    EXPECT_EQ(b->lightOutEvents, 0);
    // One spark for each of the two spark point bones; the other fitting's model has none, hence
    // 0.
    EXPECT_EQ(a->sparks, 2);
    EXPECT_EQ(b->sparks, 0);
    EXPECT_FLOAT_EQ(a->controller->Intensity(), 0.0f);
    a->controller->On();
    Frames(2);
    EXPECT_EQ(a->controller->GetDesiredStratState(), Controller::STATE_BROKEN);
}

TEST_F(Fittings, DamageBreaksOnlyALitFitting) {
    const int lit = Add("LightFitting", "lit", FittingRecord(0, 0, 3, 2.0f, {}), {0, 300, 0});
    const int off = Add("LightFitting", "off", FittingRecord(0, 1, 0, 0.0f, {}), {500, 300, 0});
    LoadMap();
    LightFitting* a = Fit(lit);
    LightFitting* b = Fit(off);
    Frames(3);
    a->DecrementHealth(1.0f, nullptr);
    b->DecrementHealth(1.0f, nullptr);
    // The damage thaws the fitting even though it stays off, so a frozen fitting does react to a
    // hit.
    EXPECT_FALSE(b->flagsB & ENTITYB_FROZEN) << "damage wakes it";
    Frames(2);
    EXPECT_EQ(a->controller->GetDesiredStratState(), Controller::STATE_BROKEN);
    EXPECT_EQ(b->controller->GetDesiredStratState(), Controller::STATE_OFF);
}

// A level reset and a level quit take every fitting off the manager's
// list, lit, switched off (dormant) and broken alike, without the warning
// about fittings left on it; the fitting made again after the reset is
// listed until the quit.
TEST_F(Fittings, ALevelResetAndQuitLeaveNoFittingListed) {
    const int lit = Add("LightFitting", "lit", FittingRecord(0, 0, 3, 2.0f, {}), {0, 300, 0});
    const int off = Add("LightFitting", "off", FittingRecord(0, 1, 0, 0.0f, {}), {500, 300, 0});
    const int broken = Add("LightFitting", "broken", FittingRecord(0, 2, 0, 0.0f, {}), {900, 300, 0});
    LoadMap();
    for (int index : {lit, off, broken}) Fit(index);
    // Two seconds let each fitting settle into its state, so that the reset meets a flickering, a
    // dormant and a broken one.
    Frames(20);
    auto* m = static_cast<LightFittingManager*>(world->GetLightFittingManager());
    ASSERT_EQ(3u, m->Fittings().size());
    const std::string remaining = "Lightfittings remaining in list";
    // Cleared so that the check after the reset counts what the reset itself printed.
    prints.clear();
    world->WorldLevelReset(false);
    EXPECT_TRUE(m->Fittings().empty());
    EXPECT_EQ(0, Printed(remaining));
    // Made again from the same map record, so that the quit too has a fitting to take off the
    // list.
    Fit(lit);
    Frames(2);
    EXPECT_EQ(1u, m->Fittings().size());
    world->WorldLevelQuit();
    EXPECT_TRUE(m->Fittings().empty());
    EXPECT_EQ(0, Printed(remaining));
}

TEST_F(Fittings, LightIdsFlickerPeriodAndRecordFaults) {
    const int omni = Add("LightFittingOmniLight", "omni", tools::Bytes{});
    const int plain = Add("OmniLight", "plain", tools::Bytes{});
    struct Case {
        const char* name;
        int count;
        std::vector<int> ids;
        bool light;
        int errors;
    } cases[] = {
        {"the fitting light", 1, {omni}, true, 0},  {"more named than the block holds", 3, {omni}, true, 0},
        {"a negative count", -2, {omni}, false, 0}, {"another class", 1, {plain}, false, 0},
        {"no such entity", 1, {999}, false, 1},
    };
    std::vector<int> records;
    for (const Case& c : cases) records.push_back(Add("LightFitting", c.name, FittingRecord(c.count, 0, 0, 0, c.ids)));
    // Mode 2 with a period of 0 has no cycle to run, so the fitting falls back to mode 0, says so
    // once and then freezes as a steady one does.
    const int steady = Add("LightFitting", "steady", FittingRecord(0, 0, 2, 0.0f, {}));
    LoadMap();
    // The lamps are made before the fittings, since a fitting looks up its ids when it first runs
    // and would report a lamp not yet in the world.
    Make<Entity>(omni);
    Make<Entity>(plain);
    for (std::size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        prints.clear();
        LightFitting* f = Fit(records[i]);
        Frames(1);
        EXPECT_LE(f->lightIds.size(), 1u);
        EXPECT_EQ(f->controller->light != nullptr, cases[i].light);
        EXPECT_EQ(Printed("Light id didn't point to valid entity"), cases[i].errors);
    }
    prints.clear();
    LightFitting* s = Fit(steady);
    Frames(3);
    EXPECT_EQ(s->flickerMode, 0);
    EXPECT_EQ(Printed("burns steady"), 1);
    EXPECT_TRUE(s->flagsB & ENTITYB_FROZEN);
}

} // namespace

namespace {

// The chain from the manager to the lamp: a fitting on a fitting light
// writes its share into the lamp's light; flickering, broken and the
// emergency fade each show in the light's multiplier and colour.
TEST_F(Fittings, TheFittingLightFollowsItsFittingAndTheEmergencyFade) {
    const int omni = Add("LightFittingOmniLight", "omni", tools::Bytes{});
    // Both fittings name the same lamp, so their shares have to be combined: the steady one gives
    // 1 and the flickering one anything down to nearly 0.
    const int flicker = Add("LightFitting", "flicker", FittingRecord(1, 0, 3, 2.0f, {omni}));
    const int steady = Add("LightFitting", "steady", FittingRecord(1, 0, 0, 0.0f, {omni}));
    LoadMap();
    KeptLight lamp;
    auto* light = Make<LightFittingOmniLight>(omni);
    ASSERT_NE(light, nullptr);
    // The lamp is a local of this test, so the pointer is cleared in the last lines, before the
    // lamp goes out of scope and while the entity still lives.
    light->light = &lamp; // the renderer's light of the lamp
    light->multiplier = 1.0f;
    LightFitting* a = Fit(flicker);
    LightFitting* b = Fit(steady);
    Frames(3);
    ASSERT_EQ(light->contributions.size(), 2u);
    // The flash of mode 3 fades within its 2 s: the lamp's multiplier (the
    // mean of both shares) moves between 0.5 and 1.
    float lo = 2.0f, hi = -1.0f;
    // 20 frames are 2 s, one whole period, so both the flash and its faded end fall in the loop
    // wherever the fitting's phase starts.
    for (int i = 0; i < 20; ++i) {
        Frames(1);
        lo = std::min(lo, lamp.multiplier);
        hi = std::max(hi, lamp.multiplier);
    }
    EXPECT_LT(lo, 0.6f);
    EXPECT_GT(hi, 0.9f);
    b->controller->Break();
    Frames(15);
    // Each controller remembers which entry of the lamp's list is its own. The broken fitting
    // keeps its entry with a brightness of 0.
    EXPECT_FLOAT_EQ(light->contributions[static_cast<std::size_t>(b->controller->contributionIndex)].brightness, 0.0f);
    // The emergency fade: blackout, then red rising on the fitting still lit.
    world->GetLightFittingManager()->HACKDoUndergroundFadeToRed();
    // 1.2 s take the fade past its blackout and into the rising red. The multiplier must be above
    // 0 by then, which shows the lamp is lit again and not just coloured.
    Frames(12);
    EXPECT_GT(lamp.colour.Red(), 2 * lamp.colour.Green());
    EXPECT_GT(lamp.colour.Red(), 2 * lamp.colour.Blue());
    EXPECT_GT(lamp.multiplier, 0.0f);
    light->light = nullptr;
    (void)a;
}

} // namespace

namespace {

// The entity memory without room for a message board: every other request
// goes through.
struct NoBoardMemory : Interfaces::IAllocator {
    Interfaces::IAllocator* real = nullptr;
    void* Allocate(unsigned int bytes) override {
        // The board's request is recognised by its size alone. The refusal is a plain nullptr,
        // which the blasts must cope with by warning and going on.
        return bytes == sizeof(MESSAGEPACKET) ? nullptr : real->Allocate(bytes);
    }
    void Free(void* p) override { real->Free(p); }
};

TEST_F(Blasts, WithoutABoardTheBlastsWarnAndTheRestHappens) {
    const int e = Add("Explosion", "e", ExplosionRecord(0, 1.0f, 0, 500.0f));
    // The pulse stands 2000 away from the explosion, whose box reaches 500, so each fitting can be
    // broken by just one of the two.
    const int p = Add("EmpExplosion", "p", Words({0, 400.0f}), {2000, 0, 0});
    LoadMap();
    CountingFitting* near = Fitting({0, 0, 0});
    CountingFitting* pulsed = Fitting({2000, 0, 0});
    Probe* probe = NewProbe({0, 0, 0});
    Make<Explosion>(e);
    Make<EmpExplosion>(p);
    NoBoardMemory memory;
    memory.real = EntityMemory::GetAllocator();
    // Swapped after both entities are made, so that just the frames below run short of a board.
    // The real allocator goes back before `memory` leaves scope, since the world asks for entity
    // memory again later.
    EntityMemory::SetAllocator(&memory);
    const int shakes = Shake()->NumTimedShakes();
    Frames(4);
    EntityMemory::SetAllocator(memory.real);
    EXPECT_EQ(Printed("WARNING: Explosion::Init: Couldn't find world message board."), 1);
    EXPECT_EQ(Printed("WARNING: EmpExplosion::MainLoop: Couldn't find world message board."), 1);
    EXPECT_EQ(probe->anywhere, 0);
    EXPECT_EQ(probe->inside, 0);
    EXPECT_EQ(probe->empInside, 0);
    EXPECT_EQ(Shake()->NumTimedShakes(), shakes + 1);
    EXPECT_EQ(Debris()->GetCount(), 128);
    EXPECT_EQ(near->broken, 1);
    // The explosion's fitting and the pulse's both break without a board: breaking goes through
    // the fitting manager and needs no event.
    EXPECT_EQ(pulsed->broken, 1) << "no growth, but the break";
    EXPECT_EQ(Count("no board, no event"), 1);
    EXPECT_EQ(Count("0 events"), 1);
}

} // namespace
