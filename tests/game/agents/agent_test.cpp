// The team agent: the squad assembling with the leader in a running world,
// the handshake, orders and formation positions, the formation controller's
// layout, movement helpers, animation choices, speech permission, the damage
// filter, world events and the debug names; the squad rig's clips and an
// agent walking on them.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "Components/EntityLibs/EntityModelInfo.h"
#include "Components/EntityLibs/ModelInstance.h"
#include "FrontEnd/SaveData.h"
#include "collision/CollisionCache.h"
#include "collision/RayCast.h"
#include "game/agents/Mask.h"
#include "game/player/OrderWords.h"
#include "tests/common/ScopedGameInfo.h"
#include "tests/Components/Zuld/RigFiles.h"
#include "tests/game/agents/AgentScene.h"
#include "tools/lib/DemoNPCRig.h"
#include "tools/lib/HumanoidRig.h"
#include "tools/lib/NPCBodyCollision.h"
#include "world/World.h"

namespace {

using agenttest::AgentScene;
using MathLib::Vec3f;
namespace OW = OrderWords;

// ---------------------------------------------------------------- the squad in a running world

TEST_F(AgentScene, TheSquadAssemblesAndFallsInQuietly) {
    const int sniper = AddAgent({300, 0, -300}, 0);
    const int tech = AddAgent({-300, 0, -300}, 7); // not 0 or 1: the tech
    const int leader = AddLeader({0, 0, 0}, {sniper, tech});
    LoadMap();
    Entity* player = Make(leader);
    ASSERT_NE(nullptr, player);
    MakeRouters(player->id);
    BrondelAgent* s = MakeAgent(sniper);
    BrondelAgent* t = MakeAgent(tech);
    ASSERT_NE(nullptr, s);
    ASSERT_NE(nullptr, t);
    EXPECT_EQ(AGENT_TECH, t->GetAgentIndex());
    // The target controller comes with the player; the agents wait for it.
    // The leader assembles five frames after its level router is known, and
    // an agent takes one order a frame.
    Frames(10);
    EXPECT_TRUE(s->IsSetupComplete());
    EXPECT_TRUE(t->IsSetupComplete());
    EXPECT_EQ(player->id, s->GetPlayerID());
    EXPECT_EQ(t->id, s->GetTeamAgentID());
    EXPECT_EQ(s->id, t->GetTeamAgentID());
    auto* leaderEntity = dynamic_cast<ENTITYVEXAMainPlayer*>(player);
    ASSERT_NE(nullptr, leaderEntity);
    EXPECT_EQ(1, leaderEntity->Assembled);
    EXPECT_EQ(s->id, leaderEntity->GetAgentEntityID(AGENT_SNIPER));
    EXPECT_GT(leaderEntity->GetAgentHealthCurrent(AGENT_TECH), 0.0f);
    EXPECT_EQ(REPORT_FALLIN, leaderEntity->GetAgentReportedAction(AGENT_SNIPER));
    EXPECT_EQ(1, CountTrace("assembled: agent 0"));
    // Two quiet fall-ins each: no speech, and the agents hold a fall-in.
    EXPECT_EQ(2, CountTrace(std::to_string(s->id) + " order 0x30080"));
    EXPECT_TRUE(s->ActionQueueIsActiveRootType(FALLIN));
    EXPECT_EQ(0, CountTrace("says line"));
    // Presence off and on in consecutive frames: one departure, one return.
    s->flagsA &= ~ENTITY_ACTIVATED;
    Frames(1);
    s->flagsA |= ENTITY_ACTIVATED;
    Frames(1);
    EXPECT_EQ(1, CountTrace(std::to_string(s->id) + " leaves the level"));
    EXPECT_EQ(1, CountTrace(std::to_string(s->id) + " returns to the level"));
    EXPECT_TRUE(s->IsVisible());
    // Health 0 counts as dead: the death action plays once.
    t->SetHealth(0.0f);
    Frames(2);
    EXPECT_EQ(1, CountTrace(std::to_string(t->id) + " dies"));
    EXPECT_EQ(1, t->GetDeath());
}

TEST_F(AgentScene, AssemblyNeedsThePair) {
    const int a = AddAgent({0, 0, 0}, 0);
    const int p = AddPlayer({500, 0, 0});
    LoadMap();
    BrondelAgent* agent = MakeAgent(a);
    Entity* player = Make(p);
    world->WORLDSendMessage(77, OW::MSG_ORDER_ASSEMBLE, agent->id, Vec3f{0, 0, 0}, 77, nullptr);
    EXPECT_EQ(0, agent->GetAssembleInstruction());
    EXPECT_EQ(77, agent->GetFormationControllerID());
    EXPECT_EQ(-1, agent->GetPlayerID());
    EXPECT_EQ(0, agent->GetAssembleInstruction()); // the lone one was consumed
    world->WORLDSendMessage(77, OW::MSG_ORDER_ASSEMBLE, agent->id, Vec3f{0, 0, 0}, 77, nullptr);
    world->WORLDSendMessage(77, OW::MSG_ORDER_ASSEMBLE, agent->id, Vec3f{0, 0, 0}, player->id, nullptr);
    EXPECT_EQ(1, agent->GetAssembleInstruction());
    EXPECT_EQ(player->id, agent->GetPlayerID());
}

TEST(AgentIdentity, MapValuesAndEnemyStates) {
    EXPECT_EQ(0, BrondelAgent::AgentIndexForMapValue(0));
    EXPECT_EQ(1, BrondelAgent::AgentIndexForMapValue(1));
    EXPECT_EQ(1, BrondelAgent::AgentIndexForMapValue(2));
    EXPECT_EQ(1, BrondelAgent::AgentIndexForMapValue(-1));
    for (int s = -1; s <= 16; ++s) {
        SCOPED_TRACE(s);
        const int expectAlive = s == -1 || s == 0 || s == 1 || s == 10 || s == 12 || s == 16 ? 0 : 1;
        const int expectTarget = expectAlive && s != 7 && s != 8 && s != 11 ? 1 : 0;
        const int expectShoot = expectTarget && s != 4 && s != 5 ? 1 : 0;
        EXPECT_EQ(expectAlive, BrondelAgent::IsEnemyAlive(s));
        EXPECT_EQ(expectTarget, BrondelAgent::IsEnemyTargetable(s));
        EXPECT_EQ(expectShoot, BrondelAgent::IsEnemyShootable(s));
    }
}

TEST(AgentIdentity, ProjectilePathCases) {
    const MathLib::BBox3 box(Vec3f{-50, 0, -50}, Vec3f{50, 200, 50});
    struct Case {
        const char* what;
        Vec3f a, b;
        bool passes;
    } cases[] = {
        {"A inside", {0, 100, 0}, {1000, 100, 0}, true},
        {"B inside", {1000, 100, 0}, {50, 100, 0}, true},
        {"crossing", {-1000, 100, 0}, {1000, 100, 0}, true},
        {"pointing away", {200, 100, 0}, {1000, 100, 0}, false},
        {"short but aimed", {-1000, 100, 0}, {-500, 100, 0}, true},
        {"A == B outside", {300, 100, 0}, {300, 100, 0}, false},
        {"A == B inside", {0, 100, 0}, {0, 100, 0}, true},
    };
    for (const Case& c : cases) EXPECT_EQ(c.passes, BrondelAgent::ProjectilePassesBox(box, c.a, c.b)) << c.what;
}

// ---------------------------------------------------------------- orders

struct AgentOrders : AgentScene {
    BrondelAgent* agent = nullptr;
    Entity* player = nullptr;
    void SetUp() override {
        AgentScene::SetUp();
        const int a = AddAgent({0, 0, 0}, 0);
        const int p = AddPlayer({0, 0, 600});
        LoadMap();
        agent = MakeAgent(a);
        player = Make(p);
        // The handshake names the player.
        world->WORLDSendMessage(90, OW::MSG_ORDER_ASSEMBLE, agent->id, Vec3f{0, 0, 0}, 90, nullptr);
        world->WORLDSendMessage(90, OW::MSG_ORDER_ASSEMBLE, agent->id, Vec3f{0, 0, 0}, player->id, nullptr);
        ASSERT_EQ(1, agent->GetAssembleInstruction());
    }
    void Order(int code, int about = -1) {
        world->WORLDSendMessage(90, code, agent->id, Vec3f{0, 0, 0}, about, nullptr);
    }
};

TEST_F(AgentOrders, TwoOrdersRunInTwoFrames) {
    Order(OW::MSG_ORDER_PRIMARY_WEAPON);
    Order(OW::MSG_ORDER_GASMASK_ON);
    agent->CommandProcess();
    ASSERT_EQ(1, agent->ActionQueueCount());
    EXPECT_EQ(PRIMARYWEAPON, agent->ActionQueueGetEvent(0)->type);
    agent->CommandProcess();
    EXPECT_EQ(2, agent->ActionQueueCount());
    EXPECT_EQ(1, agent->GetMaskType());
    EXPECT_EQ(BrondelAgent::RewriteEnterClearCode(0x980080), 0x210080);
    EXPECT_EQ(BrondelAgent::RewriteEnterClearCode(0x960080), 0x1f0080);
    EXPECT_EQ(BrondelAgent::RewriteEnterClearCode(0x210080), 0x210080);
}

TEST_F(AgentOrders, ALiftOrderKeepsTheClearRoomFlag) {
    agent->SetDoorClearRoom(1);
    Order(0x290080, 55);
    agent->CommandProcess();
    EXPECT_EQ(1, agent->GetDoorClearRoom());
    EXPECT_EQ(0x290080, agent->GetDoorWaitCommand());
    EXPECT_EQ(55, agent->GetDoorWaitID());
    Order(0x510080, 55);
    agent->CommandProcess();
    EXPECT_EQ(0, agent->GetDoorClearRoom());
}

TEST_F(AgentOrders, FormationPositions) {
    auto fallinAt = [this](Vec3f at, int useDist) {
        agent->ActionQueueDeleteAll(1);
        agent->ResetFallin();
        agent->SetFallinPos(at);
        agent->QueueFallinAction(nullptr);
        agent->SetUseFallinDist(useDist);
    };
    auto position = [this](Vec3f p) {
        world->WORLDSendMessage(90, OW::MSG_FORMATION_POSITION, agent->id, p, 90, nullptr);
        ActionEvent* before = agent->ActionQueueGetActiveEvent();
        agent->CommandProcess();
        return agent->ActionQueueGetActiveEvent() != before;
    };
    const Vec3f F{100, 0, 100};
    struct Case {
        const char* what;
        Vec3f playerAt;
        int useDist;
        Vec3f p;
        bool moves;
    } cases[] = {
        {"equal", {0, 0, 600}, 0, F, false},
        {"20 away", {0, 0, 600}, 0, F + Vec3f{20, 0, 0}, false},
        {"20.5 away, first", {0, 0, 600}, 0, F + Vec3f{20.5f, 0, 0}, true},
        {"30 away, player 600 off", {0, 0, 600}, 1, F + Vec3f{30, 0, 0}, false},
        {"30 away, player 700 off", {0, 0, 700}, 1, F + Vec3f{30, 0, 0}, true},
        {"30 away, player 201 up", {0, 201, 100}, 1, F + Vec3f{30, 0, 0}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        player->matrix.row[3] = MathLib::Vec4f{c.playerAt.x, c.playerAt.y, c.playerAt.z, 1};
        fallinAt(F, c.useDist);
        EXPECT_EQ(c.moves, position(c.p));
        EXPECT_EQ(c.moves ? c.p.x : F.x, agent->GetFallinPos().x);
    }
    // A running timer, or a root that is no fall-in: consumed and ignored.
    fallinAt(F, 0);
    agent->SetFallinTimer(1.0f);
    EXPECT_FALSE(position(F + Vec3f{100, 0, 0}));
    agent->ActionQueueDeleteAll(1);
    agent->QueueAimFireAction(nullptr);
    agent->SetFallinTimer(0.0f);
    EXPECT_FALSE(position(F + Vec3f{100, 0, 0}));
    EXPECT_FALSE(agent->LookForMessage(OW::MSG_FORMATION_POSITION));
}

// ---------------------------------------------------------------- formation

struct AgentFormation : AgentScene {
    Entity* player = nullptr;
    BrondelAgent* agents[2] = {nullptr, nullptr};
    PlayerFormationController* controller = nullptr;
    void SetUp() override {
        AgentScene::SetUp();
        const int a0 = AddAgent({100, 0, -100}, 0);
        const int a1 = AddAgent({-100, 0, -100}, 1);
        const int p = AddPlayer({0, 0, 0});
        LoadMap();
        agents[0] = MakeAgent(a0);
        agents[1] = MakeAgent(a1);
        player = Make(p);
        SpawnData block;
        block.type = SPAWN_PARENT_MATRIX;
        const int made = world->WORLDSpawnEntityAfterParent(EntityClassIDFromName("PlayerFormationController"),
                                                            player->id, &block);
        controller = dynamic_cast<PlayerFormationController*>(world->GetEntityFromWorld(made));
        ASSERT_NE(nullptr, controller);
        controller->leader = player->id;
        controller->AddGroupMember(agents[0]->id);
        controller->AddGroupMember(agents[1]->id);
        controller->FormationSignal(-2);
    }
    void MovePlayer(Vec3f to) { player->matrix.row[3] = MathLib::Vec4f{to.x, to.y, to.z, 1}; }
    int PositionsFor(Entity* e) {
        int n = 0;
        while (e->LookForMessage(OW::MSG_FORMATION_POSITION)) ++n;
        return n;
    }
};

TEST_F(AgentFormation, SlotsFollowAPlayerGoingStraight) {
    EXPECT_EQ(1, numberOfMembersFollowing);
    int helpers = 0;
    for (auto* m : *controller->members) helpers += m->linkedEntity != -1;
    EXPECT_EQ(2, helpers);
    // Standing still: no new slots, no positions for agents within 400.
    controller->FormationUpdate();
    EXPECT_FALSE(controller->reAnchored);
    for (BrondelAgent* a : agents) EXPECT_EQ(0, PositionsFor(a));
    // Walking east in steps: once steady and more than 200 away, the anchor
    // jumps and the slots lie 150 behind-left and behind-right.
    bool anchored = false;
    for (int step = 1; step <= 30 && !anchored; ++step) {
        MovePlayer(Vec3f{60.0f * static_cast<float>(step), 0, 0});
        controller->FormationUpdate();
        anchored = controller->reAnchored;
    }
    ASSERT_TRUE(anchored);
    std::vector<Vec3f> offsets;
    for (auto* m : *controller->members) offsets.push_back(PlayerFormationController::Offset(*m));
    ASSERT_EQ(2u, offsets.size());
    // 120 degrees either side of the smoothed heading: behind-left and
    // behind-right of the way the player goes.
    const Vec3f h = controller->smoothedHeading * (1.0f / controller->smoothedHeading.Magnitude());
    for (const Vec3f& o : offsets) {
        EXPECT_NEAR(150.0f, o.Magnitude(), 0.5f);
        EXPECT_NEAR(-75.0f, o.x * h.x + o.z * h.z, 1.0f);
    }
    const float side0 = h.z * offsets[0].x - h.x * offsets[0].z, side1 = h.z * offsets[1].x - h.x * offsets[1].z;
    EXPECT_LT(side0 * side1, 0.0f); // one each side
}

TEST_F(AgentFormation, DistantAgentsGetTheirHelpersPositionAndDetachRelaysOut) {
    agents[0]->matrix.row[3] = MathLib::Vec4f{0, 0, 399, 1};
    agents[1]->matrix.row[3] = MathLib::Vec4f{0, 0, 401, 1};
    controller->FormationUpdate();
    EXPECT_EQ(0, PositionsFor(agents[0]));
    EXPECT_EQ(1, PositionsFor(agents[1]));
    // Detaching the first member moves the other to (100, 0, -200).
    EXPECT_TRUE(controller->DetachGroupMember(agents[0]->id));
    EXPECT_FALSE(controller->DetachGroupMember(12345));
    auto it = controller->members->begin();
    ++it;
    const Vec3f o = PlayerFormationController::Offset(**it);
    EXPECT_EQ(100.0f, o.x);
    EXPECT_EQ(-200.0f, o.z);
}

TEST_F(AgentFormation, OrdersToMinusFourReachBothAgents) {
    world->WORLDSendMessage(player->id, OW::MSG_ORDER_PRIMARY_WEAPON, controller->id, Vec3f{0, 0, 0}, -4, nullptr);
    world->WORLDSendMessage(player->id, OW::MSG_ORDER_ASSEMBLE, controller->id, Vec3f{0, 0, 0}, -2, nullptr);
    controller->Run();
    for (BrondelAgent* a : agents) {
        EXPECT_TRUE(a->LookForMessage(OW::MSG_ORDER_PRIMARY_WEAPON));
        int first = 0, second = 0;
        ASSERT_TRUE(a->LookForMessage(OW::MSG_ORDER_ASSEMBLE));
        a->ReadMessageID(first);
        ASSERT_TRUE(a->LookForMessage(OW::MSG_ORDER_ASSEMBLE));
        a->ReadMessageID(second);
        EXPECT_EQ(controller->id, first);
        EXPECT_EQ(player->id, second);
    }
}

// The first agent's side comes from where it stands: whichever way the
// player heads, each agent's slot lies on the side of the heading it stands
// on (a member linked where it stood still carries the link's
// straight-behind offset, which would send both across the player's view
// to the other side when the player heads the other way, as when he steps
// back).
TEST_F(AgentFormation, EachAgentKeepsTheSideItStandsOn) {
    const struct {
        Vec3f step;           // the player's step a frame
        Vec3f first, second;  // where the agents stand, across the heading
    } cases[] = {
        {{-60, 0, 0}, {0, 0, 100}, {0, 0, -100}},
        {{-60, 0, 0}, {0, 0, -100}, {0, 0, 100}},
        {{60, 0, 0}, {0, 0, 100}, {0, 0, -100}},
        {{0, 0, 60}, {100, 0, 0}, {-100, 0, 0}},
    };
    const Vec3f start = player->matrix.row[3].Xyz();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step.x + c.step.z);
        MovePlayer(start);
        agents[0]->matrix.row[3] = MathLib::Vec4f{c.first.x, 0, c.first.z, 1};
        agents[1]->matrix.row[3] = MathLib::Vec4f{c.second.x, 0, c.second.z, 1};
        for (auto* m : *controller->members) PlayerFormationController::SetOffset(*m, Vec3f{0, 0, -200});
        controller->FormationSignal(-2);
        bool anchored = false;
        for (int step = 1; step <= 30 && !anchored; ++step) {
            MovePlayer(start + c.step * static_cast<float>(step));
            controller->FormationUpdate();
            anchored = controller->reAnchored;
        }
        ASSERT_TRUE(anchored);
        const Vec3f h = controller->smoothedHeading;
        auto side = [&h](Vec3f v) { return h.z * v.x - h.x * v.z; };
        int i = 0;
        for (auto* m : *controller->members) {
            const Vec3f stands = agents[i++]->matrix.row[3].Xyz() - controller->anchor;
            EXPECT_GT(side(PlayerFormationController::Offset(*m)) * side(stands), 0.0f) << "agent " << i;
        }
    }
}

// ---------------------------------------------------------------- movement and animation

TEST(AgentGeometry, DistancesAnglesAndHops) {
    EXPECT_EQ(100.0f, BrondelAgent::GetMagnitudeNoY(Vec3f{0, 0, 0}, Vec3f{100, 200, 0}, 200.0f));
    EXPECT_NEAR(std::sqrt(100.0f * 100.0f + 201.0f * 201.0f),
                BrondelAgent::GetMagnitudeNoY(Vec3f{0, 0, 0}, Vec3f{100, 201, 0}, 200.0f), 0.01f);
    EXPECT_EQ(0.0f, BrondelAgent::GetVertAngle(Vec3f{0, 0, 0}, Vec3f{0, 0, 0}));
    EXPECT_NEAR(90.0f, BrondelAgent::GetVertAngle(Vec3f{0, 0, 0}, Vec3f{0, 10, 0}), 0.01f);
    EXPECT_NEAR(-45.0f, BrondelAgent::GetVertAngle(Vec3f{0, 0, 0}, Vec3f{10, -10, 0}), 0.01f);
    EXPECT_EQ(0.0f, BrondelAgent::GetHorzAngleEx(Vec3f{0, 0, 0}, Vec3f{1, 0, 0}));
}

TEST_F(AgentScene, HopsStuckMovesAndAnimationChoices) {
    const int a = AddAgent({0, 0, 0}, 0);
    LoadMap();
    BrondelAgent* agent = MakeAgent(a);
    // A goal behind: walking backward at 60, shuffling at 40.
    agent->ChooseHopAnims(180.0f, 60.0f);
    EXPECT_EQ(BAMA_BACKWALK, agent->GetPathFarAnim());
    EXPECT_EQ(2, agent->GetPathMoveDirection());
    agent->ChooseHopAnims(-170.0f, 40.0f);
    EXPECT_EQ(BAMA_SHUFFLEBACK, agent->GetPathNearAnim());
    agent->ChooseHopAnims(-90.0f, 60.0f);
    EXPECT_EQ(3, agent->GetPathMoveDirection());
    agent->ChooseHopAnims(10.0f, 40.0f);
    EXPECT_EQ(BAMA_SHUFFLEFORWARD, agent->GetPathFarAnim());

    // Stuck: ten frames of grace, then the sixth slow frame.
    ActionEvent e;
    world->frameStep = 0.1f;
    auto frame = [&](float dx) {
        agent->matrix.row[3].x += dx;
        return agent->MoveStuckTest(&e);
    };
    EXPECT_FALSE(frame(0.0f)); // the animation seen first: grace starts
    for (int i = 0; i < 10; ++i) EXPECT_FALSE(frame(50.0f));
    EXPECT_FALSE(frame(50.0f)); // 500 a second: the highest speed
    int slow = 0;
    while (!frame(1.0f) && slow < 20) ++slow;
    EXPECT_EQ(5, slow); // stuck on the sixth slow frame
    // Never moved, never stuck; a frame without time is not judged.
    ActionEvent still;
    agent->GetAnimationRegisterEntry(0)->SetMainAction(BAMA_WALK); // a new animation
    bool stuck = false;
    for (int i = 0; i < 30; ++i) stuck = stuck || agent->MoveStuckTest(&still);
    EXPECT_FALSE(stuck);
    world->frameStep = 0.0f;
    EXPECT_FALSE(agent->MoveStuckTest(&still));

    // Idle animations by stance and flags; the map follows the flags.
    agent->LoadWeapon();
    EXPECT_EQ(BAMA_STANDIDLE1, agent->GetIdleAnim());
    agent->UpdateFlags(AGENT_FLAG_AD);
    EXPECT_EQ(BAMA_AIMIDLE, agent->GetIdleAnim());
    agent->SetAnimPlayState(ANIMPLAY_PLAY);
    agent->UpdateAnimMap();
    EXPECT_NE(AgentAnimMap(agent->WantedAnimMap()), agent->GetActionMap(0)); // not during a one-shot
    agent->SetAnimPlayState(ANIMPLAY_LOOP);
    agent->UpdateAnimMap();
    EXPECT_EQ(AgentAnimMap(3), agent->GetActionMap(0));
    agent->ClearFlags(AGENT_FLAG_AD);
    agent->MainActionChange(37);
    EXPECT_EQ(BAMA_CROUCHIDLE1, agent->GetIdleAnim());
    agent->MainActionChange(-1);
    EXPECT_EQ(1, agent->GetCrouching());
    agent->MainActionChange(38);
    EXPECT_EQ(0, agent->GetCrouching());

    // A looping PLAYANIM with timer 3 ends after 3 seconds of play time.
    world->frameStep = 0.5f;
    agent->ActionQueueDeleteAll(1);
    agent->SetPlayAnim(6);
    agent->SetPlayAnimTimer(3.0f);
    ActionEvent* anim = agent->QueuePlayAnimAction(nullptr);
    int frames = 0;
    while (agent->ActionQueueIsValidActiveEvent(anim) && frames < 20) {
        agent->ActionQueueProcess();
        agent->AnimPlayProcess();
        ++frames;
    }
    EXPECT_EQ(7, frames); // the timer read at the start of the 7th frame is 3.0
    world->frameStep = 0.0f;
}

TEST(AgentAnimMaps, RowsSuffixesAndSets) {
    EXPECT_STREQ("SA_StandIdle1_DD", AgentAnimMap(3)[6].animationName);
    EXPECT_STREQ("SA_StandIdle1_SD", AgentAnimMap(1)[6].animationName);
    EXPECT_STREQ("SA_BreachCowerIdle_DF", AgentAnimMap(0)[61].animationName);
    EXPECT_STREQ("SA_PickLockStart", AgentAnimMap(2)[49].animationName);
    EXPECT_STREQ("SA_AimIdle_DS", AgentAnimMap(0)[1].animationName);
    EXPECT_EQ(nullptr, AgentAnimMap(0)[1].secondaryActions);
    EXPECT_NE(nullptr, AgentAnimMap(2)[1].secondaryActions);
    EXPECT_EQ(7, AgentAnimMap(0)[6].transitions[0].target);
    EXPECT_EQ(-1, AgentAnimMap(0)[12].loopCount);
    EXPECT_EQ(0, AgentAnimMap(0)[33].loopCount);
    EXPECT_TRUE(BrondelAgent::IsPlayAnimLooping(3));
    EXPECT_FALSE(BrondelAgent::IsPlayAnimLooping(17));
    EXPECT_TRUE(BrondelAgent::IsPlayAnimInterruptible(74));
    EXPECT_FALSE(BrondelAgent::IsPlayAnimInterruptible(33));
    EXPECT_STREQ("UNKNOWN", BrondelAgent::DebugAnimName(-1));
    EXPECT_STREQ("UNKNOWN", BrondelAgent::DebugAnimName(76));
    EXPECT_STREQ("BAMA_RESTRAIN", BrondelAgent::DebugAnimName(33));
    EXPECT_STREQ("Re", BrondelAgent::DebugAgentActionEventState(3));
    EXPECT_EQ(nullptr, BrondelAgent::DebugAgentActionEventState(5));
}

// ---------------------------------------------------------------- speech, damage, events

TEST_F(AgentScene, SpeechPermissionDamageAndWorldEvents) {
    ScopedGameInfo info;
    Save_Data profile;
    std::memset(profile.Bytes(), 0, Save_Data::kSize);
    info->ActiveProfile[0] = &profile;
    pGameInfo = info.get();
    const int a = AddAgent({0, 0, 0}, 0);
    LoadMap();
    BrondelAgent* agent = MakeAgent(a);

    // Silent for the first 3 seconds; forced lines skip the timer.
    agent->LoadSound();
    EXPECT_EQ(6u, agent->SpeechList(SPEECH_FALLIN).size());
    EXPECT_TRUE(agent->SpeechList(SPEECH_NO_DEVICE).empty());
    EXPECT_EQ(agent->SpeechList(8), agent->SpeechList(22));
    EXPECT_EQ(0, agent->CanPlaySound());
    world->frameStep = 2.9f;
    agent->UpdateSoundTimer();
    EXPECT_EQ(0, agent->CanPlaySound());
    world->frameStep = 0.1f;
    agent->UpdateSoundTimer();
    EXPECT_EQ(1, agent->CanPlaySound());
    agent->PlayLocalisedSound(25, 1);  // outside the lists: nothing
    agent->PlayLocalisedSound(-3, 1);
    agent->PlayLocalisedSound(SPEECH_NO_DEVICE, 1); // the sniper's empty list
    EXPECT_EQ(0, CountTrace("says line"));

    // Damage: kind 5 never, kind 4 only with profile byte 1440 set.
    struct Record {
        std::int32_t a, b, kind;
    };
    const float full = agent->GetHealth();
    Record r4{0, 0, 4}, r5{0, 0, 5}, r0{0, 0, 0};
    agent->DecrementHealth(10.0f, &r5);
    agent->DecrementHealth(10.0f, &r4);
    EXPECT_EQ(full, agent->GetHealth());
    profile.SetU8(SaveOffset::AgentDamageOption, 1);
    agent->DecrementHealth(10.0f, &r4);
    agent->DecrementHealth(10.0f, &r0);
    agent->DecrementHealth(10.0f, nullptr);
    EXPECT_EQ(full - 30.0f, agent->GetHealth());

    // A flash-bang strictly nearer than 500 makes the agent cower.
    for (float d : {500.0f, 499.9f}) world->WORLDRegisterWorldEvent(1, OW::MSG_FLASHBANG, Vec3f{d, 0, 0}, 1, nullptr);
    agent->PollWorldMessage();
    EXPECT_EQ(1, CountTrace(": grenade"));
    EXPECT_TRUE(agent->ActionQueueIsActiveRootType(GRENADECOWER));
    // Enemy fire: shoot mode 2 from none; covert fire no longer changes it.
    world->WORLDRegisterWorldEvent(1, EVT_ENEMY_FIRE, Vec3f{0, 0, 0}, 1, nullptr);
    agent->PollWorldMessage();
    EXPECT_EQ(TARGET_SHOOT_DEFEND, agent->GetTargetShootMode());
    world->WORLDRegisterWorldEvent(1, EVT_COVERT_FIRE, Vec3f{0, 0, 0}, 1, nullptr);
    agent->PollWorldMessage();
    EXPECT_EQ(TARGET_SHOOT_DEFEND, agent->GetTargetShootMode());
    world->frameStep = 0.0f;
    info->ActiveProfile[0] = nullptr;
}

TEST_F(AgentScene, ScriptTurnsAndTheDebugPanel) {
    const int a = AddAgent({0, 0, 0}, 1);
    LoadMap();
    BrondelAgent* agent = MakeAgent(a);
    // The agent faces +z: a point 4 degrees off finishes at once, one 100
    // degrees off keeps turning.
    Vec3f near{std::sin(4.0f * 0.0174533f) * 1000.0f, 0, std::cos(4.0f * 0.0174533f) * 1000.0f};
    EXPECT_TRUE(agent->ScriptedTurnToHandler(0, true, 0, 0, near, -1));
    Vec3f far{std::sin(100.0f * 0.0174533f) * 1000.0f, 0, std::cos(100.0f * 0.0174533f) * 1000.0f};
    EXPECT_FALSE(agent->ScriptedTurnToHandler(0, false, 0, 0, far, -1));
    // Flag 0x10: the target point is written back and the agent keeps still.
    Vec3f back{0, 0, -500};
    EXPECT_FALSE(agent->ScriptedTurnToHandler(0x10, false, 0, 0, back, -1));
    EXPECT_EQ(-500.0f, back.z);
    // The player to face is missing: the command finishes at once.
    EXPECT_TRUE(agent->ScriptedTurnToHandler(0x18, false, 0, 0, back, -1));
    // The debug panel's flag labels and the tech's log.
    agent->UpdateFlags(AGENT_FLAG_NCD | AGENT_FLAG_TI);
    const auto lines = agent->DebugAgentInfoLines();
    bool flagsLine = false;
    for (const auto& l : lines) flagsLine = flagsLine || l == "Flags: NCD TI ";
    EXPECT_TRUE(flagsLine);
    for (int i = 0; i < 102; ++i) agent->DebugAgentAddInfo2("line");
    EXPECT_EQ(1u, agent->DebugLog().size()); // emptied past 100
    agent->StepDebugAnim(-1);
    EXPECT_EQ(75, agent->GetDebugAnimIndex());
    agent->StepDebugAnim(1);
    EXPECT_EQ(0, agent->GetDebugAnimIndex());
}

} // namespace

// ---------------------------------------------------------------- the squad's rig

namespace {

using agenttest::AgentScene;
using MathLib::Vec3f;

const tools::ZAnimation* SquadRigClip(const tools::ZSkeleton& s, const std::string& name) {
    for (const auto& [n, a] : s.animations)
        if (n == name) return &a;
    return nullptr;
}

// Every clip the agents' four maps and their firing overlays name is on the
// squad level's skeleton, and the clips carry the moves and the events the
// actions rely on: footsteps on the cycles on foot, the shot on the
// overlays, push, kick, count and breach on the door entries (which carry
// the agent through the doorway, without footsteps), the mask on and off.
TEST(AgentRigClips, EveryMapClipWithItsMovesAndEvents) {
    const tools::ZSkeleton s = tools::DemoAgentSkeleton();
    for (int m = 0; m < 4; ++m)
        for (int r = 0; r < kAgentAnimRows; ++r)
            EXPECT_NE(nullptr, SquadRigClip(s, AgentAnimMap(m)[r].animationName)) << AgentAnimMap(m)[r].animationName;
    for (bool doubleHanded : {false, true})
        for (const auto* o = AgentSecondaryMap(doubleHanded); o->id != -1; ++o) {
            const tools::ZAnimation* a = SquadRigClip(s, o->animationName);
            ASSERT_NE(nullptr, a) << o->animationName;
            EXPECT_EQ(1, a->defaultPriority) << o->animationName;
        }
    // The NPCs' clips are all still there.
    for (const std::string& n : tools::DemoNPCClipNames()) EXPECT_NE(nullptr, SquadRigClip(s, n)) << n;
    const struct {
        const char* clip;
        float x, z;
        std::vector<int> events;
    } cases[] = {
        {"SA_Walk_SS", 0, 150, {18, 19}},          {"SA_Run_DD", 0, 350, {18, 19}},
        {"SA_Jog_SD", 0, 250, {18, 19}},           {"SA_BackWalk_DS", 0, -150, {18, 19}},
        {"SA_SideStepLeft_SS", -150, 0, {18, 19}}, {"SA_SideStepRight_DD", 150, 0, {18, 19}},
        {"SA_ShuffleLeft_SD", -60, 0, {18, 19}},   {"SA_ShuffleBack_DS", 0, -60, {18, 19}},
        {"SA_Crawl", 0, 60, {}},                   {"SA_StandIdle1_SS", 0, 0, {}},
        {"SA_SingleFire_DS", 0, 0, {3}},           {"SA_AutoFire_DD", 0, 0, {3}},
        {"SA_ShotgunFire_DD", 0, 0, {3}},          {"SA_EnterClearLeft_XS", 0, 400, {5, 12, 12, 12}},
        {"SA_EnterClearLeftStop_XD", 0, 400, {24, 12, 12, 12}},
        {"SA_EnterClearRight_XD", 0, 400, {12, 12, 12, 12}},
        {"SA_BreachSetCower_SM", 0, 0, {23, 22}},  {"SA_OpenDoorStepLeft_DH", 0, 0, {24}},
        {"SA_CheckDoor", 0, 0, {24}},              {"SA_CheckDoorRight_SH", 0, 0, {24}},
        {"SA_MaskOn_SD", 0, 0, {27}},              {"SA_MaskOff_SS", 0, 0, {28}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.clip);
        const tools::ZAnimation* a = SquadRigClip(s, c.clip);
        ASSERT_NE(nullptr, a);
        std::vector<int> events;
        for (const tools::ZTrigger& t : a->triggers) events.push_back(t.type);
        EXPECT_EQ(c.events, events);
        ASSERT_GE(a->movementEntry, 0);
        for (const auto& key : a->pos) {
            EXPECT_FLOAT_EQ(c.x, key[static_cast<std::size_t>(a->movementEntry)].x);
            EXPECT_FLOAT_EQ(c.z, key[static_cast<std::size_t>(a->movementEntry)].z);
        }
    }
}

// Agents with the humanoid body on the squad skeleton: a move walks the
// agent to its goal (its run and walk cycles carry it), which it could not
// do on the NPCs' skeleton alone.
struct AgentRigScene : AgentScene {
    std::unique_ptr<rigtest::MemoryArchive> files;
    void SetUp() override {
        AgentScene::SetUp();
        files = std::make_unique<rigtest::MemoryArchive>();
        files->Add(tools::HumanoidRig::kSkeletonName, tools::WriteSkeleton(tools::DemoAgentSkeleton()));
        Vorn::RegisterModel(tools::HumanoidRig::kModelName, tools::HumanoidRig::Model());
    }
    void TearDown() override {
        AgentScene::TearDown();
        ClearEntityModelInfoData();
        Vorn::ClearModels();
        files.reset();
    }
    // The leader at the origin and both agents behind it on the humanoid
    // body, made with their routers and run 10 frames: the sniper and the
    // tech (null when either could not be made).
    std::array<BrondelAgent*, 2> MakeRigSquad() {
        const int sniper = AddAgent({0, 0, -300}, 0), tech = AddAgent({-300, 0, -300}, 1);
        for (int i : {sniper, tech}) map.entities[static_cast<std::size_t>(i)].model = tools::HumanoidRig::kModelName;
        const int leader = AddLeader({0, 0, 0}, {sniper, tech});
        LoadMap();
        Entity* player = Make(leader);
        if (!player) return {nullptr, nullptr};
        MakeRouters(player->id);
        std::array<BrondelAgent*, 2> agents = {MakeAgent(sniper), MakeAgent(tech)};
        Frames(10);
        return agents;
    }
};

TEST_F(AgentRigScene, AMoveRunsThenWalksTheAgentToItsGoal) {
    const std::array<BrondelAgent*, 2> agents = MakeRigSquad();
    BrondelAgent* s = agents[0];
    ASSERT_NE(nullptr, s);
    ASSERT_NE(nullptr, agents[1]);
    ASSERT_TRUE(s->IsSetupComplete());
    ASSERT_NE(nullptr, s->model);
    // No floor here: the agent is held at its height.
    s->SetGravity(false);
    s->matrix.row[3].y = 0.0f;
    s->ActionQueueDeleteAll(1);
    const Vec3f start = s->matrix.row[3].Xyz(), goal = start + Vec3f{600, 0, 0};
    s->ResetMove();
    s->SetMovePos(goal);
    ActionEvent* move = s->QueueMoveAction(nullptr);
    ASSERT_NE(nullptr, move);
    bool ran = false, walked = false;
    for (int f = 0; f < 300 && s->ActionQueueIsValidActiveEvent(move); ++f) {
        Frames(1, 1.0f / 30.0f);
        ran = ran || s->GetAnimPlayMain() == BAMA_RUN;
        walked = walked || s->GetAnimPlayMain() == BAMA_WALK;
    }
    EXPECT_FALSE(s->ActionQueueIsValidActiveEvent(move));
    EXPECT_TRUE(ran);
    EXPECT_TRUE(walked);
    const Vec3f at = s->matrix.row[3].Xyz();
    EXPECT_NEAR(goal.x, at.x, 25.0f);
    EXPECT_NEAR(goal.z, at.z, 25.0f);
    EXPECT_EQ(1, s->GetPathSuccess());
}

// The agents wear the NPC body capsules on the squad's levels: a bullet's
// or sight ray (0x4000) meets the agent's torso, the leader's look ray
// (0x200) passes through to what lies beyond; a fallen agent is met by none.
TEST_F(AgentRigScene, BulletsMeetTheAgentsBodyAndTheLeadersLookPassesIt) {
    tools::Bytes col;
    std::string error;
    ASSERT_TRUE(tools::NPCBodyCollision::CollisionFile(col, error, tools::NPCBodyCollision::kAgentPartBits)) << error;
    ASSERT_TRUE(LoadCollisionFileBytes(ModelInstance::CollisionFileName(tools::HumanoidRig::kModelName).c_str(),
                                       col.data(), col.size()));
    const std::array<BrondelAgent*, 2> agents = MakeRigSquad();
    BrondelAgent* s = agents[0];
    ASSERT_NE(nullptr, s);
    s->SetGravity(false);
    s->matrix = MathLib::Matrix(MathLib::Vec4f{1, 0, 0, 0}, MathLib::Vec4f{0, 1, 0, 0}, MathLib::Vec4f{0, 0, 1, 0},
                                MathLib::Vec4f{0, 0, -300, 1});
    Frames(1);
    // At the sniper's chest from in front (past the leader at the origin).
    const Vec3f from{0, 120, -100}, to{0, 120, -600};
    Collision::MRayObjRec* hit = RayCast(from, to, 9, 0, 0x4000, nullptr);
    ASSERT_NE(nullptr, hit);
    ASSERT_NE(nullptr, hit->object);
    EXPECT_EQ(static_cast<void*>(s), hit->object->userData);
    EXPECT_EQ(tools::NPCBodyCollision::kTorsoId, hit->contact.partId);
    EXPECT_NEAR(-280.0f, hit->contact.point.z, 1.0f);
    EXPECT_EQ(nullptr, RayCast(from, to, 9, 0, 0x200, nullptr));
    // Fallen, the agent is met by no ray.
    s->SetHealth(0.0f);
    Frames(2);
    EXPECT_EQ(nullptr, RayCast(from, to, 9, 0, 0x4000, nullptr));
    ClearCollisionData();
}

// The masks on the humanoid body: the mask entity follows the rig's head
// bone, and the demo's mask boxes sit over the drawn figure's face (the
// head block 152-180 high, its face 11 forward), for both agents and both
// masks, whichever way the agent faces.
TEST_F(AgentRigScene, MasksSitOverTheDrawnFace) {
    const std::array<BrondelAgent*, 2> agents = MakeRigSquad();
    for (BrondelAgent* a : agents) ASSERT_NE(nullptr, a);
    const std::vector<tools::AgentKitModel> kit = tools::AgentKitModels();
    for (int kind = 0; kind < 2; ++kind)
        for (int type : {1, 2}) {
            BrondelAgent* a = agents[kind];
            a->SetGravity(false);
            // Turned a quarter round: the mask turns with the body.
            a->matrix = MathLib::Matrix(MathLib::Vec4f{0, 0, -1, 0}, MathLib::Vec4f{0, 1, 0, 0},
                                        MathLib::Vec4f{1, 0, 0, 0}, MathLib::Vec4f{100, 0, 200, 1});
            a->SetMaskType(type);
            a->MakeMask();
            ASSERT_NE(-1, a->GetMaskID());
            Frames(1);
            Entity* mask = theWorld->GetEntityFromWorld(a->GetMaskID());
            ASSERT_NE(nullptr, mask);
            const char* name = Mask::ModelFor(kind, type);
            const auto it = std::find_if(kit.begin(), kit.end(), [name](const auto& k) { return k.name == name; });
            ASSERT_NE(kit.end(), it) << name;
            const Vec3f world = mask->matrix.TransformPoint(Vec3f{it->centreX, it->centreY, it->centreZ});
            const Vec3f d = world - a->matrix.row[3].Xyz();
            auto along = [&d](const MathLib::Vec4f& axis) { return d.x * axis.x + d.y * axis.y + d.z * axis.z; };
            const Vec3f local{along(a->matrix.row[0]), along(a->matrix.row[1]), along(a->matrix.row[2])};
            EXPECT_NEAR(0.0f, local.x, 2.0f) << name;
            EXPECT_GT(local.y, 152.0f) << name;
            EXPECT_LT(local.y, 180.0f) << name;
            EXPECT_GT(local.z, 11.0f) << name;
            EXPECT_LT(local.z, 11.0f + it->halfZ + 6.0f) << name;
            a->DeleteMask();
        }
}

} // namespace
