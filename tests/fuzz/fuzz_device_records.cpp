// The devices' map records: the first byte picks the class (button,
// hold-down button, refinery console, junction box, mine, EMP bomb, generic
// bomb, underground bomb, train, surveillance camera with its watched list,
// surveillance console with its camera and junction-box lists), the rest is
// the record's instance data, read by that class's FromMap.
#include <cstdint>
#include <vector>

#include "GameEntities/HEADERS/Bombs.h"
#include "GameEntities/HEADERS/Buttons.h"
#include "GameEntities/HEADERS/CCTVCamera.h"
#include "GameEntities/HEADERS/CCTVControlConsole.h"
#include "GameEntities/HEADERS/CctvJunctionBox.h"
#include "GameEntities/HEADERS/MotionDetectorMine.h"
#include "GameEntities/HEADERS/UndergroundTrain.h"
#include "tests/fuzz/quiet_print.h"
#include "tools/lib/DemoLevels.h"
#include "tools/lib/EntWriter.h"
#include "world/PersistData.h"

namespace {

const char* const kDeviceFuzzClasses[] = {"GenericButton",   "HoldDownButton", "RefineryControlConsole",
                                          "CctvJunctionBox", "MotionDetectorMine", "EmpBomb",
                                          "GenericBomb",     "UndergroundBomb",   "UndergroundTrain",
                                          "CCTVCamera",      "CCTVControlConsole"};
constexpr int kDeviceFuzzClassCount = sizeof kDeviceFuzzClasses / sizeof kDeviceFuzzClasses[0];

Entity* MakeDeviceForFuzz(int kind) {
    switch (kind) {
    case 0: return new GenericButton;
    case 1: return new HoldDownButton;
    case 2: return new RefineryControlConsole;
    case 3: return new CctvJunctionBox;
    case 4: return new MotionDetectorMine;
    case 5: return new EmpBomb;
    case 6: return new GenericBomb;
    case 7: return new UndergroundBomb;
    case 8: return new UndergroundTrain;
    case 9: return new CCTVCamera;
    default: return new CCTVControlConsole;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QuietGamePrint();
    if (size < 1) return 0;
    PersistData record;
    record.instanceData = data + 1;
    record.instanceDataLength = static_cast<int>(size - 1);
    record.fixups = {"a.wav", ""};
    Entity* e = MakeDeviceForFuzz(data[0] % kDeviceFuzzClassCount);
    if (!e) return 0;
    e->FromMap(&record, 0);
    delete e;
    return 0;
}

extern "C" void BrondelsFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
    // Every device record of the devices level, behind its class's byte.
    const tools::EntMap m = tools::DemoLevel105();
    for (const tools::EntEntity& e : m.entities)
        for (int k = 0; k < kDeviceFuzzClassCount; ++k)
            if (e.classId == EntityClassIDFromName(kDeviceFuzzClasses[k])) {
                std::vector<uint8_t> seed{static_cast<uint8_t>(k)};
                seed.insert(seed.end(), e.instanceData.begin(), e.instanceData.end());
                seeds.push_back(seed);
            }
}
