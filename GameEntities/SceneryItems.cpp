/*
 * Holds five simple props: a static object, one that repeats its idle animation with random
 * pauses, a model shown or hidden by its activation flag, a bare position that only serves
 * scripts, and a source of continuous shaking. Settings are read from a spawn block or a map
 * record, then Init runs once and leads to state 1. The shaking source differs in that its states
 * do nothing: its effect is made in InitialiseEntityMembers, after the settings are read, and
 * given up in RemoveMeFromWorld.
 */
#include "GameEntities/HEADERS/SceneryItems.h"

#include "GameEntities/HEADERS/PropsTrace.h"
#include "core/DbgPrint.h"
#include "world/World.h"

constinit EntityFactoryOf<GenericScenery> GenericSceneryFactoryBase{"GenericScenery", "ENTITYsentient", 0, 0};
constinit EntityFactoryOf<GenericRandomCycleScenery> GenericRandomCycleSceneryFactoryBase{
    "GenericRandomCycleScenery", "ENTITYanimatedsentient", 0x211ce, 1};
constinit EntityFactoryOf<TogglableModel> TogglableModelFactoryBase{"TogglableModel", "ENTITYsentient", 0x137a, 1};
constinit EntityFactoryOf<DummyPosition> DummyPositionFactoryBase{"DummyPosition", "ENTITYsentient", 0, 0};
constinit EntityFactoryOf<EnvRumble> EnvRumbleFactoryBase{"EnvRumble", "ENTITYsentient", 0x35a090, 1};

// ---- GenericScenery -------------------------------------------------------------

void GenericScenery::FromSpawn(int parentId, SpawnData* b) {
    ENTITYsentient::FromSpawn(parentId, b);
}

void GenericScenery::FromMap(PersistData* record, int mapIndex) {
    ENTITYsentient::FromMap(record, mapIndex);
}

int GenericScenery::Init() {
    SetGravity(false);
    SetCollisionPassive(0x16);
    return 1;
}

// Returns its own state number, so the object rests here; scripts can still run through the first
// three table entries.
int GenericScenery::DoNothing() {
    return 1;
}

void GenericScenery::Despatch(int state, bool isTrigger) {
    static int (GenericScenery::*const kStates[])() = {
        &GenericScenery::FlagScriptScheduleManager, &GenericScenery::RunScript,
        &GenericScenery::FlagScriptExecutionManager, &GenericScenery::Init, &GenericScenery::DoNothing};
    DespatchStates(this, state, isTrigger, kStates, -3);
}

// ---- GenericRandomCycleScenery ----------------------------------------------------

namespace {
const ENTITYanimatedsentient::animactionmap kRandomCycleActions[] = {{"idle", nullptr, 0, "idle", nullptr}};
} // namespace

void GenericRandomCycleScenery::FromSpawn(int parentId, SpawnData* b) {
    ENTITYanimatedsentient::FromSpawn(parentId, b);
    if (!b) return;
    // The delay comes before the script, here and in the map record.
    MaxDelay = b->ReadSpawnBlockFLOAT();
    Script = b->ReadSpawnBlockEFFECT();
}

void GenericRandomCycleScenery::FromMap(PersistData* record, int mapIndex) {
    ENTITYanimatedsentient::FromMap(record, mapIndex);
    if (!record) return;
    unsigned int header = 0;
    record->ReadHeader(&header);
    if (!record->ReadFloatData(&MaxDelay)) MaxDelay = 0.0f;
    // A script number of -1 means there is none to start, as Init checks. A failed read therefore
    // leaves the scenery animating without a script.
    if (!record->ReadEffectData(&Script)) Script = effect{0, -1};
}

void GenericRandomCycleScenery::InitialiseEntityMembers() {
    ENTITYanimatedsentient::InitialiseEntityMembers();
    InitialiseActionMap(kRandomCycleActions, 0);
}

int GenericRandomCycleScenery::Init() {
    SetGravity(false);
    SetCollisionPassive(COLL_FOURTH | COLL_BTREE);
    // A script that is running, has ended or was cut short must not be started afresh when Init
    // runs, so the three flags are tested first.
    if (!(flagsA & ENTITY_SCRIPT_RUNNING) && !(flagsB & (ENTITYB_SCRIPT_CUT_SHORT | ENTITYB_SCRIPT_ENDED)) &&
        Script.script != -1)
        ScriptStart(Script.script, true);
    return 1;
}

// One pass plays the idle animation once, pauses for a random time up to MaxDelay and returns its
// own state number to begin again. The waits are inside the method, so a forced state has to be
// passed on from each of them.
int GenericRandomCycleScenery::MainLoop() {
    // The idle animation, asked for until it is taken. A model without it
    // never has the request taken (the slot would take it and report it
    // played out at once), so such scenery keeps asking, once a frame.
    while (!(HasAnimation(0) && MainActionChange(0, 0, ACTION_NORMAL))) {
        const int forced = SleepInState();
        if (forced >= 0) return forced;
    }
    // Counted when the animation is accepted, not when it ends, so a pass broken off by a forced
    // state is included.
    ++Cycles;
    // The pause must not begin until the animation has played out, otherwise the random delay
    // would overlap it.
    while (!MainActionComplete(0)) {
        const int forced = SleepInState();
        if (forced >= 0) return forced;
    }
    // Without a world there is no random source, and the next pass follows with no pause.
    const float pause = theWorld ? theWorld->WORLDRandRange(0.0f, MaxDelay) : 0.0f;
    LastPause = pause;
    PropsTrace("random cycle %d: pause %.2f s", id, pause);
    if (pause > 0.0f) {
        float waited = 0.0f;
        // Looks one frame ahead, so the wait ends before the step that would reach the pause. With
        // a pause of 1.0 s and steps of 0.25 s it sleeps three times, and a pause no longer than
        // one step does not sleep here at all.
        while (waited + WorldFrameStep() < pause) {
            waited += WorldFrameStep();
            const int forced = SleepInState();
            if (forced >= 0) return forced;
        }
    }
    return 1;
}

void GenericRandomCycleScenery::Despatch(int state, bool isTrigger) {
    static int (GenericRandomCycleScenery::*const kStates[])() = {
        &GenericRandomCycleScenery::FlagScriptScheduleManager, &GenericRandomCycleScenery::RunScript,
        &GenericRandomCycleScenery::FlagScriptExecutionManager, &GenericRandomCycleScenery::Init,
        &GenericRandomCycleScenery::MainLoop};
    DespatchStates(this, state, isTrigger, kStates, -3);
}

// ---- TogglableModel ----------------------------------------------------------------

void TogglableModel::FromSpawn(int parentId, SpawnData* b) {
    ENTITYsentient::FromSpawn(parentId, b);
    if (!b) return;
    StartOff = b->ReadSpawnBlockINT();
}

void TogglableModel::FromMap(PersistData* record, int mapIndex) {
    ENTITYsentient::FromMap(record, mapIndex);
    if (!record) return;
    unsigned int header = 0;
    record->ReadHeader(&header);
    // A failed read means the model starts switched on.
    if (!record->ReadIntData(&StartOff)) StartOff = 0;
}

int TogglableModel::Init() {
    // A model placed in the map is kept; the default is loaded only when there is none.
    if (!(flagsA & ENTITY_MAP_MODEL)) ENTITYLoadModel(kDefaultModel, nullptr);
    SetGravity(false);
    // StartOff is used only here, to set the first value of the activation flag. From then on the
    // flag alone decides, so later switching must change the flag and not StartOff.
    if (StartOff)
        flagsA &= ~ENTITY_ACTIVATED;
    else
        flagsA |= ENTITY_ACTIVATED;
    return 1;
}

// Copies the activation flag to visibility on each pass, so a change to the flag takes effect the
// next time this runs. Setting ENTITY_INVISIBLE directly on this model does not last, because it
// is overwritten here.
int TogglableModel::MainLoop() {
    const int show = (flagsA & ENTITY_ACTIVATED) ? 1 : 0;
    if (show)
        flagsA &= ~ENTITY_INVISIBLE;
    else
        flagsA |= ENTITY_INVISIBLE;
    // Compared with the value of the previous pass, so only a change is traced.
    if (show != shown) PropsTrace("togglable %d: %s", id, show ? "shown" : "hidden");
    shown = show;
    return 1;
}

void TogglableModel::Despatch(int state, bool isTrigger) {
    static int (TogglableModel::*const kStates[])() = {
        &TogglableModel::FlagScriptScheduleManager, &TogglableModel::RunScript,
        &TogglableModel::FlagScriptExecutionManager, &TogglableModel::Init, &TogglableModel::MainLoop};
    DespatchStates(this, state, isTrigger, kStates, -3);
}

// ---- DummyPosition -----------------------------------------------------------------

void DummyPosition::FromSpawn(int parentId, SpawnData* b) {
    ENTITYsentient::FromSpawn(parentId, b);
}

void DummyPosition::FromMap(PersistData* record, int mapIndex) {
    ENTITYsentient::FromMap(record, mapIndex);
}

// Only the script managers: any other state just yields each frame.
void DummyPosition::Despatch(int state, bool isTrigger) {
    // These are states -3 to -1. There is no Init entry, so the object gets no gravity or
    // collision settings of its own here.
    static int (DummyPosition::*const kStates[])() = {&DummyPosition::FlagScriptScheduleManager,
                                                      &DummyPosition::RunScript,
                                                      &DummyPosition::FlagScriptExecutionManager};
    DespatchStates(this, state, isTrigger, kStates, -3);
}

// ---- EnvRumble ---------------------------------------------------------------------

void EnvRumble::FromSpawn(int parentId, SpawnData* b) {
    ENTITYsentient::FromSpawn(parentId, b);
    if (!b) return;
    // The order is radius, amplitude, controller shaking and camera shaking, the same as in the
    // map record.
    Radius = b->ReadSpawnBlockFLOAT();
    Amplitude = b->ReadSpawnBlockFLOAT();
    ShakePads = b->ReadSpawnBlockBOOL() != 0;
    ShakeCamera = b->ReadSpawnBlockBOOL() != 0;
}

void EnvRumble::FromMap(PersistData* record, int mapIndex) {
    ENTITYsentient::FromMap(record, mapIndex);
    if (!record) return;
    unsigned int header = 0;
    record->ReadHeader(&header);
    if (!record->ReadFloatData(&Radius)) Radius = 0.0f;
    if (!record->ReadFloatData(&Amplitude)) Amplitude = 0.0f;
    // The record delivers flags as whole integers, so they are read into these and then reduced to
    // bool.
    unsigned int pads = 0, camera = 0;
    record->ReadBoolData(&pads);
    record->ReadBoolData(&camera);
    ShakePads = pads != 0;
    ShakeCamera = camera != 0;
}

// Builds the shake from the settings, which must have been read by now: later changes to Radius,
// Amplitude or the two switches do not reach it.
void EnvRumble::InitialiseEntityMembers() {
    ENTITYsentient::InitialiseEntityMembers();
    // The flags are separate values added together, and with both switches off the sum is 0.
    const int flags = (ShakePads ? IShakeManager::SHAKE_FLAG_CONTROLLER : 0) +
                      (ShakeCamera ? IShakeManager::SHAKE_FLAG_CAMERA : 0);
    // The position is taken once. Nothing in this class passes a later one on, so the shaking
    // stays where the entity was when it was made.
    const MathLib::Vec3f at = Position();
    Shake = IShakeManager::CreateContinuousPointShake(at, Radius, Amplitude, static_cast<IShakeManager::Flags>(flags));
    IShakeManager* manager = theWorld ? theWorld->GetShakeManager() : nullptr;
    if (manager) manager->Add(Shake);
    PropsTrace("rumble %d: made at (%.0f, %.0f, %.0f), radius %.0f, amplitude %.2f, flags %d", id, at.x, at.y,
                 at.z, Radius, Amplitude, flags);
}

// Takes the shake out of the manager before the entity itself goes, so that the shaking does not
// outlast its source.
void EnvRumble::RemoveMeFromWorld(bool fromOwnThread) {
    if (Shake) {
        IShakeManager* manager = theWorld ? theWorld->GetShakeManager() : nullptr;
        // Released only when the manager gives it up: one it already freed
        // (at a reset) is not freed again.
        const bool removed = manager && manager->Remove(Shake);
        if (removed) Shake->Release();
        // Cleared whether or not it was released, so a second call skips this block and goes
        // straight to the base class.
        Shake = nullptr;
        PropsTrace("rumble %d: removed%s", id, removed ? "" : " (the manager no longer held it)");
    }
    ENTITYsentient::RemoveMeFromWorld(fromOwnThread);
}

int EnvRumble::Init() {
    return 1;
}

// The shake is continuous and held by the manager, so there is nothing to do each frame.
int EnvRumble::MainLoop() {
    return 1;
}

void EnvRumble::Despatch(int state, bool isTrigger) {
    static int (EnvRumble::*const kStates[])() = {&EnvRumble::FlagScriptScheduleManager, &EnvRumble::RunScript,
                                                  &EnvRumble::FlagScriptExecutionManager, &EnvRumble::Init,
                                                  &EnvRumble::MainLoop};
    DespatchStates(this, state, isTrigger, kStates, -3);
}
