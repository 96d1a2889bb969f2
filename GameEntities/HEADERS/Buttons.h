// Wall buttons and consoles the leader or an agent uses: the generic button
// (instant or timed use, cancel, contact use, sub-model looks, its two
// events), the button that stays down only while it is held, and the
// refinery console that runs a map script when used.
#pragma once

#include "Components/EntityLibs/EntityFactory.h"
#include "GameEntities/HEADERS/DeviceSupport.h"
#include "GameEntities/HEADERS/VEXAOperatable.h"

namespace KAV {
class ISndResource;
}

class GenericButton : public ENTITYVEXAOperatable {
public:
    static constexpr const char* kDefaultModel = "SceneItems\\GenericButton\\Consoles\\console01.mtxt";
    static const animactionmap GenericButtonDefaultAnimationActionMap[7];
    static const char* const kStateNames[5];

    ~GenericButton() override = default;
    void FromSpawn(int parentId, SpawnData* block) override;
    void FromMap(PersistData* record, int mapIndex) override;
    void InitialiseEntityMembers() override;
    void Run() override;
    void ProcessMyMessages() override;
    int MyAmountOfEditableSounds() const override { return 1; }
    KAV::ISndResource* MySoundResource(int i) const override { return i == 0 ? OperateSound : nullptr; }
    void EntityCollisionHandler(ENTITYcollisionable* other, COLLISION_REC& rec, bool first) override;
    void SemaphoreSelectionData(int requesterId) override;
    void OperateMethod(int operatorId) override;
    void EnquireMethod(int requesterId) override;
    void Despatch(int state, bool isTrigger) override;

    effect OperatedEvent{0, -1};
    effect OperatingEvent{0, -1};
    unsigned int OperateOnContact = 0;
    unsigned int ContactFilter = 0;
    unsigned int SniperMayOperate = 0;
    unsigned int TechMayOperate = 0;
    unsigned int LeaderMayOperate = 0;
    float OperateTime = 0.0f;
    int OperateAction = 0;
    KAV::ISndResource* OperateSound = nullptr;
    bool OperateRequested = false;
    int Operator = -1;
    MathLib::Vec3f OperatorVector{0, 0, 0};
    int state = 0; // the state last entered, for the trace and the tests

    // A permission flag as the replies give it: itself while operable, else 0.
    int Masked(unsigned int flag) const { return IsOperable() ? (flag ? 1 : 0) : 0; }

private:
    int Init();
    int WaitingToBeOperated();
    int Operating();
    int OperateCancel();
    int Operated();
    int Enter(int next);
    // Plays a row (when the model has it) and waits for it; false when forced.
    bool PlayAndWait(int row);
    int forced = -1;
};

class HoldDownButton : public ENTITYVEXAOperatable {
public:
    static constexpr const char* kDefaultModel = "SceneItems\\GenericButton\\Consoles\\console01.mtxt";

    ~HoldDownButton() override = default;
    void FromSpawn(int parentId, SpawnData* block) override;
    void FromMap(PersistData* record, int mapIndex) override;
    void ProcessMyMessages() override;
    void SemaphoreSelectionData(int requesterId) override;
    void EnquireMethod(int requesterId) override;
    void Despatch(int state, bool isTrigger) override;

    devices::Pending Pressed;  // pressed seen, presser, presser vector
    devices::Pending Released; // released seen, releaser, releaser vector
    effect PressedEvent{0, -1};
    effect ReleasedEvent{0, -1};
    bool down = false;

private:
    int Init();
    int WaitingToBeOperated();
    int BeingOperated();
};

class RefineryControlConsole : public ENTITYVEXAOperatable {
public:
    static constexpr const char* kDefaultModel = "SceneItems\\refinery-control-console.amf";

    ~RefineryControlConsole() override = default;
    void FromSpawn(int parentId, SpawnData* block) override;
    void FromMap(PersistData* record, int mapIndex) override;
    void OperateMethod(int operatorId) override;
    void EnquireMethod(int requesterId) override;
    void Despatch(int state, bool isTrigger) override;

    effect UseEvent{0, -1};
    int Used = 0;
    int scriptsStarted = 0; // for the trace and the tests

private:
    int Init();
    int MainLoop();
};

extern EntityFactoryOf<GenericButton> GenericButtonFactoryBase;
extern EntityFactoryOf<HoldDownButton> HoldDownButtonFactoryBase;
extern EntityFactoryOf<RefineryControlConsole> RefineryControlConsoleFactoryBase;
