// The listener grid finds exactly the NPCs the reactions' range test finds,
// and the controller's grid follows the NPCs.
#include <cmath>
#include <limits>
#include <random>

#include "game/ai/NPCListenerGrid.h"
#include "tests/game/ai/AIScene.h"

using namespace aitest;

namespace {

// The range test a scan makes: PHYSICSMODEL::WithinRange(p, range, 0).
std::vector<int> Scan(const std::vector<NPCListenerGrid::Member>& members, const MathLib::Vec3f& p, float range) {
    std::vector<int> out;
    for (const auto& m : members) {
        const float dx = m.x - p.x, dz = m.z - p.z;
        if (dx * dx + dz * dz < range * range) out.push_back(m.id);
    }
    return out;
}

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(ListenerGrid, RandomBoardsMatchTheScan) {
    struct Case {
        float spread, cellSize;
        int count;
    } cases[] = {
        {8000.0f, 1000.0f, 256}, // the usual level
        {50.0f, 1000.0f, 40},    // all in one cell
        {1e7f, 1000.0f, 300},    // wider than the cell limit allows
        {8000.0f, 0.0f, 64},     // a cell size that is no size
        {8000.0f, 7.0f, 64},     // many tiny cells, capped
    };
    const float ranges[] = {0.5f, 500.0f, 1200.0f, 4000.0f, 3e7f};
    std::mt19937 rng(7);
    for (const Case& c : cases) {
        std::uniform_real_distribution<float> coord(-c.spread, c.spread);
        std::vector<NPCListenerGrid::Member> members;
        for (int i = 0; i < c.count; ++i) members.push_back({i * 3, coord(rng), coord(rng)});
        NPCListenerGrid grid;
        grid.Build(members, c.cellSize);
        std::vector<int> got;
        for (int q = 0; q < 40; ++q) {
            // Some events sit on a member, some outside the members' bounds.
            MathLib::Vec3f p{coord(rng) * 1.5f, 0.0f, coord(rng) * 1.5f};
            if (q % 4 == 0) p = {members[q % c.count].x, 77.0f, members[q % c.count].z};
            for (float r : ranges) {
                grid.Query(p, r, got);
                EXPECT_EQ(got, Scan(members, p, r)) << "spread " << c.spread << " range " << r;
            }
        }
    }
}

TEST(ListenerGrid, EdgesOfTheRangeTest) {
    // On the circle is out (the test is strict); just inside is in; the
    // height is not asked; positions that are not numbers never listen.
    const std::vector<NPCListenerGrid::Member> members = {
        {1, 300.0f, 0.0f}, {2, 0.0f, -299.99f}, {3, 0.0f, 0.0f}, {4, kNaN, 0.0f}, {5, 0.0f, kInf}, {6, -kInf, -kInf},
        {7, 1e30f, 1e30f}};
    NPCListenerGrid grid;
    grid.Build(members);
    EXPECT_EQ(grid.Size(), 4);
    struct Query {
        MathLib::Vec3f p;
        float range;
        std::vector<int> ids;
    } queries[] = {
        {{0, 0, 0}, 300.0f, {2, 3}},
        {{0, 5000, 0}, 300.01f, {1, 2, 3}},
        {{0, 0, 0}, -300.01f, {1, 2, 3}}, // a negative range squares as the positive one
        {{0, 0, 0}, 0.0f, {}},
        {{0, 0, 0}, kNaN, {}},
        {{kNaN, 0, 0}, 1e6f, {}},
        {{0, 0, 0}, kInf, {1, 2, 3}}, // 1e30 squared is no longer below infinity
        {{1e30f, 0, 1e30f}, 1.0f, {7}},
        {{-5e4f, 0, 0}, 1000.0f, {}},
    };
    std::vector<int> got;
    for (const Query& q : queries) {
        grid.Query(q.p, q.range, got);
        EXPECT_EQ(got, q.ids) << q.p.x << "," << q.p.z << " range " << q.range;
        EXPECT_EQ(got, Scan(members, q.p, q.range));
    }
    grid.Build({});
    grid.Query({0, 0, 0}, 1e6f, got);
    EXPECT_TRUE(got.empty());
}

struct ControllerListeners : AIScene {};

TEST_F(ControllerListeners, FollowTheNPCsAndTheirBrains) {
    AddPlayer({0, 0, -3000});
    for (int i = 0; i < 4; ++i) AddNPC({100.0f * static_cast<float>(i + 1), 0, 0});
    LoadMap();
    Make(0);
    std::vector<TestNPC*> npcs;
    for (int i = 0; i < 4; ++i) npcs.push_back(MakeNPC(i + 1));
    Frames(1);
    std::vector<int> got;
    Controller()->ListenersWithin({250, 0, 0}, 60.0f, got);
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<int>{npcs[1]->id, npcs[2]->id}));
    Controller()->ListenersWithin({250, 0, 0}, 50.0f, got);
    EXPECT_TRUE(got.empty());
    // An NPC moved is found where it stands after the next AI update.
    npcs[0]->matrix.row[3].x = 5000.0f;
    Frames(1);
    Controller()->ListenersWithin({5000, 0, 0}, 10.0f, got);
    EXPECT_EQ(got, (std::vector<int>{npcs[0]->id}));
    // An NPC whose brain is gone is not a listener.
    delete npcs[0]->brain;
    npcs[0]->brain = nullptr;
    Controller()->ListenersWithin({5000, 0, 0}, 10.0f, got);
    EXPECT_TRUE(got.empty());
}

} // namespace
