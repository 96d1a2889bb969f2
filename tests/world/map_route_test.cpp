// Navigation nodes and the route search.
#include <cmath>
#include <random>

#include "tests/world/MapFixture.h"

using namespace maptest;
using MathLib::Vec3f;

namespace {

struct MapRoute : ::testing::Test {
    WorldEntities world;
    WorldMap& map = world.GetWorldMap();
};

std::vector<int> Nodes(const std::vector<RouteMapNavNode>& route) {
    std::vector<int> out;
    for (const RouteMapNavNode& r : route) out.push_back(r.node);
    return out;
}

TEST_F(MapRoute, RouteEdges) {
    std::vector<RouteMapNavNode> route{{{0, 0, 0}, 77}};
    Vec3f a{0, 0, 0}, b{100, 0, 0};
    EXPECT_EQ(map.BuildRoute(a, b, route, -1), 0);
    EXPECT_EQ(route.size(), 1u); // untouched without nodes
    EXPECT_EQ(map.FindClosestNavNode(a), nullptr);

    std::vector<WorldMapNavNode> nodes(4);
    const Vec3f at[4] = {{0, 0, 0}, {100, 0, 0}, {100, 0, 100}, {500, 0, 500}};
    for (int i = 0; i < 4; ++i) nodes[static_cast<size_t>(i)].position = at[i];
    nodes[0].links = {1};
    nodes[1].otherLinks = {2, 99}; // a connection outside the table is skipped
    map.SetNavNodes(nodes);

    Vec3f from{0, 0, 0}, to{100, 0, 101};
    ASSERT_EQ(map.BuildRoute(from, to, route, -1), 1);
    EXPECT_EQ(Nodes(route), (std::vector<int>{0, 1, 2})); // on the start node: no start step
    from = {1, 0, 0};
    ASSERT_EQ(map.BuildRoute(from, to, route, -1), 1);
    EXPECT_EQ(Nodes(route), (std::vector<int>{-1, 0, 1, 2}));
    EXPECT_EQ(route[0].position.x, 1.0f);
    Vec3f near{99, 0, 1};
    ASSERT_EQ(map.BuildRoute(from, near, route, -1), 1);
    EXPECT_EQ(Nodes(route), (std::vector<int>{-1, 0, 1}));
    Vec3f same{2, 0, 0};
    ASSERT_EQ(map.BuildRoute(from, same, route, -1), 1);
    EXPECT_EQ(Nodes(route), (std::vector<int>{-1, 0}));
    Vec3f far{500, 0, 500};
    EXPECT_EQ(map.BuildRoute(from, far, route, -1), 0);
    EXPECT_TRUE(route.empty());

    // A node whose position is not a number (damaged level data) is tried
    // last, after every node with a distance, and the route is still found.
    nodes[3].position = {std::nanf(""), 0, 0};
    nodes[0].links = {3, 1};
    nodes[3].links = {2};
    map.SetNavNodes(nodes);
    from = {0, 0, 0};
    ASSERT_EQ(map.BuildRoute(from, to, route, -1), 1);
    EXPECT_EQ(Nodes(route), (std::vector<int>{0, 1, 2}));
    nodes[3].position = at[3];
    nodes[0].links = {1};
    nodes[3].links.clear();
    map.SetNavNodes(nodes);

    // Connections, indices and the nearest nodes.
    const WorldMapNavNode* n1 = map.GetMapNavNode(1);
    EXPECT_EQ(n1->GetConnection(0), 2); // no same-layer ones: the first other-layer one
    EXPECT_EQ(n1->GetConnection(2), -1);
    EXPECT_EQ(map.GetMapNavNodeIndex(n1), 1);
    EXPECT_EQ(map.GetMapNavNodeIndex(reinterpret_cast<const WorldMapNavNode*>(
                  reinterpret_cast<const char*>(n1) + 4)),
              -1);
    Vec3f mid{50, 0, 0};
    EXPECT_EQ(map.FindClosestNavNode(mid), map.GetMapNavNode(0)); // a tie: the lower index
    // Visibility: nothing blocks the rays here, so the nearest within 2000;
    // with every node beyond 2000, node 0.
    EXPECT_EQ(map.FindClosestVisibleNavNode(Vec3f{100, 0, 90}, 5), map.GetMapNavNode(2));
    EXPECT_EQ(map.FindClosestVisibleNavNode(Vec3f{9000, 0, 9000}, 5), map.GetMapNavNode(0));
}

// The search as a plain list search: every routing node's cost is 0, the
// open list is ordered by the estimate, a listed node is never added again.
std::vector<int> Reference(const std::vector<WorldMapNavNode>& nodes, int start, int goal) {
    auto dist = [&](int a, int b) { return WorldMap::GetDistance(nodes[static_cast<size_t>(a)].position, nodes[static_cast<size_t>(b)].position); };
    struct R {
        int node, parent;
        float estimate;
    };
    std::vector<R> all{{start, -1, dist(start, goal)}};
    std::vector<int> open{0}, closed;
    while (!open.empty()) {
        const int cur = open.front();
        open.erase(open.begin());
        if (all[static_cast<size_t>(cur)].node == goal) {
            std::vector<int> chain;
            for (int r = cur; r != -1; r = all[static_cast<size_t>(r)].parent) chain.insert(chain.begin(), all[static_cast<size_t>(r)].node);
            return chain;
        }
        const WorldMapNavNode& n = nodes[static_cast<size_t>(all[static_cast<size_t>(cur)].node)];
        for (int i = 0; i < n.GetTotalConnectionCount(); ++i) {
            const int k = n.GetConnection(i);
            bool listed = false;
            for (int r : open) listed = listed || all[static_cast<size_t>(r)].node == k;
            for (int r : closed) listed = listed || all[static_cast<size_t>(r)].node == k;
            if (listed) continue;
            all.push_back({k, cur, dist(k, goal)});
            const int id = static_cast<int>(all.size()) - 1;
            auto it = open.begin();
            while (it != open.end() && all[static_cast<size_t>(*it)].estimate <= all.back().estimate) ++it;
            open.insert(it, id);
        }
        closed.push_back(cur);
    }
    return {};
}

TEST_F(MapRoute, RoutesEqualThePlainListSearchOnRandomGraphs) {
    std::mt19937 rng(17);
    for (int round = 0; round < 40; ++round) {
        const int n = 5 + static_cast<int>(rng() % 60);
        std::vector<WorldMapNavNode> nodes(static_cast<size_t>(n));
        for (auto& node : nodes) {
            node.position = {static_cast<float>(rng() % 1000), 0, static_cast<float>(rng() % 1000)};
            const int links = static_cast<int>(rng() % 4);
            for (int k = 0; k < links; ++k)
                ((rng() & 1) ? node.links : node.otherLinks).push_back(static_cast<int>(rng() % static_cast<unsigned>(n)));
        }
        map.SetNavNodes(nodes);
        const int s = static_cast<int>(rng() % static_cast<unsigned>(n)), g = static_cast<int>(rng() % static_cast<unsigned>(n));
        Vec3f from = nodes[static_cast<size_t>(s)].position, to = nodes[static_cast<size_t>(g)].position;
        std::vector<RouteMapNavNode> route;
        const int built = map.BuildRoute(from, to, route, -1);
        // The ends are the nearest nodes: with duplicate positions, the first.
        const int start = map.GetMapNavNodeIndex(map.FindClosestNavNode(from));
        const int goal = map.GetMapNavNodeIndex(map.FindClosestNavNode(to));
        const std::vector<int> expected = Reference(nodes, start, goal);
        EXPECT_EQ(built, expected.empty() ? 0 : 1) << round;
        EXPECT_EQ(Nodes(route), expected) << round;
    }
}

} // namespace
