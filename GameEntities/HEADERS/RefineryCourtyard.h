// The refinery courtyard: a large gate that sinks into the ground and rises
// again on each MSG_ACTIVATE (reversing mid-way when asked), and the
// control panel the tech agent hacks and the leader then operates; the
// level's events join the two.
#pragma once

#include "Components/EntityLibs/EntityFactory.h"
#include "GameEntities/HEADERS/GenericDoor.h"

// Messages of operable devices the panel takes and answers.
enum : int {
    MSG_OPERATE_INFO_REPLY = 0x110400,
    MSG_OPERATE_INFO_REQUEST = 0x150400,
    MSG_OPERATE_HOLD = 0x1f40400,
};

class RefineryCourtyardDoor : public ENTITYVEXAOperatable {
public:
    static constexpr const char* kDefaultModel = "SceneItems\\Doors\\Refinery-big-door.amf";
    static constexpr float kSpeed = 100.0f; // units a second

    void InitialiseEntityMembers() override;
    void ProcessMyMessages() override;
    void SemaphoreSelectionData(int requesterId) override;
    void EnquireMethod(int requesterId) override;
    void Despatch(int state, bool isTrigger) override;

    DoorRequest ActivateRequest;
    MathLib::Matrix ClosedMatrix = MathLib::Matrix::_identity;

    // One step of the motion (down -1, up 1): the gate's offset below its
    // closed position after this frame (0 to Drop()), the gate placed there.
    float Step(float direction);
    // How far the gate sinks: minus the height of its bounds.
    float Drop() const;

private:
    int Init();
    int Closed();
    int Opening();
    int Open();
    int Closing();
    bool TakeActivate();
};

class RefineryCourtyardControlPanel : public ENTITYVEXAOperatable {
public:
    static constexpr const char* kDefaultModel = "SceneItems\\CCTV-console\\cctv-control-console.mtxt";

    void FromSpawn(int parentId, SpawnData* block) override;
    void FromMap(PersistData* record, int mapIndex) override;
    void InitialiseEntityMembers() override;
    void ProcessMyMessages() override;
    void SemaphoreSelectionData(int requesterId) override;
    void EnquireMethod(int requesterId) override;
    void Despatch(int state, bool isTrigger) override;

    DoorRequest ActivateRequest;
    DoorRequest ReleaseRequest;
    effect OperateStartEvent{0, -1};
    effect OperateEndEvent{0, -1};
    bool Hacked = false;

private:
    int Init();
    int WaitingToBeHacked();
    int WaitingToBeOperated();
    int BeingOperated();
};

extern EntityFactoryOf<RefineryCourtyardDoor> RefineryCourtyardDoorFactoryBase;
extern EntityFactoryOf<RefineryCourtyardControlPanel> RefineryCourtyardControlPanelFactoryBase;
