// The map records of placed things no other target reads: the first byte
// picks the class (the three potted plants, the telephone, the projectile,
// the rectangle, the breaching charge, the generic and blast doors, the
// zoom camera, the courtyard's control panel, the third-person body), the
// rest is the record's instance data, read by that class's FromMap.
#include <cstdint>
#include <vector>

#include "GameEntities/HEADERS/BreachCharge.h"
#include "GameEntities/HEADERS/DoorKinds.h"
#include "GameEntities/HEADERS/HKSL9SDCamera.h"
#include "GameEntities/HEADERS/Projectile.h"
#include "GameEntities/HEADERS/RectanglePolygon.h"
#include "GameEntities/HEADERS/RefineryCourtyard.h"
#include "GameEntities/HEADERS/Rockable.h"
#include "GameEntities/HEADERS/ThirdPersonPlayer.h"
#include "tests/fuzz/map_record_fuzz.h"
#include "tools/lib/DemoLevel030.h"
#include "tools/lib/DemoLevel801.h"
#include "tools/lib/DemoLevels.h"
#include "tools/lib/EntWriter.h"
#include "tools/lib/MultiplayerLevels.h"
#include "world/PersistData.h"

namespace {

const char* const kPlacedFuzzClasses[] = {
    "PlantBig",       "PlantMedium",   "PlantSmall", "Telephone",     "ENTITYVEXAProjectile",          "RectanglePolygon",
    "BreachCharge",   "GenericDoor",   "BlastDoors", "HKSL9SDCamera", "RefineryCourtyardControlPanel", "ThirdPersonPlayer"};
constexpr int kPlacedFuzzClassCount = sizeof kPlacedFuzzClasses / sizeof kPlacedFuzzClasses[0];

// The projectile's own record, read by the class its kinds derive from
// (which has no states of its own).
class ProjectileRecord : public ENTITYVEXAProjectile {
public:
    void Despatch(int, bool) override {}
};

Entity* MakePlacedForFuzz(int kind) {
    switch (kind) {
    case 0: return new PlantBig;
    case 1: return new PlantMedium;
    case 2: return new PlantSmall;
    case 3: return new Telephone;
    case 4: return new ProjectileRecord;
    case 5: return new RectanglePolygon;
    case 6: return new BreachCharge;
    case 7: return new GenericDoor;
    case 8: return new BlastDoors;
    case 9: return new HKSL9SDCamera;
    case 10: return new RefineryCourtyardControlPanel;
    default: return new ThirdPersonPlayer;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Sound indices of the doors resolve to a name, an empty name or nothing.
    return FuzzMapRecord(data, size, kPlacedFuzzClassCount, MakePlacedForFuzz, {"a.wav", ""});
}

extern "C" void BrondelsFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
    // Every record of these classes the demo levels place, behind its
    // class's byte.
    const tools::EntMap maps[] = {tools::DemoLevel030(), tools::DemoLevel101(), tools::DemoLevel102(),
                                  tools::DemoLevel103(), tools::DemoLevel104(), tools::DemoLevel105(),
                                  tools::DemoLevel106(), tools::DemoLevel107(), tools::DemoLevel301(),
                                  tools::DemoLevel702(), tools::DemoLevel801(), tools::DemoLevel3001()};
    for (const tools::EntMap& m : maps)
        for (const tools::EntEntity& e : m.entities)
            for (int k = 0; k < kPlacedFuzzClassCount; ++k)
                if (e.classId == EntityClassIDFromName(kPlacedFuzzClasses[k])) {
                    std::vector<uint8_t> seed{static_cast<uint8_t>(k)};
                    seed.insert(seed.end(), e.instanceData.begin(), e.instanceData.end());
                    seeds.push_back(seed);
                }
    // The projectile: header, weapon type, bullet kind, firer kind; cut
    // after the first integer.
    seeds.push_back(MapRecordSeed(4, {23, 1, 6}));
    seeds.push_back(MapRecordSeed(4, {23}));
    // The charge: header, door id (none, and one).
    seeds.push_back(MapRecordSeed(6, {0xFFFFFFFFu}));
    seeds.push_back(MapRecordSeed(6, {12}));
    // The panel: header, two effects (type, value), the second cut short.
    seeds.push_back(MapRecordSeed(10, {1, 3, 2}));
    // The zoom camera: its value and field of view (in range, and a denormal).
    std::vector<uint8_t> camera{9};
    tools::Bytes b;
    tools::AppendWord(b, 1);
    tools::AppendFloat(b, 45.0f);
    camera.insert(camera.end(), b.begin(), b.end());
    seeds.push_back(camera);
    camera.resize(5);
    tools::Bytes tiny;
    tools::AppendWord(tiny, 1);
    camera.insert(camera.end(), tiny.begin(), tiny.end());
    seeds.push_back(camera);
}
