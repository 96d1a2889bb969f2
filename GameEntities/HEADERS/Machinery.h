// Scripted set pieces: a police helicopter circling a bank in four holding
// patterns and four cranes. Each plays fixed animations of its own model;
// the entity picks the action, waits for it and runs script events. Level
// scripts drive them with MSG_ACTIVATE (the docks crane also MSG_TRIGGER).
#pragma once

#include "Components/EntityLibs/AnimatedSentient.h"
#include "Components/EntityLibs/EntityFactory.h"

namespace KAV {
class ISndResource;
}

// What the set pieces share: playing an action and waiting for it.
class ENTITYMachinery : public ENTITYanimatedsentient {
protected:
    // Asks for the action until accepted, then waits until slot 0 reports
    // it complete; false (with `forced` set) when a trigger forced a state.
    bool PlayAndWait(int action);
    // Asks for the action until accepted; false when forced.
    bool StartAction(int action);
    // Waits for a MSG_ACTIVATE (or MSG_TRIGGER when asked); false when forced.
    bool WaitForActivate(bool orTrigger = false);
    void RunEvent(const effect& e);
    // The model loaded unless the map record gave one.
    void LoadOwnModel(const char* name);
    int forced = -1;
};

class BankHeistCopter : public ENTITYMachinery {
public:
    static constexpr const char* kModel = "AnimSkins\\SceneItems\\PoliceCopter\\police-copter.amf";
    static constexpr const char* kSound = "Sfx\\Strat-specific\\VexaCopter\\blade-thwop.wav";
    static const animactionmap CopterActions[10];
    void FromSpawn(int parentId, SpawnData* block) override;
    void FromMap(PersistData* record, int mapIndex) override;
    void InitialiseEntityMembers() override;
    void Despatch(int state, bool isTrigger) override;

    float CopterSoundNear = 0.0f;
    float CopterSoundFar = 0.0f;
    KAV::ISndResource* BladeSound = nullptr;
    int copterState = 0; // the behaviour state, for the trace and the tests

private:
    int Init();
    int MoveToPattern();
    int HoldPattern();
    int FinishingMove();
    int Finished();
    int Enter(int s);
};

class DocksCrane : public ENTITYMachinery {
public:
    static constexpr const char* kModel = "AnimSkins\\SceneItems\\Crane\\Crane.amf";
    static const animactionmap CraneActions[1];
    void InitialiseEntityMembers() override;
    void Despatch(int state, bool isTrigger) override;
    float MoveTime = 0.0f;
    bool collisionDropped = false;

private:
    int Init();
    int WaitingToMove();
    int Moving();
    int Finished();
};

class CoopWarehouseCrane : public ENTITYMachinery {
public:
    static constexpr const char* kModel = "AnimSkins\\SceneItems\\Crane\\35-01_crane.amf";
    static const animactionmap CraneActions[2];
    void InitialiseEntityMembers() override;
    void Run() override;
    void Despatch(int state, bool isTrigger) override;

    bool CraneRequested = false;
    int CraneAtForward = 0;
    float CraneCooldown = 0.0f;
    int moves = 0;

private:
    int Init();
    int MainLoop();
    int Reversing();
    int Forward();
};

class DrugBoatCrane : public ENTITYMachinery {
public:
    static constexpr const char* kModel = "AnimSkins\\SceneItems\\Crane\\13-02_crane-crate.amf";
    static const animactionmap CraneActions[1];
    void FromSpawn(int parentId, SpawnData* block) override;
    void FromMap(PersistData* record, int mapIndex) override;
    void InitialiseEntityMembers() override;
    void Despatch(int state, bool isTrigger) override;
    effect CraneDoneEvent{0, -1};

private:
    int Init();
    int Idling();
    int Descending();
    int Done();
};

class DrugBoatWarehouseCrane : public ENTITYMachinery {
public:
    static constexpr const char* kModel = "AnimSkins\\SceneItems\\Crane\\13-01_crane-crate.amf";
    static const animactionmap CraneActions[3];
    void FromSpawn(int parentId, SpawnData* block) override;
    void FromMap(PersistData* record, int mapIndex) override;
    void InitialiseEntityMembers() override;
    void Despatch(int state, bool isTrigger) override;
    effect CraneLoweredEvent{0, -1};
    effect CraneClosedEvent{0, -1};

private:
    int Init();
    int Idling();
    int Descending();
    int Closing();
    int Done();
};

extern EntityFactoryOf<BankHeistCopter> BankHeistCopterFactoryBase;
extern EntityFactoryOf<DocksCrane> DocksCraneFactoryBase;
extern EntityFactoryOf<CoopWarehouseCrane> CoopWarehouseCraneFactoryBase;
extern EntityFactoryOf<DrugBoatCrane> DrugBoatCraneFactoryBase;
extern EntityFactoryOf<DrugBoatWarehouseCrane> DrugBoatWarehouseCraneFactoryBase;
