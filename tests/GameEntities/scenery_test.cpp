// The scenery and ambient emitter entities in a world of the game's class
// with a recording triangle renderer, scene properties and a hand-driven
// frame step: emitters' particle blocks, the water emitter's draw, drops
// splashing on a floor, the leaf's quad, the dummy's swing, the fog weight,
// the rumble's shake and the floor rectangle.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "GameEntities/HEADERS/AmbientEmitters.h"
#include "GameEntities/HEADERS/ParticleSystems.h"
#include "GameEntities/HEADERS/RectanglePolygon.h"
#include "GameEntities/HEADERS/Scenery.h"
#include "GameEntities/HEADERS/SceneryItems.h"
#include "platform/host/Console.h"
#include "platform/host/Settings.h"
#include "tests/world/ManagerScene.h"

namespace scenerytest {

using MathLib::Vec3f;

// Fixture for the whole suite. A test usually places an entity, sets its fields, runs frames by
// hand and then looks at the entity, the recorded triangle lists or the captured trace lines. Most
// entities do their set-up in the first frame run, so fields set after Place still count, and the
// first frame of a test is often spent on set-up alone.
class Scenery : public worldtest::ManagerScene {
protected:
    void SetUp() override {
        worldtest::ManagerScene::SetUp();
        // A fixed seed makes the random choices repeat from run to run; the drop counts of the
        // water test rest on it. TearDown seeds again so that this suite's draws don't carry over.
        SeedAmbientEmitters(7);
        // Static, so the two lambdas below can use the array without a capture and it still exists
        // whenever the entity list calls them after SetUp has returned.
        static EntityFactory* const kFactories[] = {&PolynomialParticleSystemFactoryBase, &WaterDripFactoryBase,
                                                    &SimpleSmokeEmitterFactoryBase, &SimpleSparksEmitterFactoryBase,
                                                    &SimpleWaterEmitterFactoryBase, &SpinningDebrisFactoryBase};
        theEntityList.AddFactoryList([] { return static_cast<int>(std::size(kFactories)); },
                                     [](int i) { return kFactories[i]; });
        // The settings outlive the test, so the old trace list is kept here and put back in
        // TearDown.
        savedTrace = platform::GetSettings().trace;
        platform::GetSettings().trace = {"props"};
        platform::SetConsoleHook([this](int, const std::string& s) {
            // The prefix is 7 characters long, and the length less 8 drops the closing newline as
            // well: a 9-character line made of the prefix, one letter and a newline is stored as
            // that one letter.
            if (s.rfind("props: ", 0) == 0) trace.push_back(s.substr(7, s.size() - 8));
        });
    }
    void TearDown() override {
        // The hook captures this fixture, so it has to go before the fixture does; a later print
        // would otherwise call into a dead object.
        platform::SetConsoleHook(nullptr);
        platform::GetSettings().trace = savedTrace;
        theEntityList.Clear();
        SeedAmbientEmitters(4242);
        worldtest::ManagerScene::TearDown();
    }
    // Puts an unrotated entity at a point, adds it to the world and initialises it, in that order.
    // Tests never delete what they place; they ask the world to remove it. Anything an entity
    // reads before its first frame must be set before this call, as the rumble test does with its
    // radius and amplitude.
    template <class T> T* Place(T* e, Vec3f at) {
        e->matrix = MathLib::Matrix::_identity;
        e->matrix.row[3] = MathLib::Vec4f{at.x, at.y, at.z, 1.0f};
        world->AddEntityToWorld(e, 0);
        e->InitialiseEntityMembers();
        return e;
    }
    // Ends the renderer's frame after each world step, so that Lists() shows the last step's
    // triangles alone. The leaf and rectangle tests rely on this when they expect exactly one list
    // after each frame.
    void Frames(int n, float dt) {
        for (int i = 0; i < n; ++i) {
            world->Run(dt);
            engine.triangles.EndFrame();
        }
    }
    // Asks by id rather than by pointer, so it can be called after the entity has left. Tests copy
    // the id before they run the frames that may remove it.
    bool Alive(int id) const { return world->GetEntityFromWorld(id) != nullptr; }
    // Counts the lines that contain the text, not its occurrences: a line holding it twice adds 1.
    int TraceCount(const std::string& needle) const {
        int n = 0;
        for (const std::string& t : trace) n += t.find(needle) != std::string::npos;
        return n;
    }

    std::vector<std::string> trace;
    std::vector<std::string> savedTrace;
};

// ---- smoke and sparks ------------------------------------------------------------

TEST_F(Scenery, SmokeBlockSlopesByLifetime) {
    // The emitter is built on the stack and never enters a world; MakeBlock needs only its fields.
    SimpleSmokeEmitter smoke;
    smoke.ParticleCount = 40;
    smoke.SpreadMinus1 = {1, 2, 3};
    smoke.Spread0 = {4, 5, 6};
    smoke.Spread1 = {7, 8, 9};
    smoke.Spread2 = {10, 11, 12};
    smoke.ForceMinus1 = {-1, 0, 0};
    smoke.Force1 = {0, 30, 0};
    smoke.Force2 = {0, 0, 5};
    smoke.StartColour = {1.0f, 0.5f, 0.2f};
    smoke.EndColour = {0.0f, 0.5f, 1.0f};
    smoke.StartAlpha = 0.8f;
    smoke.EndAlpha = 0.0f;
    smoke.StartSize = 10.0f;
    smoke.EndSize = 30.0f;
    smoke.Lifetime = 2.0f;
    smoke.TimeOffsetFraction = 0.5f;
    smoke.BlendPair[0] = 4;
    smoke.BlendPair[1] = 6;
    PolynomialBlock p;
    ASSERT_TRUE(smoke.MakeBlock(p));
    EXPECT_EQ(40, p.NumParticles);
    EXPECT_EQ(4, p.TextureKind);
    // The offset scale is the fraction times the lifetime, 0.5 * 2 = 1, in each slot.
    for (float f : p.TimeOffsetScale) EXPECT_FLOAT_EQ(1.0f, f);
    // The block's slots run one ahead of the field names: SpreadMinus1 lands in slot 0 and Spread2
    // in slot 3. The forces follow the same shift, and the one left unset here, slot 1, must come
    // out as zero.
    const Vec3f spread[4] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}};
    const Vec3f force[4] = {{-1, 0, 0}, {0, 0, 0}, {0, 30, 0}, {0, 0, 5}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(spread[i] == p.Spread[i]) << i;
        EXPECT_TRUE(force[i] == p.Force[i]) << i;
    }
    // Slot 1 of colour and alpha is the change per second, (end - start) / lifetime: red (0 - 1) /
    // 2 = -0.5, blue (1 - 0.2) / 2 = 0.4, alpha (0 - 0.8) / 2 = -0.4.
    EXPECT_FLOAT_EQ(-0.5f, p.Colour[1].x);
    EXPECT_FLOAT_EQ(0.0f, p.Colour[1].y);
    EXPECT_FLOAT_EQ(0.4f, p.Colour[1].z);
    EXPECT_FLOAT_EQ(-0.4f, p.Alpha[1]);
    // The size slope sits in slot 2, not slot 1: (30 - 10) / 2 = 10.
    EXPECT_FLOAT_EQ(10.0f, p.Size[2]);
    EXPECT_FLOAT_EQ(10.0f, p.Size[1]);
    EXPECT_EQ(1, p.Wrapping);
    EXPECT_FLOAT_EQ(2.0f, p.WrapTimeSpan);
    EXPECT_EQ(1, p.Renderer);
    EXPECT_EQ(4, p.Blend[0]);
    EXPECT_EQ(6, p.Blend[1]);
    EXPECT_EQ(-1, p.AttachEntity);

    // The block round-trips through a spawn block at the particle system's
    // size, field by field.
    std::unique_ptr<SpawnData> block(new SpawnData);
    ASSERT_TRUE(block->MakeSpawnData(PolynomialBlock::kBytes));
    p.Write(block.get());
    // Write must fill exactly the size the spawn block was made with. A field added to Write
    // without a matching change to kBytes fails here.
    EXPECT_EQ(PolynomialBlock::kBytes, block->BytesWritten());
    PolynomialBlock back;
    back.Read(block.get());
    EXPECT_FALSE(block->ReadOverrun());
    EXPECT_FLOAT_EQ(p.Size[2], back.Size[2]);
    EXPECT_EQ(p.Blend[1], back.Blend[1]);
    EXPECT_EQ(p.Renderer, back.Renderer);
}

// The two spare vectors get loud values, 99 and 77, so that either would stand out if it leaked
// into a spread or force slot. Against smoke, the spread begins at slot 1, and the pull of -200 in
// y is a constant that no field here sets.
TEST_F(Scenery, SparksPullDownAndIgnoreTheirSpareVectors) {
    SimpleSparksEmitter sparks;
    sparks.ParticleCount = 8;
    sparks.Spread0 = {1, 1, 1};
    sparks.Spread1 = {2, 2, 2};
    sparks.UnusedVector1 = {99, 99, 99};
    sparks.UnusedVector2 = {77, 77, 77};
    sparks.StartColour = {1, 1, 0};
    sparks.StartAlpha = 1.0f;
    sparks.StartSize = 4.0f;
    sparks.EndSize = 2.0f;
    sparks.Lifetime = 0.5f;
    sparks.TimeOffsetFraction = 0.2f;
    PolynomialBlock p;
    ASSERT_TRUE(sparks.MakeBlock(p));
    EXPECT_EQ(3, p.TextureKind);
    EXPECT_TRUE((Vec3f{0, 0, 0}) == p.Spread[0]);
    EXPECT_TRUE((Vec3f{1, 1, 1}) == p.Spread[1]);
    EXPECT_TRUE((Vec3f{2, 2, 2}) == p.Spread[2]);
    EXPECT_TRUE((Vec3f{0, -200, 0}) == p.Force[3]);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE((Vec3f{0, 0, 0}) == p.Force[i]) << i;
    // No end colour is given, and the colour stays level over the lifetime.
    EXPECT_TRUE((Vec3f{0, 0, 0}) == p.Colour[1]);
    // The same slope as for smoke: (2 - 4) / 0.5 = -4 units a second. The offset scale is 0.2 *
    // 0.5 = 0.1.
    EXPECT_FLOAT_EQ(-4.0f, p.Size[2]);
    EXPECT_FLOAT_EQ(0.1f, p.TimeOffsetScale[3]);
    EXPECT_FLOAT_EQ(0.5f, p.WrapTimeSpan);
}

// A lifetime that is not above 0 would divide the slopes by it: the emitter
// leaves without a system.
TEST_F(Scenery, EmittersWithoutAUsableLifetimeLeaveWithoutASystem) {
    // NaN fails any comparison, but infinity is above 0, so a plain test against 0 would let it
    // through; the emitters have to turn it down as well.
    const float bad[] = {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(),
                         std::numeric_limits<float>::infinity()};
    for (float l : bad) {
        auto* smoke = Place(new SimpleSmokeEmitter, {0, 0, 0});
        smoke->Lifetime = l;
        auto* sparks = Place(new SimpleSparksEmitter, {0, 0, 0});
        sparks->Lifetime = l;
        // The ids are read now because both entities are expected to be gone after the frames
        // below.
        const int a = smoke->id, b = sparks->id;
        Frames(3, 0.1f);
        EXPECT_FALSE(Alive(a)) << l;
        EXPECT_FALSE(Alive(b)) << l;
    }
    // Four lifetimes for two kinds of emitter give 8 lines, one for each entity.
    EXPECT_EQ(8, TraceCount("left without a system (lifetime not above 0)"));
    EXPECT_EQ(0, TraceCount(" made "));
}

TEST_F(Scenery, SmokeEmitterMakesItsSystemAndLeavesAfterOneStep) {
    auto* smoke = Place(new SimpleSmokeEmitter, {100, 50, 0});
    smoke->ParticleCount = 12;
    smoke->Lifetime = 3.0f;
    smoke->BlendPair[0] = 4;
    const int id = smoke->id;
    // The first frame makes the particle system and writes the trace line, yet the emitter is
    // still in the world when it ends; the second frame finds it gone.
    Frames(1, 0.1f);
    EXPECT_TRUE(Alive(id));
    // An assert and not an expect, since the next line indexes the vector. The second blend value
    // was never set and prints as 0.
    ASSERT_EQ(1u, trace.size());
    EXPECT_NE(std::string::npos, trace[0].find("(12 particles, lifetime 3.00, blend 4/0), left")) << trace[0];
    Frames(1, 0.1f);
    EXPECT_FALSE(Alive(id));
}

// ---- water ------------------------------------------------------------------------

TEST_F(Scenery, WaterEmitterDrawsAtMostOneDropAFrame) {
    struct Case {
        float rate;
        int frames;
        int low, high; // drops expected
    } cases[] = {
        // 2 a second at 60 frames a second: 1 in 30, 20 expected over 600
        // frames, binomial deviation 4.4; four deviations either side.
        {2.0f, 600, 3, 37},
        // Above the frame rate: every frame, never two.
        {100.0f, 60, 60, 60},
    };
    for (const Case& c : cases) {
        auto* water = Place(new SimpleWaterEmitter, {0, 1000, 0});
        water->Rate = c.rate;
        water->BoxSize = {100, 0, 100};
        // Kept out of the count. The exact 60 of the second case also shows that the set-up frame
        // makes no drop.
        Frames(1, 1.0f / 60.0f); // set-up
        for (int i = 0; i < c.frames; ++i) {
            const int before = water->DropsMade;
            Frames(1, 1.0f / 60.0f);
            // Checked frame by frame, since a total alone could hide two drops in one frame and
            // none in the next.
            EXPECT_LE(water->DropsMade - before, 1);
        }
        // Four deviations are 4 * 4.4 = 17.6, so 20 gives 2.4 to 37.6, rounded inwards to 3 and
        // 37. At 100 a second the chance per frame would be 100 / 60, above 1, so a drop falls in
        // each of the 60 frames.
        EXPECT_GE(water->DropsMade, c.low) << c.rate;
        EXPECT_LE(water->DropsMade, c.high) << c.rate;
        water->RemoveMeFromWorld(false);
        Frames(1, 1.0f / 60.0f);
    }
}

TEST_F(Scenery, WaterEmitterWithoutAUsableRateStaysDry) {
    const float bad[] = {0.0f, -2.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()};
    for (float r : bad) {
        auto* water = Place(new SimpleWaterEmitter, {0, 1000, 0});
        water->Rate = r;
        Frames(30, 0.1f);
        EXPECT_EQ(0, water->DropsMade) << r;
        water->RemoveMeFromWorld(false);
    }
    EXPECT_EQ(4, TraceCount("no drops"));
    // One warning for each rate although every emitter runs 30 frames: the rate is judged at
    // set-up and not again on each step.
    EXPECT_EQ(4, Count("WARNING: SimpleWaterEmitter::Init: drip rate 0 is not above 0; no drops.\n") +
                     Count("WARNING: SimpleWaterEmitter::Init: drip rate -2 is not above 0; no drops.\n") +
                     Count("WARNING: SimpleWaterEmitter::Init: drip rate nan is not above 0; no drops.\n") +
                     Count("WARNING: SimpleWaterEmitter::Init: drip rate inf is not above 0; no drops.\n"));
}

TEST_F(Scenery, DropSplashesTheFrameAfterItsRayCrossesTheFloor) {
    Collision::BTree tree;
    MathLib::Matrix at, back;
    ASSERT_TRUE(MakeScaledFloor(tree, 16.0f, at, back));
    Collision::MColObject* floor = AddFloorObject(*world, tree, at, back);
    auto* drop = static_cast<WaterDrip*>(WaterDripFactoryBase.Create());
    // The ray is there as soon as the factory returns, before the drop has been placed.
    ASSERT_NE(nullptr, drop->Ray);
    Place(drop, {0, 60, 0});
    const int id = drop->id;
    // The frame whose move takes the drop below the floor, then the frame
    // whose pass casts the ray across it: the splash is the next frame.
    int crossed = -1, gone = -1;
    float lastY = drop->matrix.row[3].y;
    for (int frame = 1; frame <= 200 && gone < 0; ++frame) {
        Frames(1, 0.05f);
        // Tested before the matrix is read, because the pointer can't be used once the drop has
        // left the world.
        if (!Alive(id)) {
            gone = frame;
            break;
        }
        const float y = drop->matrix.row[3].y;
        // The floor lies at y = 0, so the crossing is the frame that starts at or above 0 and ends
        // below it.
        if (crossed < 0 && lastY >= 0.0f && y < 0.0f) crossed = frame;
        lastY = y;
    }
    ASSERT_GT(crossed, 0);
    // If the move crosses the floor in frame 10, the ray is cast across it in frame 11 and the
    // drop is gone in frame 12.
    EXPECT_EQ(crossed + 2, gone);
    ASSERT_EQ(1, TraceCount("splashed at"));
    // The object was built on the local tree, so it is taken out of the collision manager before
    // the tree goes out of scope.
    world->collisionMgr.Delete_MColObject(floor);
}

TEST_F(Scenery, DropThatHitsNothingGoesAfterTenSeconds) {
    auto* drop = static_cast<WaterDrip*>(WaterDripFactoryBase.Create());
    Place(drop, {0, 60, 0});
    const int id = drop->id;
    // A step of 0.125 is exact in binary, so 80 of them add up to exactly 10; with 0.1 the
    // rounding could move the last frame by one.
    Frames(79, 0.125f); // 9.875 s
    EXPECT_TRUE(Alive(id));
    Frames(1, 0.125f); // the steps reach 10 s
    EXPECT_FALSE(Alive(id));
    EXPECT_EQ(0, TraceCount("splashed"));
}

// ---- the leaf ---------------------------------------------------------------------

TEST_F(Scenery, LeafNamesMustEndInShader) {
    // The ending includes the dot: the bare word is refused, while the dot and word with nothing
    // before them pass. A null name is refused like a wrong one.
    struct Case {
        const char* name;
        bool kept;
    } cases[] = {{"x.mdl", false}, {"a.shader", true}, {"shader", false}, {".shader", true}, {nullptr, false}};
    for (const Case& c : cases) {
        SpinningDebris leaf;
        // Cleared for each name, so that the warning count below belongs to this case alone.
        prints.clear();
        EXPECT_EQ(c.kept, leaf.ENTITYLoadModel(c.name, nullptr)) << (c.name ? c.name : "null");
        EXPECT_EQ(c.kept, leaf.ShaderName() != nullptr);
        EXPECT_EQ(c.kept ? 0 : 1, Count("WARNING: SpinningDebris::ENTITYLoadModel: Model was not a shader.\n"));
    }
    // The name is a copy; one too long for it keeps none.
    SpinningDebris leaf;
    std::string name = "fx\\leaf.shader";
    ASSERT_TRUE(leaf.ENTITYLoadModel(name.c_str(), nullptr));
    // Changing the caller's string afterwards shows that the leaf doesn't hold on to the pointer
    // it was given.
    name[0] = 'Q';
    EXPECT_STREQ("fx\\leaf.shader", leaf.ShaderName());
    const std::string longName = std::string(200, 'a') + ".shader";
    // At 207 characters the name doesn't fit. The call fails and the name kept earlier is dropped
    // too, so ShaderName answers null and not the old leaf.
    EXPECT_FALSE(leaf.ENTITYLoadModel(longName.c_str(), nullptr));
    EXPECT_EQ(nullptr, leaf.ShaderName());
}

TEST_F(Scenery, LeafDrawsOneQuadAFrameUntilItsLifetimeRunsOut) {
    AddShader("fx\\Stains\\leaf-test.shader");
    auto* leaf = Place(new SpinningDebris, {10, 200, 30});
    leaf->LeafKind = 1;
    leaf->HalfWidth = 8.0f;
    leaf->HalfHeight = 5.0f;
    leaf->Colour = {0.2f, 0.6f, 0.4f};
    leaf->Lifetime = 3.0f;
    leaf->SpinAxis = {0, 0, 1};
    // Without spin, nothing turns the quad between frames.
    leaf->SpinSpeed = 0.0f;
    const int id = leaf->id;
    // Leaf kinds count from 1 while the shader table counts from 0. This frame neither draws nor
    // takes anything off the lifetime.
    Frames(1, 0.5f); // set-up: kind 1 takes the first leaf shader
    EXPECT_EQ(0u, Lists().size());
    EXPECT_STREQ(kLeafShaders[0], leaf->ShaderName());
    // Must come after the set-up frame, which picks a name by kind.
    ASSERT_TRUE(leaf->ENTITYLoadModel("fx\\Stains\\leaf-test.shader", nullptr));
    // Six steps of 0.5 take the lifetime from 3.0 to exactly 0.0, and the leaf is still drawn at
    // 0; it goes only once the value falls below.
    for (int frame = 2; frame <= 7; ++frame) { // lifetime 2.5 down to 0.0
        // Drawn where the leaf stands before the frame's move.
        const Vec3f p = leaf->matrix.row[3].Xyz();
        Frames(1, 0.5f);
        ASSERT_TRUE(Alive(id)) << frame;
        ASSERT_EQ(1u, Lists().size()) << frame;
        const worldtest::TriangleListRecord& q = Lists()[0];
        EXPECT_EQ("fx\\Stains\\leaf-test.shader", q.material);
        ASSERT_EQ(6u, q.vertices.size());
        // Corners 1, 2, 3, then 3, 4, 1, round the quad.
        EXPECT_TRUE(q.vertices[2] == q.vertices[3]);
        EXPECT_TRUE(q.vertices[0] == q.vertices[5]);
        // Corners 1 and 3 are opposite, so their midpoint is the middle of the quad whichever way
        // it is turned.
        const Vec3f centre = (q.vertices[0] + q.vertices[2]) * 0.5f;
        EXPECT_NEAR(p.x, centre.x, 1e-3f);
        EXPECT_NEAR(p.y, centre.y, 1e-3f);
        // The fields are half sizes: 2 * 8 = 16 along one edge and 2 * 5 = 10 along the next.
        EXPECT_NEAR(16.0f, (q.vertices[1] - q.vertices[0]).Magnitude(), 1e-3f);
        EXPECT_NEAR(10.0f, (q.vertices[2] - q.vertices[1]).Magnitude(), 1e-3f);
        const float uv[6][2] = {{0, 0}, {1, 0}, {1, 1}, {1, 1}, {0, 1}, {0, 0}};
        for (int v = 0; v < 6; ++v) {
            EXPECT_EQ(uv[v][0], q.uvs[v].x);
            EXPECT_EQ(uv[v][1], q.uvs[v].y);
            // Alpha stays full to the last frame; the leaf doesn't fade as its time runs out.
            EXPECT_EQ(255, q.colours[v].Alpha());
        }
    }
    Frames(1, 0.5f); // lifetime -0.5: gone
    EXPECT_FALSE(Alive(id));
    EXPECT_EQ(0u, Lists().size());
}

TEST_F(Scenery, LeafSkipsItsQuadWithoutRendererOrMaterial) {
    struct Case {
        int kind;
        bool triangles;
        const char* warning;
    } cases[] = {
        {3, true, "WARNING: SpinningDebris::DrawParticle: Could not find material.\n"},
        {1, false, "WARNING: SpinningDebris::DrawParticle: Could not get triangle renderer.\n"},
    };
    // Registers the shader of kind 1, so that in the second case the renderer is the one thing
    // absent. Kind 3 has no shader, which set-up also warns about, once.
    AddShader(kLeafShaders[0]);
    for (const Case& c : cases) {
        prints.clear();
        engine.noTriangles = !c.triangles;
        auto* leaf = Place(new SpinningDebris, {0, 100, 0});
        leaf->LeafKind = c.kind;
        leaf->Lifetime = 10.0f;
        Frames(3, 0.1f);
        EXPECT_EQ(0u, Lists().size()) << c.kind;
        // Three frames give two warnings, since the first is set-up and doesn't draw.
        EXPECT_EQ(2, Count(c.warning)) << c.kind;
        EXPECT_EQ(c.kind == 3 ? 1 : 0, Count("WARNING: SpinningDebris:Init: Unknown shader.\n"));
        leaf->RemoveMeFromWorld(false);
    }
    engine.noTriangles = false;
}

// ---- dummy object -----------------------------------------------------------------

// The dummy's turn about y from its start, in degrees.
float YawOf(const Entity& e) {
    // Row 2 is the forward axis. Facing (0, 0, 1) gives 0 degrees and (1, 0, 0) gives 90; the
    // result lies between -180 and 180, so callers that add up turns must handle the wrap.
    const MathLib::Vec4f& f = e.matrix.row[2];
    return std::atan2(f.x, f.z) * 57.29578f;
}

TEST_F(Scenery, DummySwingsBetweenItsClampsOrSpinsWithout) {
    struct Case {
        float clamp;
        bool swings;
    } cases[] = {{30.0f, true}, {0.0f, false}};
    for (const Case& c : cases) {
        trace.clear();
        auto* dummy = Place(new DummyObject, {0, 0, 0});
        dummy->YawSpeed = 2.0f;
        dummy->YawClampAngle = c.clamp;
        float low = 0.0f, high = 0.0f, travelled = 0.0f, last = 0.0f;
        for (int i = 0; i < 200; ++i) {
            Frames(1, 0.5f); // 1 degree a frame
            const float y = YawOf(*dummy);
            float d = y - last;
            // Takes out the jump at half a turn: going from 179 to -180 reads as -359, and adding
            // 360 gives the true step of 1.
            if (d > 180.0f) d -= 360.0f;
            if (d < -180.0f) d += 360.0f;
            travelled += std::fabs(d);
            last = y;
            low = std::min(low, y);
            high = std::max(high, y);
        }
        if (c.swings) {
            // The margin is a little over one 1-degree step, since the turn may come a step to
            // either side of the clamp.
            EXPECT_NEAR(30.0f, high, 1.5f);
            EXPECT_NEAR(-30.0f, low, 1.5f);
            // From 0 the dummy reaches 30 after about 30 frames, -30 after 90 and 30 again after
            // 150. The next turn would be near 210, past the end of the loop.
            EXPECT_GE(TraceCount("turns round (yaw)"), 3);
        } else {
            // A clamp of 0 means no clamp rather than no movement: 200 frames at 1 degree come
            // close to 200, with some slack left for set-up.
            EXPECT_GT(travelled, 190.0f);
            EXPECT_EQ(0, TraceCount("turns round"));
        }
        dummy->RemoveMeFromWorld(false);
    }
}

TEST_F(Scenery, DummyHidesTheFrameAfterItsCutsceneOnlyWhenAsked) {
    for (int hide : {0, 1}) {
        auto* dummy = Place(new DummyObject, {0, 0, 0});
        dummy->HideAfterCutscene = hide;
        Frames(2, 0.1f);
        dummy->flagsB |= ENTITYB_CUTSCENE_OVERLAY; // a cutscene drives it
        Frames(3, 0.1f);
        EXPECT_FALSE(dummy->flagsA & ENTITY_INVISIBLE);
        // The hiding hangs on the flag going from set to clear, so the dummy must have seen it set
        // in an earlier frame. It then stays hidden without being told again.
        dummy->flagsB &= ~ENTITYB_CUTSCENE_OVERLAY;
        Frames(1, 0.1f);
        EXPECT_EQ(hide != 0, (dummy->flagsA & ENTITY_INVISIBLE) != 0) << hide;
        Frames(5, 0.1f);
        EXPECT_EQ(hide != 0, (dummy->flagsA & ENTITY_INVISIBLE) != 0) << hide;
        dummy->RemoveMeFromWorld(false);
    }
    EXPECT_EQ(1, TraceCount("hidden after its cutscene"));
}


// A script's numbered state: the yaw test swings to 45 degrees one way at
// 16 a second for 3 s, then back for 6 s to 45 the other way, then goes on
// to the pitch test.
TEST_F(Scenery, DummyTestStatesSwingToTheirClamps) {
    auto* dummy = Place(new DummyObject, {0, 0, 0});
    Frames(2, 0.1f);
    // State 4 is the yaw test. 16 a second for 3 s would reach 48, so the clamp at 45 is what
    // stops it; the way back allows 96 for the 90 degrees needed. Together they take 9 s, and the
    // loop runs 9.5.
    dummy->TriggerNewState(4);
    float low = 0.0f, high = 0.0f;
    for (int i = 0; i < 95; ++i) { // 9.5 s
        Frames(1, 0.1f);
        low = std::min(low, YawOf(*dummy));
        high = std::max(high, YawOf(*dummy));
    }
    EXPECT_NEAR(45.0f, high, 1.0f);
    EXPECT_NEAR(-45.0f, low, 1.0f);
    // The y part of the up axis is 1 when upright and unchanged by yaw, so a fall in it shows a
    // tilt whichever way the dummy leans.
    const float pitchBefore = dummy->matrix.row[1].y;
    Frames(10, 0.1f); // the pitch test has begun
    EXPECT_LT(dummy->matrix.row[1].y, pitchBefore);
    dummy->RemoveMeFromWorld(false);
}

// ---- fogger -----------------------------------------------------------------------

TEST_F(Scenery, FogWeightFallsAcrossTheBand) {
    struct Case {
        float inner, outer, d, w;
    } cases[] = {
        {100, 500, 300, 0.5f}, {100, 500, 50, 1.0f},  {100, 500, 500, 0.0f}, {100, 500, 600, 0.0f},
        {100, 500, 200, 0.75f},
        // Equal radii, and an outer radius below the inner one: full fog
        // inside the inner radius, none from it on.
        {300, 300, 299, 1.0f}, {300, 300, 300, 0.0f}, {300, 300, 301, 0.0f}, {400, 200, 300, 1.0f},
        {400, 200, 450, 0.0f},
    };
    for (const Case& c : cases) {
        Fogger f;
        f.InnerRadius = c.inner;
        f.OuterRadius = c.outer;
        // Within the band the weight is (outer - d) / (outer - inner): (500 - 300) / 400 = 0.5,
        // and 0.75 at 200. With equal radii and d on them that would be 0 / 0, and a NaN would
        // fail this comparison.
        EXPECT_FLOAT_EQ(c.w, f.Weight(c.d)) << c.inner << " " << c.outer << " " << c.d;
    }
}

// Scene properties that keep the fog (the engine's go to the back end's
// haze, which these tests do not start).
struct FogRecorder : worldtest::RecordingSceneProperties {
    void EnableFog(bool on) override { enabled = on; }
    bool IsFogEnabled() const override { return enabled; }
    void SetFogColour(const Vorn::Colour& c) override { colour = c; }
    Vorn::Colour GetFogColour() const override { return colour; }
    void SetFogParameters(float s, float m) override {
        start = s;
        maximum = m;
    }
    void GetFogParameters(float& s, float& m) const override {
        s = start;
        m = maximum;
    }
    bool enabled = false;
    Vorn::Colour colour;
    float start = 0.0f, maximum = 0.0f;
};
// Hands out its own recorder in place of the base engine's scene properties, so the fog calls made
// through theVorn can be read back.
struct FogEngine : worldtest::ManagerEngine {
    Vorn::ISceneProperties* GetSceneProperties() override { return &fog; }
    FogRecorder fog;
};

TEST_F(Scenery, FoggerWritesTheSceneFogEveryFrame) {
    FogEngine fogEngine;
    // The global now points at a local, so it has to be set back to the fixture's engine before
    // this test returns.
    theVorn = &fogEngine;
    auto* fogger = Place(new Fogger, {0, 0, 0});
    fogger->InnerRadius = 100;
    fogger->OuterRadius = 500;
    fogger->FogNear = 200;
    fogger->FogFar = 2000;
    fogger->FogColour = {0.5f, 0.5f, 0.55f};
    Vorn::ISceneProperties& scene = fogEngine.fog;
    // Switched on beforehand so that finding it off shows the fogger wrote it, and not just the
    // recorder's starting value.
    scene.EnableFog(true);
    // Without a camera the distance is 99,999: fog off.
    Frames(3, 0.1f);
    EXPECT_FALSE(scene.IsFogEnabled());
    EXPECT_EQ(0, TraceCount("fog on"));
    // At 300 units half weight: the range doubled.
    struct Camera : WorldCamera {};
    auto* cam = Place(new Camera, {0, 0, 300});
    world->MakeWorldCameraFocus(cam->id, cam);
    ASSERT_EQ(cam, world->WORLDGetRenderCam(0));
    Frames(1, 0.1f);
    EXPECT_TRUE(scene.IsFogEnabled());
    float start = 0, maximum = 0;
    scene.GetFogParameters(start, maximum);
    // The fogger stands at the origin, so the camera's z is the distance. The weight is (500 -
    // 300) / 400 = 0.5, and both ranges are divided by it: 200 / 0.5 = 400 and 2000 / 0.5 = 4000.
    EXPECT_FLOAT_EQ(400.0f, start);
    EXPECT_FLOAT_EQ(4000.0f, maximum);
    EXPECT_EQ(Vorn::Colour(Vec3f{0.5f, 0.5f, 0.55f}).value, scene.GetFogColour().value);
    cam->matrix.row[3] = MathLib::Vec4f{0, 0, 50, 1};
    Frames(1, 0.1f);
    scene.GetFogParameters(start, maximum);
    EXPECT_FLOAT_EQ(200.0f, start);
    // Past the outer radius the weight is 0, which can't divide the range; the fog is switched off
    // instead.
    cam->matrix.row[3] = MathLib::Vec4f{0, 0, 800, 1};
    Frames(1, 0.1f);
    EXPECT_FALSE(scene.IsFogEnabled());
    // The fogger writes on each frame but traces only the changes, so each of the four crossings
    // leaves one line.
    EXPECT_EQ(1, TraceCount("fog on at 300"));
    EXPECT_EQ(1, TraceCount("full weight reached at 50"));
    EXPECT_EQ(1, TraceCount("full weight left at 800"));
    EXPECT_EQ(1, TraceCount("fog off at 800"));
    theVorn = &engine;
}


// ---- togglable model ----------------------------------------------------------------

struct SpyToggle : TogglableModel {
    // Notes the name and passes the call on, so the model behaves as usual. Null is stored as an
    // empty string because a std::string can't be built from a null pointer.
    bool ENTITYLoadModel(const char* name, const char* second) override {
        loads.push_back(name ? name : "");
        return TogglableModel::ENTITYLoadModel(name, second);
    }
    std::vector<std::string> loads;
};

TEST_F(Scenery, TogglableShowsWhileActive) {
    struct Case {
        int startOff;
        bool mapModel;
    } cases[] = {{1, false}, {0, true}};
    for (const Case& c : cases) {
        auto* t = new SpyToggle;
        t->StartOff = c.startOff;
        Place(t, {0, 0, 0});
        if (c.mapModel) t->flagsA |= ENTITY_MAP_MODEL;
        Frames(1, 0.1f); // set-up
        // A record's model is kept; without one the default is loaded.
        EXPECT_EQ(c.mapModel ? std::vector<std::string>{} : std::vector<std::string>{TogglableModel::kDefaultModel},
                  t->loads);
        EXPECT_EQ(c.startOff == 0, (t->flagsA & ENTITY_ACTIVATED) != 0);
        // Set-up settles only the activated flag; the invisible flag follows it from the next
        // frame on. The same delay shows after the switch below, where visibility holds its old
        // value until a frame has run.
        Frames(1, 0.1f); // the first main-loop frame
        EXPECT_EQ(c.startOff != 0, (t->flagsA & ENTITY_INVISIBLE) != 0);
        t->flagsA ^= ENTITY_ACTIVATED; // a script switches it
        EXPECT_EQ(c.startOff != 0, (t->flagsA & ENTITY_INVISIBLE) != 0);
        Frames(1, 0.1f);
        EXPECT_EQ(c.startOff == 0, (t->flagsA & ENTITY_INVISIBLE) != 0);
        t->RemoveMeFromWorld(false);
    }
    // Each case goes through both states, one from hidden to shown and the other from shown to
    // hidden, so each line appears twice in all.
    EXPECT_EQ(2, TraceCount("shown"));
    EXPECT_EQ(2, TraceCount("hidden"));
}

// ---- rumble -----------------------------------------------------------------------

TEST_F(Scenery, RumbleShakesAboutWhereItStoodAndReleasesOnlyWhatTheManagerGaveUp) {
    IShakeManager* shakes = world->GetShakeManager();
    struct Case {
        bool pads, camera;
        // The camera counts 1 and the pads 2, so both together give 3.
        int flags;
    } cases[] = {{false, false, 0}, {true, false, 2}, {false, true, 1}, {true, true, 3}};
    for (const Case& c : cases) {
        auto* rumble = new EnvRumble;
        rumble->Radius = 800.0f;
        rumble->Amplitude = 0.5f;
        rumble->ShakePads = c.pads;
        rumble->ShakeCamera = c.camera;
        // The fields are set before this call because the shake is made during it; no frame is run
        // before the check below.
        Place(rumble, {100, 0, 0});
        ASSERT_NE(nullptr, rumble->Shake);
        EXPECT_EQ(c.flags, static_cast<int>(rumble->Shake->GetFlags()));
        rumble->RemoveMeFromWorld(false);
        EXPECT_EQ(nullptr, rumble->Shake);
    }
    // The shake stays where the rumble stood when it was set up.
    auto* rumble = new EnvRumble;
    rumble->Radius = 800.0f;
    rumble->Amplitude = 0.5f;
    rumble->ShakeCamera = true;
    Place(rumble, {100, 0, 0});
    // Puts the rumble 4,900 units away, far beyond its radius of 800. Full amplitude at the old
    // spot shows that the shake did not follow.
    rumble->matrix.row[3] = MathLib::Vec4f{5000, 0, 0, 1};
    EXPECT_FLOAT_EQ(0.5f, rumble->Shake->GetAmplitudeAtPoint({100, 0, 0}));
    // A shake the manager already let go of (and freed, as at a reset) is
    // not freed again: ASan would report the second release.
    IShakeManager::IContinuousPointShake* shake = rumble->Shake;
    // Remove must answer true, which shows the manager still held the shake. After Release the
    // rumble's pointer is stale, so on leaving it has to ask the manager before it touches the
    // shake.
    ASSERT_TRUE(shakes->Remove(shake));
    shake->Release();
    rumble->RemoveMeFromWorld(false);
    EXPECT_EQ(nullptr, rumble->Shake);
    EXPECT_EQ(1, TraceCount("the manager no longer held it"));
    // Four from the table and one from the rumble placed after it.
    EXPECT_EQ(5, TraceCount("made at"));
}

// ---- rectangle --------------------------------------------------------------------

TEST_F(Scenery, RectangleDrawsOnceAFrameAsASentient) {
    AddShader("fx\\Stains\\scenery-test.shader");
    auto* rect = Place(new RectanglePolygon, {10, 2, 20});
    rect->scale = {1, 1, 1};
    Frames(2, 0.1f);
    EXPECT_EQ(0u, Lists().size()); // no material: nothing drawn
    std::string name = "fx\\Stains\\scenery-test.shader";
    EXPECT_TRUE(rect->ENTITYLoadModel(name.c_str(), nullptr));
    // As with the leaf, the caller's string changes and the drawn material must not.
    name.assign("changed");
    for (int i = 0; i < 3; ++i) {
        Frames(1, 0.1f);
        ASSERT_EQ(1u, Lists().size());
        const worldtest::TriangleListRecord& r = Lists()[0];
        EXPECT_EQ("fx\\Stains\\scenery-test.shader", r.material);
        ASSERT_EQ(6u, r.vertices.size());
        // A 2 x 2 square in x-z about the entity; the rectangle stays put.
        EXPECT_TRUE((Vec3f{11, 2, 21}) == r.vertices[0]);
        EXPECT_TRUE((Vec3f{9, 2, 21}) == r.vertices[1]);
        EXPECT_TRUE((Vec3f{9, 2, 19}) == r.vertices[2]);
        EXPECT_TRUE((Vec3f{11, 2, 19}) == r.vertices[5]);
    }
    // An over-long name keeps none (and still answers true).
    EXPECT_TRUE(rect->ENTITYLoadModel(std::string(300, 'x').c_str(), nullptr));
    // A rectangle without a name answers an empty string, where the leaf answers null. The earlier
    // name is gone as well, so the next frame draws nothing.
    EXPECT_STREQ("", rect->ShaderName());
    Frames(1, 0.1f);
    EXPECT_EQ(0u, Lists().size());
}

} // namespace scenerytest
