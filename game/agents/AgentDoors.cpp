// The agent's door work: asking a door what it is, picking its lock or
// hacking the device that opens it (DOOR), and taking up a numbered place
// at a door or lift for the squad's enter-and-clear, breach, open and lift
// sequences (DOORWAIT): report ready, wait for the go, then the entry whose
// animation events push, count, kick or blow the door and hand the room to
// the target controller.
#include "GameEntities/HEADERS/GenericDoor.h"
#include "game/agents/AgentTrace.h"
#include "game/agents/BrondelAgent.h"
#include "game/agents/TargetController.h"
#include "game/player/OrderWords.h"
#include "world/WorldEntities.h"

using MathLib::Vec3f;
namespace OW = OrderWords;

namespace {
constexpr int kDoorMsgActivate = 0x20004;
constexpr int kDoorMsgOperateStart = 0x1f50400;
// The distance 60.000004: one unit in the last place above 60.
constexpr float kDoorFaceStackDistance = 60.000004f;
// Each bit stands for the action type of that number, so a type must be below 32 to fit. A
// starting or resuming DOOR or DOORWAIT passes the mask on as the types it displaces, its own
// included, so two door jobs do not run side by side.
constexpr unsigned int kDoorStartRemoves = (1u << FALLIN) | (1u << IDLE) | (1u << OPERATE) | (1u << DOOR) |
                                           (1u << DOORWAIT) | (1u << RESTRAIN) | (1u << AIMFIRE) |
                                           (1u << SHOOTTARGET);
bool DoorCodeIn(int c, int first, int last) {
    // The low 16 bits must be exactly 0x80, so the upper half numbers the places. The range
    // 0x1f0080 to 0x220080 admits four codes, 0x1f to 0x22 in the upper half, and refuses 0x200081
    // though it lies between the limits.
    return c >= first && c <= last && (c & 0xffff) == 0x80;
}
// The door a DOORWAIT may hold: only a generic door.
ENTITYVEXAGenericDoor* DoorHeld(int entity) {
    WorldEntities* w = EntityWorld();
    // Gives null both for an entity that no longer exists and for one of another class, because a
    // dynamic_cast of null is null. Callers need just the one check.
    return w ? dynamic_cast<ENTITYVEXAGenericDoor*>(w->GetEntityFromWorld(entity)) : nullptr;
}
} // namespace

static_assert(kDoorFaceStackDistance == 60.000004f);

bool BrondelAgent::IsDoorWaitEnterClear(int c) {
    return DoorCodeIn(c, 0x1f0080, 0x220080);
}
bool BrondelAgent::IsDoorWaitEnterLift(int c) {
    return DoorCodeIn(c, 0x290080, 0x2c0080);
}
bool BrondelAgent::IsDoorWaitBreach(int c) {
    return DoorCodeIn(c, 0x510080, 0x540080);
}
bool BrondelAgent::IsDoorWaitOpen(int c) {
    return DoorCodeIn(c, 0x5b0080, 0x600080);
}

// ---------------------------------------------------------------- groups

void BrondelAgent::InitDoorInfo() {
    // Entry 0 is the door asked about, -1 for none. Entries 1 to 3 come from the vector of the
    // reply, 4 (clearable) and 5 (sliding) from its supplement.
    doorInfo[0] = -1;
    for (int i = 1; i < 6; ++i) doorInfo[i] = 0;
}
void BrondelAgent::InitDoorKickInfo() {
    doorKickID = -1;
    doorKickStop = 0;
}
void BrondelAgent::InitDoorPickInfo() {
    doorPickID = -1;
    doorPickTime = 0.0f;
}
void BrondelAgent::InitDoorDeviceInfo() {
    doorDeviceDoorID = -1;
    doorDeviceID = -1;
    doorDeviceVisible = 0;
}
void BrondelAgent::ResetDoor() {
    doorCommand = -1;
    doorID = -1;
    InitDoorInfo();
    InitDoorKickInfo();
    InitDoorPickInfo();
    InitDoorDeviceInfo();
}
void BrondelAgent::InitDoorWait() {
    doorWaitCommand = -1;
    doorWaitID = -1;
    doorWaitGo = 0;
    doorWaitCount = 0;
    doorClearRoom = 0;
}
// Unlike InitDoorWait, this leaves doorClearRoom alone, so a room clear requested by a kick or
// breach outlives the DOORWAIT event that caused it. Step 3 of a later wait sets it back to 0.
void BrondelAgent::ResetDoorWait() {
    doorWaitCommand = -1;
    doorWaitID = -1;
    doorWaitGo = 0;
    doorWaitCount = 0;
}

// ---------------------------------------------------------------- requests

void BrondelAgent::RequestDoorInfo(int door) {
    doorInfo[0] = door;
    SendToEntity(GENERALBRONDEL_DOORINFOREQ, door, true);
    // The request is sent immediately, so the reply is looked for as soon as the call returns. If
    // none has come, entry 0 already names the new door while entries 1 to 5 keep their former
    // values.
    if (!LookForMessage(MSG_DOOR_INFO_REPLY)) return;
    Vec3f v{0, 0, 0};
    ReadMessageVector(v);
    doorInfo[1] = AgentVecInt(v.x);
    doorInfo[2] = AgentVecInt(v.y);
    doorInfo[3] = AgentVecInt(v.z);
    int clearable = 0, sliding = 0;
    if (ReadMessageSupplement(nullptr)) {
        // The supplement has to be read in the order in which it was packed, clearable before
        // sliding. A value that cannot be read counts as 0.
        if (!ReadSupplementINT(clearable)) clearable = 0;
        if (!ReadSupplementINT(sliding)) sliding = 0;
    }
    doorInfo[4] = clearable;
    doorInfo[5] = sliding;
}

void BrondelAgent::RequestDoorKickInfo(int door) {
    doorKickID = door;
    SendToEntity(MSG_DOOR_KICK_INFO_REQUEST, door, true);
    if (!LookForMessage(MSG_DOOR_KICK_INFO_REPLY)) return;
    Vec3f v{0, 0, 0};
    ReadMessageVector(v);
    doorKickStop = AgentVecInt(v.x);
}

void BrondelAgent::RequestDoorPickInfo(int door) {
    doorPickID = door;
    SendToEntity(MSG_DOOR_PICK_INFO_REQUEST, door, true);
    if (!LookForMessage(MSG_DOOR_PICK_INFO_REPLY)) return;
    Vec3f v{0, 0, 0};
    ReadMessageVector(v);
    // An infinite time would never be reached by the PLAYANIM timer and the picking loop would not
    // end; NaN fails every comparison in the same way. Both become 0.
    doorPickTime = std::isfinite(v.x) ? v.x : 0.0f;
}

void BrondelAgent::RequestDoorDeviceInfo(int door) {
    doorDeviceDoorID = door;
    SendToEntity(MSG_DOOR_DEVICE_INFO_REQUEST, door, true);
    if (!LookForMessage(MSG_DOOR_DEVICE_INFO_REPLY)) return;
    Vec3f v{0, 0, 0};
    ReadMessageVector(v);
    doorDeviceID = AgentVecInt(v.x);
    doorDeviceVisible = AgentVecInt(v.y);
}

// Asks only for what the command will use. Lock and type are always fetched, the rest by kind of
// order.
void BrondelAgent::RequestDoorInfoEx(int door, int command) {
    RequestDoorInfo(door);
    if (command == OW::MSG_ORDER_DOOR_HACK) {
        // The device has to be known first: its reply fills doorDeviceID, which the operate
        // request on the next line uses.
        RequestDoorDeviceInfo(door);
        RequestOperateInfo(doorDeviceID);
    }
    if (command == OW::MSG_ORDER_DOOR_PICKLOCK) RequestDoorPickInfo(door);
    // The kick reply is needed for enter-and-clear alone, where GetDoorWaitAnim picks the variant
    // with or without the stop.
    if (IsDoorWaitEnterClear(command)) RequestDoorKickInfo(door);
}

// ---------------------------------------------------------------- positions

Vec3f BrondelAgent::DoorNodeOrEntity(int entity, const char* name) const {
    Vec3f p{0, 0, 0};
    // An entity without the named node yields its own position, so callers get a point in any case
    // and need no error path.
    if (GetEntityTargetPos(entity, name, p)) return p;
    return GetEntityPos(entity);
}

Vec3f BrondelAgent::DoorWaitStandPosHelper(int entity, const char* a, const char* b, float distance) const {
    const Vec3f A = DoorNodeOrEntity(entity, a), B = DoorNodeOrEntity(entity, b);
    // Coincident nodes give no direction: the first node.
    if (A == B) return A;
    // Goes from A towards B by the given distance: with A at 0, B at 100 along x and a distance of
    // 20, the result is 20 along x. A distance larger than the gap ends beyond B.
    return A + MathLib::Normalised(B - A) * distance;
}

// For a hack, ProcessDoorAction uses the positions of the device instead, so in practice this and
// GetDoorFacePos serve it for picking the lock.
Vec3f BrondelAgent::GetDoorStandPos(int command, int door) const {
    if (command == OW::MSG_ORDER_DOOR_HACK || command == OW::MSG_ORDER_DOOR_PICKLOCK) return GetOperateStandPos(door);
    return GetEntityPos(door);
}

Vec3f BrondelAgent::GetDoorFacePos(int command, int door) const {
    if (command == OW::MSG_ORDER_DOOR_HACK || command == OW::MSG_ORDER_DOOR_PICKLOCK)
        return DoorNodeOrEntity(door, "OperateTarget");
    return GetEntityPos(door);
}

// Nodes whose names end in 2 form a second set with the same layout, so each sequence has matching
// places in both. In enter-and-clear, 0x1f0080 stands on StackPosA and 0x200080 stands 20 from it
// towards StackPosB. Unknown commands stand at the entity itself.
Vec3f BrondelAgent::GetDoorWaitStandPos(int command, int e) const {
    switch (command) {
    case 0x1f0080: return DoorNodeOrEntity(e, "StackPosA");
    case 0x200080: return DoorWaitStandPosHelper(e, "StackPosA", "StackPosB", 20.0f);
    case 0x210080: return DoorNodeOrEntity(e, "StackPosA2");
    case 0x220080: return DoorWaitStandPosHelper(e, "StackPosA2", "StackPosB2", 20.0f);
    case 0x290080: return DoorNodeOrEntity(e, "LiftPosA");
    case 0x2a0080: return DoorNodeOrEntity(e, "LiftPosB");
    case 0x2b0080: return DoorNodeOrEntity(e, "LiftPosA2");
    case 0x2c0080: return DoorNodeOrEntity(e, "LiftPosB2");
    case 0x510080: return DoorWaitStandPosHelper(e, "StackPosA", "StackPosB", 10.0f);
    case 0x520080: return DoorNodeOrEntity(e, "OperatePos");
    case 0x530080: return DoorWaitStandPosHelper(e, "StackPosA2", "StackPosB2", 10.0f);
    case 0x540080: return DoorNodeOrEntity(e, "OperatePos2");
    case 0x5b0080: return DoorNodeOrEntity(e, "OperatePos");
    case 0x5c0080: return DoorNodeOrEntity(e, "OperatePos2");
    case 0x5d0080: return DoorNodeOrEntity(e, "OpenPosA");
    case 0x5e0080: return DoorNodeOrEntity(e, "OpenPosB");
    case 0x5f0080: return DoorNodeOrEntity(e, "OpenPosA2");
    case 0x600080: return DoorNodeOrEntity(e, "OpenPosB2");
    default: return GetEntityPos(e);
    }
}

Vec3f BrondelAgent::GetDoorWaitFacePos(int command, int e) const {
    // Reads the stored door info, so RequestDoorInfoEx must have run for this same door
    // beforehand; step 1 of DOORWAIT does so just before turning.
    const bool sliding = GetDoorInfoSliding() != 0;
    switch (command) {
    // The stack places face the opposite set of nodes: the agent standing on StackPosA looks at a
    // point 10 from StackPosB2 towards StackPosA2.
    case 0x1f0080: return DoorWaitStandPosHelper(e, "StackPosB2", "StackPosA2", 10.0f);
    case 0x200080: return DoorWaitStandPosHelper(e, "StackPosA2", "StackPosB2", kDoorFaceStackDistance);
    case 0x210080: return DoorWaitStandPosHelper(e, "StackPosB", "StackPosA", 10.0f);
    case 0x220080: return DoorWaitStandPosHelper(e, "StackPosA", "StackPosB", kDoorFaceStackDistance);
    case 0x290080:
    case 0x2a0080: return DoorNodeOrEntity(e, "LiftPosC");
    case 0x2b0080:
    case 0x2c0080: return DoorNodeOrEntity(e, "LiftPosC2");
    case 0x510080: return DoorWaitStandPosHelper(e, "StackPosB2", "StackPosA2", 10.0f);
    case 0x520080: return DoorNodeOrEntity(e, "OperatePos2");
    case 0x530080: return DoorWaitStandPosHelper(e, "StackPosB", "StackPosA", 10.0f);
    case 0x540080: return DoorNodeOrEntity(e, "OperatePos");
    case 0x5b0080: return DoorNodeOrEntity(e, "OperatePos2");
    case 0x5c0080: return DoorNodeOrEntity(e, "OperatePos");
    // The opening places look at the partner node of their own set, or at that of the other set
    // for a sliding door: 0x5d0080 faces OpenPosB or, when sliding, OpenPosB2.
    case 0x5d0080: return DoorNodeOrEntity(e, sliding ? "OpenPosB2" : "OpenPosB");
    case 0x5e0080: return DoorNodeOrEntity(e, sliding ? "OpenPosA2" : "OpenPosA");
    case 0x5f0080: return DoorNodeOrEntity(e, sliding ? "OpenPosB" : "OpenPosB2");
    case 0x600080: return DoorNodeOrEntity(e, sliding ? "OpenPosA" : "OpenPosA2");
    default: return GetEntityPos(e);
    }
}

int BrondelAgent::GetDoorWaitIdleAnim(int command) const {
    return command == 0x520080 || command == 0x540080 ? BAMA_BREACHSETIDLE : BAMA_STANDIDLE1;
}

// Chooses from the kick and lock info last received, so both must be fresh. The lift codes have no
// entry and give -1, which the caller takes as nothing to play.
int BrondelAgent::GetDoorWaitAnim(int command) const {
    const bool stop = GetDoorKickInfoStop() != 0, locked = GetDoorInfoLocked() == 1;
    switch (command) {
    case 0x1f0080:
    case 0x210080: return stop ? BAMA_ENTERCLEARLEFTSTOP : BAMA_ENTERCLEARLEFT;
    case 0x200080:
    case 0x220080: return stop ? BAMA_ENTERCLEARRIGHTSTOP : BAMA_ENTERCLEARRIGHT;
    case 0x510080:
    case 0x530080: return BAMA_BREACHCOWERIDLE;
    case 0x520080:
    case 0x540080: return BAMA_BREACHSETCOWER;
    case 0x5b0080:
    case 0x5c0080: return locked ? BAMA_CHECKDOOR : BAMA_OPENDOORSTEPLEFT;
    case 0x5d0080:
    case 0x5f0080: return locked ? BAMA_CHECKDOORLEFT : BAMA_OPENDOORLEFT;
    case 0x5e0080:
    case 0x600080: return locked ? BAMA_CHECKDOORRIGHT : BAMA_OPENDOORRIGHT;
    default: return -1;
    }
}

// ---------------------------------------------------------------- reports and events

void BrondelAgent::MessagePlayerDoorWaitReady() {
    AgentTrace("%d ready at door %d", id, doorWaitID);
    SendAgentReportNow(OW::MSG_AGENT_DOORWAIT_READY, -1, Vec3f{0, 0, 0});
}

void BrondelAgent::MessagePlayerDoorWaitAbort() {
    AgentTrace("%d aborts at door %d", id, doorWaitID);
    SendAgentReportNow(OW::MSG_AGENT_DOORWAIT_ABORT, -1, Vec3f{0, 0, 0});
}

void BrondelAgent::MessagePlayerDoorCount() {
    AgentTrace("%d door count %d", id, doorWaitCount);
    // The count travels as a float in x. It is 0 when an entry starts, rises by one with each kick
    // or breach, and is 5 when the DOORWAIT event is removed.
    SendAgentReportNow(OW::MSG_AGENT_DOOR_COUNT, -1, Vec3f{static_cast<float>(doorWaitCount), 0, 0});
}

void BrondelAgent::DoorPushAction() {
    // Takes the door from doorInfo and not from doorWaitID, so it acts on the door last asked
    // about and whose lock state is tested next. A locked door gets just the push message and a
    // spoken line, an unlocked one is activated.
    const int door = doorInfo[0];
    if (GetDoorInfoLocked()) {
        AgentTrace("%d pushes locked door %d", id, door);
        SendToEntity(MSG_DOOR_PUSH, door, true);
        PlayLocalisedSound(SPEECH_DOOR_LOCKED, 0);
    } else {
        AgentTrace("%d opens door %d", id, door);
        SendToEntity(kDoorMsgActivate, door, true);
    }
}

// The door receives the kick before the count is raised and reported, so the player hears of it
// after the door has been told. Only a clearable room is handed over, by message and by
// doorClearRoom.
void BrondelAgent::DoorKickAction() {
    AgentTrace("%d kicks door %d", id, doorWaitID);
    SendToEntity(MSG_DOOR_KICK, doorWaitID, true);
    ++doorWaitCount;
    MessagePlayerDoorCount();
    if (GetDoorInfoClearable()) {
        DoorClearAggressives();
        doorClearRoom = 1;
    }
}

// The same count and hand-over as a kick, but without a message to the door.
void BrondelAgent::DoorBreachAction() {
    ++doorWaitCount;
    MessagePlayerDoorCount();
    if (GetDoorInfoClearable()) {
        DoorClearAggressives();
        doorClearRoom = 1;
    }
}

void BrondelAgent::DoorClearAggressives() {
    WorldEntities* w = EntityWorld();
    // With no target controller nothing is sent, though the callers still set doorClearRoom.
    if (!w || targetControllerID == -1) return;
    w->WORLDSendMessageImmediate(id, MSG_CLEAR_AGGRESSIVES, targetControllerID, Vec3f{0, 0, 0}, id, nullptr);
}

// ---------------------------------------------------------------- queue packers

ActionEvent* BrondelAgent::QueueDoorWaitAction(ActionEvent* parent) {
    // The command is carried in v1.x as a float and turned back with AgentVecInt. A float holds
    // whole numbers exactly up to 2^24, and the largest place code, 0x600080, lies below that. y
    // and z start at 0 and later hold the door's saved setting and the hold mark.
    return ActionQueueAdd(DOORWAIT, doorWaitID, Vec3f{static_cast<float>(doorWaitCommand), 0, 0}, parent);
}
ActionEvent* BrondelAgent::QueueDoorAction(ActionEvent* parent) {
    return ActionQueueAdd(DOOR, doorID, Vec3f{static_cast<float>(doorCommand), 0, 0}, parent);
}

// ---------------------------------------------------------------- DOOR

int BrondelAgent::ProcessDoorAction() {
    ActionEvent* e = GetActionEvent();
    // Steps 0 to 2 walk to the spot, turn and choose; 10 to 13 pick the lock, 20 to 23 hack the
    // device, 24 handles a missing device, 100 steps away and 101 ends the event. A step that
    // queues a child already stores the next number.
    const int command = AgentVecInt(e->v1.x), door = e->parameter;
    const bool hack = command == OW::MSG_ORDER_DOOR_HACK;
    switch (e->state) {
    case ACTION_STATE_START:
    case ACTION_STATE_RESUME:
        return StartOrResumeRootAction(e, kDoorStartRemoves);
    case ACTION_STATE_PROCESS:
        break;
    case ACTION_STATE_REMOVE:
        LeaveActionQueue(e);
        ResetDoor();
        return FallInAfterRootAction(e);
    case ACTION_STATE_INTERRUPT: {
        LeaveActionQueue(e);
        const int s = e->step;
        // These steps can be waiting on a child queued by the step numbered one lower, so going
        // back by one repeats that child. An interrupted picking cycle, step 12, returns to 11 and
        // runs its full time again.
        if (s == 1 || s == 11 || s == 12 || s == 13 || s == 21 || s == 22 || s == 23 || s == 101)
            e->step = e->childPending ? s - 1 : s;
        e->state = ACTION_STATE_RESUME;
        return 1;
    }
    default:
        return 0;
    }

    switch (e->step) {
    case 0: {
        e->interruptible = 1;
        e->childPending = 0;
        SyncAction(REPORT_MOVE, -1);
        RequestDoorInfoEx(door, command);
        // A hack is done at the device, so the agent walks there and not to the door; only this
        // move checks whether the player blocks it.
        Vec3f target = hack ? GetOperateStandPos(doorDeviceID) : GetDoorStandPos(command, door);
        QueueMoveChild(e, target, hack ? 1 : 0, 0.0f);
        e->step = 1;
        return 1;
    }
    case 1:
        e->interruptible = 1;
        e->childPending = 0;
        SyncAction(REPORT_MOVE, -1);
        DefaultPose();
        if (!GetPathSuccess()) {
            PlayLocalisedSound(SPEECH_PATH_FAILED, 1);
            // With no way to the place there is nothing to step away from, so step 100 is skipped.
            e->step = 101;
            return 1;
        }
        RequestDoorInfoEx(door, command);
        TurnToPos(hack ? GetOperateFacePos(doorDeviceID) : GetDoorFacePos(command, door), 1);
        e->step = 2;
        return 1;
    case 2:
        e->interruptible = 1;
        SyncAction(REPORT_HOLD, -1);
        // Asked again in each of the first three steps, so the choice below rests on what the door
        // reports on arrival and not when the order was given.
        RequestDoorInfoEx(door, command);
        // A door that is no longer locked needs no work and goes straight to the step away. A
        // locked one is picked, or hacked if its device is visible; otherwise step 24 says that
        // there is none.
        if (GetDoorInfoLocked() == 1 && !hack)
            e->step = 10;
        else if (GetDoorInfoLocked() == 1 && hack)
            e->step = doorDeviceVisible ? 20 : 24;
        else
            e->step = 100;
        AgentTrace("%d at door %d: %s", id, door,
                   e->step == 10 ? "picks" : e->step == 20 ? "hacks" : e->step == 24 ? "no device" : "not locked");
        return 1;
    case 10:
        e->interruptible = 0;
        SyncAction(REPORT_OPERATE, door);
        SyncApparatus(1, 1);
        QueueChildAnimPending(e, BAMA_PICKLOCKSTART, -1.0f);
        e->step = 11;
        return 1;
    case 11:
        e->interruptible = 0;
        SyncAction(REPORT_OPERATE, door);
        // The same time goes to the player's report and to the length of the cycle, so the two
        // agree.
        MessagePlayerOperate(door, doorPickTime);
        QueueChildAnimPending(e, BAMA_PICKLOCKCYCLE, doorPickTime);
        e->step = 12;
        return 1;
    case 12:
        e->interruptible = 0;
        SyncAction(REPORT_OPERATE, door);
        QueueChildAnimPending(e, BAMA_PICKLOCKEND, -1.0f);
        e->step = 13;
        return 1;
    case 13:
        e->interruptible = 0;
        SyncAction(REPORT_OPERATE, door);
        // The door is told only after the closing animation. An interrupt before this point leaves
        // its lock as it was, and the agent carries on from the repeated step.
        SendToEntity(MSG_DOOR_PICKED, door, false);
        SyncApparatus(0, -1);
        PlayLocalisedSound(SPEECH_LOCK_PICKED, 0);
        AgentTrace("%d picked door %d", id, door);
        e->step = 100;
        return 1;
    case 20:
        e->interruptible = 0;
        SyncAction(REPORT_OPERATE, door);
        SyncApparatus(1, 0);
        QueueChildAnimPending(e, BAMA_HACKDEVICESTART, -1.0f);
        e->step = 21;
        return 1;
    case 21:
        e->interruptible = 0;
        SyncAction(REPORT_OPERATE, door);
        // The device hears of the start when the cycle begins and is activated in step 23. A cycle
        // repeated after an interrupt sends the start message again.
        SendToEntity(kDoorMsgOperateStart, doorDeviceID, false);
        MessagePlayerOperate(doorDeviceID, operateInfoTime);
        QueueChildAnimPending(e, BAMA_HACKDEVICECYCLE, operateInfoTime);
        e->step = 22;
        return 1;
    case 22:
        e->interruptible = 0;
        SyncAction(REPORT_OPERATE, door);
        QueueChildAnimPending(e, BAMA_HACKDEVICEEND, -1.0f);
        e->step = 23;
        return 1;
    case 23:
        e->interruptible = 0;
        SyncAction(REPORT_OPERATE, door);
        SendToEntity(kDoorMsgActivate, doorDeviceID, false);
        SyncApparatus(0, -1);
        AgentTrace("%d hacked device %d", id, doorDeviceID);
        e->step = 100;
        return 1;
    case 24:
        e->interruptible = 0;
        SyncAction(REPORT_OPERATE, -1);
        PlayLocalisedSound(SPEECH_NO_DEVICE, 0);
        QueueChildAnimPending(e, BAMA_STANDIDLE1, 1.0f);
        e->step = 100;
        return 1;
    case 100:
        e->interruptible = 0;
        SyncAction(REPORT_MOVE, -1);
        // Also covers the ways here that skip steps 13 and 23, such as a door found unlocked.
        SyncApparatus(0, -1);
        QueueStepAwayAnim(e);
        e->step = 101;
        return 1;
    case 101:
        e->interruptible = 0;
        ActionQueueRemove(e);
        return 0;
    default:
        return 0;
    }
}

// ---------------------------------------------------------------- DOORWAIT

void BrondelAgent::ReleaseDoorHold(ActionEvent* e) {
    // v1.z marks that this event holds the door. It is cleared before anything else, so a second
    // call does nothing and one event lowers the count once at most.
    if (e->v1.z == 0.0f) return;
    e->v1.z = 0.0f;
    ENTITYVEXAGenericDoor* door = DoorHeld(e->parameter);
    if (!door) return;
    if (door->DoorWaitCount > 0) --door->DoorWaitCount;
    // Only the last holder restores the setting saved in v1.y; until then the door stays closed to
    // NPC opening for the others who wait at it.
    if (door->DoorWaitCount == 0) door->NpcOpenable = AgentVecInt(e->v1.y);
    AgentTrace("door %d released (%d holding, npc-openable %d)", door->id, door->DoorWaitCount, door->NpcOpenable);
}

int BrondelAgent::ProcessDoorWaitAction() {
    ActionEvent* e = GetActionEvent();
    // Steps 0 and 1 walk to the place and turn, 2 reports ready, 3 waits for doorWaitGo, 4 plays
    // the entry, 5 speaks and 6 ends the event. The door is held from step 0 until the event is
    // removed.
    const int command = AgentVecInt(e->v1.x), entity = e->parameter;
    switch (e->state) {
    case ACTION_STATE_START:
    case ACTION_STATE_RESUME:
        return StartOrResumeRootAction(e, kDoorStartRemoves);
    case ACTION_STATE_PROCESS:
        break;
    case ACTION_STATE_REMOVE:
        LeaveActionQueue(e);
        // The final count must be reported before ResetDoorWait below sets it back to 0.
        doorWaitCount = 5;
        MessagePlayerDoorCount();
        // Released on removal and not on an interrupt, so a suspended event keeps its hold while
        // the agent does something else.
        ReleaseDoorHold(e);
        ClearFlags(AGENT_FLAG_NCD);
        ResetDoorWait();
        MessageFormationController(OW::MSG_FORMATION_RESET);
        SyncAction(REPORT_FALLIN, -1);
        FallInAfterAction(5.0f, 1);
        e->step = 0;
        return 1;
    case ACTION_STATE_INTERRUPT:
        LeaveActionQueue(e);
        switch (e->step) {
        case 1: e->step = e->childPending ? 0 : 1; break;
        case 4:
            doorWaitCount = 0;
            MessagePlayerDoorCount();
            break;
        case 5:
            // The entry animation was cut short, so step 4 plays it again and the count the player
            // sees starts over at 0.
            if (e->childPending) {
                doorWaitCount = 0;
                MessagePlayerDoorCount();
                e->step = 4;
            }
            break;
        default: break;
        }
        e->state = ACTION_STATE_RESUME;
        return 1;
    default:
        return 0;
    }

    switch (e->step) {
    case 0: {
        e->interruptible = 1;
        e->childPending = 0;
        SyncAction(REPORT_MOVE, -1);
        // Lift codes are left out, as there is no generic door to hold. The test of v1.z keeps an
        // event that comes back to step 0 after an interrupt from raising the count twice.
        if ((IsDoorWaitOpen(command) || IsDoorWaitEnterClear(command) || IsDoorWaitBreach(command)) &&
            e->v1.z == 0.0f)
            if (ENTITYVEXAGenericDoor* door = DoorHeld(entity)) {
                // Taken from SavedNpcOpenable because an earlier holder has already set
                // NpcOpenable to 0; each holder thus keeps the true setting, whichever of them
                // leaves last.
                e->v1.y = static_cast<float>(door->SavedNpcOpenable);
                e->v1.z = 1.0f;
                door->NpcOpenable = 0;
                ++door->DoorWaitCount;
                AgentTrace("door %d held (%d holding)", entity, door->DoorWaitCount);
            }
        SetDoorWaitID(entity);
        RequestDoorInfoEx(entity, command);
        QueueMoveChild(e, GetDoorWaitStandPos(command, entity), 0, 0.0f);
        e->step = 1;
        return 1;
    }
    case 1:
        e->interruptible = 1;
        e->childPending = 0;
        SyncAction(REPORT_MOVE, -1);
        DefaultPose();
        if (!GetPathSuccess()) {
            MessagePlayerDoorWaitAbort();
            PlayLocalisedSound(SPEECH_PATH_FAILED, 1);
            // The player gets the abort report, then step 6 removes the event and the REMOVE case
            // releases the door.
            e->step = 6;
            return 1;
        }
        SetDoorWaitID(entity);
        RequestDoorInfoEx(entity, command);
        TurnToPos(GetDoorWaitFacePos(command, entity), 1);
        e->step = 2;
        return 1;
    case 2:
        e->interruptible = 1;
        e->childPending = 0;
        SyncAction(REPORT_MOVE, -1);
        SetDoorWaitID(entity);
        RequestDoorInfoEx(entity, command);
        MessagePlayerDoorWaitReady();
        // Cleared after the ready report, so a go given before this moment does not count and step
        // 3 waits for a new one.
        doorWaitGo = 0;
        SetAnimPlayMain(GetDoorWaitIdleAnim(command));
        // The waiting pose goes directly to the driver and not through a child event, so step 3
        // can test for the go on each pass without a child to wait for.
        SetAnimPlayState(ANIMPLAY_LOOP);
        SetAnimPlayTimer(0.0f);
        UpdateFlags(AGENT_FLAG_NCD);
        e->step = 3;
        return 1;
    case 3:
        e->interruptible = 1;
        e->childPending = 0;
        SyncAction(REPORT_HOLD, -1);
        SetDoorWaitID(entity);
        RequestDoorInfoEx(entity, command);
        doorClearRoom = 0;
        // Returns here on each pass until the go comes. The door info has just been refreshed, so
        // it is up to date when the entry starts.
        if (doorWaitGo == 0) return 0;
        AgentTrace("%d go at door %d", id, entity);
        // A lift needs neither an entry animation nor a push, so step 4 is left out.
        e->step = IsDoorWaitEnterLift(command) ? 5 : 4;
        return 1;
    case 4:
        e->interruptible = 0;
        e->childPending = 0;
        SyncAction(REPORT_MOVE, entity);
        SetDoorWaitID(entity);
        RequestDoorInfoEx(entity, command);
        doorWaitCount = 0;
        MessagePlayerDoorCount();
        // A sliding door is pushed at once without an animation. For other doors the animation is
        // queued, and with -1 the step simply passes on.
        if (!GetDoorInfoSliding()) {
            const int anim = GetDoorWaitAnim(command);
            if (anim != -1) QueueChildAnimPending(e, anim, -1.0f);
        } else {
            DoorPushAction();
        }
        e->step = 5;
        return 1;
    case 5:
        e->interruptible = 0;
        e->childPending = 0;
        // Lift and open orders pass through this step without the spoken line.
        if (IsDoorWaitEnterClear(command) || IsDoorWaitBreach(command)) {
            AgentTrace("%d: entry", id);
            PlayLocalisedSound(SPEECH_ENTRY, 0);
        }
        e->step = 6;
        return 1;
    case 6:
        e->interruptible = 0;
        ActionQueueRemove(e);
        return 1;
    default:
        return 0;
    }
}
