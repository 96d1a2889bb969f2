// The generic door: the operable door of the levels. A hinged or sliding
// door model whose animations swing it (closed, locked, unlocking, locking,
// pushed, kicked or breached open, open, closing), the known, locked and
// opened flags the squad and the NPC brains read, peeks for the player, and
// the door side of the door protocol (its requests and replies). It is
// never placed itself: the door kinds derive from it, load their model and
// sounds, and run HACKRunDoor once a frame from their state 1.
#pragma once

#include <vector>

#include "Components/EntityLibs/EntityFactory.h"
#include "GameEntities/HEADERS/VEXAOperatable.h"

namespace KAV {
class ISndResource;
}

// Door requests (category 0x400) and the entity messages a door takes.
enum : int {
    GENERALBRONDEL_DOORINFOREQ = 0x640400,
    MSG_DOOR_INFO_REPLY = 0x650400,
    MSG_DOOR_PUSH = 0x660400,
    MSG_DOOR_PEEK = 0x690400,
    MSG_DOOR_PEEK_END = 0x6a0400,
    MSG_DOOR_KICK_INFO_REQUEST = 0x6c0400,
    MSG_DOOR_KICK_INFO_REPLY = 0x6d0400,
    MSG_DOOR_KICK = 0x6e0400,
    MSG_DOOR_BREACH = 0x6f0400,
    MSG_DOOR_PICK_INFO_REQUEST = 0x700400,
    MSG_DOOR_PICK_INFO_REPLY = 0x710400,
    MSG_DOOR_PICKED = 0x720400,
    MSG_DOOR_DEVICE_INFO_REQUEST = 0x730400,
    MSG_DOOR_DEVICE_INFO_REPLY = 0x740400,
    MSG_DOOR_UNLOCK = 0x750400,
    MSG_OPEN_DOOR = 0x1e0004,
    MSG_CLOSE_DOOR = 0x1f0004,
    MSG_SELECT_REPLY_DOOR = 0x20040,
    MSG_SELECT_REPLY_NONE = 0x100040,
    MSG_ENQUIRE_REPLY = 0x800040,
};

// World events of doors.
constexpr int EVT_DOOR_OPENED = 0xa0200;
constexpr int EVT_DOOR_KICKED = 0xb0200;

// The operable type a door gives in its enquiry reply.
constexpr int kOperableTypeDoor = 3;

// A request a door records: raised by a message, acted on by the next run.
struct DoorRequest {
    bool Pending = false;
    int SenderID = -1;
    MathLib::Vec3f Position{999999.0f, 999999.0f, 999999.0f};
};

// Up to three sounds, one played at random.
struct DoorSoundList {
    KAV::ISndResource* Sounds[3] = {nullptr, nullptr, nullptr};
    int Count = 0;
};

class ENTITYVEXAGenericDoor : public ENTITYVEXAOperatable {
public:
    enum MotionStates : int {
        STATE__INIT = 0,
        STATE__OPEN = 1,
        STATE__CLOSED = 2,
        STATE__LOCKED = 3,
        STATE__UNLOCKING = 4,
        STATE__LOCKING = 5,
        STATE__START_PUSH_OPENING = 6,
        STATE__START_KICK_OPENING = 7,
        STATE__START_BREACH_OPENING = 8,
        STATE__CLOSING = 9,
    };
    static const char* const kMotionStateNames[10];

    // The door actions (rows of the action table).
    enum : int {
        ACTION_IDLE = 0,
        ACTION_KICK_IN = 9,
        ACTION_PUSH_IN = 20,
        ACTION_PUSH_IN90 = 21,
        ACTION_KICK_OUT = 22,
        ACTION_KICK_OUT90 = 28,
        ACTION_PUSH_OUT = 33,
        ACTION_PUSH_OUT90 = 34,
        ACTION_CLOSE_IN = 35,
        ACTION_UNLOCK = 37,
        ACTION_LOCK = 38,
        ACTION_LOCKED_RATTLE = 39,
        kActionCount = 40,
    };
    static const animactionmap defaultAnimationActionMap[kActionCount];

    // The request records, in their fixed order.
    enum : int {
        REQ_OPERATE,
        REQ_OPEN,
        REQ_CLOSE,
        REQ_KICK,
        REQ_BREACH,
        REQ_PICKED,
        REQ_UNLOCK,
        REQ_PEEK,
        REQ_PEEK_END,
        REQ_PUSH,
        kRequestCount
    };
    static const char* const kRequestNames[kRequestCount];

    ENTITYVEXAGenericDoor() = default;
    ~ENTITYVEXAGenericDoor() override;
    void FromMap(PersistData* record, int mapIndex) override;
    void InitialiseEntityMembers() override;
    void RemoveMeFromWorld(bool fromOwnThread) override;
    void ProcessMyMessages() override;
    void SemaphoreSelectionData(int requesterId) override;
    void OperateMethod(int sender) override;
    void EnquireMethod(int requesterId) override;
    bool GetShouldBeBracketed() override { return false; }
    bool IsGenericDoor() override { return true; }

    // The door logic: reads the mail, acts on the motion state (waiting for
    // an action frame by frame where a state plays one), then clears every
    // request but the close request. Returns a state the framework forced
    // during a wait (the run was cut short), else -1.
    int HACKRunDoor();

    void SetKnown(int v) { Known = v; }
    int IsKnown() const { return Known; }
    void SetLocked(int v) { Locked = v; }
    int IsLocked() const { return Locked; }
    void SetOpened(int v) { Opened = v; }
    int IsOpened() const { return Opened; }
    bool IsClosed() const { return MotionState >= STATE__CLOSED && MotionState <= STATE__LOCKING; }
    bool IsKickable() const { return Kickable != 0 && HasAnimation(ACTION_KICK_IN); }
    bool IsClosable() const { return HasAnimation(ACTION_CLOSE_IN); }
    bool IsOpenable() const { return HasAnimation(ACTION_PUSH_IN); }
    int GetDoorSide(const MathLib::Vec3f& p) const;
    int GetDoorHalf(const MathLib::Vec3f& p) const;
    void SetLastPeekDoorSide(int v) { LastPeekDoorSide = v; }
    int GetLastPeekDoorSide() const { return LastPeekDoorSide; }
    void SetLastPeekDoorHalf(int v) { LastPeekDoorHalf = v; }
    int GetLastPeekDoorHalf() const { return LastPeekDoorHalf; }

    void AddKickOpeningSound(KAV::ISndResource* s) { AddSound(KickOpeningSounds, s); }
    void AddPushOpeningSound(KAV::ISndResource* s) { AddSound(PushOpeningSounds, s); }
    void AddClosingSound(KAV::ISndResource* s) { AddSound(ClosingSounds, s); }
    void AddCheckingSound(KAV::ISndResource* s) { AddSound(CheckingSounds, s); }
    void AddUnlockingSound(KAV::ISndResource* s) { AddSound(UnlockingSounds, s); }
    void HACKPlayRandomSound(KAV::ISndResource* const* first, KAV::ISndResource* const* end);
    void PlayRandom(const DoorSoundList& list) { HACKPlayRandomSound(list.Sounds, list.Sounds + list.Count); }

    void SendMessageInfo(int to);
    void SendMessageKickInfo(int to);
    void SendMessagePickInfo(int to);
    void SendMessageDevInfo(int to);

    // The opening action for an opening state, side and 90 set (the random
    // parts drawn from the world's generator).
    int ChooseOpeningAction(int openingState, int side) const;
    // Raises a request with its sender and position.
    void Raise(int request, int sender, const MathLib::Vec3f& position);
    DoorRequest& Request(int r) { return requests[r]; }
    // The sound played for a slot of a kind's sound fields; -1: none.
    KAV::ISndResource* FixupSound(PersistData* record, int index);

    // The map record's values, in file order.
    int Use90Animations = 0;
    int StartLocked = 0;
    int StartOpen = 0;
    int OperateOpens = 0;
    int TouchOperates = 0;
    unsigned int KickStop = 0;
    int Selectable = 0;
    unsigned int HasPortal = 0;
    KAV::ISndResource* ShutSound = nullptr;
    KAV::ISndResource* LockSound = nullptr;
    effect OpenedEvent{0, -1};
    effect PushOpenedEvent{0, -1};
    effect KickedEvent{0, -1};
    effect BreachedEvent{0, -1};
    effect UnlockedEvent{0, -1};
    effect PeekEvent{0, -1};
    int Breachable = 0;
    int Kickable = 0;
    int Pickable = 0;
    float PickTime = 0.0f;
    int Hackable = 0;
    int DeviceCount = 0;
    int DeviceVisible = 0;
    int NpcOpenable = 0;
    int Clearable = 0;
    int Sliding = 0;

    // Run-time fields.
    std::vector<int> DeviceList;
    int SavedNpcOpenable = 0;
    int DoorWaitCount = 0;
    int MotionState = STATE__INIT;
    int Known = 1;
    int Locked = 0;
    int Opened = 0;
    DoorRequest requests[kRequestCount];
    int OpenSide = 0;
    DoorSoundList KickOpeningSounds, PushOpeningSounds, ClosingSounds, CheckingSounds, UnlockingSounds;
    int PortalID = -1;
    int LastPeekDoorSide = 0;
    int LastPeekDoorHalf = 0;
    // The action the door last started (-1 none) and whether it last opened
    // or shut its portal, for the trace.
    int lastAction = -1;
    bool portalOpen = false;

protected:
    // Waits one frame inside the behaviour thread; false when the framework
    // forced a state (kept in forcedState).
    bool WaitFrame();
    // Starts an action (retried each frame until accepted) and, when asked,
    // waits for it to complete. An action the model lacks is neither started
    // nor waited for. False when the run was cut short.
    bool PlayAction(int action, bool wait);
    int forcedState = -1;

private:
    static void AddSound(DoorSoundList& list, KAV::ISndResource* s);
    bool RunOpening(int openingState);
    bool RunState();
    void EnablePortal(bool on);
    void StartEvent(const effect& e);
    void Trace(int from, int request);
};
