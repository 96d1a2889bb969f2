// Who hears each world event: 256 NPCs and a board of 64 events (gunfire,
// doors, yells, grunts), each event's listeners being the NPCs within its
// range on the ground. Ours: the AI controller's listener grid of the NPCs'
// ground positions (NPCListenerGrid), answering each event with the
// reactions' range test (PHYSICSMODEL::WithinRange); the peer: a
// Boost.Geometry R-tree of the same positions queried with each event's
// box, then the same strict distance test. Both indexes are built once,
// outside the timing; BM_Ours_GridBuild times the grid's build apart (the
// controller makes it once a frame) and BM_Scan the plain scan of every
// NPC it replaces. The listener sets are compared equal (and with the
// scan's) before timing. Report: ours / peer time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include <boost/geometry.hpp>
#include <boost/geometry/index/rtree.hpp>

#include "game/ai/AINPC.h"
#include "game/ai/NPCListenerGrid.h"

namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;

namespace {

// An AI NPC that only stands somewhere (no strat, no world).
class StandingNPC : public ENTITYVEXAAINPC {
public:
    void Despatch(int, bool) override {}
};

struct Event {
    MathLib::Vec3f position;
    float range;
};

struct Board {
    std::vector<std::unique_ptr<StandingNPC>> npcs;
    std::vector<Event> events;
    Board() {
        std::mt19937 rng(46);
        std::uniform_real_distribution<float> coord(-8000.0f, 8000.0f), height(0.0f, 400.0f);
        for (int i = 0; i < 256; ++i) {
            auto n = std::make_unique<StandingNPC>();
            n->id = i;
            n->matrix.row[3] = MathLib::Vec4f{coord(rng), height(rng), coord(rng), 1.0f};
            npcs.push_back(std::move(n));
        }
        // Gunfire 4000, doors 800, yells 1200, grunts 500, sixteen each.
        const float ranges[4] = {4000.0f, 800.0f, 1200.0f, 500.0f};
        for (int i = 0; i < 64; ++i) events.push_back({{coord(rng), height(rng), coord(rng)}, ranges[i % 4]});
    }
};

Board& TheBoard() {
    static Board b;
    return b;
}

using Point = bg::model::point<float, 2, bg::cs::cartesian>;
using Box = bg::model::box<Point>;
using Value = std::pair<Point, int>;
using Tree = bgi::rtree<Value, bgi::quadratic<16>>;

NPCListenerGrid MakeGrid(const Board& b) {
    std::vector<NPCListenerGrid::Member> members;
    for (const auto& n : b.npcs) members.push_back({n->id, n->matrix.row[3].x, n->matrix.row[3].z});
    NPCListenerGrid grid;
    grid.Build(members);
    return grid;
}

// Each event's listeners, in the NPCs' order (their ids), from the grid.
void OursListeners(const NPCListenerGrid& grid, const Board& b, std::vector<std::vector<int>>& out) {
    for (std::size_t e = 0; e < b.events.size(); ++e) grid.Query(b.events[e].position, b.events[e].range, out[e]);
}

// Each event's listeners by the NPCs' own range test over every NPC.
void ScanListeners(Board& b, std::vector<std::vector<int>>& out) {
    for (std::size_t e = 0; e < b.events.size(); ++e) {
        out[e].clear();
        for (auto& n : b.npcs)
            if (n->WithinRange(b.events[e].position, b.events[e].range, 0)) out[e].push_back(n->id);
    }
}

void PeerListeners(const Tree& tree, const Board& b, std::vector<std::vector<int>>& out,
                   std::vector<Value>& found) {
    for (std::size_t e = 0; e < b.events.size(); ++e) {
        const Event& ev = b.events[e];
        const Box box(Point(ev.position.x - ev.range, ev.position.z - ev.range),
                      Point(ev.position.x + ev.range, ev.position.z + ev.range));
        found.clear();
        tree.query(bgi::intersects(box), std::back_inserter(found));
        out[e].clear();
        const float r2 = ev.range * ev.range;
        for (const Value& v : found) {
            const float dx = v.first.get<0>() - ev.position.x, dz = v.first.get<1>() - ev.position.z;
            if (dx * dx + dz * dz < r2) out[e].push_back(v.second);
        }
        std::sort(out[e].begin(), out[e].end());
    }
}

Tree MakeTree(const Board& b) {
    std::vector<Value> values;
    for (const auto& n : b.npcs) values.push_back({Point(n->matrix.row[3].x, n->matrix.row[3].z), n->id});
    return Tree(values.begin(), values.end());
}

// The listener sets agree, or the run stops.
void CheckEqual() {
    static bool checked = false;
    if (checked) return;
    checked = true;
    Board& b = TheBoard();
    std::vector<std::vector<int>> ours(b.events.size()), peer(b.events.size()), scan(b.events.size());
    std::vector<Value> found;
    OursListeners(MakeGrid(b), b, ours);
    ScanListeners(b, scan);
    PeerListeners(MakeTree(b), b, peer, found);
    std::size_t total = 0;
    for (std::size_t e = 0; e < ours.size(); ++e) {
        if (ours[e] != peer[e] || ours[e] != scan[e]) {
            std::fprintf(stderr, "listener sets differ at event %zu\n", e);
            std::exit(1);
        }
        total += ours[e].size();
    }
    std::fprintf(stderr, "listener sets equal: %zu listeners over %zu events\n", total, ours.size());
}

// The grid is built once (set-up), as the tree is.
void BM_Ours_RangeQuery(benchmark::State& state) {
    CheckEqual();
    Board& b = TheBoard();
    const NPCListenerGrid grid = MakeGrid(b);
    std::vector<std::vector<int>> out(b.events.size());
    for (auto _ : state) {
        OursListeners(grid, b, out);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_Ours_RangeQuery);

void BM_Ours_GridBuild(benchmark::State& state) {
    Board& b = TheBoard();
    std::vector<NPCListenerGrid::Member> members;
    for (const auto& n : b.npcs) members.push_back({n->id, n->matrix.row[3].x, n->matrix.row[3].z});
    NPCListenerGrid grid;
    for (auto _ : state) {
        grid.Build(members);
        benchmark::DoNotOptimize(grid.Size());
    }
}
BENCHMARK(BM_Ours_GridBuild);

void BM_Scan(benchmark::State& state) {
    CheckEqual();
    Board& b = TheBoard();
    std::vector<std::vector<int>> out(b.events.size());
    for (auto _ : state) {
        ScanListeners(b, out);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_Scan);

// The tree is built once (set-up), as a user keeping NPC positions would.
void BM_Peer_RTree(benchmark::State& state) {
    CheckEqual();
    Board& b = TheBoard();
    const Tree tree = MakeTree(b);
    std::vector<std::vector<int>> out(b.events.size());
    std::vector<Value> found;
    for (auto _ : state) {
        PeerListeners(tree, b, out, found);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_Peer_RTree);

} // namespace

BENCHMARK_MAIN();
