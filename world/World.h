// The world: the one object that runs a level. The game's world class is
// BrondelsWorld, reached through theWorld.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "core/IAllocator.h"
#include "core/Input.h"
#include "world/SceneView.h"
#include "world/WorldAudio.h"
#include "world/WorldEntities.h"
#include "world/WorldManagers.h"

namespace Collision {
class MColObject;
}

class EntityFactory;
class ScriptCommandCallbackObject;

// Request and state bits of World::flags.
enum : unsigned int {
    WORLD_FLAG_RESTART_LEVEL = 0x2,
    WORLD_FLAG_CUTSCENE = 0x40,
    WORLD_FLAG_RETURN_TO_FRONTEND = 0x100,
    WORLD_FLAG_MISSION_COMPLETE = 0x200,
    WORLD_FLAG_MISSION_FAILED = 0x400,
    WORLD_FLAG_RESTRICTED_RUN = 0x4000,
    WORLD_FLAG_RESTART_KEEP_MAP_STATE = 0x8000,
};

typedef int (*GetNumFactoriesFn)();
typedef EntityFactory* (*GetFactoryFn)(int index);

// The entity side (table, spawning, messages, groups, run rules, map
// records) is the base WorldEntities.
class World : public WorldEntities {
public:
    // A named world variable: a string value with float and int views.
    class Variable {
    public:
        const char* GetValue() const { return value.c_str(); }
        float GetValueFloat() const;
        void SetValue(const char* text) { value = text ? text : ""; }
        void SetValue(int number) { value = std::to_string(number); }

    private:
        std::string value;
    };

    World();
    virtual ~World();

    // ---- debug drawing (through the renderer's world manager) ----
    static void DrawLine(const MathLib::Vec3f& from, const MathLib::Vec3f& to, unsigned int colour);
    // A ring of 32 segments around the centre (the sphere's outline).
    static void DrawSphere(const MathLib::Vec3f& centre, float radius, unsigned int colour);

    // ---- variables ----
    // The named variable, created empty when it does not exist (never null).
    Variable* GetVariable(const char* name);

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

    // ---- controls ----
    // A player's control value by read mode (0 held, 1 pressed this frame, 2
    // pressed alone in its group, 3 analog, 4 previous analog); the base world
    // has no control tables and reads 0 for everything.
    virtual float WORLDControlRead(int player, int control, int mode);

    unsigned int EntityWorldFlags() const override { return flags; }

    // ---- per frame ----
    virtual void Run(float dt);
    virtual void Render(bool debug);
    virtual void SoundUpdate();
    virtual void WorldDebugLog();

    // ---- sound ----
    // The named sound, loaded through the world's audio; null when it cannot be.
    KAV::ISndResource* LoadSound(const char* name);

    // ---- audio and scene views ----
    IWorldAudio* GetWorldAudio() const { return worldAudio; }
    // The world does not own the audio object.
    void SetWorldAudio(IWorldAudio* audio) { worldAudio = audio; }
    int GetNumSceneViews() const { return static_cast<int>(sceneViews.size()); }
    // The current render camera of a view (null when none).
    WorldCamera* WORLDGetRenderCam(int view) const;
    WorldSceneView* GetSceneViewByEntity(Entity* e) override;
    // Registers a view (the world does not own its camera); returns its index.
    int AddSceneView(Entity* owner, WorldCamera* camera);
    float EntityFrameStep() const override { return frameStep; }

    // ---- map scripts ----
    // A map-script command the entity did not handle: true when done, false
    // when the script must wait until the world sets *waitFlag.
    virtual bool ScriptCommandCallback(Entity* e, ScriptCommandCallbackObject* command, bool* waitFlag);
    // The debug-text lines of command 42, newest first.
    static constexpr int kDebugTextLines = 7;
    static constexpr int kDebugTextLength = 256;
    const char* GetDebugText(int line) const;

    // ---- input ----
    // Copies the record into the player's slot; players outside 0 to 7 are ignored.
    void SetInput(int player, const Input& record);
    // The player's record as last published (null outside 0 to 7).
    const Input* GetInput(int player) const;
    // The world keeps the player's input client (slots 0 to 7) and deletes
    // the clients it holds when it is destroyed.
    void SetInputClient(int player, InSys::Client* client);
    InSys::Client* GetInputClient(int player) const;

    // ---- managers ----
    IFadeManager* GetFadeManager() { return &fadeManager; }

    // ---- state read and written by the frame loop and the entities ----
    unsigned int flags = 0; // WORLD_FLAG_* requests and state
    int frameCounter = 0;   // frames since the level was loaded
    float frameStep = 0.0f; // seconds of the current frame
    float frameStepReciprocal = 0.0f;
    float gameTime = 0.0f; // seconds, advanced by Run
    Interfaces::IAllocator* effectsAllocator = nullptr;
    bool debugControlsEnabled = false;

protected:
    std::string levelName;
    std::string geometryName;
    std::vector<Collision::MColObject*> levelCollision;

private:
    std::map<std::string, Variable> variables;
    Input inputs[WORLDINPUT_MAX_PLAYERS];
    InSys::Client* inputClients[WORLDINPUT_MAX_PLAYERS] = {};
    IFadeManager fadeManager;
    IWorldAudio* worldAudio = nullptr;
    std::vector<WorldSceneView> sceneViews;
    char debugText[kDebugTextLines][kDebugTextLength] = {};
};

class BrondelsWorld : public World {
public:
    ~BrondelsWorld() override;
    void WorldLevelQuit() override;
    IShakeManager* GetShakeManager() { return &shakeManager; }
    IRestartManager* GetRestartManager() { return &restartManager; }
    bool ScriptCommandCallback(Entity* e, ScriptCommandCallbackObject* command, bool* waitFlag) override;

private:
    IShakeManager shakeManager;
    IRestartManager restartManager;
};

extern BrondelsWorld* theWorld;

// The step of the current frame in seconds; 0 while there is no world.
inline float WorldFrameStep() {
    return theWorld ? theWorld->frameStep : 0.0f;
}

// The seed C rand gets when the world is created.
constexpr unsigned int kWorldRandSeed = 1u;

// Creates the one world and stores it in theWorld.
void InitialiseBrondelsWorld();
