// Fixtures of the AI tests: a world of the game's class with a fake audio
// library and a game object, NPCs of a test kind whose strat only
// initialises them and sleeps, and player stand-ins, all made from map
// records written with the project's map writer.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "GameEntities/HEADERS/GenericDoor.h"
#include "GameEntities/HEADERS/RectanglePolygon.h"
#include "core/DbgPrint.h"
#include "game/ai/AIController.h"
#include "game/ai/AINPC.h"
#include "game/flow/Game.h"
#include "game/player/Player.h"
#include "platform/host/Console.h"
#include "platform/host/Settings.h"
#include "tests/Components/EntityLibs/SentientScene.h"
#include "tests/world/MapFixture.h"
#include "Components/EntityLibs/EntityModelInfo.h"
#include "Components/EntityLibs/ModelInstance.h"
#include "Vorn/ModelResource.h"
#include "core/ResourceManager.h"
#include "collision/CollisionCache.h"
#include "tools/lib/ArmsRig.h"
#include "tools/lib/DemoCollision.h"
#include "tools/lib/EntWriter.h"
#include "tools/lib/ScriptWriter.h"

namespace aitest {

// An AI NPC of a test kind: enemy or not by construction, its strat
// initialises it once and sleeps. A hook runs on script commands.
class TestNPC : public ENTITYVEXAAINPC {
public:
    static inline bool nextIsEnemy = true;
    static inline int nextKind = 2;
    static inline int defaultAIState = 1;
    bool enemy;
    std::function<bool(TestNPC*, ScriptCommandCallbackObject*)> onCommand;

    TestNPC() : enemy(nextIsEnemy) {
        npcKind = nextKind;
        npcGroup = enemy ? 0 : 3;
        // The enemy and civilian parts come with their own classes: any
        // non-null marker makes the brain ask for the default state.
        if (enemy)
            hostEnemy = reinterpret_cast<ENTITYVEXAEnemyNPC*>(this);
        else
            hostCivilian = reinterpret_cast<ENTITYVEXACivilian*>(this);
    }
    bool clipEmpty = false;
    int punchHits = 0;
    // A door's open message is read and cleared with the rest of the mail,
    // so the scene counts it as it arrives.
    int openDoorMessages = 0;
    void ProcessMyMessages() override {
        if (LookForMessage(MSG_OPEN_DOOR)) ++openDoorMessages;
        ENTITYVEXAAINPC::ProcessMyMessages();
    }
    bool IsClipEmpty() override { return clipEmpty; }
    void PlayPunchHit() override { ++punchHits; }
    bool IsEnemy() override { return enemy; }
    bool IsFriendly() override { return !enemy; }
    int GetDefaultAIState() override { return defaultAIState; }
    // The rows of the getters a kind answers (-1: none), gang leadership,
    // and floor decals spawned as the kinds spawn them.
    int shotAnim = -1, compliantAnim = -1, dropToCompliantAnim = -1, restrainedAnim = -1, dropToRestrainedAnim = -1;
    bool leader = false;
    bool makeDecals = false;
    int GetShotAnim() override { return shotAnim; }
    int GetCompliantAnim() override { return compliantAnim; }
    int GetDropToCompliantAnim() override { return dropToCompliantAnim; }
    int GetRestrainedAnim() override { return restrainedAnim; }
    int GetDropToRestrainedAnim() override { return dropToRestrainedAnim; }
    bool IsGangLeader() override { return leader; }
    int SpawnDecal() {
        if (!SetUpSpawnBlock(id, SPAWN_PARENT_MATRIX, 0)) return -1;
        const int child = SpawnEntity(EntityClassIDFromName("RectanglePolygon"), SPAWN_PARENT_MATRIX);
        DeleteSpawnBlock();
        return child;
    }
    bool ChalkOutline() override {
        if (makeDecals) chalkOutlineEntity = SpawnDecal();
        return true;
    }
    bool BloodPool() override {
        if (makeDecals) bloodPoolEntity = SpawnDecal();
        return true;
    }
    bool ScriptCommandCallback(ScriptCommandCallbackObject* c) override {
        if (onCommand && onCommand(this, c)) return true;
        return ENTITYVEXAAINPC::ScriptCommandCallback(c);
    }
    int Init() {
        MyInit();
        return 1;
    }
    int Sleeping() {
        for (;;) {
            int forced = SleepInState();
            if (forced >= 0) return forced;
        }
    }
    void Despatch(int state, bool isTrigger) override {
        static int (TestNPC::*const kStates[])() = {&TestNPC::FlagScriptScheduleManager, &TestNPC::RunScript,
                                                    &TestNPC::FlagScriptExecutionManager, &TestNPC::Init,
                                                    &TestNPC::Sleeping};
        DespatchStates(this, state, isTrigger, kStates, -3);
    }
};

// The 19 values of an AI NPC's map block: header, 13 effects, 5 options.
inline tools::Bytes NPCBlock(int values = 19, const std::vector<int>& options = {1, 0, 0, 0, 0}) {
    tools::Bytes b;
    int written = 0;
    if (written++ < values) tools::AppendWord(b, 0x1234);
    for (int i = 0; i < 13 && written < values; ++i, ++written) {
        tools::AppendWord(b, static_cast<std::uint32_t>(i));       // priority
        tools::AppendWord(b, static_cast<std::uint32_t>(100 + i)); // event index
    }
    for (int i = 0; i < 5 && written < values; ++i, ++written)
        tools::AppendWord(b, static_cast<std::uint32_t>(options[i]));
    return b;
}

struct AIScene : ::testing::Test {
    static inline EntityFactoryOf<TestNPC> npcs{"TestNPC", "ENTITYVEXAAINPC", 0, 0};
    std::unique_ptr<BrondelsWorld> world;
    FakeAudio audio;
    tools::EntMap map;
    std::vector<std::string> prints;
    std::vector<std::string> trace;
    std::vector<std::string> savedTrace;
    int savedEnemies = 0, savedFriendlies = 0;

    void SetUp() override {
        savedEnemies = gNumberOfEnemies;
        savedFriendlies = gNumberOfFriendlies;
        savedTrace = platform::GetSettings().trace;
        platform::GetSettings().trace = {"ai"};
        platform::SetConsoleHook([this](int, const std::string& s) {
            if (s.rfind("ai: ", 0) == 0) trace.push_back(s.substr(4, s.size() - 5));
        });
        Game::ClearPlayers();
        Game::CreateFromGameInfo();
        world = std::make_unique<BrondelsWorld>();
        world->WorldStart();
        theWorld = world.get();
        world->SetWorldAudio(&audio);
        world->GetWorldMap().SetNumLevelFlags(16);
        theEntityList.AddFactoryList([] { return 3; },
                                     [](int i) -> EntityFactory* {
                                         if (i == 0) return &npcs;
                                         return i == 1 ? static_cast<EntityFactory*>(&MainplayerFactoryBase)
                                                       : &RectanglePolygonFactoryBase;
                                     });
        GamePrint::SetCaptureHook([this](const std::string& s) { prints.push_back(s); });
        RegisterPlayerArms();
        // The scenes have no floor: their players stay where they stand.
        savedGravity = ENTITYVEXAPlayer::GravityOnInit;
        ENTITYVEXAPlayer::GravityOnInit = false;
        TestNPC::nextIsEnemy = true;
        TestNPC::nextKind = 2;
        TestNPC::defaultAIState = 1;
    }
    void TearDown() override {
        GamePrint::SetCaptureHook(nullptr);
        world->WorldLevelQuit();
        theWorld = nullptr;
        world.reset();
        theEntityList.Clear();
        delete Game::Instance();
        Game::ClearPlayers();
        platform::SetConsoleHook(nullptr);
        platform::GetSettings().trace = savedTrace;
        gNumberOfEnemies = savedEnemies;
        gNumberOfFriendlies = savedFriendlies;
        ClearPlayerArms();
        // The default pool remembers every name it was asked for, found or
        // not: a skeleton this scene's models missed would stay missing for
        // the next scene that brings its files.
        RsrcManager::ResourceMgr::GetSingleton()->GetDefaultResourcePool()->EmptyAsynchronously();
        ENTITYVEXAPlayer::GravityOnInit = savedGravity;
    }
    bool savedGravity = true;
    // The players' arms models with their collision (the body NPC rays hit)
    // and support files (the foot the floor probes stand them on).
    static void RegisterPlayerArms() {
        tools::Bytes col;
        std::string error;
        ASSERT_TRUE(tools::ArmsRig::CollisionFile(col, error)) << error;
        const std::vector<std::uint8_t> supp = tools::ArmsRig::SupportFile();
        for (const std::string& name : tools::ArmsRig::ModelNames()) {
            Vorn::RegisterModel(name.c_str(), tools::ArmsRig::Model());
            ASSERT_TRUE(LoadCollisionFileBytes(ModelInstance::CollisionFileName(name.c_str()).c_str(), col.data(),
                                               col.size()));
            ASSERT_TRUE(theInfoHandler.cache[ModelInstance::SupportFileName(name.c_str())].Load(supp.data(),
                                                                                                 supp.size()));
        }
    }
    static void ClearPlayerArms() {
        for (const std::string& name : tools::ArmsRig::ModelNames())
            theInfoHandler.cache.erase(ModelInstance::SupportFileName(name.c_str()));
        ClearCollisionData();
        Vorn::ClearModels();
    }
    AIController* Controller() { return world->GetAIController(); }

    // Adds a deferred record (made when a test asks) of class `className`
    // at `at`, with its instance block, and returns its index.
    int AddPlaced(const char* className, const std::string& name, MathLib::Vec3f at, tools::Bytes block = {}) {
        tools::EntEntity e = maptest::Record(EntityClassIDFromName(className), name);
        e.placement[12] = at.x;
        e.placement[13] = at.y;
        e.placement[14] = at.z;
        e.deferred = 1;
        e.instanceData = std::move(block);
        map.entities.push_back(std::move(e));
        return static_cast<int>(map.entities.size()) - 1;
    }
    int AddNPC(MathLib::Vec3f at, std::vector<std::vector<int>> scripts = {}, tools::Bytes block = NPCBlock()) {
        const int i = AddPlaced("TestNPC", "npc" + std::to_string(map.entities.size()), at, std::move(block));
        for (auto& words : scripts) {
            tools::EntScript s;
            for (int w : words) tools::AppendWord(s.code, static_cast<std::uint32_t>(w));
            map.entities.back().scripts.scripts.push_back(std::move(s));
        }
        return i;
    }
    // Players after the first carry a data block naming their player number
    // (no squad): the game seats each player by its number.
    int AddPlayer(MathLib::Vec3f at) {
        tools::Bytes block;
        if (playersAdded > 0) {
            tools::AppendWord(block, 8u); // the block's length, then its words
            tools::AppendWord(block, 0u);
            tools::AppendWord(block, static_cast<std::uint32_t>(playersAdded));
        }
        ++playersAdded;
        return AddPlaced("Mainplayer", "player", at, std::move(block));
    }
    int playersAdded = 0;
    // Reads the written map into the world's map (once every record is added).
    void LoadMap() {
        map.levelFlags = 16;
        std::string error;
        ASSERT_TRUE(maptest::LoadBytes(world->GetWorldMap(), tools::WriteEnt(map), &error)) << error;
    }
    // Loads demo level `level`'s collision (its floors, walls and crates)
    // as "<level>.geocol" and registers it with the world; the caller
    // unregisters it in its TearDown.
    void LoadDemoCollision(const std::string& level) {
        tools::Bytes col;
        std::string error;
        ASSERT_TRUE(tools::DemoLevelCollisionFile(level, col, error)) << error;
        const std::string name = level + ".geocol";
        ASSERT_TRUE(LoadCollisionFileBytes(name.c_str(), col.data(), col.size()));
        world->RegisterCollisionInformation(name.c_str());
    }
    Entity* Make(int mapIndex) {
        world->GetWorldMap().CreateWorldEntity(mapIndex);
        return world->GetEntityFromWorld(world->GetWorldMap().VerifyEntityInstantiated(mapIndex));
    }
    TestNPC* MakeNPC(int mapIndex) { return dynamic_cast<TestNPC*>(Make(mapIndex)); }
    void Frames(int n, float dt = 0.1f) {
        for (int i = 0; i < n; ++i) world->Run(dt);
    }
    int Count(const std::string& needle) const {
        int n = 0;
        for (const auto& p : prints) n += p.find(needle) != std::string::npos;
        return n;
    }
};

} // namespace aitest
