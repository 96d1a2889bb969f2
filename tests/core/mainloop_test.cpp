// The frame loop: time step, level requests and the console-requirement gate,
// driven one iteration at a time with the hand-driven clock.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "FrontEnd/GameInfo.h"
#include "FrontEnd/SaveData.h"
#include "tests/common/ScopedGameInfo.h"
#include "core/DbgPrint.h"
#include "core/MainLoop.h"
#include "core/ProfileAndTiming.h"
#include "core/TrcCheckers.h"
#include "game/flow/Game.h"
#include "platform/host/Console.h"
#include "platform/host/Clock.h"
#include "world/World.h"

namespace {

class RecordingWorld : public BrondelsWorld {
public:
    void Run(float dt) override {
        BrondelsWorld::Run(dt);
        log += "run ";
    }
    void SoundUpdate() override { log += "sound "; }
    void WorldLevelStart(const char* name, GetNumFactoriesFn n, GetFactoryFn f) override {
        BrondelsWorld::WorldLevelStart(name, n, f);
        log += std::string("start(") + name + ") ";
    }
    void WorldLevelReset(bool reactivate) override {
        BrondelsWorld::WorldLevelReset(reactivate);
        log += reactivate ? "reset(1) " : "reset(0) ";
    }
    void WorldLevelQuit() override {
        BrondelsWorld::WorldLevelQuit();
        log += "quit ";
    }
    std::string log;
};

class PadChecker : public ITrcChecker {
public:
    bool IsOk() override { return ok; }
    void Run() override {}
    void Render() override {}
    bool ok = true;
};

class TestLoop : public MainLoop {
public:
    Vorn::IFileManager* GetFileManager(bool) override { return nullptr; }
};

class FrameLoopTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::SetManualClock(true);
        platform::SetClockNs(0);
        ProfileAndTiming::PS2_HighResolutionTimer::ResetForTest();
        EntityTime::GetCurrent(); // the clock starts with the program, before the loop
        world = new RecordingWorld;
        theWorld = world;
        world->WorldStart();
        gameInfo = std::make_unique<ScopedGameInfo>();
        // The frame loop's globals, put back in TearDown: a request left set
        // would end the next test's level at its first frame.
        savedStartup = g_StartupMethod;
        savedNext = g_bNextSubSection;
        savedToFirst = g_bResetToFirstSubSection;
        savedVibration = g_bAllowPadVibration;
        std::memcpy(savedLevelName, level_name, sizeof savedLevelName);
        g_StartupMethod = 2;
        g_bNextSubSection = g_bResetToFirstSubSection = false;
        g_bAllowPadVibration = true;
        AllChecker::List().clear();
        // These frames run without an engine (the level select then takes
        // the list's first entry instead of waiting for a pad), whatever an
        // earlier test left running.
        savedEngine = theVorn;
        theVorn = nullptr;
        loop.Begin();
    }
    std::unique_ptr<ScopedGameInfo> gameInfo;
    void TearDown() override {
        gameInfo.reset();
        theVorn = savedEngine;
        AllChecker::List().clear();
        delete Game::Instance();
        delete world;
        theWorld = nullptr;
        platform::SetManualClock(false);
        g_StartupMethod = savedStartup;
        g_bNextSubSection = savedNext;
        g_bResetToFirstSubSection = savedToFirst;
        g_bAllowPadVibration = savedVibration;
        std::memcpy(level_name, savedLevelName, sizeof savedLevelName);
    }
    void Frame(std::uint64_t advanceNs) {
        platform::AdvanceClockNs(advanceNs);
        world->log.clear();
        loop.RunFrame(mainLoop);
    }
    static constexpr std::uint64_t kMs = 1000000;
    RecordingWorld* world = nullptr;
    Vorn::IVorn* savedEngine = nullptr;
    int savedStartup = 0;
    bool savedNext = false, savedToFirst = false, savedVibration = false;
    char savedLevelName[sizeof level_name] = {};
    TestLoop mainLoop;
    FrameLoop loop;
};

TEST_F(FrameLoopTest, TimeStep) {
    Frame(1000 * kMs); // the first iteration measures from clock zero: capped
    EXPECT_FLOAT_EQ(0.05f, loop.GetStep());
    Frame(0); // unchanged clock
    EXPECT_EQ(0.033333335f, loop.GetStep());
    Frame(20 * kMs);
    EXPECT_NEAR(0.02f, loop.GetStep(), 1e-6f);
    EXPECT_NEAR(0.02f, world->frameStep, 1e-6f);
    EXPECT_EQ(3, world->frameCounter);

    struct Case {
        const char* clamp;
        float step;
    } cases[] = {{"-20", 0.05f}, {"40", 0.025f}, {"5", 0.05f}, {"0", 0.01f}, {"", 0.01f}, {"nan", 0.01f}};
    for (const Case& c : cases) {
        world->GetVariable("clamp")->SetValue(c.clamp);
        Frame(10 * kMs);
        EXPECT_NEAR(c.step, loop.GetStep(), 1e-6f) << "clamp=" << c.clamp;
    }
}

TEST_F(FrameLoopTest, ResetIsServedBeforeTheFrontEnd) {
    std::strcpy(level_name, "2-01");
    world->flags = WORLD_FLAG_RESTART_LEVEL | WORLD_FLAG_RETURN_TO_FRONTEND;
    Frame(kMs);
    EXPECT_EQ("reset(1) ", world->log);
    EXPECT_NE(nullptr, Game::Instance());
    EXPECT_EQ(WORLD_FLAG_RETURN_TO_FRONTEND, world->flags);
    Frame(kMs);
    // Command-line start: the level select chooses (without an engine to read
    // a pad from, the list's first entry).
    EXPECT_NE("2-01", std::string(level_name));
    EXPECT_EQ("quit start(" + std::string(level_name) + ") ", world->log);
    EXPECT_EQ(WORLD_FLAG_ACTIVE, world->flags); // a level start leaves exactly the active flag
    EXPECT_EQ(0, world->frameCounter);
    world->flags = WORLD_FLAG_RESTART_KEEP_MAP_STATE;
    Frame(kMs);
    EXPECT_EQ("reset(0) ", world->log);
}

TEST_F(FrameLoopTest, LeavingALevelListsTheStratHeap) {
    ConstructMainLoopUnit();
    void* left = stratAllocator->Allocate(40);
    std::string printed;
    platform::SetConsoleHook([&](int, const std::string& s) { printed += s; });
    world->flags = WORLD_FLAG_RETURN_TO_FRONTEND;
    Frame(kMs);
    platform::SetConsoleHook(nullptr);
    const std::string heapLine = "CHeap (offsets from its base):\n";
    char blockLine[96];
    std::snprintf(blockLine, sizeof blockLine, "Allocated block at +0x%x size 48\n",
                  static_cast<unsigned>(static_cast<char*>(left) - reinterpret_cast<char*>(stratAllocator->GetMem())));
    EXPECT_NE(std::string::npos, printed.find(std::string("Allocations left in strat pool (including static "
                                                          "allocations; if there are\nmore than two entries below, "
                                                          "then we've leaked\n") +
                                              heapLine));
    EXPECT_NE(std::string::npos, printed.find(blockLine));
    stratAllocator->Free(left);
}

TEST_F(FrameLoopTest, UnmetRequirementStopsTheWorldButNotItsSound) {
    PadChecker pad;
    AllChecker::List().push_back(&pad);
    pad.ok = false;
    Frame(kMs); // force-run: the first iteration runs the world regardless
    EXPECT_EQ("run ", world->log);
    Frame(kMs);
    EXPECT_EQ("sound ", world->log);
    EXPECT_FALSE(g_bAllowPadVibration);
    world->flags = WORLD_FLAG_RESTART_LEVEL;
    Frame(kMs);
    Frame(kMs); // after a served request the world runs once more
    EXPECT_EQ("run ", world->log);
    Frame(kMs);
    EXPECT_EQ("sound ", world->log);
    pad.ok = true;
    Frame(kMs);
    EXPECT_EQ("run ", world->log);
}

TEST_F(FrameLoopTest, SubSectionRequestsWaitOutsideSinglePlayer) {
    pGameInfo->GameType = 1;
    g_bNextSubSection = true;
    Frame(kMs);
    EXPECT_TRUE(g_bNextSubSection);
    EXPECT_EQ("run ", world->log);
}

// On a development boot both sub-section requests advance the named level
// (it has no mission record to go back to; a name without a sub-section
// stays). The new game's restart-record check consumes the restart type.
TEST_F(FrameLoopTest, CommandLineStartServesBothSubSectionRequests) {
    struct Case {
        bool toFirst;
        const char* from;
        const char* to;
    } cases[] = {{false, "3-01", "3-02"}, {true, "3-03", "3-04"}, {true, "7-05", "7-06"},
                 {true, "99-05", "99-06"}, {false, "abc", "abc"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        std::strcpy(level_name, c.from);
        world->log.clear();
        (c.toFirst ? g_bResetToFirstSubSection : g_bNextSubSection) = true;
        Frame(kMs);
        EXPECT_FALSE(c.toFirst ? g_bResetToFirstSubSection : g_bNextSubSection);
        EXPECT_STREQ(c.to, level_name);
        EXPECT_EQ(std::string("quit start(") + c.to + ") ", world->log);
        EXPECT_EQ(0, pGameInfo->RestartType);
        EXPECT_EQ(1, pGameInfo->ActiveProfile[0]->Restart[1].RestartPoint());
        EXPECT_EQ(1, pGameInfo->ActiveProfile[0]->S32(SaveOffset::RestartSubSection));
        EXPECT_EQ(-1, pGameInfo->ActiveProfile[0]->Restart[0].RestartPoint());
        EXPECT_EQ(-1, world->GetRestartManager()->GetCurrentRestartPoint());
    }
}

// On a front-end boot the profile's sub-section counts up on both requests;
// the next sub-section's name is the profile's, the first sub-section's the
// mission's first, which the profile then holds.
TEST_F(FrameLoopTest, FrontEndStartServesBothSubSectionRequestsFromTheProfile) {
    g_StartupMethod = 1;
    Save_Data& profile = *pGameInfo->ActiveProfile[0];
    profile.SetU8(SaveOffset::CurrentMission, 8); // mission 8 starts at 7-03
    struct Case {
        bool toFirst;
        int sub, subAfter;
        const char* to;
    } cases[] = {{false, 4, 5, "7-05"}, {true, 5, 3, "7-03"}, {false, 3, 4, "7-04"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.to);
        profile.SetU8(SaveOffset::SubSection, static_cast<std::uint8_t>(c.sub));
        world->log.clear();
        (c.toFirst ? g_bResetToFirstSubSection : g_bNextSubSection) = true;
        Frame(kMs);
        EXPECT_STREQ(c.to, level_name);
        EXPECT_EQ(std::string("quit start(") + c.to + ") ", world->log);
        EXPECT_EQ(c.subAfter, profile.U8(SaveOffset::SubSection));
        EXPECT_EQ(0, pGameInfo->RestartType);
    }
}

TEST(SubSectionName, Advance) {
    struct Case {
        const char* before;
        bool ok;
        const char* after;
    } cases[] = {
        {"2-01", true, "2-02"},     {"11-01", true, "11-02"}, {"2-09", true, "2-10"},
        {"107-02", true, "107-03"}, {"2-99", true, "2-100"},  {"2-1", true, "2-02"},
        {"3-01.x", true, "3-02.x"}, {"abc", false, "abc"},    {"2-", false, "2-"},
        {"-01", false, "-01"},      {"", false, ""},
    };
    for (const Case& c : cases) {
        char name[512];
        std::strcpy(name, c.before);
        EXPECT_EQ(c.ok, AdvanceSubSectionName(name, sizeof name)) << c.before;
        EXPECT_STREQ(c.after, name) << c.before;
    }
    char small[5] = "2-99";
    EXPECT_FALSE(AdvanceSubSectionName(small, sizeof small)); // "2-100" does not fit
    EXPECT_STREQ("2-99", small);
}

} // namespace
