// Script commands to the brain (codes 0 to 54) and to the NPC by its body
// state, flag-script events and scripted speech.
#include "Components/EntityLibs/ScriptCommands.h"
#include "tests/game/ai/AIScene.h"
#include "world/PersistData.h"
#include "world/WorldMap.h"

using namespace aitest;

// The draw behind the choice of a flag-script event's option. It is a plain function pointer, so a
// test can put its own function here, and must put the old one back when done.
extern int (*gFlagScriptRand)();

namespace {

// Each test calls Place first, since the pointers are null until then. Commands go in either at
// the brain, through ReadScriptCommand, or at the NPC, through ScriptCommandCallback. The results
// are read from the instruction stack, the message queue and the trace.
struct Scripts : AIScene {
    TestNPC* npc = nullptr;
    Brain* b = nullptr;
    Entity* player = nullptr;
    // An index into the map's records, not an entity id. The flag-event test uses it to reach the
    // NPC's record.
    int npcIndex = -1;
    void Place(bool enemy = true) {
        // The player's record is added first and so has map index 0, the number later commands
        // give to name the player. Both records must be in before LoadMap, and both entities are
        // made from the loaded map.
        const int p = AddPlayer({0, 0, 500});
        npcIndex = AddNPC({0, 0, 0});
        LoadMap();
        player = Make(p);
        TestNPC::nextIsEnemy = enemy;
        npc = MakeNPC(npcIndex);
        ASSERT_NE(npc, nullptr);
        b = npc->brain;
        // The first frame and the spawn event can leave messages and instructions behind. Both are
        // emptied here, so that a test can compare the queue and the stack with exact counts.
        Frames(1);
        b->CheckEvents(); // the spawn event
        b->ClearInstructionStack();
        // One path of seven points along x: point k lies at 100k, from 0 to 600. The valid point
        // indices are therefore 0 to 6, and the only path index is 0.
        WorldMapPath path;
        for (int k = 0; k < 7; ++k) path.points.push_back({static_cast<float>(k) * 100.0f, 0, 0});
        world->GetWorldMap().SetPaths({path});
    }
    // Gives null when the top instruction is of another class, so a test asserts the result before
    // using it.
    BrainInstructionWalk* TopWalk() { return dynamic_cast<BrainInstructionWalk*>(b->Top()); }
};

// A path command becomes one walk instruction: its waypoint is the first point, and the points
// after it are queued up to and including the last. The order may run down the path as well as up.
// A command with a bad path or point index leaves the stack empty.
TEST_F(Scripts, PathCommandsQueueThePointsTowardTheLast) {
    Place();
    // Take the first row: from point 5 to point 2 the walk heads for x = 500 and queues 400, 300
    // and 200. When first and last are equal, as in 4 to 4, a walk is still pushed, with an empty
    // queue.
    struct Case {
        int code, path, first, last;
        std::vector<float> queued; // x of the queued waypoints
        bool pushed;
    } cases[] = {
        {0, 0, 5, 2, {400, 300, 200}, true},
        {1, 0, 1, 3, {200, 300}, true},
        {0, 0, 4, 4, {}, true},
        {0, 0, 2, 7, {}, false}, // past the path's end
        {0, 1, 0, 1, {}, false}, // no such path
        {1, 0, -1, 2, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.path << ": " << c.first << " to " << c.last);
        b->ClearInstructionStack();
        ScriptCommandCallbackMoveToPathObject cmd(c.code, false);
        cmd.path = c.path;
        cmd.first = c.first;
        cmd.last = c.last;
        // The result is 1 for refused commands too. It says that the brain knows the code, not
        // that an instruction was pushed, so the stack depth has to tell the two apart.
        EXPECT_EQ(b->ReadScriptCommand(&cmd), 1);
        if (!c.pushed) {
            EXPECT_EQ(b->StackDepth(), 0);
            continue;
        }
        BrainInstructionWalk* w = TopWalk();
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->kind, BIK_GO_TO_VISIBLE_POINT);
        EXPECT_TRUE(w->HasFlag(19));
        // Codes 0 and 1 build the same walk and differ in the movement mode, 3 against 4.
        EXPECT_EQ(w->movementMode, c.code == 0 ? 3 : 4);
        EXPECT_FLOAT_EQ(w->waypoint.x, static_cast<float>(c.first) * 100.0f);
        std::vector<float> xs;
        for (const auto& p : w->waypoints) xs.push_back(p.x);
        EXPECT_EQ(xs, c.queued);
    }
    EXPECT_GT(Count("can't be executed"), 0);
}

// Runs one command of each sort through the brain and looks at the instruction on top afterwards.
// Every command class has its own fields, so each row brings a function that builds its command
// and, where there is more to see than the kind, one that checks the result.
TEST_F(Scripts, CommandsBecomeInstructions) {
    Place();
    struct Case {
        std::function<std::unique_ptr<ScriptCommandCallbackObject>()> make;
        int kind;   // the kind pushed, -1 nothing
        // May be null, in which case only the kind is compared.
        std::function<void(BrainInstruction*)> check;
    };
    // Shared by codes 2 and 44, which both go to a position but expect movement modes 3 and 4, the
    // same pair as the two path codes. The return spells out the base pointer type because
    // Case::make must yield that type.
    auto pos = [](int code, MathLib::Vec3f p) {
        auto c = std::make_unique<ScriptCommandCallbackMoveToPosObject>(code, false);
        c->position = p;
        return std::unique_ptr<ScriptCommandCallbackObject>(std::move(c));
    };
    std::vector<Case> cases = {
        {[&] { return pos(2, {50, 0, 0}); }, BIK_GO_TO_POINT,
         [](BrainInstruction* i) {
             auto* r = static_cast<BrainInstructionRoute*>(i);
             EXPECT_EQ(r->movementMode, 3);
             EXPECT_FLOAT_EQ(r->destination.x, 50.0f);
             EXPECT_TRUE(r->HasFlag(19));
         }},
        {[&] { return pos(44, {50, 0, 0}); }, BIK_GO_TO_POINT,
         [](BrainInstruction* i) { EXPECT_EQ(static_cast<BrainInstructionRoute*>(i)->movementMode, 4); }},
        {[] {
             auto c = std::make_unique<ScriptCommandCallbackIdleObject>(6);
             c->time = 2.5f;
             return std::unique_ptr<ScriptCommandCallbackObject>(std::move(c));
         },
         BIK_IDLE, [](BrainInstruction* i) { EXPECT_FLOAT_EQ(i->timer.duration, 2.5f); }},
        {[] {
             auto c = std::make_unique<ScriptCommandCallbackPlayAnimationObject>(7);
             c->action = 44;
             c->loops = 3;
             return std::unique_ptr<ScriptCommandCallbackObject>(std::move(c));
         },
         BIK_PLAY_ANIM,
         [](BrainInstruction* i) {
             auto* a = static_cast<BrainInstructionPlayAnim*>(i);
             EXPECT_EQ(a->animCode, 44);
             EXPECT_EQ(a->repeatCount, 3);
         }},
        {[] {
             auto c = std::make_unique<ScriptCommandCallbackFaceEntityObject>(8);
             // An entity of -1 names no map record, so the command is taken but pushes nothing.
             // Its trace lines are counted after the loop.
             c->entity = -1;
             return std::unique_ptr<ScriptCommandCallbackObject>(std::move(c));
         },
         -1, nullptr},
        {[] {
             auto c = std::make_unique<ScriptCommandCallbackFacePositionObject>(13);
             c->position = {0, 0, 300};
             // The rate arrives as the duration of the instruction's timer, and the position as
             // its waypoint.
             c->rate = 2.0f;
             return std::unique_ptr<ScriptCommandCallbackObject>(std::move(c));
         },
         BIK_TURN_TO_POINT,
         [](BrainInstruction* i) {
             EXPECT_TRUE(i->HasFlag(6));
             EXPECT_FLOAT_EQ(static_cast<BrainInstructionWalk*>(i)->waypoint.z, 300.0f);
             EXPECT_FLOAT_EQ(i->timer.duration, 2.0f);
         }},
        {[] {
             auto c = std::make_unique<ScriptCommandCallbackTargetEntityObject>(30);
             c->entity = -1;
             return std::unique_ptr<ScriptCommandCallbackObject>(std::move(c));
         },
         -1, nullptr},
        {[] {
             auto c = std::make_unique<ScriptCommandCallbackTargetPositionObject>(31);
             c->position = {9, 8, 7};
             c->value = 1.5f;
             return std::unique_ptr<ScriptCommandCallbackObject>(std::move(c));
         },
         BIK_AIM,
         [](BrainInstruction* i) {
             EXPECT_TRUE(i->HasFlag(7));
             EXPECT_FLOAT_EQ(static_cast<BrainInstructionWalk*>(i)->aimPoint.y, 8.0f);
         }},
        {[] {
             auto c = std::make_unique<ScriptCommandCallbackShootAtEntityObject>(33);
             // Map index 0 is the player. The instruction keeps the map index itself, in
             // targetMapIndex. Flag 16 marks this entity form, while the position form in the next
             // row is checked by flag 4.
             c->entity = 0;
             c->value = 2.0f;
             return std::unique_ptr<ScriptCommandCallbackObject>(std::move(c));
         },
         BIK_FIRE,
         [](BrainInstruction* i) {
             EXPECT_TRUE(i->HasFlag(16));
             EXPECT_EQ(static_cast<BrainInstructionWalk*>(i)->targetMapIndex, 0);
             EXPECT_EQ(static_cast<BrainInstructionWalk*>(i)->kindStatus, 1);
         }},
        {[] {
             auto c = std::make_unique<ScriptCommandCallbackShootAtPositionObject>(34);
             c->position = {1, 2, 3};
             return std::unique_ptr<ScriptCommandCallbackObject>(std::move(c));
         },
         BIK_FIRE, [](BrainInstruction* i) { EXPECT_TRUE(i->HasFlag(4)); }},
        {[] {
             auto c = std::make_unique<ScriptCommandCallbackPlaySoundObject>(38);
             // The extra value is an animation code: the sound command yields a PlayAnim of 61
             // with no repeats, and flag 15 sets it apart from the plain animation command above.
             c->extra = 61;
             return std::unique_ptr<ScriptCommandCallbackObject>(std::move(c));
         },
         BIK_PLAY_ANIM,
         [](BrainInstruction* i) {
             EXPECT_TRUE(i->HasFlag(15));
             EXPECT_EQ(static_cast<BrainInstructionPlayAnim*>(i)->animCode, 61);
             EXPECT_EQ(static_cast<BrainInstructionPlayAnim*>(i)->repeatCount, 0);
         }},
        {[] {
             auto c = std::make_unique<ScriptCommandCallbackStrafeAndMoveObject>(39);
             // The script's mode is not shifted by a fixed amount: 7 gives body mode 9, while 3 in
             // the next row gives 7. Both rows are needed to pin the mapping.
             c->mode = 7;
             return std::unique_ptr<ScriptCommandCallbackObject>(std::move(c));
         },
         BIK_STRAFE_AND_MOVE, [](BrainInstruction* i) { EXPECT_EQ(static_cast<BrainInstructionWalk*>(i)->bodyMode, 9); }},
        {[] {
             auto c = std::make_unique<ScriptCommandCallbackStrafeAndMoveObject>(39);
             c->mode = 3;
             return std::unique_ptr<ScriptCommandCallbackObject>(std::move(c));
         },
         BIK_STRAFE_AND_MOVE, [](BrainInstruction* i) { EXPECT_EQ(static_cast<BrainInstructionWalk*>(i)->bodyMode, 7); }},
        {[] {
             auto c = std::make_unique<ScriptCommandCallbackDropToAIObject>(4);
             c->state = 20;
             return std::unique_ptr<ScriptCommandCallbackObject>(std::move(c));
         },
         BIK_COWER, nullptr},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(n++);
        // Without this a refused command would show the instruction left by the row before it.
        b->ClearInstructionStack();
        auto cmd = c.make();
        EXPECT_EQ(b->ReadScriptCommand(cmd.get()), 1);
        if (c.kind == -1) {
            EXPECT_EQ(b->StackDepth(), 0);
            continue;
        }
        ASSERT_NE(b->Top(), nullptr);
        EXPECT_EQ(b->Top()->kind, c.kind);
        if (c.check) c.check(b->Top());
    }
    EXPECT_EQ(Count("'Face Entity' or 'Face Player' can't be executed"), 1);
    EXPECT_EQ(Count("'Target Entity' can't be executed"), 1);
    // Both refused rows, Face Entity and Target Entity, add this line besides their own, hence
    // two.
    EXPECT_EQ(Count("Entity has bad map ID"), 2);
}

TEST_F(Scripts, CommandsThatChangeTheBrainOrNPC) {
    Place();
    // Starts from a value other than 0, so that the reset made by the alert command can be seen.
    b->dropToAIState = 3;
    ScriptCommandCallbackObject alert(36);
    EXPECT_EQ(b->ReadScriptCommand(&alert), 1);
    EXPECT_TRUE(b->IsAlerted());
    EXPECT_EQ(b->GetDropToAIState(), 0);
    ScriptCommandCallbackSetPriorityObject priority(37);
    priority.value = 6;
    b->ReadScriptCommand(&priority);
    EXPECT_EQ(npc->scriptPriority, 6);
    // Running a script puts the priority of 6 set just above back to -1. The script is not pushed
    // at once but waits as one message in the queue.
    ScriptCommandCallbackRunScriptObject run(5);
    run.script = 2;
    b->ReadScriptCommand(&run);
    EXPECT_EQ(npc->scriptPriority, -1);
    EXPECT_EQ(b->QueuedMessages(), 1);
    // Code 20 marks the running instruction for a restart.
    BrainInstruction script(BIK_RUN_SCRIPT);
    // The brain points at a local object here, so the pointer is cleared below, before the object
    // goes out of scope.
    b->currentInstruction = &script;
    ScriptCommandCallbackObject restart(20);
    b->ReadScriptCommand(&restart);
    EXPECT_TRUE(script.HasFlag(9));
    b->currentInstruction = nullptr;
    // Naming a player as the main target gives the choice back.
    b->SetFlag(92);
    ScriptCommandCallbackSetTargetObject target(45);
    target.value = 0; // the player's map record
    b->ReadScriptCommand(&target);
    // While flag 92 is set, GetClosestTarget holds on to the script's target. With it clear the
    // brain chooses for itself again.
    EXPECT_FALSE(b->IsFlagSet(92));
    // Codes the brain does not know are left to the NPC.
    ScriptCommandCallbackSetHealthObject health(55);
    // Here 0 means not handled, unlike the 1 given for commands that were known but refused.
    EXPECT_EQ(b->ReadScriptCommand(&health), 0);
}

// The command still counts as handled for an NPC that is no enemy, but it pushes no animation and
// leaves no grenade pending.
TEST_F(Scripts, AGrenadeThrowIsForEnemiesOnly) {
    Place(false);
    ScriptCommandCallbackThrowGrenadeObject throwIt(54);
    throwIt.b = 8;
    EXPECT_EQ(b->ReadScriptCommand(&throwIt), 1);
    EXPECT_EQ(b->StackDepth(), 0);
    EXPECT_FALSE(npc->flags.IsFlagSet(NPCF_GRENADE_PENDING));
}

TEST_F(Scripts, AnEnemyThrowsHardOrSoft) {
    Place(true);
    // Pairs of strength and expected animation: 8 plays code 80 and 5 plays code 81.
    for (auto [strength, anim] : {std::pair{8, 80}, std::pair{5, 81}}) {
        b->ClearInstructionStack();
        ScriptCommandCallbackThrowGrenadeObject throwIt(54);
        throwIt.b = strength;
        b->ReadScriptCommand(&throwIt);
        ASSERT_NE(b->Top(), nullptr);
        EXPECT_EQ(static_cast<BrainInstructionPlayAnim*>(b->Top())->animCode, anim);
        EXPECT_TRUE(npc->flags.IsFlagSet(NPCF_GRENADE_PENDING));
    }
}

TEST_F(Scripts, TheNPCRoutesCommandsByBodyState) {
    Place();
    // Moves get through in states 15 and 11 only. Speech is freer: among these rows it fails just
    // in state 0 and for the tranquillised NPC. State 10 stands twice to show that the flag, not
    // the state, silences it.
    struct Case {
        int bodyState;
        bool tranquillised;
        bool moves;  // a move command reaches the brain
        bool speaks; // a scripted sound plays
    } cases[] = {
        {15, false, true, true}, {0, false, false, false}, {1, false, false, true},  {7, false, false, true},
        {8, false, false, true}, {10, false, false, true}, {10, true, false, false}, {12, false, false, true},
        {11, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bodyState << (c.tranquillised ? " asleep" : ""));
        b->ClearInstructionStack();
        npc->bodyState = c.bodyState;
        // One NPC serves all the rows, so the flag is cleared as well as set. Otherwise the row
        // after the tranquillised one would inherit it.
        if (c.tranquillised)
            npc->flags.SetFlag(NPCF_TRANQUILLISED);
        else
            npc->flags.ClearFlag(NPCF_TRANQUILLISED);
        ScriptCommandCallbackMoveToPosObject move(2, false);
        move.position = {100, 0, 0};
        // The callback returns true whether or not the brain got the command, so only the stack
        // depth shows if the move went through.
        EXPECT_TRUE(npc->ScriptCommandCallback(&move));
        EXPECT_EQ(b->StackDepth(), c.moves ? 1 : 0);
        // Drops the lines of the move, leaving only what the sound command writes to be counted.
        trace.clear();
        ScriptCommandCallbackPlaySoundObject say(25);
        std::snprintf(say.name, sizeof say.name, "hello");
        npc->ScriptCommandCallback(&say);
        int spoken = 0;
        for (const auto& t : trace) spoken += t.find("scripted sound") != std::string::npos;
        EXPECT_EQ(spoken, c.speaks ? 1 : 0);
    }
    npc->flags.ClearFlag(NPCF_TRANQUILLISED);
    npc->bodyState = 15;
    // Command 55 sets the health and leaves the body state.
    ScriptCommandCallbackSetHealthObject health(55);
    // The brain leaves code 55 alone, so this goes through the NPC's own handling.
    health.value = 40;
    npc->ScriptCommandCallback(&health);
    EXPECT_FLOAT_EQ(npc->health, 40.0f);
    EXPECT_EQ(npc->bodyState, 15);
}

// The command sets the speech flag, asks the script to wait and pushes an instruction with flag
// 15. If the wait depended on a sound that never plays, the script would hang, so the query must
// report the end and clear the flag.
TEST_F(Scripts, ScriptedSpeechWithoutAVoiceCountsAsFinished) {
    Place();
    ScriptCommandCallbackPlaySoundObject say(38);
    std::snprintf(say.name, sizeof say.name, "missing");
    say.extra = 12;
    npc->ScriptCommandCallback(&say);
    EXPECT_TRUE(say.wait);
    EXPECT_TRUE(npc->flags.IsFlagSet(NPCF_SCRIPTED_SPEECH));
    ASSERT_NE(b->Top(), nullptr);
    EXPECT_TRUE(b->Top()->HasFlag(15));
    // The sound did not load: nothing plays, the wait ends.
    EXPECT_TRUE(npc->EmitterFinishedPlayingScriptedSound());
    EXPECT_FALSE(npc->flags.IsFlagSet(NPCF_SCRIPTED_SPEECH));
}

TEST_F(Scripts, FlagScriptEventsChooseAnOption) {
    Place();
    PersistData* record = world->GetWorldMap().GetMapEntity(npcIndex)->record;
    ASSERT_NE(record, nullptr);
    // Events 0 to 2 exist after this, which makes event 5 in the table one past the record's list,
    // while event 2 exists but has no alternatives.
    record->flagEvents.resize(3);
    // Each alternative is a script with its lower and upper bound for the draw. A draw of 0 or 50
    // still gives script 7, and 51 is the first in the table to give script 9.
    record->flagEvents[1].alternatives = {{7, 0, 50}, {9, 50, 100}};
    record->flagEvents[2].alternatives = {};
    auto savedRand = gFlagScriptRand;
    struct Case {
        int event, r, script; // -1: nothing delivered
    } cases[] = {{1, 0, 7}, {1, 1, 7}, {1, 49, 7}, {1, 50, 7}, {1, 51, 9}, {1, 99, 9}, {2, 10, -1}, {5, 10, -1}};
    // Static, because a lambda used as a plain function pointer cannot capture, yet has to read
    // the value set for each row.
    static int draw = 0;
    gFlagScriptRand = [] { return draw; };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.event << " r " << c.r);
        draw = c.r;
        trace.clear();
        // True comes back even when nothing is delivered, so the queue and the trace decide each
        // row.
        EXPECT_TRUE(npc->FlagScriptEventInitHandler(c.event, 4));
        if (c.script == -1) {
            EXPECT_EQ(b->QueuedMessages(), 0);
        } else {
            EXPECT_EQ(b->QueuedMessages(), 1);
            const std::string want = "starts script " + std::to_string(c.script);
            bool found = false;
            for (const auto& t : trace) found = found || t.find(want) != std::string::npos;
            EXPECT_TRUE(found);
        }
        // Empties the queue, so that the next row's count starts from 0 again.
        b->CheckEvents();
    }
    // The pointer is global and would otherwise keep feeding the fixed draw to later tests.
    gFlagScriptRand = savedRand;
    // A dead NPC ignores the events.
    npc->bodyState = 0;
    // Event 1 has alternatives and delivered a script in the rows above, so the empty queue can
    // only come from the body state.
    EXPECT_TRUE(npc->FlagScriptEventInitHandler(1, 4));
    EXPECT_EQ(b->QueuedMessages(), 0);
    npc->bodyState = 15;
}

} // namespace
