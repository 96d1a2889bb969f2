/*
 * Three operable devices that separate being used from reacting to it. Calls, contacts and
 * messages leave a request behind, and the state functions listed in each Despatch pick it up and
 * start the linked event or script. GenericButton passes through waiting, operating, cancelled and
 * operated states with animations, and stays used up unless it is reusable. HoldDownButton treats
 * press and release as two separate messages with an event for each. RefineryControlConsole starts
 * a script for a use and drops uses that arrive while one runs.
 */
#include "GameEntities/HEADERS/Buttons.h"

#include "GameEntities/HEADERS/MissionTrace.h"
#include "GameEntities/HEADERS/RefineryCourtyard.h"
#include "world/PersistData.h"
#include "world/World.h"

// constinit makes the build fail if a factory needed run-time initialisation, so these objects are
// ready before any dynamic initialiser runs.
constinit EntityFactoryOf<GenericButton> GenericButtonFactoryBase{"GenericButton", "ENTITYVEXAOperatable", 60165349,
                                                                  1};
constinit EntityFactoryOf<HoldDownButton> HoldDownButtonFactoryBase{"HoldDownButton", "ENTITYVEXAOperatable",
                                                                    11801880, 1};
constinit EntityFactoryOf<RefineryControlConsole> RefineryControlConsoleFactoryBase{
    "RefineryControlConsole", "ENTITYVEXAOperatable", 1183100, 1};

// The states address these rows by number: 0 idle, 1 before operating, 2 while operating, 3
// cancel, 4 operated, 5 used up, 6 back to idle. Reordering them means changing those calls.
const ENTITYanimatedsentient::animactionmap GenericButton::GenericButtonDefaultAnimationActionMap[7] = {
    {"button-idle-pre-operate", nullptr, 0, "button-idle-pre-operate", nullptr},
    {"button-operate-pre", nullptr, 0, "button-operate-pre", nullptr},
    {"button-operate-idle", nullptr, 0, "button-operate-idle", nullptr},
    {"button-operate-cancel", nullptr, 0, "button-operate-cancel", nullptr},
    {"button-operate-post", nullptr, 0, "button-operate-post", nullptr},
    {"button-idle-post-operate", nullptr, 0, "button-idle-post-operate", nullptr},
    {"button-idle-back-to-pre-operate", nullptr, 0, "button-idle-back-to-pre-operate", nullptr}};

// Indexed by state number, so the order must match the table in Despatch from Init onwards.
const char* const GenericButton::kStateNames[5] = {"Init", "WaitingToBeOperated", "Operating", "OperateCancel",
                                                   "Operated"};

namespace {
// Registry bits of a button's collision (the BTREE and FOURTH registries).
constexpr int kButtonCollisionBits = 22;
// The same bits as above without 16 (22 = 16 + 4 + 2).
constexpr int kButtonPassiveBits = 6;
} // namespace

// ---- GenericButton ----------------------------------------------------------------

void GenericButton::FromSpawn(int parentId, SpawnData* block) {
    ENTITYVEXAOperatable::FromSpawn(parentId, block);
    if (!block) return;
    // A spawned button reads the record's values up to the operate action;
    // it has no sound.
    OperatedEvent = block->ReadSpawnBlockEFFECT();
    OperatingEvent = block->ReadSpawnBlockEFFECT();
    OperateOnContact = block->ReadSpawnBlockBOOL();
    ContactFilter = block->ReadSpawnBlockBOOL();
    SniperMayOperate = block->ReadSpawnBlockBOOL();
    TechMayOperate = block->ReadSpawnBlockBOOL();
    LeaderMayOperate = block->ReadSpawnBlockBOOL();
    OperateTime = block->ReadSpawnBlockFLOAT();
    OperateAction = block->ReadSpawnBlockINT();
}

void GenericButton::FromMap(PersistData* record, int mapIndex) {
    ENTITYVEXAOperatable::FromMap(record, mapIndex);
    if (!record) return;
    unsigned int header = 0;
    record->ReadHeader(&header);
    // A failed read puts back {0, -1}, whatever it may have left in the member; a script number of
    // -1 stands for none.
    if (!record->ReadEffectData(&OperatedEvent)) OperatedEvent = effect{0, -1};
    if (!record->ReadEffectData(&OperatingEvent)) OperatingEvent = effect{0, -1};
    for (unsigned int* b : {&OperateOnContact, &ContactFilter, &SniperMayOperate, &TechMayOperate, &LeaderMayOperate})
        record->ReadBoolData(b);
    record->ReadFloatData(&OperateTime);
    record->ReadIntData(&OperateAction);
    int sound = -1;
    if (!record->ReadIntData(&sound)) sound = -1;
    // A negative index or a missing name leaves OperateSound null, which Operated checks before
    // playing.
    const char* name = sound >= 0 ? record->GetFixupString(sound) : "";
    OperateSound = name && *name ? Sound_Load(name) : nullptr;
}

void GenericButton::InitialiseEntityMembers() {
    ENTITYVEXAOperatable::InitialiseEntityMembers();
    InitialiseActionMap(GenericButtonDefaultAnimationActionMap, 0);
}

void GenericButton::Run() {
    ENTITYVEXAOperatable::Run();
    ProcessMyMessages();
}

void GenericButton::ProcessMyMessages() {
    ENTITYVEXAOperatable::ProcessMyMessages();
    devices::AnswerOperateInfo(*this, MathLib::Vec3f{1.0f, OperateTime, 0.0f});
}

// Handles a contact as a use without an operator, hence Operator = -1. While a request is already
// pending the trace is skipped, so a lasting contact does not fill the log.
void GenericButton::EntityCollisionHandler(ENTITYcollisionable* other, COLLISION_REC& rec, bool first) {
    ENTITYVEXAOperatable::EntityCollisionHandler(other, rec, first);
    // With the filter on, only a contact whose record has fourth word 2 and
    // second word 0 counts.
    const bool counts = !ContactFilter || (rec.otherKind == 2 && rec.ownContactNumber == 0);
    if (!counts || !OperateOnContact) return;
    if (!OperateRequested) MissionTrace("button %d: operated by a contact", id);
    OperateRequested = true;
    Operator = -1;
    OperatorVector = MathLib::Vec3f{0, 0, 0};
}

void GenericButton::SemaphoreSelectionData(int requesterId) {
    devices::SendSelectOperatable(*this, requesterId, 1, Masked(SniperMayOperate), Masked(TechMayOperate),
                                  Masked(LeaderMayOperate), OperateAction);
}

// Records the request and returns; WaitingToBeOperated or Operating acts on it when that state
// next looks.
void GenericButton::OperateMethod(int operatorId) {
    MissionTrace("button %d: operate requested by %d", id, operatorId);
    OperateRequested = true;
    Operator = operatorId;
    OperatorVector = MathLib::Vec3f{0, 0, 0};
}

void GenericButton::EnquireMethod(int requesterId) {
    devices::SendEnquire(*this, requesterId, 1, Masked(SniperMayOperate), Masked(TechMayOperate),
                         Masked(LeaderMayOperate), OperateTime, OperateAction);
}

// Returns its argument so that a state can trace and leave in one statement. Both the old and the
// new number index kStateNames, so they must lie between 0 and 4. Forced states are returned
// directly and do not pass through here.
int GenericButton::Enter(int next) {
    if (next != state) MissionTrace("button %d: %s -> %s", id, kStateNames[state], kStateNames[next]);
    state = next;
    return next;
}

// Asks for the animation each frame until it is accepted, then waits until it is complete. True
// means carry on, also when the row is missing. False means a state was forced during the wait;
// its number is in forced, and the caller has to return it.
bool GenericButton::PlayAndWait(int row) {
    if (!HasAnimation(row)) return true; // a missing row is passed over at once
    while (!MainActionChange(row, 0, ACTION_NORMAL)) {
        const int f = SleepInState();
        if (f >= 0) {
            forced = f;
            return false;
        }
    }
    while (!MainActionComplete(0)) {
        const int f = SleepInState();
        if (f >= 0) {
            forced = f;
            return false;
        }
    }
    return true;
}

int GenericButton::Init() {
    forced = -1;
    SetGravity(false);
    // The default model is loaded just for buttons without the ENTITY_MAP_MODEL flag.
    if (!(flagsA & ENTITY_MAP_MODEL)) ENTITYLoadModel(kDefaultModel, nullptr);
    SetCollision(kButtonCollisionBits);
    SetAutoRemoveFromOpItemsAfterOperate(false);
    return Enter(1);
}

int GenericButton::WaitingToBeOperated() {
    devices::ShowLook(*this, devices::Look::First, kButtonCollisionBits, false);
    if (HasAnimation(0)) MainActionChange(0, 0, ACTION_NORMAL);
    for (;;) {
        // IsOperable comes first, so a request made while the button cannot be operated stays in
        // OperateRequested until it can.
        if (IsOperable() && (LookForMessage(MSG_OPERATE_START) || OperateRequested)) break;
        const int f = SleepInState();
        if (f >= 0) return f;
    }
    // Started on the way into Operating, so it has already gone out if the use is cancelled later.
    devices::StartEvent(*this, OperatingEvent);
    return Enter(2);
}

// Waits for the use to be completed or cancelled. After MSG_OPERATE_START it stays here until one
// of the two arrives. A button set off by OperateMethod or a contact comes in with
// OperateRequested still set, so without a cancel it goes on to Operated as soon as row 1 has
// played.
int GenericButton::Operating() {
    if (!PlayAndWait(1)) return forced;
    devices::ShowLook(*this, devices::Look::Operating, kButtonCollisionBits, false);
    if (HasAnimation(2)) MainActionChange(2, 0, ACTION_NORMAL);
    for (;;) {
        // Tested before the request, so a cancel wins when both are there in the same frame.
        if (LookForMessage(MSG_OPERATE_CANCEL)) return Enter(3);
        if (OperateRequested) {
            OperateRequested = false;
            return Enter(4);
        }
        const int f = SleepInState();
        if (f >= 0) return f;
    }
}

int GenericButton::OperateCancel() {
    // Not operable while the cancel animation plays; the flag is set again before going back to
    // waiting.
    flagsA &= ~ENTITY_OPERABLE;
    if (!PlayAndWait(3)) return forced;
    flagsA |= ENTITY_OPERABLE;
    return Enter(1);
}

// Shows the final look, plays the sound and starts OperatedEvent without waiting for the
// animation. ENTITY_OPERABLE is cleared before the event starts, and it is set again only on the
// reusable path, after row 6 has played.
int GenericButton::Operated() {
    devices::ShowLook(*this, devices::Look::Last, kButtonCollisionBits, false);
    flagsA |= ENTITY_SIGNALLING;
    if (HasAnimation(4)) MainActionChange(4, 0, ACTION_NORMAL);
    Sound_SetRange(200.0f, 2000.0f);
    if (OperateSound) Sound_PlayWithVolume(OperateSound, 0.5f, nullptr, 0);
    flagsA &= ~ENTITY_OPERABLE;
    devices::StartEvent(*this, OperatedEvent);
    // HasAnimation is part of the condition so that a button without row 4 does not wait for an
    // animation it never started.
    while (HasAnimation(4) && !MainActionComplete(0)) {
        const int f = SleepInState();
        if (f >= 0) return f;
    }
    // A button that is not reusable ends here: it sleeps, not operable, unless a state is forced.
    if (!reusable) {
        if (HasAnimation(5)) MainActionChange(5, 0, ACTION_NORMAL);
        MissionTrace("button %d: used up", id);
        for (;;) {
            const int f = SleepInState();
            if (f >= 0) return f;
        }
    }
    if (!PlayAndWait(6)) return forced;
    flagsA |= ENTITY_OPERABLE;
    return Enter(1);
}

// The first entry is state -3, so Init is state 0 and WaitingToBeOperated state 1, as the Enter
// calls expect.
void GenericButton::Despatch(int s, bool isTrigger) {
    static int (GenericButton::*const kStates[])() = {
        &GenericButton::FlagScriptScheduleManager, &GenericButton::RunScript,
        &GenericButton::FlagScriptExecutionManager, &GenericButton::Init,
        &GenericButton::WaitingToBeOperated,       &GenericButton::Operating,
        &GenericButton::OperateCancel,             &GenericButton::Operated};
    DespatchStates(this, s, isTrigger, kStates, -3);
}

// ---- HoldDownButton ---------------------------------------------------------------

void HoldDownButton::FromSpawn(int parentId, SpawnData* block) {
    ENTITYVEXAOperatable::FromSpawn(parentId, block);
    if (!block) return;
    PressedEvent = block->ReadSpawnBlockEFFECT();
    ReleasedEvent = block->ReadSpawnBlockEFFECT();
}

void HoldDownButton::FromMap(PersistData* record, int mapIndex) {
    ENTITYVEXAOperatable::FromMap(record, mapIndex);
    if (!record) return;
    unsigned int header = 0;
    record->ReadHeader(&header);
    if (!record->ReadEffectData(&PressedEvent)) PressedEvent = effect{0, -1};
    if (!record->ReadEffectData(&ReleasedEvent)) ReleasedEvent = effect{0, -1};
}

void HoldDownButton::ProcessMyMessages() {
    // Presses and releases are read before the base dispatch, so none is
    // lost to it; a release seen while up is kept for the next press.
    if (devices::Take(*this, MSG_ACTIVATE, Pressed)) MissionTrace("hold-down button %d: press by %d", id, Pressed.sender);
    if (devices::Take(*this, MSG_OPERATE_HOLD, Released))
        MissionTrace("hold-down button %d: release by %d", id, Released.sender);
    ENTITYVEXAOperatable::ProcessMyMessages();
}

// The flags stand in the same places as in GenericButton's call, sniper, tech, leader, so this
// button is offered to the leader alone.
void HoldDownButton::SemaphoreSelectionData(int requesterId) {
    devices::SendSelectOperatable(*this, requesterId, 1, 0, 0, 1, 0);
}

void HoldDownButton::EnquireMethod(int requesterId) {
    devices::SendEnquire(*this, requesterId, 1, 0, 0, 1, -1.0f, -1);
}

int HoldDownButton::Init() {
    if (!(flagsA & ENTITY_MAP_MODEL)) ENTITYLoadModel(kDefaultModel, nullptr);
    SetCollisionPassive(kButtonPassiveBits);
    SetGravity(false);
    return 1;
}

// Returning the state's own number keeps it in place, so this looks once per step instead of
// sleeping in a loop. Pressed.seen is cleared before the event starts, so one press sets off one
// PressedEvent.
int HoldDownButton::WaitingToBeOperated() {
    if (!Pressed.seen) return 1;
    Pressed.seen = false;
    devices::ShowLook(*this, devices::Look::Last, kButtonPassiveBits, true);
    down = true;
    MissionTrace("hold-down button %d: down", id);
    devices::StartEvent(*this, PressedEvent);
    return 2;
}

// The counterpart for the release. A release already noted when the button goes down is taken on
// the first pass here, so the button comes up again at once.
int HoldDownButton::BeingOperated() {
    if (!Released.seen) return 2;
    Released.seen = false;
    devices::ShowLook(*this, devices::Look::First, kButtonPassiveBits, true);
    down = false;
    MissionTrace("hold-down button %d: up", id);
    devices::StartEvent(*this, ReleasedEvent);
    return 1;
}

void HoldDownButton::Despatch(int s, bool isTrigger) {
    static int (HoldDownButton::*const kStates[])() = {
        &HoldDownButton::FlagScriptScheduleManager, &HoldDownButton::RunScript,
        &HoldDownButton::FlagScriptExecutionManager, &HoldDownButton::Init, &HoldDownButton::WaitingToBeOperated,
        &HoldDownButton::BeingOperated};
    DespatchStates(this, s, isTrigger, kStates, -3);
}

// ---- RefineryControlConsole -------------------------------------------------------

void RefineryControlConsole::FromSpawn(int parentId, SpawnData* block) {
    ENTITYVEXAOperatable::FromSpawn(parentId, block);
    if (block) UseEvent = block->ReadSpawnBlockEFFECT();
}

void RefineryControlConsole::FromMap(PersistData* record, int mapIndex) {
    ENTITYVEXAOperatable::FromMap(record, mapIndex);
    if (!record) return;
    unsigned int header = 0;
    record->ReadHeader(&header);
    if (!record->ReadEffectData(&UseEvent)) UseEvent = effect{0, -1};
}

void RefineryControlConsole::OperateMethod(int operatorId) {
    // The console's own thread waits while its script runs, so a use that
    // arrives meanwhile is dropped here rather than kept for later.
    if (flagsA & ENTITY_SCRIPT_RUNNING) {
        MissionTrace("refinery console %d: use by %d dropped, a script runs", id, operatorId);
        return;
    }
    MissionTrace("refinery console %d: used by %d", id, operatorId);
    // A flag and not a count: several uses before MainLoop next runs start one script.
    Used = 1;
}

void RefineryControlConsole::EnquireMethod(int requesterId) {
    devices::SendEnquire(*this, requesterId, 1, 1, 1, 1, 0.0f, -1);
}

int RefineryControlConsole::Init() {
    if (!(flagsA & ENTITY_MAP_MODEL)) ENTITYLoadModel(kDefaultModel, nullptr);
    Used = 0;
    SetGravity(false);
    return 1;
}

int RefineryControlConsole::MainLoop() {
    if (!Used) return 1;
    // Cleared before the checks below, so a use they turn down is gone and is not tried again on
    // the next pass.
    Used = 0;
    // A use that arrives while one of its scripts runs (or a script is cut
    // short, or a flag event is due) is dropped. The "a script has ended"
    // bit (0x40) is not tested: it stays set until the next script starts,
    // so testing it would refuse every use after the first.
    if ((flagsA & ENTITY_SCRIPT_RUNNING) || (flagsB & (0x20u | 0x4u))) {
        MissionTrace("refinery console %d: use dropped, a script runs", id);
        return 1;
    }
    // The link's second word is started as a script, not as an event.
    if (UseEvent.script != -1) {
        const bool started = ScriptStart(UseEvent.script, false);
        // started is a bool and adds 1 or 0, so scripts that could not be started are not counted.
        scriptsStarted += started;
        MissionTrace("refinery console %d: %s script %d", id, started ? "starts" : "has no", UseEvent.script);
    }
    return 1;
}

// State 0 is Init and state 1 MainLoop, which returns 1 on each path and so runs again until
// another state is forced.
void RefineryControlConsole::Despatch(int s, bool isTrigger) {
    static int (RefineryControlConsole::*const kStates[])() = {
        &RefineryControlConsole::FlagScriptScheduleManager, &RefineryControlConsole::RunScript,
        &RefineryControlConsole::FlagScriptExecutionManager, &RefineryControlConsole::Init,
        &RefineryControlConsole::MainLoop};
    DespatchStates(this, s, isTrigger, kStates, -3);
}
