// The mission entities' map records: the first byte picks the class
// (objective, counter, timer, spawn point, teleport, restart point, the
// environment script, the cutscenes, the machinery, the fuse box, the gas
// leak, the dish, the charge, the five multiplayer props), the rest is the
// record's instance data, read by that class's FromMap.
#include <cstdint>
#include <vector>

#include "GameEntities/HEADERS/Countdown.h"
#include "GameEntities/HEADERS/Cutscene.h"
#include "GameEntities/HEADERS/EnvScriptPlay.h"
#include "GameEntities/HEADERS/GenericObjective.h"
#include "GameEntities/HEADERS/Hazards.h"
#include "GameEntities/HEADERS/Machinery.h"
#include "GameEntities/HEADERS/MultiplayerProps.h"
#include "GameEntities/HEADERS/PlayerPoints.h"
#include "GameEntities/HEADERS/RestartPoint.h"
#include "GameEntities/HEADERS/SatelliteDish.h"
#include "tests/fuzz/quiet_print.h"
#include "tools/lib/DemoLevels.h"
#include "tools/lib/EntWriter.h"
#include "tools/lib/MissionProps.h"
#include "world/PersistData.h"

namespace {

// The position of a name in this table is the class number used throughout: the target takes it
// from byte 0 of the input, MakeMissionEntityForFuzz turns it into an object, and the seed builder
// writes it in front of each record. The target then lets the new entity read the remaining bytes
// through FromMap and deletes it. The table and the switch must therefore keep the same order, or
// a seed would be read by the wrong class.
const char* const kMissionFuzzClasses[] = {
    "GenericObjective", "CountdownCounter",  "CountdownTimer",  "PlayerSpawnPoint", "PlayerTeleport",
    "RestartPoint",     "EnvScriptPlay",     "OperatableCutscene", "OperatableCutsceneOverlay", "BankHeistCopter",
    "DocksCrane",       "CoopWarehouseCrane", "FuseBox",        "GasLeak",          "SatelliteDish",
    "Explosives",       "DM_GrenadePickup",  "DM_HealthPoint",  "HTB_Baby",         "KOTH_Hill",
    "STF_Flag"};
// Taken from the table itself, so a name added there widens the range of the modulo and of the
// seed search; the switch needs a matching case.
constexpr int kMissionFuzzClassCount = sizeof kMissionFuzzClasses / sizeof kMissionFuzzClasses[0];

// Returns a new entity that the caller must delete. The cases follow the table's order: 12 is
// "FuseBox" in both.
Entity* MakeMissionEntityForFuzz(int kind) {
    switch (kind) {
    case 0: return new GenericObjective;
    case 1: return new CountdownCounter;
    case 2: return new CountdownTimer;
    case 3: return new PlayerSpawnPoint;
    case 4: return new PlayerTeleport;
    case 5: return new RestartPoint;
    case 6: return new EnvScriptPlay;
    case 7: return new OperatableCutscene;
    case 8: return new OperatableCutsceneOverlay;
    case 9: return new BankHeistCopter;
    case 10: return new DocksCrane;
    case 11: return new CoopWarehouseCrane;
    case 12: return new FuseBox;
    case 13: return new GasLeak;
    case 14: return new SatelliteDish;
    case 15: return new Explosives;
    case 16: return new DM_GrenadePickup;
    case 17: return new DM_HealthPoint;
    case 18: return new HTB_Baby;
    case 19: return new KOTH_Hill;
    // Stands for 20, the last index of the table. A class added after it needs this one to become
    // a numbered case, or the new number would also make an STF_Flag.
    default: return new STF_Flag;
    }
}

// Compares each entity's class id with the id of every name in the table and adds a seed for each
// match. Entities of classes outside the table add nothing.
void AddMissionFuzzSeeds(const std::vector<tools::EntEntity>& entities, std::vector<std::vector<uint8_t>>& seeds) {
    for (const tools::EntEntity& e : entities)
        for (int k = 0; k < kMissionFuzzClassCount; ++k)
            if (e.classId == EntityClassIDFromName(kMissionFuzzClasses[k])) {
                // The index goes in as the first byte, so a FuseBox record starts with 12, and 12
                // % 21 picks FuseBox again when the seed is run.
                std::vector<uint8_t> seed{static_cast<uint8_t>(k)};
                seed.insert(seed.end(), e.instanceData.begin(), e.instanceData.end());
                seeds.push_back(seed);
            }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QuietGamePrint();
    if (size < 1) return 0;
    PersistData record;
    record.instanceData = data + 1;
    // The class byte is not part of the record; an input of one byte gives a record of length
    // zero.
    record.instanceDataLength = static_cast<int>(size - 1);
    // The table has two entries, so an index of 2 or more taken from the data lies outside it.
    record.fixups = {"a.wav", ""};
    // The modulo makes every byte value usable: with 21 classes, 22 picks class 1, the
    // CountdownCounter.
    Entity* e = MakeMissionEntityForFuzz(data[0] % kMissionFuzzClassCount);
    if (!e) return 0;
    e->FromMap(&record, 0);
    // Deleted through the Entity pointer, whichever class was made.
    delete e;
    return 0;
}

extern "C" void BrondelsFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
    // Every mission record of 7-02 and of the multiplayer props, behind its
    // class's byte.
    AddMissionFuzzSeeds(tools::DemoLevel702().entities, seeds);
    // The same class numbers serve both sets, so the two calls can share one seed list.
    AddMissionFuzzSeeds(tools::DemoLevel4001MissionEntities(), seeds);
}
