// The player's map data: any bytes as a record's instance data, read as its
// 32-byte block and the squad member ids that follow it.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "game/player/Player.h"
#include "tests/fuzz/quiet_print.h"
#include "tools/lib/DemoLevels.h"
#include "world/PersistData.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QuietGamePrint();
    PersistData record;
    record.instanceData = size ? data : nullptr;
    record.instanceDataLength = static_cast<int>(size);
    PlayerMapBlock block;
    std::vector<int> squad;
    ReadPlayerMapBlocks(&record, block, squad);
    if (block.PlayerNumber < 0 || block.PlayerNumber > 3) std::abort();
    if (static_cast<int>(squad.size()) > std::max(0, block.SquadCount)) std::abort();
    return 0;
}

extern "C" void BrondelsFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
    seeds.push_back(tools::PlayerMapRecordData(0));
    seeds.push_back(tools::PlayerMapRecordData(2, {41, 42}));
    seeds.push_back(tools::PlayerMapRecordData(5, {7, 8}));
    tools::Bytes shortBlock = tools::PlayerMapRecordData(1);
    shortBlock.resize(14);
    seeds.push_back(shortBlock);
}
