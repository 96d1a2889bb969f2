// The player's own frame on the scalable level "9-01" at 16 and 64 rooms:
// the campaign player walks a fixed pad script (forward, a turn, forward
// again, into the walls, along them and through the doorways) on the level's
// collision, and its hooks are timed apart: `Movement`, `Controls`, and
// `UpdatePosition` with `BasicCollision`. The level's size must not show in
// them: the player's work depends on what is near it, not on how many rooms
// the level has. There is no peer: this is our own frame's cost, and the
// figure is its growth from 16 to 64 rooms, on the median frame of each
// hook.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "FrontEnd/GameInfo.h"
#include "GameEntities/HEADERS/Mainplayer.h"
#include "bench/LevelWorld.h"
#include "Components/EntityLibs/LightEntities.h"
#include "collision/CollisionCache.h"
#include "game/flow/Game.h"
#include "game/player/Player.h"
#include "tools/lib/CollisionWriter.h"
#include "tools/lib/DemoRooms.h"
#include "world/PersistData.h"
#include "world/World.h"

namespace {

double WalkerSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The median of a hook's per-frame times, in microseconds: a frame in which
// the machine's other work took the processor does not move it.
double MedianMicros(std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2] * 1e6;
}

// The campaign player with its position step timed.
class TimedWalker : public Mainplayer {
public:
    std::vector<double> updateSeconds;
    void UpdatePosition() override {
        const double t0 = WalkerSeconds();
        Mainplayer::UpdatePosition();
        updateSeconds.push_back(WalkerSeconds() - t0);
    }
};
EntityFactoryOf<TimedWalker> timedWalkers{"TimedWalker", "ENTITYVEXAMainPlayer", 0, 0};

// A world on 9-01's collision for n rooms with the walker where the level
// puts its player (the first room's first navigation node, facing +x).
struct WalkWorld {
    // The game's information (player 0 on pad port 0), put back on the way out.
    GameInfo info;
    GameInfo* savedInfo = pGameInfo;
    std::unique_ptr<BrondelsWorld> world;
    std::unique_ptr<PersistData> record;
    TimedWalker* player = nullptr;
    bool loaded = false;

    explicit WalkWorld(int rooms) {
        pGameInfo = &info;
        Game::ClearPlayers();
        Game::CreateFromGameInfo();
        world = std::make_unique<BrondelsWorld>();
        world->WorldStart();
        theWorld = world.get();
        world->ControlInit();
        const tools::DemoRoomLevel level = tools::ScalableRoomLevel(rooms);
        tools::ColEntryDesc entry;
        entry.tris = tools::RoomLevelTriangles(level);
        tools::Bytes file;
        std::string error;
        loaded = tools::WriteCollisionFile({{entry}}, file, error) &&
                 LoadCollisionFileBytes("9-01.geocol", file.data(), file.size());
        if (loaded) world->RegisterCollisionInformation("9-01.geocol");
        // The walker, then the game's classes (its camera, its target
        // controller, its flare) and the basic ones.
        theEntityList.AddFactoryList([] { return 1; }, [](int) -> EntityFactory* { return &timedWalkers; });
        theEntityList.AddFactoryList(GetNumAIFactories, GetAIFactory);
        theEntityList.AddFactoryList(GetNumBasicFactories, GetBasicFactory);
        const tools::EntMap map = tools::RoomLevelMap(level);
        record = std::make_unique<PersistData>();
        record->classId = EntityClassIDFromName("TimedWalker");
        record->matrix.row[3] = MathLib::Vec4f{500.0f, 0.0f, 500.0f, 1.0f};
        for (const tools::EntEntity& e : map.entities)
            if (e.classId == EntityClassIDFromName("Mainplayer"))
                record->matrix.row[3] = MathLib::Vec4f{e.placement[12], e.placement[13], e.placement[14], 1.0f};
        record->deferred = 1;
        std::vector<PersistData*> raw{record.get()};
        WorldMap& m = world->GetWorldMap();
        m.SetRecords(raw);
        m.CreateWorldEntity(0);
        player = dynamic_cast<TimedWalker*>(world->GetEntityFromWorld(m.VerifyEntityInstantiated(0)));
        // The player's start-up frames.
        for (int i = 0; i < 10; ++i) world->Run(1.0f / 60.0f);
    }
    ~WalkWorld() {
        world->UnregisterCollisionInformation();
        benchworld::QuitLevelWorld(world);
        ClearCollisionData();
        pGameInfo = savedInfo;
    }
};

// The fixed script, 6 s a round at 60 frames a second: 2 s forward, 1 s
// turning while walking, 2 s forward, 1 s strafing right (the left stick's
// y axis reads positive pushed forward).
Input WalkInput(long frame) {
    Input in;
    const long t = frame % 360;
    in.axes[1] = t < 300 ? 1.0f : 0.0f;
    if (t >= 120 && t < 180) in.axes[2] = 0.8f;
    if (t >= 300) in.axes[0] = 1.0f;
    return in;
}

std::map<int, double>& PlayerHookMicros() {
    static std::map<int, double> perRooms;
    return perRooms;
}

// One frame a benchmark iteration. The world runs the frame with the
// player's own behaviour step held back; the player's steps are run by hand
// in its order (`Movement`, the animated body's step, `Controls`), so each
// is timed alone; the world then moves it (`UpdatePosition`, timed by the
// walker) with everything else.
void BM_PlayerHooksOnScalableLevel(benchmark::State& state) {
    const int rooms = static_cast<int>(state.range(0));
    WalkWorld w(rooms);
    if (!w.loaded || !w.player) {
        state.SkipWithError("the level's collision or the player could not be made");
        return;
    }
    TimedWalker* p = w.player;
    const float dt = 1.0f / 60.0f;
    std::vector<double> movement, controls;
    p->updateSeconds.clear();
    long frames = 0;
    for (auto _ : state) {
        w.world->SetInput(0, WalkInput(frames));
        p->flagsB |= ENTITYB_FROZEN;
        const bool inControl = p->InControl();
        const double t0 = WalkerSeconds();
        if (inControl) p->Movement();
        const double t1 = WalkerSeconds();
        p->ENTITYanimatedsentient::Run();
        const double t2 = WalkerSeconds();
        if (inControl) p->Controls();
        const double t3 = WalkerSeconds();
        movement.push_back(t1 - t0);
        controls.push_back(t3 - t2);
        w.world->Run(dt);
        p->flagsB &= ~ENTITYB_FROZEN;
        ++frames;
    }
    const double m = MedianMicros(movement), c = MedianMicros(controls), u = MedianMicros(p->updateSeconds);
    const double total = m + c + u;
    PlayerHookMicros()[rooms] = total;
    state.counters["rooms"] = rooms;
    state.counters["movement_us"] = m;
    state.counters["controls_us"] = c;
    state.counters["update_position_us"] = u;
    const MathLib::Vec3f at = p->matrix.row[3].Xyz();
    state.counters["end_x"] = at.x;
    state.counters["end_z"] = at.z;
    auto sixteen = PlayerHookMicros().find(16);
    if (rooms != 16 && sixteen != PlayerHookMicros().end() && sixteen->second > 0)
        state.counters["growth_vs_16_rooms"] = total / sixteen->second;
}
BENCHMARK(BM_PlayerHooksOnScalableLevel)->Arg(16)->Arg(64)->Iterations(3600)->Unit(benchmark::kMicrosecond);

} // namespace
