// Every wall of every demo level holds the player: the player's swept body
// (standing: one sphere of 55 at 110 above its feet; crouched: 33 at 70),
// moved frame by frame through the same sweep its collision step makes, is
// walked into each wall of each room of each level the disc holds: beside
// the corners, along the wall, at each doorway's jambs and through the
// doorway, straight and at angles up to a graze, at a walk, at three times
// that and at a speed past twice its radius in one frame, its feet on the
// floor its floor probe finds. Its position must stay inside the level's
// rooms every frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "collision/CollFile.h"
#include "collision/Collision.h"
#include "collision/Response.h"
#include "collision/ShapeMath.h"
#include "collision/TriTree.h"
#include "tests/collision/TriTreeSweep.h"
#include "tools/lib/CollisionWriter.h"
#include "tools/lib/DemoCollision.h"
#include "tools/lib/DemoRooms.h"

using namespace Collision;

namespace {

// The closest point of triangle abc to p.
V3 ClosestOnTriangle(V3 p, V3 a, V3 b, V3 c) {
    auto dot = [](V3 u, V3 v) { return u.x * v.x + u.y * v.y + u.z * v.z; };
    const V3 ab = b - a, ac = c - a, ap = p - a;
    const float d1 = dot(ab, ap), d2 = dot(ac, ap);
    if (d1 <= 0 && d2 <= 0) return a;
    const V3 bp = p - b;
    const float d3 = dot(ab, bp), d4 = dot(ac, bp);
    if (d3 >= 0 && d4 <= d3) return b;
    const float vc = d1 * d4 - d3 * d2;
    if (vc <= 0 && d1 >= 0 && d3 <= 0) return a + ab * (d1 / (d1 - d3));
    const V3 cp = p - c;
    const float d5 = dot(ab, cp), d6 = dot(ac, cp);
    if (d6 >= 0 && d5 <= d6) return c;
    const float vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0) return a + ac * (d2 / (d2 - d6));
    const float va = d3 * d6 - d5 * d4;
    if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0) return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
    const float denom = 1.0f / (va + vb + vc);
    return a + ab * (vb * denom) + ac * (vc * denom);
}

// Whether a sphere overlaps any of the level's triangles (a start inside a
// box or a ramp is no place a player stands).
bool Overlaps(const std::vector<tools::ColTri>& tris, V3 c, float r) {
    for (const tools::ColTri& t : tris) {
        const V3 a{t.v[0][0], t.v[0][1], t.v[0][2]}, b{t.v[1][0], t.v[1][1], t.v[1][2]},
            d{t.v[2][0], t.v[2][1], t.v[2][2]};
        const V3 q = ClosestOnTriangle(c, a, b, d) - c;
        if (q.x * q.x + q.y * q.y + q.z * q.z < r * r) return true;
    }
    return false;
}

bool InsideRooms(const tools::DemoRoomLevel& level, float x, float z) {
    for (const tools::DemoRoom& r : level.rooms)
        if (x >= r.x0 && x <= r.x1 && z >= r.z0 && z <= r.z1) return true;
    return false;
}

struct Posture {
    const char* name;
    float height, radius;
};
constexpr Posture kPostures[] = {{"standing", 110.0f, 55.0f}, {"crouched", 70.0f, 33.0f}};
// A full push of the stick moves the player about 7.6 a frame.
constexpr float kSpeeds[] = {7.6f, 23.0f, 130.0f};
// Degrees off the wall's inward normal, toward either end of it.
constexpr float kAngles[] = {0.0f, 40.0f, -40.0f, 75.0f, -75.0f, 88.0f, -88.0f};

class LevelWalls : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override { SetCollisionScale(100.0); }
    void TearDown() override { SetCollisionScale(1.0); }
};

// A level's rooms and collision triangles as the disc's writers make them
// (the scalable level "9-01" from its rooms at the size mkdemo gives it).
struct WalledLevel {
    tools::DemoRoomLevel rooms;
    std::vector<tools::ColTri> tris;
};
bool MakeLevel(const std::string& level, WalledLevel& out) {
    if (level == tools::kScalableLevel) {
        out.rooms = tools::ScalableRoomLevel(tools::ScalableLevelRooms());
        out.tris = tools::RoomLevelTriangles(out.rooms);
        return true;
    }
    out.tris = tools::DemoLevelTriangles(level);
    return tools::DemoLevelRoomDescription(level, out.rooms);
}

std::vector<std::string> DiscLevels() {
    std::vector<std::string> levels = tools::DemoCollisionLevels();
    levels.push_back(tools::kScalableLevel);
    return levels;
}

// The points along one side of a room where the walks aim: beside both
// corners, a third and two thirds along, and at each doorway on it (centred
// on the first navigation row or column of the room it leads from) its
// jambs from outside and inside the gap, and its middle.
std::vector<float> Aims(const tools::DemoRoomLevel& level, bool alongZ, float at, float lo, float hi) {
    std::vector<float> aims = {lo + 20.0f, hi - 20.0f, lo + (hi - lo) / 3.0f, lo + (hi - lo) * 2.0f / 3.0f};
    const float half = level.doorWidth * 0.5f;
    for (const tools::DemoDoor& d : level.doors) {
        const tools::DemoRoom& from = level.rooms[static_cast<size_t>(d.from)];
        const bool eastWest = from.x1 == level.rooms[static_cast<size_t>(d.to)].x0;
        if (eastWest != alongZ || (eastWest ? from.x1 : from.z1) != at) continue;
        const float c = eastWest ? (from.navRows <= 1 ? (from.z0 + from.z1) * 0.5f : from.z0 + from.navMarginZ)
                                 : (from.navCols <= 1 ? (from.x0 + from.x1) * 0.5f : from.x0 + from.navMarginX);
        if (c < lo || c > hi) continue;
        for (float off : {-half - 30.0f, -half + 10.0f, 0.0f, half - 10.0f, half + 30.0f}) aims.push_back(c + off);
    }
    return aims;
}

TEST_P(LevelWalls, ThePlayerStaysInsideTheRooms) {
    const std::string level = GetParam();
    WalledLevel made;
    ASSERT_TRUE(MakeLevel(level, made)) << level;
    const tools::DemoRoomLevel& rooms = made.rooms;
    const std::vector<tools::ColTri>& tris = made.tris;
    tools::ColEntryDesc entry;
    entry.tris = tris;
    tools::Bytes bytes;
    std::string err;
    ASSERT_TRUE(tools::WriteCollisionFile({{entry}}, bytes, err)) << err;
    CollFileData file;
    ASSERT_TRUE(ReadCollisionFile(bytes.data(), bytes.size(), (level + ".geocol").c_str(), file, err)) << err;
    ASSERT_EQ(1u, file.sets.size());
    const TriTree* tree = file.sets[0][0].tri.get();
    ASSERT_NE(nullptr, tree);
    // The player's sweep, as its swept rays cast it.
    const SweepBatch cast = SweepAgainst(*tree);
    const bool onRamp = tools::DemoLevelOnRooms101(level);
    int walks = 0;
    for (const tools::DemoRoom& room : rooms.rooms) {
        // West, east, north, south: the wall's line, its extent and the
        // inward normal (x, z).
        struct Side {
            bool alongZ;
            float at, lo, hi, inX, inZ;
        };
        const Side sides[4] = {{true, room.x0, room.z0, room.z1, 1, 0},
                               {true, room.x1, room.z0, room.z1, -1, 0},
                               {false, room.z0, room.x0, room.x1, 0, 1},
                               {false, room.z1, room.x0, room.x1, 0, -1}};
        for (const Side& side : sides)
            for (float aim : Aims(rooms, side.alongZ, side.at, side.lo, side.hi))
                for (const Posture& posture : kPostures)
                    for (float angle : kAngles) {
                        // Into the wall: the inward normal reversed, turned
                        // by the angle; started far enough in front of the
                        // aimed point to meet it there.
                        const float a = angle * 3.14159265f / 180.0f;
                        const float tx = side.alongZ ? 0.0f : 1.0f, tz = side.alongZ ? 1.0f : 0.0f;
                        const float dx = -side.inX * std::cos(a) + tx * std::sin(a);
                        const float dz = -side.inZ * std::cos(a) + tz * std::sin(a);
                        const float back = posture.radius + 60.0f;
                        const float reach = back / std::max(std::cos(a), 0.2f);
                        const float aimX = side.alongZ ? side.at : aim, aimZ = side.alongZ ? aim : side.at;
                        float x = aimX - dx * reach, z = aimZ - dz * reach;
                        if (!(x > room.x0 && x < room.x1 && z > room.z0 && z < room.z1)) continue;
                        const float ground = onRamp ? tools::DemoFloorHeight(x, z) : 0.0f;
                        if (Overlaps(tris, {x, ground + posture.height, z}, posture.radius + 1.0f)) continue;
                        for (float speed : kSpeeds) {
                            ++walks;
                            float px = x, pz = z, feet = ground;
                            const int frames = static_cast<int>(std::ceil((reach + 400.0f) / speed));
                            for (int f = 0; f < frames; ++f) {
                                MathLib::Sphere4 body;
                                body.v = MathLib::Vec4f{px, feet + posture.height, pz, posture.radius};
                                const MathLib::Vec3f moved = SweepSpheres(&body, 1, {dx * speed, 0, dz * speed}, cast);
                                px += moved.x;
                                pz += moved.z;
                                // The floor probe takes the body onto a
                                // walkable surface up to 50 above its feet
                                // (1-01's ramp), and down off it.
                                if (onRamp) {
                                    const float floor = tools::DemoFloorHeight(px, pz);
                                    if (floor <= feet + 50.0f) feet = floor;
                                }
                                if (!InsideRooms(rooms, px, pz)) {
                                    std::ostringstream why;
                                    why << level << " " << room.name << ": " << posture.name << " from (" << x << ", "
                                        << z << ") heading (" << dx << ", " << dz << ") at " << speed
                                        << " a frame leaves the rooms on frame " << f << " at (" << px << ", " << pz
                                        << ")";
                                    ADD_FAILURE() << why.str();
                                    f = frames;
                                }
                            }
                        }
                    }
    }
    // Each room's walls were walked into from every side.
    EXPECT_GE(walks, static_cast<int>(rooms.rooms.size()) * 4 * 3) << level;
}

std::string LevelName(const ::testing::TestParamInfo<std::string>& info) {
    std::string name = "level_" + info.param;
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
}

INSTANTIATE_TEST_SUITE_P(DiscLevels, LevelWalls, ::testing::ValuesIn(DiscLevels()), LevelName);

} // namespace
