// Level start, reset and quit on the world's side, and the level collision.
#include "Components/EntityLibs/EntityFactory.h"
#include "collision/BTree.h"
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
    std::vector<Collision::MColObject*> objects;
    MyRegCallback callback(&objects);
    Collision::BTree big, small;
    // Volumes x 1e-6 of 600,000 and 500,000 either side of 512,000.
    big.min = {-5000, 0, 0, 0};
    big.max = {5000, 10000, 6000, 0};
    small.max = {10000, 10000, 5000, 0};
    callback.Callback(&big);
    callback.Callback(&small);
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_EQ(objects[0]->disposition, Collision::MCollisionMgr::PASSIVE_LIST);
    EXPECT_EQ(objects[1]->disposition, Collision::MCollisionMgr::PASSIVE_TREE);
    EXPECT_EQ(objects[0]->iAm, 0x2Fu);
    EXPECT_EQ(objects[0]->btree, &big);
    for (Collision::MColObject* o : objects) world->collisionMgr.Delete_MColObject(o);
}

} // namespace
