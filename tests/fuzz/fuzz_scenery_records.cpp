// The scenery and ambient emitters' map records: the first byte picks the
// class (smoke, sparks and water emitters, the leaf, the dummy object, the
// animated scenery, the fogger, the random-cycle scenery, the togglable
// model, the rumble), the rest is the record's instance data, read by that
// class's FromMap.
#include <cstdint>
#include <vector>

#include "GameEntities/HEADERS/AmbientEmitters.h"
#include "GameEntities/HEADERS/Scenery.h"
#include "GameEntities/HEADERS/SceneryItems.h"
#include "tests/fuzz/quiet_print.h"
#include "tools/lib/DemoLevel801.h"
#include "tools/lib/EntWriter.h"
#include "tools/lib/SceneryProps.h"
#include "world/PersistData.h"

namespace {

const char* const kSceneryFuzzClasses[] = {"SimpleSmokeEmitter",     "SimpleSparksEmitter",
                                           "SimpleWaterEmitter",     "SpinningDebris",
                                           "DummyObject",            "GenericAnimatedScenery",
                                           "Fogger",                 "GenericRandomCycleScenery",
                                           "TogglableModel",         "EnvRumble"};
constexpr int kSceneryFuzzClassCount = sizeof kSceneryFuzzClasses / sizeof kSceneryFuzzClasses[0];

Entity* MakeSceneryEntityForFuzz(int kind) {
    switch (kind) {
    case 0: return new SimpleSmokeEmitter;
    case 1: return new SimpleSparksEmitter;
    case 2: return new SimpleWaterEmitter;
    case 3: return new SpinningDebris;
    case 4: return new DummyObject;
    case 5: return new GenericAnimatedScenery;
    case 6: return new Fogger;
    case 7: return new GenericRandomCycleScenery;
    case 8: return new TogglableModel;
    default: return new EnvRumble;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QuietGamePrint();
    if (size < 1) return 0;
    PersistData record;
    record.instanceData = data + 1;
    record.instanceDataLength = static_cast<int>(size - 1);
    Entity* e = MakeSceneryEntityForFuzz(data[0] % kSceneryFuzzClassCount);
    if (!e) return 0;
    e->FromMap(&record, 0);
    // What the records feed on: the emitters' particle blocks and the fog's
    // weight must come out of any values without a fault.
    PolynomialBlock block;
    if (auto* smoke = dynamic_cast<SimpleSmokeEmitter*>(e)) smoke->MakeBlock(block);
    if (auto* sparks = dynamic_cast<SimpleSparksEmitter*>(e)) sparks->MakeBlock(block);
    if (auto* fogger = dynamic_cast<Fogger*>(e)) {
        fogger->Weight(0.0f);
        fogger->Weight(fogger->InnerRadius);
        fogger->Weight(fogger->OuterRadius);
    }
    delete e;
    return 0;
}

extern "C" void BrondelsFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
    // Every scenery record of 8-01, behind its class's byte.
    for (const tools::EntEntity& e : tools::DemoLevel801().entities)
        for (int k = 0; k < kSceneryFuzzClassCount; ++k)
            if (e.classId == EntityClassIDFromName(kSceneryFuzzClasses[k])) {
                std::vector<uint8_t> seed{static_cast<uint8_t>(k)};
                seed.insert(seed.end(), e.instanceData.begin(), e.instanceData.end());
                seeds.push_back(seed);
            }
}
