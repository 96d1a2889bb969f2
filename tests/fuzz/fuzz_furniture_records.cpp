// The map records of the furniture: the first byte picks the class (car
// part, alarm speaker, crate, cup, vending machine, generic destructible,
// glass pane), the rest is the record's instance data, read by that class's
// FromMap (the speaker's and crate's sound indexes may name no string).
#include <cstdint>
#include <vector>

#include "GameEntities/HEADERS/Cars.h"
#include "GameEntities/HEADERS/Destructibles.h"
#include "GameEntities/HEADERS/GlassPane.h"
#include "tests/fuzz/map_record_fuzz.h"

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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return FuzzMapRecord(data, size, kFurnitureFuzzClassCount, MakeFurnitureForFuzz);
}

extern "C" void BrondelsFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
    const std::uint32_t none = 0xffffffffu;
    seeds.push_back(MapRecordSeed(0, {1, 1}));
    seeds.push_back(MapRecordSeed(0, {7, 0}));
    // The speaker: sound index (out of range here), ranges, three links.
    seeds.push_back(MapRecordSeed(1, {5, MapRecordFloatWord(200.0f), MapRecordFloatWord(2000.0f), 0, 1, 0, 2, 0,
                                      none}));
    // The crate: four links and six sound indexes, some far out of range.
    seeds.push_back(MapRecordSeed(2, {0, 3, 0, 4, 0, 5, 0, 6, 0, 1, 2, 0x7fffffffu, none, 9}));
    seeds.push_back(MapRecordSeed(3, {0}));
    seeds.push_back(MapRecordSeed(3, {1}));
    seeds.push_back(MapRecordSeed(4, {0, 7}));
    seeds.push_back(MapRecordSeed(5, {MapRecordFloatWord(200.0f), 0, 8}));
    seeds.push_back(MapRecordSeed(6, {MapRecordFloatWord(100.0f), MapRecordFloatWord(100.0f), MapRecordFloatWord(150.0f),
                                      MapRecordFloatWord(150.0f), 0, MapRecordFloatWord(-20.0f), 1, 0, none}));
}
