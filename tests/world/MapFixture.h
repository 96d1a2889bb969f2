// Maps written by the project's map writer and read into a world's map.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/lib/EntWriter.h"
#include "world/MapFile.h"
#include "world/PersistData.h"
#include "world/WorldEntities.h"
#include "world/WorldMap.h"

namespace maptest {

// Reads bytes as the map file "test.ent"; false with the refusal.
inline bool LoadBytes(WorldMap& map, tools::Bytes bytes, std::string* error = nullptr) {
    MapFile in("test.ent", std::move(bytes));
    std::string e;
    const bool ok = map.Load(&in, "test.ent", e);
    if (error) *error = e;
    return ok;
}

inline tools::EntEntity Record(int classId, const std::string& name = "", int version = 6) {
    tools::EntEntity e;
    e.version = version;
    e.classId = classId;
    e.instanceName = name;
    return e;
}

inline tools::EntNavNode Nav(int id, tools::EntVec p, std::vector<int> same, std::vector<int> other = {}) {
    tools::EntNavNode n;
    n.id = id;
    n.position = p;
    n.same = std::move(same);
    n.other = std::move(other);
    return n;
}

} // namespace maptest
