// The world's variables, level requests and frame state.
#include "world/World.h"

#include <cstdlib>

#include "Components/EntityLibs/EntityFactory.h"
#include "Components/EntityLibs/EntityModelInfo.h"
#include "Components/EntityLibs/WorldCollision.h"
#include "Components/Zuld/Zuld.h"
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
    InitEntityModelInfoDependencyHandler();
}
World::~World() {
    FinalEntityModelInfoDependencyHandler();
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
}

void World::WorldQuickStart(const char* mapDataName, GetNumFactoriesFn numFactories, GetFactoryFn factory) {
    World::WorldLevelStart(mapDataName, numFactories, factory);
}

void World::LoadGeometry(const char* name) {
    geometryName = name ? name : "";
}

float World::WORLDControlRead(int, int, int) {
    return 0.0f;
}

void World::WorldLevelReset(bool) {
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

KAV::ISndResource* World::LoadSound(const char*) {
    return nullptr;
}

void BrondelsWorld::WorldLevelQuit() {
    World::WorldLevelQuit();
    flags &= ~WORLD_FLAG_RETURN_TO_FRONTEND;
}

void InitialiseBrondelsWorld() {
    theWorld = new BrondelsWorld;
    if (theVorn && theVorn->GetInputManager()) InitWorldInput(theWorld, theVorn->GetInputManager());
}

static_assert(WORLD_FLAG_CUTSCENE == WorldEntities::kFlagCutscene &&
                  WORLD_FLAG_RESTRICTED_RUN == WorldEntities::kFlagRestrictedRun,
              "the entity side tests the world's own flag bits");
