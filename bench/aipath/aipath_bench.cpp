// The NPCs' A* path search beside Boost Graph's astar_search on the same
// navigation graph and ends. Both take the node nearest each end (ours
// through the map's node grid, the peer through a Boost.Geometry R-tree
// nearest query, each index built outside the timing), search with
// straight-line edge costs and the Manhattan estimate, and stop
// when the goal is first reached (ours when it is generated as a child, the
// peer when its visitor sees the goal discovered).
//
// The two searches expand differently: ours takes one child of the best open
// node a step (the node stays open until its last child is taken, and a child
// may be taken next when its total is lower or equal), Boost takes every
// child of the node it pops at once. Where the estimate is consistent both
// find a shortest route whatever the order, so the timed races run on
// rectilinear mazes (every link axis-aligned: its length is the Manhattan
// distance of its ends) and the route costs of both are asserted equal
// there ("cost_mismatches" must be 0, else the run stops). On the jittered
// grid the estimate overrates diagonal links, neither search is exact, and
// which parent first reaches the goal depends on the expansion order: there
// the costs are only reported ("BM_JitteredGridCosts").
//
// The counter "ratio" is our processor time over Boost's for the same ten
// searches;
// the Growth benchmark reports our time per search from 500 to 5,000 nodes.
#include <benchmark/benchmark.h>

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/astar_search.hpp>

#include <algorithm>
#include <ctime>
#include <iterator>
#include <cmath>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "bench/NavGraph.h"
#include "game/ai/AIController.h"
#include "game/ai/Path.h"
#include "game/flow/Game.h"
#include "world/World.h"

namespace {

using benchgraph::Graph;
using benchgraph::MakeNavGraph;
using benchgraph::MakeRectilinearNavGraph;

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

struct Peer {
    const Graph& g;
    const std::vector<WorldMapNavNode>& nodes;
    benchgraph::NearestNodeIndex index;
    std::vector<size_t> parent;
    std::vector<float> dist;
    Peer(const Graph& graph, const std::vector<WorldMapNavNode>& n)
        : g(graph), nodes(n), index(n), parent(n.size()), dist(n.size()) {}
    // The node nearest a point (the ends are node positions, and the mazes'
    // positions are all different, so there is no tie to order).
    size_t Nearest(const MathLib::Vec3f& p) { return index.Nearest(p); }
    // The route cost to the goal, -1 when it is not reached.
    float Search(const MathLib::Vec3f& from, const MathLib::Vec3f& to) {
        const size_t start = Nearest(from), goal = Nearest(to);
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

using Maker = std::vector<WorldMapNavNode> (*)(int);

struct CostComparison {
    int differing = 0, oursLonger = 0, boostLonger = 0;
    double worstDifference = 0.0;
};

struct Scene {
    std::unique_ptr<BrondelsWorld> world;
    std::vector<WorldMapNavNode> nodes;
    Graph g;
    Scene(int count, Maker make) : nodes(make(count)), g(ToBoost(nodes)) {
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
    // Seeded pairs of node positions spread over the graph.
    std::vector<std::pair<MathLib::Vec3f, MathLib::Vec3f>> Ends(int count, unsigned seed) const {
        std::mt19937 rng(seed);
        std::vector<std::pair<MathLib::Vec3f, MathLib::Vec3f>> ends;
        for (int i = 0; i < count; ++i) {
            const MathLib::Vec3f from = nodes[rng() % nodes.size()].position;
            const MathLib::Vec3f to = nodes[rng() % nodes.size()].position;
            ends.emplace_back(from, to);
        }
        return ends;
    }
    CostComparison Compare() {
        Peer peer(g, nodes);
        CostComparison r;
        for (const auto& [from, to] : Ends(50, 11)) {
            const float ours = OurSearch(from, to), theirs = peer.Search(from, to);
            const double d = static_cast<double>(ours) - static_cast<double>(theirs);
            if (std::fabs(d) <= 0.01) continue;
            ++r.differing;
            (d > 0 ? r.oursLonger : r.boostLonger) += 1;
            r.worstDifference = std::max(r.worstDifference, std::fabs(d));
        }
        return r;
    }
};

struct RaceResult {
    double ours, peer;
    int mismatches;
};

// Processor time of this thread: both sides run on it alone, and on a shared
// machine the wall clock also counts other programs' turns.
double ThreadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

RaceResult Race(benchmark::State& state, int count) {
    Scene scene(count, MakeRectilinearNavGraph);
    const int bad = scene.Compare().differing;
    if (bad) state.SkipWithError("the route costs differ");
    const auto ends = scene.Ends(10, 3);
    Peer peer(scene.g, scene.nodes);
    double ours = 0.0, theirs = 0.0;
    for (auto _ : state) {
        if (bad) break;
        const double t0 = ThreadSeconds();
        for (const auto& [from, to] : ends) benchmark::DoNotOptimize(OurSearch(from, to));
        const double t1 = ThreadSeconds();
        for (const auto& [from, to] : ends) benchmark::DoNotOptimize(peer.Search(from, to));
        const double t2 = ThreadSeconds();
        ours += t1 - t0;
        theirs += t2 - t1;
    }
    return {ours, theirs, bad};
}

void BM_PathBesideBoostAstar(benchmark::State& state) {
    const auto [ours, peer, bad] = Race(state, 1000);
    const double runs = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["cost_mismatches"] = bad;
    state.counters["ours_s"] = ours / runs;
    state.counters["boost_s"] = peer / runs;
    state.counters["ratio"] = peer > 0.0 ? ours / peer : 0.0;
}
BENCHMARK(BM_PathBesideBoostAstar)->Unit(benchmark::kMillisecond);

void BM_PathGrowth(benchmark::State& state) {
    const auto [ours, peer, bad] = Race(state, static_cast<int>(state.range(0)));
    const double runs = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["cost_mismatches"] = bad;
    state.counters["ours_per_search_s"] = ours / 10.0 / runs;
    state.counters["boost_per_search_s"] = peer / 10.0 / runs;
    state.counters["ratio"] = peer > 0.0 ? ours / peer : 0.0;
}
BENCHMARK(BM_PathGrowth)->Arg(500)->Arg(1000)->Arg(2000)->Arg(5000)->Unit(benchmark::kMillisecond);

// The jittered grid, where neither search is exact: how many of 50 route
// costs differ, which side's is longer, and by how much at most.
void BM_JitteredGridCosts(benchmark::State& state) {
    Scene scene(1000, MakeNavGraph);
    CostComparison r;
    for (auto _ : state) r = scene.Compare();
    state.counters["cost_differing"] = r.differing;
    state.counters["ours_longer"] = r.oursLonger;
    state.counters["boost_longer"] = r.boostLonger;
    state.counters["worst_difference"] = r.worstDifference;
}
BENCHMARK(BM_JitteredGridCosts)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
