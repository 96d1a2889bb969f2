// The map records of the blasts and lights: the first byte picks the class
// (explosion, pulse, shaped charge, gas sphere, light flash, light-fitting
// trigger, light fitting with its raw block of light ids), the rest is the
// record's instance data, read by that class's FromMap.
#include <cstdint>
#include <vector>

#include "GameEntities/HEADERS/Explosion.h"
#include "GameEntities/HEADERS/LightFitting.h"
#include "GameEntities/HEADERS/LightFlash.h"
#include "GameEntities/HEADERS/SphereCollisionable.h"
#include "tests/fuzz/map_record_fuzz.h"

namespace {

constexpr int kBlastFuzzClassCount = 7;

Entity* MakeBlastForFuzz(int kind) {
    switch (kind) {
    case 0:
        return new Explosion;
    case 1:
        return new EmpExplosion;
    case 2:
        return new ShapedChargeExplosion;
    case 3:
        return new SphereCollisionable;
    case 4:
        return new LightFlash;
    case 5:
        return new LightFittingTrigger;
    default:
        return new LightFitting;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return FuzzMapRecord(data, size, kBlastFuzzClassCount, MakeBlastForFuzz);
}

extern "C" void BrondelsFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
    const std::uint32_t one = MapRecordFloatWord(1.0f), r500 = MapRecordFloatWord(500.0f);
    seeds.push_back(MapRecordSeed(0, {4, MapRecordFloatWord(0.5f), 0, r500, 3, 0}));
    seeds.push_back(MapRecordSeed(1, {MapRecordFloatWord(1000.0f)}));
    seeds.push_back(MapRecordSeed(2, {MapRecordFloatWord(200.0f), r500}));
    seeds.push_back(MapRecordSeed(3, {27, 0x800, 0, MapRecordFloatWord(350.0f), MapRecordFloatWord(31.0f), 0, one}));
    seeds.push_back(MapRecordSeed(4, {MapRecordFloatWord(0.2f), MapRecordFloatWord(2048.0f), MapRecordFloatWord(128.0f), MapRecordFloatWord(2.0f),
                                  MapRecordFloatWord(-1.0f), MapRecordFloatWord(2.0f), MapRecordFloatWord(1.5f), one, MapRecordFloatWord(0.5f),
                                  MapRecordFloatWord(0.25f), 0, 0, 0, MapRecordFloatWord(0.5f)}));
    seeds.push_back(MapRecordSeed(5, {MapRecordFloatWord(100.0f), MapRecordFloatWord(50.0f), MapRecordFloatWord(100.0f), 2}));
    // A fitting naming two light ids, its raw block holding them.
    seeds.push_back(MapRecordSeed(6, {2, MapRecordFloatWord(50.0f), 0, 3, MapRecordFloatWord(2.0f), 0, 8, 4, 9}));
    seeds.push_back(MapRecordSeed(6, {7, MapRecordFloatWord(50.0f), 1, 0, 0, 0, 4, 4}));
}
