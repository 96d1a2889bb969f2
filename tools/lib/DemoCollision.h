// The demo levels' collision geometry: a walled floor with a ramp and a
// step, triangle ids naming the floor material (1 concrete, 2 metal,
// 3 wood). Level "1-01" also has the wall between its two rooms, with the
// doorway of its room description, and two wooden crates. Level "1-02" is
// its room description's floors, walls and doorway alone. Written as
// "N.geocol" inside the level's geometry archive.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/lib/CollisionWriter.h"

namespace tools {

// Half the floor's side, the wall height, the ramp and the step.
inline constexpr float kDemoHalfSize = 3000.0f;
inline constexpr float kDemoWallHeight = 600.0f;

// Surface bits the demo gives its triangles beside the test bit 8: floors
// take decals (0x100), walls block sight (0x4000), both stop bullets and
// their decals' corner rays (0x4000) and the player's look and aim rays
// (surface mask 0x200), whose second ray finds the floor under a wall.
inline constexpr std::uint16_t kDemoLookSurface = 0x200;
inline constexpr std::uint16_t kDemoFloorSurface = 8 | 0x100 | 0x4000 | kDemoLookSurface;
inline constexpr std::uint16_t kDemoWallSurface = 8 | 0x4000 | kDemoLookSurface;

// The wooden ramp, rising along +x from (x0, 0) to (x1, rise) across
// z0..z1; nothing stops a body walking off its edges. In the levels made
// from 1-01's rooms its side facing room B (at z1) stands, as it is drawn,
// so no body walks in under its slope.
struct DemoRampShape {
    float x0, x1, z0, z1, rise;
};
inline constexpr DemoRampShape kDemoRamp{1000.0f, 2000.0f, -500.0f, 500.0f, 200.0f};

// The metal step, 50 high (its top and four sides): in the open floor of
// the levels without rooms west of the ramp; in the levels made from
// 1-01's rooms, inside room A against its west wall, between the
// navigation grid's west column (x 200) and the wall, off its rows.
struct DemoStepShape {
    float mn[3], mx[3];
};
inline constexpr DemoStepShape kDemoOpenStep{{-2000.0f, 0.0f, -500.0f}, {-1500.0f, 50.0f, 500.0f}};
inline constexpr DemoStepShape kDemoRoomStep{{0.0f, 0.0f, 420.0f}, {100.0f, 50.0f, 580.0f}};
// The two wooden crates of 1-01's rooms, one a room (room A's first), 100
// high, clear of the navigation nodes and their links and of the line
// through the doorway.
inline constexpr DemoStepShape kDemoRoomCrates[2] = {{{100.0f, 0.0f, 850.0f}, {250.0f, 100.0f, 950.0f}},
                                                     {{1300.0f, 0.0f, 850.0f}, {1400.0f, 100.0f, 950.0f}}};

// Whether the level is made from 1-01's two rooms (1-01, 1-03 to 1-07,
// 7-02).
bool DemoLevelOnRooms101(const std::string& level);

// The height of the walkable floor at (x, z): the ramp's surface over its
// footprint, else the floor (0).
float DemoFloorHeight(float x, float z);

// The levels whose geometry archive, with its collision file, the disc
// holds (every one has a room description, DemoLevelRoomDescription).
std::vector<std::string> DemoCollisionLevels();

std::vector<ColTri> DemoLevelTriangles(const std::string& level);
// The level's ".geocol" file: one set with one entry holding the tree.
bool DemoLevelCollisionFile(const std::string& level, Bytes& out, std::string& error);

} // namespace tools
