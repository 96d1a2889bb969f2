// The action queue's rules: insertion (empty, children, interrupting,
// waiting and passing), the processing pass that brings a waiter forward,
// removal's links and counts, and re-removal by the delete-all.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include "tests/game/agents/AgentScene.h"

namespace {

using agenttest::AgentScene;
using MathLib::Vec3f;

struct AgentQueue : AgentScene {
    BrondelAgent* agent = nullptr;
    void SetUp() override {
        AgentScene::SetUp();
        const int a = AddAgent({0, 0, 0}, 0);
        LoadMap();
        agent = MakeAgent(a);
        ASSERT_NE(nullptr, agent);
        ASSERT_EQ(0, agent->ActionQueueCount());
    }
    ActionEvent* Root(int type) { return agent->ActionQueueAdd(type, -1, Vec3f{0, 0, 0}, nullptr); }
    int IndexOf(ActionEvent* e) { return agent->ActionQueueFindEvent(e); }
};

TEST_F(AgentQueue, InsertionRules) {
    // Empty queue: index 0 whatever the event.
    ActionEvent* wait = Root(DOORWAIT);
    EXPECT_EQ(0, IndexOf(wait));
    EXPECT_EQ(ACTION_STATE_PROCESS, wait->state);
    // A child goes in front of its active parent even though the running
    // event may not be interrupted.
    ActionEvent* child = agent->ActionQueueAdd(MOVE, -1, Vec3f{100, 0, 0}, wait);
    EXPECT_EQ(0, IndexOf(child));
    EXPECT_EQ(1, IndexOf(wait));
    EXPECT_EQ(0, wait->pendingInterrupt);
    // A child that plays an animation answers with its parent's flag.
    ActionEvent* anim = agent->ActionQueueAdd(PLAYANIM, 6, Vec3f{-1, 0, 0}, wait);
    wait->interruptible = 0;
    EXPECT_EQ(0, BrondelAgent::ActionQueueCanInterruptEvent(anim));
    wait->interruptible = 1;
    anim->interruptible = 0;
    EXPECT_EQ(1, BrondelAgent::ActionQueueCanInterruptEvent(anim));
}

TEST_F(AgentQueue, AnInterruptibleRootIsInterruptedAndTheNewRootRunsNext) {
    // A shoot-target interrupts the fall-in it does not replace.
    ActionEvent* wait = Root(FALLIN);
    wait->interruptible = 1;
    ActionEvent* door = Root(SHOOTTARGET);
    EXPECT_EQ(0, IndexOf(door));
    EXPECT_EQ(1, IndexOf(wait));
    EXPECT_EQ(ACTION_STATE_RESUME, wait->state); // its processor saw the interruption
    EXPECT_EQ(nullptr, door->awaited);
}

TEST_F(AgentQueue, WaitersQueueBehindANonInterruptibleRoot) {
    // Roots whose start removes none of the others.
    ActionEvent* wait = Root(FALLIN);
    wait->interruptible = 0;
    ActionEvent* aim = Root(MOVE);         // not immediate: right behind
    ActionEvent* door = Root(SHOOTTARGET); // not immediate: passes the waiting move
    ActionEvent* weapon = Root(PRIMARYWEAPON); // immediate: in front of the first non-immediate
    EXPECT_EQ(0, IndexOf(wait));
    EXPECT_EQ(1, IndexOf(weapon));
    EXPECT_EQ(2, IndexOf(aim));
    EXPECT_EQ(3, IndexOf(door));
    EXPECT_EQ(3, wait->pendingInterrupt);
    for (ActionEvent* e : {aim, door, weapon}) EXPECT_EQ(wait, e->awaited);
    // Removing the root they wait behind clears their links; the count
    // never goes below 0.
    agent->ActionQueueRemove(wait);
    for (ActionEvent* e : {aim, door, weapon}) EXPECT_EQ(nullptr, e->awaited);
    EXPECT_EQ(0, wait->pendingInterrupt);
    agent->ActionQueueRemove(aim);
    EXPECT_EQ(0, wait->pendingInterrupt);
}

TEST_F(AgentQueue, AWeaponChangeWaitsBehindADoorWaitThenRunsFirst) {
    ActionEvent* wait = Root(DOORWAIT);
    ActionEvent* weapon = Root(PRIMARYWEAPON);
    EXPECT_EQ(1, wait->pendingInterrupt);
    EXPECT_EQ(1, IndexOf(weapon));
    // Once interruptible, the weapon change runs first, then the door-wait
    // takes its first step (a walk to its place).
    wait->interruptible = 1;
    agent->ActionQueueProcess();
    const auto first = std::find_if(agentTrace.begin(), agentTrace.end(), [](const std::string& s) {
        return s.find("weapon slot") != std::string::npos || s.find("queues MOVE") != std::string::npos;
    });
    ASSERT_NE(agentTrace.end(), first);
    EXPECT_NE(std::string::npos, first->find("weapon slot 0")) << *first;
    EXPECT_EQ(1, CountTrace("queues MOVE (child)"));
}

TEST_F(AgentQueue, RemovingTheScriptMoveClearsTheReferenceAndDeleteAllRemovesAgain) {
    agent->ScriptRouteToMethod(0, true, Vec3f{500, 0, 0});
    ActionEvent* move = agent->GetScriptMoveEvent();
    ASSERT_NE(nullptr, move);
    agent->ActionQueueRemove(move);
    EXPECT_EQ(nullptr, agent->GetScriptMoveEvent());
    // A root removed but not cleaned is removed again by the delete-all.
    ActionEvent* wait = Root(DOORWAIT);
    agent->ActionQueueRemove(wait);
    agent->ActionQueueDeleteAll(0);
    EXPECT_EQ(0, agent->ActionQueueCount());
    EXPECT_EQ(0, agent->ProcessorDepth());
}

TEST_F(AgentQueue, ANewRootAddedWhileAProcessorRunsDeletesNothing) {
    // The script handler clears the queue and queues again from inside the
    // queue's own work: a fall-in whose start removes the move it replaces.
    agent->SetFallinPos(Vec3f{2000, 0, 0});
    agent->QueueFallinAction(nullptr);
    agent->ActionQueueProcess(); // step 0 queues its move child
    ASSERT_GE(agent->ActionQueueCount(), 2);
    EXPECT_EQ(MOVE, agent->ActionQueueGetEvent(0)->type);
    agent->SetFallinPos(Vec3f{300, 0, 0});
    ActionEvent* second = agent->QueueFallinAction(nullptr);
    // Outside the queue's own work the replaced fall-in and its move are
    // deleted at once (not read again here): every queued event belongs to
    // the new fall-in.
    for (int i = 0; i < agent->ActionQueueCount(); ++i)
        EXPECT_EQ(second, BrondelAgent::ActionQueueGetRootEvent(agent->ActionQueueGetEvent(i))) << i;
    EXPECT_EQ(second, BrondelAgent::ActionQueueGetRootEvent(agent->ActionQueueGetActiveEvent()));
    agent->ActionQueueProcess();
    EXPECT_EQ(0, agent->ProcessorDepth());
}

TEST(AgentQueueValues, VectorValuesReadBackAsIds) {
    EXPECT_EQ(0x540080, AgentVecInt(static_cast<float>(0x540080)));
    EXPECT_EQ(-1, AgentVecInt(std::numeric_limits<float>::quiet_NaN()));
    EXPECT_EQ(-1, AgentVecInt(std::numeric_limits<float>::infinity()));
    EXPECT_EQ(-1, AgentVecInt(3e10f));
    EXPECT_STREQ("DEATH", AgentActionTypeName(21));
    EXPECT_EQ(nullptr, AgentActionTypeName(22));
}

} // namespace
