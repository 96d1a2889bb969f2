// The world object: creation, input records and the frame run.
#include "world/World.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Components/EntityLibs/EntityFactory.h"
#include "Components/EntityLibs/EntityModelInfo.h"
#include "Components/EntityLibs/LightEntities.h"
#include "Components/EntityLibs/ScriptCommands.h"
#include "Components/EntityLibs/WorldCollision.h"
#include "Components/Zuld/TriggerHandlerList.h"
#include "Components/Zuld/Zuld.h"
#include "collision/CollRender.h"
#include "collision/Collision.h"
#include "collision/CollisionCache.h"
#include "core/ResourceManager.h"
#include "Vorn/Vorn.h"
#include "core/DbgPrint.h"
#include "core/MainLoop.h"
#include "game/flow/Game.h"

BrondelsWorld* theWorld = nullptr;

World::World() : inputClients(new InSys::Client*[WORLDINPUT_MAX_PLAYERS]()) {
    Collision::SetWorldCollisionMgr(&collisionMgr);
    Collision::SetCollisionScale(100);
    InitCollisionDependencyHandler();
    collisionMgr.SetCollRenderObj(new CollRender);
    cutsceneManager = new CutsceneManager;
    InitEntityModelInfoDependencyHandler();
    DebugText_Clear();
}

World::~World() {
    PostEffectsDestroy();
    // The audio goes first (it is not the world's to delete): the clean-up
    // below resets no sound through it.
    worldAudio = nullptr;
    CleanWorldInputSet();
    // Entities still in the world go while it is whole: their destructors
    // may still ask it for its flags, audio or views.
    CleanUpWorldInternals();
    CleanScreenManager();
    delete variables;
    variables = nullptr;
    delete cutsceneManager;
    cutsceneManager = nullptr;
    ZULD::globalTriggerHandlerList.RemoveHandler(CutsceneTriggerHandler);
    ZULD::globalTriggerHandlerList.RemoveHandler(IWorldAudio::AnimationSoundHandler);
    FinalEntityModelInfoDependencyHandler();
    UnregisterCollisionInformation();
    FinalCollisionDependencyHandler();
    // A client publishes to its world at every input update: it goes first.
    for (int i = 0; i < WORLDINPUT_MAX_PLAYERS; ++i) {
        delete inputClients[i];
        inputClients[i] = nullptr;
    }
    delete[] inputClients;
    // Everything that collided is gone: the world's manager goes with it.
    if (&Collision::WorldCollisionMgr() == &collisionMgr) Collision::SetWorldCollisionMgr(nullptr);
}

void World::WorldStart() {
    if (!variables) variables = new std::map<std::string, Variable>;
    InitialiseVariables();
    CleanWorldInputSet();
    numPlayers = 0;
    SetNumPlayers(4);
    BeginScreenManager();
    flags = WORLD_FLAG_ACTIVE;
    WORLDResetRandom();
    ZULD::globalTriggerHandlerList.AddHandler(CutsceneTriggerHandler);
    ZULD::globalTriggerHandlerList.AddHandler(IWorldAudio::AnimationSoundHandler);
}

// ---- input -------------------------------------------------------------------------

void World::SetNumPlayers(int count) {
    CleanWorldInputSet();
    numPlayers = count;
    inputs = new Input[WORLDINPUT_MAX_PLAYERS];
}

void World::CleanWorldInputSet() {
    delete[] inputs;
    inputs = nullptr;
}

void World::SetInput(int port, const Input& record) {
    if (inputs && port >= 0 && port < WORLDINPUT_MAX_PLAYERS) inputs[port] = record;
}

const Input* World::GetInput(int port) const {
    return (inputs && port >= 0 && port < WORLDINPUT_MAX_PLAYERS) ? &inputs[port] : nullptr;
}

void World::SetInputClient(int port, InSys::Client* client) {
    if (port >= 0 && port < WORLDINPUT_MAX_PLAYERS) inputClients[port] = client;
}

InSys::Client* World::GetInputClient(int port) const {
    return (port >= 0 && port < WORLDINPUT_MAX_PLAYERS) ? inputClients[port] : nullptr;
}

float World::WORLDControlRead(int, int, int) {
    return 0.0f;
}

// ---- the frame ----------------------------------------------------------------------

void World::Run(float dt) {
    worldTime += static_cast<double>(dt);
    gameTime = static_cast<float>(worldTime);
    if ((flags & WORLD_FLAG_CUTSCENE) && cutsceneManager) cutsceneManager->Update(frameStep);
    if (flags & WORLD_FLAG_ACTIVE) {
        GetWorldMap().WorldMapManagement();
        frameStep = dt;
        frameStepReciprocal = dt > 0.0f ? 1.0f / dt : 0.0f;
        RunEntities([] { CollisionMan.WorldCollisionUpdate(); });
        // The marks on entities go where their shapes went this frame.
        decalManager.Follow(*this);
    }
    screenManager.Run(dt);
    if (fadeManager) fadeManager->Process(dt);
}

void World::SoundReset(bool full) {
    if (worldAudio) worldAudio->Reset(full);
}

void World::SoundUpdate() {
    if (worldAudio) worldAudio->Update(WORLDGetRenderCam(0));
}
void World::WorldDebugLog() {}

KAV::ISndResource* World::LoadSound(const char* name) {
    return worldAudio && name ? worldAudio->LoadSound(name, 0) : nullptr;
}

static_assert(WORLD_FLAG_CUTSCENE == WorldEntities::kFlagCutscene &&
                  WORLD_FLAG_RESTRICTED_RUN == WorldEntities::kFlagRestrictedRun,
              "the entity side tests the world's own flag bits");
