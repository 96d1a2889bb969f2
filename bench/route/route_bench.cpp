// The map's route search beside Boost Graph's astar_search on the same
// navigation graph and ends. The counter "ratio" is our time over Boost's;
// the Growth benchmark reports our time per search from 500 to 5,000 nodes.
#include <benchmark/benchmark.h>

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/astar_search.hpp>

#include <chrono>
#include <cmath>
#include <random>
#include <utility>
#include <vector>

#include "world/WorldEntities.h"
#include "world/WorldMap.h"

namespace {

// A grid-like graph: nodes on a jittered grid, each linked to its right and
// lower neighbours both ways (some links missing), the ends at two corners.
std::vector<WorldMapNavNode> MakeGraph(int n) {
    std::mt19937 rng(7);
    const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(n))));
    std::vector<WorldMapNavNode> nodes(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        nodes[static_cast<size_t>(i)].number = i;
        nodes[static_cast<size_t>(i)].position = {static_cast<float>((i % side) * 100 + static_cast<int>(rng() % 40)), 0.0f,
                                                 static_cast<float>((i / side) * 100 + static_cast<int>(rng() % 40))};
    }
    auto link = [&](int a, int b) {
        if (b >= n || rng() % 10 == 0) return;
        nodes[static_cast<size_t>(a)].links.push_back(b);
        nodes[static_cast<size_t>(b)].links.push_back(a);
    };
    for (int i = 0; i < n; ++i) {
        if (i % side + 1 < side) link(i, i + 1);
        link(i, i + side);
    }
    return nodes;
}

using Graph = boost::adjacency_list<boost::vecS, boost::vecS, boost::directedS, boost::no_property,
                                    boost::property<boost::edge_weight_t, float>>;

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

Graph ToBoost(const std::vector<WorldMapNavNode>& nodes) {
    Graph g(nodes.size());
    for (size_t i = 0; i < nodes.size(); ++i)
        for (int k : nodes[i].links)
            boost::add_edge(i, static_cast<size_t>(k),
                            WorldMap::GetDistance(nodes[i].position, nodes[static_cast<size_t>(k)].position), g);
    return g;
}

double TimeOurs(WorldMap& map, const std::vector<WorldMapNavNode>& nodes, int searches) {
    MathLib::Vec3f from = nodes.front().position, to = nodes.back().position;
    std::vector<RouteMapNavNode> route;
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < searches; ++i) benchmark::DoNotOptimize(map.BuildRoute(from, to, route, -1));
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double TimeBoost(const Graph& g, const std::vector<WorldMapNavNode>& nodes, int searches) {
    const size_t start = 0, goal = nodes.size() - 1;
    std::vector<size_t> parent(nodes.size());
    std::vector<float> dist(nodes.size());
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < searches; ++i) {
        try {
            boost::astar_search(g, start, Distance(nodes, goal),
                                boost::predecessor_map(&parent[0]).distance_map(&dist[0]).visitor(GoalVisitor(goal)));
        } catch (const Found&) {
        }
        benchmark::DoNotOptimize(parent.data());
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Each pass times `searches` of ours and then of Boost's on a graph of
// `count` nodes; returns the summed seconds {ours, Boost}.
std::pair<double, double> Race(benchmark::State& state, int count, int searches) {
    WorldEntities world;
    const std::vector<WorldMapNavNode> nodes = MakeGraph(count);
    world.GetWorldMap().SetNavNodes(nodes);
    const Graph g = ToBoost(nodes);
    double ours = 0.0, peer = 0.0;
    for (auto _ : state) {
        ours += TimeOurs(world.GetWorldMap(), nodes, searches);
        peer += TimeBoost(g, nodes, searches);
    }
    return {ours, peer};
}

void BM_BuildRouteBesideBoostAstar(benchmark::State& state) {
    const auto [ours, peer] = Race(state, 1000, 20);
    state.counters["ours_s"] = ours / static_cast<double>(state.iterations());
    state.counters["boost_s"] = peer / static_cast<double>(state.iterations());
    state.counters["ratio"] = peer > 0.0 ? ours / peer : 0.0;
}
BENCHMARK(BM_BuildRouteBesideBoostAstar)->Unit(benchmark::kMillisecond);

void BM_BuildRouteGrowth(benchmark::State& state) {
    const auto [ours, peer] = Race(state, static_cast<int>(state.range(0)), 5);
    state.counters["ours_per_search_s"] = ours / 5.0 / static_cast<double>(state.iterations());
    state.counters["ratio"] = peer > 0.0 ? ours / peer : 0.0;
}
BENCHMARK(BM_BuildRouteGrowth)->Arg(500)->Arg(1000)->Arg(2000)->Arg(5000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
