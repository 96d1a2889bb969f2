// The generic door (least form): an operable device with two settings from
// its map record, closed until asked to open, then swinging open over one
// second, after which its collision box is gone. Until a door model brings
// its own collision, a door whose record asks for it (an optional value
// after the two settings) blocks its doorway with a panel of spheres of
// its own: kPanelWidth along its local x from its hinge (its origin),
// kPanelHeight up, hit by rays and walk tests like a body.
#pragma once

#include "Components/EntityLibs/EntityFactory.h"
#include "Components/EntityLibs/Operatable.h"
#include "collision/STree.h"

namespace Collision {
class MColObject;
}

// A closed door that receives it starts opening.
constexpr int MSG_OPEN_DOOR = 0x1e0004;
// World events of doors.
constexpr int EVT_DOOR_OPENED = 0xa0200;
constexpr int EVT_DOOR_KICKED = 0xb0200;

class ENTITYVEXAGenericDoor : public ENTITYOperatable {
public:
    enum DoorState : int { DOOR_CLOSED = 0, DOOR_OPENING = 1, DOOR_OPEN = 2, DOOR_LOCKED = 3 };
    static constexpr float kSwingTime = 1.0f;
    static constexpr float kPanelWidth = 200.0f;
    static constexpr float kPanelHeight = 400.0f;

    ENTITYVEXAGenericDoor() = default;
    ~ENTITYVEXAGenericDoor() override;
    void FromMap(PersistData* record, int mapIndex) override;
    void InitialiseEntityMembers() override;
    void RemoveMeFromWorld(bool fromOwnThread) override;
    void ProcessMyMessages() override;
    void Run() override;
    void Despatch(int state, bool isTrigger) override;
    void OperateMethod(int sender) override { StartOpening(sender); }
    bool IsGenericDoor() override { return true; }

    bool IsOpened() const { return state == DOOR_OPEN; }
    // Closed, locked (and on a fuller door, unlocking or locking).
    bool IsClosed() const { return state == DOOR_CLOSED || state == DOOR_LOCKED; }
    // Starts the swing of a closed door; false when it is not closed.
    bool StartOpening(int sender);
    // Steps the swing by the world clock.
    void UpdateSwing();
    // The box that blocks the doorway while the door is not open (the door
    // takes it over and deletes it once open).
    void SetCollisionBox(Collision::MColObject* box);
    // Makes the door's own panel its collision box (done once the door is
    // in the world; a box set before is kept).
    void MakePanel();
    Collision::MColObject* CollisionBox() const { return box; }

    int settingA = 0; // non-zero: walking NPCs may use the door
    int settingB = 0; // zero: an enemy kicks it open
    bool hasPanel = false; // the record asks for the door's own panel
    int state = DOOR_CLOSED;
    float swingStart = 0.0f;
    float swing = 0.0f; // 0 closed .. 1 open

private:
    int Init();
    int Stand();
    void DropBox();

    MathLib::Matrix closedMatrix = MathLib::Matrix::_identity;
    Collision::MColObject* box = nullptr;
    Collision::STree panel;
};

extern EntityFactoryOf<ENTITYVEXAGenericDoor> GenericDoorFactoryBase;
