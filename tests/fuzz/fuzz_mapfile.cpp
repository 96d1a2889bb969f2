// Level map files: any bytes read as a map, then the map reset, its
// entities' records synchronised (no factories: nothing is made), its
// triggers run, and a route built over its navigation nodes.
#include <cstdint>
#include <string>
#include <vector>

#include "core/DbgPrint.h"
#include "tests/fuzz/quiet_print.h"
#include "tools/lib/DemoLevels.h"
#include "world/MapFile.h"
#include "world/WorldEntities.h"
#include "world/WorldMap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QuietGamePrint();
    // Never destroyed: at exit the collision manager (whose rays the map's
    // info nodes hold) may already be gone.
    static WorldEntities& world = *new WorldEntities;
    WorldMap& map = world.GetWorldMap();
    MapFile in("fuzz.ent", std::vector<uint8_t>(data, data + size));
    std::string error;
    if (!map.Load(&in, "fuzz.ent", error)) return 0;
    map.Reset(true);
    map.SynchronizeEntitiesByState(true);
    map.WorldMapManagement();
    MathLib::Vec3f from{0, 0, 0}, to{1000, 0, 1000};
    std::vector<RouteMapNavNode> route;
    map.BuildRoute(from, to, route, -1);
    return 0;
}

extern "C" void BrondelsFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
    seeds.push_back(tools::WriteEnt(tools::DemoLevel101()));
    seeds.push_back(tools::WriteEnt(tools::DemoLevel102()));
}
