// The breaching charge stuck on a door by the player or the tech agent (or
// placed in a level): it lines itself up with its door, waits, plays its
// blast sound, spawns the shaped-charge blast, tells the door it has been
// breached, registers EVT_DOOR_BREACHED and removes itself once its sound
// has ended. It cannot be defused.
#pragma once

#include "Components/EntityLibs/EntityFactory.h"
#include "Components/EntityLibs/Sentient.h"

namespace KAV {
class ISndResource;
}

constexpr int EVT_DOOR_BREACHED = 0xc0200;

class BreachCharge : public ENTITYsentient {
public:
    static constexpr const char* kModel = "SCENEITEMS\\BREACHCHARGE\\BREACHING-CHARGE-LO.AMF";
    static constexpr float kSetUpTime = 0.4f;
    static constexpr float kCountdown = 2.0f;
    static constexpr float kSoundLead = 1.0f;

    ~BreachCharge() override;
    void FromSpawn(int parentId, SpawnData* block) override;
    void FromMap(PersistData* record, int mapIndex) override;
    void InitialiseEntityMembers() override;
    void RemoveMeFromWorld(bool fromOwnThread) override;
    void Despatch(int state, bool isTrigger) override;

    // Lines the charge up with its door: R x C, R the door's rotation.
    void AlignWith(const MathLib::Matrix& door);
    // Spawns the blast; returns 1.
    int DoExplo();

    int DoorID = -1;
    KAV::ISndResource* BlastSound = nullptr;
    KAV::ISndResource* PlacedSound = nullptr;
    bool aligned = false;
    int blastSpawned = -1; // the blast entity's id, -1 none

private:
    // Waits n seconds of world time; false when a state was forced.
    bool Wait(float seconds);
    int Init();
    int MainLoop();
    int forced = -1;
};

extern EntityFactoryOf<BreachCharge> BreachChargeFactoryBase;
