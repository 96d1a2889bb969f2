// Combat points: the lean, step and roll room found near each, owners and
// heights in the closest-point queries, and the zone update's budget.
#include <algorithm>
#include <cmath>
#include <random>

#include "game/ai/CombatPointManager.h"
#include "tests/game/ai/AIScene.h"
#include "tests/game/ai/AIWalls.h"

using namespace aitest;

namespace {

WorldMapInfoNode Point(int type, MathLib::Vec3f at, MathLib::Vec3f facing = {0, 0, 1}, float arc = 90.0f,
                       float radius = 1000.0f, float halfHeight = 300.0f) {
    WorldMapInfoNode n;
    n.nodeKind = type;
    n.position = at;
    n.radius = radius;
    n.halfHeight = halfHeight;
    n.thirdValue = arc;
    n.matrix.row[2] = MathLib::Vec4f{facing.x, facing.y, facing.z, 0};
    n.matrix.row[3] = MathLib::Vec4f{at.x, at.y, at.z, 1};
    return n;
}

struct Points : AIScene {
    bool walls = false;
    int savedEntered = 0;
    void SetUp() override {
        AIScene::SetUp();
        savedEntered = gNPCsEnteredTheGame;
    }
    void TearDown() override {
        gNPCsEnteredTheGame = savedEntered;
        if (walls) world->UnregisterCollisionInformation();
        AIScene::TearDown();
        if (walls) ClearCollisionData();
    }
    void Wall(std::vector<Box> boxes) {
        LevelBoxes(*world, boxes);
        walls = true;
    }
};

TEST_F(Points, SpaceBitsByBlockedSide) {
    // Facing +z, arc 90: side A points to -x+z, side B to +x+z; the side
    // vector s is -x.
    struct Case {
        const char* name;
        std::vector<Box> walls;
        int type;
        unsigned lean;
    } cases[] = {
        {"both sides clear", {}, 5, 0x6},
        {"side B blocked", {{{150, 0, 100}, {200, 200, 400}}}, 5, 0x2},
        {"side A blocked", {{{-200, 0, 100}, {-150, 200, 400}}}, 5, 0x4},
        {"both blocked, A nearer", {{{-120, 0, 50}, {-100, 200, 400}}, {{200, 0, 100}, {250, 200, 400}}}, 5, 0x4},
        {"both blocked, B nearer", {{{-250, 0, 100}, {-200, 200, 400}}, {{100, 0, 50}, {120, 200, 400}}}, 5, 0x2},
        {"a duck point has no lean bits", {}, 4, 0x0},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = "lean" + std::to_string(n++) + ".geocol";
        if (!c.walls.empty()) LevelBoxes(*world, c.walls, file.c_str());
        const WorldMapInfoNode node = Point(c.type, {0, 0, 0});
        EXPECT_EQ(CombatPointManager::CheckLeanPoint(node), c.lean);
        world->UnregisterCollisionInformation();
    }
    ClearCollisionData();
}

TEST_F(Points, StepAndRollRoom) {
    // +s is -x: a wall at 200 to 220 along it leaves the step, not the roll.
    Wall({{{-220, 0, -100}, {-200, 200, 100}}});
    EXPECT_EQ(CombatPointManager::CheckPointForRollAndStepSpace(Point(4, {0, 0, 0})),
              static_cast<unsigned>(CPF_STEP_PLUS | CPF_STEP_MINUS | CPF_ROLL_MINUS));
}

TEST_F(Points, BuiltAfterTheStartWithOwnersHeightsAndTheZoneBudget) {
    AddPlayer({0, 0, 500});
    LoadMap();
    Make(0);
    Frames(1);
    std::vector<WorldMapInfoNode> nodes;
    for (int k = 0; k < 5; ++k) nodes.push_back(Point(4 + (k % 4), {static_cast<float>(k) * 100.0f, 0, 0}));
    nodes.push_back(Point(4, {0, 400, 0}));  // 400 above
    nodes.push_back(Point(2, {0, 0, 0}));    // not a combat point
    world->GetWorldMap().SetInfoNodes(nodes);
    CombatPointManager m;
    m.CombatPointManagerUpdate();
    EXPECT_FALSE(m.IsInitialised()); // no NPC has entered
    gNPCsEnteredTheGame = 1;
    m.CombatPointManagerUpdate();
    EXPECT_FALSE(m.IsInitialised()); // the start timer runs
    Frames(11);
    m.CombatPointManagerUpdate();
    ASSERT_TRUE(m.IsInitialised());
    EXPECT_EQ(m.Points().size(), 6u);
    EXPECT_EQ(m.Points().front()->nodeIndex, 5); // highest index first
    // One player: four points a frame.
    m.CombatPointManagerUpdate();
    EXPECT_EQ(m.ValidPoints().size(), 4u);
    m.CombatPointManagerUpdate();
    EXPECT_EQ(m.ValidPoints().size(), 5u); // the point 400 above is outside its zone's height
    // Owners and heights.
    CombatPointContainer* nearest = m.GetClosestCombatPoint(7, {0, 0, 0});
    ASSERT_NE(nearest, nullptr);
    EXPECT_EQ(nearest->nodeIndex, 0);
    nearest->owner = 8;
    EXPECT_EQ(m.GetClosestCombatPoint(7, {0, 0, 0})->nodeIndex, 1);
    EXPECT_EQ(m.GetClosestCombatPoint(8, {0, 0, 0})->nodeIndex, 0);
    EXPECT_EQ(m.GetClosestCombatPoint(7, {0, 320, 0})->nodeIndex, 5); // 300 or more away in height: skipped
    EXPECT_TRUE(m.ReleaseCombatPoint(8));
    EXPECT_EQ(nearest->owner, -1);
    CombatPointManager none;
    EXPECT_FALSE(none.ReleaseCombatPoint(8));
    EXPECT_EQ(none.GetClosestValidCombatPoint(8, {0, 0, 0}), nullptr);
}

// The closest valid point follows owners set between queries, a map whose
// info nodes were replaced, and points leaving the valid list.
TEST_F(Points, ClosestValidPointFollowsOwnersTheMapAndZones) {
    AddPlayer({0, 0, 500});
    LoadMap();
    Make(0);
    Frames(1);
    auto row = [](float step, float radius3) {
        std::vector<WorldMapInfoNode> nodes;
        for (int k = 0; k < 4; ++k)
            nodes.push_back(Point(4, {static_cast<float>(k) * step, 0, 0}, {0, 0, 1}, 90.0f,
                                  k == 3 ? radius3 : 1000.0f));
        return nodes;
    };
    WorldMap& map = world->GetWorldMap();
    map.SetInfoNodes(row(100.0f, 1000.0f));
    CombatPointManager m;
    gNPCsEnteredTheGame = 1;
    m.CombatPointManagerUpdate();
    Frames(11);
    m.CombatPointManagerUpdate();
    m.CombatPointManagerUpdate();
    ASSERT_EQ(m.ValidPoints().size(), 4u);
    auto closest = [&](int asker, MathLib::Vec3f at) {
        const CombatPointContainer* c = m.GetClosestValidCombatPoint(asker, at);
        return c ? c->nodeIndex : -1;
    };
    EXPECT_EQ(closest(7, {0, 0, 0}), 0);
    EXPECT_EQ(closest(7, {310, 0, 0}), 3);
    EXPECT_EQ(closest(7, {0, 320, 0}), -1); // every point 300 or more below
    CombatPointContainer* first = m.GetClosestValidCombatPoint(7, {0, 0, 0});
    first->owner = 8;
    EXPECT_EQ(closest(7, {0, 0, 0}), 1);
    EXPECT_EQ(closest(8, {0, 0, 0}), 0);
    // The row laid out the other way: node 3 now at the origin.
    map.SetInfoNodes(row(-100.0f, 1000.0f));
    EXPECT_EQ(closest(7, {-290, 0, 0}), 3);
    EXPECT_EQ(closest(7, {10, 0, 0}), 1);
    // Node 3's zone shrinks below the player's distance: it leaves the list.
    map.SetInfoNodes(row(-100.0f, 10.0f));
    m.CombatPointManagerUpdate();
    ASSERT_EQ(m.ValidPoints().size(), 3u);
    EXPECT_EQ(closest(7, {-290, 0, 0}), 2);
}

// The closest valid point against a plain scan of the valid list: lattice
// places (many equal distances, the first in the list wins), three heights,
// some points owned.
TEST_F(Points, ClosestValidPointAgreesWithAPlainScan) {
    AddPlayer({0, 0, 500});
    LoadMap();
    Make(0);
    Frames(1);
    std::mt19937 rng(9);
    std::vector<WorldMapInfoNode> nodes;
    for (int k = 0; k < 40; ++k) {
        const MathLib::Vec3f at{static_cast<float>(static_cast<int>(rng() % 9) - 4) * 100.0f,
                                static_cast<float>(rng() % 3) * 175.0f,
                                static_cast<float>(static_cast<int>(rng() % 9) - 4) * 100.0f};
        MathLib::Vec3f facing{-at.x, 0.0f, 500.0f - at.z};
        const float len = facing.Magnitude();
        facing = len > 0.0f ? facing * (1.0f / len) : MathLib::Vec3f{0, 0, 1};
        nodes.push_back(Point(4, at, facing, 90.0f, 10000.0f, 1000.0f));
    }
    world->GetWorldMap().SetInfoNodes(nodes);
    CombatPointManager m;
    gNPCsEnteredTheGame = 1;
    m.CombatPointManagerUpdate();
    Frames(11);
    m.CombatPointManagerUpdate();
    ASSERT_TRUE(m.IsInitialised());
    for (int f = 0; f < 30 && m.ValidPoints().size() < m.Points().size(); ++f) m.CombatPointManagerUpdate();
    ASSERT_EQ(m.ValidPoints().size(), 40u);
    int k = 0;
    for (CombatPointContainer* c : m.Points())
        if (k++ % 3 == 0) c->owner = 1 + k % 4;
    for (int a = 0; a < 300; ++a) {
        const int asker = static_cast<int>(rng() % 5);
        const MathLib::Vec3f at{static_cast<float>(static_cast<int>(rng() % 11) - 5) * 50.0f,
                                static_cast<float>(static_cast<int>(rng() % 5) - 1) * 100.0f,
                                static_cast<float>(static_cast<int>(rng() % 11) - 5) * 50.0f};
        // The reference: the first point of least distance in the valid
        // list's order among those free or the asker's within 300 in height.
        const CombatPointContainer* expected = nullptr;
        float least = 0.0f;
        for (const CombatPointContainer* c : m.ValidPoints()) {
            const MathLib::Vec3f p = c->Node()->position;
            if ((c->owner != -1 && c->owner != asker) || std::fabs(p.y - at.y) >= 300.0f) continue;
            const float d = (p - at).Magnitude();
            if (!expected || d < least) {
                expected = c;
                least = d;
            }
        }
        SCOPED_TRACE(a);
        EXPECT_EQ(m.GetClosestValidCombatPoint(asker, at), expected);
    }
}

TEST_F(Points, ZonesWithTwoPlayersAndWideArcs) {
    AddPlayer({0, 0, 500});
    AddPlayer({-500, 0, 0});
    LoadMap();
    Make(0);
    Make(1);
    Frames(1);
    ASSERT_NE(ThePlayer[1], nullptr);
    // Point 0 faces +x with a 270 degree arc, which acts as 90: the first
    // player, a quarter turn off, is outside it. Point 1 faces the second
    // player, point 2 nobody, point 3 the first player.
    world->GetWorldMap().SetInfoNodes({Point(4, {0, 0, 0}, {1, 0, 0}, 270.0f), Point(4, {0, 0, 0}, {-1, 0, 0}),
                                       Point(4, {0, 0, 0}, {0, 0, -1}), Point(4, {0, 0, 0}, {0, 0, 1})});
    gNPCsEnteredTheGame = 1;
    CombatPointManager m;
    m.CombatPointManagerUpdate();
    Frames(11);
    m.CombatPointManagerUpdate();
    ASSERT_TRUE(m.IsInitialised());
    auto Valid = [&m] {
        std::vector<int> v;
        for (auto* c : m.ValidPoints()) v.push_back(c->nodeIndex);
        std::sort(v.begin(), v.end());
        return v;
    };
    // Two players: two points a frame. Point 1 is valid by the second
    // player's test, point 3 stays valid after the second player's miss.
    m.CombatPointManagerUpdate();
    EXPECT_EQ(Valid(), std::vector<int>{1});
    m.CombatPointManagerUpdate();
    EXPECT_EQ(Valid(), (std::vector<int>{1, 3}));
    m.CombatPointManagerUpdate();
    m.CombatPointManagerUpdate();
    EXPECT_EQ(Valid(), (std::vector<int>{1, 3}));
}

} // namespace
