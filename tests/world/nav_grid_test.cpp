// The map's nearest-node look-ups through its node grid give what a scan
// of the whole table gives, and follow the nodes when they change.
#include <cmath>
#include <limits>
#include <random>

#include "tests/world/MapFixture.h"

using MathLib::Vec3f;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// The scans the grid stands in for.
int ScanNearest(const std::vector<WorldMapNavNode>& nodes, const Vec3f& p) {
    int best = -1;
    float bestD = 0.0f;
    for (size_t i = 0; i < nodes.size(); ++i) {
        const float d = WorldMap::GetDistance(p, nodes[i].position);
        if (best < 0 || d < bestD) {
            best = static_cast<int>(i);
            bestD = d;
        }
    }
    return best;
}

// With nothing to block a ray, the visible look-up takes the first of the
// candidates within 2000 as the scan orders them (each placed after those
// not farther, so a distance that is not a number stops the ones after it
// from moving ahead), or the first node when there is none.
int ScanVisible(const std::vector<WorldMapNavNode>& nodes, const Vec3f& p) {
    std::vector<std::pair<float, int>> candidates;
    for (size_t i = 0; i < nodes.size(); ++i) {
        const float d = WorldMap::GetDistance(p, nodes[i].position);
        if (d > 2000.0f) continue;
        auto at = candidates.end();
        while (at != candidates.begin() && (at - 1)->first > d) --at;
        candidates.insert(at, {d, static_cast<int>(i)});
    }
    return candidates.empty() ? 0 : candidates.front().second;
}

// The nearest node closer than a reach, the first among equals; -1 for none.
int ScanWithin(const std::vector<WorldMapNavNode>& nodes, const Vec3f& p, float reach) {
    int best = -1;
    float bestD = 0.0f;
    for (size_t i = 0; i < nodes.size(); ++i) {
        const float d = WorldMap::GetDistance(p, nodes[i].position);
        if (d < reach && (best < 0 || d < bestD)) {
            best = static_cast<int>(i);
            bestD = d;
        }
    }
    return best;
}

bool FiniteQuery(const Vec3f& p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

struct NavGrid : ::testing::Test {
    WorldEntities world;
    WorldMap& map = world.GetWorldMap();
    int Nearest(const Vec3f& p) { return map.GetMapNavNodeIndex(map.FindClosestNavNode(p)); }
    int Visible(const Vec3f& p) { return map.GetMapNavNodeIndex(map.FindClosestVisibleNavNode(p, 0)); }
};

TEST_F(NavGrid, RandomTablesMatchTheScan) {
    struct Case {
        const char* name;
        float spread, height;
        int count;
        bool grid; // positions on a 100-unit lattice: many equal distances
    } cases[] = {
        {"level", 8000.0f, 400.0f, 500, false},  {"lattice", 3000.0f, 0.0f, 400, true},
        {"one node", 100.0f, 0.0f, 1, false},    {"line", 0.0f, 0.0f, 50, false},
        {"wide", 3e6f, 1000.0f, 300, false},     {"tall", 200.0f, 1e5f, 200, false},
    };
    std::mt19937 rng(31);
    for (const Case& c : cases) {
        std::uniform_real_distribution<float> coord(-c.spread, c.spread), up(0.0f, c.height), along(-5000.0f, 5000.0f);
        std::vector<WorldMapNavNode> nodes(static_cast<size_t>(c.count));
        for (WorldMapNavNode& n : nodes) {
            n.position = {c.spread == 0.0f ? along(rng) : coord(rng), up(rng), coord(rng)};
            if (c.grid) n.position = {std::round(n.position.x / 100) * 100, 0, std::round(n.position.z / 100) * 100};
        }
        if (c.count > 3) nodes[3].position = nodes[1].position; // a duplicate: the lower index wins
        map.SetNavNodes(nodes);
        for (int q = 0; q < 200; ++q) {
            Vec3f p{coord(rng) * 1.3f, up(rng), coord(rng) * 1.3f};
            if (c.spread == 0.0f) p.x = along(rng) * 1.3f;
            if (q % 5 == 0) p = nodes[static_cast<size_t>(q) % nodes.size()].position;
            if (q % 7 == 0) p.x += 1e6f; // far outside
            ASSERT_EQ(Nearest(p), ScanNearest(nodes, p)) << c.name << " query " << q;
            ASSERT_EQ(Visible(p), ScanVisible(nodes, p)) << c.name << " query " << q;
            for (float reach : {2000.0f, 150.0f})
                ASSERT_EQ(map.FindNearestNavNodeWithin(p, reach), ScanWithin(nodes, p, reach))
                    << c.name << " query " << q << " reach " << reach;
        }
    }
}

TEST_F(NavGrid, PointsAndNodesThatAreNotFinite) {
    struct Case {
        const char* name;
        std::vector<Vec3f> nodes;
        Vec3f p;
    } cases[] = {
        {"first node not a number", {{kNaN, 0, 0}, {10, 0, 0}}, {10, 0, 0}},
        {"later node not a number", {{500, 0, 0}, {kNaN, 0, 0}, {10, 0, 0}}, {0, 0, 0}},
        {"infinite node", {{kInf, 0, 0}, {3000, 0, 0}}, {0, 0, 0}},
        {"point not a number", {{500, 0, 0}, {10, 0, 0}}, {kNaN, 0, 0}},
        {"infinite point", {{500, 0, 0}, {10, 0, 0}}, {-kInf, 0, 0}},
        {"distances past the float range", {{3e38f, 0, 3e38f}, {-3e38f, 0, 3e38f}}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        std::vector<WorldMapNavNode> nodes(c.nodes.size());
        for (size_t i = 0; i < nodes.size(); ++i) nodes[i].position = c.nodes[i];
        map.SetNavNodes(nodes);
        EXPECT_EQ(Nearest(c.p), ScanNearest(nodes, c.p)) << c.name;
        EXPECT_EQ(Visible(c.p), ScanVisible(nodes, c.p)) << c.name;
        if (FiniteQuery(c.p)) {
            EXPECT_EQ(map.FindNearestNavNodeWithin(c.p, 2000.0f), ScanWithin(nodes, c.p, 2000.0f)) << c.name;
        }
    }
}

TEST_F(NavGrid, FollowsTheNodesWhenTheyChange) {
    std::vector<WorldMapNavNode> nodes(3);
    nodes[0].position = {0, 0, 0};
    nodes[1].position = {1000, 0, 0};
    nodes[2].position = {0, 0, 1000};
    map.SetNavNodes(nodes);
    EXPECT_EQ(Nearest({900, 0, 0}), 1);
    // A node moved through the writable node.
    map.GetMapNavNode(2)->position = {901, 0, 0};
    EXPECT_EQ(Nearest({900, 0, 0}), 2);
    // A node moved through a pointer kept from earlier, then announced.
    WorldMapNavNode* kept = map.GetMapNavNode(0);
    EXPECT_EQ(Nearest({0, 0, 0}), 0);
    kept->position = {5000, 0, 0};
    map.NavNodesMoved();
    EXPECT_EQ(Nearest({10, 0, 0}), 2);
    // A new table, and none.
    nodes.resize(1);
    map.SetNavNodes(nodes);
    EXPECT_EQ(Nearest({900, 0, 0}), 0);
    map.SetNavNodeCount(0);
    EXPECT_EQ(map.FindClosestNavNode({0, 0, 0}), nullptr);
    EXPECT_EQ(map.FindClosestVisibleNavNode({0, 0, 0}, 0), nullptr);
}

} // namespace
