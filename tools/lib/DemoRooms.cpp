/*
 * Turns a room description into the data a demo level needs: map records with navigation nodes,
 * collision triangles, and the cells and doorways of a portal file. A description is either built
 * for n rooms or picked by level name. The map and the triangles are then each made from it
 * separately, while the portal path looks the description up by name itself. The three agree
 * because they share the same helpers for grid positions and doorway centres, and the same test
 * for which wall a door is on. That test compares wall coordinates exactly, so neighbouring rooms
 * must store the identical number for their shared wall.
 */
#include "tools/lib/MultiplayerLevels.h"
#include "tools/lib/DemoRooms.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Components/EntityLibs/EntityFactory.h"
#include "tools/lib/DemoLevel030.h"
#include "tools/lib/DemoCollision.h"
#include "tools/lib/DemoLevel801.h"
#include "tools/lib/DemoLevels.h"

namespace tools {

namespace {

// Read and set through the two accessors below; ScalableRoomLevel takes its own count and doesn't
// look here.
int g_scalableRooms = 16;

// A node's coordinate along one axis of a room's grid.
float GridAt(float lo, float hi, float margin, int count, int i) {
    // A single node goes in the middle, which also keeps the division below from dividing by zero.
    if (count <= 1) return (lo + hi) * 0.5f;
    // The outer nodes stand `margin` in from the walls: 0 to 1000 with margin 200 and 3 nodes
    // gives 200, 500 and 800.
    return lo + margin + static_cast<float>(i) * ((hi - lo - 2.0f * margin) / static_cast<float>(count - 1));
}

// The box around every room's floor (the level has at least one room).
void FloorBounds(const DemoRoomLevel& level, float& x0, float& x1, float& z0, float& z1) {
    // Start from a real room rather than from zero, so a floor that doesn't reach the origin still
    // gets its true bounds.
    x0 = level.rooms[0].x0, x1 = level.rooms[0].x1, z0 = level.rooms[0].z0, z1 = level.rooms[0].z1;
    for (const DemoRoom& r : level.rooms) {
        x0 = std::min(x0, r.x0);
        x1 = std::max(x1, r.x1);
        z0 = std::min(z0, r.z0);
        z1 = std::max(z1, r.z1);
    }
}

// The doorway's centre along its wall.
float DoorCentre(const DemoRoom& from, bool eastWest) {
    // Only the `from` room's grid decides the centre, so the walls on both sides and the portal
    // quad get the same place. With the default margins an east-west door sits 300 from the room's
    // z0.
    return eastWest ? GridAt(from.z0, from.z1, from.navMarginZ, from.navRows, 0)
                    : GridAt(from.x0, from.x1, from.navMarginX, from.navCols, 0);
}

// A quad whose triangles face along `want` (reversed when they do not).
void QuadFacing(std::vector<ColTri>& out, const float p[4][3], const float want[3], std::uint16_t id,
                std::uint16_t surface) {
    // The cross product of the first two edges gives the side the quad faces. Only its sign
    // against `want` matters, so it isn't normalised.
    const float e1[3] = {p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]};
    const float e2[3] = {p[2][0] - p[1][0], p[2][1] - p[1][1], p[2][2] - p[1][2]};
    const float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
    constexpr float kTile = 500.0f;
    if (n[0] * want[0] + n[1] * want[1] + n[2] * want[2] >= 0)
        AddQuadTris(out, p[0], p[1], p[2], p[3], id, surface, kTile);
    else
        AddQuadTris(out, p[3], p[2], p[1], p[0], id, surface, kTile);
}

// A vertical wall piece from a to b along the wall (x fixed when alongZ,
// else z fixed at `at`), between heights y0 and y1, facing `in`.
void WallPiece(std::vector<ColTri>& out, bool alongZ, float at, float a, float b, float y0, float y1, const float in[3],
               std::uint16_t surface) {
    // Drops pieces without length or height, such as the stretch beside a doorway flush with the
    // wall's end, or a lintel when the door is as high as the wall.
    if (b - a <= 0.0f || y1 - y0 <= 0.0f) return;
    float q[4][3];
    if (alongZ) {
        const float pts[4][3] = {{at, y0, a}, {at, y0, b}, {at, y1, b}, {at, y1, a}};
        std::copy(&pts[0][0], &pts[0][0] + 12, &q[0][0]);
    } else {
        const float pts[4][3] = {{a, y0, at}, {b, y0, at}, {b, y1, at}, {a, y1, at}};
        std::copy(&pts[0][0], &pts[0][0] + 12, &q[0][0]);
    }
    QuadFacing(out, q, in, 1, surface);
}

} // namespace

// Walls 0 and 1 run along z, so `at` is their x; for the others it is their z. Corners go along
// the bottom from a0 to a1 and back along the top. The winding may face either way, so collision
// passes them through QuadFacing.
void DemoPanelCorners(const DemoRoom& room, const DemoPanel& panel, float inset, float out[4][3]) {
    const bool alongZ = panel.wall < 2;
    const float at = panel.wall == 0   ? room.x0 + inset
                     : panel.wall == 1 ? room.x1 - inset
                     : panel.wall == 2 ? room.z0 + inset
                                       : room.z1 - inset;
    const float a[4] = {panel.a0, panel.a1, panel.a1, panel.a0};
    const float y[4] = {panel.y0, panel.y0, panel.y1, panel.y1};
    for (int i = 0; i < 4; ++i) {
        out[i][0] = alongZ ? at : a[i];
        out[i][1] = y[i];
        out[i][2] = alongZ ? a[i] : at;
    }
}

// Only the x and z translation of the placement matrix is set; height and rotation keep
// EntEntity's defaults.
EntEntity PlacedEntity(const char* className, const std::string& name, float x, float z, int version) {
    EntEntity e;
    e.version = version;
    e.classId = EntityClassIDFromName(className);
    e.instanceName = name;
    e.placement[12] = x;
    e.placement[14] = z;
    return e;
}

// The data carries no field names, so the order of these appends is the layout and must not
// change.
Bytes OmniLightData(float r, float g, float b) {
    Bytes d;
    AppendWord(d, 1);
    AppendFloat(d, r);
    AppendFloat(d, g);
    AppendFloat(d, b);
    AppendFloat(d, 1.0f);
    AppendWord(d, 0);
    AppendFloat(d, 0.0f);
    AppendFloat(d, 0.0f);
    AppendWord(d, 0);
    AppendWord(d, 0);
    return d;
}

// Every number besides 1 and 2 is drawn as wood, not just 3.
Material DemoBoxMaterial(const DemoBox& box) {
    switch (box.material) {
    case 1: return Material::Concrete;
    case 2: return Material::PaintedMetal;
    default: return Material::WoodPanels;
    }
}

// Must count the same way RoomLevelMap appends: whole rooms first, then rows, then columns. With 3
// x 2 grids, room 2's node at column 1, row 1 is 12 + 3 + 1 = 16. Indices aren't checked.
int RoomNavIndex(const DemoRoomLevel& level, int room, int col, int row) {
    int index = 0;
    for (int i = 0; i < room; ++i) index += level.rooms[static_cast<size_t>(i)].navCols * level.rooms[static_cast<size_t>(i)].navRows;
    return index + row * level.rooms[static_cast<size_t>(room)].navCols + col;
}

EntMap RoomLevelMap(const DemoRoomLevel& level) {
    EntMap m;
    // FloorBounds reads the first room, so a level without rooms has to leave here with an empty
    // map.
    if (level.rooms.empty()) return m;
    float x0, x1, z0, z1;
    FloorBounds(level, x0, x1, z0, z1);
    m.entities.push_back(PlacedEntity("BrondelLevelRouter", "LevelRouter", (x0 + x1) * 0.5f, (z0 + z1) * 0.5f));
    for (size_t i = 0; i < level.rooms.size(); ++i) {
        const DemoRoom& r = level.rooms[i];
        // The level router was pushed before the loop and belongs to the first layer, hence the
        // step back by one. A first room with one light and one extra counts 4 entities; the same
        // room later on counts 3.
        const size_t before = m.entities.size() - (i == 0 ? 1 : 0);
        m.entities.push_back(PlacedEntity("RoomRouter", r.name, (r.x0 + r.x1) * 0.5f, (r.z0 + r.z1) * 0.5f));
        for (const DemoLight& l : r.lights) {
            m.entities.push_back(PlacedEntity("OmniLight", l.name, l.x, l.z));
            m.entities.back().instanceData = OmniLightData(l.r, l.g, l.b);
        }
        m.entities.insert(m.entities.end(), r.extras.begin(), r.extras.end());
        EntLayer layer;
        layer.entities = static_cast<int>(m.entities.size() - before);
        layer.navNodes = r.navCols * r.navRows;
        m.layers.push_back(layer);

        // Equals the number of nodes pushed so far, so k below is the index the node is about to
        // get.
        const int base = RoomNavIndex(level, static_cast<int>(i), 0, 0);
        for (int row = 0; row < r.navRows; ++row) {
            for (int col = 0; col < r.navCols; ++col) {
                EntNavNode n;
                // Ids run on across rooms from navIdBase, so index 7 has id 107 by default. The
                // links below hold indices, not ids.
                n.id = level.navIdBase + static_cast<int>(m.navNodes.size());
                n.position = {GridAt(r.x0, r.x1, r.navMarginX, r.navCols, col), level.navHeight,
                              GridAt(r.z0, r.z1, r.navMarginZ, r.navRows, row)};
                const int k = base + row * r.navCols + col;
                // The four edge checks keep a link from running into the next row or the next
                // room, whose indices follow directly.
                if (col > 0) n.same.push_back(k - 1);
                if (col + 1 < r.navCols) n.same.push_back(k + 1);
                if (row > 0) n.same.push_back(k - r.navCols);
                if (row + 1 < r.navRows) n.same.push_back(k + r.navCols);
                m.navNodes.push_back(n);
            }
        }
    }
    // Doors wait until every room's nodes exist, since a door may lead to a room later in the
    // list.
    for (const DemoDoor& d : level.doors) {
        const DemoRoom& from = level.rooms[static_cast<size_t>(d.from)];
        // Anything but an exact match is taken as a north-south door.
        const bool eastWest = from.x1 == level.rooms[static_cast<size_t>(d.to)].x0;
        // The node nearest the doorway: the last column of the first row going east, the first
        // column of the last row going south. From room 0 with a 3 x 2 grid that is node 2 or node
        // 3.
        const int a = eastWest ? RoomNavIndex(level, d.from, from.navCols - 1, 0) : RoomNavIndex(level, d.from, 0, from.navRows - 1);
        const int b = RoomNavIndex(level, d.to, 0, 0);
        // The link is entered at both ends so that it can be followed either way.
        m.navNodes[static_cast<size_t>(a)].other.push_back(b);
        m.navNodes[static_cast<size_t>(b)].other.push_back(a);
    }
    return m;
}

// Each room makes all four of its own walls, so a shared wall is made twice, once facing into each
// room, and each copy has to get the same doorway gap.
std::vector<ColTri> RoomLevelTriangles(const DemoRoomLevel& level) {
    std::vector<ColTri> t;
    const float up[3] = {0, 1, 0};
    const float H = level.wallHeight, half = level.doorWidth * 0.5f;
    for (size_t i = 0; i < level.rooms.size(); ++i) {
        const DemoRoom& r = level.rooms[i];
        const float floor[4][3] = {{r.x0, 0, r.z0}, {r.x0, 0, r.z1}, {r.x1, 0, r.z1}, {r.x1, 0, r.z0}};
        QuadFacing(t, floor, up, 1, level.floorSurface);
        // The four walls: west, east (along z), north, south (along x).
        struct Wall {
            bool alongZ;
            float at, lo, hi;
            float in[3];
        };
        const Wall walls[4] = {{true, r.x0, r.z0, r.z1, {1, 0, 0}},
                               {true, r.x1, r.z0, r.z1, {-1, 0, 0}},
                               {false, r.z0, r.x0, r.x1, {0, 0, 1}},
                               {false, r.z1, r.x0, r.x1, {0, 0, -1}}};
        for (const Wall& w : walls) {
            // The doorway centres on this wall, in order along it.
            std::vector<float> gaps;
            for (const DemoDoor& d : level.doors) {
                // A door cuts a gap in both of its rooms, so the room may be at either end of it.
                if (d.from != static_cast<int>(i) && d.to != static_cast<int>(i)) continue;
                const DemoRoom& from = level.rooms[static_cast<size_t>(d.from)];
                const bool eastWest = from.x1 == level.rooms[static_cast<size_t>(d.to)].x0;
                if (eastWest != w.alongZ) continue;
                const float wallAt = eastWest ? from.x1 : from.z1;
                // Tells the room's two parallel walls apart: a door in the west wall must not cut
                // the east one.
                if (wallAt != w.at) continue;
                gaps.push_back(DoorCentre(from, eastWest));
            }
            // The sweep below moves one way along the wall, while doors may be listed in any
            // order.
            std::sort(gaps.begin(), gaps.end());
            float a = w.lo;
            for (float c : gaps) {
                // For a wall from 0 to 1000 with a door at 300 and the default sizes: solid from 0
                // to 200, a lintel from 200 to 400 between heights 400 and 600, then solid from
                // 400 to 1000.
                WallPiece(t, w.alongZ, w.at, a, c - half, 0, H, w.in, level.wallSurface);
                WallPiece(t, w.alongZ, w.at, c - half, c + half, level.doorHeight, H, w.in, level.wallSurface);
                a = c + half;
            }
            WallPiece(t, w.alongZ, w.at, a, w.hi, 0, H, w.in, level.wallSurface);
        }
        // The panels, two units in front of their walls.
        for (const DemoPanel& p : r.panels) {
            float q[4][3];
            DemoPanelCorners(r, p, 2.0f, q);
            const float in[3] = {p.wall == 0 ? 1.0f : p.wall == 1 ? -1.0f : 0.0f, 0.0f,
                                 p.wall == 2 ? 1.0f : p.wall == 3 ? -1.0f : 0.0f};
            // The panel's own material goes in as the id, where floors and plain walls have 1.
            QuadFacing(t, q, in, p.material, level.wallSurface);
        }
        for (const DemoBox& b : r.boxes) {
            std::vector<ColTri> box;
            AddBoxTris(box, b.mn, b.mx, b.material, 8, 500);
            for (const ColTri& s : box) {
                // A triangle with all three corners at the box's lowest height is the bottom face.
                // A side triangle has at least one corner at the top, so it stays.
                const bool bottom = s.v[0][1] == b.mn[1] && s.v[1][1] == b.mn[1] && s.v[2][1] == b.mn[1];
                if (!bottom) t.push_back(s);
            }
        }
    }
    return t;
}

DemoRoomLevel ScalableRoomLevel(int n) {
    n = std::max(n, 1);
    // The smallest square that holds n rooms: 16 gives 4 a row, and 10 also gives 4, with rows of
    // 4, 4 and 2.
    const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(n))));
    constexpr float kSize = 1000.0f;
    DemoRoomLevel level;
    for (int i = 0; i < n; ++i) {
        DemoRoom r;
        char name[32];
        std::snprintf(name, sizeof name, "Room%d", i);
        r.name = name;
        // Column from the remainder, row from the quotient: room 6 of 16 starts at x 2000, z 1000.
        // Whole thousands are exact in a float at such sizes, so one room's x1 equals its
        // neighbour's x0, as the door test needs.
        r.x0 = static_cast<float>(i % side) * kSize;
        r.z0 = static_cast<float>(i / side) * kSize;
        r.x1 = r.x0 + kSize;
        r.z1 = r.z0 + kSize;
        std::snprintf(name, sizeof name, "Lamp%d", i);
        // Colours cycle so that neighbouring rooms differ.
        r.lights.push_back({name, r.x0 + 500, r.z0 + 500, 0.6f + 0.1f * static_cast<float>(i % 5),
                            0.6f + 0.1f * static_cast<float>((i / 5) % 5), 0.8f});
        // Two crates clear of the navigation grid's rows and columns.
        DemoBox a, b;
        // The default grid has nodes at x 200, 500, 800 and z 300, 700 from the room's corner.
        // These extents miss all of those lines, so moving a crate or a margin means checking them
        // again.
        const float amn[3] = {r.x0 + 320, 0, r.z0 + 420}, amx[3] = {r.x0 + 420, 100, r.z0 + 520};
        const float bmn[3] = {r.x0 + 600, 0, r.z0 + 800}, bmx[3] = {r.x0 + 700, 150, r.z0 + 900};
        std::copy(amn, amn + 3, a.mn);
        std::copy(amx, amx + 3, a.mx);
        std::copy(bmn, bmn + 3, b.mn);
        std::copy(bmx, bmx + 3, b.mx);
        b.material = 2;
        r.boxes = {a, b};
        // The rooms' materials go round a few indoor sets.
        static const RoomMaterials sets[] = {{Material::Brick, Material::FloorTiles, Material::None},
                                             {Material::WoodPanels, Material::Carpet, Material::None},
                                             {Material::PaintedMetal, Material::Concrete, Material::None}};
        // A step east or south raises the sum by one, so rooms joined by a door never share a set.
        r.materials = sets[(i % side + i / side) % 3];
        if (i == 0) {
            // The level's one player stand-in, on the first room's first
            // navigation node, looking east down the row's doorways.
            r.extras.push_back(MainPlayer(r.x0 + 200, r.z0 + 300, true));
        }
        level.rooms.push_back(std::move(r));
    }
    for (int i = 0; i < n; ++i) {
        // The first test stops a door from wrapping to the next row, the second stops at a
        // part-filled last row. With 10 rooms, room 9 gets no door to the east and room 6 none to
        // the south.
        if (i % side + 1 < side && i + 1 < n) level.doors.push_back({i, i + 1});
        if (i + side < n) level.doors.push_back({i, i + side});
    }
    return level;
}

int ScalableLevelRooms() { return g_scalableRooms; }
// Counts below 1 are stored as 1, so the getter's answer is never zero or negative.
void SetScalableLevelRooms(int n) { g_scalableRooms = std::max(n, 1); }

bool DemoLevelRoomDescription(const std::string& level, DemoRoomLevel& out) {
    // 1-03, 1-04, 1-05, 1-06, 7-02 and 1-07 are made from 1-01's rooms; 1-02, 2-01, 3-01 and 8-01 have their own.
    // 30-01 and 40-01 have the multiplayer rooms.
    const bool multiplayer = IsDemoMultiplayerLevel(level);
    // The choice below falls back to the 1-01 rooms for names it doesn't single out, so unknown
    // levels must be turned away here. `out` is then left as it was.
    if (level != "1-01" && level != "1-02" && level != "1-03" && level != "1-04" && level != "1-05" &&
        level != "1-06" && level != "7-02" && level != "1-07" && level != "2-01" && level != "3-01" && level != "8-01" && level != "0-30" && !multiplayer)
        return false;
    out = multiplayer        ? DemoMultiplayerRooms(level == "30-01")
          : level == "1-02" ? DemoLevel102Rooms()
          : level == "2-01" ? DemoLevel201Rooms()
          : level == "3-01" ? DemoLevel301Rooms()
          : level == "8-01" ? DemoLevel801Rooms()
          : level == "0-30" ? DemoLevel030Rooms()
                            : DemoLevel101Rooms();
    return true;
}

// Both an unknown level and an empty description give an empty layout, which DemoLevelPortalFile
// reads as no portal file.
DemoRoomLayout DemoLevelRooms(const std::string& level) {
    DemoRoomLayout layout;
    DemoRoomLevel desc;
    if (!DemoLevelRoomDescription(level, desc)) return layout;
    if (desc.rooms.empty()) return layout;
    // The floor's bounds: rooms on its edge are grown to the whole floor.
    float minX, maxX, minZ, maxZ;
    FloorBounds(desc, minX, maxX, minZ, maxZ);
    const float S = kDemoHalfSize, H = desc.wallHeight;
    for (const DemoRoom& r : desc.rooms) {
        // The bounds are copies of some room's own values, so exact comparison finds the outer
        // rooms. With S at 3000, rooms from 0 to 1000 and 1000 to 2000 become -3000 to 1000 and
        // 1000 to 3000; the shared wall stays put.
        const float x0 = r.x0 == minX ? -S : r.x0, x1 = r.x1 == maxX ? S : r.x1;
        const float z0 = r.z0 == minZ ? -S : r.z0, z1 = r.z1 == maxZ ? S : r.z1;
        layout.rooms.push_back({{x0, 0.0f, z0}, {x1, H, z1}});
    }
    const float W = desc.doorWidth * 0.5f, D = desc.doorHeight;
    for (const DemoDoor& d : desc.doors) {
        // Taken from the description, not from the grown cells: the centre is measured from the
        // room's walls, so a grown room would shift the doorway away from its gap in the collision
        // walls.
        const DemoRoom& from = desc.rooms[static_cast<size_t>(d.from)];
        const DemoRoom& to = desc.rooms[static_cast<size_t>(d.to)];
        const bool eastWest = from.x1 == to.x0;
        const float c = DoorCentre(from, eastWest);
        // Room indices serve as cell indices because the cells were pushed in room order, one for
        // each room.
        const std::vector<std::uint32_t> cells = {static_cast<std::uint32_t>(d.from), static_cast<std::uint32_t>(d.to)};
        if (eastWest) {
            const float X = from.x1;
            layout.doorways.push_back({{{{X, 0.0f, c - W}, {X, D, c - W}, {X, D, c + W}, {X, 0.0f, c + W}}}, cells});
        } else {
            const float Z = from.z1;
            layout.doorways.push_back({{{{c - W, 0.0f, Z}, {c - W, D, Z}, {c + W, D, Z}, {c + W, 0.0f, Z}}}, cells});
        }
    }
    return layout;
}

bool DemoLevelPortalFile(const std::string& level, Bytes& out) {
    const DemoRoomLayout layout = DemoLevelRooms(level);
    // `out` is written only once there are rooms, so a false return leaves the caller's bytes
    // unchanged.
    if (layout.rooms.empty()) return false;
    out = WritePortalFile(PortalFileFromRooms(layout.rooms, layout.doorways));
    return true;
}

} // namespace tools
