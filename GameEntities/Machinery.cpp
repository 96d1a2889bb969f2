/*
 * Runs a helicopter and four cranes as state machines driven by messages and animations. A state
 * method does its work, sleeping between frames, and returns the number of the next state, which
 * Despatch looks up in a table whose first three entries are script states numbered from -3. The
 * shared helpers start an action, wait for its end or wait for an activation. When a state is
 * forced from outside during a sleep, they store it in a shared member and return false, and the
 * calling state must then return that member at once. Some machines start a script after a move,
 * and the warehouse crane for co-op adds a cooldown between moves.
 */
#include "GameEntities/HEADERS/Machinery.h"

#include "Components/EntityLibs/Operatable.h"
#include "GameEntities/HEADERS/MissionTrace.h"
#include "world/PersistData.h"
#include "world/World.h"

constinit EntityFactoryOf<BankHeistCopter> BankHeistCopterFactoryBase{"BankHeistCopter", "ENTITYanimatedsentient",
                                                                      0x16ea8, 1};
constinit EntityFactoryOf<DocksCrane> DocksCraneFactoryBase{"DocksCrane", "ENTITYanimatedsentient", 0, 0};
constinit EntityFactoryOf<CoopWarehouseCrane> CoopWarehouseCraneFactoryBase{"CoopWarehouseCrane",
                                                                            "ENTITYanimatedsentient", 0, 0};
constinit EntityFactoryOf<DrugBoatCrane> DrugBoatCraneFactoryBase{"DrugBoatCrane", "ENTITYanimatedsentient", 0x4c09,
                                                                  1};
constinit EntityFactoryOf<DrugBoatWarehouseCrane> DrugBoatWarehouseCraneFactoryBase{
    "DrugBoatWarehouseCrane", "ENTITYanimatedsentient", 0x348dc, 1};

// The row order is part of the state logic: states 1 to 8 play the row one below their own number,
// and the finishing move plays rows 8 and 9.
const ENTITYanimatedsentient::animactionmap BankHeistCopter::CopterActions[10] = {
    {"circle1", nullptr, 0, "circle1", nullptr},
    {"circle1-hold", nullptr, -1, "circle1-hold", nullptr},
    {"circle2", nullptr, 0, "circle2", nullptr},
    {"circle2-hold", nullptr, -1, "circle2-hold", nullptr},
    {"circle3", nullptr, 0, "circle3", nullptr},
    {"circle3-hold", nullptr, -1, "circle3-hold", nullptr},
    {"circle4", nullptr, 0, "circle4", nullptr},
    {"circle4-hold", nullptr, -1, "circle4-hold", nullptr},
    {"circle5", nullptr, 0, "circle5", nullptr},
    {"circle6", nullptr, -1, "circle6", nullptr}};
const ENTITYanimatedsentient::animactionmap DocksCrane::CraneActions[1] = {
    {"crane-move", nullptr, 0, "crane-move", nullptr}};
// Forward plays row 0 and Reversing row 1.
const ENTITYanimatedsentient::animactionmap CoopWarehouseCrane::CraneActions[2] = {
    {"crane-forward", nullptr, 0, "crane-forward", nullptr}, {"crane-reverse", nullptr, 0, "crane-reverse", nullptr}};
const ENTITYanimatedsentient::animactionmap DrugBoatCrane::CraneActions[1] = {
    {"crane-move", nullptr, 0, "crane-move", nullptr}};
// Idling starts row 0, Descending plays row 1 and Closing row 2.
const ENTITYanimatedsentient::animactionmap DrugBoatWarehouseCrane::CraneActions[3] = {
    {"crane-idle", nullptr, -1, "crane-idle", nullptr},
    {"crane-move", nullptr, 0, "crane-move", nullptr},
    {"crane-close", nullptr, 0, "crane-close", nullptr}};

namespace {
// Indexed by state number, so the order must match the table in Despatch from Init onwards.
const char* const kCopterStateNames[11] = {"Init",
                                           "MoveToFirstHoldingPattern",
                                           "FirstHoldingPattern",
                                           "MoveToSecondHoldingPattern",
                                           "SecondHoldingPattern",
                                           "MoveToThirdHoldingPattern",
                                           "ThirdHoldingPattern",
                                           "MoveToFourthHoldingPattern",
                                           "FourthHoldingPattern",
                                           "FinishingMove",
                                           "Finished"};
} // namespace

// ---- shared ---------------------------------------------------------------------------

bool ENTITYMachinery::StartAction(int action) {
    // The change can be refused, so it is tried again after each sleep until it is accepted. True
    // means that the action has started, not that it has ended.
    while (!MainActionChange(action, 0, ACTION_NORMAL)) {
        const int f = SleepInState();
        if (f >= 0) {
            // This member is meaningful just after a helper has returned false; callers read it at
            // no other time.
            forced = f;
            return false;
        }
    }
    return true;
}

// Returns true once the action has played to its end. A false result may come before or during the
// action, so callers skip what should follow a finished move.
bool ENTITYMachinery::PlayAndWait(int action) {
    if (!StartAction(action)) return false;
    while (!MainActionComplete(0)) {
        const int f = SleepInState();
        if (f >= 0) {
            forced = f;
            return false;
        }
    }
    return true;
}

bool ENTITYMachinery::WaitForActivate(bool orTrigger) {
    // The trigger message is looked for just when the caller asks for it. A message that is
    // already waiting returns at once, without a sleep.
    while (!LookForMessage(MSG_ACTIVATE) && !(orTrigger && LookForMessage(MSG_TRIGGER))) {
        const int f = SleepInState();
        if (f >= 0) {
            forced = f;
            return false;
        }
    }
    return true;
}

void ENTITYMachinery::RunEvent(const effect& e) {
    // A script number of -1 stands for no event, and it is what the FromMap methods below store
    // when the read fails.
    if (e.script != -1) ScriptStart(e.script, true);
}

void ENTITYMachinery::LoadOwnModel(const char* name) {
    // With the map-model flag set, the machine's own model is not loaded over the one it has.
    if (!(flagsA & ENTITY_MAP_MODEL)) ENTITYLoadModel(name, nullptr);
}

// ---- the helicopter -------------------------------------------------------------------

void BankHeistCopter::FromSpawn(int parentId, SpawnData* block) {
    ENTITYanimatedsentient::FromSpawn(parentId, block);
    if (!block) return;
    CopterSoundNear = block->ReadSpawnBlockFLOAT();
    CopterSoundFar = block->ReadSpawnBlockFLOAT();
}

void BankHeistCopter::FromMap(PersistData* record, int mapIndex) {
    ENTITYanimatedsentient::FromMap(record, mapIndex);
    if (!record) return;
    unsigned int header = 0;
    record->ReadHeader(&header);
    // A failed read sets the distance to 0 rather than keeping the earlier value.
    if (!record->ReadFloatData(&CopterSoundNear)) CopterSoundNear = 0.0f;
    if (!record->ReadFloatData(&CopterSoundFar)) CopterSoundFar = 0.0f;
}

void BankHeistCopter::InitialiseEntityMembers() {
    ENTITYanimatedsentient::InitialiseEntityMembers();
    InitialiseActionMap(CopterActions, 0);
}

// State changes go through here because MoveToPattern and HoldPattern each serve four states and
// learn from copterState which one they are in. The number must be 0 to 10, as it indexes the
// names.
int BankHeistCopter::Enter(int s) {
    copterState = s;
    MissionTrace("copter %d: %s", id, kCopterStateNames[s]);
    return s;
}

int BankHeistCopter::Init() {
    forced = -1;
    SetGravity(false);
    SetCollision(32);
    LoadOwnModel(kModel);
    BladeSound = Sound_Load(kSound);
    Sound_SetRange(CopterSoundNear, CopterSoundFar);
    // The blade sound starts here, before the first move; if the load gave nothing, the helicopter
    // flies on silently.
    if (BladeSound) Sound_PlayWithVolumeFromNamedBone(BladeSound, 1.0f, "Police_Copter", nullptr);
    return Enter(1);
}

// Serves states 1, 3, 5 and 7. In state 3 it plays row 2, circle2, and goes on to state 4, the
// hold that belongs to it.
int BankHeistCopter::MoveToPattern() {
    const int s = copterState;
    if (!PlayAndWait(s - 1)) return forced;
    return Enter(s + 1);
}

// Serves states 2, 4, 6 and 8. In state 4 it plays row 3, circle2-hold, over and over until an
// activation moves it to state 5.
int BankHeistCopter::HoldPattern() {
    const int s = copterState;
    // Looked at between rounds, so the circle in progress is flown to its end before the
    // helicopter moves on.
    if (LookForMessage(MSG_ACTIVATE)) return Enter(s + 1);
    if (!PlayAndWait(s - 1)) return forced;
    // Returned without Enter: the state is unchanged, and a trace for each round is avoided.
    return s;
}

int BankHeistCopter::FinishingMove() {
    if (!PlayAndWait(8)) return forced;
    // The two actions run back to back in one state, so no message is needed between circle5 and
    // circle6.
    if (!PlayAndWait(9)) return forced;
    return Enter(10);
}

int BankHeistCopter::Finished() {
    // Returning its own number keeps the helicopter in this state for good, unless another is
    // forced.
    return 10;
}

void BankHeistCopter::Despatch(int state, bool isTrigger) {
    // After Init at 0, the move and hold methods alternate for states 1 to 8, so odd numbers move
    // and even ones hold. The arithmetic in those two methods rests on this pattern.
    static int (BankHeistCopter::*const kStates[])() = {
        &BankHeistCopter::FlagScriptScheduleManager, &BankHeistCopter::RunScript,
        &BankHeistCopter::FlagScriptExecutionManager, &BankHeistCopter::Init,
        &BankHeistCopter::MoveToPattern, &BankHeistCopter::HoldPattern,
        &BankHeistCopter::MoveToPattern, &BankHeistCopter::HoldPattern,
        &BankHeistCopter::MoveToPattern, &BankHeistCopter::HoldPattern,
        &BankHeistCopter::MoveToPattern, &BankHeistCopter::HoldPattern,
        &BankHeistCopter::FinishingMove, &BankHeistCopter::Finished};
    DespatchStates(this, state, isTrigger, kStates, -3);
}

// ---- the docks crane ------------------------------------------------------------------

void DocksCrane::InitialiseEntityMembers() {
    ENTITYanimatedsentient::InitialiseEntityMembers();
    InitialiseActionMap(CraneActions, 0);
}

int DocksCrane::Init() {
    forced = -1;
    SetGravity(false);
    LoadOwnModel(kModel);
    SetCollisionPassive(6);
    return 1;
}

int DocksCrane::WaitingToMove() {
    // This crane accepts a trigger message as well as an activation.
    if (!WaitForActivate(true)) return forced;
    MainActionChange(0, 0, ACTION_NORMAL);
    // Set to zero with the start of the animation, since Moving measures from here.
    MoveTime = 0.0f;
    MissionTrace("docks crane %d: moving", id);
    return 2;
}

// Changes the collision at a fixed time after the start and does not ask whether the animation has
// ended, so 13.6 s has to be kept in tune with crane-move. The frame step is added before the
// test: with steps of 0.5 s the 28th, at 14.0 s, ends the loop.
int DocksCrane::Moving() {
    for (;;) {
        MoveTime += WorldFrameStep();
        if (MoveTime >= 13.6f) break;
        const int f = SleepInState();
        // This sleep is called directly, not through a helper, so the forced state is returned as
        // it comes.
        if (f >= 0) return f;
    }
    SetCollision(32);
    collisionDropped = true;
    MissionTrace("docks crane %d: collision off after %.2f s", id, static_cast<double>(MoveTime));
    return 3;
}

int DocksCrane::Finished() {
    return 3;
}

void DocksCrane::Despatch(int state, bool isTrigger) {
    static int (DocksCrane::*const kStates[])() = {
        &DocksCrane::FlagScriptScheduleManager, &DocksCrane::RunScript, &DocksCrane::FlagScriptExecutionManager,
        &DocksCrane::Init, &DocksCrane::WaitingToMove, &DocksCrane::Moving, &DocksCrane::Finished};
    DespatchStates(this, state, isTrigger, kStates, -3);
}

// ---- the co-op warehouse crane --------------------------------------------------------

void CoopWarehouseCrane::InitialiseEntityMembers() {
    ENTITYanimatedsentient::InitialiseEntityMembers();
    InitialiseActionMap(CraneActions, 0);
    // The crane starts at the reverse end, so its first move is forward.
    CraneAtForward = 0;
    CraneCooldown = 0.0f;
}

// Runs before the state code to keep the request and the cooldown up to date for the frame.
void CoopWarehouseCrane::Run() {
    if (CraneCooldown > 0.0f) {
        // Drops a request made while the crane was cooling down. One that arrives in the frame in
        // which the cooldown runs out survives: with 0.02 left and a step of 0.03 the rest is
        // -0.01, the message below sets the request, and the next frame no longer clears it.
        CraneRequested = false;
        CraneCooldown -= WorldFrameStep();
    }
    if (LookForMessage(MSG_ACTIVATE)) {
        CraneRequested = true;
        MissionTrace("warehouse crane %d: requested%s", id, CraneCooldown > 0.0f ? " (cooling down)" : "");
    }
    // Comes last, so whatever it runs sees this frame's request and cooldown.
    ENTITYanimatedsentient::Run();
}

int CoopWarehouseCrane::Init() {
    forced = -1;
    SetGravity(false);
    LoadOwnModel(kModel);
    SetCollision(16);
    return 1;
}

int CoopWarehouseCrane::MainLoop() {
    // Both conditions are needed, because Run can set the request while the cooldown is still
    // going.
    while (!(CraneRequested && CraneCooldown <= 0.0f)) {
        const int f = SleepInState();
        if (f >= 0) return f;
    }
    // The crane alternates: from the forward end it reverses (state 2), otherwise it goes forward
    // (state 3).
    return CraneAtForward ? 2 : 3;
}

int CoopWarehouseCrane::Reversing() {
    // The 8 s count from the start of the move, not from its end, so part or all of them pass
    // during the animation.
    CraneCooldown = 8.0f;
    ++moves;
    MissionTrace("warehouse crane %d: crane-reverse", id);
    if (!PlayAndWait(1)) return forced;
    // Forgets a request made during the move, which could otherwise send the crane straight back
    // if the animation outlasts the cooldown.
    CraneRequested = false;
    CraneAtForward = 0;
    return 1;
}

int CoopWarehouseCrane::Forward() {
    CraneCooldown = 8.0f;
    ++moves;
    MissionTrace("warehouse crane %d: crane-forward", id);
    if (!PlayAndWait(0)) return forced;
    CraneRequested = false;
    // Noted just after the whole animation; a forced state that cuts the move short leaves the old
    // end recorded, and the next move goes the same way again.
    CraneAtForward = 1;
    return 1;
}

void CoopWarehouseCrane::Despatch(int state, bool isTrigger) {
    static int (CoopWarehouseCrane::*const kStates[])() = {
        &CoopWarehouseCrane::FlagScriptScheduleManager, &CoopWarehouseCrane::RunScript,
        &CoopWarehouseCrane::FlagScriptExecutionManager, &CoopWarehouseCrane::Init, &CoopWarehouseCrane::MainLoop,
        &CoopWarehouseCrane::Reversing, &CoopWarehouseCrane::Forward};
    DespatchStates(this, state, isTrigger, kStates, -3);
}

// ---- the drug-boat cranes -------------------------------------------------------------

void DrugBoatCrane::FromSpawn(int parentId, SpawnData* block) {
    ENTITYanimatedsentient::FromSpawn(parentId, block);
    if (block) CraneDoneEvent = block->ReadSpawnBlockEFFECT();
}

void DrugBoatCrane::FromMap(PersistData* record, int mapIndex) {
    ENTITYanimatedsentient::FromMap(record, mapIndex);
    if (!record) return;
    unsigned int header = 0;
    record->ReadHeader(&header);
    // A failed read leaves an event with no script, which RunEvent ignores.
    if (!record->ReadEffectData(&CraneDoneEvent)) CraneDoneEvent = effect{0, -1};
}

void DrugBoatCrane::InitialiseEntityMembers() {
    ENTITYanimatedsentient::InitialiseEntityMembers();
    InitialiseActionMap(CraneActions, 0);
}

int DrugBoatCrane::Init() {
    forced = -1;
    SetGravity(false);
    LoadOwnModel(kModel);
    SetCollision(16);
    return 1;
}

// Waits at rest without starting an action, unlike the warehouse crane, which has an idle
// animation.
int DrugBoatCrane::Idling() {
    if (!WaitForActivate()) return forced;
    return 2;
}

int DrugBoatCrane::Descending() {
    MissionTrace("drug-boat crane %d: crane-move", id);
    if (!PlayAndWait(0)) return forced;
    // Started after the animation has ended. A forced state that interrupts the move returns
    // above, so the event does not fire then.
    RunEvent(CraneDoneEvent);
    return 3;
}

int DrugBoatCrane::Done() {
    // The crane moves once; this state has no way back to Idling.
    return 3;
}

void DrugBoatCrane::Despatch(int state, bool isTrigger) {
    static int (DrugBoatCrane::*const kStates[])() = {
        &DrugBoatCrane::FlagScriptScheduleManager, &DrugBoatCrane::RunScript,
        &DrugBoatCrane::FlagScriptExecutionManager, &DrugBoatCrane::Init, &DrugBoatCrane::Idling,
        &DrugBoatCrane::Descending, &DrugBoatCrane::Done};
    DespatchStates(this, state, isTrigger, kStates, -3);
}

void DrugBoatWarehouseCrane::FromSpawn(int parentId, SpawnData* block) {
    ENTITYanimatedsentient::FromSpawn(parentId, block);
    if (!block) return;
    // The lowered event comes first in the block and in the map record. Swapping the two reads
    // would fire each script at the wrong move.
    CraneLoweredEvent = block->ReadSpawnBlockEFFECT();
    CraneClosedEvent = block->ReadSpawnBlockEFFECT();
}

void DrugBoatWarehouseCrane::FromMap(PersistData* record, int mapIndex) {
    ENTITYanimatedsentient::FromMap(record, mapIndex);
    if (!record) return;
    unsigned int header = 0;
    record->ReadHeader(&header);
    if (!record->ReadEffectData(&CraneLoweredEvent)) CraneLoweredEvent = effect{0, -1};
    if (!record->ReadEffectData(&CraneClosedEvent)) CraneClosedEvent = effect{0, -1};
}

void DrugBoatWarehouseCrane::InitialiseEntityMembers() {
    ENTITYanimatedsentient::InitialiseEntityMembers();
    InitialiseActionMap(CraneActions, 0);
}

int DrugBoatWarehouseCrane::Init() {
    forced = -1;
    SetGravity(false);
    LoadOwnModel(kModel);
    SetCollision(16);
    return 1;
}

int DrugBoatWarehouseCrane::Idling() {
    // Started but not waited for, so the idle animation can run while the crane listens for its
    // activation.
    if (!StartAction(0)) return forced;
    if (!WaitForActivate()) return forced;
    return 2;
}

int DrugBoatWarehouseCrane::Descending() {
    MissionTrace("drug-boat warehouse crane %d: crane-move", id);
    if (!PlayAndWait(1)) return forced;
    RunEvent(CraneLoweredEvent);
    // A second activation is needed before the crane closes. The wait is in this state, after the
    // lowered event, so that event's script can be under way before the second message comes.
    if (!WaitForActivate()) return forced;
    return 3;
}

int DrugBoatWarehouseCrane::Closing() {
    MissionTrace("drug-boat warehouse crane %d: crane-close", id);
    if (!PlayAndWait(2)) return forced;
    // Fires once the closing animation has ended, just before the crane comes to rest in its last
    // state.
    RunEvent(CraneClosedEvent);
    return 4;
}

int DrugBoatWarehouseCrane::Done() {
    return 4;
}

void DrugBoatWarehouseCrane::Despatch(int state, bool isTrigger) {
    // From the fourth entry on the states are numbered 0 to 4; the numbers returned above depend
    // on this order, so a new state in the middle means changing them too.
    static int (DrugBoatWarehouseCrane::*const kStates[])() = {
        &DrugBoatWarehouseCrane::FlagScriptScheduleManager, &DrugBoatWarehouseCrane::RunScript,
        &DrugBoatWarehouseCrane::FlagScriptExecutionManager, &DrugBoatWarehouseCrane::Init,
        &DrugBoatWarehouseCrane::Idling, &DrugBoatWarehouseCrane::Descending, &DrugBoatWarehouseCrane::Closing,
        &DrugBoatWarehouseCrane::Done};
    DespatchStates(this, state, isTrigger, kStates, -3);
}
