// A two-floor lift car driven by one animated model: each MSG_ACTIVATE
// opens its doors where it stands, or closes them, travels to the other
// floor and opens them there. It carries its slaves (the people and props
// standing in it) at fixed offsets from the model's "lift" bone, starts a
// level event at each floor and plays its sounds from the bone.
#pragma once

#include <vector>

#include "Components/EntityLibs/AnimatedSentient.h"
#include "Components/EntityLibs/EntityFactory.h"

namespace KAV {
class ISndResource;
}

class Lift : public ENTITYanimatedsentient {
public:
    static constexpr const char* kDefaultModel = "AnimSkins\\SceneItems\\Lifts\\bankheist-lift.amf";
    enum Actions : int {
        LIFT_ASCEND = 0,
        LIFT_DESCEND = 1,
        LIFT_DOORS_OPEN_TOP = 2,
        LIFT_DOORS_OPEN_BOTTOM = 3,
        LIFT_DOORS_CLOSE_TOP = 4,
        LIFT_DOORS_CLOSE_BOTTOM = 5,
    };
    static const animactionmap LiftDefaultAnimationActionMap[6];
    struct Slave {
        int ID;
        MathLib::Vec3f Offset;
    };

    Lift() = default;
    ~Lift() override;
    void FromSpawn(int parentId, SpawnData* block) override;
    void FromMap(PersistData* record, int mapIndex) override;
    void InitialiseEntityMembers() override;
    void RemoveMeFromWorld(bool fromOwnThread) override;
    void UpdatePosition() override;
    int MyAmountOfEditableSounds() const override { return 5; }
    KAV::ISndResource* MySoundResource(int i) const override;
    void Despatch(int state, bool isTrigger) override;

    int StartPosition = 0;
    KAV::ISndResource* DoorsOpenSound = nullptr;
    KAV::ISndResource* DoorsCloseSound = nullptr;
    KAV::ISndResource* MoveStartSound = nullptr;
    KAV::ISndResource* ArriveSound = nullptr;
    KAV::ISndResource* MoveSound = nullptr;
    effect BottomEvent{0, -1};
    effect TopEvent{0, -1};
    int SlaveCount = 0;
    std::vector<int> SlaveList;
    std::vector<Slave>* Slaves = nullptr;
    int trips = 0; // trips made, for the trace and the tests

private:
    int Init();
    int TopClosed();
    int TopOpen();
    int BottomClosed();
    int BottomOpen();
    // Waits for an activation; false when a state was forced.
    bool WaitForActivation();
    // Plays an action with a sound from the bone and waits for it; an
    // action the model lacks is not waited for. False when forced.
    bool Play(int action, KAV::ISndResource* sound, KAV::ISndResource* also = nullptr);
    void StartEvent(const effect& e);
    int End(int next);
    int forced = -1;
};

extern EntityFactoryOf<Lift> LiftFactoryBase;
