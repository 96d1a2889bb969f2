// Sound sources placed by level designers: a sound at a point, played at
// start or on a trigger, once or every time; the same from a point that
// follows the camera; and a set of room-reverb values for the space round
// a point.
#pragma once

#include "Components/EntityLibs/EntityFactory.h"
#include "Components/EntityLibs/Sentient.h"
#include "GameEntities/HEADERS/Sound_BBoxSource.h"
#include "audio/KAV.h"

class Sound_PointSource : public ENTITYsentient {
public:
    void FromSpawn(int parentId, SpawnData* block) override;
    void FromMap(PersistData* record, int mapIndex) override;
    int MyAmountOfEditableSounds() const override { return 1; }
    KAV::ISndResource* MySoundResource(int i) const override { return i == 0 ? sound : nullptr; }
    void Despatch(int state, bool isTrigger) override;

    float nearRange = 0.0f, farRange = 0.0f;
    KAV::ISndResource* sound = nullptr;
    float volume = 1.0f;
    unsigned int playAtStart = 0;
    float delay = 0.0f;
    unsigned int playOnce = 0;

private:
    int Init();
    int WaitForTrigger();
    int Play();
    int FakeRemoveFromWorld();
};

class Sound_CameraSource : public ENTITYsentient {
public:
    // The camera source's range is fixed.
    static constexpr float kNear = 100.0f, kFar = 200.0f;
    // How far up the camera's own axis the source sits.
    static constexpr float kAbove = 20.0f;

    void FromSpawn(int parentId, SpawnData* block) override;
    void FromMap(PersistData* record, int mapIndex) override;
    int MyAmountOfEditableSounds() const override { return 1; }
    KAV::ISndResource* MySoundResource(int i) const override { return i == 0 ? sound : nullptr; }
    void Despatch(int state, bool isTrigger) override;

    KAV::ISndResource* sound = nullptr;
    float volume = 1.0f;
    unsigned int playAtStart = 0;
    float delay = 0.0f;
    unsigned int playOnce = 0;

private:
    int Init();
    int MaintainPosition();
    int WaitForTrigger();
    int Play();
    int FakeRemoveFromWorld();
};

// A room-reverb set laid out in the order of the listener's reverb
// properties.
struct ReverbSet {
    int room = 0;   // millibels
    int roomHF = 0; // millibels
    float roomRolloffFactor = 0.0f;
    float decayTime = 0.0f;
    float decayHFRatio = 0.0f;
    int reflections = 0; // millibels
    float reflectionsDelay = 0.0f;
    int reverb = 0; // millibels
    float reverbDelay = 0.0f;
    float diffusion = 0.0f;
    float density = 0.0f;
    float hfReference = 0.0f;
    int flags = 0;
};

class Sound_ReverbSource : public Entity {
public:
    void FromSpawn(int parentId, SpawnData* block) override;
    void FromMap(PersistData* record, int mapIndex) override;
    void InitialiseEntityMembers() override;
    void Run() override;

    // The room level in millibels at a distance from the centre (clamped to
    // -10000..0); the caller keeps the distance within the radius.
    int RoomLevelAt(float distance) const;
    // The set for a distance from the centre.
    ReverbSet SetAt(float distance) const;

    float unused = 0.0f;
    float radius = 0.0f;
    int room = 0, roomHF = 0; // hundredths of the millibel level
    float decayTime = 0.0f, decayHFRatio = 0.0f;
    int reflections = 0;
    float reflectionsDelay = 0.0f;
    int reverb = 0;
    float reverbDelay = 0.0f;
    float diffusion = 0.0f, density = 0.0f, hfReference = 0.0f;
    int flags = 0;
    int runState = 0;
    float inverseRadius = 0.0f;

    // The last set worked out (while the camera was within the radius) and
    // whether the camera was within it on the last run.
    ReverbSet lastSet{};
    bool holding = false;
};

extern EntityFactoryOf<Sound_PointSource> Sound_PointSourceFactoryBase;
extern EntityFactoryOf<Sound_CameraSource> Sound_CameraSourceFactoryBase;
extern EntityFactoryOf<Sound_ReverbSource> Sound_ReverbSourceFactoryBase;
