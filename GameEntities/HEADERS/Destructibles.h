// Breakable furniture: the alarm speaker, the crate that splinters a stage
// per impact, the computer console, cup, fire extinguisher, vending
// machine, water cooler and the generic destructible (pictures).
#pragma once

#include "Components/EntityLibs/AnimatedSentient.h"
#include "Components/EntityLibs/EntityFactory.h"
#include "Components/EntityLibs/Sentient.h"
#include "Components/EntityLibs/SpawnData.h"
#include "GameEntities/HEADERS/AmbientEmitters.h"

namespace KAV {
// Only pointers to sounds appear in this header, so the incomplete type is enough; code that calls
// into a sound needs its full definition.
class ISndResource;
}

// The particle bursts of the destroyed props.
enum class DestructableBurst { AlarmSmoke, AlarmSparks, CupMug, CupBeaker, Extinguisher, VendingMachine, WaterJet,
                               WaterPool };
// The enumerators count up from AlarmSmoke = 0 to WaterPool = 7, so inserting one in the middle
// shifts the numbers after it. The block comes back by value, so the caller holds an object of its
// own.
PolynomialBlock DestructableBurstBlock(DestructableBurst burst);
// Spawns the burst at (position, angles in degrees) with placement 2
// (relative to the prop) or 3 (world); false when no spawn block was free.
bool SpawnDestructableBurst(ENTITYsentient* prop, DestructableBurst burst, SpawnFlagTypes placement,
                            MathLib::Vec3f const& position, MathLib::Vec3f const& angles);
// The translation of the named point (identity when the model lacks it), in
// the prop's frame.
MathLib::Vec3f DestructablePoint(Entity* prop, const char* name);
// Fires an event link (none for -1).
void FireDestructableLink(ENTITYsentient* prop, const effect& link);

class AlarmSpeaker : public ENTITYanimatedsentient {
public:
    // The model format goes with the base class throughout this header: the animated sentients
    // default to an AMF model, the plain sentients to an MTXT one. Each doubled backslash is a
    // single one in the path.
    static constexpr const char* kDefaultModel = "ANIMSKINS\\SCENEITEMS\\PROPS_INTERIOR\\SPEAKER.AMF";
    void FromSpawn(int parentId, SpawnData* block) override;
    void FromMap(PersistData* record, int mapIndex) override;
    void InitialiseEntityMembers() override;
    int MyAmountOfEditableSounds() const override { return 1; }
    // Must agree with the count above: index 0 is the one slot, and any other index gives null.
    // Index 0 gives null too while AlarmSound is unset.
    KAV::ISndResource* MySoundResource(int i) const override { return i == 0 ? AlarmSound : nullptr; }
    void EntityCollisionHandler(ENTITYcollisionable* other, COLLISION_REC& rec, bool flag) override;
    void Despatch(int state, bool isTrigger) override;

    KAV::ISndResource* AlarmSound = nullptr;
    float NearRange = 0.0f, FarRange = 0.0f;
    // A second word of -1 means no link, so a speaker whose links are never set fires nothing
    // through FireDestructableLink. A zeroed link would not mean the same.
    effect Activated{0, -1}, Deactivated{0, -1}, Destroyed{0, -1};
    unsigned char HitFlag = 0;

    int Init();
    // A class cannot have a field and a method of one name, so the State suffix keeps these
    // methods apart from the Activated, Deactivated and Destroyed links.
    int DeactivatedState();
    int ActivatedState();
    int Destroying();
    int DestroyedState();
};

class Crate : public ENTITYsentient {
public:
    static constexpr const char* kDefaultModel = "SCENERY\\CRATES\\CRATEWOOD.MTXT";
    void FromSpawn(int parentId, SpawnData* block) override;
    void FromMap(PersistData* record, int mapIndex) override;
    void InitialiseEntityMembers() override;
    int MyAmountOfEditableSounds() const override { return 6; }
    KAV::ISndResource* MySoundResource(int i) const override {
        // The 6 here, the count above and the size of ImpactSounds have to change together. Index
        // 5 reaches the last slot, while -1 and 6 give null instead of reading outside the array.
        // An unfilled slot gives null as well, so null does not prove a bad index.
        return i >= 0 && i < 6 ? ImpactSounds[i] : nullptr;
    }
    void EntityCollisionHandler(ENTITYcollisionable* other, COLLISION_REC& rec, bool flag) override;
    void Despatch(int state, bool isTrigger) override;

    // Each stage spells out its own -1; a fifth element added without an initialiser would not
    // take it over from its neighbours.
    effect Stages[4]{{0, -1}, {0, -1}, {0, -1}, {0, -1}};
    KAV::ISndResource* ImpactSounds[6]{};
    float LastSoundTime = 0.0f;
    int SoundsPlayed = 0;

    int Init();
    int MainLoop();
};

class DestructableComputerConsole : public ENTITYsentient {
public:
    static constexpr const char* kDefaultModel = "SCENERY\\COMPUTERS\\COMPUTER_4.MTXT";
    void FromSpawn(int parentId, SpawnData* block) override;
    void FromMap(PersistData* record, int mapIndex) override;
    void InitialiseEntityMembers() override;
    void EntityCollisionHandler(ENTITYcollisionable* other, COLLISION_REC& rec, bool flag) override;
    void Despatch(int state, bool isTrigger) override;

    // Both slots start null. Only the speaker and the crate override MySoundResource, so these
    // sounds, like those of the vending machine and the water cooler, are not offered through an
    // override of their own class.
    KAV::ISndResource* ExplodeSounds[2]{};
    unsigned char HitFlag = 0;
    // Null until set. The pointer does not own its text, so whatever it points to must outlive the
    // console; a string literal does.
    const char* BrokenBy = nullptr; // traced

    int Init();
    int Pristine();
    int Damaged();
};

// The only prop class here that declares no default model.
class DestructableCup : public ENTITYsentient {
public:
    void FromSpawn(int parentId, SpawnData* block) override;
    void FromMap(PersistData* record, int mapIndex) override;
    void InitialiseEntityMembers() override;
    void EntityCollisionHandler(ENTITYcollisionable* other, COLLISION_REC& rec, bool flag) override;
    void Despatch(int state, bool isTrigger) override;

    // The kind cannot be cast to a DestructableBurst: a mug is kind 0, but CupMug is 2 and
    // CupBeaker 3. Any nonzero kind is a beaker, so compare with 0 rather than with 1.
    int CupKind = 0; // 0 a mug, other a beaker
    unsigned char HitFlag = 0;

    int Init();
    int MainLoop();
    int Smashed();
};

class DestructableFireExtinguisher : public ENTITYanimatedsentient {
public:
    static constexpr const char* kDefaultModel = "AnimSkins\\SceneItems\\fire-extinguisher.amf";
    void FromSpawn(int parentId, SpawnData* block) override;
    void FromMap(PersistData* record, int mapIndex) override;
    void InitialiseEntityMembers() override;
    void EntityCollisionHandler(ENTITYcollisionable* other, COLLISION_REC& rec, bool flag) override;
    void Despatch(int state, bool isTrigger) override;

    unsigned char HitFlag = 0;

    int Init();
    int WaitForHit();
    int Fallen();
};

// The one prop here that does not override InitialiseEntityMembers, so its fields take their
// starting values from the initialisers below; a new field needs one too.
class DestructableVendingMachine : public ENTITYsentient {
public:
    static constexpr const char* kDefaultModel = "SCENERY\\VENDING_MACHINES\\COKE.MTXT";
    void FromSpawn(int parentId, SpawnData* block) override;
    void FromMap(PersistData* record, int mapIndex) override;
    void EntityCollisionHandler(ENTITYcollisionable* other, COLLISION_REC& rec, bool flag) override;
    void Despatch(int state, bool isTrigger) override;

    effect DestroyedLink{0, -1};
    // The class declares no destructor, and the implicit one releases nothing through these three
    // raw pointers.
    KAV::ISndResource* Hum = nullptr;
    KAV::ISndResource* Crackle = nullptr;
    KAV::ISndResource* ExplodeSound = nullptr;

    int Init();
    int Pristine();
    int Damaged();
};

class DestructableWaterCooler : public ENTITYsentient {
public:
    static constexpr const char* kDefaultModel = "SCENERY\\FURNITURE\\WATER_COOLER.MTXT";
    void FromSpawn(int parentId, SpawnData* block) override;
    void FromMap(PersistData* record, int mapIndex) override;
    void InitialiseEntityMembers() override;
    void EntityCollisionHandler(ENTITYcollisionable* other, COLLISION_REC& rec, bool flag) override;
    void Despatch(int state, bool isTrigger) override;

    KAV::ISndResource* ExplodeSound = nullptr;
    unsigned char HitFlag = 0;

    int Init();
    int Pristine();
    int DestroyedState();
};

// DamageSubModel is static and sees only its three arguments, so it can be used without a prop.
// Its upper limit keeps damage off the last sub-model: with n = 5 the result lies in 0 to 3 and
// sub-model 4 is never chosen. The range needs n of at least 2, since n = 1 would make it 0 to -1.
class GenericDestructable : public ENTITYanimatedsentient {
public:
    static constexpr const char* kDefaultModel =
        "ANIMSKINS\\SCENEITEMS\\GENERICDESTRUCTABLE\\PICTURES\\PICTURE-MEDIUM-1.AMF";
    void FromSpawn(int parentId, SpawnData* block) override;
    void FromMap(PersistData* record, int mapIndex) override;
    void InitialiseEntityMembers() override;
    void EntityCollisionHandler(ENTITYcollisionable* other, COLLISION_REC& rec, bool flag) override;
    void Despatch(int state, bool isTrigger) override;

    // The damage sub-model for health h of maximum m on a model of n
    // sub-models, kept within 0 … n - 2.
    static int DamageSubModel(float h, float m, int n);

    float MaxHealth = 0.0f;
    effect DestroyedLink{0, -1};
    unsigned char HitFlag = 0;
    // Compare with -1 explicitly; a plain truth test would take -1 for a chosen action and 0 for
    // none.
    int DestroyAnimation = -1; // the destroying action chosen, -1 none

    int Init();
    int Idle();
    // When a state waits through PlayOut, a result of 0 is already a forced state, so the test for
    // a cut-short wait is 0 or more, not nonzero.
    int Destroying();
    int DestroyedState();

private:
    // Requests the action until taken, then waits for it to play out; a
    // forced state (0 or more) when the wait was cut short.
    int PlayOut(int action);
};

// These lines only declare the factories; each needs exactly one definition in a source file. The
// order in which globals of different source files are constructed is not fixed, so another
// global's constructor cannot count on them being ready.
extern EntityFactoryOf<AlarmSpeaker> AlarmSpeakerFactoryBase;
extern EntityFactoryOf<Crate> CrateFactoryBase;
extern EntityFactoryOf<DestructableComputerConsole> DestructableComputerConsoleFactoryBase;
extern EntityFactoryOf<DestructableCup> DestructableCupFactoryBase;
extern EntityFactoryOf<DestructableFireExtinguisher> DestructableFireExtinguisherFactoryBase;
extern EntityFactoryOf<DestructableVendingMachine> DestructableVendingMachineFactoryBase;
extern EntityFactoryOf<DestructableWaterCooler> DestructableWaterCoolerFactoryBase;
extern EntityFactoryOf<GenericDestructable> GenericDestructableFactoryBase;
