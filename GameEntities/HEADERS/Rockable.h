// Props that rock on a damped spring when something hits them, the parked
// car base built on them (alarm, spawned parts), the potted plants that shed
// leaves and the desk telephone.
#pragma once

#include "Components/EntityLibs/AnimatedSentient.h"
#include "Components/EntityLibs/EntityFactory.h"

namespace KAV {
class ISndResource;
}

class ENTITYVEXARockable : public ENTITYanimatedsentient {
public:
    static constexpr float kStep = 0.01f; // the fixed integration step, seconds

    void InitialiseEntityMembers() override;
    void Run() override;
    void EntityCollisionHandler(ENTITYcollisionable* other, COLLISION_REC& rec, bool flag) override;

    void SetRockingRotationalSpring(float s) { RockSpring = s; }
    void SetRockingRotationalFriction(float f) { RockFriction = f; }
    void SetRockingRotationalScale(MathLib::Vec3f const& s) { RockScale = s; }

    // The kick of one hit (point H, normal n, momentum m in world space)
    // added to the angular velocity; false when it added nothing.
    bool Kick(MathLib::Vec3f const& hit, MathLib::Vec3f const& normal, MathLib::Vec3f const& momentum);
    // Integrates up to the world time; the number of steps taken.
    int Rock(double worldTime);
    bool AtRest() const;

    MathLib::Matrix RestRotation = MathLib::Matrix::_identity;
    float RockSpring = 1.0f;
    float RockFriction = 1.0f;
    MathLib::Vec3f RockScale{0, 0, 0};
    float StepTime = 0.0f;
    MathLib::Vec3f Angles{0, 0, 0};
    MathLib::Vec3f AngularVelocity{0, 0, 0};

protected:
    bool rocking = false; // traced: kicked from rest / back at rest
};

class ENTITYVEXACar : public ENTITYVEXARockable {
public:
    struct ComponentDesc {
        int ComponentType; // 0 wheel, 1 window, 2 headlight
        const char* ModelName;
        bool FollowsCar;
        bool InheritsShadow;
    };
    static constexpr const char* kAlarmSounds[2] = {"Sfx\\Strat-specific\\Cars\\caralarm01.wav",
                                                    "Sfx\\Strat-specific\\Cars\\caralarm02.wav"};

    void InitialiseEntityMembers() override;
    void EntityCollisionHandler(ENTITYcollisionable* other, COLLISION_REC& rec, bool flag) override;

    // The car of that id; null when there is none or it is not a car.
    static ENTITYVEXACar* Get(int id);
    bool IsAlarmActivated() const { return AlarmActivated; }
    float GetTimeSinceAlarmActivated() const;
    void SetAlarmSound(KAV::ISndResource* s);
    // Chooses one of the two alarms by the world's draw over [0, 2).
    void DrawAlarmSound();
    // Spawns one CarComponent per row; the number spawned.
    int SpawnComponents(const ComponentDesc* table, int rows);

    bool AlarmActivated = false;
    float AlarmTime = 0.0f;
    KAV::ISndResource* AlarmSound = nullptr;
    KAV::ISndResource* AlarmSounds[2]{};
    int AlarmSoundChoice = -1; // which of the two was drawn; -1 not yet, 2 the caller's own
};

// The three potted plants: one class each, sharing their behaviour.
class ENTITYVEXAPlant : public ENTITYVEXARockable {
public:
    struct Kind {
        const char* Model;
        float Spring;
        float OffsetY;  // where the leaves start above the plant
        float HalfSize; // of each leaf
    };
    explicit ENTITYVEXAPlant(const Kind& k) : kind(k) {}
    void FromSpawn(int parentId, SpawnData* block) override;
    void FromMap(PersistData* record, int mapIndex) override;
    void InitialiseEntityMembers() override;
    void EntityCollisionHandler(ENTITYcollisionable* other, COLLISION_REC& rec, bool flag) override;
    void Despatch(int state, bool isTrigger) override;

    int LeafCountdown = 0;
    unsigned char Contact = 0;
    int LeavesSpawned = 0;
    const Kind& GetKind() const { return kind; }

    int Init();
    int MainLoop();

private:
    void SpawnLeaf();
    const Kind& kind;
};

class PlantBig : public ENTITYVEXAPlant {
public:
    static const Kind kKind;
    PlantBig() : ENTITYVEXAPlant(kKind) {}
};
class PlantMedium : public ENTITYVEXAPlant {
public:
    static const Kind kKind;
    PlantMedium() : ENTITYVEXAPlant(kKind) {}
};
class PlantSmall : public ENTITYVEXAPlant {
public:
    static const Kind kKind;
    PlantSmall() : ENTITYVEXAPlant(kKind) {}
};

class Telephone : public ENTITYVEXARockable {
public:
    static constexpr const char* kDefaultModel = "Scenery\\Desktop_items\\Telephone01.amf";
    void FromSpawn(int parentId, SpawnData* block) override;
    void FromMap(PersistData* record, int mapIndex) override;
    void Despatch(int state, bool isTrigger) override;
    int Init();
    int SitThereDoingNothing();
};

extern EntityFactoryOf<PlantBig> PlantBigFactoryBase;
extern EntityFactoryOf<PlantMedium> PlantMediumFactoryBase;
extern EntityFactoryOf<PlantSmall> PlantSmallFactoryBase;
extern EntityFactoryOf<Telephone> TelephoneFactoryBase;
