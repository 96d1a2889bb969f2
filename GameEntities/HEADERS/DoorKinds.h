// The door kinds levels place: thin strats over the generic door, each with
// its default model and its sounds, running the door logic once a frame.
#pragma once

#include "GameEntities/HEADERS/GenericDoor.h"

// The strat of every door kind: state 0 loads the default model (unless the
// map record gave one) and adds the kind's sounds; state 1 runs the door.
class DoorKind : public ENTITYVEXAGenericDoor {
public:
    void Despatch(int state, bool isTrigger) override;
    int MyAmountOfEditableSounds() const override { return 2; }
    KAV::ISndResource* MySoundResource(int i) const override;

    // The model loaded when the map record gives none.
    virtual const char* DefaultModel() const = 0;
    // Adds the kind's sounds to the door's lists.
    virtual void AddKindSounds() = 0;

protected:
    int Init();
    int DoNothing();
};

class GenericDoor : public DoorKind {
public:
    static constexpr const char* kDefaultModel =
        "AnimSkins\\SceneItems\\Doors\\DoubleDoors\\Hospital\\hospital-dbl-door-window.amf";
    void FromMap(PersistData* record, int mapIndex) override;
    int MyAmountOfEditableSounds() const override { return 9; }
    KAV::ISndResource* MySoundResource(int i) const override;
    const char* DefaultModel() const override { return kDefaultModel; }
    void AddKindSounds() override;

    KAV::ISndResource* PushSound1 = nullptr;
    KAV::ISndResource* PushSound2 = nullptr;
    KAV::ISndResource* PushSound3 = nullptr;
    KAV::ISndResource* KickSound1 = nullptr;
    KAV::ISndResource* KickSound2 = nullptr;
    KAV::ISndResource* KickSound3 = nullptr;
    KAV::ISndResource* CheckSound = nullptr;
};

class BlastDoors : public DoorKind {
public:
    static constexpr const char* kDefaultModel = "AnimSkins\\SceneItems\\Doors\\SlidingDoors\\blast-doors.amf";
    const char* DefaultModel() const override { return kDefaultModel; }
    void AddKindSounds() override;
};

class Underground46MDoor : public DoorKind {
public:
    static constexpr const char* kDefaultModel = "AnimSkins\\SceneItems\\Doors\\SlidingDoors\\Ugrnd-gate-4.6M.amf";
    const char* DefaultModel() const override { return kDefaultModel; }
    void AddKindSounds() override;
};

class Underground6MDoor : public DoorKind {
public:
    static constexpr const char* kDefaultModel = "AnimSkins\\SceneItems\\Doors\\SlidingDoors\\Ugrnd-gate-6M.amf";
    const char* DefaultModel() const override { return kDefaultModel; }
    void AddKindSounds() override;
};

class UndergroundSpecialDoor : public DoorKind {
public:
    static constexpr const char* kDefaultModel = "AnimSkins\\SceneItems\\Doors\\SpecialDoors\\Ugrnd-gate01.amf";
    const char* DefaultModel() const override { return kDefaultModel; }
    void AddKindSounds() override;
};

extern EntityFactoryOf<GenericDoor> GenericDoorFactoryBase;
extern EntityFactoryOf<BlastDoors> BlastDoorsFactoryBase;
extern EntityFactoryOf<Underground46MDoor> Underground46MDoorFactoryBase;
extern EntityFactoryOf<Underground6MDoor> Underground6MDoorFactoryBase;
extern EntityFactoryOf<UndergroundSpecialDoor> UndergroundSpecialDoorFactoryBase;
