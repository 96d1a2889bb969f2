// The game's world: its managers, frame order, level hooks, script commands
// and agent tuning.
#include <cstdio>
#include <cstring>

#include "Components/EntityLibs/ScriptCommands.h"
#include "FrontEnd/GameInfo.h"
#include "GameEntities/HEADERS/Sound_MusicManager.h"
#include "Vorn/Render.h"
#include "Vorn/Vorn.h"
#include "core/DbgPrint.h"
#include "core/MainLoop.h"
#include "effects/EffectsUtil.h"
#include "effects/Emitters.h"
#include "game/ai/AIController.h"
#include "game/flow/Game.h"
#include "game/player/VEXAVoiceRecognition.h"
#include "hud/UniCode.h"
#include "world/GlobalSound.h"
#include "world/World.h"
#include "platform/host/Settings.h"

// Script command 58 tests this pointer and does nothing while it is null.
Sound_MusicManager* BrondelsWorld::theMusicManager = nullptr;

namespace {
// A bullet impact effect on surface type 7 at most this often (seconds).
constexpr float kSurface7Interval = 2.0f;
} // namespace

// The last impact starts far in the past so that the first bullet on surface 7 passes the interval
// test: at game time 0 the gap is 1.0e9 seconds, well over 2.
BrondelsWorld::BrondelsWorld() : lastSurface7Impact(-1.0e9f) {
    ownAudio = IWorldAudio::Create();
    // Published before the managers are built, so GetWorldAudio already has an answer for anything
    // they ask while starting.
    SetWorldAudio(ownAudio);
    ambientLightManager = IAmbientLightManager::Create();
    shakeManager = IShakeManager::Create(this);
    tracerManager = ITracerManager::Create(this);
    ambientSoundManager = IAmbientSoundManager::Create(this);
    lightFittingManager = ILightFittingManager::Create(this);
    footstepManager = IFootstepManager::Create(this);
    bodyFallManager = IBodyFallManager::Create(this);
    countdownTimerManager = ICountdownTimerManager::Create(this);
    debrisManager = IDebrisManager::Create(this);
    glassManager = IGlassManager::Create(this);
    restartManager = IRestartManager::Create(this);
    radioManager = IRadioManager::Create();
    aiController = new AIController;
    // Developer switches asked for on the host's command line.
    for (int n : platform::GetSettings().debugSwitches)
        if (n >= 0 && n < 10) debugSwitches[n] = true;
    for (int i = 0; i < 4; ++i) {
        playerFly[i] = false;
        playerDebug[i] = false;
        playerTypeOverride[i] = false;
        playerTypeOverrideValue[i] = 2;
    }
    EffectsUtil::OpenDependencyHandler();
}

BrondelsWorld::~BrondelsWorld() {
    // Entities go while the game's world is whole: they may still ask for
    // its managers and audio.
    CleanUpWorldInternals();
    delete ambientLightManager;
    delete shakeManager;
    delete tracerManager;
    delete ambientSoundManager;
    delete lightFittingManager;
    delete footstepManager;
    delete bodyFallManager;
    delete countdownTimerManager;
    delete debrisManager;
    delete glassManager;
    delete restartManager;
    delete radioManager;
    radioManager = nullptr;
    delete aiController;
    delete[] keptLevelName;
    EffectsUtil::CloseDependencyHandler();
    EffectsUtil::Persistent::Reset();
    // The world audio lives as long as the game's world.
    SetWorldAudio(nullptr);
    // The object is made by WorldLevelStart, so a world that never started a level may have none;
    // deleting null does nothing.
    delete GlobalSound::Peek();
    delete ownAudio;
}

// The pause flag is read once at the top, so a pause set during the frame takes effect on the next
// one. While paused, the managers still run but with a step of 0, the AI and the base world are
// skipped, and sound and voice recognition carry on. A cutscene stops only the AI update.
void BrondelsWorld::Run(float dt) {
    const bool paused = flags & WORLD_FLAG_PAUSED;
    const float step = paused ? 0.0f : dt;
    if (VEXAVoiceRecognition* voice = VEXAVoiceRecognition::Instance()) voice->Run();
    ambientLightManager->Run(step);
    ambientSoundManager->Run(step);
    lightFittingManager->Run(step);
    shakeManager->Run(step);
    tracerManager->Run(step);
    if (debrisManager) debrisManager->Run(step);
    // Called without a null test: WorldLevelReset and WorldLevelQuit leave the pointer null part
    // way through but make a new manager before they return, so neither may call Run in between.
    radioManager->Run(step);
    if (glassManager) glassManager->Run(step);
    if (!paused) {
        if (!(flags & WORLD_FLAG_CUTSCENE)) aiController->AIUpdate();
        World::Run(dt);
    }
    World::SoundUpdate();
    // The renderer has no visibility-set manager on this host: nothing to
    // hand the debug-render switch to.
    if (VEXAVoiceRecognition* voice = VEXAVoiceRecognition::Instance()) voice->Run();
    if (!paused) EffectsUtil::Persistent::Update(gameTime);
}

// The argument is ignored and the base class is given false. Debris is drawn in PreRender, so it
// and the tracers are submitted ahead of the world itself.
void BrondelsWorld::Render(bool) {
    if (pUniCode) pUniCode->SetMargin(0, 640, 0, 480);
    if (debrisManager) debrisManager->PreRender();
    tracerManager->Render();
    if (renderDebugSwitches[kRenderTriggerBoxes]) GetWorldMap().DebugRenderTriggerBoxes();
    if (renderDebugSwitches[kRenderAmbientRegions]) ambientSoundManager->DebugRenderRegions();
    World::Render(false);
    if (debrisManager) debrisManager->PostRender();
    if (debugSwitches[kDebugSwitchMap]) GetWorldMap().DebugRender();
}

void BrondelsWorld::WORLDClientCallbackRender() {
    if (Game* game = Game::Instance()) game->Render(frameStep);
}

// The ambient colour is read after the base class has loaded the geometry, so a colour set by that
// load becomes the default. Without a light manager the previous default stays.
void BrondelsWorld::LoadGeometry(const char* name) {
    World::LoadGeometry(name);
    Vorn::ILightManager* lights = theVorn ? theVorn->GetLightManager() : nullptr;
    if (lights) {
        Vorn::Colour c = lights->GetAmbient();
        ambientLightManager->SetDefaultAmbient(c.returnVec3f());
    }
}

// Keeps a private copy, freed here or in the destructor. The old copy goes first, so the name
// passed in must not be the kept string itself; null just forgets the name.
void BrondelsWorld::KeepLevelName(const char* name) {
    delete[] keptLevelName;
    keptLevelName = nullptr;
    if (name) {
        // One byte more for the terminator: a name of 5 characters takes 6.
        keptLevelName = new char[std::strlen(name) + 1];
        std::strcpy(keptLevelName, name);
    }
}

void BrondelsWorld::WorldLevelStart(const char* name, GetNumFactoriesFn numFactories, GetFactoryFn factory) {
    KeepLevelName(name);
    // Every level's effects draw the same sequence from its start.
    Effects::SeedRandom(1);
    // Created ahead of the base class start, so it is there for whatever that start brings up.
    IGlobalSound::Create();
    World::WorldLevelStart(name, numFactories, factory);
    if (IWorldAudio* audio = GetWorldAudio()) audio->SetFade(0.5f);
    inputForMainPlayer = true;
}

// Clears the managers, swaps the AI controller and then resets the base world. The radio manager
// is absent during the base reset and is built anew after it, so a radio command arriving in
// between takes the path for no radio.
void BrondelsWorld::WorldLevelReset(bool reactivateInfoNodes) {
    EffectsUtil::Persistent::Reset();
    ambientLightManager->Reset();
    ambientSoundManager->Reset();
    lightFittingManager->Reset();
    restartManager->Restart();
    if (debrisManager) debrisManager->Reset();
    if (glassManager) glassManager->Reset();
    delete radioManager;
    radioManager = nullptr;
    // A reset that keeps the map's state is a continue: the mission goes
    // on, and the new controller keeps the acts the last run counted.
    NPCGameStat before;
    // The counts must be copied out before the old controller is deleted. With reactivateInfoNodes
    // false they pass to the new controller; with true it starts from nothing.
    if (aiController) aiController->GetStats(&before, -1);
    const bool carry = !reactivateInfoNodes && aiController;
    delete aiController;
    aiController = new AIController;
    if (carry) aiController->CarryActs(before);
    World::WorldLevelReset(reactivateInfoNodes);
    lightFittingManager->ExpectNoFittings();
    radioManager = IRadioManager::Create();
    inputForMainPlayer = true;
    if (IWorldAudio* audio = GetWorldAudio()) audio->SetFade(0.5f);
}

// The body fall, footstep and radio managers are taken down before the base class quits and
// rebuilt after it, with their pointers null in between. The kept level name is not touched: it
// lasts until the next level start or the destructor.
void BrondelsWorld::WorldLevelQuit() {
    flags &= ~WORLD_FLAG_RETURN_TO_FRONTEND;
    delete bodyFallManager;
    bodyFallManager = nullptr;
    delete footstepManager;
    footstepManager = nullptr;
    delete radioManager;
    radioManager = nullptr;
    ambientLightManager->Reset();
    ambientSoundManager->Reset();
    lightFittingManager->Reset();
    restartManager->Restart();
    if (debrisManager) debrisManager->Reset();
    if (glassManager) glassManager->Reset();
    delete aiController;
    // Replaced at once, so the pointer is valid during the base quit. Unlike a continue, nothing
    // is carried over from the old controller.
    aiController = new AIController;
    World::WorldLevelQuit();
    lightFittingManager->ExpectNoFittings();
    radioManager = IRadioManager::Create();
    footstepManager = IFootstepManager::Create(this);
    bodyFallManager = IBodyFallManager::Create(this);
    inputForMainPlayer = true;
    EffectsUtil::ClearDependencyHandler();
}

// The opcode decides which derived type the command is cast to, so the two must agree. Opcodes not
// handled here go to the base class, and a null command counts as done.
bool BrondelsWorld::ScriptCommandCallback(Entity* e, ScriptCommandCallbackObject* command, bool* waitFlag) {
    if (!command) return true;
    switch (command->opcode) {
    case 46: {
        auto* c = static_cast<ScriptCommandCallbackPlayRadioDialogueObject*>(command);
        KAV::ISndResource* sound = LoadSound(c->name);
        // The radio manager is handed the wait flag along with the sound. Without a manager the
        // flag is set here, since no speech will follow to set it.
        if (radioManager)
            radioManager->Speak(static_cast<IRadioManager::Speaker>(c->dialogue), sound, waitFlag, 0xFF);
        else if (waitFlag)
            *waitFlag = true;
        // True only when the script gave no flag to wait on.
        return waitFlag == nullptr;
    }
    case 50:
        if (theVorn)
            if (Vorn::IWorldManager* wm = theVorn->GetWorldManager())
                wm->DebugText("LOADING...", 230.0f, 200.0f, Vorn::Colour(255, 255, 255, 255));
        // Set even when there is no renderer to show the loading text.
        g_bNextSubSection = true;
        return true;
    case 58:
        if (theMusicManager)
            theMusicManager->ChangeMusicTrack(static_cast<ScriptCommandCallbackPlayMusicTrackObject*>(command)->name);
        return true;
    case 59:
        if (radioManager) radioManager->Stop();
        return true;
    default:
        return World::ScriptCommandCallback(e, command, waitFlag);
    }
}

void BrondelsWorld::DebugText_Render() {
    if (renderDebugSwitches[kRenderDebugText]) World::DebugText_Render();
}

// Each report restarts the interval for surface 7, so a caller must ask IsOkToDoBulletImpactEffect
// before reporting the same hit; asked afterwards, the gap is 0 and the effect is refused.
void BrondelsWorld::OnSurfaceBulletCollision(int surface) {
    if (surface == 7) lastSurface7Impact = gameTime;
}

bool BrondelsWorld::IsOkToDoBulletImpactEffect(int surface) const {
    if (surface != 7) return true;
    // Strictly greater: after an impact at 10.0 an effect is refused at 12.0 and allowed at 12.5.
    return gameTime - lastSurface7Impact > kSurface7Interval;
}

// Missing game info counts as difficulty 1. The range test guards the table index, which must be 0
// to 2; a difficulty of 3 logs a warning and gives 1000.
float BrondelsWorld::GetAgentMaxHealth() const {
    int d = pGameInfo ? pGameInfo->Difficulty : 1;
    if (d < 0 || d > 2) {
        DbgPrint("WARNING: BrondelsWorld::GetAgentMaxHealth: difficulty %d out of range, using 1000.\n", d);
        return 1000.0f;
    }
    return agentMaxHealth[d];
}

// Each agent has a bit of its own, so several can be joined in one mask: sniper and leader give 1
// + 4 = 5. Any other value adds no bit.
int GetAgentBitsForAgent(AGENT agent) {
    switch (agent) {
    case AGENT_SNIPER: return 1;
    case AGENT_TECH: return 2;
    case AGENT_LEADER: return 4;
    }
    return 0;
}

// Returns string literals, which the caller must not free; an unknown agent gives an empty string,
// not null.
const char* GetWorldGroupForAgent(AGENT agent) {
    switch (agent) {
    case AGENT_SNIPER: return "SNIPERAGENT";
    case AGENT_TECH: return "TECHAGENT";
    case AGENT_LEADER: return "LEADERAGENT";
    }
    return "";
}

void InitialiseBrondelsWorld() {
    // The global is assigned only once the constructor has returned, which is why the managers are
    // handed the world as an argument. The start calls below come after it and can use the global.
    theWorld = new BrondelsWorld;
    theWorld->WorldStart();
    theWorld->SoundInit();
    if (theVorn && theVorn->GetInputManager()) InitWorldInput(theWorld, theVorn->GetInputManager());
    theWorld->ControlInit();
}
