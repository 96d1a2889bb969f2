// The brain's timers and stack, the controller's round robin, statistics
// and morgue, and the brains' life with their NPCs.
#include <algorithm>

#include "tests/game/ai/AIScene.h"

using namespace aitest;

namespace {

struct Brains : AIScene {
    // NPCs made (and, after a frame, initialised) with one player known,
    // behind them (out of their sight).
    std::vector<TestNPC*> Place(int count, bool enemy = true) {
        AddPlayer({0, 0, -3000});
        for (int i = 0; i < count; ++i) AddNPC({100.0f * static_cast<float>(i + 1), 0, 0});
        LoadMap();
        Make(0);
        TestNPC::nextIsEnemy = enemy;
        std::vector<TestNPC*> made;
        for (int i = 0; i < count; ++i) made.push_back(MakeNPC(i + 1));
        return made;
    }
    // Gives every brain one never-ending instruction of the kind.
    static void Hold(const std::vector<TestNPC*>& npcs, int kind) {
        for (TestNPC* n : npcs) {
            n->brain->ClearInstructionStack();
            auto* i = new BrainInstruction(kind);
            i->timer.duration = 0.0f;
            i->operand = 99; // a script the map does not have
            n->brain->PushBrainInstruction(i);
        }
    }
    // The ids that got a full update in one frame (only it reads the top of
    // the stack), in list order; every brain must have had one update.
    std::vector<int> FullUpdatesOfAFrame(const std::vector<TestNPC*>& npcs, bool inAction = true) {
        for (TestNPC* n : npcs) n->brain->currentInstruction = nullptr;
        const float aiTime = world->gameTime; // the AI runs before the world's step
        Frames(1);
        std::vector<int> ran;
        for (int id : Controller()->EnemyBrains())
            for (TestNPC* n : npcs)
                if (n->id == id && n->brain->GetCurrentInstruction()) ran.push_back(id);
        if (inAction) {
            for (TestNPC* n : npcs) EXPECT_FLOAT_EQ(n->brain->LastUpdateTime(), aiTime) << n->id;
        }
        return ran;
    }
};

TEST(BrainTimer, ExpiryWindowsAndDurations) {
    BrainTimer fresh;
    EXPECT_TRUE(fresh.TimerExpired());
    EXPECT_FALSE(fresh.TimerExpired(0.0f, 10000.0f));
    EXPECT_FALSE(fresh.TimerExpired(0.0f, 9000.0f));
}

TEST_F(Brains, TimersRunOnTheWorldClock) {
    Frames(1, 1.0f);
    BrainTimer t{-10000.0f, 2.0f};
    t.StartTimer();
    EXPECT_FLOAT_EQ(t.start, world->gameTime);
    EXPECT_FALSE(t.TimerExpired());
    Frames(1, 1.0f);
    EXPECT_TRUE(t.TimerExpired(0.5f, 1.5f));
    EXPECT_FLOAT_EQ(t.GetTimeElapsed(), 1.0f);
    Frames(2, 1.0f);
    EXPECT_TRUE(t.TimerExpired());
    EXPECT_FLOAT_EQ(t.GetTimeElapsed(), 2.0f);
    for (int i = 0; i < 2000; ++i) {
        t.SetDuration(1.0f, 2.0f);
        ASSERT_GE(t.duration, 1.0f);
        ASSERT_LT(t.duration, 2.0f);
    }
}

TEST_F(Brains, StackRunsTheLastPushFirstAndRefusesThe65th) {
    auto npcs = Place(1);
    Brain* b = npcs[0]->brain;
    Frames(1);
    b->ClearInstructionStack();
    auto* a = new BrainInstruction(BIK_IDLE);
    a->timer.duration = 100.0f;
    auto* c = new BrainInstruction(BIK_IDLE);
    c->timer.duration = 0.15f;
    b->PushBrainInstruction(a);
    b->PushBrainInstruction(c);
    Frames(1);
    EXPECT_EQ(b->GetCurrentInstruction(), c);
    Frames(2);
    EXPECT_EQ(b->Top(), a); // c timed out and was removed; a resumes
    for (int i = b->StackDepth(); i < kMaxBrainStackDepth; ++i) b->PushBrainInstruction(new BrainInstruction(BIK_IDLE));
    EXPECT_EQ(b->StackDepth(), 64);
    b->PushBrainInstruction(new BrainInstruction(BIK_IDLE));
    EXPECT_EQ(b->StackDepth(), 64);
    EXPECT_EQ(Count("stack of"), 1);
}

TEST_F(Brains, DropToAIPushesOnceForAStateAndEachTimeForTheDefault) {
    auto npcs = Place(1);
    Brain* b = npcs[0]->brain;
    Frames(1);
    b->ClearInstructionStack();
    EXPECT_TRUE(b->DoingNothing());
    b->PushDropToAIInstruction(3);
    b->PushDropToAIInstruction(3);
    EXPECT_EQ(b->StackDepth(), 1);
    EXPECT_EQ(b->Top()->kind, BIK_COMBAT_POINT);
    EXPECT_FALSE(b->DoingNothing());
    b->PushDropToAIInstruction(-1); // default 1: a seek
    b->PushDropToAIInstruction(-1);
    EXPECT_EQ(b->StackDepth(), 3);
    b->PushDropToAIInstruction(9); // nothing but the message
    EXPECT_EQ(b->StackDepth(), 3);
    EXPECT_EQ(Count("Drop to AI state is barf"), 1);
    b->PushDropToAIInstruction(2);
    EXPECT_TRUE(b->Top()->HasFlag(11));
    b->PushBrainInstruction(new BrainInstructionRoute(BIK_EVADE_GRENADE));
    EXPECT_EQ(b->GetDropToAIState(), 0);
    // A kind whose handler is not on this build makes the NPC stand.
    b->ClearInstructionStack();
    b->PushDropToAIInstruction(1);
    Frames(1);
    EXPECT_EQ(b->StackDepth(), 1);
    EXPECT_EQ(npcs[0]->requestedMovement, 2);
}

TEST_F(Brains, AnEmptyStackIdlesUnlessTheEnemyIsAlerted) {
    auto npcs = Place(1);
    Brain* b = npcs[0]->brain;
    Frames(2); // initialised in the first
    ASSERT_EQ(b->StackDepth(), 1);
    EXPECT_EQ(b->Top()->kind, BIK_IDLE);
    EXPECT_FLOAT_EQ(b->Top()->timer.duration, 100.0f);
    b->ClearInstructionStack();
    b->GoToAlert();
    Frames(1);
    ASSERT_EQ(b->StackDepth(), 1);
    EXPECT_EQ(b->Top()->kind, BIK_SEEK_TARGET);
}

TEST_F(Brains, RoundRobinTimelines) {
    // Registered C, B, A: listed A, B, C. The first frame (A and B full, C
    // light) also initialises the NPCs; then C and A, then B and C.
    auto npcs = Place(3);
    const int a = npcs[2]->id, b = npcs[1]->id, c = npcs[0]->id;
    ASSERT_EQ(Controller()->EnemyBrains(), (std::vector<int>{a, b, c}));
    Frames(1);
    EXPECT_EQ(Controller()->EnemyCursor(), 2);
    Hold(npcs, BIK_IDLE);
    EXPECT_EQ(FullUpdatesOfAFrame(npcs), (std::vector<int>{a, c}));
    EXPECT_EQ(FullUpdatesOfAFrame(npcs), (std::vector<int>{b, c}));
    EXPECT_EQ(FullUpdatesOfAFrame(npcs), (std::vector<int>{a, b}));

    // All out of action: one full turn in a frame.
    for (TestNPC* n : npcs) n->bodyState = 0;
    Hold(npcs, BIK_RUN_SCRIPT);
    EXPECT_EQ(FullUpdatesOfAFrame(npcs, false), (std::vector<int>{a, b, c}));
    EXPECT_EQ(Count("Couldn't start script"), 3);
}

TEST_F(Brains, BrainsWalkedOutOfActionKeepTheirLastUpdateTime) {
    auto npcs = Place(3);
    Frames(1);
    Hold(npcs, BIK_IDLE);
    Frames(2);
    const float before = world->gameTime;
    Frames(1); // two full updates and one light step: all take the frame's time
    for (TestNPC* n : npcs) EXPECT_FLOAT_EQ(n->brain->LastUpdateTime(), before) << n->id;
    // Two out of action: each frame walks the whole list and only the one in
    // action is updated; the light steps of earlier frames do not reach the
    // other two again.
    const int inAction = npcs[1]->bodyState;
    npcs[1]->bodyState = npcs[2]->bodyState = 0;
    for (int f = 0; f < 3; ++f) {
        const float aiTime = world->gameTime;
        Frames(1);
        EXPECT_FLOAT_EQ(npcs[0]->brain->LastUpdateTime(), aiTime);
        EXPECT_FLOAT_EQ(npcs[1]->brain->LastUpdateTime(), before);
        EXPECT_FLOAT_EQ(npcs[2]->brain->LastUpdateTime(), before);
    }
    npcs[1]->bodyState = npcs[2]->bodyState = inAction;
    Hold(npcs, BIK_IDLE);
    for (int f = 0; f < 3; ++f) {
        const float aiTime = world->gameTime;
        Frames(1);
        for (TestNPC* n : npcs) EXPECT_FLOAT_EQ(n->brain->LastUpdateTime(), aiTime) << n->id;
    }
}

TEST_F(Brains, OneBrainGetsAFullUpdateEveryFrame) {
    auto npcs = Place(1);
    Frames(1);
    Hold(npcs, BIK_IDLE);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(FullUpdatesOfAFrame(npcs).size(), 1u);
}

TEST_F(Brains, RemovalDuringItsOwnUpdateEndsTheWalkAndDeletesTheBrainAfterwards) {
    AddPlayer({0, 0, 0});
    const std::vector<int> script = tools::ScriptWriter().SetLevelFlag(2).DeleteEntity(1).SetLevelFlag(3).End();
    AddNPC({100, 0, 0}, {script});
    AddNPC({200, 0, 0});
    LoadMap();
    Make(0);
    TestNPC* doomed = MakeNPC(1);
    TestNPC* other = MakeNPC(2);
    const int doomedId = doomed->id;
    doomed->onCommand = [](TestNPC* self, ScriptCommandCallbackObject* c) {
        if (c->opcode != 17) return false;
        self->RemoveMeFromWorld(false); // at once, inside the brain's update
        return true;
    };
    Frames(1);
    doomed->brain->StartScript(0);
    Frames(4);
    EXPECT_TRUE(world->GetWorldMap().IsLevelFlagSet(2));
    EXPECT_FALSE(world->GetWorldMap().IsLevelFlagSet(3));
    EXPECT_EQ(world->GetEntityFromWorld(doomedId), nullptr);
    EXPECT_EQ(Controller()->EnemyBrains(), (std::vector<int>{other->id}));
    EXPECT_EQ(Controller()->EnemyCursor(), 0);
    Frames(1);
    const float aiTime = world->gameTime;
    Frames(1); // the walk goes on with the one left
    EXPECT_FLOAT_EQ(other->brain->LastUpdateTime(), aiTime);
}

TEST_F(Brains, ABrainWithoutAnNPCIsListedAndSkipped) {
    auto npcs = Place(2);
    Frames(1);
    AIController* ai = Controller();
    // Registering sends the list's cursor to the front; a brain whose NPC
    // does not exist is passed over.
    Hold(npcs, BIK_IDLE);
    Brain* extra = new Brain(9999);
    EXPECT_EQ(ai->OtherBrains().front(), 9999); // no entity: not an enemy
    EXPECT_EQ(ai->OtherCursor(), 0);
    Frames(2);
    delete extra;
    EXPECT_TRUE(ai->OtherBrains().empty());
}

TEST(BrainLife, BrainsOutliveTheirController) {
    AIController* saved = TheAIController;
    auto* controller = new AIController;
    EXPECT_EQ(TheAIController, controller);
    Brain* brain = new Brain(77);
    EXPECT_EQ(controller->OtherBrains(), std::vector<int>{77});
    delete controller;
    EXPECT_EQ(TheAIController, nullptr);
    delete brain; // no controller to leave

    // A brain registered with a controller no longer the current one leaves
    // its lists when deleted first, and keeps its time when the controller
    // goes first.
    auto* first = new AIController;
    Brain* early = new Brain(78);
    Brain* kept = new Brain(79);
    auto* second = new AIController;
    delete early;
    EXPECT_EQ(first->OtherBrains(), std::vector<int>{79});
    kept->SetLastUpdateTime(2.5f);
    delete first;
    EXPECT_FLOAT_EQ(kept->LastUpdateTime(), 2.5f);
    delete second;
    delete kept;
    TheAIController = saved;
}

TEST_F(Brains, ALevelResetWithLiveNPCsBuildsAnEmptyController) {
    auto npcs = Place(3);
    Frames(2);
    AIController* before = Controller();
    EXPECT_EQ(before->EnemyBrains().size(), 3u);
    world->WorldLevelReset(true);
    EXPECT_EQ(TheAIController, Controller());
    EXPECT_TRUE(Controller()->AllBrains().empty());
    Frames(2);
}

} // namespace

namespace {

TEST_F(Brains, SimpleHandlers) {
    AddPlayer({0, 0, 0});
    AddNPC({100, 0, 0}, {tools::ScriptWriter().SetLevelFlag(1).SetLevelFlag(2).End()});
    LoadMap();
    Make(0);
    TestNPC* npc = MakeNPC(1);
    Frames(1);
    Brain* b = npc->brain;
    b->ClearInstructionStack();

    // Idle of duration 0 never ends; the alert alerts and ends at once; die
    // asks the body to die and stays.
    auto* idle = new BrainInstruction(BIK_IDLE);
    idle->timer.duration = 0.0f;
    b->PushBrainInstruction(idle);
    Frames(3);
    EXPECT_EQ(b->Top(), idle);
    EXPECT_TRUE(b->DoingNothing());
    b->PushBrainInstruction(new BrainInstruction(BIK_ALERT));
    Frames(1);
    EXPECT_TRUE(b->IsAlerted());
    EXPECT_EQ(b->Top(), idle);
    b->PushBrainInstruction(new BrainInstruction(BIK_DIE));
    Frames(2);
    EXPECT_EQ(b->Top()->kind, BIK_DIE);
    EXPECT_EQ(npc->MyHealth(), -1.0f);

    // ScriptStart queues its event for the events' code; ScriptEnd clears
    // the script priority.
    b->ClearInstructionStack();
    auto* start = new BrainInstruction(BIK_SCRIPT_START);
    start->operand = 4;
    b->PushBrainInstruction(start);
    npc->scriptPriority = 7;
    b->PushBrainInstruction(new BrainInstruction(BIK_SCRIPT_END));
    Frames(2);
    EXPECT_EQ(npc->scriptPriority, -1);
    EXPECT_EQ(b->QueuedMessages(), 1);

    // A script whose flag 9 is set runs that step's command, then starts
    // again from its first at the next step.
    WorldMap& level = world->GetWorldMap();
    b->StartScript(0);
    Frames(1);
    EXPECT_TRUE(level.IsLevelFlagSet(1));
    level.ClearLevelFlag(1);
    b->Top()->SetFlag(9);
    Frames(1);
    EXPECT_TRUE(level.IsLevelFlagSet(2));
    EXPECT_FALSE(level.IsLevelFlagSet(1));
    EXPECT_EQ(b->Top()->status, BIS_NEW);
    Frames(1);
    EXPECT_TRUE(level.IsLevelFlagSet(1));
}

} // namespace

namespace {

TEST_F(Brains, ABrainAddedDuringAnUpdateEndsTheWalkAtTheFront) {
    AddPlayer({0, 0, 0});
    AddNPC({100, 0, 0}, {tools::ScriptWriter().SetLevelFlag(1).SetLevelFlag(2).End()});
    AddNPC({200, 0, 0});
    AddNPC({300, 0, 0});
    AddNPC({400, 0, 0}); // made by the first NPC's script
    LoadMap();
    Make(0);
    TestNPC* maker = MakeNPC(1);
    MakeNPC(2);
    MakeNPC(3);
    Frames(2);
    TestNPC* made = nullptr;
    maker->onCommand = [this, &made](TestNPC*, ScriptCommandCallbackObject* c) {
        if (c->opcode == 10 && !made) made = MakeNPC(4);
        return false;
    };
    maker->brain->StartScript(0);
    for (int i = 0; i < 4 && !made; ++i) Frames(1);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(Controller()->EnemyBrains().front(), made->id);
    EXPECT_EQ(Controller()->EnemyCursor(), 0);
    Frames(3); // the new brain is the next to get a full update, and nothing hangs
    EXPECT_TRUE(world->GetWorldMap().IsLevelFlagSet(1));
}

} // namespace
