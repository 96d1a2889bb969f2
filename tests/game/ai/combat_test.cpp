// The combat handlers: the seek-target choice, punches, running from a
// grenade and falling back to a combat point.
#include <cmath>

#include "game/ai/Path.h"
#include "tests/game/ai/AIScene.h"
#include "tests/game/ai/AIWalls.h"

using namespace aitest;

namespace {

// Drives single combat handlers by hand. Place builds a player and an NPC on the x axis; a test
// then makes an instruction on its own stack frame, points currentInstruction at it and calls the
// handler directly. What the handler pushed is read back through Stack as text, top first. SetUp
// pins row 2 of the global range tables, and TearDown puts that row back and unhooks the
// instruction before the scene goes down.
struct Combat : AIScene {
    TestNPC* npc = nullptr;
    Brain* b = nullptr;
    ENTITYVEXAPlayer* player = nullptr;
    bool walls = false;
    float saved[3] = {};
    Dice savedDie;
    void SetUp() override {
        AIScene::SetUp();
        // The tables are globals that outlive the test, so row 2 is kept here and put back in
        // TearDown.
        saved[0] = gWeaponRange[2];
        saved[1] = gCloseToRange[2];
        saved[2] = gTooCloseRange[2];
        savedDie = gSeekTargetDice[2];
        gWeaponRange[2] = 2000.0f;
        gCloseToRange[2] = 1000.0f;
        gTooCloseRange[2] = 400.0f;
    }
    void TearDown() override {
        gWeaponRange[2] = saved[0];
        gCloseToRange[2] = saved[1];
        gTooCloseRange[2] = saved[2];
        gSeekTargetDice[2] = savedDie;
        // The instructions were locals of a test body that has already returned, so pointers to
        // them must be dropped before the scene destroys the brain. b is still null when Place did
        // not get as far as the brain.
        if (b) {
            b->currentInstruction = nullptr;
            b->tickMovementInstruction = nullptr;
        }
        // Uses world, so it has to run before the base TearDown; the collision data itself is
        // cleared only after the scene is gone.
        if (walls) world->UnregisterCollisionInformation();
        AIScene::TearDown();
        if (walls) ClearCollisionData();
    }
    // Leaves the NPC at the origin facing +x, so the player stands straight ahead and targetX is
    // also the distance between them.
    void Place(float targetX = 1500.0f) {
        const int p = AddPlayer({targetX, 0, 0});
        const int n = AddNPC({0, 0, 0});
        LoadMap();
        player = dynamic_cast<ENTITYVEXAPlayer*>(Make(p));
        npc = MakeNPC(n);
        ASSERT_NE(npc, nullptr);
        b = npc->brain;
        // No floor under the NPC: it stays where it is put.
        npc->SetGravity(false);
        // The frame runs before the matrix is written, so whatever it does to the NPC's place is
        // overwritten.
        Frames(1);
        npc->matrix.row[3] = MathLib::Vec4f{0, 0, 0, 1};
        npc->matrix.row[2] = MathLib::Vec4f{1, 0, 0, 0};
        b->UpdateMyInfo();
        // Drops what the first frame may have pushed; Stack then shows the tested handler's pushes
        // alone.
        b->ClearInstructionStack();
    }
    // Leaves one choice in row 2's dice, so the roll can only give this value.
    void Die(int value) {
        gSeekTargetDice[2].Clear();
        gSeekTargetDice[2].AddChoice(value, 1);
    }
    // The kinds on the stack, top first, with a note of each record.
    std::vector<std::string> Stack() const {
        std::vector<std::string> out;
        for (BrainInstruction* i : b->stack) {
            std::string s = Brain::KindName(i->kind);
            if (auto* a = dynamic_cast<BrainInstructionPlayAnim*>(i)) s += " " + std::to_string(a->animCode);
            if (i->kind == BIK_GO_TO_ENTITY)
                s += " mode " + std::to_string(static_cast<BrainInstructionWalk*>(i)->bodyMode);
            if (i->kind == BIK_FIRE && i->HasFlag(10)) s += " until empty";
            out.push_back(s);
        }
        return out;
    }
};

TEST_F(Combat, SeekTargetChoicesByDistanceClipOptionAndDie) {
    using V = std::vector<std::string>;
    // With close range 1000 and too-close range 400, 350 is too close, 600 lies between 400 and
    // 900 where the die decides, 1100 falls in the 900 to 1200 band and 1500 is beyond it, yet
    // inside the weapon's 2000.
    struct Case {
        float distance;
        bool clipEmpty;
        int injured;
        int die;
        V stack;
    } cases[] = {
        {1500, false, 0, 5, {"GoToEntity mode 3"}},                  // far: advance
        {1100, false, 0, 5, {"GoToEntity mode 3"}},                  // 0.9 to 1.2 of close range
        {350, false, 0, 5, {"GoToEntity mode 7"}},                   // too close: back away
        {600, false, 0, 4, {"GoToEntity mode 6"}},                   // the die's side-step
        {600, false, 0, 9, {"PlayAnim 97", "Fire until empty", "PlayAnim 96"}}, // crouch, burst, stand
        {600, false, 0, 5, {"Fire"}},                                // nothing chosen: a burst
        {1500, true, 0, 5, {"PlayAnim 109"}},                        // empty clip reloads
        {1500, true, 1, 5, {"PlayAnim 109"}},                        // also when injured
        {1500, false, 1, 5, {"Fire until empty"}},                   // injured: bursts only
        {600, false, 0, 3, {"GoToEntity mode 5"}},                   // the other side-step
    };
    Place();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.distance << " clip " << c.clipEmpty << " injured " << c.injured
                                        << " die " << c.die);
        b->ClearInstructionStack();
        // Only the player moves; the NPC stays at the origin, so x is the case's distance.
        player->matrix.row[3] = MathLib::Vec4f{c.distance, 0, 0, 1};
        npc->clipEmpty = c.clipEmpty;
        npc->injuredWalk = c.injured;
        npc->aware = 2;
        Die(c.die);
        b->mainTargetId = player->id;
        b->targetState = 3;
        BrainInstructionRoute seek(BIK_SEEK_TARGET);
        b->currentInstruction = &seek;
        EXPECT_EQ(b->SeekTarget(&seek), 2);
        EXPECT_EQ(Stack(), c.stack);
    }
    npc->injuredWalk = 0;
    npc->clipEmpty = false;
}

TEST_F(Combat, ABlockedAdvanceFiresThenReloadsCrouched) {
    Place();
    // A slab 50 thick and 300 high across the line from the NPC to the player at 1500. Die 5 at
    // this distance gives an advance in the open, so the different stack comes from the wall.
    LevelBoxes(*world, {{{100, 0, -300}, {150, 300, 300}}});
    walls = true;
    npc->aware = 2;
    Die(5);
    b->mainTargetId = player->id;
    b->targetState = 3;
    BrainInstructionRoute seek(BIK_SEEK_TARGET);
    b->currentInstruction = &seek;
    b->SeekTarget(&seek);
    // Top first, so it runs as a burst, crouch, reload, stand.
    EXPECT_EQ(Stack(), (std::vector<std::string>{"Fire", "PlayAnim 97", "PlayAnim 98", "PlayAnim 96"}));
}

TEST_F(Combat, APunchLandsOnceASwingAndOnlyHurtsPlayers) {
    Place(100.0f);
    b->mainTargetId = player->id;
    BrainInstructionWalk punch(BIK_CLOSE_TO_TARGET);
    b->currentInstruction = &punch;
    // The first call only asks for the animation; no hit can land yet.
    b->CloseToTarget(&punch);
    EXPECT_TRUE(punch.HasFlag(24));
    EXPECT_EQ(npc->scriptedAnimation, 126);
    // No frames run in this test, so the animation's state is written by hand to look as if the
    // punch were playing.
    npc->currentMovement = 11;
    npc->animation = 126;
    npc->animationStatus = 1;
    b->CloseToTarget(&punch); // the swing starts
    EXPECT_EQ(punch.status, BIS_RUNNING);
    // Four steps of 0.2 cover 0.8 of game time within one swing; a hit on every call would count
    // more than 1.
    for (int k = 0; k < 4; ++k) {
        world->gameTime += 0.2f;
        b->CloseToTarget(&punch);
    }
    EXPECT_EQ(player->hitsTaken, 1);
    EXPECT_FLOAT_EQ(player->damageTaken, 100.0f);
    EXPECT_EQ(npc->punchHits, 1);
    // The swing ends with its animation; the target is near: again.
    npc->animationStatus = 3;
    b->CloseToTarget(&punch);
    // Back to new with flag 24 cleared, the same instruction can start another swing.
    EXPECT_EQ(punch.status, BIS_NEW);
    EXPECT_FALSE(punch.HasFlag(24));
    // Out of reach: the instruction ends.
    player->matrix.row[3] = MathLib::Vec4f{1000, 0, 0, 1};
    // The running state is set directly instead of being reached through another swing.
    punch.SetFlag(25);
    punch.timer = BrainTimer{-10000.0f, 1.0f};
    punch.status = BIS_RUNNING;
    EXPECT_EQ(b->CloseToTarget(&punch), BIS_DONE);
}

TEST_F(Combat, AGrenadeAlreadyGoneEndsAsATimeout) {
    Place();
    BrainInstructionRoute evade(BIK_EVADE_GRENADE);
    // An id that neither of the scene's two entities has.
    evade.entityId = 98765;
    b->currentInstruction = &evade;
    EXPECT_EQ(b->EvadeGrenade(&evade), 3);
    // SeekTarget lies at the bottom, so both animations play before the NPC looks for its target
    // again.
    EXPECT_EQ(Stack(), (std::vector<std::string>{"PlayAnim 26", "PlayAnim 27", "SeekTarget"}));
}

TEST_F(Combat, RetreatTimelines) {
    Place(1000.0f);
    {
        SCOPED_TRACE("no player known: handed back at once");
        ENTITYVEXAPlayer* saved = ThePlayer[0];
        ThePlayer[0] = nullptr;
        BrainInstructionRoute retreat(BIK_RETREAT_TO_COMBAT_POINT);
        b->currentInstruction = &retreat;
        // EXPECT rather than ASSERT up to the restore below: a failure must not leave the global
        // player pointer null.
        EXPECT_EQ(b->RetreatToCombatPoint(&retreat), 3);
        EXPECT_EQ(Stack(), std::vector<std::string>{"SeekTarget"});
        ThePlayer[0] = saved;
        b->ClearInstructionStack();
    }
    {
        SCOPED_TRACE("a goal towards the nearer player: a combat point at once");
        // The only node far enough from the player lies beyond it.
        world->GetWorldMap().SetNavNodes({Nav({0, 5, 0}, {1}), Nav({2500, 5, 0}, {0})});
        BrainInstructionRoute retreat(BIK_RETREAT_TO_COMBAT_POINT);
        b->currentInstruction = &retreat;
        // The first call only requests a path and keeps the instruction going; the answer comes
        // from the second call, once the search is complete.
        EXPECT_EQ(b->RetreatToCombatPoint(&retreat), 2);
        ASSERT_NE(b->path, nullptr);
        // No frames run here, so the path manager is stepped by hand.
        for (int k = 0; k < 5; ++k) ThePathManager->PathManagerUpdate();
        ASSERT_EQ(b->path->GetStatus(), PATH_COMPLETE);
        EXPECT_EQ(b->RetreatToCombatPoint(&retreat), 3);
        ASSERT_EQ(Stack(), std::vector<std::string>{"CombatPoint"});
        // The cast relies on the ASSERT above having proved the top's kind. The instruction is
        // pushed without a point chosen.
        EXPECT_EQ(static_cast<BrainInstructionCombatPoint*>(b->Top())->combatPoint, nullptr);
        b->ClearInstructionStack();
    }
}

TEST_F(Combat, ARetreatThatNeverFindsItsGoalHandsBackOnce) {
    // Set before Place, which creates the NPC.
    TestNPC::defaultAIState = 7;
    Place(1000.0f);
    world->GetWorldMap().SetNavNodes({}); // no node: every retreat search fails
    npc->aware = 2;
    b->PushDropToAIInstruction(7);
    int deepest = 0;
    for (int k = 0; k < 100; ++k) {
        Frames(1);
        // Sampled after every frame, since the depth at the end could hide a peak. If each failed
        // search left another instruction behind, the depth would climb over the 100 frames
        // instead of staying within 3.
        deepest = std::max(deepest, b->StackDepth());
    }
    EXPECT_LE(deepest, 3);
}

} // namespace
