// The objective bombs. EmpBomb counts down from its first frame, beeping
// ever faster and flickering the EmpLight beside it, and sets off an
// electromagnetic pulse unless an agent disarms it. GenericBomb is armed by
// its first operation; the tech's next one disarms it, anyone else's sets
// it off. UndergroundBomb is armed by a message, turns the level's lights
// red, counts down and explodes, failing the mission, unless a contact of
// kind 8 disarms it.
#pragma once

#include "Components/EntityLibs/EntityFactory.h"
#include "Components/EntityLibs/LightEntities.h"
#include "GameEntities/HEADERS/DeviceSupport.h"
#include "GameEntities/HEADERS/VEXAOperatable.h"
#include "world/Countdown.h"

namespace KAV {
class ISndResource;
}
namespace Vorn {
class ILight;
}

// A passive light: its states do no work, so changes to its brightness or colour have to come from
// outside, as through EmpBomb's SetLightIntensity and SetLightColour.
class EmpLight : public OmniLight {
public:
    ~EmpLight() override = default;
    // The spawn block is ignored, so values written for a spawned light have no effect; FromMap is
    // the loader with a body of its own.
    void FromSpawn(int, SpawnData*) override {}
    void FromMap(PersistData* record, int mapIndex) override;
    void InitialiseEntityMembers() override;
    void Despatch(int state, bool isTrigger) override;

private:
    int Init() { return 1; }
    // Returning its own state number keeps the light in this state until another one is forced.
    int MainLoop() { return 1; }
};

// Unlike the other two bombs it has no WaitForActivation state, so nothing has to arm it before
// Activated can follow Init.
class EmpBomb : public ENTITYVEXAOperatable {
public:
    static constexpr const char* kDefaultModel = "SceneItems\\emp_bomb.amf";
    static const char* const kStateNames[7];

    ~EmpBomb() override = default;
    void FromSpawn(int parentId, SpawnData* block) override;
    void FromMap(PersistData* record, int mapIndex) override;
    void InitialiseEntityMembers() override;
    void RemoveMeFromWorld(bool fromOwnThread) override;
    void ProcessMyMessages() override;
    // Must match the sound pointers below, since it tells callers how many indexes MySoundResource
    // is expected to answer: 0, 1 and 2. A fourth sound needs both changed.
    int MyAmountOfEditableSounds() const override { return 3; }
    KAV::ISndResource* MySoundResource(int i) const override;
    void SemaphoreSelectionData(int requesterId) override;
    void EnquireMethod(int requesterId) override;
    void Despatch(int state, bool isTrigger) override;

    void SetLightIntensity(float intensity);
    void SetLightColour(MathLib::Vec3f const& colour);
    void DoLightFlash();
    void CommonExplodeAndDeactivate();
    // The light, looked up by id and class at each use (null when gone).
    EmpLight* Light() const;
    // The beep rule: after more than 0.3 s, once (clock + 2)^2 passes the
    // remaining time + 2.5.
    static bool BeepDue(float beepClock, float remaining);

    effect DeactivatedEvent{0, -1};
    effect ExplodedEvent{0, -1};
    float DisarmTime = 0.0f;
    // The time left sets the beat of BeepDue: at 30 s the beep clock must pass about 3.7 s, at 5 s
    // about 0.74 s, and below roughly 2.8 s the 0.3 s minimum takes over.
    float CountdownTime = 0.0f;
    KAV::ISndResource* BeepSound = nullptr;
    KAV::ISndResource* DeactivateSound = nullptr;
    KAV::ISndResource* TickLoopSound = nullptr;
    // An id rather than a pointer, because the light is an entity of its own and can leave the
    // world before the bomb does; -1 means none.
    int LightID = -1;
    bool Active = false;
    // Stored inside the bomb, so a registration must not outlast the entity; timerRegistered
    // remembers whether there is one to take back. The zeros are placeholders until the countdown
    // length is known.
    ICountdownTimerManager::CountdownTimer Timer{0, 0.0f};
    devices::Pending Activation;
    bool timerRegistered = false;
    int beeps = 0, flashes = 0;
    int state = 0;

private:
    int Init();
    int Activated();
    int Exploding();
    int Exploded();
    int Deactivating();
    int Deactivated();
    // Returns an int as the state methods do, so a state can finish by returning the result of
    // Enter.
    int Enter(int next);
    void AddTimer();
    void RemoveTimer();
    // State numbers start at 0, so -1 can stand for no forced state.
    int forced = -1;
};

// It holds no countdown timer, and therefore has no timer registration to undo and no
// RemoveMeFromWorld override. What happens after arming depends on the next operation, on Health
// or on a contact, not on time.
class GenericBomb : public ENTITYVEXAOperatable {
public:
    static constexpr const char* kDefaultModel = "SceneItems\\Bombs\\Carpark-bomb01.amf";
    static const char* const kStateNames[7];

    ~GenericBomb() override = default;
    void FromSpawn(int parentId, SpawnData* block) override;
    void FromMap(PersistData* record, int mapIndex) override;
    void Run() override;
    void ProcessMyMessages() override;
    // Counts the three sound pointers of this class, separately from EmpBomb's; keep it in step
    // with MySoundResource.
    int MyAmountOfEditableSounds() const override { return 3; }
    KAV::ISndResource* MySoundResource(int i) const override;
    void EntityCollisionHandler(ENTITYcollisionable* other, COLLISION_REC& rec, bool first) override;
    void SemaphoreSelectionData(int requesterId) override;
    void OperateMethod(int operatorId) override;
    void EnquireMethod(int requesterId) override;
    void Despatch(int state, bool isTrigger) override;

    effect ArmedEvent{0, -1};
    effect DeactivatedEvent{0, -1};
    effect ExplodedEvent{0, -1};
    effect DisarmStartedEvent{0, -1};
    float DisarmTime = 0.0f;
    float Health = 0.0f;
    KAV::ISndResource* DeactivateSound = nullptr;
    KAV::ISndResource* ArmingSound = nullptr;
    KAV::ISndResource* TickLoopSound = nullptr;
    bool Armed = false;
    bool OperateRequested = false;
    // The operator is kept by id, -1 for nobody, so it has to be looked up again before use; that
    // entity may be gone by the time a later state runs.
    int Operator = -1;
    MathLib::Vec3f OperatorVector{0, 0, 0};
    bool Destroyed = false;
    int state = 0;

private:
    int Init();
    int WaitForActivation();
    int Activated();
    int Exploding();
    int Exploded();
    int Deactivating();
    int Deactivated();
    int Enter(int next);
};

// Built on ENTITYsentient rather than the operatable base, so it has no OperateMethod or
// EnquireMethod: disarming goes through contacts. It also has no Deactivating state, so there is
// no stage between Activated and Deactivated.
class UndergroundBomb : public ENTITYsentient {
public:
    static constexpr const char* kDefaultModel = "SceneItems\\Bombs\\Ugrnd-bomb01.mtxt";
    static const char* const kStateNames[8];

    ~UndergroundBomb() override;
    void FromSpawn(int parentId, SpawnData* block) override;
    void FromMap(PersistData* record, int mapIndex) override;
    void InitialiseEntityMembers() override;
    void RemoveMeFromWorld(bool fromOwnThread) override;
    void EntityCollisionHandler(ENTITYcollisionable* other, COLLISION_REC& rec, bool first) override;
    void Despatch(int state, bool isTrigger) override;

    float CountdownTime = 0.0f;
    effect DeactivatedEvent{0, -1};
    effect ExplodedEvent{0, -1};
    // A direct pointer to a renderer light, not an entity id like EmpBomb's LightID, so there is
    // no lookup to reveal that it has gone. Null means no light is held.
    Vorn::ILight* Light = nullptr;
    bool Active = false;
    // Members rather than locals, so that a contact reported to EntityCollisionHandler can outlast
    // that call and be read by a state method. Disarming and detonation are kept apart because one
    // ends in Deactivated and the other in Exploding.
    bool DisarmContact = false;
    bool DetonationContact = false;
    ICountdownTimerManager::CountdownTimer Timer{0, 0.0f};
    bool timerRegistered = false;
    int state = 0;

private:
    int Init();
    int WaitForActivation();
    int Activated();
    int Deactivated();
    int Exploding();
    int Exploded();
    int Enter(int next);
    void RemoveTimer();
    void FreeLight();
    int forced = -1;
};

extern EntityFactoryOf<EmpLight> EmpLightFactoryBase;
extern EntityFactoryOf<EmpBomb> EmpBombFactoryBase;
extern EntityFactoryOf<GenericBomb> GenericBombFactoryBase;
extern EntityFactoryOf<UndergroundBomb> UndergroundBombFactoryBase;
