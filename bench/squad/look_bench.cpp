// The squad leader's look on the scalable level "9-01" (16 rooms) with 64
// and 256 selectable people: `EvaluateLook` as the leader runs it each
// frame, the view ray against the level, the scan of every
// "SELECTABLEITEMS" box, and either the selection request and the reply it
// reads back (a person 300 ahead) or the ray down from a wall (the room's
// outer wall ahead). The two views alternate, one a benchmark iteration, so
// the look's every step is in the figure. There is no peer: this is our own
// frame's cost, against a target of 0.1 ms a look at 64 selectables; the
// growth from 64 to 256 is reported too (the box scan visits every
// selectable, so it grows with their number).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Components/EntityLibs/EntityFactory.h"
#include "Components/EntityLibs/LightEntities.h"
#include "Components/EntityLibs/ModelInstance.h"
#include "Components/EntityLibs/Operatable.h"
#include "FrontEnd/GameInfo.h"
#include "GameEntities/HEADERS/Mainplayer.h"
#include "Vorn/ModelResource.h"
#include "bench/LevelWorld.h"
#include "collision/CollisionCache.h"
#include "game/ai/GenericNPC.h"
#include "game/flow/Game.h"
#include "tools/lib/CollisionWriter.h"
#include "tools/lib/DemoRooms.h"
#include "world/PersistData.h"
#include "world/World.h"

namespace {

// A person the leader may look at: it answers a selection request as an NPC
// does (targetable, not restrainable), at once.
class LookSelectable : public ENTITYsentient {
public:
    int requests = 0;
    int Rest() {
        for (;;)
            if (SleepInState() >= 0) return 0;
    }
    void Despatch(int state, bool isTrigger) override {
        static int (LookSelectable::*const kStates[])() = {&LookSelectable::FlagScriptScheduleManager,
                                                           &LookSelectable::RunScript,
                                                           &LookSelectable::FlagScriptExecutionManager,
                                                           &LookSelectable::Rest};
        DespatchStates(this, state, isTrigger, kStates, -3);
    }
    void ProcessMyMessages() override {
        while (LookForMessage(MSG_SELECT_REQUEST)) {
            int requester = -1;
            ReadMessageID(requester);
            ++requests;
            packet* supplement = nullptr;
            if (!OpenMessageData(&supplement, 2)) continue;
            AddMessagePacketBlockINT(1);
            AddMessagePacketBlockINT(0);
            if (WorldEntities* w = EntityWorld())
                w->WORLDSendMessage(id, MSG_SELECT_REPLY_NPC, requester, MathLib::Vec3f{0, 0, 0}, id, supplement);
            CloseMessageData(supplement);
        }
        flagsA &= ~ENTITY_SELECTION_PENDING;
    }
};
EntityFactoryOf<LookSelectable> lookSelectables{"LookSelectable", "ENTITYsentient", 0, 0};

constexpr int kLookRooms = 16;
constexpr const char* kLookModel = "benchlook.mdl";

struct LookWorld {
    GameInfo info;
    GameInfo* savedInfo = pGameInfo;
    std::unique_ptr<BrondelsWorld> world;
    std::vector<std::unique_ptr<PersistData>> records;
    Mainplayer* leader = nullptr;
    LookSelectable* ahead = nullptr;
    std::vector<LookSelectable*> people;
    MathLib::Vec3f eye{0, 0, 0};
    bool ready = false;

    explicit LookWorld(int count) {
        pGameInfo = &info;
        Game::ClearPlayers();
        Game::CreateFromGameInfo();
        world = std::make_unique<BrondelsWorld>();
        world->WorldStart();
        theWorld = world.get();
        const tools::DemoRoomLevel level = tools::ScalableRoomLevel(kLookRooms);
        tools::ColEntryDesc entry;
        entry.tris = tools::RoomLevelTriangles(level);
        tools::Bytes file;
        std::string error;
        if (!tools::WriteCollisionFile({{entry}}, file, error) ||
            !LoadCollisionFileBytes("9-01.geocol", file.data(), file.size()))
            return;
        world->RegisterCollisionInformation("9-01.geocol");
        theEntityList.AddFactoryList([] { return 2; }, [](int i) -> EntityFactory* {
            return i == 0 ? static_cast<EntityFactory*>(&lookSelectables) : &MainplayerFactoryBase;
        });
        theEntityList.AddFactoryList(GetNumAIFactories, GetAIFactory);
        theEntityList.AddFactoryList(GetNumBasicFactories, GetBasicFactory);
        // A person's box: 80 wide, 180 tall, standing on its position.
        Vorn::ModelDesc body;
        body.bones = {{"root", -1, MathLib::Matrix::_identity}};
        body.bounds = MathLib::BBox3(MathLib::Vec3f{-40, 0, -40}, MathLib::Vec3f{40, 180, 40});
        Vorn::RegisterModel(kLookModel, body);

        // The leader where the level puts its player (facing +x).
        MathLib::Vec3f start{500.0f, 0.0f, 500.0f};
        for (const tools::EntEntity& e : tools::RoomLevelMap(level).entities)
            if (e.classId == EntityClassIDFromName("Mainplayer")) start = {e.placement[12], e.placement[13], e.placement[14]};
        auto add = [&](const char* cls, float x, float z) {
            auto r = std::make_unique<PersistData>();
            r->classId = EntityClassIDFromName(cls);
            r->matrix.row[3] = MathLib::Vec4f{x, 0.0f, z, 1.0f};
            r->deferred = 1;
            records.push_back(std::move(r));
        };
        add("Mainplayer", start.x, start.z);
        // One person 300 ahead; the others anywhere in the other rooms
        // (seeded), off both views.
        add("LookSelectable", start.x + 300.0f, start.z);
        const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(kLookRooms))));
        std::mt19937 rng(901u + static_cast<unsigned>(count));
        std::uniform_int_distribution<int> room(1, kLookRooms - 1);
        std::uniform_real_distribution<float> inside(100.0f, 900.0f);
        for (int i = 1; i < count; ++i) {
            const int r = room(rng);
            add("LookSelectable", 1000.0f * static_cast<float>(r % side) + inside(rng),
                1000.0f * static_cast<float>(r / side) + inside(rng));
        }
        std::vector<PersistData*> raw;
        for (auto& r : records) raw.push_back(r.get());
        WorldMap& map = world->GetWorldMap();
        map.SetRecords(raw);
        for (int i = 0; i < static_cast<int>(raw.size()); ++i) map.CreateWorldEntity(i);
        leader = dynamic_cast<Mainplayer*>(world->GetEntityFromWorld(map.VerifyEntityInstantiated(0)));
        for (int i = 1; i <= count; ++i)
            people.push_back(dynamic_cast<LookSelectable*>(world->GetEntityFromWorld(map.VerifyEntityInstantiated(i))));
        for (int f = 0; f < 3; ++f) world->Run(1.0f / 60.0f);
        if (!leader) return;
        for (LookSelectable* p : people) {
            if (!p) return;
            p->ENTITYLoadModel(kLookModel, nullptr);
            if (!p->model) return;
            world->WORLDAddToWorldGroup(p->id, "SELECTABLEITEMS");
        }
        ahead = people.front();
        // The eye 170 over the leader's feet; the person's box centred on
        // the eye's height.
        eye = leader->matrix.row[3].Xyz() + MathLib::Vec3f{0.0f, 170.0f, 0.0f};
        ahead->matrix.row[3] = MathLib::Vec4f{eye.x + 300.0f, eye.y - 90.0f, eye.z, 1.0f};
        ready = true;
    }
    // The leader's view: from the eye along forward.
    void View(const MathLib::Vec3f& forward) {
        MathLib::Matrix m = MathLib::Matrix::_identity;
        const MathLib::Vec3f up{0.0f, 1.0f, 0.0f};
        const MathLib::Vec3f right{up.y * forward.z - up.z * forward.y, up.z * forward.x - up.x * forward.z,
                                   up.x * forward.y - up.y * forward.x};
        m.row[0] = MathLib::Vec4f{right.x, right.y, right.z, 0};
        m.row[1] = MathLib::Vec4f{0, 1, 0, 0};
        m.row[2] = MathLib::Vec4f{forward.x, forward.y, forward.z, 0};
        m.row[3] = MathLib::Vec4f{eye.x, eye.y, eye.z, 1};
        leader->HeadMatrix = m;
    }
    ~LookWorld() {
        if (world) {
            for (LookSelectable* p : people)
                if (p) {
                    world->WORLDRemoveFromWorldGroup(p->id, "SELECTABLEITEMS");
                    delete p->model;
                    p->model = nullptr;
                }
            world->UnregisterCollisionInformation();
            benchworld::QuitLevelWorld(world);
        }
        Vorn::ClearModels();
        ClearCollisionData();
        pGameInfo = savedInfo;
    }
};

double LookSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double LookMedianMicros(std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2] * 1e6;
}

void BM_EvaluateLook(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    LookWorld w(count);
    if (!w.ready) {
        state.SkipWithError("the level, the leader or the people could not be made");
        return;
    }
    Mainplayer& leader = *w.leader;
    const MathLib::Vec3f toPerson{1.0f, 0.0f, 0.0f}, toWall{0.0f, 0.0f, -1.0f};
    // Each view's answer, outside the timing: the person (with its reply,
    // aim context 4) and the wall (no one, the floor under the wall).
    w.View(toPerson);
    leader.EvaluateLook();
    const int personLook = leader.LookID, personContext = leader.AimContext;
    w.View(toWall);
    leader.EvaluateLook();
    const int wallLook = leader.LookID;
    const float wallY = leader.LookPoint.y;
    if (personLook != w.ahead->id || personContext != 4 || wallLook != -1) {
        state.SkipWithError("the look did not find the person ahead, or found someone at the wall");
        return;
    }
    std::vector<double> person, wall;
    long frames = 0, wrong = 0;
    const int requestsBefore = w.ahead->requests;
    for (auto _ : state) {
        const bool atPerson = (frames & 1) == 0;
        w.View(atPerson ? toPerson : toWall);
        const double t0 = LookSeconds();
        leader.EvaluateLook();
        const double t1 = LookSeconds();
        (atPerson ? person : wall).push_back(t1 - t0);
        if (leader.LookID != (atPerson ? personLook : wallLook)) ++wrong;
        ++frames;
    }
    const double p = LookMedianMicros(person), wl = LookMedianMicros(wall);
    const double mean = (p + wl) * 0.5;
    static std::map<int, double> perCount;
    perCount[count] = mean;
    state.counters["selectables"] = count;
    state.counters["person_us"] = p;
    state.counters["wall_us"] = wl;
    state.counters["look_us"] = mean;
    state.counters["requests"] = static_cast<double>(w.ahead->requests - requestsBefore);
    state.counters["wall_floor_y"] = wallY;
    state.counters["looks_differing"] = static_cast<double>(wrong);
    auto base = perCount.find(64);
    if (count != 64 && base != perCount.end() && base->second > 0) state.counters["growth_vs_64"] = mean / base->second;
    if (wrong) state.SkipWithError("a look found another answer than the first");
}
BENCHMARK(BM_EvaluateLook)->Arg(64)->Arg(256)->Iterations(20000)->Unit(benchmark::kMicrosecond);

} // namespace
BENCHMARK_MAIN();
