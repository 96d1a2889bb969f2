// Walking, turning and strafing: straight walks and A* walks, legs and
// waypoints, doors, being stuck, turning on the spot and strafing.
#include <cfloat>
#include <cmath>
#include <iterator>

#include "GameEntities/HEADERS/DoorKinds.h"
#include "GameEntities/HEADERS/SphereCollisionable.h"
#include "tests/GameEntities/BlastEvents.h"
#include "game/ai/AIMath.h"
#include "game/ai/Path.h"
#include "tests/game/ai/AIScene.h"
#include "tests/game/ai/AIWalls.h"

using namespace aitest;

namespace {

struct Walk : AIScene {
    TestNPC* npc = nullptr;
    Brain* b = nullptr;
    Entity* player = nullptr;
    bool walls = false;
    void TearDown() override {
        // Records of the tests live on their stacks.
        if (b) {
            b->tickMovementInstruction = nullptr;
            b->currentInstruction = nullptr;
        }
        if (walls) world->UnregisterCollisionInformation();
        AIScene::TearDown();
        if (walls) ClearCollisionData();
    }
    void Place(MathLib::Vec3f at = {0, 0, 0}, bool enemy = true) {
        const int p = AddPlayer({0, 0, 5000});
        const int n = AddNPC(at);
        LoadMap();
        player = Make(p);
        TestNPC::nextIsEnemy = enemy;
        npc = MakeNPC(n);
        ASSERT_NE(npc, nullptr);
        b = npc->brain;
        // No floor under the NPC: it stays where it is put.
        npc->SetGravity(false);
        Frames(1);
        npc->matrix.row[3] = MathLib::Vec4f{at.x, at.y, at.z, 1};
        Face({1, 0, 0});
    }
    void Face(MathLib::Vec3f f) {
        npc->matrix.row[2] = MathLib::Vec4f{f.x, f.y, f.z, 0.0f};
        b->UpdateMyInfo();
    }
    // A record run as the brain's current instruction.
    template <class T> T* Run(T* r) {
        b->currentInstruction = r;
        return r;
    }
    void Wall(std::vector<Box> boxes) {
        LevelBoxes(*world, boxes);
        walls = true;
    }
};

TEST_F(Walk, AStraightWalkNeverBuildsAPath) {
    Place();
    BrainInstructionRoute r(BIK_GO_TO_POINT);
    r.destination = {1000, 0, 0};
    Run(&r);
    EXPECT_EQ(b->GoToPoint(&r), 2);
    EXPECT_EQ(b->path, nullptr);
    EXPECT_FLOAT_EQ(r.waypoint.x, 1000.0f);
    EXPECT_TRUE(r.HasFlag(19));
    EXPECT_EQ(b->activity, 4); // a mode other than walk or run runs
    EXPECT_EQ(b->tickMovementInstruction, &r);
}

TEST_F(Walk, ADestinationMovedLessThan200KeepsItsPath) {
    Place();
    // A wall between the NPC and the destination, a way round its end.
    Wall({{{400, 0, -500}, {450, 300, 500}}});
    world->GetWorldMap().SetNavNodes({Nav({0, 5, 0}, {1}), Nav({0, 5, 700}, {0, 2}), Nav({900, 5, 700}, {1, 3}),
                                      Nav({900, 5, 0}, {2})});
    BrainInstructionRoute r(BIK_GO_TO_POINT);
    r.destination = {900, 5, 0};
    Run(&r);
    b->GoToPoint(&r);
    ASSERT_NE(b->path, nullptr);
    EXPECT_FLOAT_EQ(r.pathDestination.z, 0.0f);
    r.destination = {900, 5, 150};
    b->GoToPoint(&r);
    EXPECT_FLOAT_EQ(r.pathDestination.z, 0.0f);
    EXPECT_EQ(r.pathStatus, 2);
    r.destination = {900, 5, 250};
    b->GoToPoint(&r);
    EXPECT_FLOAT_EQ(r.pathDestination.z, 250.0f);
    // Once the search is done the route becomes the waypoints.
    for (int k = 0; k < 10; ++k) ThePathManager->PathManagerUpdate();
    ASSERT_EQ(b->path->GetStatus(), PATH_COMPLETE);
    b->GoToPoint(&r);
    EXPECT_TRUE(r.HasFlag(23));
    // At the start node: its leg is done and the corner is pulled in.
    EXPECT_FLOAT_EQ(r.waypoint.z, 700.0f);
    ASSERT_FALSE(r.waypoints.empty());
    EXPECT_FLOAT_EQ(r.waypoints.back().x, 900.0f);
}

TEST_F(Walk, LegsEndAtTheWaypointOrWhenWalkingPastIt) {
    Place();
    struct Case {
        float waypointX, previousDistance;
        std::vector<MathLib::Vec3f> rest;
        int leg;
    } cases[] = {
        {30, 40, {}, 3},                // arrived, nothing left
        {150, 100, {}, 3},              // walking past within 200
        {250, 200, {}, 2},              // past, but farther than 200
        {30, 40, {{500, 0, 0}}, 2},     // arrived: the next waypoint is taken
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.waypointX);
        BrainInstructionRoute r(BIK_GO_TO_VISIBLE_POINT);
        r.waypoint = {c.waypointX, 0, 0};
        r.legStart = r.waypoint;
        r.legStatus = 2;
        r.movementMode = 3;
        r.previousDistance = c.previousDistance;
        r.waypoints = c.rest;
        Run(&r);
        EXPECT_EQ(b->GoToVisiblePoint(&r), c.leg);
        if (c.leg == 3) {
            // Standing, facing on: the look point 100 ahead.
            EXPECT_FLOAT_EQ(b->bodyLookPoint.x, 100.0f);
            EXPECT_EQ(b->activity, 2);
            EXPECT_EQ(b->tickMovementInstruction, nullptr);
        }
        if (!c.rest.empty()) {
            EXPECT_FLOAT_EQ(r.waypoint.x, 500.0f);
        }
        b->currentInstruction = nullptr;
        b->tickMovementInstruction = nullptr;
    }
}

// A CS-gas cloud 300 ahead and 170 up stops a walker without a mask: an
// enemy backs off then fires, any other NPC cowers briefly (26 plays first,
// then 27).
struct GasAhead : Walk {
    void Check(bool enemy) {
        Place({0, 0, 0}, enemy);
        Collision::MColObject* cloud = blasttest::AddGas({300, 170, 0}, 30.0f);
        for (bool mask : {true, false}) {
            SCOPED_TRACE(mask);
            if (mask)
                npc->flags.SetFlag(NPCF_GAS_MASK);
            else
                npc->flags.ClearFlag(NPCF_GAS_MASK);
            b->ClearInstructionStack();
            b->ClearFlag(96);
            BrainInstructionRoute r(BIK_GO_TO_VISIBLE_POINT);
            r.waypoint = {1000, 0, 0};
            r.legStart = r.waypoint;
            r.legStatus = 2;
            r.movementMode = 3;
            Run(&r);
            b->GoToVisiblePoint(&r);
            b->currentInstruction = nullptr;
            if (mask) {
                EXPECT_EQ(0, b->StackDepth());
                continue;
            }
            ASSERT_EQ(2, b->StackDepth());
            auto* first = dynamic_cast<BrainInstructionPlayAnim*>(b->Top());
            ASSERT_NE(nullptr, first);
            BrainInstruction* second = *std::next(b->stack.begin());
            if (enemy) {
                EXPECT_EQ(npc->GetBackWalkAnim(), first->animCode);
                EXPECT_EQ(BIK_FIRE, second->kind);
                EXPECT_FLOAT_EQ(1.75f, second->timer.duration);
            } else {
                EXPECT_EQ(26, first->animCode);
                auto* then = dynamic_cast<BrainInstructionPlayAnim*>(second);
                ASSERT_NE(nullptr, then);
                EXPECT_EQ(27, then->animCode);
            }
        }
        npc->flags.ClearFlag(NPCF_GAS_MASK);
        b->ClearInstructionStack();
        blasttest::RemoveGas(cloud);
    }
};

TEST_F(GasAhead, AnEnemyBacksOffThenFires) { Check(true); }
TEST_F(GasAhead, OtherNPCsCowerBriefly) { Check(false); }

TEST_F(Walk, TurningAndHoldingABodyMode) {
    Place();
    player->matrix.row[3] = MathLib::Vec4f{500, 0, 0, 1};
    b->mainTargetId = player->id;
    {
        SCOPED_TRACE("body mode 9 is taken as 4");
        BrainInstructionWalk w(BIK_GO_TO_ENTITY);
        w.bodyMode = 9;
        w.timer.duration = 1.0f;
        Run(&w);
        EXPECT_EQ(b->GoToEntity(&w), 2);
        EXPECT_EQ(b->activity, 4);
        EXPECT_TRUE(w.HasFlag(3));
    }
    {
        SCOPED_TRACE("a target behind: the NPC turns first");
        player->matrix.row[3] = MathLib::Vec4f{-500, 0, 0, 1};
        BrainInstructionWalk w(BIK_GO_TO_ENTITY);
        w.bodyMode = 5;
        Run(&w);
        EXPECT_EQ(b->GoToEntity(&w), 2);
        EXPECT_EQ(b->activity, 12);
    }
    {
        SCOPED_TRACE("a timed turn: degrees per frame over the duration");
        BrainInstructionWalk w(BIK_TURN_TO_POINT);
        w.SetFlag(6);
        w.waypoint = {0, 0, 100}; // a quarter turn
        w.timer.duration = 3.0f;
        Run(&w);
        EXPECT_EQ(b->TurnToPoint(&w), 2);
        EXPECT_NEAR(b->turnRate, 1.0f, 1e-4f);
        w.waypoint = {100, 0, 0}; // faced: done
        EXPECT_EQ(b->TurnToPoint(&w), 3);
    }
    {
        SCOPED_TRACE("a turn to a point straight ahead gives a finite rate");
        BrainInstructionWalk w(BIK_TURN_TO_POINT);
        w.SetFlag(6);
        w.waypoint = {1e7f, 0, 1e-3f};
        w.timer.duration = 1.0f;
        Run(&w);
        b->TurnToPoint(&w);
        EXPECT_TRUE(std::isfinite(b->turnRate));
    }
}

TEST_F(Walk, AStrafeWhosePointsCoincideEndsAtTheTurn) {
    Place();
    BrainInstructionWalk w(BIK_STRAFE_AND_MOVE);
    w.facePoint = {500, 0, 0};
    w.endPoint = {500, 0, 0};
    w.bodyMode = 6;
    w.timer.duration = 2.0f;
    Run(&w);
    EXPECT_EQ(b->StrafeAndMove(&w), 3);
    EXPECT_TRUE(w.HasFlag(17));
    EXPECT_TRUE(b->IsAlerted());
    // Points apart: the point the NPC aims at drifts at the strafe's speed.
    BrainInstructionWalk s(BIK_STRAFE_AND_MOVE);
    s.facePoint = {500, 0, 0};
    s.endPoint = {500, 0, 400};
    s.bodyMode = 5;
    s.timer.duration = 2.0f;
    Run(&s);
    EXPECT_EQ(b->StrafeAndMove(&s), 2);
    EXPECT_FLOAT_EQ(npc->animationPointVelocity.z, 200.0f);
    EXPECT_EQ(b->activity, 5);
}

TEST_F(Walk, APinnedBodyKeepsItsStackBounded) {
    Place();
    // Nothing moves NPC bodies on this build: every step is slow.
    auto* go = new BrainInstructionRoute(BIK_GO_TO_POINT);
    go->destination = {2000, 0, 0};
    b->PushBrainInstruction(go);
    int deepest = 0;
    for (int k = 0; k < 300; ++k) {
        Frames(1);
        deepest = std::max(deepest, b->StackDepth());
    }
    EXPECT_LE(deepest, 5);
    int stuck = 0, givenUp = 0;
    for (const auto& t : trace) {
        stuck += t.find("stuck, repath") != std::string::npos;
        givenUp += t.find("stuck again") != std::string::npos;
    }
    EXPECT_GT(stuck, 0);
    EXPECT_GT(givenUp, 0);
}

struct Doors : Walk {
    ENTITYVEXAGenericDoor* door = nullptr;
    void PlaceWithDoor(bool enemy, int a, int bSetting) {
        tools::EntEntity e = maptest::Record(EntityClassIDFromName("GenericDoor"), "door");
        e.placement[12] = 120;
        e.placement[13] = 0;
        e.placement[14] = 0;
        e.deferred = 1;
        // The operable device (reusable, operable), then the door: operate
        // opens it, no sounds, no events, NPCs may open it (a), sliding (b).
        for (int w : {0x10, 1, 1, 0x20, 0, 0, 0, 1, 0, 0, 1, 0, -1, -1}) tools::AppendWord(e.instanceData, static_cast<std::uint32_t>(w));
        for (int k = 0; k < 6; ++k) {
            tools::AppendWord(e.instanceData, 0);
            tools::AppendWord(e.instanceData, 0xFFFFFFFFu);
        }
        for (int w : {1, 1, 0, 0, 0, 0, 0, a, 1, bSetting, 0x4744, -1, -1, -1, -1, -1, -1, -1}) tools::AppendWord(e.instanceData, static_cast<std::uint32_t>(w));
        map.entities.push_back(std::move(e));
        const int doorIndex = static_cast<int>(map.entities.size()) - 1;
        Place({0, 0, 0}, enemy);
        door = dynamic_cast<ENTITYVEXAGenericDoor*>(Make(doorIndex));
        ASSERT_NE(door, nullptr);
        EXPECT_EQ(door->NpcOpenable, a);
        EXPECT_EQ(door->Sliding, bSetting);
        // The doorway is blocked where the door stands.
        Wall({{{115, 0, -100}, {125, 300, 100}}});
        // Closed, as the door's first runs leave it.
        door->MotionState = ENTITYVEXAGenericDoor::STATE__CLOSED;
    }
    BrainInstructionRoute r{BIK_GO_TO_VISIBLE_POINT};
    void Approach() {
        r.waypoint = {400, 0, 0};
        r.legStart = r.waypoint;
        r.legStatus = 2;
        r.movementMode = 3;
        r.doorId = door->id;
        Run(&r);
    }
};

TEST_F(Doors, ACivilianAsksOnceThenWaitsUntilTheDoorIsOpen) {
    theEntityList.AddFactoryList([] { return 1; }, [](int) -> EntityFactory* { return &GenericDoorFactoryBase; });
    PlaceWithDoor(false, 1, 0);
    Approach();
    b->GoToVisiblePoint(&r);
    EXPECT_TRUE(r.HasFlag(13));
    EXPECT_EQ(npc->openDoorMessages, 0); // the message went to the door
    EXPECT_EQ(b->GoToVisiblePoint(&r), 2);
    EXPECT_EQ(b->activity, 2); // standing
    int asks = 0;
    for (const auto& t : trace) asks += t.find("asks door") != std::string::npos;
    EXPECT_EQ(asks, 1);
    // This door has no model, so it has no push action and the NPC's ask
    // is refused; an operate opens it (no action to wait for).
    Frames(3);
    EXPECT_FALSE(door->IsOpened());
    b->GoToVisiblePoint(&r);
    EXPECT_TRUE(r.HasFlag(13));
    world->WORLDSendMessage(-1, MSG_ACTIVATE, door->id, {0, 0, 0}, -1, nullptr);
    Frames(4);
    EXPECT_TRUE(door->IsOpened());
    b->GoToVisiblePoint(&r);
    EXPECT_FALSE(r.HasFlag(13));
    EXPECT_EQ(r.doorId, -1);
}

TEST_F(Doors, AnEnemyKicksAndADoorNotForNPCsIsNotWaitedFor) {
    theEntityList.AddFactoryList([] { return 1; }, [](int) -> EntityFactory* { return &GenericDoorFactoryBase; });
    PlaceWithDoor(true, 1, 0);
    Approach();
    b->GoToVisiblePoint(&r);
    EXPECT_EQ(npc->doorToKick, door->id);
    ASSERT_NE(b->Top(), nullptr);
    EXPECT_EQ(b->Top()->kind, BIK_PLAY_ANIM);
    EXPECT_TRUE(r.HasFlag(13));
    // A kick that never opens the door: the wait ends after 5 s.
    Frames(55);
    b->GoToVisiblePoint(&r);
    EXPECT_FALSE(r.HasFlag(13));

    door->NpcOpenable = 0;
    r.ClearFlag(13);
    Approach();
    b->GoToVisiblePoint(&r);
    EXPECT_FALSE(r.HasFlag(13));
}

} // namespace

namespace {

TEST_F(Doors, ADoorGoneEndsTheWait) {
    theEntityList.AddFactoryList([] { return 1; }, [](int) -> EntityFactory* { return &GenericDoorFactoryBase; });
    PlaceWithDoor(false, 1, 0);
    Approach();
    b->GoToVisiblePoint(&r);
    ASSERT_TRUE(r.HasFlag(13));
    const int doorId = door->id;
    world->WORLDRemoveEntityFromWorld(doorId);
    b->tickMovementInstruction = nullptr;
    Frames(1);
    ASSERT_EQ(EntityFromWorld(doorId), nullptr);
    b->GoToVisiblePoint(&r);
    EXPECT_FALSE(r.HasFlag(13));
    EXPECT_EQ(r.doorId, -1);
}

} // namespace

// Worlds made one after another in one program (a level restarted, the next
// level): each world's NPC may be asked for its facing before the world's
// controller has given its brain a full update (here its players are not made
// yet, so the controller updates no brain). The brain reads its NPC's facing
// all the same, whichever kind comes first.
TEST_F(Walk, EachWorldsNPCFacesItsWayOnItsFirstFrame) {
    bool fresh = true;
    for (bool firstIsEnemy : {true, false}) {
        for (int w = 0; w < 2; ++w) {
            const bool enemy = (w == 0) == firstIsEnemy;
            SCOPED_TRACE(testing::Message() << (enemy ? "enemy" : "civilian") << " in world " << w);
            if (!fresh) {
                TearDown();
                b = nullptr;
                map = {};
                playersAdded = 0;
                SetUp();
            }
            fresh = false;
            const int p = AddPlayer({0, 0, 5000});
            const int n = AddNPC({0, 0, 0});
            LoadMap();
            TestNPC::nextIsEnemy = enemy;
            npc = MakeNPC(n);
            ASSERT_NE(npc, nullptr);
            b = npc->brain;
            npc->SetGravity(false);
            Frames(1);
            npc->matrix.row[3] = MathLib::Vec4f{0, 0, 0, 1};
            Face({1, 0, 0});
            EXPECT_EQ(b->host, npc);
            EXPECT_FLOAT_EQ(b->myForward.x, 1.0f);
            EXPECT_FLOAT_EQ(b->myForward.z, 0.0f);
            EXPECT_FLOAT_EQ(b->mySide.z, 1.0f);
            // A waypoint ahead reads as ahead.
            BrainInstructionRoute r(BIK_GO_TO_VISIBLE_POINT);
            r.waypoint = {400, 0, 0};
            EXPECT_GT(DotProduct(b->myForward, r.waypoint - npc->matrix.row[3].Xyz()), 0.0f);
            player = Make(p);
            Frames(1);
            EXPECT_EQ(b->host, npc);
            EXPECT_EQ(b->GetHostId(), npc->id);
        }
    }
}
