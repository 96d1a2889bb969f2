/*
 * Drives a door as a state machine in which messages only record requests and the states decide on
 * them. HACKRunDoor makes one run: ProcessMyMessages fills the requests array, RunState carries
 * out the state in MotionState and picks the next, and unused requests other than a close are
 * dropped. A state can last many frames, since PlayAction and RunOpening wait inside it through
 * WaitFrame. When a wait is broken off, false travels back up to HACKRunDoor, MotionState stays
 * unchanged, and the next run starts that state again from its top.
 */
#include "GameEntities/HEADERS/GenericDoor.h"

#include <algorithm>
#include <cstring>

#include "GameEntities/HEADERS/Explosion.h"
#include "GameEntities/HEADERS/MissionTrace.h"
#include "Vorn/PVS.h"
#include "Vorn/VornInternal.h"
#include "core/DbgPrint.h"
#include "world/PersistData.h"
#include "world/World.h"

namespace {

constexpr const char* kOpItems = "OPITEMS";
constexpr const char* kSelectableItems = "SELECTABLEITEMS";
const MathLib::Vec3f kFarPoint{999999.0f, 999999.0f, 999999.0f};

using AS = ENTITYanimatedsentient;
#define DOOR_ROW(name, loops) AS::animactionmap{name, nullptr, loops, name, nullptr}

// Callers rely on hi being left out: HACKPlayRandomSound passes the list's length as hi and uses
// the result as an index. Without a world the answer is lo.
int RandInt(int lo, int hi) {
    return theWorld ? theWorld->WORLDRandRangeInt(lo, hi) : lo;
}

// The renderer's visibility manager: the world manager's, or (while the
// world manager hands out none) the one the engine built from the level's
// portal file. Null without a renderer or visibility data.
Vorn::IPVSManager* PVS() {
    if (!Vorn::theVornEngine) return nullptr;
    Vorn::IWorldManager* wm = Vorn::theVornEngine->GetWorldManager();
    if (Vorn::IPVSManager* pvs = wm ? wm->GetPVSManager() : nullptr) return pvs;
    return Vorn::theVornEngine == &Vorn::theVornInternal ? Vorn::theVornInternal.GetPVSManager() : nullptr;
}

} // namespace

const char* const ENTITYVEXAGenericDoor::kMotionStateNames[10] = {
    "STATE__INIT",     "STATE__OPEN",    "STATE__CLOSED",
    "STATE__LOCKED",   "STATE__UNLOCKING", "STATE__LOCKING",
    "STATE__START_PUSH_OPENING", "STATE__START_KICK_OPENING", "STATE__START_BREACH_OPENING",
    "STATE__CLOSING"};

// Trace indexes this table by request and kMotionStateNames by state, so both must keep the order
// of their enumerators.
const char* const ENTITYVEXAGenericDoor::kRequestNames[kRequestCount] = {
    "operate", "open", "close", "kick", "breach", "picked", "unlock", "peek", "peek end", "push"};

// The row number is the action number, and other code counts on it: ChooseOpeningAction adds a
// random offset to a base row, and the peeks use the literals 1 to 8. Counting from 0, row 15 is
// DoorKickOpenIN90. The Dummy rows hold places, so removing one would shift the rows after it.
const ENTITYanimatedsentient::animactionmap ENTITYVEXAGenericDoor::defaultAnimationActionMap[kActionCount] = {
    DOOR_ROW("DoorIdle", -1),
    DOOR_ROW("DoorPeekLeftCloseIN", 0),
    DOOR_ROW("DoorPeekLeftOpenIN", 0),
    DOOR_ROW("DoorPeekRightCloseIN", 0),
    DOOR_ROW("DoorPeekRightOpenIN", 0),
    DOOR_ROW("DoorPeekLeftCloseOUT", 0),
    DOOR_ROW("DoorPeekLeftOpenOUT", 0),
    DOOR_ROW("DoorPeekRightCloseOUT", 0),
    DOOR_ROW("DoorPeekRightOpenOUT", 0),
    DOOR_ROW("DoorKickOpenIN", 0),
    DOOR_ROW("DoorKickOpen2IN", 0),
    DOOR_ROW("DoorKickOpen3IN", 0),
    DOOR_ROW("DoorKickOpen4IN", 0),
    DOOR_ROW("DoorKickOpen5IN", 0),
    DOOR_ROW("Dummy", 0),
    DOOR_ROW("DoorKickOpenIN90", 0),
    DOOR_ROW("DoorKickOpen2IN90", 0),
    DOOR_ROW("DoorKickOpen3IN90", 0),
    DOOR_ROW("DoorKickOpen4IN90", 0),
    DOOR_ROW("Dummy", 0),
    DOOR_ROW("DoorPushOpenIN", 0),
    DOOR_ROW("DoorPushOpenIN90", 0),
    DOOR_ROW("DoorKickOpenOUT", 0),
    DOOR_ROW("DoorKickOpen2OUT", 0),
    DOOR_ROW("DoorKickOpen3OUT", 0),
    DOOR_ROW("DoorKickOpen4OUT", 0),
    DOOR_ROW("DoorKickOpen5OUT", 0),
    DOOR_ROW("Dummy", 0),
    DOOR_ROW("DoorKickOpenOUT90", 0),
    DOOR_ROW("DoorKickOpen2OUT90", 0),
    DOOR_ROW("DoorKickOpen3OUT90", 0),
    DOOR_ROW("DoorKickOpen4OUT90", 0),
    DOOR_ROW("Dummy", 0),
    DOOR_ROW("DoorPushOpenOUT", 0),
    DOOR_ROW("DoorPushOpenOUT90", 0),
    DOOR_ROW("DoorCloseIN", 0),
    DOOR_ROW("DoorCloseOUT", 0),
    DOOR_ROW("DoorUnlock", 0),
    DOOR_ROW("DoorLock", 0),
    DOOR_ROW("DoorLockedRattle", 0),
};
#undef DOOR_ROW

ENTITYVEXAGenericDoor::~ENTITYVEXAGenericDoor() = default;

// Gives null for a missing record, a negative index or an empty name; the states test for null
// before playing.
KAV::ISndResource* ENTITYVEXAGenericDoor::FixupSound(PersistData* record, int index) {
    if (!record || index < 0) return nullptr;
    const char* name = record->GetFixupString(index);
    if (!name || !*name) return nullptr;
    return Sound_Load(name);
}

void ENTITYVEXAGenericDoor::FromMap(PersistData* record, int mapIndex) {
    ENTITYVEXAOperatable::FromMap(record, mapIndex);
    DeviceList.clear();
    if (!record) return;
    unsigned int header = 0;
    record->ReadHeader(&header);
    record->ReadIntData(&Use90Animations);
    record->ReadIntData(&StartLocked);
    record->ReadIntData(&StartOpen);
    record->ReadIntData(&OperateOpens);
    record->ReadIntData(&TouchOperates);
    record->ReadIntData(&KickStop);
    record->ReadIntData(&Selectable);
    record->ReadBoolData(&HasPortal);
    int shut = -1, lock = -1;
    if (!record->ReadIntData(&shut)) shut = -1;
    if (!record->ReadIntData(&lock)) lock = -1;
    ShutSound = FixupSound(record, shut);
    LockSound = FixupSound(record, lock);
    for (effect* e : {&OpenedEvent, &PushOpenedEvent, &KickedEvent, &BreachedEvent, &UnlockedEvent, &PeekEvent})
        if (!record->ReadEffectData(e)) *e = effect{0, -1};
    record->ReadIntData(&Breachable);
    record->ReadIntData(&Kickable);
    record->ReadIntData(&Pickable);
    record->ReadFloatData(&PickTime);
    record->ReadIntData(&Hackable);
    record->ReadIntData(&DeviceCount);
    record->ReadIntData(&DeviceVisible);
    record->ReadIntData(&NpcOpenable);
    record->ReadIntData(&Clearable);
    record->ReadIntData(&Sliding);
    if (DeviceCount < 0) {
        DbgPrint("WARNING: ENTITYVEXAGenericDoor::FromMap: map record %d gives %d devices; the door has none.\n",
                 mapIndex, DeviceCount);
        return;
    }
    if (DeviceCount == 0) return;
    int size = 0;
    const unsigned char* block = record->GetInstanceData(size);
    if (!block) {
        DbgPrint("WARNING: ENTITYVEXAGenericDoor::FromMap: map record %d lacks its device block; the door has no "
                 "devices.\n",
                 mapIndex);
        return;
    }
    // The list keeps the entries the block holds, at most DeviceCount.
    const int n = std::min(DeviceCount, size / 4);
    if (n < DeviceCount)
        DbgPrint("WARNING: ENTITYVEXAGenericDoor::FromMap: map record %d's device block holds %d of %d devices.\n",
                 mapIndex, n, DeviceCount);
    for (int i = 0; i < n; ++i) {
        const unsigned char* p = block + 4 * i;
        // Entries are little-endian and put together byte by byte, so neither alignment nor the
        // machine's byte order matters: 44, 1, 0, 0 gives 44 + 256 = 300. The bytes are widened to
        // unsigned first, to keep the shift by 24 out of a signed int's sign bit.
        DeviceList.push_back(static_cast<int>(static_cast<unsigned int>(p[0]) | static_cast<unsigned int>(p[1]) << 8 |
                                              static_cast<unsigned int>(p[2]) << 16 |
                                              static_cast<unsigned int>(p[3]) << 24));
    }
}

void ENTITYVEXAGenericDoor::InitialiseEntityMembers() {
    ENTITYVEXAOperatable::InitialiseEntityMembers();
    InitialiseActionMap(defaultAnimationActionMap, kActionCount, 0);
    // Starting at STATE__INIT makes the first run apply StartOpen and StartLocked. Opened and
    // Locked are brought up to date later, by the open, closed and locked states.
    MotionState = STATE__INIT;
    Known = 1;
    Locked = 0;
    Opened = 0;
    Sound_SetRange(200.0f, 4000.0f);
    SetGravity(false);
    SavedNpcOpenable = NpcOpenable;
    DoorWaitCount = 0;
}

void ENTITYVEXAGenericDoor::RemoveMeFromWorld(bool fromOwnThread) {
    DeviceList.clear();
    ENTITYVEXAOperatable::RemoveMeFromWorld(fromOwnThread);
}

// ---- the protocol --------------------------------------------------------------

void ENTITYVEXAGenericDoor::Raise(int request, int sender, const MathLib::Vec3f& position) {
    // There is one slot for each kind of request, so a second request of the same kind before the
    // run replaces the sender and position of the first.
    DoorRequest& r = requests[request];
    r.Pending = true;
    r.SenderID = sender;
    r.Position = position;
}

void ENTITYVEXAGenericDoor::ProcessMyMessages() {
    // 1. Enquiries, activations and selections.
    ENTITYVEXAOperatable::ProcessMyMessages();
    // 2. At most one of each request a reading.
    static const struct {
        int code;
        int request;
    } kRequests[] = {{MSG_DOOR_PUSH, REQ_PUSH},     {MSG_DOOR_PEEK, REQ_PEEK},     {MSG_DOOR_BREACH, REQ_BREACH},
                     {MSG_DOOR_PEEK_END, REQ_PEEK_END}, {MSG_DOOR_PICKED, REQ_PICKED}, {MSG_DOOR_UNLOCK, REQ_UNLOCK},
                     {MSG_OPEN_DOOR, REQ_OPEN},     {MSG_CLOSE_DOOR, REQ_CLOSE},   {MSG_DOOR_KICK, REQ_KICK}};
    for (const auto& k : kRequests) {
        // The two reads below work on the message just found, so they have to come before the next
        // look.
        if (!LookForMessage(k.code)) continue;
        int sender = -1;
        MathLib::Vec3f at = kFarPoint;
        ReadMessageID(sender);
        ReadMessageVector(at);
        Raise(k.request, sender, at);
    }
    // 3. The information requests, answered at once.
    static const struct {
        int code;
        void (ENTITYVEXAGenericDoor::*reply)(int);
    } kInfo[] = {{GENERALBRONDEL_DOORINFOREQ, &ENTITYVEXAGenericDoor::SendMessageInfo},
                 {MSG_DOOR_KICK_INFO_REQUEST, &ENTITYVEXAGenericDoor::SendMessageKickInfo},
                 {MSG_DOOR_PICK_INFO_REQUEST, &ENTITYVEXAGenericDoor::SendMessagePickInfo},
                 {MSG_DOOR_DEVICE_INFO_REQUEST, &ENTITYVEXAGenericDoor::SendMessageDevInfo}};
    for (const auto& k : kInfo) {
        if (!LookForMessage(k.code)) continue;
        int requester = -1;
        ReadMessageID(requester);
        (this->*k.reply)(requester);
    }
    // 4. Touch: the door keeps the base's empty contact handler, so no
    // contact is ever reported for it and TouchOperates has no effect.
    // Explosions of this frame blow a kickable door open.
    MathLib::Vec3f blast{};
    bool flag = false;
    // The blast stands in for a kicker: its position decides the opening side, and the sender is
    // -1. It comes after the messages, so it replaces a kick read in the same run. RunState takes
    // it up only in the closed and locked states.
    if (Explosion::IsInside(this, 0.5f, &blast, nullptr, &flag) && flag && IsKickable()) {
        OpenSide = GetDoorSide(blast);
        Raise(REQ_KICK, -1, blast);
    }
}

void ENTITYVEXAGenericDoor::SemaphoreSelectionData(int requesterId) {
    WorldEntities* w = EntityWorld();
    if (!w) return;
    const MathLib::Vec3f at = matrix.row[3].Xyz();
    if (!((flagsA & ENTITY_OPERABLE) && Selectable)) {
        w->WORLDSendMessage(id, MSG_SELECT_REPLY_NONE, requesterId, at, id, nullptr);
        return;
    }
    packet* supplement = nullptr;
    // The number given here must match the blocks added before the send, and their order is the
    // layout of the reply.
    if (!OpenMessageData(&supplement, 6)) return;
    AddMessagePacketBlockINT(Known != 0);
    AddMessagePacketBlockINT(Locked != 0);
    AddMessagePacketBlockINT(IsKickable());
    AddMessagePacketBlockINT(Breachable != 0);
    AddMessagePacketBlockINT(Hackable != 0);
    AddMessagePacketBlockINT(Pickable != 0);
    w->WORLDSendMessage(id, MSG_SELECT_REPLY_DOOR, requesterId, at, id, supplement);
    CloseMessageData(supplement);
}

void ENTITYVEXAGenericDoor::EnquireMethod(int requesterId) {
    WorldEntities* w = EntityWorld();
    if (!w) return;
    const int usable = (flagsA & ENTITY_OPERABLE) && Selectable ? 1 : 0;
    packet* supplement = nullptr;
    if (!OpenMessageData(&supplement, 5)) return;
    AddMessagePacketBlockINT(usable);
    AddMessagePacketBlockINT(usable);
    AddMessagePacketBlockINT(usable);
    AddMessagePacketBlockFLOAT(-1.0f);
    AddMessagePacketBlockINT(-1);
    // The other replies carry the door's id in the place where this one carries the operable type.
    w->WORLDSendMessage(id, MSG_ENQUIRE_REPLY, requesterId, matrix.row[3].Xyz(), kOperableTypeDoor, supplement);
    CloseMessageData(supplement);
}

void ENTITYVEXAGenericDoor::OperateMethod(int sender) {
    MathLib::Vec3f at = kFarPoint;
    ReadMessageVector(at);
    Raise(REQ_OPERATE, sender, at);
}

void ENTITYVEXAGenericDoor::SendMessageInfo(int to) {
    WorldEntities* w = EntityWorld();
    if (!w) return;
    packet* supplement = nullptr;
    if (!OpenMessageData(&supplement, 2)) return;
    AddMessagePacketBlockINT(Clearable);
    AddMessagePacketBlockINT(Sliding);
    // The third value is 0 for an open door even though Breachable stays set.
    const MathLib::Vec3f v{Known ? 1.0f : 0.0f, Locked ? 1.0f : 0.0f, Breachable && !Opened ? 1.0f : 0.0f};
    w->WORLDSendMessage(id, MSG_DOOR_INFO_REPLY, to, v, id, supplement);
    CloseMessageData(supplement);
}

void ENTITYVEXAGenericDoor::SendMessageKickInfo(int to) {
    if (WorldEntities* w = EntityWorld())
        w->WORLDSendMessage(id, MSG_DOOR_KICK_INFO_REPLY, to, MathLib::Vec3f{static_cast<float>(KickStop), 0.0f, 0.0f},
                            id, nullptr);
}

// The second value is 1 only while the door stands in STATE__LOCKED, so a door in the middle of
// unlocking answers 0 there although Locked is still 1.
void ENTITYVEXAGenericDoor::SendMessagePickInfo(int to) {
    if (WorldEntities* w = EntityWorld())
        w->WORLDSendMessage(id, MSG_DOOR_PICK_INFO_REPLY, to,
                            MathLib::Vec3f{PickTime, Pickable && MotionState == STATE__LOCKED ? 1.0f : 0.0f,
                                           static_cast<float>(Locked)},
                            id, nullptr);
}

void ENTITYVEXAGenericDoor::SendMessageDevInfo(int to) {
    WorldEntities* w = EntityWorld();
    if (!w) return;
    // Only the first device is reported; a door with an empty list names itself.
    const int device = DeviceList.empty() ? id : w->WORLDFindInstantiatedMember(DeviceList.front());
    w->WORLDSendMessage(id, MSG_DOOR_DEVICE_INFO_REPLY, to,
                        MathLib::Vec3f{static_cast<float>(device), static_cast<float>(DeviceVisible), 0.0f}, id,
                        nullptr);
}

// ---- geometry, sounds, events --------------------------------------------------

int ENTITYVEXAGenericDoor::GetDoorSide(const MathLib::Vec3f& p) const {
    // Projects the offset from the door to p onto the door's third axis. A positive result is side
    // 0; anything else, zero included, is side 1. With the axis (0, 0, 1), unit scale and the door
    // at the origin, (3, 0, 2) gives 2 and so side 0, while (3, 0, -2) gives side 1. Side 1 leads
    // to the IN animations and side 0 to the OUT ones.
    const MathLib::Vec3f d = p - matrix.row[3].Xyz();
    const MathLib::Vec4f& r = matrix.row[2];
    const float s = (r.x * scale.x) * d.x + (r.y * scale.y) * d.y + (r.z * scale.z) * d.z;
    return s > 0.0f ? 0 : 1;
}

int ENTITYVEXAGenericDoor::GetDoorHalf(const MathLib::Vec3f& p) const {
    // The same projection on the door's first axis. Above zero is half 1, which peeks with the
    // Right rows; the rest is half 0 with the Left rows.
    const MathLib::Vec3f d = p - matrix.row[3].Xyz();
    const MathLib::Vec4f& r = matrix.row[0];
    const float s = (r.x * scale.x) * d.x + (r.y * scale.y) * d.y + (r.z * scale.z) * d.z;
    return s > 0.0f ? 1 : 0;
}

void ENTITYVEXAGenericDoor::AddSound(DoorSoundList& list, KAV::ISndResource* s) {
    // The default sound counts as none, so the random pick can't land on it. The comparison is by
    // pointer and relies on Sound_Load giving the same resource for the same name. Beyond three
    // sounds, further ones are dropped.
    if (!s || s == Sound_Load("default.wav")) return;
    if (list.Count >= 3) return;
    list.Sounds[list.Count++] = s;
}

void ENTITYVEXAGenericDoor::HACKPlayRandomSound(KAV::ISndResource* const* first, KAV::ISndResource* const* end) {
    const int n = static_cast<int>(end - first);
    if (n <= 0) return;
    KAV::ISndResource* s = first[RandInt(0, n)];
    if (s) Sound_Play(s, nullptr);
}

void ENTITYVEXAGenericDoor::StartEvent(const effect& e) {
    if (e.script != -1) ScriptStart(e.script, true);
}

void ENTITYVEXAGenericDoor::EnablePortal(bool on) {
    if (!HasPortal) return;
    portalOpen = on;
    if (Vorn::IPVSManager* pvs = PVS()) pvs->EnablePortal(PortalID, on);
}

// A push has one row for each side and swing, while a kick and a breach share a group of rows.
// Without Use90Animations and on side 1, a kick gives ACTION_KICK_IN + 0 or 1 and a breach
// ACTION_KICK_IN + 2, 3 or 4, as RandInt leaves out its upper end. The 90 groups are one row
// shorter, so a breach stops at + 3 there.
int ENTITYVEXAGenericDoor::ChooseOpeningAction(int openingState, int side) const {
    const bool ninety = Use90Animations != 0;
    if (openingState == STATE__START_PUSH_OPENING)
        return side == 1 ? (ninety ? ACTION_PUSH_IN90 : ACTION_PUSH_IN) : (ninety ? ACTION_PUSH_OUT90 : ACTION_PUSH_OUT);
    const int base = side == 1 ? (ninety ? 15 : ACTION_KICK_IN) : (ninety ? ACTION_KICK_OUT90 : ACTION_KICK_OUT);
    if (openingState == STATE__START_KICK_OPENING) return base + RandInt(0, 2);
    return base + (ninety ? RandInt(2, 4) : RandInt(2, 5));
}

// ---- the run -------------------------------------------------------------------

bool ENTITYVEXAGenericDoor::WaitFrame() {
    // A result of 0 or more is a state forced on the door. It is kept in forcedState for
    // HACKRunDoor to return, and on false a caller must leave its state at once.
    const int forced = SleepInState();
    if (forced >= 0) {
        forcedState = forced;
        return false;
    }
    return true;
}

bool ENTITYVEXAGenericDoor::PlayAction(int action, bool wait) {
    // An action the model lacks is not started and never waited for.
    if (!HasAnimation(action)) return true;
    // A start can be refused, so it is tried again each frame until it is taken.
    while (!MainActionChange(action, 0, ACTION_NORMAL))
        if (!WaitFrame()) return false;
    lastAction = action;
    if (!wait) return true;
    while (!MainActionComplete(0))
        if (!WaitFrame()) return false;
    return true;
}

void ENTITYVEXAGenericDoor::Trace(int from, int request) {
    // MotionState has already changed by now, which is why the old state comes in as from. With
    // request -1 the side shown is the last OpenSide, not one worked out from a position.
    const DoorRequest* r = request >= 0 ? &requests[request] : nullptr;
    MissionTrace("door %d: %s -> %s (request %s, sender %d, side %d, half %d, action %d, portal %d%s)", id,
                 kMotionStateNames[from], kMotionStateNames[MotionState], r ? kRequestNames[request] : "none",
                 r ? r->SenderID : -1, r ? GetDoorSide(r->Position) : OpenSide, r ? GetDoorHalf(r->Position) : -1,
                 lastAction, HasPortal ? PortalID : -1, HasPortal ? (portalOpen ? " open" : " shut") : "");
}

int ENTITYVEXAGenericDoor::HACKRunDoor() {
    forcedState = -1;
    ProcessMyMessages();
    if (!RunState()) return forcedState; // cut short: the requests stay as they are
    // Requests that the state didn't use last for one run, so an old kick can't go off later. A
    // close is the exception: one read while the door is opening stays pending until STATE__OPEN
    // takes it.
    for (int r = 0; r < kRequestCount; ++r)
        if (r != REQ_CLOSE) requests[r].Pending = false;
    return -1;
}

bool ENTITYVEXAGenericDoor::RunOpening(int openingState) {
    WorldEntities* w = EntityWorld();
    const MathLib::Vec3f at = matrix.row[3].Xyz();
    if (openingState == STATE__START_KICK_OPENING && theWorld && theWorld->GetMessageBoard())
        theWorld->WORLDRegisterWorldEvent(id, EVT_DOOR_KICKED, at, id, nullptr);
    const int action = ChooseOpeningAction(openingState, OpenSide);
    // Started without waiting, so the steps below happen as the door begins to move. The portal in
    // particular has to open now, or the space behind the door could stay hidden during the swing.
    if (!PlayAction(action, false)) return false;
    PlayRandom(openingState == STATE__START_PUSH_OPENING ? PushOpeningSounds : KickOpeningSounds);
    if (w) w->WORLDRemoveFromWorldGroup(id, kOpItems);
    EnablePortal(true);
    if (theWorld && theWorld->GetMessageBoard()) theWorld->WORLDRegisterWorldEvent(id, EVT_DOOR_OPENED, at, id, nullptr);
    flagsA &= ~ENTITY_SELECTABLE_ITEM;
    if (w) w->WORLDRemoveFromWorldGroup(id, kSelectableItems);
    StartEvent(openingState == STATE__START_PUSH_OPENING   ? PushOpenedEvent
               : openingState == STATE__START_KICK_OPENING ? KickedEvent
                                                           : BreachedEvent);
    StartEvent(OpenedEvent);
    // An action the model lacks was not started, so MainActionComplete would be answering for some
    // other action; the test skips the wait.
    if (HasAnimation(action))
        while (!MainActionComplete(0))
            if (!WaitFrame()) return false;
    return true;
}

bool ENTITYVEXAGenericDoor::RunState() {
    const int from = MotionState;
    int next = from;
    int by = -1;
    // Accepting only notes the next state, and a later accept overrides an earlier one, so the
    // last test in a state has the highest priority. With an operate and a breach both taken on a
    // closed door, next ends as STATE__START_BREACH_OPENING and OpenSide comes from the breach.
    // The request is kept in by for the trace.
    auto accept = [&](int request, int state) {
        requests[request].Pending = false;
        next = state;
        by = request;
    };
    auto acceptOpening = [&](int request, int state) {
        accept(request, state);
        OpenSide = GetDoorSide(requests[request].Position);
    };
    switch (from) {
    case STATE__INIT:
        if (HasPortal) {
            MathLib::Vec3f at = matrix.row[3].Xyz();
            Vorn::IPVSManager* pvs = PVS();
            PortalID = pvs ? pvs->GetClosestViablePortal(&at) : -1;
        }
        SetCollision(16, 8);
        // Tested first, so StartOpen wins over StartLocked. The door is not simply marked open: it
        // goes through the push opening, which also opens the portal, takes the door out of the
        // item groups and starts the events.
        if (StartOpen) {
            OpenSide = 0;
            next = STATE__START_PUSH_OPENING;
            break;
        }
        if (!PlayAction(ACTION_IDLE, false)) return false;
        if (StartLocked) {
            next = STATE__LOCKING;
            break;
        }
        if (!WaitFrame()) return false;
        if (ShutSound) Sound_Play(ShutSound, nullptr);
        next = STATE__CLOSED;
        break;
    case STATE__OPEN:
        Opened = 1;
        Locked = 0;
        // A close that IsClosable refuses stays pending for the next run, while a refused operate
        // is dropped at the end of this one.
        if (requests[REQ_CLOSE].Pending && IsClosable()) accept(REQ_CLOSE, STATE__CLOSING);
        if (requests[REQ_OPERATE].Pending && IsClosable()) accept(REQ_OPERATE, STATE__CLOSING);
        break;
    case STATE__CLOSED: {
        Opened = 0;
        Locked = 0;
        // The portal is shut here and not in STATE__CLOSING, so it stays open until the closing
        // animation has ended.
        EnablePortal(false);
        if (requests[REQ_OPERATE].Pending && OperateOpens) acceptOpening(REQ_OPERATE, STATE__START_PUSH_OPENING);
        if (requests[REQ_OPEN].Pending && IsOpenable()) acceptOpening(REQ_OPEN, STATE__START_PUSH_OPENING);
        if (requests[REQ_PEEK].Pending) {
            requests[REQ_PEEK].Pending = false;
            const int side = GetDoorSide(requests[REQ_PEEK].Position);
            const int half = GetDoorHalf(requests[REQ_PEEK].Position);
            // Side and half are kept because the peek's end has to undo this very peek, wherever
            // its own message came from. Side 1 with half 0 plays row 2 here and row 1 at the end;
            // side 0 with half 1 plays row 8 and then row 7.
            LastPeekDoorSide = side;
            LastPeekDoorHalf = half;
            const int action = side == 1 ? (half == 0 ? 2 : 4) : (half == 0 ? 6 : 8);
            if (HasAnimation(action)) {
                StartEvent(PeekEvent);
                if (!PlayAction(action, false)) return false;
            }
            MissionTrace("door %d: peek side %d half %d action %d", id, side, half, action);
        }
        if (requests[REQ_PEEK_END].Pending) {
            requests[REQ_PEEK_END].Pending = false;
            const int action =
                LastPeekDoorSide == 1 ? (LastPeekDoorHalf == 0 ? 1 : 3) : (LastPeekDoorHalf == 0 ? 5 : 7);
            if (HasAnimation(action)) {
                StartEvent(PeekEvent);
                if (!PlayAction(action, false)) return false;
            }
            MissionTrace("door %d: peek end action %d", id, action);
        }
        if (requests[REQ_KICK].Pending && IsKickable()) acceptOpening(REQ_KICK, STATE__START_KICK_OPENING);
        if (requests[REQ_BREACH].Pending) acceptOpening(REQ_BREACH, STATE__START_BREACH_OPENING);
        if (next != from) Sound_StopAll();
        break;
    }
    case STATE__LOCKED: {
        Opened = 0;
        Locked = 1;
        if (requests[REQ_OPERATE].Pending) {
            // The player's own operate never unlocks; anyone else's does
            // (with no player, anyone's).
            const int player = theWorld ? theWorld->WORLDFind(0, "PLAYER", 1) : -1;
            if (player == -1 || requests[REQ_OPERATE].SenderID != player) accept(REQ_OPERATE, STATE__UNLOCKING);
        }
        if (requests[REQ_UNLOCK].Pending) accept(REQ_UNLOCK, STATE__UNLOCKING);
        if (requests[REQ_KICK].Pending && IsKickable()) acceptOpening(REQ_KICK, STATE__START_KICK_OPENING);
        if (requests[REQ_BREACH].Pending) acceptOpening(REQ_BREACH, STATE__START_BREACH_OPENING);
        // Coming after the kick and the breach, a pick wins over them. An open, tested last, wins
        // over everything and goes to the push opening without passing through STATE__UNLOCKING.
        if (requests[REQ_PICKED].Pending) accept(REQ_PICKED, STATE__UNLOCKING);
        if (requests[REQ_PUSH].Pending) {
            // Cleared before the rattle, because a run that is cut short leaves the requests alone
            // and would otherwise rattle again.
            requests[REQ_PUSH].Pending = false;
            Known = 1;
            PlayRandom(CheckingSounds);
            if (!PlayAction(ACTION_LOCKED_RATTLE, false)) return false;
            MissionTrace("door %d: locked, rattled by %d", id, requests[REQ_PUSH].SenderID);
        }
        if (requests[REQ_OPEN].Pending && IsOpenable()) acceptOpening(REQ_OPEN, STATE__START_PUSH_OPENING);
        break;
    }
    case STATE__UNLOCKING:
        Sound_StopAll();
        PlayRandom(UnlockingSounds);
        // Waits for the animation, so the event and the change to STATE__CLOSED come only once the
        // unlocking has finished.
        if (!PlayAction(ACTION_UNLOCK, true)) return false;
        StartEvent(UnlockedEvent);
        // A hackable door asks to be operated; the run's end clears it.
        if (Hackable) Raise(REQ_OPERATE, -1, kFarPoint);
        next = STATE__CLOSED;
        break;
    case STATE__LOCKING:
        if (!PlayAction(ACTION_LOCK, true)) return false;
        if (LockSound) Sound_Play(LockSound, nullptr);
        next = STATE__LOCKED;
        break;
    case STATE__START_PUSH_OPENING:
    case STATE__START_KICK_OPENING:
    case STATE__START_BREACH_OPENING:
        if (!RunOpening(from)) return false;
        next = STATE__OPEN;
        break;
    case STATE__CLOSING: {
        PlayRandom(ClosingSounds);
        if (!PlayAction(ACTION_CLOSE_IN, true)) return false;
        // Gives back the selectable flag and group that RunOpening took away.
        flagsA |= ENTITY_SELECTABLE_ITEM;
        if (WorldEntities* w = EntityWorld()) w->WORLDAddToWorldGroup(id, kSelectableItems);
        if (ShutSound) Sound_Play(ShutSound, nullptr);
        next = STATE__CLOSED;
        break;
    }
    default:
        next = STATE__CLOSED;
        break;
    }
    // The early returns above skip this, so a state that was cut short is run again.
    MotionState = next;
    if (next != from) Trace(from, by);
    return true;
}
