// Fuzzes the camera entity's map blocks: the 40-byte parameter block and the
// member ids behind it.
#include <cstdint>
#include <vector>

#include "GameEntities/HEADERS/Camera.h"
#include "tools/lib/EntWriter.h"
#include "world/PersistData.h"

// Feeds the reader a record holding exactly the input's bytes. The copy into a vector keeps the
// allocation no larger than the input, and an empty input becomes a null pointer with length 0.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    PersistData record;
    std::vector<unsigned char> bytes(data, data + size);
    record.instanceData = bytes.empty() ? nullptr : bytes.data();
    record.instanceDataLength = static_cast<int>(bytes.size());
    CameraParameterBlock block;
    std::vector<int> members;
    ReadCameraMapBlocks(&record, block, members);
    // The reader may not hand back more ids than the block's count states: a count of 1 with two
    // ids traps, a count of 3 with two passes. A negative count is exempt.
    if (block.MemberCount < static_cast<int>(members.size()) && block.MemberCount >= 0) __builtin_trap();
    return 0;
}

extern "C" void BrondelsFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
    for (int count : {0, 1, 3, -2}) {
        tools::Bytes block;
        for (float f : {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 100.0f, 0.0f, 0.2f}) tools::AppendFloat(block, f);
        // Nine floats and this count make the block 9 * 4 + 4 = 40 bytes, the size written ahead
        // of it below.
        tools::AppendWord(block, static_cast<std::uint32_t>(count));
        tools::Bytes record;
        tools::AppendWord(record, static_cast<std::uint32_t>(block.size()));
        record.insert(record.end(), block.begin(), block.end());
        // The byte size of the two ids that follow, 2 * 4.
        tools::AppendWord(record, 8);
        tools::AppendWord(record, 4);
        tools::AppendWord(record, 9);
        seeds.push_back(record);
        // The whole record is 4 + 40 + 4 + 8 = 56 bytes; cutting it at 30 ends it inside the
        // parameter block, 26 bytes in.
        seeds.push_back(std::vector<uint8_t>(record.begin(), record.begin() + 30));
    }
}
