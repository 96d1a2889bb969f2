// The brain's senses and events: facing without NaN, target queries and
// choice, sight and hearing, the message queue, effects, being shot at and
// yelling.
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/CRand.h"
#include "game/ai/AIMath.h"
#include "tests/game/ai/AIScene.h"

using namespace aitest;

namespace {

struct Senses : AIScene {
    TestNPC* npc = nullptr;
    Entity* player = nullptr;
    // One player at the origin and one NPC at `at`, both made, the players
    // known to the controller after a frame.
    void Place(MathLib::Vec3f at = {0, 0, 500}, std::vector<tools::EntEvent> events = {}, bool enemy = true) {
        AddPlayer({0, 0, 0});
        const int n = AddNPC(at);
        map.entities[static_cast<size_t>(n)].scripts.events = std::move(events);
        LoadMap();
        player = Make(0);
        TestNPC::nextIsEnemy = enemy;
        npc = MakeNPC(n);
        ASSERT_NE(npc, nullptr);
        ASSERT_NE(npc->brain, nullptr);
        Frames(1);
        ASSERT_EQ(ThePlayer[0], player);
    }
    // Faces the NPC along the direction (the forward row of its matrix).
    void Face(MathLib::Vec3f f) {
        npc->matrix.row[2] = MathLib::Vec4f{f.x, f.y, f.z, 0.0f};
    }
    int Lines(const std::string& needle) const {
        int n = 0;
        for (const auto& t : trace) n += t.find(needle) != std::string::npos;
        return n;
    }
};

TEST(AIMath, FlattenAndNormaliseNeverGivesNaN) {
    struct Case {
        MathLib::Vec3f in, out;
    } cases[] = {
        {{3, 7, 4}, {0.6f, 0, 0.8f}},
        {{0, 5, 0}, {0, 0, 0}},  // straight up: no ground part
        {{0, 0, 0}, {0, 0, 0}},  // a blast at the NPC's own position
        {{0, -1, 0}, {0, 0, 0}}, // a vertical hit
        {{NAN, 0, 1}, {0, 0, 0}},
        {{INFINITY, 0, 0}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        const MathLib::Vec3f r = FlattenAndNormalise(c.in);
        EXPECT_FLOAT_EQ(r.x, c.out.x);
        EXPECT_FLOAT_EQ(r.y, c.out.y);
        EXPECT_FLOAT_EQ(r.z, c.out.z);
    }
}

TEST_F(Senses, AFacingWithoutGroundPartKeepsTheLastForward) {
    Place();
    Brain* b = npc->brain;
    Face({1, 0, 0});
    b->UpdateMyInfo();
    EXPECT_FLOAT_EQ(b->myForward.x, 1.0f);
    EXPECT_FLOAT_EQ(b->mySide.z, 1.0f);
    Face({0, 1, 0});
    b->UpdateMyInfo();
    EXPECT_FLOAT_EQ(b->myForward.x, 1.0f);
    EXPECT_FLOAT_EQ(b->myForward.z, 0.0f);
    for (float v : {b->mySide.x, b->mySide.y, b->mySide.z}) EXPECT_FALSE(std::isnan(v));
}

TEST_F(Senses, TargetQueryOfAGoneOrFarAboveTarget) {
    Place({0, 3000, 0});
    npc->matrix.row[3].y = 3000.0f; // exactly 3000 above, whatever the first frame did
    int state = 0;
    float distance = 0.0f;
    npc->brain->GetTargetInfoForID(player->id, state, distance);
    EXPECT_EQ(state, 1);
    EXPECT_EQ(distance, FLT_MAX);
    npc->brain->GetTargetInfoForID(12345, state, distance);
    EXPECT_EQ(state, 1);
    EXPECT_FALSE(npc->brain->CanShootTargetFromPoint(12345, {0, 0, 0}));
}

TEST_F(Senses, AScriptChosenTargetIsHeldUntilItIsGone) {
    Place();
    Brain* b = npc->brain;
    b->mainTargetId = npc->id; // any live entity
    b->SetFlag(92);
    int state = 77;
    EXPECT_EQ(b->GetClosestTarget(&state), npc->id);
    EXPECT_EQ(state, 77); // untouched
    b->mainTargetId = 12345;
    EXPECT_EQ(b->GetClosestTarget(&state), player->id);
    EXPECT_FALSE(b->IsFlagSet(92));
    const int saved = gBrainPlayerCount;
    gBrainPlayerCount = 0;
    EXPECT_EQ(b->GetClosestTarget(&state), -1);
    gBrainPlayerCount = 5; // more players than the table holds: only its own
    EXPECT_EQ(b->GetClosestTarget(&state), player->id);
    gBrainPlayerCount = saved;
}

TEST_F(Senses, SightByFacingAndTargetState) {
    // d is the dot of my forward with the ground direction from the eye
    // point (100 back along my forward) to the target.
    struct Case {
        float angle; // radians between forward and the target
        int state;
        bool seen, edge;
    } cases[] = {
        {0.0f, 2, true, false},
        {std::acos(0.5f), 3, true, true},
        {std::acos(0.39f), 2, false, false},
        {3.14159f, 3, false, false},
        {0.0f, 1, false, false},
    };
    Place({0, 0, 0});
    Brain* b = npc->brain;
    // The target 100 000 units away: the eye offset is negligible.
    player->matrix.row[3] = MathLib::Vec4f{0, 0, 100000.0f, 1};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        b->CheckEvents();
        for (int f : {95, 97, 98}) b->ClearFlag(f);
        npc->aware = 0;
        Face({std::sin(c.angle), 0, std::cos(c.angle)});
        b->UpdateMyInfo();
        b->SetFlag(101); // the target update has run this period
        b->mainTargetId = player->id;
        b->targetState = c.state;
        const int queued = b->QueuedMessages();
        b->Look();
        EXPECT_EQ(b->IsFlagSet(98), c.seen);
        EXPECT_EQ(b->IsFlagSet(97), c.seen);
        EXPECT_EQ(b->IsFlagSet(95), c.edge);
        EXPECT_EQ(b->IsAlerted(), c.seen);
        EXPECT_EQ(b->QueuedMessages(), queued + (c.seen ? 1 : 0));
    }
}

TEST_F(Senses, HearingWaitsHalfASecondAndIsNotRestarted) {
    Place();
    Brain* b = npc->brain;
    b->Listen();
    EXPECT_EQ(b->hearingTimer.start, -10000.0f); // no noise yet
    npc->audioStatus = 3;
    b->Listen();
    const float started = b->hearingTimer.start;
    EXPECT_NE(started, -10000.0f);
    Frames(3); // 0.3 s and a second noise: the timer keeps its start
    b->Listen();
    EXPECT_EQ(b->hearingTimer.start, started);
    EXPECT_FALSE(b->IsFlagSet(97));
    Frames(3);
    b->Listen();
    EXPECT_TRUE(b->IsFlagSet(97));
    EXPECT_TRUE(b->IsAlerted());
}

TEST_F(Senses, QueueHoldsFiveAndKindFourClearsOnce) {
    Place();
    Brain* b = npc->brain;
    for (int i = 0; i < 7; ++i) b->DeliverMessage(new BrainMessage{23, -1, {0, 0, 0}, 0});
    EXPECT_EQ(b->QueuedMessages(), 5);
    b->CheckEvents(); // kinds outside 0 to 22 do nothing
    EXPECT_EQ(b->QueuedMessages(), 0);

    b->PushBrainInstruction(new BrainInstruction(BIK_IDLE));
    b->DeliverMessage(new BrainMessage{4, -1, {0, 0, 0}, 0});
    b->CheckEvents();
    EXPECT_TRUE(b->IsFlagSet(67));
    EXPECT_EQ(b->StackDepth(), 0);
    b->PushBrainInstruction(new BrainInstruction(BIK_IDLE));
    b->DeliverMessage(new BrainMessage{4, -1, {0, 0, 0}, 0});
    b->CheckEvents();
    EXPECT_EQ(b->StackDepth(), 1);
}

TEST_F(Senses, EffectsByPriorityAndChoice) {
    tools::EntEvent twoChoices;
    twoChoices.priority = 5;
    twoChoices.choices = {{1, 0, 50}, {2, 49, 100}};
    tools::EntEvent none;
    none.priority = 5;
    Place({0, 0, 500}, {twoChoices, none});
    Brain* b = npc->brain;
    auto running = [&] { return b->Top() && b->Top()->kind == BIK_RUN_SCRIPT ? b->Top()->operand : -1; };

    // Direct starts: an equal priority replaces, a lower one does not.
    npc->scriptPriority = -1;
    b->ProcessEffect(effect{3, 7}, false);
    EXPECT_EQ(running(), 7);
    b->ProcessEffect(effect{3, 8}, false);
    EXPECT_EQ(running(), 8);
    b->ProcessEffect(effect{2, 9}, false);
    EXPECT_EQ(running(), 8);

    // Map events: a missing event or one without choices does nothing.
    b->ProcessEffect(effect{0, 1}, true);
    b->ProcessEffect(effect{0, 40}, true);
    EXPECT_EQ(running(), 8);

    // The draw r = rand() % 100 against strict bounds; r = 0 matches none
    // and falls back to the first choice.
    for (int want : {0, 1, 49, 50, 99}) {
        SCOPED_TRACE(want);
        unsigned seed = 1;
        for (;; ++seed) {
            crand::Seed(seed);
            if (crand::Rand() % 100 == want) break;
        }
        npc->scriptPriority = -1;
        crand::Seed(seed);
        b->ProcessEffect(effect{0, 0}, true);
        EXPECT_EQ(running(), want < 50 ? 1 : 2);
        EXPECT_EQ(npc->scriptPriority, 5);
    }
}

TEST_F(Senses, AnIdIndicatingNoEffectDropsAnAlertedIdleEnemyToAI) {
    Place();
    Brain* b = npc->brain;
    b->ClearInstructionStack();
    b->dropToAIState = 0;
    b->ProcessEffect(effect{0, -1}, true);
    EXPECT_EQ(b->StackDepth(), 0); // not alerted
    b->GoToAlert();
    b->ProcessEffect(effect{0, -1}, true);
    ASSERT_EQ(b->StackDepth(), 1);
    EXPECT_EQ(b->Top()->kind, BIK_SEEK_TARGET);
}

TEST_F(Senses, ShotsConcernTheNPCOnlyWhenAimedAtItOnceASecond) {
    Place();
    Brain* b = npc->brain;
    auto* p = ThePlayer[0];
    p->TargetID = player->id; // aiming elsewhere
    EXPECT_FALSE(b->WasShotAt(player->id));
    p->TargetID = npc->id;
    EXPECT_FALSE(b->WasShotAt(npc->id)); // not a player
    EXPECT_TRUE(b->WasShotAt(player->id));
    EXPECT_TRUE(b->IsFlagSet(100));
    // (Each frame the player finds what is under its view again.)
    Frames(5);
    p->TargetID = npc->id;
    EXPECT_FALSE(b->WasShotAt(player->id));
    Frames(6);
    p->TargetID = npc->id;
    EXPECT_TRUE(b->WasShotAt(player->id));
    npc->bodyState = 11; // out of action
    Frames(11);
    EXPECT_FALSE(b->WasShotAt(player->id));
    npc->bodyState = 15;
}

TEST_F(Senses, TheFirstYellIsAYellAndLaterOnesGrunts) {
    Place();
    Brain* b = npc->brain;
    b->Yell();
    EXPECT_EQ(Lines("yell at"), 0); // not alerted
    b->GoToAlert();
    b->Yell();
    EXPECT_EQ(Lines("yell at"), 1);
    b->yellTimer.start = -10000.0f;
    b->Yell();
    EXPECT_EQ(Lines("yell at"), 1);
    EXPECT_EQ(Lines("grunt at"), 1);
    b->Yell(); // the timer runs
    EXPECT_EQ(Lines("grunt at"), 1);
}

// The first yell carries the brain's point of interest; an enemy alerted
// before it has seen, heard or been told anything (made to comply, say) has
// none, and yells where it stands, never at the level's origin. A later
// grunt out of the line of fire carries where the enemy last heard its
// target, or where it stands while it has heard nothing.
TEST_F(Senses, TheFirstYellCarriesWhatTheEnemyKnowsElseWhereItStands) {
    Place({300, 0, 500});
    Brain* b = npc->brain;
    player->matrix.row[3] = MathLib::Vec4f{200, 0, 100, 1};
    struct Case {
        bool told; // FindTargetCheat has told it where the player is
        MathLib::Vec3f expected;
    } cases[] = {
        {false, {300, npc->matrix.row[3].y, 500}},
        {true, {200, 0, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.told);
        b->ClearFlag(91);
        b->pointOfInterestSet = false;
        b->pointOfInterest = {0, 0, 0};
        if (c.told) b->FindTargetCheat();
        b->GoToAlert();
        trace.clear();
        b->Yell();
        char want[64];
        std::snprintf(want, sizeof want, "yell at (%.0f, %.0f, %.0f)", c.expected.x, c.expected.y, c.expected.z);
        EXPECT_EQ(Lines(want), 1) << testing::PrintToString(trace);
        EXPECT_EQ(Lines("yell at (0, 0, 0)"), 0);
    }
    const MathLib::Vec3f here{300, npc->matrix.row[3].y, 500};
    struct Later {
        float heardTime;
        MathLib::Vec3f expected;
    } later[] = {
        {-1000.0f, here},              // nothing heard yet
        {0.5f, {700, 0, 650}},         // the heard record
    };
    for (const Later& c : later) {
        SCOPED_TRACE(c.heardTime);
        npc->heardTime = c.heardTime;
        npc->heardPosition = {700, 0, 650};
        b->targetState = 1;
        b->yellTimer.start = -10000.0f;
        trace.clear();
        b->Yell();
        char want[64];
        std::snprintf(want, sizeof want, "grunt at (%.0f, %.0f, %.0f)", c.expected.x, c.expected.y, c.expected.z);
        EXPECT_EQ(Lines(want), 1) << testing::PrintToString(trace);
    }
}

TEST_F(Senses, EventsAboutGoneEntitiesOnlyAlert) {
    Place();
    Brain* b = npc->brain;
    for (int kind : {9, 17}) {
        npc->aware = 0;
        const int depth = b->StackDepth();
        b->DeliverMessage(new BrainMessage{kind, 12345, {0, 0, 0}, 0});
        b->CheckEvents();
        EXPECT_TRUE(b->IsAlerted()) << kind;
        EXPECT_EQ(b->StackDepth(), depth) << kind;
    }
}

TEST_F(Senses, StartledReactionsPushTheirAnimationsInPlayingOrder) {
    Place({0, 0, 500}, {}, false);
    Brain* b = npc->brain;
    struct Case {
        int kind;
        std::vector<std::pair<int, int>> top; // {code, repeat} from the top
    } cases[] = {
        {22, {{28, 1}, {27, 1}}},
        {17, {{26, 1}, {28, 2}, {27, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        b->ClearInstructionStack();
        npc->aware = 0;
        b->DeliverMessage(new BrainMessage{c.kind, -1, {0, 0, 0}, 0});
        b->CheckEvents();
        EXPECT_TRUE(b->IsAlerted());
        ASSERT_EQ(b->StackDepth(), static_cast<int>(c.top.size()));
        auto it = b->stack.begin();
        for (auto [code, repeat] : c.top) {
            auto* play = dynamic_cast<BrainInstructionPlayAnim*>(*it++);
            ASSERT_NE(play, nullptr);
            EXPECT_EQ(play->animCode, code);
            EXPECT_EQ(play->repeatCount, repeat);
        }
    }
    // A non-enemy's first hit yells at its own position (0, y, 500).
    b->DeliverMessage(new BrainMessage{7, -1, {0, 0, 0}, 0});
    b->CheckEvents();
    EXPECT_EQ(Lines("yell at (0, "), 1) << testing::PrintToString(trace);
    EXPECT_EQ(Lines(", 500)"), 1);
    EXPECT_TRUE(b->IsFlagSet(99));
}

TEST_F(Senses, BodyUpdateCopiesTheInstructionsRequests) {
    Place();
    Brain* b = npc->brain;
    auto* i = new BrainInstruction(BIK_IDLE);
    i->SetFlag(3);
    i->SetFlag(6);
    i->SetFlag(8);
    i->SetFlag(26);
    b->ClearInstructionStack();
    b->PushBrainInstruction(i);
    b->currentInstruction = i;
    b->turnRate = 90.0f;
    b->activity = 3;
    b->bodyLookPoint = {1, 2, 3};
    b->reactionTimer.start = -10000.0f;
    b->UpdateMyBody();
    EXPECT_EQ(npc->requestedMovement, 3);
    EXPECT_FLOAT_EQ(npc->animationTargetPoint.y, 2.0f);
    EXPECT_TRUE(b->IsFlagSet(36) && b->IsFlagSet(37) && b->IsFlagSet(38));
    EXPECT_FALSE(b->IsFlagSet(43));
    EXPECT_FLOAT_EQ(npc->animationTurnSpeed, 90.0f);
    EXPECT_TRUE(npc->flags.IsFlagSet(86));
    EXPECT_TRUE(npc->flags.IsFlagSet(46));
    npc->bodyState = 11;
    b->UpdateMyBody();
    EXPECT_FALSE(npc->flags.IsFlagSet(46));
    npc->bodyState = 15;
}

} // namespace
