// Seeded mutants of the demo maps: every one either loads or is refused,
// and a loaded one runs its reset, synchronisation, triggers and a route.
#include <random>

#include "tests/world/MapFixture.h"
#include "tools/lib/DemoLevels.h"

namespace {

TEST(MapMutants, DemoMapMutantsLoadOrAreRefused) {
    WorldEntities world;
    WorldMap& map = world.GetWorldMap();
    const tools::Bytes maps[2] = {tools::WriteEnt(tools::DemoLevel101()), tools::WriteEnt(tools::DemoLevel102())};
    std::mt19937 rng(20000);
    int loaded = 0;
    for (int i = 0; i < 20000; ++i) {
        tools::Bytes b = maps[i & 1];
        const int edits = 1 + static_cast<int>(rng() % 4);
        for (int e = 0; e < edits; ++e) {
            const size_t at = rng() % b.size();
            switch (rng() % 4) {
            case 0: b[at] = static_cast<std::uint8_t>(rng()); break;            // a byte
            case 1: b[at] ^= static_cast<std::uint8_t>(1u << (rng() % 8)); break; // a bit
            case 2: b.resize(at); break;                                          // a cut
            default:                                                               // a word of extremes
                for (size_t k = at & ~size_t{3}; k < (at & ~size_t{3}) + 4 && k < b.size(); ++k)
                    b[k] = (rng() & 1) ? 0xFF : 0x7F;
                break;
            }
            if (b.empty()) break;
        }
        std::string error;
        if (!maptest::LoadBytes(map, b, &error)) {
            EXPECT_EQ(map.GetEntityCount(), 0);
            continue;
        }
        ++loaded;
        map.Reset(true);
        // Making the records' entities costs far more than reading; one
        // loaded mutant in eight makes them (dropped before the next).
        if ((i & 7) == 0) {
            map.SynchronizeEntitiesByState(true);
            world.WorldListCleanUp();
            world.SetUpWorldInternals();
        }
        map.WorldMapManagement();
        MathLib::Vec3f from{0, 0, 0}, to{1500, 0, 500};
        std::vector<RouteMapNavNode> route;
        map.BuildRoute(from, to, route, -1);
    }
    EXPECT_GT(loaded, 0);
}

} // namespace
