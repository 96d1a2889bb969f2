// The generic door's map record: any bytes as a record's instance data,
// read by the GenericDoor kind's FromMap (the operable device's header and
// two flags, the door's header, its 26 values and device block, then the
// kind's header and seven sound indices).
#include <cstdint>
#include <vector>

#include "GameEntities/HEADERS/DoorKinds.h"
#include "tests/fuzz/quiet_print.h"
#include "tools/lib/EntWriter.h"
#include "world/PersistData.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QuietGamePrint();
    PersistData record;
    record.instanceData = data;
    record.instanceDataLength = static_cast<int>(size);
    auto* door = new GenericDoor;
    if (!door) return 0;
    door->FromMap(&record, 0);
    delete door;
    return 0;
}

extern "C" void BrondelsFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
    tools::Bytes full;
    auto w = [&full](std::uint32_t x) { tools::AppendWord(full, x); };
    for (std::uint32_t x : {0x10u, 1u, 1u, 0x20u, 0u, 0u, 0u, 1u, 0u, 7u, 1u, 0u, 0xFFFFFFFFu, 0xFFFFFFFFu}) w(x);
    for (int k = 0; k < 6; ++k) {
        w(0);
        w(0xFFFFFFFFu);
    }
    // Breachable .. Sliding, two devices in the block.
    for (std::uint32_t x : {1u, 1u, 1u, 0x40000000u, 0u, 2u, 1u, 1u, 1u, 0u}) w(x);
    w(8);
    w(3);
    w(4);
    w(0x4744);
    for (int k = 0; k < 7; ++k) w(k);
    seeds.push_back(full);
    seeds.push_back(tools::Bytes(full.begin(), full.begin() + 14));
    tools::Bytes shortBlock = full;
    shortBlock[4 * 31] = 9; // nine devices for a block of two
    seeds.push_back(shortBlock);
}
