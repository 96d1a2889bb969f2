// Spawn blocks: any sequence of writes and reads stays inside the block.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Components/EntityLibs/SpawnData.h"
#include "core/DbgPrint.h"
#include "tests/fuzz/quiet_print.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QuietGamePrint();
    if (size < 2) return 0;
    SpawnData block;
    if (!block.MakeSpawnData(static_cast<int>(data[0]) * 4 + data[1] % 4)) return 0;
    // Each following byte is one operation; its values are the next bytes.
    std::size_t at = 2;
    auto word = [&]() {
        std::uint32_t w = 0;
        for (int i = 0; i < 4 && at < size; ++i) w |= static_cast<std::uint32_t>(data[at++]) << (8 * i);
        return w;
    };
    while (at < size) {
        const std::uint8_t op = data[at++];
        switch (op % 10) {
        case 0: block.SetSpawnBlockINT(static_cast<int>(word())); break;
        case 1: block.SetSpawnBlockBOOL(word()); break;
        case 2: {
            std::uint32_t w = word();
            float f;
            std::memcpy(&f, &w, sizeof f);
            block.SetSpawnBlockFLOAT(f);
            break;
        }
        case 3: block.SetSpawnBlockVECTOR({1.0f, static_cast<float>(word()), -2.0f}); break;
        case 4: block.SetSpawnBlockEFFECT({static_cast<int>(word()), static_cast<int>(word())}); break;
        case 5: block.ReadSpawnBlockINT(); break;
        case 6: block.ReadSpawnBlockBOOL(); break;
        case 7: block.ReadSpawnBlockFLOAT(); break;
        case 8: block.ReadSpawnBlockVECTOR(); break;
        default: block.ReadSpawnBlockEFFECT(); break;
        }
    }
    return 0;
}

extern "C" void BrondelsFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
    // A block of 15 words written INT, BOOL, FLOAT, VECTOR, EFFECT and read back.
    seeds.push_back({15, 0, 0, 7, 0, 0, 0, 1, 1, 0, 0, 0, 2, 0, 0, 128, 63, 3, 9, 0, 0, 0, 4, 7, 0, 0, 0, 255, 255,
                     255, 255, 5, 6, 7, 8, 9, 9});
    seeds.push_back({2, 0, 3, 1, 1, 1, 1, 8, 8});
}
