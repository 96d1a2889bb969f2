// The NPCs' A* path search beside Boost Graph's astar_search on the same
// navigation graph and ends. Both take the node nearest each end by a scan,
// search with straight-line edge costs and the Manhattan estimate, and stop
// when the goal is first reached (ours when it is generated as a child, the
// peer when its visitor sees the goal discovered). Before timing, the route
// costs of both are compared for ends spread over the graph
// ("cost_mismatches", expected 0). The counter "ratio" is our time over
// Boost's; the Growth benchmark reports our time per search from 500 to
// 5,000 nodes.
#include <benchmark/benchmark.h>

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/astar_search.hpp>

#include <chrono>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "bench/NavGraph.h"
#include "game/ai/AIController.h"
#include "game/ai/Path.h"
#include "game/flow/Game.h"
#include "world/World.h"

namespace {

using benchgraph::Graph;
using benchgraph::MakeNavGraph;

struct Found {};
struct GoalVisitor : boost::default_astar_visitor {
    explicit GoalVisitor(size_t g) : goal(g) {}
    template <class G> void discover_vertex(size_t u, const G&) {
        if (u == goal) throw Found{};
    }
    size_t goal;
};

struct Manhattan : boost::astar_heuristic<Graph, float> {
    Manhattan(const std::vector<WorldMapNavNode>& n, size_t g) : nodes(&n), goal(g) {}
    float operator()(size_t u) const {
        const auto d = (*nodes)[u].position - (*nodes)[goal].position;
        return std::fabs(d.x) + std::fabs(d.y) + std::fabs(d.z);
    }
    const std::vector<WorldMapNavNode>* nodes;
    size_t goal;
};

Graph ToBoost(const std::vector<WorldMapNavNode>& nodes) {
    Graph g(nodes.size());
    for (size_t i = 0; i < nodes.size(); ++i)
        for (int k : nodes[i].links)
            boost::add_edge(i, static_cast<size_t>(k),
                            (nodes[i].position - nodes[static_cast<size_t>(k)].position).Magnitude(), g);
    return g;
}

size_t Nearest(const std::vector<WorldMapNavNode>& nodes, const MathLib::Vec3f& p) {
    size_t best = 0;
    float bestD = (nodes[0].position - p).Magnitude();
    for (size_t i = 1; i < nodes.size(); ++i) {
        const float d = (nodes[i].position - p).Magnitude();
        if (d < bestD) {
            bestD = d;
            best = i;
        }
    }
    return best;
}

struct Peer {
    const Graph& g;
    const std::vector<WorldMapNavNode>& nodes;
    std::vector<size_t> parent;
    std::vector<float> dist;
    Peer(const Graph& graph, const std::vector<WorldMapNavNode>& n)
        : g(graph), nodes(n), parent(n.size()), dist(n.size()) {}
    // The route cost to the goal, -1 when it is not reached.
    float Search(const MathLib::Vec3f& from, const MathLib::Vec3f& to) {
        const size_t start = Nearest(nodes, from), goal = Nearest(nodes, to);
        if (start == goal) return 0.0f;
        try {
            boost::astar_search(g, start, Manhattan(nodes, goal),
                                boost::predecessor_map(&parent[0]).distance_map(&dist[0]).visitor(GoalVisitor(goal)));
        } catch (const Found&) {
            float cost = 0.0f;
            for (size_t v = goal; v != start; v = parent[v])
                cost += (nodes[v].position - nodes[parent[v]].position).Magnitude();
            return cost;
        }
        return -1.0f;
    }
};

float OurSearch(const MathLib::Vec3f& from, const MathLib::Vec3f& to) {
    Path p(-1, from, to);
    while (p.GetStatus() == PATH_SEARCHING) p.PathRun();
    return p.GetStatus() == PATH_COMPLETE ? p.RouteCost() : -1.0f;
}

struct Scene {
    std::unique_ptr<BrondelsWorld> world;
    std::vector<WorldMapNavNode> nodes;
    Graph g;
    explicit Scene(int count) : nodes(MakeNavGraph(count)), g(ToBoost(nodes)) {
        Game::ClearPlayers();
        Game::CreateFromGameInfo();
        world = std::make_unique<BrondelsWorld>();
        world->WorldStart();
        theWorld = world.get();
        world->GetWorldMap().SetNavNodes(nodes);
    }
    ~Scene() {
        world->WorldLevelQuit();
        theWorld = nullptr;
        world.reset();
        delete Game::Instance();
        Game::ClearPlayers();
    }
    int Mismatches() {
        Peer peer(g, nodes);
        std::mt19937 rng(11);
        int bad = 0;
        for (int i = 0; i < 50; ++i) {
            const MathLib::Vec3f from = nodes[rng() % nodes.size()].position;
            const MathLib::Vec3f to = nodes[rng() % nodes.size()].position;
            if (std::fabs(OurSearch(from, to) - peer.Search(from, to)) > 0.01f) ++bad;
        }
        return bad;
    }
};

struct RaceResult {
    double ours, peer;
    int mismatches;
};

RaceResult Race(benchmark::State& state, int count, int searches) {
    Scene scene(count);
    const int bad = scene.Mismatches();
    const MathLib::Vec3f from = scene.nodes.front().position, to = scene.nodes.back().position;
    Peer peer(scene.g, scene.nodes);
    double ours = 0.0, theirs = 0.0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < searches; ++i) benchmark::DoNotOptimize(OurSearch(from, to));
        auto t1 = std::chrono::steady_clock::now();
        for (int i = 0; i < searches; ++i) benchmark::DoNotOptimize(peer.Search(from, to));
        auto t2 = std::chrono::steady_clock::now();
        ours += std::chrono::duration<double>(t1 - t0).count();
        theirs += std::chrono::duration<double>(t2 - t1).count();
    }
    return {ours, theirs, bad};
}

void BM_PathBesideBoostAstar(benchmark::State& state) {
    const auto [ours, peer, bad] = Race(state, 1000, 10);
    state.counters["cost_mismatches"] = bad;
    state.counters["ours_s"] = ours / static_cast<double>(state.iterations());
    state.counters["boost_s"] = peer / static_cast<double>(state.iterations());
    state.counters["ratio"] = peer > 0.0 ? ours / peer : 0.0;
}
BENCHMARK(BM_PathBesideBoostAstar)->Unit(benchmark::kMillisecond);

void BM_PathGrowth(benchmark::State& state) {
    const auto [ours, peer, bad] = Race(state, static_cast<int>(state.range(0)), 3);
    state.counters["cost_mismatches"] = bad;
    state.counters["ours_per_search_s"] = ours / 3.0 / static_cast<double>(state.iterations());
    state.counters["ratio"] = peer > 0.0 ? ours / peer : 0.0;
}
BENCHMARK(BM_PathGrowth)->Arg(500)->Arg(1000)->Arg(2000)->Arg(5000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
