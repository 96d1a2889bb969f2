// The character switch's map record: any bytes as a record's instance data,
// read by the switch's FromMap (type, counts, event links, fades, fade time,
// then the linked-entity and exit-flag blocks).
#include <cstdint>
#include <vector>

#include "GameEntities/HEADERS/MainPlayerSwitch.h"
#include "tests/fuzz/quiet_print.h"
#include "tools/lib/DemoLevels.h"
#include "tools/lib/EntWriter.h"
#include "world/PersistData.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QuietGamePrint();
    PersistData record;
    record.instanceData = data;
    record.instanceDataLength = static_cast<int>(size);
    auto* sw = new MainPlayerSwitch;
    if (!sw) return 0;
    sw->FromMap(&record, 0);
    delete sw;
    return 0;
}

extern "C" void BrondelsFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
    // The demo level's switch, and the same with counts past its block.
    for (const tools::EntEntity& e : tools::DemoLevel107().entities) {
        if (e.instanceName != "Switch") continue;
        seeds.push_back(e.instanceData);
        tools::Bytes many = e.instanceData;
        many[4 * 2] = 3;   // three linked entities, no block for them
        many[4 * 7] = 200; // 200 exit flags for a block of one
        seeds.push_back(many);
    }
}
