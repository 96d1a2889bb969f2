// Panic, cowering and running to a player; the combat-point sequences; and
// the searches for a lost target over the navigation graph.
#include <cmath>
#include <set>

#include "game/ai/AIMath.h"
#include "game/ai/CombatPointManager.h"
#include "tests/game/ai/AIScene.h"
#include "tests/game/ai/AIWalls.h"

using namespace aitest;

namespace {

// Tests the brain's handlers by calling them directly on an instruction that the test owns and
// sets as currentInstruction, mostly without running frames. Place must come first, as it builds
// the scene and leaves the NPC at a known spot with an empty stack and trace; walls, a navigation
// graph or a target state are added after it. The outcome is then read from the handler's return
// value, the instruction's fields, the instructions pushed on the brain's stack and the lines in
// the trace. Search builds on this fixture with a graph and a target held as lost.
struct Handlers : AIScene {
    TestNPC* npc = nullptr;
    Brain* b = nullptr;
    ENTITYVEXAPlayer* player = nullptr;
    bool walls = false;
    // The duck dice are global and one test refills them, so every group's dice are copied before
    // a test and put back after it.
    Dice savedDuck[kNumNPCGroups];
    void SetUp() override {
        AIScene::SetUp();
        for (int g = 0; g < kNumNPCGroups; ++g) savedDuck[g] = gCombatPointDuckDice[g];
    }
    void TearDown() override {
        for (int g = 0; g < kNumNPCGroups; ++g) gCombatPointDuckDice[g] = savedDuck[g];
        // The instructions are locals of the test body and no longer exist here, so the brain must
        // drop its pointers to them before the scene is torn down. The brain is null if Place
        // stopped before reaching it.
        if (b) {
            b->currentInstruction = nullptr;
            b->tickMovementInstruction = nullptr;
        }
        // The world gives up its collision information while it still exists; the data itself is
        // cleared only after the scene is gone.
        if (walls) world->UnregisterCollisionInformation();
        AIScene::TearDown();
        if (walls) ClearCollisionData();
    }
    // The NPC at the origin facing +x; the player at (x, 0, 0).
    void Place(float playerX = 1500.0f, bool enemy = true) {
        const int p = AddPlayer({playerX, 0, 0});
        const int n = AddNPC({0, 0, 0});
        LoadMap();
        player = dynamic_cast<ENTITYVEXAPlayer*>(Make(p));
        TestNPC::nextIsEnemy = enemy;
        npc = MakeNPC(n);
        ASSERT_NE(npc, nullptr);
        b = npc->brain;
        // There is no floor in this map, so with gravity on the NPC could fall away from the
        // origin the tests measure from.
        npc->SetGravity(false);
        // The frame initialises the NPC and its brain, and may move the NPC or push instructions.
        // That is why the position (row 3) and the facing (row 2) are written only afterwards,
        // UpdateMyInfo then brings the brain up to date with them, and the stack and trace are
        // emptied last.
        Frames(1);
        npc->matrix.row[3] = MathLib::Vec4f{0, 0, 0, 1};
        npc->matrix.row[2] = MathLib::Vec4f{1, 0, 0, 0};
        b->UpdateMyInfo();
        b->ClearInstructionStack();
        trace.clear();
    }
    void Walls(std::vector<Box> boxes) {
        LevelBoxes(*world, boxes);
        walls = true;
    }
    // Lists the stack in its stored order as text. An animation shows its code and repeat count,
    // so "PlayAnim 28x-1" is code 28 with a count of -1.
    std::vector<std::string> Stack() const {
        std::vector<std::string> out;
        for (BrainInstruction* i : b->stack) {
            std::string s = Brain::KindName(i->kind);
            if (auto* a = dynamic_cast<BrainInstructionPlayAnim*>(i))
                s += " " + std::to_string(a->animCode) + "x" + std::to_string(a->repeatCount);
            out.push_back(s);
        }
        return out;
    }
    // Counts trace lines, not occurrences: a line holding the text twice adds one.
    int Lines(const std::string& needle) const {
        int n = 0;
        for (const auto& t : trace) n += t.find(needle) != std::string::npos;
        return n;
    }
};

TEST(AIMath, RotateIn2DTurnsAboutTheVertical) {
    // A quarter turn takes +x to +z and leaves the height of 5 alone. The tolerance is there
    // because the cosine of a float's pi / 2 is not exactly 0.
    const MathLib::Vec3f r = RotateIn2D({1, 5, 0}, MathLib::gPI / 2.0f);
    EXPECT_NEAR(r.x, 0.0f, 1e-3f);
    EXPECT_FLOAT_EQ(r.y, 5.0f);
    EXPECT_NEAR(r.z, 1.0f, 1e-3f);
    const MathLib::Vec3f z = RotateIn2D({0, 0, 0}, 1.0f);
    EXPECT_FLOAT_EQ(z.Magnitude(), 0.0f);
}

TEST_F(Handlers, CowerStartsThenLoopsForEver) {
    Place();
    BrainInstruction cower(BIK_COWER);
    b->currentInstruction = &cower;
    // The start animation runs once and the loop has a count of -1, so the NPC stays down until
    // something else removes the instruction.
    EXPECT_EQ(b->Cower(nullptr), BIS_NEW);
    EXPECT_EQ(Stack(), (std::vector<std::string>{"PlayAnim 26x1", "PlayAnim 28x-1"}));
}

TEST_F(Handlers, PanicRunsAheadAndCowersAtAWall) {
    Place(1500.0f, false);
    BrainInstructionRoute panic(BIK_PANIC);
    b->currentInstruction = &panic;
    b->Panic(nullptr);
    EXPECT_EQ(panic.pathStatus, 2);
    EXPECT_TRUE(panic.HasFlag(22));
    // Straight ahead within 30 degrees, 2000 away.
    EXPECT_NEAR(panic.destination.Magnitude(), 2000.0f, 1.0f);
    // 30 degrees is about 0.524 radians; 0.53 leaves a little room for rounding. The NPC stands at
    // the origin, so the destination's length is also its distance.
    EXPECT_GT(panic.destination.x, 2000.0f * std::cos(0.53f));
    EXPECT_TRUE(Stack().empty());
    // A wall 250 ahead: it cowers instead.
    Walls({{{250, 0, -500}, {300, 300, 500}}});
    // No direction within the 30 degrees gets past this wall: at x = 250 the widest one has
    // reached only z = 144, and the wall extends to 500 on both sides.
    b->Panic(nullptr);
    ASSERT_EQ(Stack().size(), 1u);
    EXPECT_EQ(b->Top()->kind, BIK_COWER);
    EXPECT_EQ(Lines("panic meets a wall"), 1);
}

TEST_F(Handlers, PanicToPlayerRetriesWithoutATargetAndCowersNearOne) {
    Place(200.0f, false);
    BrainInstructionRoute run(BIK_PANIC_TO_PLAYER);
    b->currentInstruction = &run;
    // Without a player the handler returns 2, pushes nothing and keeps no entity id, so the same
    // instruction can be tried again below.
    ThePlayer[0] = nullptr; // no target in reach
    EXPECT_EQ(b->PanicToPlayer(nullptr), 2);
    EXPECT_TRUE(Stack().empty());
    EXPECT_EQ(run.entityId, -1);
    Frames(1); // the controller finds the player again
    ASSERT_EQ(ThePlayer[0], player);
    EXPECT_EQ(b->PanicToPlayer(nullptr), 1); // within 300 already
    const std::vector<std::string> stack = Stack();
    // Only the first three entries are compared, because the frame run above may have left an
    // instruction of its own beneath them. Here the loop has a count of 2 and is followed by 27,
    // unlike the endless loop of a plain cower.
    ASSERT_GE(stack.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(stack.begin(), stack.begin() + 3),
              (std::vector<std::string>{"PlayAnim 26x1", "PlayAnim 28x2", "PlayAnim 27x1"}));
    EXPECT_EQ(run.kindStatus, 1);
}

TEST_F(Handlers, CombatPointSequencesStepToTheirEnd) {
    Place();
    WorldMapInfoNode duck;
    duck.nodeKind = 4;
    BrainInstructionCombatPoint cp;
    b->currentInstruction = &cp;
    // Sequence 0 plays one pushed instruction per step until its closing 4.
    cp.sequence = 0;
    cp.step = 1;
    int steps = 0;
    // The bound on steps keeps a sequence that never closes from hanging the test.
    while (cp.step != 0 && steps < kMaxCombatPointSteps) {
        b->CombatPointArrivedAtPoint(&cp, &duck);
        ++steps;
    }
    EXPECT_EQ(cp.step, 0);
    int expected = 0;
    // The closing 4 takes no call of its own. If entries 1 to 3 play and entry 4 closes, expected
    // is 3, and the third call must already put step back to 0.
    for (int s = 1; s < kMaxCombatPointSteps && gCombatPointSequences[0][s].code != 4; ++s) ++expected;
    EXPECT_EQ(steps, expected);
    // A sequence index outside the table keeps no sequence.
    b->ClearInstructionStack();
    cp.sequence = 23;
    cp.step = 1;
    b->CombatPointArrivedAtPoint(&cp, &duck);
    // Step goes back to 0 and nothing is pushed. The stack was emptied just before, so the second
    // check speaks for this call alone.
    EXPECT_EQ(cp.step, 0);
    EXPECT_TRUE(Stack().empty());
}

TEST_F(Handlers, ADuckPointWithoutRoomPlaysSequenceZero) {
    Place();
    b->mainTargetId = player->id;
    WorldMapInfoNode duck;
    duck.nodeKind = 4;
    CombatPointContainer point;
    point.flags = 0; // no step or roll room
    BrainInstructionCombatPoint cp;
    cp.combatPoint = &point;
    b->currentInstruction = &cp;
    for (int die : {2, 3, 4, 5, 8, 9}) {
        gCombatPointDuckDice[npc->npcGroup].Clear();
        // A die with a single choice can only give that value, which makes the roll certain.
        gCombatPointDuckDice[npc->npcGroup].AddChoice(die, 1);
        // Step 0 makes the call choose a new sequence; a step left at 1 would carry on with the
        // previous one.
        cp.step = 0;
        b->CombatPointArrivedAtPoint(&cp, &duck);
        EXPECT_EQ(cp.sequence, 0) << die;
        EXPECT_EQ(cp.step, 1) << die;
    }
    // With the room the die's sequence is taken.
    point.flags = CPF_STEP_PLUS;
    gCombatPointDuckDice[npc->npcGroup].Clear();
    gCombatPointDuckDice[npc->npcGroup].AddChoice(4, 1);
    cp.step = 0;
    b->CombatPointArrivedAtPoint(&cp, &duck);
    // The same roll of 4 fell back to sequence 0 in the loop above, so the flag alone makes the
    // difference.
    EXPECT_EQ(cp.sequence, 4);
}

TEST_F(Handlers, ALeanPointOpenBothWaysLeansEitherWay) {
    Place();
    b->mainTargetId = player->id;
    WorldMapInfoNode lean;
    lean.nodeKind = 5;
    CombatPointContainer point;
    point.flags = CPF_LEAN_A | CPF_LEAN_B;
    BrainInstructionCombatPoint cp;
    cp.combatPoint = &point;
    b->currentInstruction = &cp;
    int sideA = 0, sideB = 0;
    for (int i = 0; i < 200; ++i) {
        cp.step = 0;
        // -1 belongs to neither side, so a call that chooses nothing fails the assertion below and
        // cannot pass with the last round's sequence.
        cp.sequence = -1;
        b->CombatPointArrivedAtPoint(&cp, &lean);
        const bool a = cp.sequence == 10 || cp.sequence == 14 || cp.sequence == 16 || cp.sequence == 18;
        const bool bSide = cp.sequence == 11 || cp.sequence == 15 || cp.sequence == 17 || cp.sequence == 19;
        ASSERT_TRUE(a || bSide) << cp.sequence;
        (a ? sideA : sideB)++;
    }
    // An even choice gives about 100 of 200 to each side with a deviation of about 7, so falling
    // to 60 by chance is very unlikely.
    EXPECT_GT(sideA, 60);
    EXPECT_GT(sideB, 60);
}

TEST_F(Handlers, DefendingWithoutPointsFiresInPlace) {
    Place();
    BrainInstructionCombatPoint cp;
    cp.SetFlag(1);
    b->currentInstruction = &cp;
    b->GoToAlert();
    b->mainTargetId = player->id;
    // The map has no combat points, so the handler finds none to go to and pushes a fire
    // instruction in their place.
    b->CombatPoint(&cp);
    ASSERT_FALSE(Stack().empty());
    EXPECT_EQ(b->Top()->kind, BIK_FIRE);
}

// ---- searches ---------------------------------------------------------------

struct Search : Handlers {
    // The target known but without a clear shot, held so (brain flag 101
    // keeps the target information as it is).
    void Lost() {
        b->targetState = 1;
        b->SetFlag(101);
    }
    // Nodes are known by their index in this vector, and the list given to Nav names the
    // neighbours by the same index. Call it before Node, since it replaces the nodes that Node's
    // pointers refer to.
    void Graph(std::vector<WorldMapNavNode> nodes) { world->GetWorldMap().SetNavNodes(std::move(nodes)); }
    WorldMapNavNode* Node(int i) { return world->GetWorldMap().GetMapNavNode(i); }
};

TEST_F(Search, WanderNodesNeverLeadBackAndDeadEndsGiveNone) {
    Place();
    // 0 - 1 - 2 in a line, 3 a dead end off 2.
    Graph({Nav({0, 0, 0}, {1}), Nav({300, 0, 0}, {0, 2}), Nav({600, 0, 0}, {1, 3}), Nav({600, 0, 300}, {2})});
    // The second argument is the node come from, which is left out of the choice. Node 1 then has
    // one neighbour left, and the repeats would show up a random pick that ignored this.
    for (int i = 0; i < 50; ++i) EXPECT_EQ(b->GetWanderNode(Node(1), Node(0)), Node(2));
    for (int i = 0; i < 50; ++i) EXPECT_EQ(b->GetWanderNode(Node(1), Node(2)), Node(0));
    // Node 3's single neighbour is the one come from, so nothing remains to choose.
    EXPECT_EQ(b->GetWanderNode(Node(3), Node(2)), nullptr);
    EXPECT_EQ(b->GetWanderNode(nullptr, nullptr), nullptr);
}

TEST_F(Search, AWanderFromADeadEndTurnsBackAndNewsEndsIt) {
    Place();
    Graph({Nav({0, 0, 0}, {1}), Nav({300, 0, 0}, {0, 2}), Nav({600, 0, 0}, {1})});
    Lost();
    // Node 0 leads only to node 1, the previous node, so no wander node is found and the handler
    // has to go back the way it came.
    b->previousNode = Node(1);
    b->currentNode = Node(0); // a dead end, come from 1
    BrainInstructionSearch w(BIK_WANDER);
    b->currentInstruction = &w;
    b->Wander(&w);
    EXPECT_EQ(Lines("wander turns back"), 1);
    EXPECT_EQ(w.kindStatus, 2);
    // News newer than what was acted on ends it.
    npc->heardTime = b->actedOnTime + 1.0f;
    EXPECT_EQ(b->Wander(&w), 3);
}

TEST_F(Search, LookAroundAtBlockedConnectionsLooksAtItsOwnNode) {
    Place();
    // Both neighbours are 500 away along z, and the walls at 200 to 250 on either side cut each
    // line of sight.
    Graph({Nav({0, 0, 0}, {1, 2}), Nav({0, 0, 500}, {0}), Nav({0, 0, -500}, {0})});
    // Walls between the NPC and both neighbours.
    Walls({{{-300, 0, 200}, {300, 300, 250}}, {{-300, 0, -250}, {300, 300, -200}}});
    Lost();
    BrainInstructionSearch look(BIK_LOOK_AROUND);
    b->currentInstruction = &look;
    b->LookAround(&look);
    ASSERT_EQ(Stack().size(), 1u);
    auto* turn = dynamic_cast<BrainInstructionWalk*>(b->Top());
    ASSERT_NE(turn, nullptr);
    // A look at either neighbour would give a z of 500 or -500; 0 is the node the NPC stands on.
    EXPECT_FLOAT_EQ(turn->waypoint.z, 0.0f);
    EXPECT_EQ(Lines("its own node"), 1);
    // Nothing more until the next look time (3 to 5 s on).
    b->LookAround(&look);
    // No frame has run since the first call, so the clock has not moved and the next look is not
    // yet due.
    EXPECT_EQ(Stack().size(), 1u);
    // News ends it.
    npc->heardTime = b->actedOnTime + 1.0f;
    EXPECT_EQ(b->LookAround(&look), BIS_DONE);
}

TEST_F(Search, GoToLastKnownPosFollowsTheNewerRecordThenWanders) {
    Place();
    Graph({Nav({0, 0, 0}, {1}), Nav({300, 0, 0}, {0})});
    Lost();
    npc->heardTime = BrainTimer::Now();
    npc->heardPosition = {100, 0, 900};
    // The shot is one second older than the noise. The two positions have opposite z, so the sign
    // of the destination's z tells which record was followed.
    npc->shotAtTime = BrainTimer::Now() - 1.0f;
    npc->shotFromPosition = {0, 0, -900};
    BrainInstructionSearch go(BIK_GO_TO_LAST_KNOWN_POS);
    b->currentInstruction = &go;
    b->GoToLastKnownPos(&go);
    EXPECT_TRUE(go.HasFlag(14));
    EXPECT_FLOAT_EQ(go.destination.z, 900.0f);
    // The heard position has y = 0, so the destination is raised by 50.
    EXPECT_FLOAT_EQ(go.destination.y, 50.0f);
    EXPECT_EQ(b->currentNode, Node(0));
    // News older than 30 s is not followed: it wanders instead.
    b->actedOnTime = npc->heardTime = BrainTimer::Now() - 31.0f;
    // The noise, at 31 s, is still the newer of the two, and both are past the limit. Its time
    // also equals actedOnTime, so it does not count as fresh news.
    npc->shotAtTime = BrainTimer::Now() - 40.0f;
    EXPECT_EQ(b->GoToLastKnownPos(&go), 3);
    EXPECT_FALSE(go.HasFlag(14));
    ASSERT_FALSE(Stack().empty());
    EXPECT_EQ(b->Top()->kind, BIK_WANDER);
}

} // namespace
