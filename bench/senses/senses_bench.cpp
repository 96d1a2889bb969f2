// Sight and line of fire for 256 NPC -> target pairs a frame: each pair's
// four rays from the NPC's eye to the target's head, chest and two sides
// (1,024 segments), submitted as one batch and run together as the brain
// does, beside Bullet's btCollisionWorld::rayTest on the same segments
// against the same triangles (the demo level, and 100,000 scattered
// triangles). Counters: ours / Bullet time ("ratio") and the nearest hits
// whose distances differ by more than 0.01. The Scale benchmark reports the
// AI's own per-frame work apart: sight, the line-of-fire test and the body
// step (state machine and animation step) of every NPC, in ms a frame;
// ScaleWithPaths adds the path manager's ten search steps a frame.
#include <benchmark/benchmark.h>

#include <btBulletCollisionCommon.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

#include <chrono>
#include <ctime>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "bench/LevelWorld.h"
#include "Components/EntityLibs/EntityFactory.h"
#include "bench/NavGraph.h"
#include "bench/BulletMeshWorld.h"
#include "collision/CollFile.h"
#include "collision/Collision.h"
#include "collision/CollisionCache.h"
#include "collision/RayCast.h"
#include "game/ai/AIController.h"
#include "game/ai/AINPC.h"
#include "game/ai/Path.h"
#include "game/flow/Game.h"
#include "game/player/Player.h"
#include "tools/lib/CollisionWriter.h"
#include "tools/lib/DemoCollision.h"
#include "world/PersistData.h"
#include "world/World.h"

using namespace Collision;

namespace {

constexpr int kPairs = 256;
constexpr int kRaysPerPair = 4;

struct Scene {
    TriTree tree;
    BTree btree;
    std::unique_ptr<MCollisionMgr> mgr;
    std::vector<MRayObject*> rays;
    std::vector<std::pair<V3, V3>> segments;
    BulletMeshWorld bullet;
};

// The four aim points of a target seen from an eye, as the brain takes them
// for a player: the head lowered by 65, 20 above and below it, and 20 to
// each side across the line of sight.
void AddPair(Scene& s, V3 eye, V3 head) {
    const V3 chest{head.x, head.y - 65.0f, head.z};
    V3 side{-(head.z - eye.z), 0.0f, head.x - eye.x};
    const float len = std::sqrt(side.x * side.x + side.z * side.z);
    side = len > 0.0f ? V3{side.x / len * 20.0f, 0.0f, side.z / len * 20.0f} : V3{20.0f, 0.0f, 0.0f};
    const V3 aims[kRaysPerPair] = {{chest.x, chest.y + 20.0f, chest.z},
                                   {chest.x, chest.y - 20.0f, chest.z},
                                   {chest.x + side.x, chest.y, chest.z + side.z},
                                   {chest.x - side.x, chest.y, chest.z - side.z}};
    for (const V3& a : aims) s.segments.push_back({eye, a});
}

std::unique_ptr<Scene> MakeScene(const std::vector<tools::ColTri>& tris, float lo, float hi, float eyeLo,
                                 float eyeHi, unsigned seed, unsigned leaf) {
    SetCollisionScale(100.0);
    auto s = std::make_unique<Scene>();
    tools::Bytes bytes;
    std::string err;
    tools::TriTreeOptions opt;
    opt.leafTriangles = leaf;
    if (!tools::WriteTriTree(tris, bytes, err, opt)) return nullptr;
    ByteCursor in(bytes.data(), bytes.size());
    if (!ReadTriTree(in, s->tree)) return nullptr;
    if (!LoadBTree(s->tree, s->btree)) return nullptr;
    s->mgr = std::make_unique<MCollisionMgr>(nullptr, nullptr);
    MColObject* o = s->mgr->New_MColObject();
    o->btree = &s->btree;
    o->iAm = 0x2F;
    o->ownerId = 1;
    o->SignalStateHasChanged();
    s->mgr->SetObjDisposition(o, MCollisionMgr::PASSIVE_TREE);
    for (int i = 0; i < kPairs * kRaysPerPair; ++i) {
        MRayObject* r = s->mgr->New_MRayObject();
        r->flags |= RAY_MANUAL;
        s->rays.push_back(r);
    }
    // Bullet: the same triangles as one static mesh object of a world.
    s->bullet.Build(s->tree);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(lo, hi), h(eyeLo, eyeHi);
    for (int i = 0; i < kPairs; ++i) {
        const V3 eye{u(rng), h(rng), u(rng)};
        const V3 head{u(rng), h(rng), u(rng)};
        AddPair(*s, eye, head);
    }
    return s;
}

// The nearest front-facing hit, as our rays report it.
struct Closest : btCollisionWorld::ClosestRayResultCallback {
    Closest(const btVector3& from, const btVector3& to) : ClosestRayResultCallback(from, to) {
        m_flags = btTriangleRaycastCallback::kF_FilterBackfaces;
    }
};

void RunSenses(benchmark::State& state, Scene* s) {
    if (!s) {
        state.SkipWithError("scene could not be built");
        return;
    }
    double oursTime = 0, bulletTime = 0;
    std::int64_t differ = 0;
    std::vector<float> ours(s->segments.size()), theirs(s->segments.size());
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        for (size_t i = 0; i < s->segments.size(); ++i) {
            const V3 a = s->segments[i].first, b = s->segments[i].second;
            // 0x200000: every cast tests afresh.
            SubmitBatchRayCastOn(*s->mgr, MathLib::Vec3f{a.x, a.y, a.z}, MathLib::Vec3f{b.x, b.y, b.z}, 0x2F, 0,
                                 0x200000 | 0xFFFF, s->rays[i]);
        }
        s->mgr->BatchForceCollideRays();
        for (size_t i = 0; i < s->segments.size(); ++i) {
            const MRayObjRec* h = GetRayCastResultOf(s->rays[i]);
            ours[i] = h ? h->contact.depth : -1.0f;
        }
        auto t1 = std::chrono::steady_clock::now();
        for (size_t i = 0; i < s->segments.size(); ++i) {
            const V3 a = s->segments[i].first, b = s->segments[i].second;
            const btVector3 from(a.x, a.y, a.z), to(b.x, b.y, b.z);
            Closest cb(from, to);
            s->bullet.world->rayTest(from, to, cb);
            theirs[i] = cb.hasHit() ? cb.m_closestHitFraction * Len(b - a) : -1.0f;
        }
        auto t2 = std::chrono::steady_clock::now();
        oursTime += std::chrono::duration<double>(t1 - t0).count();
        bulletTime += std::chrono::duration<double>(t2 - t1).count();
        benchmark::DoNotOptimize(ours.data());
        benchmark::DoNotOptimize(theirs.data());
    }
    std::int64_t hits = 0;
    for (size_t i = 0; i < ours.size(); ++i) {
        hits += ours[i] >= 0;
        if ((ours[i] < 0) != (theirs[i] < 0) || std::fabs(ours[i] - theirs[i]) > 0.01f) ++differ;
    }
    state.counters["segments"] = double(s->segments.size());
    state.counters["hits"] = double(hits);
    state.counters["ratio"] = bulletTime > 0 ? oursTime / bulletTime : 0.0; // ours / Bullet time
    state.counters["hits_differing"] = double(differ);
    if (differ) state.SkipWithError("the two sides found different hits");
}

void BM_SensesDemoLevel(benchmark::State& state) {
    // Eyes and heads between knee and head height inside the walled floor.
    static std::unique_ptr<Scene> s = MakeScene(tools::DemoLevelTriangles("1-01"), -2900, 2900, 60, 200, 21, 2);
    RunSenses(state, s.get());
}
BENCHMARK(BM_SensesDemoLevel)->Unit(benchmark::kMicrosecond);

void BM_SensesScatteredScene(benchmark::State& state) {
    static std::unique_ptr<Scene> s = [] {
        std::mt19937 rng(43);
        std::uniform_real_distribution<float> pos(-10000, 10000), off(-60, 60);
        std::vector<tools::ColTri> tris(100000);
        for (tools::ColTri& t : tris) {
            const float c[3] = {pos(rng), pos(rng), pos(rng)};
            for (auto& v : t.v)
                for (int a = 0; a < 3; ++a) v[a] = c[a] + off(rng);
            t.id = 1;
        }
        return MakeScene(tris, -10000, 10000, -10000, 10000, 22, 8);
    }();
    RunSenses(state, s.get());
}
BENCHMARK(BM_SensesScatteredScene)->Unit(benchmark::kMicrosecond);

// ---- the AI's own work a frame ----

class SensesNPC : public ENTITYVEXAAINPC {
public:
    bool IsEnemy() override { return true; }
    bool IsFriendly() override { return false; }
    int Init() {
        MyInit();
        return 1;
    }
    int Rest() {
        for (;;)
            if (SleepInState() >= 0) return 1;
    }
    void Despatch(int state, bool isTrigger) override {
        static int (SensesNPC::*const kStates[])() = {&SensesNPC::FlagScriptScheduleManager, &SensesNPC::RunScript,
                                                      &SensesNPC::FlagScriptExecutionManager, &SensesNPC::Init,
                                                      &SensesNPC::Rest};
        DespatchStates(this, state, isTrigger, kStates, -3);
    }
};
EntityFactoryOf<SensesNPC> sensesNPCs{"SensesNPC", "ENTITYVEXAAINPC", 0, 0};

// A world on the demo level's floor with a player and `count` NPCs around
// it, facing it.
struct AIWorld {
    std::unique_ptr<BrondelsWorld> world;
    std::vector<std::unique_ptr<PersistData>> records;
    std::vector<SensesNPC*> npcs;
    Entity* player = nullptr;

    explicit AIWorld(int count) {
        Game::ClearPlayers();
        Game::CreateFromGameInfo();
        world = std::make_unique<BrondelsWorld>();
        world->WorldStart();
        theWorld = world.get();
        tools::Bytes floor;
        std::string error;
        if (tools::DemoLevelCollisionFile("1-01", floor, error) &&
            LoadCollisionFileBytes("1-01.geocol", floor.data(), floor.size()))
            world->RegisterCollisionInformation("1-01.geocol");
        theEntityList.AddFactoryList([] { return 2; },
                                     [](int i) -> EntityFactory* {
                                         return i == 0 ? static_cast<EntityFactory*>(&sensesNPCs)
                                                       : &MainplayerFactoryBase;
                                     });
        std::mt19937 rng(5);
        std::uniform_real_distribution<float> u(-2500, 2500);
        auto add = [&](const char* cls, float x, float z) {
            auto r = std::make_unique<PersistData>();
            r->classId = EntityClassIDFromName(cls);
            r->matrix.row[3] = MathLib::Vec4f{x, 0.0f, z, 1.0f};
            r->deferred = 1;
            records.push_back(std::move(r));
        };
        add("Mainplayer", 0, 0);
        for (int i = 0; i < count; ++i) add("SensesNPC", u(rng), u(rng));
        std::vector<PersistData*> raw;
        for (auto& r : records) raw.push_back(r.get());
        WorldMap& map = world->GetWorldMap();
        map.SetRecords(raw);
        for (int i = 0; i < static_cast<int>(raw.size()); ++i) map.CreateWorldEntity(i);
        player = world->GetEntityFromWorld(map.VerifyEntityInstantiated(0));
        for (int i = 1; i <= count; ++i)
            npcs.push_back(static_cast<SensesNPC*>(world->GetEntityFromWorld(map.VerifyEntityInstantiated(i))));
        world->Run(1.0f / 60.0f);
        for (SensesNPC* n : npcs) {
            const MathLib::Vec3f p = n->matrix.row[3].Xyz();
            const float len = std::sqrt(p.x * p.x + p.z * p.z);
            if (len > 0) n->matrix.row[2] = MathLib::Vec4f{-p.x / len, 0, -p.z / len, 0};
            n->requestedMovement = 2;
        }
    }
    // One frame of every NPC's senses and state machine: its look, a shot
    // check at the player from head height, then its state machine.
    void SenseAndThink() {
        for (SensesNPC* n : npcs) {
            if (!n->brain) continue;
            n->brain->ClearFlag(98);
            n->brain->Look();
            n->brain->CanShootTargetFromPoint(player->id, n->matrix.row[3].Xyz() + MathLib::Vec3f{0, 150, 0});
            n->NPCStateMachine();
        }
    }
    ~AIWorld() {
        world->UnregisterCollisionInformation();
        benchworld::QuitLevelWorld(world);
        ClearCollisionData();
    }
};

void BM_Scale(benchmark::State& state) {
    AIWorld w(static_cast<int>(state.range(0)));
    double t = 0;
    int frames = 0;
    for (auto _ : state) {
        w.world->gameTime += 1.0f / 60.0f;
        const auto t0 = std::chrono::steady_clock::now();
        w.SenseAndThink();
        t += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        ++frames;
    }
    state.counters["ms_per_frame"] = frames ? t * 1000.0 / frames : 0.0;
}
// The entity table holds 1,024 entities, one of them the player.
BENCHMARK(BM_Scale)->Arg(256)->Arg(1023)->Unit(benchmark::kMillisecond);

double ThreadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The same frame for 64 NPCs, beside the path manager's ten search steps a
// frame shared by four searches kept running over a 1,000-node maze (a
// finished one is replaced, outside the timing). Processor time of this
// thread, in ms a frame.
void BM_ScaleWithPaths(benchmark::State& state) {
    AIWorld w(static_cast<int>(state.range(0)));
    if (!ThePathManager) {
        state.SkipWithError("no path manager");
        return;
    }
    const std::vector<WorldMapNavNode> nodes = benchgraph::MakeRectilinearNavGraph(1000);
    w.world->GetWorldMap().SetNavNodes(nodes);
    std::mt19937 rng(3);
    std::vector<std::unique_ptr<Path>> paths(4);
    double t = 0;
    int frames = 0;
    long steps = 0;
    for (auto _ : state) {
        for (size_t k = 0; k < paths.size(); ++k) {
            if (paths[k] && paths[k]->GetStatus() == PATH_SEARCHING) continue;
            paths[k].reset();
            const MathLib::Vec3f from = nodes[rng() % nodes.size()].position;
            const MathLib::Vec3f to = nodes[rng() % nodes.size()].position;
            paths[k] = std::make_unique<Path>(-1 - static_cast<int>(k), from, to);
        }
        int before = 0;
        for (const auto& p : paths) before += p->Steps();
        w.world->gameTime += 1.0f / 60.0f;
        const double t0 = ThreadSeconds();
        w.SenseAndThink();
        ThePathManager->PathManagerUpdate();
        t += ThreadSeconds() - t0;
        for (const auto& p : paths) steps += p->Steps();
        steps -= before;
        ++frames;
    }
    paths.clear();
    state.counters["ms_per_frame"] = frames ? t * 1000.0 / frames : 0.0;
    state.counters["path_steps_per_frame"] = frames ? static_cast<double>(steps) / frames : 0.0;
}
BENCHMARK(BM_ScaleWithPaths)->Arg(64)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
