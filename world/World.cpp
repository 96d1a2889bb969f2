// The world's variables, level requests and frame state.
#include "world/World.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Components/EntityLibs/EntityFactory.h"
#include "Components/EntityLibs/EntityModelInfo.h"
#include "Components/EntityLibs/LightEntities.h"
#include "Components/EntityLibs/ScriptCommands.h"
#include "Components/EntityLibs/WorldCollision.h"
#include "Components/Zuld/Zuld.h"
#include "collision/CollRender.h"
#include "collision/Collision.h"
#include "collision/CollisionCache.h"
#include "core/DbgPrint.h"
#include "core/ResourceManager.h"
#include "Vorn/Vorn.h"
#include "core/MainLoop.h"
#include "game/flow/Game.h"

BrondelsWorld* theWorld = nullptr;

IMotionBlurManager* IMotionBlurManager::GetInstance() {
    static IMotionBlurManager instance;
    return &instance;
}

float World::Variable::GetValueFloat() const {
    if (value.empty()) return 0.0f;
    return std::strtof(value.c_str(), nullptr);
}

World::World() {
    Collision::SetCollisionScale(100);
    InitCollisionDependencyHandler();
    Collision::WorldCollisionMgr().SetCollRenderObj(new CollRender);
    InitEntityModelInfoDependencyHandler();
}
World::~World() {
    // Entities still in the world go while it is whole: their destructors
    // may still ask it for its flags, audio or views.
    DeleteAllEntities();
    FinalEntityModelInfoDependencyHandler();
    UnregisterCollisionInformation();
    FinalCollisionDependencyHandler();
    // A client publishes to its world at every input update: it goes first.
    for (InSys::Client*& client : inputClients) {
        delete client;
        client = nullptr;
    }
}

void World::SetInput(int player, const Input& record) {
    if (player >= 0 && player < WORLDINPUT_MAX_PLAYERS) inputs[player] = record;
}

const Input* World::GetInput(int player) const {
    return (player >= 0 && player < WORLDINPUT_MAX_PLAYERS) ? &inputs[player] : nullptr;
}

void World::SetInputClient(int player, InSys::Client* client) {
    if (player >= 0 && player < WORLDINPUT_MAX_PLAYERS) inputClients[player] = client;
}

InSys::Client* World::GetInputClient(int player) const {
    return (player >= 0 && player < WORLDINPUT_MAX_PLAYERS) ? inputClients[player] : nullptr;
}

World::Variable* World::GetVariable(const char* name) {
    return &variables[name ? name : ""];
}

void World::WorldLevelStart(const char* name, GetNumFactoriesFn numFactories, GetFactoryFn factory) {
    levelName = name ? name : "";
    theEntityList.Clear();
    theEntityList.AddFactoryList(numFactories, factory);
    theEntityList.AddFactoryList(GetNumBasicFactories, GetBasicFactory);
    LoadGeometry((levelName + ".geo").c_str());
}

void World::WorldQuickStart(const char* mapDataName, GetNumFactoriesFn numFactories, GetFactoryFn factory) {
    levelName = mapDataName ? mapDataName : "";
    theEntityList.Clear();
    theEntityList.AddFactoryList(numFactories, factory);
    theEntityList.AddFactoryList(GetNumBasicFactories, GetBasicFactory);
}

void World::LoadGeometry(const char* name) {
    geometryName = name ? name : "";
    if (theVorn)
        theVorn->LoadMapFile(RsrcManager::ResourceHandle(
            geometryName.c_str(), RsrcManager::ResourceMgr::GetSingleton()->GetDefaultResourcePool()));
    RegisterCollisionInformation((geometryName + "col").c_str());
}

float World::WORLDControlRead(int, int, int) {
    return 0.0f;
}

void World::WorldLevelReset(bool reactivateInfoNodes) {
    if (reactivateInfoNodes) GetWorldMap().ReactivateInfoNodes();
    flags &= ~(WORLD_FLAG_RESTART_LEVEL | WORLD_FLAG_RESTART_KEEP_MAP_STATE | WORLD_FLAG_MISSION_COMPLETE |
               WORLD_FLAG_MISSION_FAILED);
}

void World::WorldLevelQuit() {
    flags &= ~(WORLD_FLAG_RESTART_LEVEL | WORLD_FLAG_RESTART_KEEP_MAP_STATE | WORLD_FLAG_MISSION_COMPLETE |
               WORLD_FLAG_MISSION_FAILED);
    DeleteAllEntities();
    // The models are gone, so their controllers are back in the pools.
    ClearEntityModelInfoData();
    ZULD::gSACPool.DestroyBlocks();
    ZULD::gCACPool.DestroyBlocks();
    // The level's collision goes with it, then every cached collision file.
    UnregisterCollisionInformation();
    ClearCollisionData();
    levelName.clear();
    geometryName.clear();
}

void World::Run(float dt) {
    gameTime += dt;
    frameStep = dt;
    frameStepReciprocal = dt > 0.0f ? 1.0f / dt : 0.0f;
    RunEntities([] { CollisionMan.WorldCollisionUpdate(); });
}

void World::Render(bool) {
    if (Game* game = Game::Instance()) game->Render();
}
void World::SoundUpdate() {}
void World::WorldDebugLog() {}

BrondelsWorld::~BrondelsWorld() {
    DeleteAllEntities(); // before the game's world is taken apart, as in ~World
}

void BrondelsWorld::WorldLevelQuit() {
    World::WorldLevelQuit();
    flags &= ~WORLD_FLAG_RETURN_TO_FRONTEND;
}

void InitialiseBrondelsWorld() {
    theWorld = new BrondelsWorld;
    // The map scripts' alternative choice draws from C rand: a fixed seed
    // keeps a run repeatable.
    std::srand(kWorldRandSeed);
    if (theVorn && theVorn->GetInputManager()) InitWorldInput(theWorld, theVorn->GetInputManager());
}

static_assert(WORLD_FLAG_CUTSCENE == WorldEntities::kFlagCutscene &&
                  WORLD_FLAG_RESTRICTED_RUN == WorldEntities::kFlagRestrictedRun,
              "the entity side tests the world's own flag bits");

// ---- audio and scene views ----

KAV::ISndResource* World::LoadSound(const char* name) {
    return worldAudio && name ? worldAudio->LoadSound(name, 0) : nullptr;
}

WorldCamera* World::WORLDGetRenderCam(int view) const {
    if (view < 0 || view >= GetNumSceneViews()) return nullptr;
    return sceneViews[static_cast<size_t>(view)].renderCam;
}

WorldSceneView* World::GetSceneViewByEntity(Entity* e) {
    for (WorldSceneView& v : sceneViews)
        if (v.owner == e) return &v;
    return nullptr;
}

int World::AddSceneView(Entity* owner, WorldCamera* camera) {
    sceneViews.emplace_back(owner, camera);
    return GetNumSceneViews() - 1;
}

// ---- map scripts ----

bool World::ScriptCommandCallback(Entity*, ScriptCommandCallbackObject* command, bool*) {
    if (!command) return true;
    if (command->opcode == 42) {
        // Shift the lines down and keep the new text as the first.
        for (int i = kDebugTextLines - 1; i > 0; --i) std::memcpy(debugText[i], debugText[i - 1], kDebugTextLength);
        const auto* text = static_cast<ScriptCommandCallbackDebugMessageObject*>(command);
        std::snprintf(debugText[0], kDebugTextLength, "%s", text->text);
        return true;
    }
    DbgPrint("WARNING: World::ScriptCommandCallback: Failed to handle script command %d.", command->opcode);
    return true;
}

const char* World::GetDebugText(int line) const {
    return (line >= 0 && line < kDebugTextLines) ? debugText[line] : "";
}

bool BrondelsWorld::ScriptCommandCallback(Entity* e, ScriptCommandCallbackObject* command, bool* waitFlag) {
    if (!command) return true;
    switch (command->opcode) {
    case 46: // dialogue: this world has no radio manager to play it, so it is done at once
    case 58: // music track: no music manager
    case 59: // radio command: no radio manager
        return true;
    case 50:
        g_bNextSubSection = true;
        return true;
    default:
        return World::ScriptCommandCallback(e, command, waitFlag);
    }
}
