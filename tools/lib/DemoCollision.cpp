#include "tools/lib/MultiplayerLevels.h"
#include "tools/lib/DemoCollision.h"

#include <algorithm>

#include "tools/lib/DemoLevel030.h"
#include "tools/lib/DemoLevel801.h"
#include "tools/lib/DemoLevels.h"

namespace tools {

namespace {
// A quad whose first triangle faces along want; reversed when it does not.
void QuadFacing(std::vector<ColTri>& out, const float p[4][3], const float want[3], std::uint16_t id, float tile,
                std::uint16_t surface) {
    const float e1[3] = {p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]};
    const float e2[3] = {p[2][0] - p[1][0], p[2][1] - p[1][1], p[2][2] - p[1][2]};
    const float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
    if (n[0] * want[0] + n[1] * want[1] + n[2] * want[2] >= 0)
        AddQuadTris(out, p[0], p[1], p[2], p[3], id, surface, tile);
    else
        AddQuadTris(out, p[3], p[2], p[1], p[0], id, surface, tile);
}
constexpr float kRampX0 = kDemoRamp.x0, kRampX1 = kDemoRamp.x1, kRampZ0 = kDemoRamp.z0, kRampZ1 = kDemoRamp.z1,
                kRampRise = kDemoRamp.rise;

// A box standing on the floor, without its bottom face.
void StandingBox(std::vector<ColTri>& out, const float mn[3], const float mx[3], std::uint16_t id) {
    std::vector<ColTri> box;
    AddBoxTris(box, mn, mx, id, 8, 500);
    for (const ColTri& s : box) {
        const bool bottom = s.v[0][1] == mn[1] && s.v[1][1] == mn[1] && s.v[2][1] == mn[1];
        if (!bottom) out.push_back(s);
    }
}

// The wall at x between the two rooms of level 1-01, across the whole floor,
// faced on both sides, with the doorway of the room description (centred on
// the rooms' first navigation row, between nodes 2 and 6).
void DividingWall(std::vector<ColTri>& t) {
    const DemoRoomLevel rooms = DemoLevel101Rooms();
    if (rooms.rooms.size() < 2 || rooms.doors.empty()) return;
    const DemoRoom& a = rooms.rooms[0];
    const float x = a.x1, S = kDemoHalfSize, H = kDemoWallHeight;
    const float half = rooms.doorWidth * 0.5f, D = rooms.doorHeight;
    // The doorway's centre: the first navigation row of room A.
    const float c = a.navRows <= 1 ? (a.z0 + a.z1) * 0.5f : a.z0 + a.navMarginZ;
    struct Piece {
        float za, zb, y0, y1;
    };
    const Piece pieces[3] = {{-S, c - half, 0, H}, {c - half, c + half, D, H}, {c + half, S, 0, H}};
    for (const Piece& p : pieces) {
        const float q[4][3] = {{x, p.y0, p.za}, {x, p.y0, p.zb}, {x, p.y1, p.zb}, {x, p.y1, p.za}};
        for (float side : {-1.0f, 1.0f}) {
            const float facing[3] = {side, 0, 0};
            QuadFacing(t, q, facing, 1, 500, kDemoWallSurface);
        }
    }
}
} // namespace

bool DemoLevelOnRooms101(const std::string& level) {
    return level == "1-01" || level == "1-03" || level == "1-04" || level == "1-05" || level == "1-06" ||
           level == "7-02" || level == "1-07";
}

std::vector<std::string> DemoCollisionLevels() {
    return {"1-01", "1-02", "1-03", "1-04", "1-05", "1-06", "7-02", "1-07", "2-01", "3-01",
            "8-01", "30-01", "40-01", "41-01", "0-30"};
}

float DemoFloorHeight(float x, float z) {
    if (x < kRampX0 || x > kRampX1 || z < kRampZ0 || z > kRampZ1) return 0.0f;
    return (x - kRampX0) / (kRampX1 - kRampX0) * kRampRise;
}

std::vector<ColTri> DemoLevelTriangles(const std::string& level) {
    if (level == "1-02") return RoomLevelTriangles(DemoLevel102Rooms());
    if (IsDemoMultiplayerLevel(level)) return RoomLevelTriangles(DemoMultiplayerRooms(level == "30-01"));
    if (level == "2-01") return RoomLevelTriangles(DemoLevel201Rooms());
    if (level == "3-01") return RoomLevelTriangles(DemoLevel301Rooms());
    if (level == kLevel801) return RoomLevelTriangles(DemoLevel801Rooms());
    if (level == kLevel030) return RoomLevelTriangles(DemoLevel030Rooms());
    std::vector<ColTri> t;
    const float S = kDemoHalfSize, H = kDemoWallHeight;
    const float up[3] = {0, 1, 0};
    float floor[4][3] = {{-S, 0, -S}, {-S, 0, S}, {S, 0, S}, {S, 0, -S}};
    QuadFacing(t, floor, up, 1, 500, kDemoFloorSurface);
    // Four walls facing into the room.
    for (int w = 0; w < 4; ++w) {
        const float sx = w == 0 ? 1.0f : w == 1 ? -1.0f : 0.0f, sz = w == 2 ? 1.0f : w == 3 ? -1.0f : 0.0f;
        const float in[3] = {-sx, 0, -sz};
        float q[4][3];
        if (sx != 0) {
            const float x = sx * S;
            const float pts[4][3] = {{x, 0, -S}, {x, 0, S}, {x, H, S}, {x, H, -S}};
            std::copy(&pts[0][0], &pts[0][0] + 12, &q[0][0]);
        } else {
            const float z = sz * S;
            const float pts[4][3] = {{-S, 0, z}, {S, 0, z}, {S, H, z}, {-S, H, z}};
            std::copy(&pts[0][0], &pts[0][0] + 12, &q[0][0]);
        }
        QuadFacing(t, q, in, 1, 500, kDemoWallSurface);
    }
    // A wooden ramp rising along +x from (1000, 0) to (2000, 200).
    const float ramp[4][3] = {{kRampX0, 0, kRampZ0}, {kRampX0, 0, kRampZ1}, {kRampX1, kRampRise, kRampZ1}, {kRampX1, kRampRise, kRampZ0}};
    QuadFacing(t, ramp, up, 3, 500, kDemoFloorSurface);
    // A metal step 50 high: its top and four sides (inside room A on 1-01's
    // rooms, where it is drawn).
    const bool rooms101 = DemoLevelOnRooms101(level);
    const DemoStepShape& step = rooms101 ? kDemoRoomStep : kDemoOpenStep;
    StandingBox(t, step.mn, step.mx, 2);
    if (rooms101) {
        // 1-03, 1-04, 1-05, 1-06, 7-02 and 1-07 are made from 1-01's rooms
        DividingWall(t);
        // The drawn rooms' outer walls, facing in: room A's west wall, room
        // B's east wall, and the south and north walls along both rooms.
        {
            const DemoRoomLevel rooms = DemoLevel101Rooms();
            const DemoRoom& a = rooms.rooms.front();
            const DemoRoom& b = rooms.rooms.back();
            const float x0 = a.x0, x1 = b.x1, z0 = a.z0, z1 = a.z1;
            const float west[4][3] = {{x0, 0, z0}, {x0, 0, z1}, {x0, H, z1}, {x0, H, z0}};
            const float east[4][3] = {{x1, 0, z0}, {x1, 0, z1}, {x1, H, z1}, {x1, H, z0}};
            const float south[4][3] = {{x0, 0, z0}, {x1, 0, z0}, {x1, H, z0}, {x0, H, z0}};
            const float north[4][3] = {{x0, 0, z1}, {x1, 0, z1}, {x1, H, z1}, {x0, H, z1}};
            const float inEast[3] = {1, 0, 0}, inWest[3] = {-1, 0, 0}, inNorth[3] = {0, 0, 1}, inSouth[3] = {0, 0, -1};
            QuadFacing(t, west, inEast, 1, 500, kDemoWallSurface);
            QuadFacing(t, east, inWest, 1, 500, kDemoWallSurface);
            QuadFacing(t, south, inNorth, 1, 500, kDemoWallSurface);
            QuadFacing(t, north, inSouth, 1, 500, kDemoWallSurface);
        }
        // Two wooden crates, one a room.
        for (const DemoStepShape& c : kDemoRoomCrates) StandingBox(t, c.mn, c.mx, 3);
        // The ramp's side facing into room B (drawn there), from the floor
        // up to the slope: without it a body walks in under the slope,
        // where its floor probe never reaches the ramp, and is wedged
        // between the slope and the room's walls.
        ColTri side;
        const float corners[3][3] = {{kRampX0, 0, kRampZ1}, {kRampX1, 0, kRampZ1}, {kRampX1, kRampRise, kRampZ1}};
        std::copy(&corners[0][0], &corners[0][0] + 9, &side.v[0][0]);
        side.id = 3;
        side.surface = kDemoWallSurface;
        t.push_back(side);
    }
    return t;
}

bool DemoLevelCollisionFile(const std::string& level, Bytes& out, std::string& error) {
    ColEntryDesc e;
    e.tris = DemoLevelTriangles(level);
    return WriteCollisionFile({{e}}, out, error);
}

} // namespace tools
