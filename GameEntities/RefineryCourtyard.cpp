/*
 * Runs a gate that sinks into the ground to open, and a control panel that must be hacked before
 * it can be operated. Incoming messages are first gathered into request records by
 * ProcessMyMessages; the state methods later consume these by clearing Pending, so a request waits
 * until a state looks at it. The gate cycles through closed, sinking, open and rising, and can be
 * reversed midway. The panel is hacked by one activation, after which activations and releases
 * alternate and start the scripts named in its record. Both also answer selection and enquiry
 * messages with what they currently offer.
 */
#include "GameEntities/HEADERS/RefineryCourtyard.h"

#include "GameEntities/HEADERS/MissionTrace.h"
#include "world/PersistData.h"
#include "world/World.h"

constinit EntityFactoryOf<RefineryCourtyardDoor> RefineryCourtyardDoorFactoryBase{
    "RefineryCourtyardDoor", "ENTITYVEXAOperatable", 0x38f64, 0};
constinit EntityFactoryOf<RefineryCourtyardControlPanel> RefineryCourtyardControlPanelFactoryBase{
    "RefineryCourtyardControlPanel", "ENTITYVEXAOperatable", 0xb41518, 1};

namespace {

// Takes every message of a code into a request (its sender and vector).
void TakeInto(Entity& e, int code, DoorRequest& r) {
    // Several messages taken in one pass merge into one request that keeps the last sender, so two
    // activations together reverse the gate once, not twice.
    while (e.LookForMessage(code)) {
        r.Pending = true;
        // The defaults are written first so that nothing from an earlier message carries over into
        // this one.
        r.SenderID = -1;
        r.Position = MathLib::Vec3f{999999.0f, 999999.0f, 999999.0f};
        e.ReadMessageID(r.SenderID);
        e.ReadMessageVector(r.Position);
    }
}

// The five values must match the count given to OpenMessageData and keep this order. If the packet
// cannot be opened, no reply is sent.
void SendEnquireReply(Entity& e, int to, int sniper, int tech, int leader) {
    WorldEntities* w = EntityWorld();
    packet* supplement = nullptr;
    if (!w || !e.OpenMessageData(&supplement, 5)) return;
    e.AddMessagePacketBlockINT(sniper);
    e.AddMessagePacketBlockINT(tech);
    e.AddMessagePacketBlockINT(leader);
    e.AddMessagePacketBlockFLOAT(-1.0f);
    e.AddMessagePacketBlockINT(-1);
    w->WORLDSendMessage(e.id, MSG_ENQUIRE_REPLY, to, e.matrix.row[3].Xyz(), 1, supplement);
    // The packet is closed only after the send, which still needs it.
    e.CloseMessageData(supplement);
}

float FrameStep() {
    // Without a world the step is 0, so the gate stands still.
    return theWorld ? theWorld->frameStep : 0.0f;
}

} // namespace

// ---- the gate ---------------------------------------------------------------------

void RefineryCourtyardDoor::InitialiseEntityMembers() {
    ENTITYVEXAOperatable::InitialiseEntityMembers();
    // The pose at set-up is taken as the closed one; Step measures its travel from here, so the
    // gate has to be placed before this runs.
    ClosedMatrix = matrix;
}

void RefineryCourtyardDoor::ProcessMyMessages() {
    // Activations are taken out before the base class goes through the messages.
    TakeInto(*this, MSG_ACTIVATE, ActivateRequest);
    ENTITYVEXAOperatable::ProcessMyMessages();
}

void RefineryCourtyardDoor::SemaphoreSelectionData(int requesterId) {
    if (WorldEntities* w = EntityWorld())
        w->WORLDSendMessage(id, MSG_SELECT_REPLY_NONE, requesterId, matrix.row[3].Xyz(), id, nullptr);
}

void RefineryCourtyardDoor::EnquireMethod(int requesterId) {
    SendEnquireReply(*this, requesterId, 0, 0, 0);
}

// Moves the gate by one frame, down for -1 and up for 1, and returns its height relative to
// closed, from Drop() to 0. With a drop of -400, an offset of -395 and a step of 10, the sum of
// -405 is clamped to -400.
float RefineryCourtyardDoor::Step(float direction) {
    const float drop = Drop();
    MathLib::Vec3f offset = matrix.row[3].Xyz() - ClosedMatrix.row[3].Xyz();
    offset.y += direction * kSpeed * FrameStep();
    if (offset.y < drop) offset.y = drop;
    if (offset.y > 0.0f) offset.y = 0.0f;
    // Starting again from the closed matrix keeps the orientation exact, so only the position
    // differs between frames.
    matrix = ClosedMatrix;
    matrix.row[3] = MathLib::Vec4f{ClosedMatrix.row[3].x + offset.x, ClosedMatrix.row[3].y + offset.y,
                                   ClosedMatrix.row[3].z + offset.z, 1.0f};
    return offset.y;
}

float RefineryCourtyardDoor::Drop() const {
    MathLib::BBox3 box;
    MyBounds(box);
    // The gate sinks by its own height, so its top ends where its bottom was. The result is
    // negative because down is negative y.
    return -(box.max.y - box.min.y);
}

// Clears only Pending; SenderID stays readable for the trace that follows.
bool RefineryCourtyardDoor::TakeActivate() {
    if (!ActivateRequest.Pending) return false;
    ActivateRequest.Pending = false;
    return true;
}

int RefineryCourtyardDoor::Init() {
    if (!(flagsA & ENTITY_MAP_MODEL)) ENTITYLoadModel(kDefaultModel, nullptr);
    SetCollisionPassive(COLL_FOURTH | COLL_BTREE);
    SetGravity(false);
    return 1;
}

int RefineryCourtyardDoor::Closed() {
    if (!TakeActivate()) return 1;
    MissionTrace("gate %d: closed, sinking (by %d)", id, ActivateRequest.SenderID);
    return 2;
}

int RefineryCourtyardDoor::Opening() {
    // The reversal is checked before moving, so the gate turns round from where it is and does not
    // finish its travel first.
    if (TakeActivate()) {
        MissionTrace("gate %d: reversed while sinking, rising", id);
        return 4;
    }
    // Exact comparison works because the clamp assigns the limit itself. Drop() is measured again
    // here, so the bounds must give the same height wherever the gate stands.
    if (Step(-1.0f) == Drop()) {
        MissionTrace("gate %d: open (down)", id);
        return 3;
    }
    return 2;
}

int RefineryCourtyardDoor::Open() {
    if (!TakeActivate()) return 3;
    MissionTrace("gate %d: open, rising (by %d)", id, ActivateRequest.SenderID);
    return 4;
}

int RefineryCourtyardDoor::Closing() {
    if (TakeActivate()) {
        MissionTrace("gate %d: reversed while rising, sinking", id);
        return 2;
    }
    if (Step(1.0f) == 0.0f) {
        MissionTrace("gate %d: closed (up)", id);
        return 1;
    }
    return 4;
}

void RefineryCourtyardDoor::Despatch(int state, bool isTrigger) {
    // With the first entry at -3, Init is 0, Closed 1, Opening 2, Open 3 and Closing 4, which are
    // the numbers the states return.
    static int (RefineryCourtyardDoor::*const kStates[])() = {
        &RefineryCourtyardDoor::FlagScriptScheduleManager, &RefineryCourtyardDoor::RunScript,
        &RefineryCourtyardDoor::FlagScriptExecutionManager, &RefineryCourtyardDoor::Init,
        &RefineryCourtyardDoor::Closed, &RefineryCourtyardDoor::Opening,
        &RefineryCourtyardDoor::Open, &RefineryCourtyardDoor::Closing};
    DespatchStates(this, state, isTrigger, kStates, -3);
}

// ---- the panel --------------------------------------------------------------------

void RefineryCourtyardControlPanel::FromSpawn(int parentId, SpawnData* block) {
    ENTITYVEXAOperatable::FromSpawn(parentId, block);
    if (!block) return;
    OperateStartEvent = block->ReadSpawnBlockEFFECT();
    OperateEndEvent = block->ReadSpawnBlockEFFECT();
}

void RefineryCourtyardControlPanel::FromMap(PersistData* record, int mapIndex) {
    ENTITYVEXAOperatable::FromMap(record, mapIndex);
    if (!record) return;
    unsigned int header = 0;
    record->ReadHeader(&header);
    // A missing effect becomes script -1, which the operating states treat as nothing to start.
    if (!record->ReadEffectData(&OperateStartEvent)) OperateStartEvent = effect{0, -1};
    if (!record->ReadEffectData(&OperateEndEvent)) OperateEndEvent = effect{0, -1};
}

void RefineryCourtyardControlPanel::InitialiseEntityMembers() {
    ENTITYVEXAOperatable::InitialiseEntityMembers();
    Hacked = false;
}

void RefineryCourtyardControlPanel::ProcessMyMessages() {
    TakeInto(*this, MSG_ACTIVATE, ActivateRequest);
    // Releases have a record of their own, so a release and an activation arriving in the same
    // pass are both kept.
    TakeInto(*this, MSG_OPERATE_HOLD, ReleaseRequest);
    while (LookForMessage(MSG_OPERATE_INFO_REQUEST)) {
        int requester = -1;
        ReadMessageID(requester);
        if (WorldEntities* w = EntityWorld())
            w->WORLDSendMessage(id, MSG_OPERATE_INFO_REPLY, requester, MathLib::Vec3f{5.0f, 10.0f, 0.0f}, -1,
                                nullptr);
    }
    ENTITYVEXAOperatable::ProcessMyMessages();
}

void RefineryCourtyardControlPanel::SemaphoreSelectionData(int requesterId) {
    WorldEntities* w = EntityWorld();
    if (!w) return;
    // Once hacked, the panel answers a selection with the same empty reply as the gate.
    if (Hacked) {
        w->WORLDSendMessage(id, MSG_SELECT_REPLY_NONE, requesterId, matrix.row[3].Xyz(), id, nullptr);
        return;
    }
    packet* supplement = nullptr;
    if (!OpenMessageData(&supplement, 5)) return;
    for (int v : {1, 0, 1, 0, 0}) AddMessagePacketBlockINT(v);
    w->WORLDSendMessage(id, MSG_SELECT_REPLY_OPERATABLE, requesterId, matrix.row[3].Xyz(), id, supplement);
    CloseMessageData(supplement);
}

void RefineryCourtyardControlPanel::EnquireMethod(int requesterId) {
    // Exactly one of the two roles is set: tech until the panel is hacked, leader afterwards.
    SendEnquireReply(*this, requesterId, 0, Hacked ? 0 : 1, Hacked ? 1 : 0);
}

int RefineryCourtyardControlPanel::Init() {
    if (!(flagsA & ENTITY_MAP_MODEL)) ENTITYLoadModel(kDefaultModel, nullptr);
    SetCollisionPassive(COLL_FOURTH | COLL_BTREE);
    SetGravity(false);
    return 1;
}

int RefineryCourtyardControlPanel::WaitingToBeHacked() {
    if (Hacked) return 2;
    if (ActivateRequest.Pending) {
        ActivateRequest.Pending = false;
        // State 1 is returned once more and the next run moves on. The activation that hacks the
        // panel is used up here, so operating it takes another.
        Hacked = true;
        MissionTrace("panel %d: hacked by %d", id, ActivateRequest.SenderID);
    }
    return 1;
}

int RefineryCourtyardControlPanel::WaitingToBeOperated() {
    if (!ActivateRequest.Pending) return 2;
    ActivateRequest.Pending = false;
    MissionTrace("panel %d: operated by %d, start event %d", id, ActivateRequest.SenderID, OperateStartEvent.script);
    if (OperateStartEvent.script != -1) ScriptStart(OperateStartEvent.script, true);
    return 3;
}

int RefineryCourtyardControlPanel::BeingOperated() {
    // Stays in state 3 until a release arrives; the return to 2 then lets the panel be operated
    // again.
    if (!ReleaseRequest.Pending) return 3;
    ReleaseRequest.Pending = false;
    MissionTrace("panel %d: released by %d, end event %d", id, ReleaseRequest.SenderID, OperateEndEvent.script);
    if (OperateEndEvent.script != -1) ScriptStart(OperateEndEvent.script, true);
    return 2;
}

void RefineryCourtyardControlPanel::Despatch(int state, bool isTrigger) {
    static int (RefineryCourtyardControlPanel::*const kStates[])() = {
        &RefineryCourtyardControlPanel::FlagScriptScheduleManager, &RefineryCourtyardControlPanel::RunScript,
        &RefineryCourtyardControlPanel::FlagScriptExecutionManager, &RefineryCourtyardControlPanel::Init,
        &RefineryCourtyardControlPanel::WaitingToBeHacked, &RefineryCourtyardControlPanel::WaitingToBeOperated,
        &RefineryCourtyardControlPanel::BeingOperated};
    DespatchStates(this, state, isTrigger, kStates, -3);
}
