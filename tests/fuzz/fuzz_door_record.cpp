// The generic door's map record: any bytes as a record's instance data,
// read by the door's FromMap (the operable device's header and two flags,
// then the door's header, its two settings and the optional panel value).
#include <cstdint>
#include <vector>

#include "GameEntities/HEADERS/GenericDoor.h"
#include "tests/fuzz/quiet_print.h"
#include "tools/lib/EntWriter.h"
#include "world/PersistData.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QuietGamePrint();
    PersistData record;
    record.instanceData = data;
    record.instanceDataLength = static_cast<int>(size);
    auto* door = new ENTITYVEXAGenericDoor;
    if (!door) return 0;
    door->FromMap(&record, 0);
    delete door;
    return 0;
}

extern "C" void BrondelsFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
    tools::Bytes full;
    for (std::uint32_t w : {0x10u, 0u, 1u, 0x20u, 1u, 0u}) tools::AppendWord(full, w);
    seeds.push_back(full);
    seeds.push_back(tools::Bytes(full.begin(), full.begin() + 14));
    tools::Bytes panel = full;
    tools::AppendWord(panel, 1); // the door's own panel asked for
    seeds.push_back(panel);
}
