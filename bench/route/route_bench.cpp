// The map's route search beside Boost Graph's astar_search doing the same
// search on the same navigation graph and ends. BuildRoute is a greedy
// best-first search (every step costs nothing, the open list is ordered by
// the straight-line distance to the goal, a node is listed once), so the
// peer runs astar_search with zero edge weights and the same distance as
// its heuristic. The nodes nearest both ends: ours through the map's node
// grid, the peer's through a Boost.Geometry R-tree nearest query (both
// indexes made before the timing). Before timing, both routes are compared node for node for
// ends spread over the graph ("route_mismatches", expected 0). The counter
// "ratio" is our time over Boost's; the Growth benchmark reports our time
// per search from 500 to 5,000 nodes.
#include <benchmark/benchmark.h>

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/astar_search.hpp>

#include <chrono>
#include <cmath>
#include <random>
#include <utility>
#include <vector>

#include "bench/NavGraph.h"
#include "world/WorldEntities.h"
#include "world/WorldMap.h"

namespace {

using benchgraph::Graph;
using benchgraph::MakeNavGraph;

struct Found {};
struct GoalVisitor : boost::default_astar_visitor {
    explicit GoalVisitor(size_t g) : goal(g) {}
    template <class G> void examine_vertex(size_t u, const G&) {
        if (u == goal) throw Found{};
    }
    size_t goal;
};

struct Distance : boost::astar_heuristic<Graph, float> {
    Distance(const std::vector<WorldMapNavNode>& n, size_t g) : nodes(&n), goal(g) {}
    float operator()(size_t u) const { return WorldMap::GetDistance((*nodes)[u].position, (*nodes)[goal].position); }
    const std::vector<WorldMapNavNode>* nodes;
    size_t goal;
};

// The graph with zero-cost edges: the search BuildRoute makes.
Graph ToBoost(const std::vector<WorldMapNavNode>& nodes) {
    Graph g(nodes.size());
    for (size_t i = 0; i < nodes.size(); ++i)
        for (int k : nodes[i].links) boost::add_edge(i, static_cast<size_t>(k), 0.0f, g);
    return g;
}

struct Peer {
    const Graph& g;
    const std::vector<WorldMapNavNode>& nodes;
    benchgraph::NearestNodeIndex index;
    std::vector<size_t> parent;
    std::vector<float> dist;
    Peer(const Graph& graph, const std::vector<WorldMapNavNode>& n)
        : g(graph), nodes(n), index(n), parent(n.size()), dist(n.size()) {}

    // The node nearest a point (the graph's positions are all different).
    size_t Nearest(const MathLib::Vec3f& p) { return index.Nearest(p); }

    // The route's node indices, start first; empty when the goal is not reached.
    bool Search(const MathLib::Vec3f& from, const MathLib::Vec3f& to, size_t& start, size_t& goal) {
        start = Nearest(from);
        goal = Nearest(to);
        try {
            boost::astar_search(g, start, Distance(nodes, goal),
                                boost::predecessor_map(&parent[0]).distance_map(&dist[0]).visitor(GoalVisitor(goal)));
        } catch (const Found&) {
            return true;
        }
        return false;
    }
    std::vector<int> Route(const MathLib::Vec3f& from, const MathLib::Vec3f& to) {
        size_t start = 0, goal = 0;
        std::vector<int> r;
        if (!Search(from, to, start, goal)) return r;
        for (size_t v = goal;; v = parent[v]) {
            r.insert(r.begin(), static_cast<int>(v));
            if (v == start || parent[v] == v) break;
        }
        return r;
    }
};

std::vector<int> OurRoute(WorldMap& map, MathLib::Vec3f from, MathLib::Vec3f to) {
    std::vector<RouteMapNavNode> route;
    std::vector<int> r;
    if (!map.BuildRoute(from, to, route, -1)) return r;
    for (const RouteMapNavNode& n : route)
        if (n.node >= 0) r.push_back(n.node);
    return r;
}

// Routes between seeded pairs of points over the graph, ours against Boost's.
int Mismatches(WorldMap& map, const std::vector<WorldMapNavNode>& nodes, const Graph& g) {
    Peer peer(g, nodes);
    std::mt19937 rng(11);
    int bad = 0;
    for (int i = 0; i < 50; ++i) {
        const MathLib::Vec3f from = nodes[rng() % nodes.size()].position, to = nodes[rng() % nodes.size()].position;
        if (OurRoute(map, from, to) != peer.Route(from, to)) ++bad;
    }
    if (OurRoute(map, nodes.front().position, nodes.back().position) != peer.Route(nodes.front().position, nodes.back().position))
        ++bad;
    return bad;
}

double TimeOurs(WorldMap& map, const std::vector<WorldMapNavNode>& nodes, int searches) {
    MathLib::Vec3f from = nodes.front().position, to = nodes.back().position;
    std::vector<RouteMapNavNode> route;
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < searches; ++i) benchmark::DoNotOptimize(map.BuildRoute(from, to, route, -1));
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double TimeBoost(const Graph& g, const std::vector<WorldMapNavNode>& nodes, int searches) {
    Peer peer(g, nodes);
    const MathLib::Vec3f from = nodes.front().position, to = nodes.back().position;
    size_t start = 0, goal = 0;
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < searches; ++i) {
        benchmark::DoNotOptimize(peer.Search(from, to, start, goal));
        benchmark::DoNotOptimize(peer.parent.data());
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

struct RaceResult {
    double ours, peer;
    int mismatches;
};

// Each pass times `searches` of ours and then of Boost's on a graph of
// `count` nodes; returns the summed seconds and the routes that differ.
RaceResult Race(benchmark::State& state, int count, int searches) {
    WorldEntities world;
    const std::vector<WorldMapNavNode> nodes = MakeNavGraph(count);
    world.GetWorldMap().SetNavNodes(nodes);
    const Graph g = ToBoost(nodes);
    const int bad = Mismatches(world.GetWorldMap(), nodes, g);
    double ours = 0.0, peer = 0.0;
    for (auto _ : state) {
        ours += TimeOurs(world.GetWorldMap(), nodes, searches);
        peer += TimeBoost(g, nodes, searches);
    }
    return {ours, peer, bad};
}

void BM_BuildRouteBesideBoostAstar(benchmark::State& state) {
    const auto [ours, peer, bad] = Race(state, 1000, 20);
    state.counters["route_mismatches"] = bad;
    state.counters["ours_s"] = ours / static_cast<double>(state.iterations());
    state.counters["boost_s"] = peer / static_cast<double>(state.iterations());
    state.counters["ratio"] = peer > 0.0 ? ours / peer : 0.0;
}
BENCHMARK(BM_BuildRouteBesideBoostAstar)->Unit(benchmark::kMillisecond);

void BM_BuildRouteGrowth(benchmark::State& state) {
    const auto [ours, peer, bad] = Race(state, static_cast<int>(state.range(0)), 5);
    state.counters["route_mismatches"] = bad;
    state.counters["ours_per_search_s"] = ours / 5.0 / static_cast<double>(state.iterations());
    state.counters["ratio"] = peer > 0.0 ? ours / peer : 0.0;
}
BENCHMARK(BM_BuildRouteGrowth)->Arg(500)->Arg(1000)->Arg(2000)->Arg(5000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
