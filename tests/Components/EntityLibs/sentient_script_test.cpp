/*
 * Runs small scripts on entities in a sandbox world and checks how they wait, go on, stop and
 * report. A script is built with ScriptWriter, stored in a map record by AddRecord, given an
 * entity by Create, started with ScriptStart and driven by Frames. Level flags serve as markers: a
 * SetLevelFlag placed after the command under test shows whether the script got past it, while
 * bits in flagsA and flagsB show how it ended. The stream and decoder tests need no frames and
 * feed script bytes straight to ScriptStream and DecodeScriptCommand.
 */
#include <cmath>

#include "Components/EntityLibs/MovementModifier.h"
#include "SentientScene.h"

namespace {

using MathLib::Vec3f;
using tools::ScriptWriter;

void AddNavNodes(World& w, std::vector<Vec3f> at) {
    std::vector<WorldMapNavNode> nodes;
    for (size_t i = 0; i < at.size(); ++i) {
        WorldMapNavNode n;
        n.number = static_cast<int>(i);
        n.position = at[i];
        // Neighbours are linked both ways in a chain: of three nodes, 0 links to 1, 1 to 0 and 2,
        // and 2 to 1. A lone node gets no link.
        if (i > 0) n.links.push_back(static_cast<int>(i) - 1);
        if (i + 1 < at.size()) n.links.push_back(static_cast<int>(i) + 1);
        nodes.push_back(n);
    }
    w.GetWorldMap().SetNavNodes(nodes);
}

// The scene the scripts were made for: a walk over three nodes, a turn to a
// point, a wait, a sound waited on, and a level flag that starts another
// entity's flag event.
TEST_F(SentientScene, ScriptedEntityWalksTurnsWaitsPlaysAndRaisesAFlagEvent) {
    AddNavNodes(*world, {{100, 0, 0}, {100, 0, 200}, {300, 0, 200}});
    auto walker = ScriptWriter()
                      .MoveToNode(0)
                      .MoveToNode(1)
                      .MoveToNode(2)
                      .FacePosition(300, 0, 1000, false, 1.0f)
                      .Idle(0.2f)
                      .PlaySound(true, 1, 50, 1.0f, "hello")
                      .SetLevelFlag(3)
                      .End();
    int w = AddRecord({0, 0, 0}, {walker});
    auto reaction = ScriptWriter().SetLevelFlag(5).End();
    int o = AddRecord({0, 0, -500}, {reaction});
    PersistData::FlagEvent event;
    event.priority = 1;
    // An alternative is a script index with a range of chance values, here script 0 over the whole
    // 0 to 100. The condition below names flag 3, which the walker sets at its end; the script
    // started by it then sets flag 5.
    event.alternatives = {{0, 0, 100}};
    event.conditions = {{3, 1}};
    records[static_cast<size_t>(o)]->flagEvents = {event};

    ScriptedStrat* walkerEntity = Create(w);
    ScriptedStrat* other = Create(o);
    ASSERT_TRUE(walkerEntity && other);
    ASSERT_TRUE(walkerEntity->ScriptStart(0, false));

    int frames = 0;
    while (!world->GetWorldMap().IsLevelFlagSet(5) && frames < 3000) {
        Frames(1);
        ++frames;
    }
    ASSERT_LT(frames, 3000) << "the scene did not finish";
    // One move to the first node, then one route over the other two.
    ASSERT_EQ(walkerEntity->log.size(), 2u);
    EXPECT_EQ(walkerEntity->log[0], "move 1 100,0,0");
    EXPECT_EQ(walkerEntity->log[1], "move 5 300,0,200");
    EXPECT_EQ(ScriptedStrat::Text(walkerEntity->matrix.row[3].Xyz()), "300,0,200");
    // Facing the point straight ahead along +z within the turn's 5 degrees.
    Vec3f f = walkerEntity->matrix.row[2].Xyz();
    // The walker stands at (300, 0, 200) and faces (300, 0, 1000), so the wanted heading, atan2(0,
    // 1), is 0. The factor 57.3 turns radians into degrees, and fabs allows the error to lie on
    // either side.
    EXPECT_LT(std::fabs(std::atan2(f.x, f.z)) * 57.3f, 5.0f);
    EXPECT_TRUE(world->GetWorldMap().IsLevelFlagSet(3));
    ASSERT_EQ(audio.emitters.size(), 1u);
    EXPECT_EQ(audio.emitters[0]->plays, 1);
    Frames(3);
    EXPECT_TRUE(walkerEntity->flagsB & ENTITYB_SCRIPT_ENDED);
    EXPECT_FALSE(walkerEntity->flagsA & ENTITY_SCRIPT_RUNNING);
    EXPECT_FALSE(walkerEntity->mainSuspended);
}

TEST_F(SentientScene, OnlyTheEndWordEndsTheScriptAndResumesTheMainThread) {
    int e = AddRecord({0, 0, 0}, {ScriptWriter().End()});
    ScriptedStrat* s = Create(e);
    ASSERT_TRUE(s->ScriptStart(0, false));
    EXPECT_TRUE(s->mainSuspended);
    Frames(1);
    // Comparing with the mask asks for all three of its bits, where a plain truth test would pass
    // with one.
    EXPECT_EQ(s->flagsB & 0x8840u, 0x8840u);
    EXPECT_FALSE(s->mainSuspended);
    EXPECT_FALSE(s->ScriptStart(1, false)); // no such script
}

TEST_F(SentientScene, DeleteIsRetriedUntilItsEntityExists) {
    int target = AddRecord({0, 0, 0});
    int e = AddRecord({0, 0, 0}, {ScriptWriter().DeleteEntity(target).End()});
    ScriptedStrat* s = Create(e);
    s->ScriptStart(0, false);
    Frames(3);
    // -1 stands for an entity not yet created and -2, further down, for one created and then
    // deleted, so the two checks tell these states apart.
    EXPECT_EQ(world->GetWorldMap().VerifyEntityInstantiated(target), -1);
    EXPECT_FALSE(s->flagsB & ENTITYB_SCRIPT_ENDED); // still retrying
    ScriptedStrat* t = Create(target);
    ASSERT_TRUE(t);
    Frames(2); // t, the newer, runs before s: the request is served in the next run pass
    EXPECT_EQ(world->GetWorldMap().VerifyEntityInstantiated(target), -2);
    Frames(1);
    EXPECT_TRUE(s->flagsB & ENTITYB_SCRIPT_ENDED);
}

TEST_F(SentientScene, DropToAIForcesTheStateInTheSameFrame) {
    int e = AddRecord({0, 0, 0}, {ScriptWriter().DropToAI(7).Idle(5.0f).End()});
    ScriptedStrat* s = Create(e);
    Frames(1); // the main thread idles in state 1
    s->ScriptStart(0, false);
    Frames(1);
    EXPECT_EQ(s->forcedState, 7);
    // A five-second idle follows the drop, yet one frame is enough: the drop gives up the rest of
    // the script and marks it as run out.
    EXPECT_TRUE(s->flagsB & ENTITYB_SCRIPT_RUN_OUT);
    EXPECT_FALSE(s->flagsA & ENTITY_SCRIPT_RUNNING);
}

TEST_F(SentientScene, AScriptOfRestartsAloneGoesOnFrameByFrame) {
    // Only a restart: each frame's run ends at the restart, said once.
    int e = AddRecord({0, 0, 0}, {ScriptWriter().Op(20).End()});
    ScriptedStrat* s = Create(e);
    ASSERT_TRUE(s->ScriptStart(0, false));
    Frames(5);
    EXPECT_EQ(Count("restarts without a command that waits"), 1);
    EXPECT_TRUE(s->flagsB & ENTITYB_SCRIPT_RESTARTED);
    // The End word behind the restart is never reached, so the script is still running after five
    // frames.
    EXPECT_TRUE(s->flagsA & ENTITY_SCRIPT_RUNNING);
    // A retired command takes its frame: the restart loop is not reported.
    prints.clear();
    int f = AddRecord({0, 0, 0}, {ScriptWriter().Op(9).Op(20).End()});
    ScriptedStrat* t = Create(f);
    ASSERT_TRUE(t->ScriptStart(0, false));
    Frames(5);
    EXPECT_EQ(Count("restarts without a command that waits"), 0);
    EXPECT_TRUE(t->flagsB & ENTITYB_SCRIPT_RESTARTED);
}

TEST_F(SentientScene, UnknownOpcodesStopTheScriptAndRetiredOnesAreSkipped) {
    struct Case {
        std::vector<int> script;
        // Whether the script gets as far as its SetLevelFlag(2), the last command before the End
        // word.
        bool flagSet;
        bool warned;
    };
    const Case cases[] = {
        {ScriptWriter().Op(9).Op(12).Op(29).SetLevelFlag(2).End(), true, false},
        {ScriptWriter().Op(60).Int(10).Int(2).SetLevelFlag(2).End(), false, true},
        {ScriptWriter().Op(-5).SetLevelFlag(2).End(), false, true},
        {ScriptWriter().SetLevelFlag(99).SetLevelFlag(2).End(), true, false}, // index checked, command skipped
        {ScriptWriter().Op(25).Bool(false).Int(1).Int(1).Float(1).RawLength(4000).End(), false, true},
    };
    for (const Case& c : cases) {
        // The cases share one world and one print log, so what an earlier case left behind would
        // pass for a result of this one.
        world->GetWorldMap().ClearLevelFlags();
        prints.clear();
        int e = AddRecord({0, 0, 0}, {c.script});
        ScriptedStrat* s = Create(e);
        s->ScriptStart(0, false);
        Frames(6);
        EXPECT_EQ(world->GetWorldMap().IsLevelFlagSet(2), c.flagSet);
        EXPECT_EQ(Count("script stopped") + Count("runs past the script") > 0, c.warned);
        EXPECT_TRUE(s->flagsB & ENTITYB_SCRIPT_ENDED);
    }
}

// Commands that wait for a map entity to be created do not wait for one that
// the map cannot create: an operand of -1 or an index past the map's records.
TEST_F(SentientScene, WaitsForMapEntitiesThatCannotExistEnd) {
    // One info node makes node operand 0 valid, so the entity number is the only bad operand of
    // the position commands.
    world->GetWorldMap().SetInfoNodes(std::vector<WorldMapInfoNode>(1));
    const std::vector<int> scripts[] = {
        ScriptWriter().Op(48).Int(-1).Int(0).SetLevelFlag(2).End(), // position at node
        ScriptWriter().Op(48).Int(99).Int(0).SetLevelFlag(2).End(),
        ScriptWriter().Op(24).Int(99).Bool(true).SetLevelFlag(2).End(),           // set operable
        ScriptWriter().Op(15).Int(99).Bool(false).Float(1).SetLevelFlag(2).End(), // face entity
    };
    for (const std::vector<int>& script : scripts) {
        world->GetWorldMap().ClearLevelFlags();
        int e = AddRecord({0, 0, 0}, {script});
        ScriptedStrat* s = Create(e);
        s->ScriptStart(0, false);
        Frames(4);
        EXPECT_TRUE(world->GetWorldMap().IsLevelFlagSet(2)) << "command " << script[0];
        EXPECT_TRUE(s->flagsB & ENTITYB_SCRIPT_ENDED) << "command " << script[0];
    }
}

TEST_F(SentientScene, SoundsThatCannotPlayDoNotKeepTheScriptWaiting) {
    // A missing sound, a range of 0 and a missing entity for command 26.
    auto script = ScriptWriter()
                      .PlaySound(true, 1, 10, 1.0f, "missing")
                      .PlaySound(true, 0, 0, 1.0f, "hello")
                      .Op(26)
                      .Bool(true)
                      .Int(1)
                      .Int(10)
                      .Float(1)
                      .String("hello")
                      .Int(7)
                      .SetLevelFlag(1)
                      .End();
    int e = AddRecord({0, 0, 0}, {script});
    ScriptedStrat* s = Create(e);
    s->ScriptStart(0, false);
    Frames(8);
    EXPECT_TRUE(world->GetWorldMap().IsLevelFlagSet(1));
    EXPECT_TRUE(s->scriptWaitFlag);
}

TEST_F(SentientScene, CuttingShortEndsTheWaitForASound) {
    audio.sound.loopLength = 10; // a looped sound never ends by itself
    auto script = ScriptWriter().PlaySound(true, 1, 50, 1.0f, "loop").SetLevelFlag(6).End();
    ScriptedStrat* s = Create(AddRecord({0, 0, 0}, {script}));
    s->ScriptStart(0, false);
    Frames(10);
    EXPECT_FALSE(world->GetWorldMap().IsLevelFlagSet(6));
    // Set from outside while the script waits. It ends the wait but not the script: the next
    // command still sets flag 6.
    s->flagsB |= ENTITYB_SCRIPT_CUT_SHORT;
    Frames(2);
    EXPECT_TRUE(world->GetWorldMap().IsLevelFlagSet(6));
    s->Sound_Destroy();
}

TEST_F(SentientScene, StoppingAScriptWithdrawsItsWaitFlag) {
    auto script = ScriptWriter().Op(27).Bool(true).Int(1).Int(10).Float(1).String("hello").Vec(0, 0, 0).End();
    int e = AddRecord({0, 0, 0}, {script});
    ScriptedStrat* s = Create(e);
    s->ScriptStart(0, false);
    Frames(2);
    // The audio side holds the address of a member of the entity. ScriptStop has to take it back,
    // or a sound that ends after the removal below could write into an entity that is gone.
    EXPECT_EQ(audio.worldDone, &s->scriptWaitFlag);
    s->ScriptStop();
    EXPECT_EQ(audio.worldDone, nullptr);
    s->flagsA |= ENTITY_REMOVE_REQUEST;
    Frames(2);
}

TEST_F(SentientScene, DialogueIsAnsweredWithoutARadioManager) {
    auto script = ScriptWriter().Op(46).Int(3).String("line").SetLevelFlag(4).End();
    int e = AddRecord({0, 0, 0}, {script});
    ScriptedStrat* s = Create(e);
    s->ScriptStart(0, false);
    // No radio manager is there to report the line as finished, so command 46 has to end its own
    // wait for flag 4 to go up within these frames.
    Frames(4);
    EXPECT_TRUE(world->GetWorldMap().IsLevelFlagSet(4));
}

TEST(ScriptAlternatives, ChoiceAtItsBounds) {
    const std::vector<PersistData::Alternative> two = {{3, 0, 50}, {4, 50, 100}};
    struct Case {
        int r, script;
    };
    // Both ranges hold 50 and the first one in the list wins; 51 lies past it and gives script 4.
    // A draw of 0 belongs to the first range too.
    for (Case c : {Case{0, 3}, Case{1, 3}, Case{49, 3}, Case{50, 3}, Case{51, 4}, Case{99, 4}})
        EXPECT_EQ(ENTITYsentient::ChooseAlternative(two, c.r), c.script) << "r = " << c.r;
    EXPECT_EQ(ENTITYsentient::ChooseAlternative({{8, 10, 20}}, 15), 8);
    EXPECT_EQ(ENTITYsentient::ChooseAlternative({}, 15), -1);
}

TEST_F(SentientScene, EventBelowTheRunningPriorityDoesNotStart) {
    int e = AddRecord({0, 0, 0}, {ScriptWriter().Idle(1.0f).End()});
    PersistData::Event low{2, {{0, 0, 100}}};
    records[static_cast<size_t>(e)]->events = {low};
    ScriptedStrat* s = Create(e);
    // Set by hand in place of a running script. The event has priority 2: against 5 it is refused,
    // against an equal 2 it starts. The true passed to ScriptStart makes the index one of an
    // event, not of a script.
    s->scriptPriority = 5;
    EXPECT_FALSE(s->ScriptStart(0, true));
    s->scriptPriority = 2;
    EXPECT_TRUE(s->ScriptStart(0, true));
    EXPECT_TRUE(s->flagsB & ENTITYB_EVENT_SCRIPT);
}

TEST(ScriptStreamTest, LongStringsAreTruncatedAndSkippedWhole) {
    ScriptWriter w;
    // A 4-byte length and 600 characters take 604 bytes, which is where the cursor must stand
    // after the read. The buffer of 512 keeps 511 of them and the terminator; reading 42 next
    // proves that the rest was skipped.
    w.String(std::string(600, 'a')).Int(42);
    auto words = w.End();
    auto bytes = tools::ScriptBytes(words);
    ScriptStream in(bytes.data(), bytes.data() + bytes.size());
    std::vector<std::string> prints;
    GamePrint::SetCaptureHook([&](const std::string& s) { prints.push_back(s); });
    char buffer[512];
    in.ReadString(buffer, sizeof buffer);
    // The hook refers to the local vector, so it is removed before that goes out of scope.
    GamePrint::SetCaptureHook(nullptr);
    EXPECT_EQ(std::string(buffer), std::string(511, 'a'));
    EXPECT_EQ(in.cursor, bytes.data() + 604);
    EXPECT_EQ(in.ReadInt(), 42);
    ASSERT_EQ(prints.size(), 1u);
    EXPECT_EQ(prints[0], "WARNING: Entity::ReadScriptString: Script string was too big.");
    // A length past the end is refused and leaves the stream at its end.
    ScriptStream bad(bytes.data(), bytes.data() + 8);
    bad.ReadString(buffer, sizeof buffer);
    EXPECT_TRUE(bad.Overrun());
    EXPECT_TRUE(bad.AtEnd());
    EXPECT_EQ(buffer[0], '\0');
}

TEST(ScriptDecode, OperandChecksSkipBadIndices) {
    // DecodeScriptCommand is not handed a world, so this one has to exist, with its limits set,
    // before the first decode. It gets four flags, one path of two points and no nav nodes.
    BrondelsWorld world;
    world.GetWorldMap().SetNumLevelFlags(4);
    WorldMapPath path;
    path.points = {{0, 0, 0}, {1, 0, 0}};
    world.GetWorldMap().SetPaths({path});
    struct Case {
        std::vector<int> words;
        bool valid;
    };
    const Case cases[] = {
        {ScriptWriter().Int(3).Words(), true},                // 10: flag 3 of 4
        {ScriptWriter().Int(4).Words(), false},               // 10: flag 4
        {ScriptWriter().Int(-1).Words(), true},               // 10: -1 does nothing
        {ScriptWriter().Int(0).Int(0).Int(1).Words(), true},  // 0: path 0, points 0..1
        {ScriptWriter().Int(0).Int(0).Int(2).Words(), false}, // 0: point 2
        {ScriptWriter().Int(1).Int(0).Int(1).Words(), false}, // 0: path 1
        {ScriptWriter().Int(0).Words(), false},               // 2: no nav nodes
        {ScriptWriter().Int(-1).Words(), false},              // 17: entity -1
    };
    // Read side by side with cases: entry i is the opcode for the operands in cases[i], so both
    // lists must grow together.
    const int ops[] = {10, 10, 10, 0, 0, 0, 2, 17};
    for (size_t i = 0; i < std::size(cases); ++i) {
        auto bytes = tools::ScriptBytes(cases[i].words);
        ScriptStream in(bytes.data(), bytes.data() + bytes.size());
        bool valid = true;
        ScriptCommandCallbackObject* c = DecodeScriptCommand(ops[i], in, valid);
        // A bad operand still yields a command object; valid tells the difference, and the caller
        // deletes the object either way.
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(valid, cases[i].valid) << "case " << i;
        // The operands are read to their end even when one is bad; otherwise a script would decode
        // its next command from leftover words.
        EXPECT_TRUE(in.AtEnd()) << "case " << i;
        delete c;
    }
}

} // namespace
