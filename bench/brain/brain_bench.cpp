// Brains running one 40-command map script, with an idle and an animation
// between its runs, through AIController::AIUpdate, beside the same
// programs as Boost.Context fibers: each frame the peer resumes as many
// fibers as the round robin gave full updates, and each resume does the
// same work (one script command through ScriptComplete, or the idle or
// animation step) and the same sight query a full brain update makes: the
// four rays from its NPC's eyes to the player, batched through the same
// collision calls against the same scene. The counter "ratio" is our time
// over the peer's; "ratio_peer_without_sight" is our time over the peer's
// resumes without the sight rays. The Scale benchmark reports our time per
// frame for 256 and 1,023 NPCs.
#include <benchmark/benchmark.h>

#include <boost/context/fiber.hpp>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <vector>

#include "bench/LevelWorld.h"
#include "Components/EntityLibs/Collisionable.h"
#include "Components/EntityLibs/EntityFactory.h"
#include "collision/RayCast.h"
#include "game/ai/AIController.h"
#include "game/ai/AIMath.h"
#include "game/ai/AINPC.h"
#include "game/flow/Game.h"
#include "game/player/Player.h"
#include "tools/lib/ScriptWriter.h"
#include "world/PersistData.h"
#include "world/World.h"

namespace ctx = boost::context;

namespace {

// 40 commands: level flags set and cleared, an idle and an animation, and
// the restart (command 20) at the end.
std::vector<int> Script() {
    tools::ScriptWriter w;
    for (int i = 0; i < 19; ++i) w.SetLevelFlag(i % 8).Op(11).Int(i % 8);
    w.Op(6).Float(0.0f);
    w.Op(20);
    return w.End();
}

// The brain's NPC: the idle and animation commands push their brain
// instructions and the restart sets the running script's restart flag, as
// the brain's script commands do.
class BenchNPC : public ENTITYVEXAAINPC {
public:
    static inline long commands = 0;
    bool IsEnemy() override { return true; }
    bool ScriptCommandCallback(ScriptCommandCallbackObject* c) override {
        ++commands;
        if (!brain) return true;
        switch (c->opcode) {
        case 6: {
            auto* anim = new BrainInstructionPlayAnim(7, 1);
            brain->PushBrainInstruction(anim);
            auto* idle = new BrainInstruction(BIK_IDLE);
            idle->timer.duration = 0.0001f;
            brain->PushBrainInstruction(idle);
            return true;
        }
        case 20:
            if (brain->GetCurrentInstruction()) brain->GetCurrentInstruction()->SetFlag(9);
            return true;
        default:
            return ENTITYVEXAAINPC::ScriptCommandCallback(c);
        }
    }
    int Init() {
        MyInit();
        return 1;
    }
    int Rest() {
        for (;;)
            if (SleepInState() >= 0) return 1;
    }
    void Despatch(int state, bool isTrigger) override {
        static int (BenchNPC::*const kStates[])() = {&BenchNPC::FlagScriptScheduleManager, &BenchNPC::RunScript,
                                                     &BenchNPC::FlagScriptExecutionManager, &BenchNPC::Init,
                                                     &BenchNPC::Rest};
        DespatchStates(this, state, isTrigger, kStates, -3);
    }
};

// The peer's entity: the same script read by the same ScriptComplete, and
// the sight query of the NPC it stands for.
class PeerStrat : public ENTITYsentient {
public:
    static inline bool sight = true;
    BenchNPC* watcher = nullptr;
    Collision::MRayObject* rays[4] = {};
    int seen = -1; // the last answer: bit k set when ray k reached the player
    ~PeerStrat() override {
        for (Collision::MRayObject*& r : rays) FreeRay(r);
    }
    // What a full brain update asks of the collision for its target: the
    // four aims at the player's head from the NPC's eyes, one batch, the
    // nearest hit of each ray compared with the player.
    void Sight() {
        ENTITYVEXAPlayer* player = ThePlayer[0];
        if (!player || !watcher) return;
        MathLib::Vec3f from = watcher->matrix.row[3].Xyz();
        from.y += 160.0f;
        const MathLib::Vec3f f = FlattenAndNormalise(watcher->matrix.row[2].Xyz());
        const MathLib::Vec3f side = FlattenAndNormalise({-f.z, 0.0f, f.x});
        MathLib::Vec3f head = player->GetHeadPos();
        head.y -= 65.0f;
        const MathLib::Vec3f aim[4] = {head + MathLib::Vec3f{0, 20.0f, 0}, head - MathLib::Vec3f{0, 20.0f, 0},
                                       head + side * 20.0f, head - side * 20.0f};
        const unsigned short ignore = static_cast<ENTITYcollisionable*>(watcher)->collisionId;
        for (int k = 0; k < 4; ++k) SubmitBatchRayCast(from, aim[k], 9, ignore, 0x204000, rays[k]);
        BatchRayCast();
        int mask = 0;
        for (int k = 0; k < 4; ++k) {
            Collision::MRayObjRec* hit = GetRayCastResult(rays[k]);
            if (hit && hit->object && hit->object->userKind == 1 &&
                hit->object->userData == static_cast<Entity*>(player))
                mask |= 1 << k;
        }
        seen = mask;
    }
    bool ScriptCommandCallback(ScriptCommandCallbackObject* c) override {
        ++commands;
        if (c->opcode == 6 || c->opcode == 20) return true;
        return ENTITYsentient::ScriptCommandCallback(c);
    }
    bool Load() { return LoadScript(0); }
    static inline long commands = 0;
    void Despatch(int, bool) override {}
};

EntityFactoryOf<BenchNPC> benchNPCs{"BenchNPC", "ENTITYVEXAAINPC", 0, 0};
EntityFactoryOf<PeerStrat> peerStrats{"PeerStrat", "ENTITYsentient", 0, 0};

// A world with a player, `count` brains and `count` peer strats.
struct Bench {
    std::unique_ptr<BrondelsWorld> world;
    std::vector<std::unique_ptr<PersistData>> records;
    std::vector<BenchNPC*> npcs;
    std::vector<PeerStrat*> peers;
    std::vector<ctx::fiber> fibers;

    Bench(int count, bool withPeers) {
        Game::ClearPlayers();
        Game::CreateFromGameInfo();
        world = std::make_unique<BrondelsWorld>();
        world->WorldStart();
        theWorld = world.get();
        world->GetWorldMap().SetNumLevelFlags(16);
        theEntityList.AddFactoryList([] { return 3; },
                                     [](int i) -> EntityFactory* {
                                         return i == 0   ? static_cast<EntityFactory*>(&benchNPCs)
                                                : i == 1 ? static_cast<EntityFactory*>(&peerStrats)
                                                         : &MainplayerFactoryBase;
                                     });
        // The NPCs stand on a grid 300 apart facing away from the player, as
        // a level spreads them (stacked on one point, every sight ray would
        // pass through every NPC's collision).
        auto add = [&](const char* cls, float x, float z) {
            auto r = std::make_unique<PersistData>();
            r->classId = EntityClassIDFromName(cls);
            r->matrix.row[3].x = x;
            r->matrix.row[3].z = z;
            r->scripts = {Script()};
            r->deferred = 1;
            records.push_back(std::move(r));
        };
        add("Mainplayer", -1750.0f, -2650.0f);
        for (int i = 0; i < count; ++i)
            add("BenchNPC", 300.0f * static_cast<float>(i % 32), 300.0f * static_cast<float>(i / 32));
        if (withPeers)
            for (int i = 0; i < count; ++i) add("PeerStrat", 0.0f, 0.0f);
        std::vector<PersistData*> raw;
        for (auto& r : records) raw.push_back(r.get());
        WorldMap& map = world->GetWorldMap();
        map.SetRecords(raw);
        for (int i = 0; i < static_cast<int>(raw.size()); ++i) map.CreateWorldEntity(i);
        for (int i = 1; i <= count; ++i)
            npcs.push_back(static_cast<BenchNPC*>(world->GetEntityFromWorld(map.VerifyEntityInstantiated(i))));
        for (int i = count + 1; withPeers && i <= 2 * count; ++i) {
            auto* p = static_cast<PeerStrat*>(world->GetEntityFromWorld(map.VerifyEntityInstantiated(i)));
            p->Load();
            p->watcher = npcs[static_cast<size_t>(i - count - 1)];
            for (Collision::MRayObject*& r : p->rays) r = GetRay();
            peers.push_back(p);
        }
        world->Run(1.0f / 60.0f); // the NPCs initialise, the player is known
        for (BenchNPC* n : npcs) {
            n->brain->StartScript(0);
            // The body plays what PlayAnim asks and reports it finished.
            n->currentMovement = 11;
            n->animation = 7;
            n->animationStatus = 3;
        }
        for (PeerStrat* p : peers) fibers.push_back(Fiber(p));
    }
    ~Bench() {
        fibers.clear();
        benchworld::QuitLevelWorld(world);
    }
    // One program: each resume runs one command; the idle and the
    // animation after command 6 take two resumes each, as their brain
    // instructions take two full updates. Every resume makes the sight
    // query, as every full brain update does.
    static ctx::fiber Fiber(PeerStrat* p) {
        return ctx::fiber([p](ctx::fiber&& back) {
            for (;;) {
                const int op = p->scriptCursor.AtEnd() ? -1 : p->scriptCursor.Peek();
                const int r = p->ScriptComplete();
                if (PeerStrat::sight) p->Sight();
                back = std::move(back).resume();
                if (op == 6)
                    for (int extra = 0; extra < 4; ++extra) {
                        if (PeerStrat::sight) p->Sight();
                        back = std::move(back).resume();
                    }
                if (r == -1) p->Load();
            }
            return std::move(back);
        });
    }
};

// This thread's processor time in seconds: both sides run on this thread,
// and a loaded machine's other work is left out of either.
double ThreadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The world clock moves 1/60 s a frame. The frames are timed as one block,
// as the peer's resumes are (a clock read per frame would cost about as much
// as the peer's whole frame).
double OursFrames(Bench& b, int frames, int& fullUpdates) {
    const double t0 = ThreadSeconds();
    for (int f = 0; f < frames; ++f) {
        b.world->gameTime += 1.0f / 60.0f;
        TheAIController->AIUpdate();
    }
    const double t = ThreadSeconds() - t0;
    fullUpdates = frames * 2; // two brains in action a frame in the enemy list
    return t;
}

double PeerFrames(Bench& b, int resumes, size_t& next) {
    const double t0 = ThreadSeconds();
    for (int i = 0; i < resumes; ++i) {
        ctx::fiber& f = b.fibers[next];
        f = std::move(f).resume();
        next = (next + 1) % b.fibers.size();
    }
    return ThreadSeconds() - t0;
}

// True once the NPC's brain has cast its sight rays.
bool Aimed(BenchNPC* n) {
    const Collision::MRayObject* r = n->brain ? n->brain->rays[1] : nullptr;
    return r && (r->start.x != r->end.x || r->start.y != r->end.y || r->start.z != r->end.z);
}

// Bits 58 to 61 of an NPC's flags: the aims its last full update saw.
int SeenAims(BenchNPC* n) {
    int mask = 0;
    for (int k = 0; k < 4; ++k)
        if (n->flags.IsFlagSet(58 + k)) mask |= 1 << k;
    return mask;
}

void BM_BrainRatio(benchmark::State& state) {
    Bench b(256, true);
    BenchNPC::commands = PeerStrat::commands = 0;
    const Collision::MCollisionMgr& collision = Collision::WorldCollisionMgr();
    double ours = 0, peer = 0, peerWithoutSight = 0;
    long peerCommands = 0;
    std::uint64_t oursRays = 0, peerRays = 0;
    size_t next = 0, nextWithoutSight = 0;
    for (auto _ : state) {
        int full = 0;
        std::uint64_t r0 = collision.RaysCast();
        ours += OursFrames(b, 60, full);
        const std::uint64_t r1 = collision.RaysCast();
        oursRays += r1 - r0;
        const long c0 = PeerStrat::commands;
        PeerStrat::sight = true;
        peer += PeerFrames(b, full, next);
        peerRays += collision.RaysCast() - r1;
        peerCommands += PeerStrat::commands - c0;
        // The same resumes again without the sight rays (the old figure),
        // timed on their own.
        PeerStrat::sight = false;
        peerWithoutSight += PeerFrames(b, full, nextWithoutSight);
    }
    PeerStrat::sight = true;
    // The same work on both sides: as many script commands run and as many
    // sight rays cast, and the same answers from them.
    state.counters["ours_commands"] = static_cast<double>(BenchNPC::commands);
    state.counters["peer_commands"] = static_cast<double>(peerCommands);
    state.counters["ours_sight_rays"] = static_cast<double>(oursRays);
    state.counters["peer_sight_rays"] = static_cast<double>(peerRays);
    int compared = 0, differing = 0;
    for (PeerStrat* p : b.peers) {
        if (p->seen < 0 || !Aimed(p->watcher)) continue;
        ++compared;
        if (p->seen != SeenAims(p->watcher)) ++differing;
    }
    state.counters["sight_answers_compared"] = compared;
    state.counters["sight_answers_differing"] = differing;
    if (std::labs(BenchNPC::commands - peerCommands) > 2 + BenchNPC::commands / 100)
        state.SkipWithError("the two sides ran different numbers of script commands");
    else if (oursRays != peerRays)
        state.SkipWithError("the two sides cast different numbers of sight rays");
    else if (differing != 0)
        state.SkipWithError("the two sides' sight rays gave different answers");
    const double n = static_cast<double>(state.iterations());
    state.counters["ours_s"] = ours / n;
    state.counters["peer_s"] = peer / n;
    state.counters["peer_without_sight_s"] = peerWithoutSight / n;
    state.counters["ratio"] = peer > 0.0 ? ours / peer : 0.0;
    state.counters["ratio_peer_without_sight"] = peerWithoutSight > 0.0 ? ours / peerWithoutSight : 0.0;
}
BENCHMARK(BM_BrainRatio)->Unit(benchmark::kMillisecond);

void BM_Scale(benchmark::State& state) {
    Bench b(static_cast<int>(state.range(0)), false);
    double ours = 0;
    for (auto _ : state) {
        int full = 0;
        ours += OursFrames(b, 60, full);
    }
    state.counters["ms_per_frame"] = ours * 1000.0 / 60.0 / static_cast<double>(state.iterations());
}
// The entity table holds 1,024 entities, one of them the player.
BENCHMARK(BM_Scale)->Arg(256)->Arg(1023)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
