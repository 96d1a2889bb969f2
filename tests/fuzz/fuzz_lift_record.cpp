// The lift's map record: any bytes as a record's instance data, read by the
// lift's FromMap (start position, five sound indices, two event links, the
// slave count and its block).
#include <cstdint>
#include <vector>

#include "GameEntities/HEADERS/Lift.h"
#include "tests/fuzz/quiet_print.h"
#include "tools/lib/EntWriter.h"
#include "world/PersistData.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QuietGamePrint();
    PersistData record;
    record.instanceData = data;
    record.instanceDataLength = static_cast<int>(size);
    auto* lift = new Lift;
    if (!lift) return 0;
    lift->FromMap(&record, 0);
    delete lift;
    return 0;
}

extern "C" void BrondelsFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
    tools::Bytes lift;
    for (std::uint32_t x : {0x4c49u, 1u, 0u, 1u, 2u, 3u, 4u, 0u, 0xFFFFFFFFu, 0u, 0xFFFFFFFFu, 2u, 8u, 9u, 10u})
        tools::AppendWord(lift, x);
    seeds.push_back(lift);
    tools::Bytes many = lift;
    many[4 * 11] = 200; // 200 slaves for a block of two
    seeds.push_back(many);
}
