// The closest valid combat point for 256 askers, ours
// (CombatPointManager::GetClosestValidCombatPoint over the points whose zone
// holds the player) beside a Boost.Geometry R-tree of the same points
// queried for the nearest one with the same owner and height predicates.
// The level: 200 combat points around the player in a small world, all made
// valid by the manager's own zone update before timing; a quarter of them
// owned by askers. The answers are compared equal before timing. The
// counter "ratio" is our processor time over the R-tree's.
#include <benchmark/benchmark.h>

#include <boost/geometry.hpp>
#include <boost/geometry/index/rtree.hpp>

#include <ctime>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "bench/LevelWorld.h"
#include "Components/EntityLibs/EntityFactory.h"
#include "game/ai/AIController.h"
#include "game/ai/CombatPointManager.h"
#include "game/flow/Game.h"
#include "game/player/Player.h"
#include "world/PersistData.h"
#include "world/World.h"

namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;

namespace {

using Point3 = bg::model::point<float, 3, bg::cs::cartesian>;
struct PeerPoint {
    int nodeIndex;
    const CombatPointContainer* container; // its owner is read at the query
};
using Value = std::pair<Point3, PeerPoint>;
using Tree = bgi::rtree<Value, bgi::quadratic<16>>;

struct Asker {
    int id;
    MathLib::Vec3f position;
};

struct Level {
    std::unique_ptr<BrondelsWorld> world;
    std::vector<std::unique_ptr<PersistData>> records;
    std::vector<Asker> askers;
    int savedEntered = 0;

    Level() {
        Game::ClearPlayers();
        Game::CreateFromGameInfo();
        world = std::make_unique<BrondelsWorld>();
        world->WorldStart();
        theWorld = world.get();
        theEntityList.AddFactoryList([] { return 1; }, [](int) -> EntityFactory* { return &MainplayerFactoryBase; });
        auto r = std::make_unique<PersistData>();
        r->classId = EntityClassIDFromName("Mainplayer");
        r->deferred = 1;
        records.push_back(std::move(r));
        WorldMap& map = world->GetWorldMap();
        // 200 points of the four kinds within 3000 of the player at the
        // origin, each facing it with a zone that holds it; heights vary so
        // the 300 height rule turns some down.
        std::mt19937 rng(45);
        std::uniform_real_distribution<float> coord(-3000.0f, 3000.0f), height(-400.0f, 400.0f);
        std::vector<WorldMapInfoNode> nodes(200);
        for (int i = 0; i < 200; ++i) {
            WorldMapInfoNode& n = nodes[static_cast<size_t>(i)];
            n.nodeKind = 4 + i % 4;
            n.position = {coord(rng), height(rng), coord(rng)};
            const float len = std::sqrt(n.position.x * n.position.x + n.position.z * n.position.z);
            n.matrix.row[2] = MathLib::Vec4f{-n.position.x / len, 0, -n.position.z / len, 0};
            n.matrix.row[3] = MathLib::Vec4f{n.position.x, n.position.y, n.position.z, 1};
            n.radius = 10000.0f;
            n.halfHeight = 1000.0f;
            n.thirdValue = 90.0f;
        }
        map.SetInfoNodes(nodes);
        std::vector<PersistData*> raw{records[0].get()};
        map.SetRecords(raw);
        map.CreateWorldEntity(0);
        savedEntered = gNPCsEnteredTheGame;
        world->Run(1.0f / 60.0f); // the player is known
        gNPCsEnteredTheGame = 1;
        // The start delay, then enough updates for every zone to be tested.
        for (int f = 0; f < 200 && TheAIController->GetCombatPointManager()->ValidPoints().size() < 200; ++f) {
            world->gameTime += 0.1f;
            TheAIController->AIUpdate();
        }
        for (int i = 0; i < 256; ++i) askers.push_back({1000 + i, {coord(rng), height(rng), coord(rng)}});
        // A quarter of the points taken by askers.
        int k = 0;
        for (CombatPointContainer* c : TheAIController->GetCombatPointManager()->ValidPoints())
            if (k++ % 4 == 0) c->owner = 1000 + (k * 37) % 256;
    }
    ~Level() {
        gNPCsEnteredTheGame = savedEntered;
        benchworld::QuitLevelWorld(world);
    }
    CombatPointManager& Points() { return *TheAIController->GetCombatPointManager(); }
};

Tree MakeTree(Level& level) {
    std::vector<Value> values;
    for (const CombatPointContainer* c : level.Points().ValidPoints()) {
        const WorldMapInfoNode* n = c->Node();
        values.push_back({Point3(n->position.x, n->position.y, n->position.z), {c->nodeIndex, c}});
    }
    return Tree(values.begin(), values.end());
}

int PeerClosest(const Tree& tree, const Asker& a, std::vector<Value>& found) {
    found.clear();
    tree.query(bgi::nearest(Point3(a.position.x, a.position.y, a.position.z), 1) &&
                   bgi::satisfies([&a](const Value& v) {
                       const int owner = v.second.container->owner;
                       return (owner == -1 || owner == a.id) && std::fabs(v.first.get<1>() - a.position.y) < 300.0f;
                   }),
               std::back_inserter(found));
    return found.empty() ? -1 : found.front().second.nodeIndex;
}

int OursClosest(Level& level, const Asker& a) {
    const CombatPointContainer* c = level.Points().GetClosestValidCombatPoint(a.id, a.position);
    return c ? c->nodeIndex : -1;
}

// Processor time of this thread: both sides run on it alone, and on a shared
// machine the wall clock also counts other programs' turns.
double ThreadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void BM_ClosestValidBesideRTree(benchmark::State& state) {
    Level level;
    const Tree tree = MakeTree(level);
    std::vector<Value> found;
    int mismatches = 0;
    for (const Asker& a : level.askers)
        if (OursClosest(level, a) != PeerClosest(tree, a, found)) ++mismatches;
    double ours = 0, peer = 0;
    long sum = 0;
    for (auto _ : state) {
        const double t0 = ThreadSeconds();
        for (const Asker& a : level.askers) sum += OursClosest(level, a);
        const double t1 = ThreadSeconds();
        for (const Asker& a : level.askers) sum -= PeerClosest(tree, a, found);
        const double t2 = ThreadSeconds();
        ours += t1 - t0;
        peer += t2 - t1;
    }
    benchmark::DoNotOptimize(sum);
    state.counters["valid_points"] = static_cast<double>(level.Points().ValidPoints().size());
    state.counters["mismatches"] = mismatches;
    state.counters["ours_s"] = ours / static_cast<double>(state.iterations());
    state.counters["rtree_s"] = peer / static_cast<double>(state.iterations());
    state.counters["ratio"] = peer > 0.0 ? ours / peer : 0.0;
    if (mismatches) state.SkipWithError("the closest points differ");
}
BENCHMARK(BM_ClosestValidBesideRTree)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
