// The level's collision: its triangle trees become passive objects that ray
// casts hit, and leave with the level.
#include <gtest/gtest.h>

#include "collision/Collision.h"
#include "collision/CollisionCache.h"
#include "collision/RayCast.h"
#include "tools/lib/CollisionWriter.h"
#include "tools/lib/DemoCollision.h"
#include "world/World.h"

namespace {

void Cache(const char* name, const std::vector<tools::ColTri>& tris) {
    tools::ColEntryDesc e;
    e.tris = tris;
    tools::Bytes b;
    std::string err;
    ASSERT_TRUE(tools::WriteCollisionFile({{e}}, b, err)) << name << ": " << err;
    ASSERT_TRUE(LoadCollisionFileBytes(name, b.data(), b.size()));
}

} // namespace

TEST(WorldCollision, LevelTreesArePassiveObjectsThatRaysHit) {
    BrondelsWorld world;
    Cache("1-01.geocol", tools::DemoLevelTriangles("1-01"));
    // A tree of more than 512,000 cubic metres goes to the passive list.
    std::vector<tools::ColTri> big;
    const float lo[3] = {-5000, -5000, -5000}, hi[3] = {5000, 5000, 5000};
    tools::AddBoxTris(big, lo, hi, 4, 8, 2000);
    Cache("big.geocol", big);

    world.RegisterCollisionInformation("1-01.geocol");
    ASSERT_EQ(1u, world.GetLevelCollision().size());
    const Collision::MColObject* o = world.GetLevelCollision()[0];
    EXPECT_EQ(0x2F, o->iAm);
    EXPECT_EQ(0u, o->ownerId);
    EXPECT_EQ(Collision::MCollisionMgr::PASSIVE_TREE, o->disposition);
    // A floor probe lands on concrete.
    Collision::MRayObjRec* hit = RayCast({100, 300, 100}, {100, -300, 100}, 0x2F, 0xFFFF, 0, nullptr);
    ASSERT_NE(nullptr, hit);
    EXPECT_EQ(1, hit->contact.partId);
    EXPECT_NEAR(0.0f, hit->contact.point.y, 1e-3f);

    world.RegisterCollisionInformation("big.geocol");
    ASSERT_EQ(1u, world.GetLevelCollision().size());
    EXPECT_EQ(Collision::MCollisionMgr::PASSIVE_LIST, world.GetLevelCollision()[0]->disposition);

    world.UnregisterCollisionInformation();
    EXPECT_TRUE(world.GetLevelCollision().empty());
    EXPECT_EQ(nullptr, RayCast({100, 300, 100}, {100, -300, 100}, 0x2F, 0xFFFF, 0, nullptr));
    // A file the cache never saw registers nothing.
    world.RegisterCollisionInformation("none.geocol");
    EXPECT_TRUE(world.GetLevelCollision().empty());
    ClearCollisionData();
}
