// The room-based description of a demo level: rectangular rooms on the floor
// (y = 0), each with its lights, boxes and a grid of navigation nodes, and
// doorways between neighbouring rooms. One description gives the level's map
// records (routers, lights, navigation nodes and their layers) and its
// collision triangles (floors, walls with their doorways, boxes), so a room
// added once appears in both.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/lib/CollisionWriter.h"
#include "tools/lib/PortalWriter.h"
#include "tools/lib/EntWriter.h"
#include "tools/lib/Materials.h"

namespace tools {

struct DemoLight {
    std::string name;
    float x = 0, z = 0;
    float r = 1, g = 1, b = 1;
};

struct DemoBox {
    float mn[3] = {0, 0, 0}, mx[3] = {0, 0, 0};
    std::uint16_t material = 3; // 1 concrete, 2 metal, 3 wood
};
// The material a box is drawn with, from its collision material (concrete,
// painted metal, wooden boards).
Material DemoBoxMaterial(const DemoBox& box);

// What a room's surfaces are drawn with. None: the level's default wall
// ("panel") or floor ("ground") texture; for the ceiling, open above.
struct RoomMaterials {
    Material walls = Material::None, floor = Material::None, ceiling = Material::None;
};

// A panel on one of a room's walls, a little in front of it and facing into
// the room, of its own surface material (1 concrete, 2 metal, 3 wood,
// 5 brick, 6 tile, 7 pipe, 19 snow, ...): shots leave that material's marks.
struct DemoPanel {
    int wall = 2;             // 0 west (x0), 1 east (x1), 2 north (z0), 3 south (z1)
    float a0 = 0, a1 = 100;   // its ends along the wall (z for west/east, x for north/south)
    float y0 = 50, y1 = 350;  // its bottom and top
    std::uint16_t material = 1;
};

struct DemoRoom {
    std::string name;
    float x0 = 0, z0 = 0, x1 = 1000, z1 = 1000; // the floor: x0 < x1, z0 < z1
    std::vector<DemoLight> lights;
    // Records of the level's own that follow the room's lights in its layer.
    std::vector<EntEntity> extras;
    std::vector<DemoBox> boxes;
    std::vector<DemoPanel> panels;
    RoomMaterials materials;
    // The navigation grid: navCols x navRows nodes, the outer ones navMargin
    // in from the walls, evenly spaced between (one column or row: centred).
    int navCols = 3, navRows = 2;
    float navMarginX = 200, navMarginZ = 300;
};

// A doorway between two rooms that share a wall: `from` west of `to` (the
// wall at from.x1 == to.x0) or north of it (from.z1 == to.z0). It is centred
// on the first row (east-west doors) or first column (north-south doors) of
// the rooms' navigation grids, whose facing end nodes it links.
struct DemoDoor {
    int from = 0, to = 0;
};

struct DemoRoomLevel {
    std::vector<DemoRoom> rooms;
    std::vector<DemoDoor> doors;
    float wallHeight = 600;
    float doorWidth = 200, doorHeight = 400;
    int navIdBase = 100; // the first navigation node's id
    // How far above the floor the navigation nodes stand. The walk and
    // sight tests to a node run at both ends' own heights, and a floor of
    // the walk rays' surface bit (0x100) stops them; the squad agents start
    // theirs 50 above their feet, so to a node on the floor they run down
    // to end exactly on the floor, a hit or not by rounding (from some
    // spots no node is seen at all). From a node's height those rays run
    // level, and a ray from an NPC's feet up to a node leaves the floor
    // from behind, where it is not hit.
    float navHeight = 0;
    // The surface bits of the floors and of the walls and panels (beside
    // the test bit 8, both stop the player's look and aim rays).
    std::uint16_t floorSurface = 8 | 0x200, wallSurface = 8 | 0x200;
};

// A panel's four corners, in order round it, `inset` in front of its wall.
void DemoPanelCorners(const DemoRoom& room, const DemoPanel& panel, float inset, float out[4][3]);

// A record of a class placed on the floor at (x, z) (record version 6 unless given).
EntEntity PlacedEntity(const char* className, const std::string& name, float x, float z, int version = 6);
// An omni light's map data: header, colour, multiplier, four unused values
// and the specular switch.
Bytes OmniLightData(float r, float g, float b);

// The map: the level router at the middle of all rooms, then per room (one
// layer each) its room router at its middle, its lights and its extras; the
// navigation nodes room by room, row by row, linked to their grid neighbours
// (left, right, up, down) and through each doorway to the other room's node.
// The layers count entities and navigation nodes; the caller adds its paths
// and info nodes (and their counts).
EntMap RoomLevelMap(const DemoRoomLevel& level);

// The collision triangles: every room's floor (tiled), its four walls facing
// in with a gap at each doorway (and the lintel above it), and its boxes
// (no bottom face).
std::vector<ColTri> RoomLevelTriangles(const DemoRoomLevel& level);

// The index of a room's node (col, row) in RoomLevelMap's navigation nodes.
int RoomNavIndex(const DemoRoomLevel& level, int room, int col, int row);

// The scalable level "9-01": n rooms of 1000 x 1000 in a square grid (row by
// row, ceil(sqrt(n)) a row), each with one light, two boxes and a 3 x 2
// navigation grid, doors to the east and south neighbours; the first room
// holds the player stand-in ("Mainplayer", with the other levels' player
// data block) on its first navigation node, facing +x. n below 1 reads as 1.
DemoRoomLevel ScalableRoomLevel(int n);
inline constexpr const char* kScalableLevel = "9-01";

// The room count mkdemo gives the scalable level (16 unless set).
int ScalableLevelRooms();
void SetScalableLevelRooms(int n);

// The cells of a level's portal file: one box a room, the outer rooms grown
// to the floor's edges (the landed floor spans +-3000) so the cells cover
// the whole floor, and a doorway quad for each door of the description.
struct DemoRoomLayout {
    std::vector<PortalRoom> rooms;
    std::vector<PortalDoorway> doorways;
};

// The room description of a demo level ("1-01" and the levels made from its
// rooms, "1-02", "2-01", "3-01", "8-01", "0-30" and the multiplayer levels);
// false for a level without one.
bool DemoLevelRoomDescription(const std::string& level, DemoRoomLevel& out);

// The layout of a demo level from its room description ("1-01" and the
// levels made from its rooms, "1-02", "2-01", "3-01", "8-01"); other levels have none.
DemoRoomLayout DemoLevelRooms(const std::string& level);

// The level's portal file; false when the level has no rooms.
bool DemoLevelPortalFile(const std::string& level, Bytes& out);

} // namespace tools
