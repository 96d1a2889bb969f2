// One frame of the level's target controller with N characters listed (a
// third each hostile, passive and friendly, spread over a 6000-unit square
// around two agents): list maintenance, both agents' target requests with
// their line-of-sight rays, a friendly-in-line query and a room watch.
// The peer is a reference chooser that builds its candidate order by
// inserting each one literally (before the first entry strictly further,
// gang leaders appended), then picks with the same passes; both choose for
// the same requests and the choices are compared equal before timing. The
// counter "ratio" is our processor time over the reference's; run at N = 64
// and 256 to read the scale (the target: 256 at most 5 times 64).
#include <benchmark/benchmark.h>

#include <ctime>
#include <list>
#include <memory>
#include <random>
#include <vector>

#include "Components/EntityLibs/EntityFactory.h"
#include "game/agents/TargetController.h"
#include "game/flow/Game.h"
#include "world/World.h"

namespace {

// A character to list: an entity with flags and a place only.
class BenchTargetEntity : public Entity {};
// Listed with the world's factories in BenchScene's constructor, which then spawns it by the name
// given here.
constinit EntityFactoryOf<BenchTargetEntity> BenchTargetFactory{"BenchTarget", "Entity", 0, 0};

// Builds the globals a level needs and takes them down again. The benchmark function makes a fresh
// scene on each call, so the destructor has to leave those globals empty for the next constructor.
struct BenchScene {
    std::unique_ptr<BrondelsWorld> world;
    TargetController* tc = nullptr;
    std::vector<Entity*> agents;
    std::vector<Entity*> characters;

    explicit BenchScene(int n) {
        Game::ClearPlayers();
        Game::CreateFromGameInfo();
        world = std::make_unique<BrondelsWorld>();
        world->WorldStart();
        theWorld = world.get();
        // The first lambda gives the number of factories, the second maps an index to one. Both
        // are added before the first spawn, since the scene looks up both classes by name.
        theEntityList.AddFactoryList([] { return 2; }, [](int i) -> EntityFactory* {
            return i == 0 ? static_cast<EntityFactory*>(&BenchTargetFactory) : &TargetControllerFactoryBase;
        });
        // A fixed seed, so that runs at the same N place the characters alike and their figures
        // can be compared.
        std::mt19937 rng(69);
        std::uniform_real_distribution<float> coord(-3000.0f, 3000.0f);
        auto make = [this](MathLib::Vec3f at) {
            Entity* e = world->GetEntityFromWorld(world->WORLDSpawnEntity(EntityClassIDFromName("BenchTarget"), -1, nullptr));
            e->matrix.row[3] = MathLib::Vec4f{at.x, at.y, at.z, 1};
            return e;
        };
        for (int a = 0; a < 2; ++a) {
            agents.push_back(make(MathLib::Vec3f{a == 0 ? -100.0f : 100.0f, 0, 0}));
            agents.back()->flagsA |= 0x400000u;
            world->WORLDAddToWorldGroup(agents.back()->id, GetWorldGroupForAgent(a == 0 ? AGENT_SNIPER : AGENT_TECH));
        }
        for (int i = 0; i < n; ++i) {
            // Braces evaluate left to right, so x is drawn before z.
            Entity* e = make(MathLib::Vec3f{coord(rng), 0, coord(rng)});
            // Remainder 0 is hostile, 1 passive with no flag, and 2 friendly with the agents' own
            // flag. N = 64 gives 22, 21 and 21.
            e->flagsA |= i % 3 == 0 ? 0x4000u : i % 3 == 2 ? 0x400000u : 0u;
            // Leaders fall in all three kinds: of 0, 17, 34 and 51 at N = 64, 0 and 51 are
            // hostile, 17 friendly and 34 passive.
            if (i % 17 == 0) world->WORLDAddToWorldGroup(e->id, "GANG_LEADER");
            characters.push_back(e);
        }
        tc = dynamic_cast<TargetController*>(
            world->GetEntityFromWorld(world->WORLDSpawnEntity(EntityClassIDFromName("TargetController"), -1, nullptr)));
        for (Entity* e : agents) world->WORLDAddToWorldGroup(e->id, "WORLD_TARGETS");
        for (Entity* e : characters) world->WORLDAddToWorldGroup(e->id, "WORLD_TARGETS");
        tc->MaintainTargetLists();
        // Starts the watch that CheckAggressivesClear looks at in the timed loop.
        tc->BeginClearAggressives(agents[0]->id);
    }
    // The level quits while theWorld still points to it, and the factory list is cleared only
    // after the world is gone.
    ~BenchScene() {
        world->WorldLevelQuit();
        theWorld = nullptr;
        world.reset();
        theEntityList.Clear();
        delete Game::Instance();
        Game::ClearPlayers();
    }
};

// The reference: the candidate order by literal insertion.
int ReferenceChoice(TargetController& tc, int agentId, int current, int preferred, float range, float view,
                    int passive, int coneOnly) {
    Entity* agent = theWorld->GetEntityFromWorld(agentId);
    // Only the first three lists supply candidates. An id found in the fourth gets category 3,
    // which no pass below matches, so it is never returned as preferred or current.
    std::vector<TargetController::TargetInfo> infos[4];
    tc.GetTargetLists(agent, infos);
    LOSInfo los{0x200, MathLib::Vec3f{0, 0, 0}, 1};
    auto visible = [agentId, &los](int t) { return Entity::EntityToEntityVisibility(agentId, t, &los); };
    auto categoryOf = [&infos](int t) {
        for (int c = 0; c < 4; ++c)
            if (t != -1 && TargetController::IsTargetInList(t, infos[c])) return c;
        return -1;
    };
    const int pCat = categoryOf(preferred), cCat = categoryOf(current);
    // An unlisted id costs no ray, because the category is tested first.
    const bool pVis = pCat != -1 && visible(preferred), cVis = cCat != -1 && visible(current);
    std::list<const TargetController::TargetInfo*> bands[3][3];
    for (int c = 0; c < 3; ++c)
        for (const TargetController::TargetInfo& t : infos[c]) {
            int b;
            // Bands are near in view, far in view, and in range but out of view. With range 5000
            // (limit 500000) and view 45, a target at 800 and angle 30 goes to band 1, and at
            // angle 60 to band 2. Band 0 ignores the range, and an angle equal to the view counts
            // as outside.
            if (t.distance < 500.0f && t.viewAngle < view)
                b = 0;
            else if (t.distance >= 500.0f && t.distance < 100.0f * range && t.viewAngle < view)
                b = 1;
            else if (t.distance < 100.0f * range)
                b = 2;
            else
                continue;
            auto& l = bands[c][b];
            if (t.gangLeader) {
                l.push_back(&t);
                continue;
            }
            // Equal distances keep list order, and leaders stay last whatever their distance.
            // Adding 300, 100, a leader at 50 and another 300 gives 100, 300, 300, leader.
            auto at = l.begin();
            while (at != l.end() && !((*at)->gangLeader || (*at)->distance > t.distance)) ++at;
            l.insert(at, &t);
        }
    // Pass 0 takes only ordinary targets and pass 1 only leaders, so a visible ordinary target in
    // the last category still beats a leader in the first.
    for (int pass = 0; pass < 2; ++pass) {
        auto accepts = [&tc, pass](int t) { return (tc.IsGangLeader(t) != 0) == (pass != 0); };
        for (int c = 0; c < 3; ++c) {
            if (c > 0 && passive) break;
            // Preferred, then current, win over the whole of their category; neither is held to
            // the range or the view.
            if (pCat == c && pVis && accepts(preferred)) return preferred;
            if (cCat == c && cVis && accepts(current)) return current;
            for (int b = 0; b < 3; ++b) {
                if (b == 2 && coneOnly == 1) continue;
                // The ray comes last and the search stops at the first hit, so candidates further
                // down cost none.
                for (const TargetController::TargetInfo* t : bands[c][b])
                    if (accepts(t->id) && visible(t->id)) return t->id;
            }
        }
    }
    return -1;
}

// Processor time of this thread alone, so waits and other threads are not counted.
double BenchThreadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void BM_TargetControllerFrame(benchmark::State& state) {
    BenchScene scene(static_cast<int>(state.range(0)));
    TargetController& tc = *scene.tc;
    const int a0 = scene.agents[0]->id, a1 = scene.agents[1]->id;
    int mismatches = 0;
    // Eight comparisons: two agents with different range and view, under the four settings of
    // passive and cone.
    for (int passive : {0, 1})
        for (int cone : {0, 1}) {
            mismatches += tc.FindAgentTarget(a0, -1, -1, 10000, 90, -1, passive, cone) !=
                          ReferenceChoice(tc, a0, -1, -1, 10000, 90, passive, cone);
            mismatches += tc.FindAgentTarget(a1, -1, -1, 5000, 45, -1, passive, cone) !=
                          ReferenceChoice(tc, a1, -1, -1, 5000, 45, passive, cone);
        }
    double ours = 0, peer = 0;
    long sum = 0;
    float angle = 0, distance = 0;
    for (auto _ : state) {
        const double t0 = BenchThreadSeconds();
        tc.MaintainTargetLists();
        sum += tc.FindAgentTarget(a0, -1, -1, 10000, 90, -1, 0, 0);
        sum += tc.FindAgentTarget(a1, -1, -1, 5000, 45, -1, 0, 0);
        sum += tc.GetFriendlyInLineOfFire(MathLib::Vec3f{0, 0, 0}, MathLib::Vec3f{2000, 0, 2000}, angle, distance);
        tc.CheckAggressivesClear();
        const double t1 = BenchThreadSeconds();
        // The reference's half repeats the maintenance, the friendly query and the watch, so the
        // ratio compares whole frames that differ only in the chooser.
        tc.MaintainTargetLists();
        // Subtracting cancels equal answers and keeps the results in use, so the calls cannot be
        // dropped.
        sum -= ReferenceChoice(tc, a0, -1, -1, 10000, 90, 0, 0);
        sum -= ReferenceChoice(tc, a1, -1, -1, 5000, 45, 0, 0);
        sum -= tc.GetFriendlyInLineOfFire(MathLib::Vec3f{0, 0, 0}, MathLib::Vec3f{2000, 0, 2000}, angle, distance);
        tc.CheckAggressivesClear();
        const double t2 = BenchThreadSeconds();
        ours += t1 - t0;
        peer += t2 - t1;
    }
    benchmark::DoNotOptimize(sum);
    state.counters["mismatches"] = mismatches;
    state.counters["ours_s"] = ours / static_cast<double>(state.iterations());
    state.counters["reference_s"] = peer / static_cast<double>(state.iterations());
    state.counters["ratio"] = peer > 0.0 ? ours / peer : 0.0;
    if (mismatches) state.SkipWithError("the choices differ from the reference's");
}
// The time the library reports covers both halves of an iteration; for the scale, compare ours_s
// between the two sizes.
BENCHMARK(BM_TargetControllerFrame)->Arg(64)->Arg(256)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
