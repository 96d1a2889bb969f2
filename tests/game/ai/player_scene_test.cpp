// The player as the NPCs meet it: a member of the world group "PLAYER" while
// it is in the world, with a body that sight and shot rays hit, following it
// as it moves. Rays test the body capsule, which the collision pass sizes to
// the posture and places in the player's own frame (not the arms' drawing
// frame): standing, it runs 85 to 120 above the feet with radius 35, so it
// is hit from 50 to 155 above the floor, where the NPCs aim (65 below the
// eye, 20 either way).
#include "collision/Collision.h"
#include "collision/RayCast.h"
#include "tests/game/ai/AIScene.h"

using namespace aitest;

namespace {

// The entity a ray across x = `x` at height `y` hits first (null: none).
Entity* HitAcross(float x, float y) {
    Collision::MRayObjRec* hit = RayCast({x, y, -800}, {x, y, 800}, 9, 0xFFFF, 0x204000, nullptr);
    return hit && hit->object && hit->object->userKind == 1 ? static_cast<Entity*>(hit->object->userData) : nullptr;
}

bool InPlayerGroup(BrondelsWorld& world, int id) {
    tnode* g = world.FindGroup("PLAYER");
    if (!g) return false;
    for (const Entity* m : g->Members())
        if (m && m->id == id) return true;
    return false;
}

TEST_F(AIScene, PlayerIsInThePlayerGroupAndRaysHitItsBody) {
    AddPlayer({100, 0, 0});
    LoadMap();
    Entity* player = Make(0);
    ASSERT_NE(player, nullptr);
    // The collision pass places the body in the frame after the player moves.
    Frames(2);
    EXPECT_TRUE(InPlayerGroup(*world, player->id));
    struct Case {
        float x, y;
        bool hit;
    } cases[] = {{100, 40, false}, {100, 55, true},   {100, 85, true},   {100, 125, true},
                 {100, 150, true}, {100, 165, false}, {100, 260, false}, {250, 100, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        EXPECT_EQ(HitAcross(c.x, c.y), c.hit ? player : nullptr);
    }
    // The body follows the player.
    player->matrix.row[3].x = 600.0f;
    Frames(2);
    EXPECT_EQ(HitAcross(100, 100), nullptr);
    EXPECT_EQ(HitAcross(600, 100), player);
    // Gone from the world: out of the group and no longer hit.
    const int id = player->id;
    player->RemoveMeFromWorld(false);
    EXPECT_FALSE(InPlayerGroup(*world, id));
    EXPECT_EQ(HitAcross(600, 100), nullptr);
}

} // namespace
