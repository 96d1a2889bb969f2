// Level start, reset and quit on the world's side, the world's clean-up,
// the screen-manager forwards, post effects, decals, the cutscene trigger
// handler, the debug text and the map-script callback.
#include <strings.h>

#include <cstdio>
#include <cstring>

#include "Components/EntityLibs/EntityFactory.h"
#include "Components/EntityLibs/EntityModelInfo.h"
#include "Components/EntityLibs/LightEntities.h"
#include "Components/EntityLibs/ScriptCommands.h"
#include "Components/Zuld/TriggerHandlerList.h"
#include "Components/Zuld/Zuld.h"
#include "Vorn/DecalManager.h"
#include "Vorn/PostEffects.h"
#include "Vorn/Vorn.h"
#include "core/DbgPrint.h"
#include "collision/CollisionCache.h"
#include "collision/CollisionInstance.h"
#include "core/MainLoop.h"
#include "core/ResourceManager.h"
#include "platform/ee/kernel.h"
#include "platform/host/GameWarnings.h"
#include "platform/host/Settings.h"
#include "world/World.h"

namespace {
// Drives a level from start through resets to quit, with some smaller world services beside it. A
// start turns the level name into two files: the .geo name feeds the renderer and collision, the
// .ent name feeds the map's records. Start and reset both finish with the map's Reset, which picks
// a state for each record, and then SynchronizeEntitiesByState(true), which makes the entities, so
// whatever entity creation needs has to be ready before that pair. The renderer, fade manager and
// cutscene manager may be null and are tested before use.
bool Tracing() {
    return platform::TraceOn("world");
}
void TraceMapSummary(const char* what, const char* name, WorldMap& map) {
    if (!Tracing()) return;
    scePrintf("world: %s %s: %d map entities, %d paths, %d info nodes, %d navigation nodes, %d level flags\n", what,
              name, map.GetEntityCount(), map.GetNumPaths(), map.GetNumInfoNodes(), map.GetNumNavNodes(),
              map.GetNumLevelFlags());
}
} // namespace

void World::WorldLevelStart(const char* name, GetNumFactoriesFn numFactories, GetFactoryFn factory) {
    // Plain assignment, unlike the masking in reset and quit: restart and mission flags left from
    // an earlier level are dropped too.
    flags = WORLD_FLAG_ACTIVE;
    SetUpWorldInternals();
    levelName = name ? name : "";
    platform::SetWarningLevel(levelName);
    theEntityList.Clear();
    // Entities are made through this list at the end of the start, so both sets of factories have
    // to be in it by then.
    theEntityList.AddFactoryList(numFactories, factory);
    theEntityList.AddFactoryList(GetNumBasicFactories, GetBasicFactory);
    if (progressBar) progressBar->DrawProgressBar(0.2f);
    // Room for a level name of 595 characters: with four for the extension and the closing zero
    // that makes 600. snprintf cuts a longer result, so part or all of the extension would be
    // lost.
    char file[600];
    std::snprintf(file, sizeof file, "%s.geo", levelName.c_str());
    LoadGeometry(file);
    std::snprintf(file, sizeof file, "%s.ent", levelName.c_str());
    LoadENTFile(file);
    PostEffectsCreate();
    CleanScreenManager();
    screenManager.SetNumScreenStacks(1);
    // The records are loaded by now. Their states are chosen first, then the entity table is
    // emptied, and the entities are made last; emptying the table after that would lose them.
    GetWorldMap().Reset(true);
    ClearEntityTable();
    TraceMapSummary("level start", levelName.c_str(), GetWorldMap());
    GetWorldMap().SynchronizeEntitiesByState(true);
}

// The name goes to LoadENTFile as given, with no extension added. No geometry is loaded, only the
// caller's factories are registered, and the map is not synchronized here. A null or empty name
// still sets up the internals and empties the factory list.
void World::WorldQuickStart(const char* mapDataName, GetNumFactoriesFn numFactories, GetFactoryFn factory) {
    SetUpWorldInternals();
    theEntityList.Clear();
    if (mapDataName && mapDataName[0]) {
        theEntityList.AddFactoryList(numFactories, factory);
        levelName = mapDataName;
        platform::SetWarningLevel(levelName);
        LoadENTFile(mapDataName);
        PostEffectsCreate();
    }
}

void World::LoadGeometry(const char* name) {
    geometryName = name ? name : "";
    if (theVorn)
        theVorn->LoadMapFile(RsrcManager::ResourceHandle(
            geometryName.c_str(), RsrcManager::ResourceMgr::GetSingleton()->GetDefaultResourcePool()));
    // The collision name is the geometry name with "col" straight after it: "yard.geo" gives
    // "yard.geocol". This does not depend on there being a renderer.
    RegisterCollisionInformation((geometryName + "col").c_str());
}

// Without a renderer or gamma manager the result is zero, which changes nothing when added.
MathLib::Vec3f World::GetGammaManagerAddColour() const {
    Vorn::IGammaManager* gamma = theVorn ? theVorn->GetGammaManager() : nullptr;
    return gamma ? gamma->GetAddColour() : MathLib::Vec3f{0, 0, 0};
}

// Puts the running level back to its beginning without loading its files again: new entities are
// made from the map records already in memory. Pass false to leave each info node's active state
// as play left it.
void World::WorldLevelReset(bool reactivateInfoNodes) {
    DebugText_Clear();
    SoundReset(false);
    if (fadeManager) fadeManager->Reset();
    // Clears the requests this reset answers, so they do not still stand when the level runs on;
    // WORLD_FLAG_ACTIVE is kept.
    flags &= ~(WORLD_FLAG_RESTART_LEVEL | WORLD_FLAG_RESTART_KEEP_MAP_STATE | WORLD_FLAG_MISSION_COMPLETE |
               WORLD_FLAG_MISSION_FAILED);
    CleanScreenManager();
    screenManager.SetNumScreenStacks(1);
    // The old entities have to go before the map's Reset below marks their records for creation
    // again, or the level would hold both sets.
    WorldListCleanUp();
    if (theVorn) {
        if (Vorn::IDecalManager* store = theVorn->GetDecalManager()) store->Clear();
        if (Vorn::ILightManager* lights = theVorn->GetLightManager()) lights->CleanLightBrightnessMap();
    }
    if (cutsceneManager) cutsceneManager->Stop();
    // Group member lists hold bare Entity pointers, so they must not outlive the entities.
    CleanWorldGroupDictionary();
    SetUpWorldInternals();
    GetWorldMap().Reset(reactivateInfoNodes);
    TraceMapSummary("level reset", levelName.c_str(), GetWorldMap());
    GetWorldMap().SynchronizeEntitiesByState(true);
}

// Works in two stages: fades, screens, decals and cutscenes are stopped first, then the level's
// data is released. The trace needs levelName, so the name is cleared at the end.
void World::WorldLevelQuit() {
    if (fadeManager) fadeManager->Reset();
    flags &= ~(WORLD_FLAG_RESTART_LEVEL | WORLD_FLAG_RESTART_KEEP_MAP_STATE | WORLD_FLAG_MISSION_COMPLETE |
               WORLD_FLAG_MISSION_FAILED);
    CleanScreenManager();
    screenManager.SetNumScreenStacks(1);
    decalManager.Clear();
    if (theVorn) {
        if (Vorn::IDecalManager* store = theVorn->GetDecalManager()) store->Clear();
        if (Vorn::ILightManager* lights = theVorn->GetLightManager()) lights->CleanLightBrightnessMap();
    }
    if (cutsceneManager) cutsceneManager->Stop();
    flags &= ~WORLD_FLAG_ACTIVE;
    if (Tracing() && !levelName.empty()) scePrintf("world: level quit %s\n", levelName.c_str());
    if (theVorn)
        if (Vorn::IFileManager* files = theVorn->GetFileManager()) files->CloseWAD();
    CleanUpWorldInternals();
    theEntityList.Clear();
    levelName.clear();
    geometryName.clear();
}

// Goes from users to the things they use: groups and entities first, then the controller pools,
// the table and the map, then sound and collision, with the renderer reset last.
void World::CleanUpWorldInternals() {
    CleanWorldGroupDictionary();
    WorldListCleanUp();
    // The models are gone, so their controllers are back in the pools.
    ZULD::gSACPool.Empty();
    ZULD::gCACPool.Empty();
    ClearEntityTable();
    GetWorldMap().Clear();
    SoundReset(true);
    // The level's collision goes with it, then every cached collision file.
    UnregisterCollisionInformation();
    ClearCollisionData();
    ClearEntityModelInfoData();
    if (theVorn) theVorn->Reset();
}

void World::PostEffectsCreate() {
    // Deleting null does nothing, so this serves the first level as well as later ones, which get
    // a fresh manager.
    delete fadeManager;
    fadeManager = IFadeManager::Create();
}

void World::PostEffectsDestroy() {
    delete fadeManager;
    // The null keeps the fadeManager tests in reset and quit valid.
    fadeManager = nullptr;
}

// ---- screen manager ---------------------------------------------------------------------

void World::BeginScreenManager() {
    CleanScreenManager();
    screenManager.SetDisplaySize(640.0f, 480.0f);
}

void World::CleanScreenManager() {
    screenManager.ClearMasterStack();
    screenManager.ClearScreenStacks();
}

void World::AddToScreenManager(BasicDialog* dialog, int stack) {
    screenManager.AddToScreenStack(dialog, stack);
}

void World::RemoveFromScreenManager(BasicDialog* dialog, int stack) {
    screenManager.RemoveFromScreenStack(dialog, stack);
}

// ---- decals -------------------------------------------------------------------------------

void World::AddDecal(const char* shader, MathLib::Vec3f point, MathLib::Vec3f normal, MathLib::Vec2f size,
                     unsigned int rayFlags, Entity* carrier) {
    // A null shader means no decal, and nothing is reported.
    if (shader) decalManager.Add(shader, point, normal, size, rayFlags, carrier);
}

// ---- cutscene triggers ----------------------------------------------------------------------

bool CutsceneTriggerHandler(const ZULD::AnimationTrigger* trigger, ZULD::Skeleton*) {
    if (!trigger || !theWorld) return false;
    const char* name = trigger->name ? trigger->name : "";
    // The first parameter's value names the camera or the entity.
    const char* argument = "";
    // Count, array and value are tested in this order, so the first element is read only when it
    // exists; otherwise the argument stays an empty string.
    if (trigger->parameterCount > 0 && trigger->parameters && trigger->parameters[0].value)
        argument = trigger->parameters[0].value;
    if (strcasecmp(name, "SwitchToCamera") == 0) {
        if (CutsceneManager* cutscenes = theWorld->GetCutsceneManager())
            cutscenes->SetCurrentCamera(cutscenes->GetCameraIndex(argument));
        // Recognising the name is enough for true, even with no cutscene manager to switch the
        // camera.
        return true;
    }
    bool hide = strcasecmp(name, "HideEntity") == 0;
    if (hide || strcasecmp(name, "ShowEntity") == 0) {
        Entity* e = theWorld->GetEntityFromWorld(theWorld->WORLDFindEntityByName(argument));
        // Unlike the camera case, an entity that cannot be found makes the trigger count as not
        // handled.
        if (!e) return false;
        if (hide) e->flagsA |= ENTITY_INVISIBLE;
        else e->flagsA &= ~ENTITY_INVISIBLE;
        return true;
    }
    return false;
}

// ---- debug text and map scripts ---------------------------------------------------------------

void World::DebugText_Clear() {
    std::memset(debugText, 0, sizeof debugText);
}

void World::DebugText_Render() {
    if (!theVorn) return;
    Vorn::IWorldManager* wm = theVorn->GetWorldManager();
    if (!wm) return;
    const Vorn::Colour black(0, 0, 0, 255);
    const Vorn::Colour grey(85, 85, 85, 255);
    for (int i = 0; i < kDebugTextLines; ++i) {
        const float y = 440.0f - static_cast<float>(kDebugTextLines - i) * 12.0f;
        const char* t = debugText[i];
        // Six black copies form an outline around the two grey ones at x 200 and 201. The grey is
        // drawn last so that it lies on top.
        wm->DebugText(t, 202.0f, y, black);
        wm->DebugText(t, 199.0f, y, black);
        wm->DebugText(t, 200.0f, y + 1.0f, black);
        wm->DebugText(t, 200.0f, y - 1.0f, black);
        wm->DebugText(t, 201.0f, y + 1.0f, black);
        wm->DebugText(t, 201.0f, y - 1.0f, black);
        wm->DebugText(t, 200.0f, y, grey);
        wm->DebugText(t, 201.0f, y, grey);
    }
}

bool World::ScriptCommandCallback(Entity*, ScriptCommandCallbackObject* command, bool*) {
    if (!command) return true;
    // This opcode is what makes the cast to the debug message type below valid. The shift runs
    // from the last line upwards, so each line is copied on before it is overwritten.
    if (command->opcode == 42) {
        // Shift the lines down (the last is lost) and keep the new text first.
        for (int i = kDebugTextLines - 1; i > 0; --i) std::memcpy(debugText[i], debugText[i - 1], kDebugTextLength);
        const auto* text = static_cast<ScriptCommandCallbackDebugMessageObject*>(command);
        // The "%s" keeps percent signs in the text from being read as formats, and text too long
        // for the line is cut with its closing zero kept.
        std::snprintf(debugText[0], kDebugTextLength, "%s", text->text);
        return true;
    }
    // An unknown opcode is only reported; the result is true on every path.
    DbgPrint("WARNING: World::ScriptCommandCallback: Failed to handle script command %d.\n", command->opcode);
    return true;
}

// An index out of range gives an empty string, not null, so the result can be printed directly.
const char* World::GetDebugText(int line) const {
    return (line >= 0 && line < kDebugTextLines) ? debugText[line] : "";
}

