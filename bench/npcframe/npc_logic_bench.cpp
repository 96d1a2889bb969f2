// The NPCs' logic per frame, apart from their animation step: armed enemies
// of the ten enemy kinds, made from map records written with the project's
// map writer, stand on a grid facing a player stand-in; each frame is the
// world's step (the AI controller's round robin, every NPC's strat and state
// machine, its gun and the collision pass), with no body models so no
// animation step runs; the shots the step's overlay fire would take are
// fired after each frame. BM_NPCLogicScale reports ms_per_frame (wall clock)
// and cpu_ms_per_frame (the process's CPU time, steady on a loaded machine)
// over five seconds of game after one of warm-up. Each NPC holds a second entity (its
// gun), so the 1,024-entity table takes at most 511 of them.
#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/LevelWorld.h"
#include "Components/EntityLibs/EntityFactory.h"
#include "GameEntities/HEADERS/BulletGrenade.h"
#include "GameEntities/HEADERS/Gun.h"
#include "game/ai/AIController.h"
#include "game/ai/EnemyNPC.h"
#include "game/ai/NPC_Brondel1.h"
#include "game/ai/NPC_Brondel2.h"
#include "game/ai/NPC_Brondel3.h"
#include "game/ai/NPC_DrugGang1.h"
#include "game/ai/NPC_DrugGang2.h"
#include "game/ai/NPC_DrugGang3.h"
#include "game/ai/NPC_StreetGang1.h"
#include "game/ai/NPC_StreetGang2.h"
#include "game/ai/NPC_StreetGang3.h"
#include "game/ai/NPC_StreetGang4.h"
#include "game/flow/Game.h"
#include "game/player/Player.h"
#include "tools/lib/EntWriter.h"
#include "world/MapFile.h"
#include "world/World.h"

namespace {

constexpr float kDt = 1.0f / 60.0f;

EntityFactory* const kFactories[] = {&MainplayerFactoryBase,     &NPC_StreetGang1FactoryBase, &NPC_StreetGang2FactoryBase,
                                     &NPC_StreetGang3FactoryBase, &NPC_StreetGang4FactoryBase, &NPC_DrugGang1FactoryBase,
                                     &NPC_DrugGang2FactoryBase,   &NPC_DrugGang3FactoryBase,   &NPC_Brondel1FactoryBase,
                                     &NPC_Brondel2FactoryBase,    &NPC_Brondel3FactoryBase,    &GunFactoryBase,
                                     &BulletGrenadeFactoryBase};
constexpr int kNumFactories = sizeof kFactories / sizeof kFactories[0];

const char* const kKinds[] = {"NPC_StreetGang1", "NPC_StreetGang2", "NPC_StreetGang3", "NPC_StreetGang4",
                              "NPC_DrugGang1",   "NPC_DrugGang2",   "NPC_DrugGang3",   "NPC_Brondel1",
                              "NPC_Brondel2",    "NPC_Brondel3"};

// The AI NPC block (header, 13 effects, 5 options) and the enemy block
// (header, two effects, default AI state 1, complies, not a leader, active).
tools::Bytes EnemyBlock() {
    tools::Bytes b;
    tools::AppendWord(b, 0x1234);
    for (int i = 0; i < 13; ++i) {
        tools::AppendWord(b, static_cast<std::uint32_t>(i));
        tools::AppendWord(b, static_cast<std::uint32_t>(100 + i));
    }
    for (int v : {1, 0, 0, 0, 0}) tools::AppendWord(b, static_cast<std::uint32_t>(v));
    tools::AppendWord(b, 0x77);
    for (int w : {1, 7, 2, 8}) tools::AppendWord(b, static_cast<std::uint32_t>(w));
    for (int v : {1, 0, 0, 0}) tools::AppendWord(b, static_cast<std::uint32_t>(v));
    return b;
}

tools::EntEntity Record(const char* className, float x, float z, tools::Bytes block = {}) {
    tools::EntEntity e;
    e.classId = EntityClassIDFromName(className);
    e.instanceName = className;
    e.placement[12] = x;
    e.placement[14] = z;
    e.deferred = 1;
    e.instanceData = std::move(block);
    return e;
}

struct Scene {
    std::unique_ptr<BrondelsWorld> world;
    std::vector<int> enemies;
    int made = 0;

    explicit Scene(int count) {
        Game::ClearPlayers();
        Game::CreateFromGameInfo();
        world = std::make_unique<BrondelsWorld>();
        world->WorldStart();
        theWorld = world.get();
        theEntityList.AddFactoryList([] { return kNumFactories; }, [](int i) { return kFactories[i]; });
        tools::EntMap map;
        map.levelFlags = 16;
        // The player stands 1,500 in front of the grid's middle.
        map.entities.push_back(Record("Mainplayer", 2250.0f, 4000.0f));
        for (int i = 0; i < count; ++i)
            map.entities.push_back(Record(kKinds[i % 10], 300.0f * static_cast<float>(i % 16),
                                          -300.0f * static_cast<float>(i / 16), EnemyBlock()));
        MapFile in("npcs.ent", tools::WriteEnt(map));
        std::string error;
        if (!world->GetWorldMap().Load(&in, "npcs.ent", error)) {
            std::fprintf(stderr, "npc scene: %s\n", error.c_str());
            return;
        }
        for (int i = 0; i <= count; ++i) world->GetWorldMap().CreateWorldEntity(i);
        for (int i = 1; i <= count; ++i)
            if (auto* e = dynamic_cast<ENTITYVEXAEnemyNPC*>(
                    world->GetEntityFromWorld(world->GetWorldMap().VerifyEntityInstantiated(i)))) {
                enemies.push_back(e->id);
                ++made;
            }
        for (int f = 0; f < 60; ++f) Frame();
    }
    // One world frame, then each due shot fired as the animation step's
    // overlay fire would (the bodies have no animation step here).
    void Frame() {
        world->Run(kDt);
        for (int id : enemies)
            if (auto* e = dynamic_cast<ENTITYVEXAEnemyNPC*>(EntityFromWorld(id)))
                if (e->flags.IsFlagSet(NPCF_SHOT_DUE)) e->FireBullet();
    }
    ~Scene() {
        benchworld::QuitLevelWorld(world);
    }
};

// The process's CPU time (every thread), steady under a loaded machine.
double CpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

void BM_NPCLogicScale(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    constexpr int kFrames = 300;
    double seconds = 0.0, cpu = 0.0;
    int made = 0, guns = 0, enemies = 0, alerted = 0;
    long shots = 0;
    for (auto _ : state) {
        Scene scene(count);
        made = scene.made;
        const auto t0 = std::chrono::steady_clock::now();
        const double c0 = CpuSeconds();
        for (int f = 0; f < kFrames; ++f) scene.Frame();
        cpu += CpuSeconds() - c0;
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.SetIterationTime(s);
        seconds += s;
        guns = enemies = alerted = 0;
        shots = 0;
        for (int id : TheAIController ? TheAIController->EnemyBrains() : std::vector<int>{}) {
            auto* e = dynamic_cast<ENTITYVEXAEnemyNPC*>(EntityFromWorld(id));
            if (!e) continue;
            ++enemies;
            alerted += e->aware == 2;
            if (auto* gun = dynamic_cast<Gun*>(EntityFromWorld(e->gunId))) {
                ++guns;
                shots += gun->shotsFired;
            }
        }
    }
    const double frames = static_cast<double>(state.iterations()) * kFrames;
    state.counters["npcs_made"] = made;
    state.counters["enemies_left"] = enemies;
    state.counters["armed"] = guns;
    state.counters["alerted"] = alerted;
    state.counters["shots"] = static_cast<double>(shots);
    state.counters["ms_per_frame"] = seconds * 1000.0 / frames;
    state.counters["cpu_ms_per_frame"] = cpu * 1000.0 / frames;
    state.counters["cpu_us_per_npc"] = cpu * 1e6 / frames / count;
}
BENCHMARK(BM_NPCLogicScale)->Arg(256)->Arg(511)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
