// The scenery classes made from map records written with the project's map
// writer: the animated scenery's start link, the random-cycle scenery asking
// for its idle animation and starting its script, and a dummy position
// running its flag event's script.
#include <gtest/gtest.h>

#include "GameEntities/HEADERS/AmbientEmitters.h"
#include "GameEntities/HEADERS/Scenery.h"
#include "GameEntities/HEADERS/SceneryItems.h"
#include "tests/GameEntities/MissionScene.h"
#include "tools/lib/SceneryProps.h"
#include "tools/lib/SceneryRigs.h"
#include "tools/lib/ScriptWriter.h"

namespace scenerymaptest {

// The fixture builds a map in memory, loads it and steps its entities frame by frame. A test first
// adds records, with their scripts, then calls LoadMap, makes entities by record index and runs
// Frames. Results are read back in two ways: level flags that the records' scripts set, and the
// "props" trace lines gathered in a list.
class SceneryMap : public missiontest::MissionScene {
protected:
    std::vector<EntityFactory*> Factories() override {
        return {&GenericAnimatedSceneryFactoryBase, &GenericRandomCycleSceneryFactoryBase, &DummyPositionFactoryBase};
    }
    void SetUp() override {
        missiontest::MissionScene::SetUp();
        platform::GetSettings().trace = {"props"};
        // Only lines that start with "props: " are kept. The 7 characters of the prefix and the
        // last character, the line end, are cut: of "props: abc\n", 11 characters long, the 3 in
        // the middle remain.
        platform::SetConsoleHook([this](int, const std::string& s) {
            if (s.rfind("props: ", 0) == 0) props.push_back(s.substr(7, s.size() - 8));
        });
        // The tests use level flags 1 to 7, all below this count.
        map.levelFlags = 16;
    }
    // A record whose event 0 runs a script setting level flag `flag`.
    int AddWithFlagScript(const char* className, const std::string& name, tools::Bytes data, int flag) {
        // The index is the record's place in map.entities. It stays the test's handle on the
        // record, first to attach scripts here and later to make the entity.
        const int i = Add(className, name, std::move(data));
        tools::ScriptWriter s;
        // The flag is the script's visible result. The long Idle after it keeps the script from
        // reaching its end during a test's few frames.
        map.entities[static_cast<std::size_t>(i)].scripts.scripts = {
            {{}, tools::ScriptBytes(s.SetLevelFlag(flag).Idle(600.0f).End())}};
        map.entities[static_cast<std::size_t>(i)].scripts.events = {{{{0, 0, 100}}, 1}};
        return i;
    }
    bool Flag(int n) const { return world->GetWorldMap().IsLevelFlagSet(n); }
    // Counts the lines holding the text, so a line that holds it twice still counts once.
    int PropsCount(const std::string& needle) const {
        int n = 0;
        for (const std::string& t : props) n += t.find(needle) != std::string::npos;
        return n;
    }
    std::vector<std::string> props;
};

// The link fires only if no script is running, cut short or ended on the entity and the link is
// not -1. Each case checks both the trace line and whether event 0's script really ran.
TEST_F(SceneryMap, AnimatedSceneryFiresItsStartLinkUnlessAScriptHoldsIt) {
    struct Case {
        const char* name;
        int link;
        unsigned int flagsA, flagsB;
        const char* line;
        bool flagSet;
    } cases[] = {
        {"Plain", 0, 0, 0, "start link 0 fired", true},
        {"Scripted", 0, ENTITY_SCRIPT_RUNNING, 0, "start link withheld (a script runs)", false},
        {"CutShort", 0, 0, ENTITYB_SCRIPT_CUT_SHORT, "start link withheld (script state 0x20)", false},
        {"Ended", 0, 0, ENTITYB_SCRIPT_ENDED, "start link withheld (script state 0x40)", false},
        {"NoLink", -1, 0, 0, "no start link", false},
    };
    // Each case gets its own flag, 1 to 5 in table order, because all share one world and a flag
    // set by one case would otherwise show in the next. The second loop starts again at 1 and
    // walks the same order.
    int flag = 1;
    std::vector<int> indices;
    for (const Case& c : cases)
        indices.push_back(AddWithFlagScript("GenericAnimatedScenery", c.name, tools::AnimatedSceneryData(c.link), flag++));
    LoadMap();
    flag = 1;
    for (std::size_t k = 0; k < std::size(cases); ++k) {
        const Case& c = cases[k];
        props.clear();
        auto* s = Make<GenericAnimatedScenery>(indices[k]);
        ASSERT_NE(nullptr, s) << c.name;
        // The bits go in after the entity is made but before its first frame, since the link is
        // decided while frames run. They are ORed in to keep whatever making the entity has set.
        s->flagsA |= c.flagsA;
        s->flagsB |= c.flagsB;
        Frames(3);
        // Exactly one line over three frames: the decision is taken once, not again on each frame.
        EXPECT_EQ(1, PropsCount(c.line)) << c.name;
        EXPECT_EQ(c.flagSet, Flag(flag)) << c.name;
        ++flag;
    }
}

// Without an "idle" animation the cycle never plays out: no pause is drawn.
// The start script runs unless the link is -1.
TEST_F(SceneryMap, RandomCycleAsksForIdleEveryFrameAndStartsItsScript) {
    // The two records differ in link as well as delay: 0 starts the script that sets flag 3, while
    // -1 must leave flag 4 clear although that record has a script too.
    const int withScript = AddWithFlagScript("GenericRandomCycleScenery", "Pump", tools::RandomCycleData(0.0f, 0), 3);
    const int without = AddWithFlagScript("GenericRandomCycleScenery", "Quiet", tools::RandomCycleData(2.0f, -1), 4);
    LoadMap();
    auto* pump = Make<GenericRandomCycleScenery>(withScript);
    auto* quiet = Make<GenericRandomCycleScenery>(without);
    ASSERT_NE(nullptr, pump);
    ASSERT_NE(nullptr, quiet);
    EXPECT_FLOAT_EQ(0.0f, pump->MaxDelay);
    EXPECT_EQ(0, pump->Script.script);
    EXPECT_EQ(-1, quiet->Script.script);
    Frames(20);
    EXPECT_EQ(0, pump->Cycles);
    EXPECT_EQ(0, PropsCount("pause"));
    EXPECT_TRUE(Flag(3));
    EXPECT_FALSE(Flag(4));
}

// With the pump's "idle" clip (1.5 s) and MaxDelay 0 the wheel turns again
// the frame after each turn has played out; with 3 s the cycles stand apart
// by the pauses drawn.
TEST_F(SceneryMap, RandomCycleRestartsAfterItsPause) {
    // The skeleton and the model that names it are registered before the map is loaded and the
    // pumps are made.
    files.Add(tools::SceneryRigs::kPumpSkeleton, tools::WriteSkeleton(tools::SceneryRigs::PumpSkeleton()));
    Vorn::ModelDesc pumpModel;
    // The list is still empty for "root", which gets parent -1; "wheel" then gets parent 0, the
    // root.
    for (const char* bone : {"root", "wheel"})
        pumpModel.bones.push_back({bone, pumpModel.bones.empty() ? -1 : 0, MathLib::Matrix::_identity});
    pumpModel.skeletonName = tools::SceneryRigs::kPumpSkeleton;
    Vorn::RegisterModel(tools::SceneryRigs::kPumpModel, pumpModel);
    struct Case {
        float maxDelay;
        // A frame is 0.1 s, so the 1.5 s clip takes 15 frames. A pause of up to 3 s adds at most
        // 30, and one more allows for rounding: 15 + 30 + 1 = 46.
        int lowGap, highGap; // frames between one turn's start and the next
    } cases[] = {{0.0f, 15, 15}, {3.0f, 15, 46}};
    std::vector<int> indices;
    for (const Case& c : cases)
        indices.push_back(Add("GenericRandomCycleScenery", "Pump", tools::RandomCycleData(c.maxDelay, -1), {0, 0, 0},
                              tools::SceneryRigs::kPumpModel));
    LoadMap();
    for (std::size_t k = 0; k < std::size(cases); ++k) {
        auto* pump = Make<GenericRandomCycleScenery>(indices[k]);
        ASSERT_NE(nullptr, pump);
        ASSERT_TRUE(pump->HasAnimation(0));
        // A last of -1 means no turn has been seen yet, so gaps are measured from the second turn
        // on.
        int last = -1, cycles = 0;
        for (int frame = 0; frame < 200; ++frame) {
            Frames(1);
            if (pump->Cycles == cycles) continue;
            cycles = pump->Cycles;
            if (last >= 0) {
                EXPECT_GE(frame - last, cases[k].lowGap) << cases[k].maxDelay;
                EXPECT_LE(frame - last, cases[k].highGap) << cases[k].maxDelay;
            }
            last = frame;
        }
        // 200 frames hold 13 turns 15 frames apart, and at least 4 even if every gap were 46.
        EXPECT_GE(cycles, cases[k].maxDelay == 0.0f ? 12 : 4) << cases[k].maxDelay;
        pump->RemoveMeFromWorld(false);
    }
    EXPECT_GT(PropsCount("pause 0.00 s"), 10);
}

// The first five frames show that the script does not start by itself; it runs only once level
// flag 6, which its flag event waits for, is set.
TEST_F(SceneryMap, DummyPositionRunsOnlyItsScripts) {
    const int i = Add("DummyPosition", "Marker", {}, {100, 0, 200});
    tools::ScriptWriter s;
    tools::EntEntity& e = map.entities[static_cast<std::size_t>(i)];
    e.scripts.scripts = {{{}, tools::ScriptBytes(s.SetLevelFlag(7).Idle(600.0f).End())}};
    e.scripts.flagEvents = {{{{6, 1}}, 0, {{0, 0, 100}}, 1}};
    LoadMap();
    auto* marker = Make<DummyPosition>(i);
    ASSERT_NE(nullptr, marker);
    Frames(5);
    EXPECT_FALSE(Flag(7));
    world->GetWorldMap().SetLevelFlag(6);
    Frames(5);
    EXPECT_TRUE(Flag(7));
    // It stays where the map put it.
    EXPECT_FLOAT_EQ(100.0f, marker->matrix.row[3].x);
    EXPECT_FLOAT_EQ(200.0f, marker->matrix.row[3].z);
}

} // namespace scenerymaptest

namespace scenerymaptest {

// Every record cut short at every length reads without a fault: what is
// missing reads as 0 (a link as -1), with the reader's message.
TEST(SceneryRecords, ShortRecordsReadSafeDefaults) {
    struct Case {
        EntityFactory* factory;
        tools::Bytes data;
    } cases[] = {
        {&SimpleSmokeEmitterFactoryBase, tools::SmokeEmitterData({})},
        {&SimpleSparksEmitterFactoryBase, tools::SparksEmitterData({})},
        {&SimpleWaterEmitterFactoryBase, tools::WaterEmitterData(2.0f, {100, 0, 100})},
        {&SpinningDebrisFactoryBase, tools::SpinningDebrisData({})},
        {&DummyObjectFactoryBase, tools::DummyObjectData({1, 2, 3}, {4, 5, 6}, 1)},
        {&GenericAnimatedSceneryFactoryBase, tools::AnimatedSceneryData(3)},
        {&FoggerFactoryBase, tools::FoggerData(1, 2, 3, 4, {0.5f, 0.5f, 0.5f})},
        {&GenericRandomCycleSceneryFactoryBase, tools::RandomCycleData(3.0f, 2)},
        {&TogglableModelFactoryBase, tools::TogglableModelData(1)},
        {&EnvRumbleFactoryBase, tools::EnvRumbleData(800, 0.5f, true, true)},
    };
    // Swallows the messages that the many cut records cause; the hook is taken off again at the
    // end.
    GamePrint::SetCaptureHook([](const std::string&) {});
    for (const Case& c : cases)
        for (std::size_t n = 0; n <= c.data.size(); ++n) {
            // Only the stated length is cut, the buffer keeps all its bytes. A read past the
            // length would therefore find the real values, such as link 3, and fail the checks
            // below.
            PersistData record;
            record.instanceData = c.data.data();
            record.instanceDataLength = static_cast<int>(n);
            Entity* e = c.factory->Create();
            ASSERT_NE(nullptr, e);
            e->FromMap(&record, 0);
            if (auto* f = dynamic_cast<Fogger*>(e)) {
                // Checked at every length, also where the distances read as 0. A NaN weight fails
                // too, as it compares false with both bounds.
                const float w = f->Weight(1.0f);
                EXPECT_TRUE(w >= 0.0f && w <= 1.0f) << n;
            }
            if (n < c.data.size()) {
                if (auto* g = dynamic_cast<GenericAnimatedScenery*>(e)) {
                    EXPECT_EQ(-1, g->StartLink.script) << n;
                }
                if (auto* r = dynamic_cast<EnvRumble*>(e)) {
                    EXPECT_FALSE(r->ShakeCamera) << n;
                }
            } else {
                // The full record must give back what was written: 2 is the middle of {1, 2, 3}
                // and 6 the last of {4, 5, 6}, so a shifted or swapped field would show.
                if (auto* d = dynamic_cast<DummyObject*>(e)) {
                    EXPECT_FLOAT_EQ(2.0f, d->YawSpeed);
                    EXPECT_FLOAT_EQ(6.0f, d->PitchClampAngle);
                    EXPECT_EQ(1, d->HideAfterCutscene);
                }
                if (auto* s = dynamic_cast<SpinningDebris*>(e)) {
                    EXPECT_FLOAT_EQ(6.0f, s->Lifetime);
                }
                if (auto* r = dynamic_cast<GenericRandomCycleScenery*>(e)) {
                    EXPECT_EQ(2, r->Script.script);
                }
            }
            // The test owns the entity, which never enters a world, and frees it while the record
            // is still alive.
            delete e;
        }
    GamePrint::SetCaptureHook(nullptr);
}

} // namespace scenerymaptest
