// Airlocks: heavy doors that lift straight up to open and lower again to
// close, at most one of a set open at a time, worked by hand wheels. The
// door rises and lowers with an eased motion, puffs steam, starts level
// events while moving, closes by itself after a delay when the player is
// clear of it, and answers every trigger with whether it obeys; the wheel
// sends the trigger and turns by the answers.
#pragma once

#include <vector>

#include "Components/EntityLibs/EntityFactory.h"
#include "GameEntities/HEADERS/VEXAOperatable.h"

namespace KAV {
class ISndResource;
}

// The airlock answers (category MSGCAT_AIRLOCK); the trigger they answer
// is the framework's MSG_TRIGGER.
enum : int {
    MSG_AIRLOCK_CLOSING = 0x10800,
    MSG_AIRLOCK_OPENING = 0x20800,
    MSG_AIRLOCK_REFUSED = 0x30800,
};

class AirlockDoor : public ENTITYsentient {
public:
    enum ACTION_STATE : int { ACTION_RISING = 0, ACTION_LOWERING = 1, ACTION_STILL = 2 };
    enum POSITION_STATE : int { POSITION_UP = 0, POSITION_DOWN = 1 };
    static constexpr const char* kDefaultModel = "SCENEITEMS\\PROPS_INTERIOR\\REFINARY_DOOR.AMF";
    // The first map block: two event links, the count and three floats.
    static constexpr int kFirstBlockBytes = 32;

    ~AirlockDoor() override;
    void FromSpawn(int parentId, SpawnData* block) override;
    void FromMap(PersistData* record, int mapIndex) override;
    void InitialiseEntityMembers() override;
    void Despatch(int state, bool isTrigger) override;

    int GetActionState() const { return ActionState; }
    int GetPositionState() const { return PositionState; }
    bool IsOkToChangePositionTo(POSITION_STATE target);
    // Places the door for a progress t from 0 (closed) to Travel (open).
    void CalcPosition(float t);
    void SimpleRunScript(effect& link);
    void DoSteam();
    // Reads the model's bounds into ModelTop, ModelBottom and Travel.
    void ReadBounds();

    KAV::ISndResource* OpenSound = nullptr;
    KAV::ISndResource* CloseSound = nullptr;
    std::vector<int> LinkedDoors;
    effect OpenEvent{0, -1};
    effect CloseEvent{0, -1};
    int LinkCount = 0;
    float MoveSpeed = 0.0f;
    float PlayerClearRadius = 0.0f;
    float AutoCloseDelay = 0.0f;
    MathLib::Vec3f StartPosition{};
    float Travel = 0.0f;
    float ModelBottom = 0.0f;
    float ModelTop = 0.0f;
    int ActionState = ACTION_STILL;
    int PositionState = POSITION_DOWN;
    float OpenTime = 0.0f;

private:
    int Init();
    int CheckForTrigger();
    int MainLoop();
    int MoveUp();
    int MoveDown();
    // The step of one move of the door: MoveSpeed x the frame step, or the
    // whole travel when the speed cannot move it.
    float MoveStep();
    void Answer(int requester, int code);
};

class AirlockDoorHandle : public ENTITYVEXAOperatable {
public:
    static constexpr const char* kDefaultModel = "ANIMSKINS\\SCENEITEMS\\PROPS_INTERIOR\\REFINARY-HATCH-DOOR.AMF";
    static const animactionmap AirlockDoorHandleDefaultAnimationActionMap[2];

    ~AirlockDoorHandle() override;
    void FromSpawn(int parentId, SpawnData* block) override;
    void FromMap(PersistData* record, int mapIndex) override;
    void InitialiseEntityMembers() override;
    void PollWorldMessage() override;
    void OperateMethod(int sender) override;
    void EnquireMethod(int requesterId) override;
    void Despatch(int state, bool isTrigger) override;

    void OnDoorEventMessage(int code);
    void PlayTurnSound();

    int DoorCount = 0;
    std::vector<int> Doors;
    KAV::ISndResource* TurnSound = nullptr;
    int turns = 0; // wheel turns played, for the trace and the tests

private:
    void Turn(int action);
    int Init();
    int MainLoop();
};

extern EntityFactoryOf<AirlockDoor> AirlockDoorFactoryBase;
extern EntityFactoryOf<AirlockDoorHandle> AirlockDoorHandleFactoryBase;
