// The demo level's collision file: a body dropped on the floor lands on
// concrete, and a body swept into a wall stops just off it.
#include <gtest/gtest.h>

#include <cmath>

#include "collision/CollFile.h"
#include "collision/Response.h"
#include "collision/Collision.h"
#include "tests/collision/TriTreeSweep.h"
#include "tools/lib/DemoCollision.h"

using namespace Collision;

namespace {

struct DemoLevel : ::testing::Test {
    CollFileData file;
    const TriTree* tree = nullptr;
    MathLib::Matrix id = MathLib::Matrix(MathLib::Vec4f{1, 0, 0, 0}, MathLib::Vec4f{0, 1, 0, 0},
                                         MathLib::Vec4f{0, 0, 1, 0}, MathLib::Vec4f{0, 0, 0, 1});
    void SetUp() override {
        SetCollisionScale(100.0);
        tools::Bytes bytes;
        std::string err;
        ASSERT_TRUE(tools::DemoLevelCollisionFile("1-01", bytes, err)) << err;
        ASSERT_TRUE(ReadCollisionFile(bytes.data(), bytes.size(), "1-01.geocol", file, err)) << err;
        ASSERT_EQ(1u, file.sets.size());
        tree = file.sets[0][0].tri.get();
        ASSERT_NE(nullptr, tree);
    }
    void TearDown() override { SetCollisionScale(1.0); }
};

} // namespace

TEST_F(DemoLevel, ADroppedBodyLandsOnConcrete) {
    // Fall under gravity in 1/30 s steps, each step a swept sphere.
    const float r = 30.0f;
    V3 pos{200, 400, -300};
    float vy = 0;
    const TriHit* landed = nullptr;
    std::vector<TriHit> hits;
    for (int step = 0; step < 300 && !landed; ++step) {
        vy -= 981.0f / 30.0f;
        const V3 next{pos.x, pos.y + vy / 30.0f, pos.z};
        hits.clear();
        SweptCastTriTree(*tree, id, id, pos, next, r, 8, false, hits);
        landed = NearestHit(hits);
        pos = landed ? landed->point : next;
    }
    ASSERT_NE(nullptr, landed);
    EXPECT_EQ(1, landed->triId);
    EXPECT_NEAR(r, pos.y, 1e-2f);
    // Resting there, the sphere test reports the floor contact.
    std::vector<LeafMask> leaves;
    const V3 centres[1] = {{pos.x, pos.y - 1, pos.z}};
    const float radii[1] = {r + gSphTreeEpsilon_btree};
    const float k[3] = {1, 1, 1};
    CollectSphereLeaves(*tree, centres, radii, 1, 1, centres[0], radii[0], k, leaves);
    std::vector<TriContact> contacts;
    for (const LeafMask& l : leaves) SphereTestLeaf(*tree, l.leaf, id, id, centres[0], r, pos, 0xFFFF, contacts);
    ASSERT_FALSE(contacts.empty());
    for (const TriContact& c : contacts) {
        EXPECT_EQ(1, c.triId);
        EXPECT_NEAR(1.0f, c.depth, 1e-2f);
    }
}

TEST_F(DemoLevel, SweptSpheresStopJustOffAWall) {
    MathLib::Sphere4 body[2];
    // Outside the drawn rooms, in the arena round them; the sweeps give
    // how far the body moves.
    const float x0 = -500, z0 = -500;
    body[0].v = MathLib::Vec4f{x0, 40, z0, 30};
    body[1].v = MathLib::Vec4f{x0, 100, z0, 30};
    const SweepBatch cast = SweepAgainst(*tree);
    // Straight into the wall at z = -3000.
    const MathLib::Vec3f p = SweepSpheres(body, 2, {0, 0, -4000}, cast);
    EXPECT_NEAR(-3000.0f + 30.0f + float(gRT_SmallDist), z0 + p.z, 1e-3f);
    EXPECT_EQ(0.0f, p.y);
    // Into the arena's corner at an angle: stops inside it within the
    // iterations.
    const MathLib::Vec3f q = SweepSpheres(body, 2, {-4000, 0, -4000}, cast);
    EXPECT_GE(x0 + q.x, -3000.0f + 30.0f - 0.01f);
    EXPECT_GE(z0 + q.z, -3000.0f + 30.0f - 0.01f);
    EXPECT_LT(x0 + q.x, -2000.0f); // it slid along into the corner, not stopped short
    EXPECT_LT(z0 + q.z, -2000.0f);
}

TEST_F(DemoLevel, TheWallBetweenTheRoomsOpensOnlyAtItsDoorway) {
    // Small spheres swept from room A east into room B at waist height (100):
    // through the doorway (z 200-400, 400 high) they pass, elsewhere the wall
    // (sight-blocking surface) stops them; above the doorway the lintel does.
    struct Case {
        float z, y;
        bool blocked;
    };
    const Case cases[] = {{300, 100, false}, {700, 100, true}, {150, 100, true},
                          {-2000, 100, true}, {300, 500, true}};
    for (const Case& c : cases) {
        std::vector<TriHit> hits;
        SweptCastTriTree(*tree, id, id, {500, c.y, c.z}, {1150, c.y, c.z}, 20, 8, false, hits);
        const TriHit* best = NearestHit(hits);
        ASSERT_EQ(c.blocked, best != nullptr) << "z " << c.z << " y " << c.y;
        if (!best) continue;
        EXPECT_NEAR(1000.0f - 20.0f, best->point.x, 1.0f) << "z " << c.z;
        EXPECT_EQ(tools::kDemoWallSurface, best->surface & tools::kDemoWallSurface) << "z " << c.z;
    }
    // From room B back west the wall has its other face.
    std::vector<TriHit> hits;
    SweptCastTriTree(*tree, id, id, {1500, 300, 700}, {900, 300, 700}, 20, 8, false, hits);
    const TriHit* back = NearestHit(hits);
    ASSERT_NE(nullptr, back);
    EXPECT_NEAR(1000.0f + 20.0f, back->point.x, 1.0f);
}

// The drawn rooms' outer walls hold what is inside them: small spheres swept
// at waist height from inside room A west, south and north, and from room B
// east, stop at the wall they meet (room A's x 0, the rooms' z 0 and 1000,
// room B's x 2000), never running on to the arena's edge; swept north in
// room B below the ramp's high end, they stop at the ramp's side (z 500),
// not running in under the slope.
TEST_F(DemoLevel, TheRoomsOuterWallsHoldBodiesIn) {
    struct Case {
        const char* wall;
        V3 from, to;
        float stopX, stopZ;
    } cases[] = {{"room A's west", {500, 100, 700}, {-1500, 100, 700}, 20, 700},
                 {"the south", {500, 100, 600}, {500, 100, -1500}, 500, 20},
                 {"the north", {1500, 100, 600}, {1500, 100, 2500}, 1500, 980},
                 {"room B's east", {1500, 300, 700}, {3500, 300, 700}, 1980, 700},
                 {"the ramp's side in room B", {1500, 60, 700}, {1500, 60, 200}, 1500, 520}};
    for (const Case& c : cases) {
        std::vector<TriHit> hits;
        SweptCastTriTree(*tree, id, id, c.from, c.to, 20, 8, false, hits);
        const TriHit* best = NearestHit(hits);
        ASSERT_NE(nullptr, best) << c.wall;
        EXPECT_NEAR(c.stopX, best->point.x, 1.0f) << c.wall;
        EXPECT_NEAR(c.stopZ, best->point.z, 1.0f) << c.wall;
        EXPECT_EQ(tools::kDemoWallSurface, best->surface & tools::kDemoWallSurface) << c.wall;
    }
}

TEST_F(DemoLevel, FloorsTakeDecalsAndCratesStandInTheRooms) {
    // Dropped straight down: the floor, the ramp (under room B's first
    // navigation row, whose nodes stand on it) and a crate top.
    struct Case {
        float x, z;
        float groundY;
        std::uint16_t triId;
        bool decal;
    };
    const Case cases[] = {{500, 700, 0, 1, true},
                          {1500, 300, tools::DemoFloorHeight(1500, 300), 3, true},
                          {175, 900, 100, 3, false},
                          {1350, 900, 100, 3, false}};
    EXPECT_NEAR(100.0f, tools::DemoFloorHeight(1500, 300), 1e-3f);
    EXPECT_EQ(0.0f, tools::DemoFloorHeight(1500, 700));
    for (const Case& c : cases) {
        std::vector<TriHit> hits;
        SweptCastTriTree(*tree, id, id, {c.x, 400, c.z}, {c.x, -100, c.z}, 10, 8, false, hits);
        const TriHit* best = NearestHit(hits);
        ASSERT_NE(nullptr, best) << c.x << "," << c.z;
        EXPECT_EQ(c.triId, best->triId) << c.x << "," << c.z;
        EXPECT_NEAR(c.groundY + 10.0f, best->point.y, 1.0f) << c.x << "," << c.z;
        EXPECT_EQ(c.decal, (best->surface & 0x100) != 0) << c.x << "," << c.z;
    }
}

// Level 1-02 is its room description: a body walking east from the hall
// passes through the doorway into the annex, and stops at the wall beside
// it; a body dropped in the annex lands on its floor.
TEST(DemoLevel102, RoomsWallsAndDoorwayCollide) {
    SetCollisionScale(100.0);
    tools::Bytes bytes;
    std::string err;
    CollFileData file;
    ASSERT_TRUE(tools::DemoLevelCollisionFile("1-02", bytes, err)) << err;
    ASSERT_TRUE(ReadCollisionFile(bytes.data(), bytes.size(), "1-02.geocol", file, err)) << err;
    ASSERT_EQ(1u, file.sets.size());
    const TriTree* tree = file.sets[0][0].tri.get();
    ASSERT_NE(nullptr, tree);
    const MathLib::Matrix id(MathLib::Vec4f{1, 0, 0, 0}, MathLib::Vec4f{0, 1, 0, 0}, MathLib::Vec4f{0, 0, 1, 0},
                             MathLib::Vec4f{0, 0, 0, 1});
    auto first = [&](V3 from, V3 to) {
        std::vector<TriHit> hits;
        SweptCastTriTree(*tree, id, id, from, to, 30.0f, 8, false, hits);
        const TriHit* best = NearestHit(hits);
        return best ? best->point : to;
    };
    const struct {
        float z;
        float stopsAt; // x where the body's centre ends
    } walks[] = {{300, 1500}, {800, 970}, {100, 970}};
    for (const auto& w : walks) {
        const V3 end = first({500, 100, w.z}, {1500, 100, w.z});
        EXPECT_NEAR(w.stopsAt, end.x, 1.0f) << "walking east at z " << w.z;
    }
    const V3 landed = first({1500, 300, 500}, {1500, -300, 500});
    EXPECT_NEAR(30.0f, landed.y, 1e-2f);
    SetCollisionScale(1.0);
}
