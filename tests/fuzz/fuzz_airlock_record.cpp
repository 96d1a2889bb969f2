// The airlock's map records: any bytes as a record's instance data, read by
// the airlock door's FromMap (its field block and its link block) and, from
// the same bytes, by the wheel's (the operable device's level, its count
// block and its door block).
#include <cstdint>
#include <vector>

#include "GameEntities/HEADERS/Airlock.h"
#include "tests/fuzz/quiet_print.h"
#include "tools/lib/EntWriter.h"
#include "world/PersistData.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QuietGamePrint();
    PersistData record;
    record.instanceData = data;
    record.instanceDataLength = static_cast<int>(size);
    auto* door = new AirlockDoor;
    if (!door) return 0;
    door->FromMap(&record, 0);
    delete door;
    record.RewindInstanceData();
    auto* wheel = new AirlockDoorHandle;
    if (!wheel) return 0;
    wheel->FromMap(&record, 0);
    delete wheel;
    return 0;
}

extern "C" void BrondelsFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
    // The door: a 32-byte field block linking two doors, then the links.
    tools::Bytes door;
    auto w = [](tools::Bytes& b, std::uint32_t x) { tools::AppendWord(b, x); };
    w(door, 32);
    for (std::uint32_t x : {0u, 0xFFFFFFFFu, 0u, 0xFFFFFFFFu, 2u}) w(door, x);
    tools::AppendFloat(door, 200.0f);
    tools::AppendFloat(door, 150.0f);
    tools::AppendFloat(door, 3.0f);
    w(door, 8);
    w(door, 3);
    w(door, 4);
    seeds.push_back(door);
    seeds.push_back(tools::Bytes(door.begin(), door.begin() + 24)); // a short field block
    // The wheel: the operable device, its count and its doors.
    tools::Bytes wheel;
    for (std::uint32_t x : {0x4f50u, 1u, 1u, 4u, 2u, 8u, 5u, 6u}) w(wheel, x);
    seeds.push_back(wheel);
}
