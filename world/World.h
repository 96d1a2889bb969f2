// The world: the one object that runs a level. The game's world class is
// BrondelsWorld, reached through theWorld.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "core/IAllocator.h"
#include "core/Input.h"
#include "Components/Zuld/CutsceneManager.h"
#include "collision/Collision.h"
#include "hud/ScreenManager.h"
#include "world/DecalManager.h"
#include "world/FadeManager.h"
#include "world/SceneView.h"
#include "world/WorldAudio.h"
#include "world/WorldEntities.h"
#include "world/WorldManagers.h"

namespace Collision {
class MColObject;
}

class EntityFactory;
class ScriptCommandCallbackObject;
class Sound_MusicManager;

// Request and state bits of World::flags.
enum : unsigned int {
    WORLD_FLAG_RESTART_LEVEL = 0x2,
    WORLD_FLAG_DEBUG_AI_IGNORE_PLAYERS = 0x4,
    WORLD_FLAG_DEBUG_PLAYER_INVULNERABLE = 0x8,
    WORLD_FLAG_DEBUG_RENDER_SWITCH = 0x10,
    WORLD_FLAG_CUTSCENE = 0x40,
    WORLD_FLAG_ACTIVE = 0x80,
    WORLD_FLAG_RETURN_TO_FRONTEND = 0x100,
    WORLD_FLAG_MISSION_COMPLETE = 0x200,
    WORLD_FLAG_MISSION_FAILED = 0x400,
    WORLD_FLAG_PAUSED = 0x800,
    WORLD_FLAG_EDIT_SOUND = 0x1000,
    WORLD_FLAG_RESTRICTED_RUN = 0x4000,
    WORLD_FLAG_RESTART_KEEP_MAP_STATE = 0x8000,
};

// The front end's loading progress bar, drawn while a level loads.
class IProgressBar {
public:
    virtual void DrawProgressBar(float fraction) = 0;

protected:
    ~IProgressBar() = default;
};

typedef int (*GetNumFactoriesFn)();
typedef EntityFactory* (*GetFactoryFn)(int index);

// The entity side (table, lists, spawning, messages, groups, run rules, map
// records) is the base WorldEntities. The world lives in entity memory.
class World : public WorldEntities, public EntityPoolAllocated {
public:
    // A named world variable: a string value with int and float readings.
    class Variable {
    public:
        explicit Variable(const char* text);
        // The string; "" when empty.
        const char* GetValue() const;
        int GetValueInt();
        float GetValueFloat();
        void SetValue(const char* text);
        void SetValue(int number);
        // Parses the string once (atoi, atof).
        void Update();

    private:
        std::string value;
        int intValue = 0;
        float floatValue = 0.0f;
        bool parsed = false;
    };

    World();
    virtual ~World();
    // The second construction step: variables, players, screen manager,
    // flags, random numbers and the trigger handlers.
    void WorldStart();

    // ---- variables and random numbers ----
    // The variable of that (lower-cased) name, created empty when missing.
    Variable* GetVariable(const char* name);
    void InitialiseVariables();
    void WORLDResetRandom() const;
    float WORLDRandRange(float lo, float hi) const;
    int WORLDRandRangeInt(int lo, int hi) const;

    // ---- levels ----
    virtual void WorldLevelStart(const char* levelName, GetNumFactoriesFn numFactories, GetFactoryFn factory);
    // true: every info node is activated again; false: each keeps its state.
    virtual void WorldLevelReset(bool reactivateInfoNodes);
    virtual void WorldLevelQuit();
    // Starts a level from its map data alone, without geometry (preview).
    virtual void WorldQuickStart(const char* mapDataName, GetNumFactoriesFn numFactories, GetFactoryFn factory);
    // Loads the level geometry of that name; the host keeps its name only.
    virtual void LoadGeometry(const char* name);
    // The level's triangle trees as passive collision objects.
    void RegisterCollisionInformation(const char* file);
    void UnregisterCollisionInformation();
    const std::vector<Collision::MColObject*>& GetLevelCollision() const { return levelCollision; }
    const std::string& GetGeometryName() const { return geometryName; }
    const std::string& GetLevelName() const { return levelName; }
    // The level's map file: preloads its extras archive, opens the level
    // archive and reads the map data (progress 0.4 to 1.0).
    void LoadENTFile(const char* mapFileName);
    // Reads the map file from the open level archive into the world's map; a
    // missing or refused map leaves the map empty, with a message.
    void LoadEntities(const char* mapFileName);
    // The renderer gamma manager's additive colour; zero without one.
    MathLib::Vec3f GetGammaManagerAddColour() const;
    void CleanUpWorldInternals();
    void PostEffectsCreate();
    void PostEffectsDestroy();

    // ---- controls and input ----
    // A player's control value by read mode (0 held, 1 pressed this frame, 2
    // pressed alone in its group, 3 analog, 4 previous analog); the base world
    // has no control tables and reads 0 for everything.
    virtual float WORLDControlRead(int player, int control, int mode);
    // Scales a stick reading so that a full diagonal reaches the corner.
    void WORLDRescaleAxes(float& x, float& y) const;
    virtual void ControlInit() {}
    void SetNumPlayers(int count);
    int GetNumPlayers() const { return numPlayers; }
    // Copies the record into the pad port's slot; ports outside 0 to 7 are ignored.
    void SetInput(int port, const Input& record);
    // The port's record as last published (null outside 0 to 7).
    const Input* GetInput(int port) const;
    // The world keeps the port's input client (slots 0 to 7) and deletes
    // the clients it holds when it is destroyed.
    void SetInputClient(int port, InSys::Client* client);
    InSys::Client* GetInputClient(int port) const;
    void CleanWorldInputSet();

    unsigned int EntityWorldFlags() const override { return flags; }
    float EntityFrameStep() const override { return frameStep; }

    // ---- per frame ----
    virtual void Run(float dt);
    virtual void Render(bool frozen);
    virtual void WORLDClientCallbackRender() {}
    virtual void SoundInit() {}
    virtual void SoundReset(bool);
    virtual void SoundUpdate();
    virtual void WorldDebugLog();

    // ---- sound ----
    // The named sound, loaded through the world's audio; null when it cannot be.
    KAV::ISndResource* LoadSound(const char* name);
    IWorldAudio* GetWorldAudio() const { return worldAudio; }
    // The world does not own the audio object.
    void SetWorldAudio(IWorldAudio* audio) { worldAudio = audio; }

    // ---- scene views and cameras ----
    WorldSceneView* WORLDGiveMeASceneView(int entityId);
    void WORLDUnRegisterMySceneView(int entityId);
    int GetNumSceneViews() const { return static_cast<int>(sceneViews.size()); }
    WorldSceneView* GetSceneView(int index) const;
    WorldSceneView* GetSceneViewByEntity(Entity* e) override;
    // The render camera of view n (the last of its stack), or null.
    WorldCamera* WORLDGetRenderCam(int view) const;
    void MakeWorldCameraFocus(int entityId, WorldCamera* camera);
    void DeleteFromWorldCameraList(WorldCamera* camera);
    void RenderFromCameraView(Vorn::ICamera* camera);

    // ---- debug drawing ----
    void DrawBBOX(const MathLib::BBox3& box, const MathLib::Matrix& m, const MathLib::Vec4f& colour);
    static void DrawLine(const MathLib::Vec3f& from, const MathLib::Vec3f& to, unsigned int colour);
    void DrawCircle(const MathLib::Vec3f& centre, float radius, unsigned int colour);
    static void DrawSphere(const MathLib::Vec3f& centre, float radius, unsigned int colour);
    void WORLDDrawText(const char* text, float x, float y, int, int, unsigned int colour, unsigned int);

    // ---- screen manager, decals, cutscenes ----
    void BeginScreenManager();
    void CleanScreenManager();
    void AddToScreenManager(BasicDialog* dialog, int stack);
    void RemoveFromScreenManager(BasicDialog* dialog, int stack);
    ScreenManager& GetScreenManager() { return screenManager; }
    // A decal on the level's surfaces, or with a carrier on that entity's
    // (it then rides the entity: DecalManager).
    void AddDecal(const char* shader, MathLib::Vec3f point, MathLib::Vec3f normal, MathLib::Vec2f size,
                  unsigned int rayFlags, Entity* carrier = nullptr);
    DecalManager& GetDecalManager() { return decalManager; }
    CutsceneManager* GetCutsceneManager() { return cutsceneManager; }

    // ---- map scripts and debug text ----
    // A map-script command the entity did not handle: true when done, false
    // when the script must wait until the world sets *waitFlag.
    virtual bool ScriptCommandCallback(Entity* e, ScriptCommandCallbackObject* command, bool* waitFlag);
    virtual void DebugText_Render();
    virtual void DebugText_Clear();
    // The debug-text lines of command 42, newest first.
    static constexpr int kDebugTextLines = 8;
    static constexpr int kDebugTextLength = 256;
    const char* GetDebugText(int line) const;

    // ---- managers ----
    // Null before the first level start.
    IFadeManager* GetFadeManager() { return fadeManager; }

    // ---- state read and written by the frame loop and the entities ----
    // The one collision manager, on the collision heap and the small-object
    // allocator. Declared first so that it outlives every other member;
    // Collision::WorldCollisionMgr() answers it while this world lives.
    Collision::MCollisionMgr collisionMgr{TavrenMemMgt::normalRamPool, smallObjAlloc};
    unsigned int flags = 0; // WORLD_FLAG_* requests and state
    int frameCounter = 0;   // frames since the level was loaded
    float frameStep = 0.0f; // seconds of the last active frame
    float frameStepReciprocal = 0.0f;
    // World time in seconds: the sum of every step given to Run, never
    // reset. The sum is kept in double so that it keeps advancing over long
    // runs; gameTime is its float reading.
    float gameTime = 0.0f;
    double worldTime = 0.0;
    Interfaces::IAllocator* effectsAllocator = nullptr;
    bool debugControlsEnabled = false;
    // The world's debug flags (0x4: the NPCs ignore the players).
    unsigned int debugFlags = 0;
    bool IsDebugFlagSet(unsigned int mask) const { return (debugFlags & mask) != 0; }
    IProgressBar* progressBar = nullptr;

protected:
    void DestroySceneViews() override;
    void ForgetViewOwner(Entity* e) override;
    std::string levelName;
    std::string geometryName;
    std::vector<Collision::MColObject*> levelCollision;

private:
    void LayOutSceneViews();
    void RenderSceneView(WorldSceneView* view, int index);

    int numPlayers = 0;
    std::map<std::string, Variable>* variables = nullptr;
    Input* inputs = nullptr; // 8 records, one per pad port
    InSys::Client** inputClients;
    IFadeManager* fadeManager = nullptr;
    CutsceneManager* cutsceneManager = nullptr;
    IWorldAudio* worldAudio = nullptr;
    std::vector<WorldSceneView*> sceneViews;
    ScreenManager screenManager;
    DecalManager decalManager;
    char debugText[kDebugTextLines][kDebugTextLength] = {};
};

class AIController;
// Per-player control layouts: beginner or standard, each with a voice variant.
enum CONTROL_CONFIGURATIONS : int {
    CONTROL_CONFIG_BEGINNER = 0,
    CONTROL_CONFIG_STANDARD = 1,
    CONTROL_CONFIG_BEGINNER_VOICE = 2,
    CONTROL_CONFIG_STANDARD_VOICE = 3,
};
// Read modes of WORLDControlRead.
enum CONTROLMODE : int {
    CONTROLMODE_HELD = 0,
    CONTROLMODE_PRESSED = 1,
    CONTROLMODE_PRESSED_ALONE = 2,
    CONTROLMODE_ANALOG = 3,
    CONTROLMODE_PREV_ANALOG = 4,
};

// The game's world: owns the twelve managers and the AI controller, runs them
// around the base frame, keeps the game's per-level state and serves the
// game's map-script commands.
class BrondelsWorld : public World {
public:
    BrondelsWorld();
    ~BrondelsWorld() override;
    void LoadGeometry(const char* name) override;
    void WorldLevelStart(const char* levelName, GetNumFactoriesFn numFactories, GetFactoryFn factory) override;
    void WorldLevelReset(bool reactivateInfoNodes) override;
    void WorldLevelQuit() override;
    void Render(bool frozen) override;
    // The game object's drawing, with the world's frame step.
    void WORLDClientCallbackRender() override;
    void Run(float dt) override;
    float WORLDControlRead(int player, int control, int mode) override;
    float WORLDControlRead(int player, int control, CONTROLMODE mode) {
        return WORLDControlRead(player, control, static_cast<int>(mode));
    }
    void SoundInit() override;
    void SoundReset(bool full) override;
    void ControlInit() override;
    void WorldDebugLog() override {}
    void DebugText_Render() override;
    bool ScriptCommandCallback(Entity* e, ScriptCommandCallbackObject* command, bool* waitFlag) override;

    IAmbientLightManager* GetAmbientLightManager() { return ambientLightManager; }
    IShakeManager* GetShakeManager() { return shakeManager; }
    ITracerManager* GetTracerManager() { return tracerManager; }
    IAmbientSoundManager* GetAmbientSoundManager() { return ambientSoundManager; }
    ILightFittingManager* GetLightFittingManager() { return lightFittingManager; }
    IFootstepManager* GetFootstepManager() { return footstepManager; }
    IBodyFallManager* GetBodyFallManager() { return bodyFallManager; }
    ICountdownTimerManager* GetCountdownTimerManager() { return countdownTimerManager; }
    IDebrisManager* GetDebrisManager() { return debrisManager; }
    IGlassManager* GetGlassManager() { return glassManager; }
    IRestartManager* GetRestartManager() { return restartManager; }
    IRadioManager* GetRadioManager() { return radioManager; }
    AIController* GetAIController() { return aiController; }

    // The agents' maximum health for the game's difficulty.
    float GetAgentMaxHealth() const;
    void OnSurfaceBulletCollision(int surface);
    bool IsOkToDoBulletImpactEffect(int surface) const;
    const char* GetLevelName() const { return keptLevelName; }
    // Keeps a copy of the level's name (the level start; tests).
    void KeepLevelName(const char* name);
    bool IsInputForMainplayer() const { return inputForMainPlayer; }

    // ---- controls ----
    CONTROL_CONFIGURATIONS GetControlConfiguration(int player) const;
    void SetControlConfiguration(int player, CONTROL_CONFIGURATIONS configuration);
    void SetBeginnerControlMode(int player, bool beginner);
    void UpdateControllerButtonMappingFromGameInfo(int player);
    // The physical controls (room for 24) a control maps to; their count.
    int GetRemappedControl(int player, int control, int* out) const;
    static ButtonState* GetInputButton(Input* input, int id);

    static constexpr int kControlTableSize = 24;
    struct ControlEntry {
        int physical;
        int logical;
    };

    static Sound_MusicManager* theMusicManager;

    // ---- state read by other subsystems ----
    bool playerFly[4] = {};
    bool playerDebug[4] = {};
    bool playerTypeOverride[4] = {};
    int playerTypeOverrideValue[4] = {2, 2, 2, 2};
    float lastSurface7Impact;
    // The developer switches the debug menus set and the debug drawing
    // reads, by index (BRONDELS_DEBUG_SWITCHES names them the same).
    enum : int {
        kDebugSwitchMap = 0,           // the map's debug drawing
        kDebugSwitchAgentAnims = 1,    // the agents' animation test
        kDebugSwitchAgentInfo = 2,     // "Show AgentInfo": the agents' panels
        kDebugSwitchAgentInfo2 = 3,    // "Show AgentInfo2": the tech agent's log
        kDebugSwitchAgentTarget = 4,   // "Show Target": a sign on each agent's target
        kDebugSwitchTargetInfo = 5,    // "Show TargetInfo": the target controller's lists
        kDebugSwitchNavNetwork = 6,    // "Show NavNetwork"
        kDebugSwitchPlayerInfo = 7,    // "Show PlayerInfo"
        kDebugSwitchAgentPositions = 8 // "Show AgentPositions"
    };
    bool debugSwitches[10] = {};
    float agentMaxHealth[3] = {2000.0f, 1000.0f, 600.0f};
    // Per weapon kind: near distance, near delay, far distance, far delay,
    // fire angle, accuracy time.
    float agentWeaponTuning[4][6] = {{100.0f, 2.0f, 5000.0f, 3.0f, 4.0f, 1.0f},
                                     {100.0f, 2.0f, 5000.0f, 3.0f, 0.5f, 2.0f},
                                     {100.0f, 0.8f, 3000.0f, 4.0f, 1.0f, 2.0f},
                                     {100.0f, 0.2f, 3000.0f, 1.0f, 2.5f, 1.0f}};
    float agentTuningValues[6] = {10.0f, 6.5f, 12.0f, 2.0f, 5.0f, 5.0f};
    // The render debug switches: debug text, trigger boxes, ambient regions,
    // and the agents' drawing of their combat point, path and target shots.
    enum {
        kRenderDebugText = 0,
        kRenderTriggerBoxes = 1,
        kRenderAmbientRegions = 2,
        kRenderAgentCombatPoint = 3,
        kRenderAgentPath = 4,
        kRenderAgentTargetShots = 5
    };
    bool renderDebugSwitches[7] = {};

private:
    IAmbientLightManager* ambientLightManager = nullptr;
    IShakeManager* shakeManager = nullptr;
    ITracerManager* tracerManager = nullptr;
    IAmbientSoundManager* ambientSoundManager = nullptr;
    ILightFittingManager* lightFittingManager = nullptr;
    IFootstepManager* footstepManager = nullptr;
    IBodyFallManager* bodyFallManager = nullptr;
    ICountdownTimerManager* countdownTimerManager = nullptr;
    IDebrisManager* debrisManager = nullptr;
    IGlassManager* glassManager = nullptr;
    IRestartManager* restartManager = nullptr;
    IRadioManager* radioManager = nullptr;
    AIController* aiController = nullptr;
    IWorldAudio* ownAudio = nullptr;
    char* keptLevelName = nullptr;
    CONTROL_CONFIGURATIONS controlConfiguration[4] = {};
    ControlEntry controlTables[4][kControlTableSize] = {};
    bool inputForMainPlayer = false;
};

// 1, 2, 4 for the sniper, the technical agent and the leader.
int GetAgentBitsForAgent(AGENT agent);
// "SNIPERAGENT", "TECHAGENT", "LEADERAGENT".
const char* GetWorldGroupForAgent(AGENT agent);
// The pad port of a player, or -1.
int PlayerToPort(int player);

extern BrondelsWorld* theWorld;

// The step of the current frame in seconds; 0 while there is no world.
inline float WorldFrameStep() {
    return theWorld ? theWorld->frameStep : 0.0f;
}

// The seed C rand gets when the world is created.
constexpr unsigned int kWorldRandSeed = 1u;

// Creates the one world and stores it in theWorld.
void InitialiseBrondelsWorld();

namespace ZULD {
struct AnimationTrigger;
class Skeleton;
} // namespace ZULD
// The world's animation-trigger handler for the cutscene triggers
// "SwitchToCamera", "HideEntity" and "ShowEntity".
bool CutsceneTriggerHandler(const ZULD::AnimationTrigger* trigger, ZULD::Skeleton* skeleton);
