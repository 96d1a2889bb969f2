// The demo levels' collision geometry: a walled floor with a ramp and a
// step, triangle ids naming the floor material (1 concrete, 2 metal,
// 3 wood). Written as "N.geocol" inside the level's geometry archive.
#pragma once

#include <string>
#include <vector>

#include "tools/lib/CollisionWriter.h"

namespace tools {

// Half the floor's side, the wall height, the ramp and the step.
inline constexpr float kDemoHalfSize = 3000.0f;
inline constexpr float kDemoWallHeight = 600.0f;

std::vector<ColTri> DemoLevelTriangles(const std::string& level);
// The level's ".geocol" file: one set with one entry holding the tree.
bool DemoLevelCollisionFile(const std::string& level, Bytes& out, std::string& error);

} // namespace tools
