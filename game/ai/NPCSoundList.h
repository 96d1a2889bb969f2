// The level's NPC sound list: an entity a level places to replace the four
// refusal lines of one sound row with its own recordings. Its strat
// registers it in gpLevelNPCSoundList (slot list number - 1) once and then
// does nothing. A list leaving the world takes itself out of its slot, and
// every level start empties the registry, so no slot outlives its list.
#pragma once

#include "Components/EntityLibs/EntityFactory.h"
#include "Components/EntityLibs/Sentient.h"

namespace KAV {
class ISndResource;
}

class NPCSoundList : public ENTITYsentient {
public:
    NPCSoundList() = default;
    ~NPCSoundList() override;

    // After the sentient's record: a header, the list number and four fix-up
    // string indices naming the sound files of refusal lines 0 to 3.
    void FromMap(PersistData* record, int mapIndex) override;
    // After the sentient's block: five INTs, read and ignored. A spawned
    // list keeps no sounds and is not registered (integers from spawn data
    // are not sound handles).
    void FromSpawn(int parentId, SpawnData* block) override;
    void RemoveMeFromWorld(bool fromOwnBehaviour) override;
    int MyAmountOfEditableSounds() const override { return 4; }
    KAV::ISndResource* MySoundResource(int i) const override;
    void Despatch(int state, bool isTrigger) override;

    // Stores this list in its slot, replacing any earlier list of that row.
    void SetGlobalSoundList();
    // The registry slot of a list number: n - 1 for 1 to 5, else 0.
    static int SlotOf(int listNumber);
    // Empties every slot (level start).
    static void ClearRegistry();

    int listNumber = 0;
    KAV::ISndResource* noComply[4] = {nullptr, nullptr, nullptr, nullptr};
    bool spawned = false;

private:
    int Init();
    int MainLoop();
    // Takes this list out of its slot when it still holds it.
    void LeaveSlot();
};

// The "NPCSoundList" factory of the game's table.
extern EntityFactoryOf<NPCSoundList> NPCSoundListFactoryBase;
