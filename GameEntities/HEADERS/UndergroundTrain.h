// The underground train that thunders past once triggered (hidden while it
// waits, driving along its own x axis for a set time while it shakes the
// camera, then back to where it started), and the bridge over the track
// whose light the passing carriages light.
#pragma once

#include <list>

#include "Components/EntityLibs/EntityFactory.h"
#include "Components/EntityLibs/Sentient.h"

namespace KAV {
class ISndResource;
}
namespace Vorn {
class ILight;
}

class UndergroundTrain : public ENTITYsentient {
public:
    static constexpr const char* kDefaultModel = "SceneItems\\tube-train.amf";
    static constexpr const char* kCarriageBones[3] = {"carriage_1", "carriage_2", "carriage_3"};

    ~UndergroundTrain() override = default;
    void FromSpawn(int parentId, SpawnData* block) override;
    void FromMap(PersistData* record, int mapIndex) override;
    int MyAmountOfEditableSounds() const override { return 1; }
    KAV::ISndResource* MySoundResource(int i) const override { return i == 0 ? TrainSound : nullptr; }
    void Despatch(int state, bool isTrigger) override;

    // The carriage points in the world, for the carriage bones the model has.
    void GetCarriagePositions(std::list<MathLib::Vec3f>& out);

    float Speed = 0.0f;
    float RunTime = 0.0f;
    float ShakeScale = 0.0f;
    KAV::ISndResource* TrainSound = nullptr;
    int runs = 0, shakes = 0; // for the trace and the tests

private:
    int Init();
    int WaitingToBeTriggered();
    int Moving();
};

class UndergroundTrainBridge : public ENTITYsentient {
public:
    static constexpr const char* kDefaultModel =
        "SceneItems\\UndergroundTrainBridge\\underground-train-bridge.amf";
    static constexpr float kReach = 1000.0f;

    ~UndergroundTrainBridge() override;
    void FromSpawn(int parentId, SpawnData* block) override { ENTITYsentient::FromSpawn(parentId, block); }
    void FromMap(PersistData* record, int mapIndex) override { ENTITYsentient::FromMap(record, mapIndex); }
    void InitialiseEntityMembers() override;
    void RemoveMeFromWorld(bool fromOwnThread) override;
    void Despatch(int state, bool isTrigger) override;

    // One frame of the light: placed at the raised carriage point nearest
    // the centre and dimmed with distance; off when none is near.
    void UpdateLight();

    Vorn::ILight* Light = nullptr;
    bool lit = false;          // the light is on
    bool carriageNear = false; // a raised carriage point within reach (traced on change)

private:
    int Init();
    int MainLoop();
};

extern EntityFactoryOf<UndergroundTrain> UndergroundTrainFactoryBase;
extern EntityFactoryOf<UndergroundTrainBridge> UndergroundTrainBridgeFactoryBase;
