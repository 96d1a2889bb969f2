// Levels made from the room description: the scalable level's map reads
// back with its rooms, lights and navigation grid joined through every
// doorway, and its collision has floors, walls with open doorways and boxes.
// Every demo map brings its restart points into the world before its squad
// agents.
#include <gtest/gtest.h>

#include "collision/Collision.h"
#include "collision/CollisionCache.h"
#include "collision/RayCast.h"
#include "Components/EntityLibs/EntityFactory.h"
#include "tests/world/MapFixture.h"
#include "tools/lib/DemoLevel030.h"
#include "tools/lib/DemoLevel801.h"
#include "tools/lib/DemoLevels.h"
#include "tools/lib/DemoRooms.h"
#include "tools/lib/MultiplayerLevels.h"
#include "world/World.h"

namespace {

TEST(RoomLevel, ScalableMapHasEveryRoomAndARouteAcrossIt) {
    const struct {
        int rooms, side, doors;
    } cases[] = {{1, 1, 0}, {4, 2, 4}, {5, 3, 5}, {64, 8, 112}, {0, 1, 0} /* read as one room */};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rooms);
        const tools::DemoRoomLevel level = tools::ScalableRoomLevel(c.rooms);
        const int n = std::max(c.rooms, 1);
        ASSERT_EQ(static_cast<int>(level.rooms.size()), n);
        EXPECT_EQ(static_cast<int>(level.doors.size()), c.doors);
        const tools::EntMap m = tools::RoomLevelMap(level);
        EXPECT_EQ(static_cast<int>(m.layers.size()), n);
        // Every doorway links one node pair both ways.
        int links = 0;
        for (const tools::EntNavNode& node : m.navNodes) links += static_cast<int>(node.other.size());
        EXPECT_EQ(links, 2 * c.doors);

        WorldEntities world;
        WorldMap& map = world.GetWorldMap();
        std::string error;
        ASSERT_TRUE(maptest::LoadBytes(map, tools::WriteEnt(m), &error)) << error;
        // The level router, a room router and a light a room, the player stand-in.
        EXPECT_EQ(map.GetEntityCount(), 2 + 2 * n);
        EXPECT_EQ(map.GetNumNavNodes(), 6 * n);
        // From the first room's first node to the last room's last one.
        const tools::DemoRoom& last = level.rooms.back();
        MathLib::Vec3f from{200, 0, 300}, to{last.x0 + 800, 0, last.z0 + 700};
        std::vector<RouteMapNavNode> route;
        ASSERT_EQ(map.BuildRoute(from, to, route, -1), 1);
        ASSERT_FALSE(route.empty());
        EXPECT_EQ(route.back().node, 6 * n - 1);
    }
}

TEST(RoomLevel, CollisionHasFloorsWallsOpenDoorwaysAndBoxes) {
    const tools::DemoRoomLevel level = tools::ScalableRoomLevel(4); // rooms 0 1 / 2 3
    tools::ColEntryDesc e;
    e.tris = tools::RoomLevelTriangles(level);
    tools::Bytes b;
    std::string err;
    ASSERT_TRUE(tools::WriteCollisionFile({{e}}, b, err)) << err;
    ASSERT_TRUE(LoadCollisionFileBytes("rooms.geocol", b.data(), b.size()));
    BrondelsWorld world;
    world.RegisterCollisionInformation("rooms.geocol");
    ASSERT_EQ(1u, world.GetLevelCollision().size());

    auto hitY = [](float x, float z) {
        Collision::MRayObjRec* hit = RayCast({x, 500, z}, {x, -100, z}, 0x2F, 0xFFFF, 0, nullptr);
        return hit ? hit->contact.point.y : -1.0f;
    };
    auto blocked = [](MathLib::Vec3f a, MathLib::Vec3f b) { return RayCast(a, b, 0x2F, 0xFFFF, 0, nullptr) != nullptr; };
    const struct {
        float x, z, y;
    } probes[] = {{500, 500, 0}, {1500, 500, 0}, {500, 1500, 0}, {1500, 1500, 0}, // floors
                  {370, 470, 100},                                                 // the wooden crate
                  {1650, 1850, 150}};                                              // the metal crate
    for (const auto& p : probes) EXPECT_NEAR(hitY(p.x, p.z), p.y, 1e-2f) << p.x << ", " << p.z;
    // East-west doorways at z = 300 of their row, north-south ones at x = 200
    // of their column; elsewhere the shared walls block.
    EXPECT_FALSE(blocked({900, 100, 300}, {1100, 100, 300}));
    EXPECT_TRUE(blocked({900, 100, 700}, {1100, 100, 700}));
    EXPECT_TRUE(blocked({900, 500, 300}, {1100, 500, 300})); // the lintel
    EXPECT_FALSE(blocked({200, 100, 900}, {200, 100, 1100}));
    EXPECT_TRUE(blocked({600, 100, 900}, {600, 100, 1100}));
    EXPECT_FALSE(blocked({1200, 100, 900}, {1200, 100, 1100}));
    // The outer walls close the level.
    EXPECT_TRUE(blocked({100, 100, 500}, {-100, 100, 500}));
    EXPECT_TRUE(blocked({1900, 100, 1500}, {2100, 100, 1500}));

    world.UnregisterCollisionInformation();
    ClearCollisionData();
}

// The leader and the squad agents take their places from the current
// restart point as they are made (a continue names one before the level's
// records are): every demo map's restart point records come before its
// leader's and its agents'.
TEST(RoomLevel, RestartPointsComeBeforeTheLeaderAndTheSquadAgents) {
    const struct {
        const char* level;
        tools::EntMap map;
    } maps[] = {{"1-01", tools::DemoLevel101()},   {"1-02", tools::DemoLevel102()},   {"1-03", tools::DemoLevel103()},
                {"1-04", tools::DemoLevel104()},   {"1-05", tools::DemoLevel105()},   {"1-06", tools::DemoLevel106()},
                {"1-07", tools::DemoLevel107()},   {"7-02", tools::DemoLevel702()},   {"3-01", tools::DemoLevel301()},
                {"30-01", tools::DemoLevel3001()}, {"40-01", tools::DemoLevel4001()}, {"41-01", tools::DemoLevel4101()},
                {"8-01", tools::DemoLevel801()},   {"0-30", tools::DemoLevel030()}};
    const int restartPoint = EntityClassIDFromName("RestartPoint"), agent = EntityClassIDFromName("BrondelAgent");
    const int leader = EntityClassIDFromName("Mainplayer");
    int both = 0;
    for (const auto& m : maps) {
        int lastPoint = -1, firstPlaced = -1;
        for (int i = 0; i < static_cast<int>(m.map.entities.size()); ++i) {
            const int id = m.map.entities[static_cast<size_t>(i)].classId;
            if (id == restartPoint) lastPoint = i;
            if ((id == agent || id == leader) && firstPlaced == -1) firstPlaced = i;
        }
        if (lastPoint == -1 || firstPlaced == -1) continue;
        ++both;
        EXPECT_LT(lastPoint, firstPlaced) << m.level;
    }
    EXPECT_GE(both, 2);
}

} // namespace
