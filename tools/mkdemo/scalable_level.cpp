// The scalable level "9-01" in both layouts, from the room count mkdemo was
// given (--rooms N): its map archive, its geometry archive with the collision
// file and its geometry package, whose map draws the rooms. It is not in the level list: it is reached
// with "-map 9-01".
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/lib/DemoRooms.h"
#include "tools/lib/QibWriterDemo.h"
#include "tools/lib/WadWriter.h"

namespace {

void Add(tools::DemoBuilder& b, const std::string& name, tools::Bytes data) {
    b.AddHostFile("Brondels/ps2/" + name, data);
    b.AddDiscFile(name, std::move(data));
}

void Fail(const std::string& error) {
    std::fprintf(stderr, "mkdemo: %s\n", error.c_str());
    std::exit(1);
}

const bool registered = [] {
    tools::RegisterDemoContributor(60, "scalable level", [](tools::DemoBuilder& b) {
        const std::string level = tools::kScalableLevel;
        const tools::DemoRoomLevel rooms = tools::ScalableRoomLevel(tools::ScalableLevelRooms());
        std::string error;
        tools::Bytes map, col, geo;
        if (!tools::PackWad({{level + ".ent", tools::WriteEnt(tools::RoomLevelMap(rooms))}}, map, error)) Fail(error);
        tools::ColEntryDesc entry;
        entry.tris = tools::RoomLevelTriangles(rooms);
        tools::Bytes colFile;
        if (!tools::WriteCollisionFile({{entry}}, colFile, error) ||
            !tools::PackWad({{level + ".geocol", colFile}}, col, error))
            Fail(error);
        Add(b, level + ".ent.wad", std::move(map));
        Add(b, level + ".geo.wad", std::move(col));
        Add(b, level + ".geo.qib", tools::WriteRoomLevelPackage(rooms, 91));
    });
    return true;
}();

} // namespace
