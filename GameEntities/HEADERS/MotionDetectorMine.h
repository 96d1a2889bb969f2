// The motion-detector mine: armed from its first frame, it beeps faster as
// the nearest squad member comes closer and blows up when one comes within
// 250 units, when a projectile strikes it or when someone operates it; its
// blast fails the mission. The tech agent disarms it; from his approach on
// he no longer counts as an intruder.
#pragma once

#include "Components/EntityLibs/EntityFactory.h"
#include "GameEntities/HEADERS/DeviceSupport.h"
#include "GameEntities/HEADERS/VEXAOperatable.h"

namespace KAV {
class ISndResource;
}

class MotionDetectorMine : public ENTITYVEXAOperatable {
public:
    static constexpr const char* kDefaultModel = "AnimSkins\\SceneItems\\Motion-tracker\\MOTRAK-02.AMF";
    static constexpr const char* kBeepSound = "Sfx\\Strat-specific\\MotionDetectorMine\\motion-detector-beep.wav";
    static constexpr const char* kDeactivateSound =
        "Sfx\\Strat-specific\\MotionDetectorMine\\motionbomb-deactivate.wav";
    static constexpr float kTriggerDistance = 250.0f;
    static const animactionmap MotionDetectorMineDefaultAnimationActionMap[1];

    ~MotionDetectorMine() override = default;
    void FromSpawn(int parentId, SpawnData* block) override;
    void FromMap(PersistData* record, int mapIndex) override;
    void InitialiseEntityMembers() override;
    void ProcessMyMessages() override;
    void SemaphoreSelectionData(int requesterId) override;
    void OperateMethod(int operatorId) override;
    void EnquireMethod(int requesterId) override;
    void Despatch(int state, bool isTrigger) override;

    // The beep interval at an intruder distance: 0.1 s at 250 units and
    // nearer, rising to 1.1 s at 450 units and beyond.
    static float BeepInterval(float distance);
    // The smallest distance to the first members of the squad's groups (the
    // tech's only while he is not ignored); the largest float for none.
    float IntruderDistance() const;

    KAV::ISndResource* BeepSound = nullptr;
    float LastBeepTime = 0.0f;
    KAV::ISndResource* DeactivateSound = nullptr;
    effect TriggeredEvent{0, -1};
    effect DisarmedEvent{0, -1};
    effect DisarmStartedEvent{0, -1};
    bool TechIgnored = false;
    bool Armed = false;
    bool OperateRequested = false;
    int Operator = -1;
    MathLib::Vec3f OperatorVector{0, 0, 0};
    int beeps = 0;              // beeps played, for the tests
    int tracedInterval = -1;    // the interval last traced, in 0.1 s steps

private:
    int Init();
    int Activated();
    int Deactivate();
    int Deactivated();
    int Explode();
    int forced = -1;
};

extern EntityFactoryOf<MotionDetectorMine> MotionDetectorMineFactoryBase;
