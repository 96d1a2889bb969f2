/*
 * Drives three kinds of scenery: an object that turns about its axes and can vanish after a
 * cutscene, an animated prop that may start a script, and a fog source whose strength depends on
 * the camera's distance. Their settings come from a spawn block or a map record, read in the same
 * order, before Init uses them. State methods return the number of the next state. Those that wait
 * call SleepInState and must pass on a non-negative result, since that is a state change forced
 * from outside.
 */
#include "GameEntities/HEADERS/Scenery.h"

#include <cmath>

#include "GameEntities/HEADERS/PropsTrace.h"
#include "Vorn/Vorn.h"
#include "core/DbgPrint.h"
#include "core/MainLoop.h"
#include "world/SceneView.h"
#include "world/World.h"

constinit EntityFactoryOf<DummyObject> DummyObjectFactoryBase{"DummyObject", "ENTITYsentient", 0x4f58bfab, 1};
constinit EntityFactoryOf<GenericAnimatedScenery> GenericAnimatedSceneryFactoryBase{
    "GenericAnimatedScenery", "ENTITYanimatedsentient", 0x202b, 1};
constinit EntityFactoryOf<Fogger> FoggerFactoryBase{"Fogger", "ENTITYsentient", 0xa76f5fc, 1};

namespace {

using MathLib::Vec3f;

// Gives 0 when the read fails, a value the users treat as switched off: a speed of 0 leaves the
// axis still, a clamp of 0 sets no limit, and two radii of 0 give no fog.
float ReadSceneryFloat(PersistData* record) {
    float f = 0.0f;
    if (!record->ReadFloatData(&f)) f = 0.0f;
    return f;
}

} // namespace

// ---- DummyObject ------------------------------------------------------------------

void DummyObject::FromSpawn(int parentId, SpawnData* b) {
    ENTITYsentient::FromSpawn(parentId, b);
    if (!b) return;
    // The order of this list is the layout of the spawn block: three speeds, then three clamp
    // angles, each as roll, yaw, pitch. FromMap uses the same order, so change both together.
    for (float* f : {&RollSpeed, &YawSpeed, &PitchSpeed, &RollClampAngle, &YawClampAngle, &PitchClampAngle})
        *f = b->ReadSpawnBlockFLOAT();
    HideAfterCutscene = b->ReadSpawnBlockINT();
}

void DummyObject::FromMap(PersistData* record, int mapIndex) {
    ENTITYsentient::FromMap(record, mapIndex);
    if (!record) return;
    unsigned int header = 0;
    record->ReadHeader(&header);
    for (float* f : {&RollSpeed, &YawSpeed, &PitchSpeed, &RollClampAngle, &YawClampAngle, &PitchClampAngle})
        *f = ReadSceneryFloat(record);
    if (!record->ReadIntData(&HideAfterCutscene)) HideAfterCutscene = 0;
}

// Takes the present orientation as the start vectors. Init does this before setting the clamps,
// and IdleYaw and IdleRoll do it again after their turns, so that the next movement starts from
// the facing they reached.
void DummyObject::RecordStartOrientation() {
    SetStartForwardVector();
    SetStartUpwardVector();
    SetStartLateralVector();
}

int DummyObject::Init() {
    // CutsceneCheck counts this flag as being in a cutscene. Left set, it would make the object
    // look as if it were in one from the first frame.
    flagsB &= ~ENTITYB_RUNS_IN_CUTSCENES;
    SetGravity(false);
    if (flagsA & ENTITY_MAP_MODEL) SetCollisionPassive(COLL_FOURTH | COLL_BTREE);
    RecordStartOrientation();
    // An angle of 0 means that no clamp is set for the axis, not that the axis is locked.
    if (RollClampAngle != 0.0f) RollClamp(RollClampAngle);
    if (YawClampAngle != 0.0f) YawClamp(YawClampAngle);
    if (PitchClampAngle != 0.0f) PitchClamp(PitchClampAngle);
    return 1;
}

// Turns the object a little about each axis in use and reverses an axis when its turn is complete,
// which makes it swing to and fro.
int DummyObject::MainLoop() {
    struct Axis {
        const char* name;
        // A reference, so that the change of sign below is stored in the member and lasts into the
        // next frame. A copy would lose it and the object would never turn back.
        float& speed;
        float clamp;
        void (PHYSICSMODEL::*turn)(float);
        bool (PHYSICSMODEL::*completed)() const;
        void (PHYSICSMODEL::*setClamp)(float);
    } axes[] = {
        {"roll", RollSpeed, RollClampAngle, &PHYSICSMODEL::Roll, &PHYSICSMODEL::RollCompleted,
         &PHYSICSMODEL::RollClamp},
        {"yaw", YawSpeed, YawClampAngle, &PHYSICSMODEL::Yaw, &PHYSICSMODEL::YawCompleted, &PHYSICSMODEL::YawClamp},
        {"pitch", PitchSpeed, PitchClampAngle, &PHYSICSMODEL::Pitch, &PHYSICSMODEL::PitchCompleted,
         &PHYSICSMODEL::PitchClamp},
    };
    for (Axis& a : axes) {
        if (a.speed == 0.0f) continue;
        (this->*a.turn)(a.speed);
        // With a speed of 20 and a clamp of 45, the axis turns at 20 until the turn is complete,
        // then the speed becomes -20 and the clamp is set to 45 again for the way back.
        if ((this->*a.completed)()) {
            a.speed = -a.speed;
            (this->*a.setClamp)(a.clamp);
            PropsTrace("dummy %d: turns round (%s)", id, a.name);
        }
    }
    CutsceneCheck();
    return 1;
}

// Remembers whether the object was in a cutscene and acts on the first check after it ends.
void DummyObject::CutsceneCheck() {
    if (flagsB & (ENTITYB_CUTSCENE_OVERLAY | ENTITYB_RUNS_IN_CUTSCENES)) {
        WasInCutscene = 1;
        return;
    }
    // True only on the check that follows the last cutscene frame, because the flag is cleared
    // below. With the cutscene flags set in frames 1 to 3, the object is hidden in frame 4 and
    // frame 5 does nothing.
    if (WasInCutscene == 1 && HideAfterCutscene != 0) {
        flagsA |= ENTITY_INVISIBLE;
        PropsTrace("dummy %d: hidden after its cutscene", id);
    }
    WasInCutscene = 0;
}

// Applies the turn once a frame until the time is up, then returns -1. A result of 0 or more is a
// forced state that the caller must return at once instead of going on with its next turn.
int DummyObject::TurnFor(void (PHYSICSMODEL::*turn)(float), float amount, float seconds) {
    float elapsed = 0.0f;
    for (;;) {
        (this->*turn)(amount);
        const int forced = SleepInState();
        if (forced >= 0) return forced;
        // Time is added after the sleep, so the turn is applied at least once. With steps of 0.5 s
        // and 3 seconds asked for, it is applied six times.
        elapsed += WorldFrameStep();
        if (elapsed >= seconds) return -1;
    }
}

// Pitches one way and back, then returns its own number to repeat. Init leads to MainLoop, which
// stays in state 1, so this state and those below are entered only from one another or by a change
// from outside.
int DummyObject::Idle() {
    PitchClamp(45.0f);
    if (const int f = TurnFor(&PHYSICSMODEL::Pitch, 64.0f, 3.0f); f >= 0) return f;
    PitchClamp(45.0f);
    if (const int f = TurnFor(&PHYSICSMODEL::Pitch, -40.0f, 3.0f); f >= 0) return f;
    return 2;
}

// The second leg has the opposite rate and lasts twice as long, time enough to come back and go as
// far to the other side. TestRoll, TestYaw and TestPitch, states 3 to 5, follow one another in a
// ring.
int DummyObject::TestRoll() {
    RollClamp(45.0f);
    if (const int f = TurnFor(&PHYSICSMODEL::Roll, 16.0f, 3.0f); f >= 0) return f;
    if (const int f = TurnFor(&PHYSICSMODEL::Roll, -16.0f, 6.0f); f >= 0) return f;
    return 4;
}

int DummyObject::TestYaw() {
    YawClamp(45.0f);
    if (const int f = TurnFor(&PHYSICSMODEL::Yaw, 16.0f, 3.0f); f >= 0) return f;
    if (const int f = TurnFor(&PHYSICSMODEL::Yaw, -16.0f, 6.0f); f >= 0) return f;
    return 5;
}

int DummyObject::TestPitch() {
    PitchClamp(45.0f);
    if (const int f = TurnFor(&PHYSICSMODEL::Pitch, 16.0f, 3.0f); f >= 0) return f;
    if (const int f = TurnFor(&PHYSICSMODEL::Pitch, -16.0f, 6.0f); f >= 0) return f;
    return 3;
}

// Starts a chain that ends in Idle: this state leads to IdleRoll, state 7, which leads to state 2.
int DummyObject::IdleYaw() {
    YawClamp(90.0f);
    if (const int f = TurnFor(&PHYSICSMODEL::Yaw, 60.0f, 2.0f); f >= 0) return f;
    YawClamp(90.0f);
    if (const int f = TurnFor(&PHYSICSMODEL::Yaw, -80.0f, 3.0f); f >= 0) return f;
    RecordStartOrientation();
    return 7;
}

int DummyObject::IdleRoll() {
    RollClamp(180.0f);
    if (const int f = TurnFor(&PHYSICSMODEL::Roll, 60.0f, 5.0f); f >= 0) return f;
    RecordStartOrientation();
    return 2;
}

void DummyObject::Despatch(int state, bool isTrigger) {
    // The table starts at state -3, which makes Init 0, MainLoop 1 and IdleRoll 7. The returned
    // numbers above rely on these places, so new states belong at the end.
    static int (DummyObject::*const kStates[])() = {
        &DummyObject::FlagScriptScheduleManager, &DummyObject::RunScript, &DummyObject::FlagScriptExecutionManager,
        &DummyObject::Init, &DummyObject::MainLoop, &DummyObject::Idle, &DummyObject::TestRoll,
        &DummyObject::TestYaw, &DummyObject::TestPitch, &DummyObject::IdleYaw, &DummyObject::IdleRoll};
    DespatchStates(this, state, isTrigger, kStates, -3);
}

// ---- GenericAnimatedScenery ---------------------------------------------------------

namespace {
const ENTITYanimatedsentient::animactionmap kAnimatedSceneryActions[] = {{"idle", nullptr, -1, "idle", nullptr}};
} // namespace

void GenericAnimatedScenery::FromSpawn(int parentId, SpawnData* b) {
    ENTITYanimatedsentient::FromSpawn(parentId, b);
    if (!b) return;
    StartLink = b->ReadSpawnBlockEFFECT();
}

void GenericAnimatedScenery::FromMap(PersistData* record, int mapIndex) {
    ENTITYanimatedsentient::FromMap(record, mapIndex);
    if (!record) return;
    unsigned int header = 0;
    record->ReadHeader(&header);
    // A script number of -1 means there is no link, and Init tests for it.
    if (!record->ReadEffectData(&StartLink)) StartLink = effect{0, -1};
}

void GenericAnimatedScenery::InitialiseEntityMembers() {
    ENTITYanimatedsentient::InitialiseEntityMembers();
    // Must run before Init, which asks for slot 0 of this table.
    InitialiseActionMap(kAnimatedSceneryActions, 0);
}

int GenericAnimatedScenery::Init() {
    SetGravity(false);
    SetCollision(0x16);
    MainActionChange(0, 0, ACTION_NORMAL);
    // The link is started only if no script is running and none has ended or been cut short, so a
    // script already played is not begun again. ScriptStart is called within the arguments of the
    // last trace, so removing that trace would also remove the start.
    if (flagsA & ENTITY_SCRIPT_RUNNING)
        PropsTrace("animated scenery %d: start link withheld (a script runs)", id);
    else if (flagsB & (ENTITYB_SCRIPT_CUT_SHORT | ENTITYB_SCRIPT_ENDED))
        PropsTrace("animated scenery %d: start link withheld (script state 0x%x)", id,
                     flagsB & (ENTITYB_SCRIPT_CUT_SHORT | ENTITYB_SCRIPT_ENDED));
    else if (StartLink.script == -1)
        PropsTrace("animated scenery %d: no start link", id);
    else
        PropsTrace("animated scenery %d: start link %d %s", id, StartLink.script,
                     ScriptStart(StartLink.script, true) ? "fired" : "refused");
    return 1;
}

int GenericAnimatedScenery::MainLoop() {
    return 1;
}

void GenericAnimatedScenery::Despatch(int state, bool isTrigger) {
    static int (GenericAnimatedScenery::*const kStates[])() = {
        &GenericAnimatedScenery::FlagScriptScheduleManager, &GenericAnimatedScenery::RunScript,
        &GenericAnimatedScenery::FlagScriptExecutionManager, &GenericAnimatedScenery::Init,
        &GenericAnimatedScenery::MainLoop};
    DespatchStates(this, state, isTrigger, kStates, -3);
}

// ---- Fogger -----------------------------------------------------------------------

void Fogger::FromSpawn(int parentId, SpawnData* b) {
    ENTITYsentient::FromSpawn(parentId, b);
    if (!b) return;
    // The block holds the inner and outer radius, then the near and far fog distance, then the
    // colour. FromMap reads the same sequence.
    for (float* f : {&InnerRadius, &OuterRadius, &FogNear, &FogFar}) *f = b->ReadSpawnBlockFLOAT();
    FogColour = b->ReadSpawnBlockVECTOR();
}

void Fogger::FromMap(PersistData* record, int mapIndex) {
    ENTITYsentient::FromMap(record, mapIndex);
    if (!record) return;
    unsigned int header = 0;
    record->ReadHeader(&header);
    for (float* f : {&InnerRadius, &OuterRadius, &FogNear, &FogFar}) *f = ReadSceneryFloat(record);
    if (!record->ReadVectorData(&FogColour)) FogColour = Vec3f{0, 0, 0};
}

int Fogger::Init() {
    SetGravity(false);
    // The trigger names state 2, DoUpdateFog. MainLoop never leads there, so without the trigger
    // the fog would not be updated.
    AddGlobalTrigger(2, TRIGGER_FRAMES, 0, 1.0f);
    return 1;
}

int Fogger::MainLoop() {
    return 1;
}

int Fogger::DoUpdateFog() {
    UpdateFog();
    return 2;
}

// Gives the share of fog for a camera at distance d: 1 within the inner radius, 0 beyond the outer
// one and a straight fade between. With radii of 100 and 300, a distance of 150 gives 1 - 50 / 200
// = 0.75.
float Fogger::Weight(float d) const {
    // Outer radius not above the inner one: no band to fade across (the
    // formula would divide by zero on the boundary), full fog inside the
    // inner radius and none outside it.
    if (!(OuterRadius > InnerRadius)) return d < InnerRadius ? 1.0f : 0.0f;
    if (d > OuterRadius) return 0.0f;
    if (d < InnerRadius) return 1.0f;
    const float w = 1.0f - (d - InnerRadius) / (OuterRadius - InnerRadius);
    // A distance that is not a number passes both comparisons above, and this turns the result
    // into no fog.
    return std::isfinite(w) ? w : 0.0f;
}

void Fogger::UpdateFog() {
    // Stands in when there is no camera, so the fog is off unless the outer radius is larger than
    // this.
    float d = 99999.0f;
    if (theWorld)
        if (WorldCamera* cam = theWorld->WORLDGetRenderCam(0)) d = (cam->Position() - Position()).Magnitude();
    const float w = Weight(d);
    LastWeight = w;
    Vorn::ISceneProperties* scene = theVorn ? theVorn->GetSceneProperties() : nullptr;
    // The limit also protects the divisions by w below, which would grow without bound as the
    // weight nears zero.
    const bool on = !(w < 0.001f);
    const bool full = on && w >= 1.0f;
    if (scene) {
        if (!on) {
            scene->EnableFog(false);
        } else {
            scene->EnableFog(true);
            scene->SetFogColour(Vorn::Colour(FogColour));
            // A smaller weight moves the fog further away, which thins it. With distances of 100
            // and 1000, full weight keeps them and a weight of 0.5 gives 200 and 2000.
            scene->SetFogParameters(FogNear / w, FogFar / w);
        }
    }
    // The old values are compared before they are replaced below, so a line is traced only when
    // the fog changes and not on every update.
    if (on != fogOn) PropsTrace("fogger %d: fog %s at %.0f", id, on ? "on" : "off", d);
    if (full != fullWeight)
        PropsTrace("fogger %d: full weight %s at %.0f", id, full ? "reached" : "left", d);
    fogOn = on;
    fullWeight = full;
}

void Fogger::Despatch(int state, bool isTrigger) {
    static int (Fogger::*const kStates[])() = {&Fogger::FlagScriptScheduleManager, &Fogger::RunScript,
                                               &Fogger::FlagScriptExecutionManager, &Fogger::Init,
                                               &Fogger::MainLoop, &Fogger::DoUpdateFog};
    DespatchStates(this, state, isTrigger, kStates, -3);
}
