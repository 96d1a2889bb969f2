// Level collision for the AI tests: boxes written with the collision writer
// and registered as the world's level geometry, and navigation nodes.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "collision/CollisionCache.h"
#include "tools/lib/CollisionWriter.h"
#include "tools/lib/EntWriter.h"
#include "world/World.h"

namespace aitest {

struct Box {
    MathLib::Vec3f lo, hi;
};

// Registers the boxes as the level's collision (every surface bit a ray
// tests); call ClearCollisionData after the world is gone.
inline void LevelBoxes(BrondelsWorld& world, const std::vector<Box>& boxes, const char* name = "aiwalls.geocol") {
    std::vector<tools::ColTri> tris;
    for (const Box& b : boxes) {
        const float lo[3] = {b.lo.x, b.lo.y, b.lo.z}, hi[3] = {b.hi.x, b.hi.y, b.hi.z};
        tools::AddBoxTris(tris, lo, hi, 1, 0xffef, 400.0f);
    }
    tools::ColEntryDesc e;
    e.tris = tris;
    tools::Bytes bytes;
    std::string err;
    ASSERT_TRUE(tools::WriteCollisionFile({{e}}, bytes, err)) << err;
    ASSERT_TRUE(LoadCollisionFileBytes(name, bytes.data(), bytes.size()));
    world.RegisterCollisionInformation(name);
}

inline WorldMapNavNode Nav(MathLib::Vec3f p, std::vector<int> links) {
    WorldMapNavNode n;
    n.position = p;
    n.links = std::move(links);
    return n;
}

} // namespace aitest
