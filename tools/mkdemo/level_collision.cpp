// Every demo level's geometry archive "N.geo.wad" with its collision file
// "N.geocol" and, for a level made of rooms, its portal file "N.ptl", in
// both layouts. 2-01's also holds the furniture's and light fittings'
// collision files, so that its ward's plants, telephone and fittings stop
// rounds, players and sight as 8-01's do, the skeletons of the props that
// play clips, and the player's arms' skeletons, collision (the body rounds
// meet) and support files (its foot point), as the other levels' extras
// archives hold them (2-01 has none).
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "tools/lib/ArmsRig.h"
#include "tools/lib/BlastModels.h"
#include "tools/lib/DemoBuilder.h"
#include "tools/lib/DemoCollision.h"
#include "tools/lib/DemoRooms.h"
#include "tools/lib/FurnitureModels.h"
#include "tools/lib/PropRigs.h"
#include "tools/lib/WadWriter.h"

namespace {

// The collision file, and the portal file of a level that has rooms.
bool PackGeometry(const std::string& level, const tools::Bytes& col, tools::Bytes& wad, std::string& error) {
    std::vector<tools::WadEntry> entries{{level + ".geocol", col, false}};
    if (level == "2-01") {
        if (!tools::FurnitureCollisionEntries(entries, error) || !tools::FittingCollisionEntries(entries, error))
            return false;
        tools::FurnitureSkeletonEntries(entries);
        std::vector<tools::ArmsRig::Entry> arms;
        if (!tools::ArmsRig::ExtrasEntries(arms, error)) return false;
        for (tools::ArmsRig::Entry& e : arms) entries.push_back({e.name, std::move(e.data), false});
    }
    tools::Bytes portals;
    if (tools::DemoLevelPortalFile(level, portals)) entries.push_back({level + ".ptl", portals, false});
    return tools::PackWad(entries, wad, error);
}

const bool registered = [] {
    tools::RegisterDemoContributor(40, "level collision", [](tools::DemoBuilder& b) {
        for (const std::string& level : tools::DemoCollisionLevels()) {
            tools::Bytes col, wad;
            std::string error;
            if (!tools::DemoLevelCollisionFile(level, col, error) ||
                !PackGeometry(level, col, wad, error)) {
                std::fprintf(stderr, "mkdemo: %s\n", error.c_str());
                std::exit(1);
            }
            const std::string archive = level + ".geo.wad";
            b.AddHostFile("Brondels/ps2/" + archive, wad);
            b.AddDiscFile(archive, std::move(wad));
        }
    });
    return true;
}();

} // namespace
