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
#include "tests/fuzz/quiet_print.h"
#include "tools/lib/EntWriter.h"
#include "world/PersistData.h"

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

std::vector<uint8_t> BlastSeed(int kind, std::initializer_list<std::uint32_t> words) {
    tools::Bytes b;
    tools::AppendWord(b, 0x4f50);
    for (std::uint32_t w : words) tools::AppendWord(b, w);
    std::vector<uint8_t> seed{static_cast<uint8_t>(kind)};
    seed.insert(seed.end(), b.begin(), b.end());
    return seed;
}

std::uint32_t FloatWord(float f) {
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
    Entity* e = MakeBlastForFuzz(data[0] % kBlastFuzzClassCount);
    if (!e) return 0;
    e->FromMap(&record, 0);
    delete e;
    return 0;
}

extern "C" void BrondelsFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
    const std::uint32_t one = FloatWord(1.0f), r500 = FloatWord(500.0f);
    seeds.push_back(BlastSeed(0, {4, FloatWord(0.5f), 0, r500, 3, 0}));
    seeds.push_back(BlastSeed(1, {FloatWord(1000.0f)}));
    seeds.push_back(BlastSeed(2, {FloatWord(200.0f), r500}));
    seeds.push_back(BlastSeed(3, {27, 0x800, 0, FloatWord(350.0f), FloatWord(31.0f), 0, one}));
    seeds.push_back(BlastSeed(4, {FloatWord(0.2f), FloatWord(2048.0f), FloatWord(128.0f), FloatWord(2.0f),
                                  FloatWord(-1.0f), FloatWord(2.0f), FloatWord(1.5f), one, FloatWord(0.5f),
                                  FloatWord(0.25f), 0, 0, 0, FloatWord(0.5f)}));
    seeds.push_back(BlastSeed(5, {FloatWord(100.0f), FloatWord(50.0f), FloatWord(100.0f), 2}));
    // A fitting naming two light ids, its raw block holding them.
    seeds.push_back(BlastSeed(6, {2, FloatWord(50.0f), 0, 3, FloatWord(2.0f), 0, 8, 4, 9}));
    seeds.push_back(BlastSeed(6, {7, FloatWord(50.0f), 1, 0, 0, 0, 4, 4}));
}
