// The polynomial particle burst built in code from its block, the placed
// sound sources, the region source's gate on flag events, the reverb
// source's room level and the music manager.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "GameEntities/HEADERS/ParticleSystems.h"
#include "GameEntities/HEADERS/SoundSources.h"
#include "GameEntities/HEADERS/Sound_MusicManager.h"
#include "core/DbgPrint.h"
#include "effects/Attributes.h"
#include "effects/EffectsUtil.h"
#include "effects/ParticleSystem.h"
#include "tests/GameEntities/MissionScene.h"
#include "tools/lib/ByteWriter.h"
#include "tools/lib/DemoLevel801.h"
// (after the scene, which brings what the renderer header needs)
#include "Vorn/PrimitiveRenderer.h"

namespace {

using namespace missiontest;

// The burst block's values, written as a spawner writes them or as a map
// record's raw data.
struct Block {
    // The defaults give a burst that builds: ten particles with a fixed life of one second, no
    // wrapping, nothing followed and the alpha blend pair. Tests change single fields from there.
    int count = 10, texture = 1;
    float spreadTimeScale = 1.0f;
    // With eleven vectors of 12 bytes, the whole block comes to 232 bytes, the size the short
    // record is measured against further down.
    MathLib::Vec3f vectors[11]{};
    float alpha[3] = {1, 0, 0};
    float size[4] = {0, 5, 0, 0};
    int reservedInt = 0;
    float reservedFloat = 0;
    int fixedLife = 1;
    float life = 1.0f;
    float timeScales[4] = {0, 0, 0, 0};
    int wrapping = 0;
    float wrapTime = 0.0f;
    int follow = -1, bone = -1;
    int blendA = 4, blendB = 6;
    int billboard = 0;

    // Must keep the same order as Raw(), since the burst reads both forms by position. No size
    // word is written here: the spawner states the size when it sets up the block.
    void Write(SpawnData* b) const {
        b->SetSpawnBlockINT(count);
        b->SetSpawnBlockINT(texture);
        b->SetSpawnBlockFLOAT(spreadTimeScale);
        for (const MathLib::Vec3f& v : vectors) b->SetSpawnBlockVECTOR(v);
        for (float f : alpha) b->SetSpawnBlockFLOAT(f);
        for (float f : size) b->SetSpawnBlockFLOAT(f);
        b->SetSpawnBlockINT(reservedInt);
        b->SetSpawnBlockFLOAT(reservedFloat);
        b->SetSpawnBlockINT(fixedLife);
        b->SetSpawnBlockFLOAT(life);
        for (float f : timeScales) b->SetSpawnBlockFLOAT(f);
        b->SetSpawnBlockINT(wrapping);
        b->SetSpawnBlockFLOAT(wrapTime);
        for (int i : {follow, bone, blendA, blendB, billboard}) b->SetSpawnBlockINT(i);
    }
    // The raw record: a size word, then the block (padded to `bytes`).
    tools::Bytes Raw(int bytes = PolynomialParticleSystem::kBlockBytes) const {
        tools::Bytes b;
        // Copies the float's bits unchanged into a word, which is then written in little-endian
        // order.
        auto f = [&](float v) {
            std::uint32_t u;
            std::memcpy(&u, &v, 4);
            tools::PutLe32(b, u);
        };
        auto i = [&](int v) { tools::PutLe32(b, static_cast<std::uint32_t>(v)); };
        i(count);
        i(texture);
        f(spreadTimeScale);
        for (const MathLib::Vec3f& v : vectors) {
            f(v.x);
            f(v.y);
            f(v.z);
        }
        for (float v : alpha) f(v);
        for (float v : size) f(v);
        i(reservedInt);
        f(reservedFloat);
        i(fixedLife);
        f(life);
        for (float v : timeScales) f(v);
        i(wrapping);
        f(wrapTime);
        for (int v : {follow, bone, blendA, blendB, billboard}) i(v);
        // Pads with zeros or cuts off. At 300 bytes, 68 zeros follow the 232 of the block; at 100
        // the record ends in the middle of the vectors.
        b.resize(static_cast<std::size_t>(bytes), 0);
        tools::Bytes out;
        // The size word counts the bytes after it and not itself, and it matches the resized data.
        // A short record is therefore short by its own statement.
        tools::PutLe32(out, static_cast<std::uint32_t>(bytes));
        out.insert(out.end(), b.begin(), b.end());
        return out;
    }
};

// Spawn() goes the way game code does, through a keeper's spawn block. The tests then look at the
// burst by id, at its live particles and at the printed text.
struct Bursts : MissionScene {
    std::vector<EntityFactory*> Factories() override { return {&PolynomialParticleSystemFactoryBase}; }
    void SetUp() override {
        MissionScene::SetUp();
        // The hook holds this fixture's address and writes into prints, so it has to be taken off
        // again before the fixture goes.
        GamePrint::SetCaptureHook([this](const std::string& s) { prints.push_back(s); });
    }
    void TearDown() override {
        // Removed before the base tears down, so nothing printed from then on reaches the fixture.
        GamePrint::SetCaptureHook(nullptr);
        MissionScene::TearDown();
    }
    // Spawns a burst at a keeper's place; the burst, or null once gone.
    PolynomialParticleSystem* Spawn(const Block& b, Keeper* from = nullptr) {
        // Without a given keeper a new one is made at {100, 0, 50}, which places the burst there.
        Keeper* k = from ? from : NewKeeper({100, 0, 50});
        const int cls = PolynomialParticleSystemFactoryBase.GetEntityID();
        if (!k->SetUpSpawnBlock(cls, SPAWN_PARENT_MATRIX, PolynomialParticleSystem::kBlockBytes)) return nullptr;
        // The values must be in the block before SpawnEntity runs, and the block is deleted after
        // it. The burst is looked up by its id, so the result is null if it did not stay in the
        // world.
        b.Write(k->EntitySpawnBlock);
        const int id = k->SpawnEntity(cls, SPAWN_PARENT_MATRIX);
        k->DeleteSpawnBlock();
        return Get(id);
    }
    PolynomialParticleSystem* Get(int id) {
        // Null for an id whose entity is gone, which is how the tests see that a burst has left.
        return dynamic_cast<PolynomialParticleSystem*>(world->GetEntityFromWorld(id));
    }
    static int Live(PolynomialParticleSystem* p) {
        auto* s = p ? dynamic_cast<Effects::ParticleSystem*>(p->system) : nullptr;
        // -1 means that there is no particle system, as distinct from a system with 0 particles.
        return s ? s->GetParticleCount() : -1;
    }
    // Finds the first attribute of the given type in the built system, or null if the system or
    // the attribute is missing. The burst itself must not be null.
    template <class A> static A* Attribute(PolynomialParticleSystem* p) {
        auto* s = dynamic_cast<Effects::ParticleSystem*>(p->system);
        if (s)
            for (Effects::IParticleAttribute* a : s->attributes)
                if (auto* t = dynamic_cast<A*>(a)) return t;
        return nullptr;
    }
    int Printed(const std::string& needle) const {
        int n = 0;
        // Counts the printed texts that contain the needle; a text holding it twice still counts
        // once.
        for (const std::string& s : prints) n += s.find(needle) != std::string::npos;
        return n;
    }
    std::vector<std::string> prints;
};

TEST_F(Bursts, WrappingEmitsAtItsRateForItsLifeSpanThenLeaves) {
    Block b;
    b.count = 30;
    // With wrapping, count and wrapTime set a rate: 30 particles in 1 s. The burst's life of 20 s
    // is then the time it goes on emitting.
    b.wrapping = 1;
    b.wrapTime = 1.0f;
    b.life = 20.0f;
    PolynomialParticleSystem* p = Spawn(b);
    ASSERT_NE(p, nullptr);
    // Kept apart from the pointer, which must not be used once the burst has left the world.
    const int id = p->id;
    Frames(1);
    // The system is built in the first frame, not at the spawn.
    ASSERT_NE(p->system, nullptr);
    EXPECT_EQ(Count("particles " + std::to_string(id) + ": built: 30 particles, texture Particles\\particle_1.tga"), 1);
    Frames(30); // three seconds: each particle lives one
    // Thirty a second, living one second each, make a steady 30. The margin of one allows for a
    // particle born or dying right at a frame's edge.
    EXPECT_NEAR(Live(p), 30, 1);
    // Frame 181 in all, or 18.1 s, so the emission is still running and the number must not have
    // drifted.
    Frames(150);
    EXPECT_NEAR(Live(p), 30, 1);
    // Now at 22.1 s: emission ended at 20 s and the last particles died about a second later.
    Frames(40); // past 20 s and the last particles' second
    EXPECT_EQ(Get(id), nullptr);
    EXPECT_EQ(Count("particles " + std::to_string(id) + ": finished"), 1);
}

TEST_F(Bursts, WithoutWrappingAllAppearAtOnceLivingTheirSpanAndAFrame) {
    Block b;
    b.count = 12;
    b.life = 0.5f;
    b.timeScales[0] = 2.0f;
    PolynomialParticleSystem* p = Spawn(b);
    ASSERT_NE(p, nullptr);
    // Two tenths of a second, well inside the life of half a second, so none of the twelve may be
    // missing.
    Frames(2);
    EXPECT_EQ(Live(p), 12);
    auto* life = Attribute<EffectsUtil::ConstantLifetimeAttribute>(p);
    ASSERT_NE(life, nullptr);
    // The extra 0.1 is the length of one frame in these tests.
    EXPECT_FLOAT_EQ(life->GetMaximumParticleLifetime(), 0.5f + 0.1f);
    auto* poly = Attribute<EffectsUtil::OldStylePolynomialAttribute>(p);
    ASSERT_NE(poly, nullptr);
    EXPECT_FLOAT_EQ(poly->k.timeOffsetScale[0], 2.0f); // kept without wrapping
}

TEST_F(Bursts, WrappingZeroesTheTimeOffsetScales) {
    Block b;
    b.wrapping = 1;
    b.wrapTime = 0.5f;
    // Nonzero in all four places, so the zeros found later can come only from the build.
    for (float& t : b.timeScales) t = 3.0f;
    PolynomialParticleSystem* p = Spawn(b);
    Frames(1);
    auto* poly = Attribute<EffectsUtil::OldStylePolynomialAttribute>(p);
    ASSERT_NE(poly, nullptr);
    for (float t : poly->k.timeOffsetScale) EXPECT_EQ(t, 0.0f);
}

TEST_F(Bursts, BlendPairsGiveAlphaOrAdditiveAndOddPairsSaySo) {
    struct Case {
        // The last number is how often the error text is expected. The pair 1, 1 is not supported:
        // it is reported once and the burst is still built with alpha blending.
        int a, b, blending, errors;
    } cases[] = {
        {4, 6, Vorn::BLENDING_ALPHA, 0}, {4, 0, Vorn::BLENDING_ALPHA_ADDITIVE, 0}, {1, 1, Vorn::BLENDING_ALPHA, 1}};
    for (const Case& c : cases) {
        // Emptied for each case, so an error from an earlier pair is not counted again.
        prints.clear();
        Block b;
        b.blendA = c.a;
        b.blendB = c.b;
        PolynomialParticleSystem* p = Spawn(b);
        Frames(1);
        auto* blend = Attribute<Effects::ConstantBlendAttribute>(p);
        ASSERT_NE(blend, nullptr) << c.a << "," << c.b;
        EXPECT_EQ(blend->blend, c.blending) << c.a << "," << c.b;
        EXPECT_EQ(Printed("ERROR: Unsupported ParticleSystem blend type."), c.errors);
    }
}

TEST_F(Bursts, TextureTypesWithoutATextureBuildNothingAndStay) {
    // Such a burst is not treated as refused: after five frames the same entity is still in the
    // world, just without a system.
    for (int type : {0, 5, 7}) {
        Block b;
        b.texture = type;
        PolynomialParticleSystem* p = Spawn(b);
        ASSERT_NE(p, nullptr);
        const int id = p->id;
        Frames(5);
        ASSERT_EQ(Get(id), p) << type;
        EXPECT_EQ(p->system, nullptr);
    }
}

TEST_F(Bursts, RefusedBuildsSayWhyAndLeave) {
    struct Case {
        const char* why;
        Block block;
    };
    Block zeroWrap;
    zeroWrap.wrapping = 1;
    // The emission step is the wrap time divided by the count, and a time of 0 leaves no step to
    // advance by.
    zeroWrap.wrapTime = 0.0f;
    Block notFinite;
    // One bad number among the size values is enough to refuse the whole block.
    notFinite.size[1] = std::numeric_limits<float>::quiet_NaN();
    Block noEmission;
    // Wrapping is 0 by default, so this block has neither a wrap time nor a fixed life to emit by.
    noEmission.fixedLife = 0;
    // 1,000 particles every microsecond: a step of 1 ns, lost in rounding
    // once the emission time passes 1/64 s.
    Block lostStep;
    lostStep.count = 1000;
    lostStep.wrapping = 1;
    lostStep.wrapTime = 1e-6f;
    // Unlike the block before, this one has wrapping on, so the missing fixed life alone is not
    // what gets it refused.
    lostStep.fixedLife = 0;
    const Case cases[] = {{"wrap time of 0", zeroWrap},
                          {"infinite or not a number", notFinite},
                          {"no emission", noEmission},
                          {"lost in rounding", lostStep}};
    for (const Case& c : cases) {
        PolynomialParticleSystem* p = Spawn(c.block);
        ASSERT_NE(p, nullptr);
        // Read while the burst is still there; the refusal in the next frame removes it.
        const int id = p->id;
        Frames(1);
        EXPECT_EQ(Get(id), nullptr) << c.why;
        EXPECT_EQ(Count("particles " + std::to_string(id) + ": refused"), 1) << c.why;
        // The log is not emptied between cases, so a count of 1 also shows that no earlier case
        // gave this reason.
        EXPECT_EQ(Count(c.why), 1) << c.why;
    }
    // Once over all four cases: the block with neither wrapping nor a fixed life prints it, the
    // others do not.
    EXPECT_EQ(Printed("!Wrapping && !FixedLifeSpan not supported"), 1);
}

// A burst of no particles (the concrete sparks draw 0 to 2; a record may
// hold any count) is built, emits nothing and finishes: no refusal and no
// warning.
TEST_F(Bursts, AnEmptyBurstIsBuiltAndFinishes) {
    // A negative count is handled like zero, though the log line shows it as recorded.
    for (int count : {0, -3}) {
        SCOPED_TRACE(count);
        prints.clear();
        Block b;
        b.count = count;
        // Short enough to be over within the three frames below: 0.125 s and one frame's 0.1 s
        // come to 0.225 s, against 0.3 s.
        b.life = 0.125f;
        PolynomialParticleSystem* p = Spawn(b);
        ASSERT_NE(p, nullptr);
        const int id = p->id;
        Frames(1);
        // The id in the prefix keeps the lines of the two rounds apart.
        const std::string who = "particles " + std::to_string(id) + ": ";
        EXPECT_EQ(Count(who + "built: " + std::to_string(count) + " particles"), 1);
        EXPECT_EQ(Count(who + "refused"), 0);
        EXPECT_EQ(Printed("WARNING"), 0);
        // Zero and not -1: the system does exist, it merely has no particles.
        EXPECT_EQ(Live(p), 0);
        Frames(2);
        EXPECT_EQ(Get(id), nullptr);
        EXPECT_EQ(Count(who + "finished"), 1);
    }
}

// An effects heap that refuses every block.
struct RefusingHeap : Interfaces::IAllocator {
    void* Allocate(unsigned int) override { return nullptr; }
    // Nothing was ever handed out, so there is nothing to give back.
    void Free(void*) override {}
};

TEST_F(Bursts, AStepThatFailsWarnsRemovesAndDeletesWhatWasBuilt) {
    RefusingHeap heap;
    // The heap is a local object, so the world's own allocator is put back once the frame that
    // builds the burst has run.
    Interfaces::IAllocator* saved = world->effectsAllocator;
    world->effectsAllocator = &heap;
    PolynomialParticleSystem* p = Spawn(Block{});
    ASSERT_NE(p, nullptr);
    const int id = p->id;
    Frames(1);
    world->effectsAllocator = saved;
    // The entity leaves in the same frame in which the build failed, so no half-built burst stays
    // behind.
    EXPECT_EQ(Get(id), nullptr);
    EXPECT_EQ(Printed("WARNING: this->system->"), 1);
    EXPECT_EQ(Count("particles " + std::to_string(id) + ": refused: this->system->"), 1);
}

TEST_F(Bursts, AFollowingBurstCarriesItsParticlesAndStaysWhenTheFollowedGoes) {
    // Parent and followed stand 200 apart, so the burst's place tells which of the two it goes by.
    Keeper* parent = NewKeeper({100, 0, 0});
    Keeper* followed = NewKeeper({300, 0, 0});
    Block b;
    b.wrapping = 1;
    b.wrapTime = 2.0f;
    b.follow = followed->id;
    PolynomialParticleSystem* p = Spawn(b, parent);
    ASSERT_NE(p, nullptr);
    Frames(2);
    // The offset from the parent at creation (none) applies to the followed.
    ExpectVec({300, 0, 0}, p->matrix.row[3].Xyz());
    auto* poly = Attribute<EffectsUtil::OldStylePolynomialAttribute>(p);
    ASSERT_NE(poly, nullptr);
    // The attribute holds the address of the entity's matrix, not a copy, so moving the entity
    // moves particles already in flight.
    EXPECT_EQ(poly->matrix, &p->matrix); // live particles follow the entity
    // A shift of 10 along x; one frame later the burst must have made the same step.
    followed->matrix.row[3] = MathLib::Vec4f{310, 0, 0, 1};
    Frames(1);
    ExpectVec({310, 0, 0}, p->matrix.row[3].Xyz());
    followed->RemoveMeFromWorld(false);
    Frames(2);
    // With the followed entity gone, the burst keeps its last place and does not fall back to the
    // parent at 100.
    ExpectVec({310, 0, 0}, p->matrix.row[3].Xyz());
}

TEST_F(Bursts, AMapRecordCopiesTheBlockAndRefusesAShortOne) {
    Block b;
    b.count = 7;
    b.billboard = 1;
    // One record is longer than the block and one is shorter. Extra bytes are accepted, missing
    // ones are not.
    const int whole = Add("PolynomialParticleSystem", "long", b.Raw(300), {0, 0, 0});
    const int shortOne = Add("PolynomialParticleSystem", "short", b.Raw(100), {0, 0, 0});
    LoadMap();
    auto* p = Make<PolynomialParticleSystem>(whole);
    auto* s = Make<PolynomialParticleSystem>(shortOne);
    ASSERT_TRUE(p && s);
    EXPECT_EQ(p->NumParticles, 7);
    EXPECT_EQ(p->Billboard, 1);
    // The refusal is noted when the entity is created, before a frame has run; the next frame then
    // removes it.
    EXPECT_TRUE(s->refused);
    const int sid = s->id;
    Frames(1);
    EXPECT_EQ(Get(sid), nullptr);
    // One burst of the two got as far as building a renderer.
    EXPECT_EQ(Count("billboard renderer"), 1);
    EXPECT_EQ(Printed("record holds 100 bytes of 232"), 1);
}

TEST_F(Bursts, TheRangesSteamPlumeRecordBuildsASteadyBillboardPlume) {
    const tools::EntMap level = tools::DemoLevel801();
    const tools::EntEntity* plume = nullptr;
    for (const tools::EntEntity& e : level.entities)
        if (e.instanceName == "SteamPlume") plume = &e;
    ASSERT_NE(plume, nullptr);
    const int i = Add("PolynomialParticleSystem", "plume", plume->instanceData, {1400, 0, 900});
    LoadMap();
    auto* p = Make<PolynomialParticleSystem>(i);
    ASSERT_NE(p, nullptr);
    // Three seconds, longer than the two a particle lives, so births and deaths are in balance by
    // now.
    Frames(30);
    ASSERT_NE(p->system, nullptr);
    EXPECT_EQ(p->Billboard, 1);
    // Twenty a second for two seconds each gives 40.
    EXPECT_NEAR(Live(p), 40, 2); // twenty a second, each living two
    EXPECT_FALSE(p->system->IsFinished());
}

// ---- sound sources -----------------------------------------------------------------

void PutInt(tools::Bytes& b, int v) {
    tools::PutLe32(b, static_cast<std::uint32_t>(v));
}
void PutFloat(tools::Bytes& b, float v) {
    std::uint32_t u;
    // The float's bit pattern is stored, not its value converted to an integer.
    std::memcpy(&u, &v, 4);
    tools::PutLe32(b, u);
}

// Makes every source kind used below known to the world, along with the music manager.
struct Sources : MissionScene {
    std::vector<EntityFactory*> Factories() override {
        return {&Sound_PointSourceFactoryBase, &Sound_CameraSourceFactoryBase, &Sound_BBoxSourceFactoryBase,
                &Sound_ReverbSourceFactoryBase, &Sound_MusicManagerFactoryBase};
    }
};

TEST_F(Sources, APointSourcePlaysAfterItsDelayAndAgainOnEachTrigger) {
    tools::Bytes d;
    // The values follow in the order the source reads them; a changed order would give the ranges,
    // the volume or the delay each other's numbers.
    PutInt(d, 0x5053);
    PutFloat(d, 100);
    PutFloat(d, 900);
    PutInt(d, 0); // fix-up 0
    PutFloat(d, 0.8f);
    PutInt(d, 1); // at start
    // The delay in seconds before the sound plays, both at the start and after a trigger.
    PutFloat(d, 2.0f);
    PutInt(d, 0); // not once
    const int i = Add("Sound_PointSource", "drip", d);
    // The 0 written above is an index into this list, so it needs at least one name.
    map.entities[static_cast<std::size_t>(i)].fixups = {"drip.wav"};
    LoadMap();
    auto* s = Make<Sound_PointSource>(i);
    ASSERT_NE(s, nullptr);
    EXPECT_FLOAT_EQ(s->farRange, 900.0f);
    const std::string playing = "sound " + std::to_string(s->id) + ": playing";
    auto Plays = [&] { return Count(playing); };
    // At 0.1 s a frame, 19 frames are 1.9 s, just short of the delay; three more reach 2.2 s, just
    // past it.
    Frames(19);
    EXPECT_EQ(Plays(), 0);
    Frames(3);
    EXPECT_EQ(Plays(), 1);
    for (int round = 2; round <= 3; ++round) {
        // The trigger is queued and starts the wait afresh, so the sound is not heard at once.
        // This works repeatedly because the record is not set to play once.
        world->WORLDSendMessage(-1, MSG_TRIGGER, s->id, MathLib::Vec3f{0, 0, 0}, 0, nullptr);
        Frames(19);
        EXPECT_EQ(Plays(), round - 1);
        Frames(3);
        EXPECT_EQ(Plays(), round);
    }
    // One wait from the start and one from each of the two triggers.
    EXPECT_EQ(Count("sound " + std::to_string(s->id) + ": waiting 2.00 s"), 3);
}

TEST_F(Sources, ARegionSourceRunsItsFlagEventsOnlyWhileInside) {
    tools::Bytes d;
    PutInt(d, 0x4242);
    for (float v : {100.0f, 100.0f, 100.0f}) PutFloat(d, v);
    // Two sound entries of three words each, with -1 and 0 as their values; they are what
    // MyAmountOfEditableSounds counts below.
    for (int k = 0; k < 2; ++k) {
        PutInt(d, -1);
        PutInt(d, 0);
        PutInt(d, -1);
    }
    const int i = Add("Sound_BBoxSource", "room", d);
    LoadMap();
    auto* s = Make<Sound_BBoxSource>(i);
    ASSERT_NE(s, nullptr);
    ExpectVec({100, 100, 100}, s->halfExtents);
    // A value put in by hand, so that a handler that wrote to it while outside would be noticed.
    s->flagEvent = 4;
    // The event is reported as taken even outside the region, though the stored flag event stays
    // as it was.
    EXPECT_TRUE(s->FlagScriptEventInitHandler(2, 1)); // taken outside: nothing armed
    EXPECT_EQ(s->flagEvent, 4);
    EXPECT_EQ(Count("flag event 2 taken outside"), 1);
    // Set directly instead of moving a listener in, so the same call now gets through the gate.
    s->inside = 1;
    s->FlagScriptEventInitHandler(2, 1);
    EXPECT_EQ(Count("flag event 2 armed"), 1);
    EXPECT_EQ(s->MyAmountOfEditableSounds(), 2);
}

TEST_F(Sources, TheReverbRoomLevelFallsWithDistance) {
    auto* r = new Sound_ReverbSource;
    world->AddEntityToWorld(r, 0);
    r->radius = 1000.0f;
    // The room value is scaled by a hundred: -10 gives the -1000 found at distance 0.
    r->room = -10;
    r->InitialiseEntityMembers();
    // Run works out the inverse radius, so it has to come before the first question for a level.
    r->Run();
    EXPECT_FLOAT_EQ(r->inverseRadius, 0.001f);
    EXPECT_EQ(r->RoomLevelAt(0.0f), -1000);
    // At half the radius the factor is 0.5, and 2000 times its base-10 logarithm is about -602,
    // which is added to -1000.
    EXPECT_EQ(r->RoomLevelAt(500.0f), -1602);
    // Just inside the edge the same sum would be about -11000, so the result is held at the floor
    // of -10000. At the edge itself, where the logarithm has no finite value, the floor applies
    // too.
    EXPECT_EQ(r->RoomLevelAt(999.99f), -10000);
    EXPECT_EQ(r->RoomLevelAt(1000.0f), -10000);
    r->radius = 0.0f;
    // Set back so that Run goes through its first step again with the new radius. A radius of 0
    // gives an inverse of 1 instead of a division by zero.
    r->runState = 0;
    r->Run();
    EXPECT_FLOAT_EQ(r->inverseRadius, 1.0f);
}

// A control table of two tracks on the fake audio.
struct FakeControls : KAV::ISndResource, KAV::ISndCtrlParam {
    const KAV::IInterface& GetResourceID() const override { return KAV::IID_ISndPrivateControl; }
    // The table lives on the test's stack, so the reference count is a fixed number and releasing
    // it deletes nothing.
    unsigned int AddRef() override { return 1; }
    unsigned int Release() override { return 1; }
    int GetDescriptor(KAV::_OBJECTDESC*) override { return 0; }
    int SetDescriptor(KAV::_OBJECTDESC*) override { return 0; }
    int Load(KAV::ISndFile*, KAV::_RIFFHEADER&) override { return 0; }
    void* GetInterface(const KAV::IInterface& id, void*) override {
        // The cast matters: with two base classes the control part lies at a different address
        // from the whole object, and a void pointer would not correct for that. Other ids get
        // null.
        return id == KAV::IID_ISndPrivateControl ? static_cast<KAV::ISndCtrlParam*>(this) : nullptr;
    }
    int GetIDFromControlName(const char* name) override {
        // Two known names with the ids 0 and 1; any other name gives -1.
        return std::string(name) == "calm" ? 0 : std::string(name) == "alarm" ? 1 : -1;
    }
    int Play(int id, KAV::ISndEmitter* e, unsigned, KAV::ISndVoice**) override {
        // A negative id plays nothing and is not recorded.
        if (id < 0) return 0;
        played.push_back(id);
        e->Play(this);
        return 1;
    }
    int Stop(int id, unsigned, KAV::ISndVoice*) override {
        // Records whatever id it is given, even -1, so a stop passed on for an unknown name would
        // show in the list.
        stopped.push_back(id);
        return 1;
    }
    std::vector<int> played, stopped;
};

TEST_F(Sources, TheMusicManagerPlaysNamedControlsOnItsEmitter) {
    auto* m = new Sound_MusicManager;
    world->AddEntityToWorld(m, 0);
    m->InitialiseEntityMembers();
    // Initialising the manager registers it in the world's static pointer and gives it an emitter.
    ASSERT_EQ(BrondelsWorld::theMusicManager, m);
    ASSERT_NE(m->emitter, nullptr);
    FakeControls table;
    m->ChangeMusicTrack("calm");  // no table yet
    // A resource that does not offer the control interface: the change is reported and nothing is
    // played.
    m->musicTable = &audio.sound; // a wave, not a control table
    m->ChangeMusicTrack("calm");
    EXPECT_EQ(Count("not a control table"), 1);
    m->musicTable = &table;
    m->ChangeMusicTrack("calm");
    m->ChangeMusicTrack("nothing");
    m->ChangeMusicTrack("alarm");
    // "calm" once and "alarm" once. The two calls made before the table was set, and the unknown
    // name, left no trace.
    EXPECT_EQ(table.played, std::vector<int>({0, 1}));
    auto* emitter = audio.emitters.back().get();
    // Taken as a base, since changing tracks may already have stopped the emitter.
    const int stops = emitter->stops;
    // A null name stops the emitter as a whole instead of one control.
    m->StopMusic(nullptr);
    EXPECT_EQ(emitter->stops, stops + 1);
    // A named stop stops that control; an unknown name stops nothing.
    m->StopMusic("alarm");
    m->StopMusic("nothing");
    EXPECT_EQ(table.stopped, std::vector<int>({1}));
    // Stopping by name goes through the table, so the emitter's own count has not moved.
    EXPECT_EQ(emitter->stops, stops + 1);
    m->SetEventWeight(0.5f);
    EXPECT_FLOAT_EQ(m->eventWeight, 0.5f);
    // A second manager registers; removing the first keeps the second.
    auto* second = new Sound_MusicManager;
    world->AddEntityToWorld(second, 0);
    second->InitialiseEntityMembers();
    m->RemoveMeFromWorld(false);
    // Flags are added in the order the emitters are made: the last belongs to the second manager,
    // the one before it to the first.
    EXPECT_TRUE(*audio.releasedFlags[audio.releasedFlags.size() - 2]);
    // The first manager clears the static pointer only if it is still the registered one, so the
    // second stays in place.
    EXPECT_EQ(BrondelsWorld::theMusicManager, second);
    second->RemoveMeFromWorld(false);
    EXPECT_EQ(BrondelsWorld::theMusicManager, nullptr);
}

TEST_F(Sources, ThePlayMusicCommandCompletesWithOrWithoutAManager) {
    // The case tested is a world without a manager: the command still has to report itself done,
    // or a script would stay on it.
    ASSERT_EQ(BrondelsWorld::theMusicManager, nullptr);
    ScriptCommandCallbackPlayMusicTrackObject command(58);
    // Copies at most one character fewer than the field holds, so the last one is not overwritten.
    std::strncpy(command.name, "calm", sizeof command.name - 1);
    bool wait = false;
    EXPECT_TRUE(world->ScriptCommandCallback(nullptr, &command, &wait));
}

} // namespace
