// The map records of the furniture: the first byte picks the class (car
// part, alarm speaker, crate, cup, vending machine, generic destructible,
// glass pane), the rest is the record's instance data, read by that class's
// FromMap (the speaker's and crate's sound indexes may name no string).
#include <cstdint>
#include <vector>

#include "GameEntities/HEADERS/Cars.h"
#include "GameEntities/HEADERS/Destructibles.h"
#include "GameEntities/HEADERS/GlassPane.h"
#include "tests/fuzz/quiet_print.h"
#include "tools/lib/EntWriter.h"
#include "world/PersistData.h"

namespace {

constexpr int kFurnitureFuzzClassCount = 7;

Entity* MakeFurnitureForFuzz(int kind) {
    switch (kind) {
    case 0:
        return new CarComponent;
    case 1:
        return new AlarmSpeaker;
    case 2:
        return new Crate;
    case 3:
        return new DestructableCup;
    case 4:
        return new DestructableVendingMachine;
    case 5:
        return new GenericDestructable;
    default:
        return new GlassPane;
    }
}

std::vector<uint8_t> FurnitureSeed(int kind, std::initializer_list<std::uint32_t> words) {
    tools::Bytes b;
    tools::AppendWord(b, 0x4f50);
    for (std::uint32_t w : words) tools::AppendWord(b, w);
    std::vector<uint8_t> seed{static_cast<uint8_t>(kind)};
    seed.insert(seed.end(), b.begin(), b.end());
    return seed;
}

std::uint32_t FurnitureFloatWord(float f) {
    tools::Bytes b;
    tools::AppendFloat(b, f);
    return static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
           static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QuietGamePrint();
    if (size < 1) return 0;
    PersistData record;
    record.instanceData = data + 1;
    record.instanceDataLength = static_cast<int>(size - 1);
    Entity* e = MakeFurnitureForFuzz(data[0] % kFurnitureFuzzClassCount);
    if (!e) return 0;
    e->FromMap(&record, 0);
    delete e;
    return 0;
}

extern "C" void BrondelsFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
    const std::uint32_t none = 0xffffffffu;
    seeds.push_back(FurnitureSeed(0, {1, 1}));
    seeds.push_back(FurnitureSeed(0, {7, 0}));
    // The speaker: sound index (out of range here), ranges, three links.
    seeds.push_back(FurnitureSeed(1, {5, FurnitureFloatWord(200.0f), FurnitureFloatWord(2000.0f), 0, 1, 0, 2, 0,
                                      none}));
    // The crate: four links and six sound indexes, some far out of range.
    seeds.push_back(FurnitureSeed(2, {0, 3, 0, 4, 0, 5, 0, 6, 0, 1, 2, 0x7fffffffu, none, 9}));
    seeds.push_back(FurnitureSeed(3, {0}));
    seeds.push_back(FurnitureSeed(3, {1}));
    seeds.push_back(FurnitureSeed(4, {0, 7}));
    seeds.push_back(FurnitureSeed(5, {FurnitureFloatWord(200.0f), 0, 8}));
    seeds.push_back(FurnitureSeed(6, {FurnitureFloatWord(100.0f), FurnitureFloatWord(100.0f), FurnitureFloatWord(150.0f),
                                      FurnitureFloatWord(150.0f), 0, FurnitureFloatWord(-20.0f), 1, 0, none}));
}
