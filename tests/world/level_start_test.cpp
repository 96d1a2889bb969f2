// Level start, reset and quit on the world's side, and the level collision.
#include "Components/EntityLibs/EntityFactory.h"
#include "collision/CollisionCache.h"
#include "tools/lib/CollisionWriter.h"
#include "tests/world/WorldScene.h"

namespace {

using worldtest::Actor;
using worldtest::WorldScene;

int NoFactories() {
    return 0;
}
EntityFactory* NoFactory(int) {
    return nullptr;
}

TEST_F(WorldScene, LevelStartResetAndQuitFlags) {
    world->flags = WORLD_FLAG_DEBUG_RENDER_SWITCH | WORLD_FLAG_DEBUG_PLAYER_INVULNERABLE | WORLD_FLAG_PAUSED;
    world->WorldLevelStart("nowhere", NoFactories, NoFactory); // no archive: an empty map, with a message
    EXPECT_EQ(world->flags, WORLD_FLAG_ACTIVE);
    EXPECT_EQ(world->GetWorldMap().GetEntityCount(), 0);

    world->flags |= WORLD_FLAG_MISSION_COMPLETE | WORLD_FLAG_RESTART_LEVEL | WORLD_FLAG_EDIT_SOUND;
    world->WorldLevelReset(true);
    EXPECT_EQ(world->flags, WORLD_FLAG_ACTIVE | WORLD_FLAG_EDIT_SOUND);

    Add("left");
    world->WorldLevelQuit();
    EXPECT_FALSE(world->flags & WORLD_FLAG_ACTIVE);
    log.clear();
    Actor* late = Add("late"); // the world holds no lists after a quit
    world->Run(1.0f / 60);
    EXPECT_TRUE(log.empty());
    delete late;
}

TEST_F(WorldScene, LevelTreesGoToThePassiveListOrTreeByVolume) {
    // Boxes of 10,000 x 10,000 x 6,000 and x 5,000: volumes x 1e-6 of
    // 600,000 and 500,000, either side of 512,000.
    for (float height : {6000.0f, 5000.0f}) {
        std::vector<tools::ColTri> tris;
        const float lo[3] = {0, 0, 0}, hi[3] = {10000, height, 10000};
        tools::AddBoxTris(tris, lo, hi, 1, 8, 5000);
        tools::ColEntryDesc e;
        e.tris = tris;
        tools::Bytes b;
        std::string error;
        ASSERT_TRUE(tools::WriteCollisionFile({{e}}, b, error)) << error;
        ASSERT_TRUE(LoadCollisionFileBytes("box.geocol", b.data(), b.size()));
        world->RegisterCollisionInformation("box.geocol");
        ASSERT_EQ(world->GetLevelCollision().size(), 1u);
        EXPECT_EQ(world->GetLevelCollision()[0]->disposition, height > 5500.0f ? Collision::MCollisionMgr::PASSIVE_LIST
                                                                                : Collision::MCollisionMgr::PASSIVE_TREE);
        world->UnregisterCollisionInformation();
        ClearCollisionData();
    }
}

} // namespace
