// The console-requirement checkers in the frame loop: a pad pulled out, two
// multitaps and the open tray stop the world, driven by a pad script, the
// tray setting and the hand-driven clock.
#include <gtest/gtest.h>

#include "Vorn/PS2/QIBFrame.h"

#include <string>

#include "FrontEnd/FrontEndGUI.h"
#include "FrontEnd/GameInfo.h"
#include "tests/common/ScopedGameInfo.h"
#include "Vorn/Vorn.h"
#include "core/InSys.h"
#include "core/MainLoop.h"
#include "core/ProfileAndTiming.h"
#include "core/TrcCheckers.h"
#include "game/flow/Game.h"
#include "hud/UniCode.h"
#include "platform/ee/sif.h"
#include "platform/host/Clock.h"
#include "platform/host/Console.h"
#include "platform/host/Frame.h"
#include "platform/host/PadScript.h"
#include "platform/host/Settings.h"
#include "world/World.h"

namespace {

TEST(TrcCheckers, PortLabels) {
    struct Case {
        int port;
        bool multitap;
        std::u16string label;
    } cases[] = {{5, true, u"2B"}, {5, false, u"2"}, {0, true, u"1A"},
                 {3, true, u"1D"}, {-1, true, u"-"}, {-1, false, u"-"}};
    for (const Case& c : cases) {
        char16_t label[4];
        ControllerDisconnectedChecker::PortLabel(c.port, c.multitap, label);
        EXPECT_EQ(c.label, std::u16string(label)) << c.port;
    }
}

class LoggingWorld : public BrondelsWorld {
public:
    void Run(float dt) override {
        BrondelsWorld::Run(dt);
        log += "run ";
    }
    void SoundUpdate() override { log += "sound "; }
    std::string log;
};

class TestLoop : public MainLoop {
public:
    Vorn::IFileManager* GetFileManager(bool) override { return nullptr; }
};

// The engine started on the development host (modules and the CD arbiter
// from the demo folder), one world, one game, the frame loop.
class CheckerGateTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::ReloadSettings();
        platform::SetManualClock(true);
        platform::SetClockNs(0);
        ProfileAndTiming::PS2_HighResolutionTimer::ResetForTest();
        platform::SifResetIop();
        platformBlock.titleName = "Brondels";
        Vorn::VornInitBlock block;
        block.platformBlock = &platformBlock;
        theVorn = Vorn::InitialiseVorn(block);
        pUniCode = new UniCode;
        world = new LoggingWorld;
        theWorld = world;
        world->WorldStart();
        AllChecker::ResetList();
        gControllerDisconnectedChecker = ControllerDisconnectedChecker();
        gCdDriveOpenChecker = CdDriveOpenChecker();
        gameInfo = std::make_unique<ScopedGameInfo>();
        DontreadPadsfirsttime = 1;
        platform::SetConsoleHook([this](int, const std::string& s) { printed += s; });
    }
    // Loads the script and lets its first pads start up (ten frames) before
    // the game begins, as the front end would have.
    void Start(const std::string& script) {
        ASSERT_TRUE(platform::pads::LoadScriptText(script));
        auto* manager = static_cast<InSys::Manager*>(theVorn->GetInputManager());
        for (int i = 0; i < 10; ++i) {
            platform::VBlank();
            manager->Update();
        }
        Game::CreateFromGameInfo();
        loop.Begin();
    }
    std::unique_ptr<ScopedGameInfo> gameInfo;
    void TearDown() override {
        gameInfo.reset();
        platform::SetConsoleHook(nullptr);
        platform::GetSettings().trayOpen = false;
        delete Game::Instance();
        delete world;
        theWorld = nullptr;
        delete pUniCode;
        pUniCode = nullptr;
        // The engine's title name picks the host folders: none is left running.
        Vorn::FinaliseVorn();
        theVorn = nullptr;
        platform::SetManualClock(false);
    }
    // n frames of 10 ms; the log of the last one.
    std::string Frames(int n) {
        for (int i = 0; i < n; ++i) {
            world->log.clear();
            platform::AdvanceClockNs(10'000'000);
            loop.RunFrame(mainLoop);
            platform::FrameHook();
        }
        return world->log;
    }
    Vorn::PlatformInitBlock platformBlock;
    LoggingWorld* world = nullptr;
    TestLoop mainLoop;
    FrameLoop loop;
    std::string printed;
};

TEST_F(CheckerGateTest, PulledPadStopsTheWorldUntilCrossOnTheReconnectedPad) {
    Start("plug 0 dualshock2; next 20\n"
          "unplug 0; next 5\n"
          "plug 0 dualshock2; next 10\n"
          "press 0 cross; next\n"
          "release 0 all\n");
    EXPECT_EQ("run ", Frames(10));
    EXPECT_EQ("sound ", Frames(3)); // pulled out
    EXPECT_NE(std::string::npos, printed.find("text 0x9737b12b at (320, 160): Controller in port 1 is"));
    EXPECT_FALSE(g_bAllowPadVibration);
    EXPECT_EQ("sound ", Frames(12)); // back in, but not confirmed
    // The message is printed when it appears, not again every frame it stays.
    std::size_t count = 0;
    for (std::size_t at = printed.find("0x9737b12b"); at != std::string::npos; at = printed.find("0x9737b12b", at + 1))
        ++count;
    EXPECT_EQ(1u, count);
    EXPECT_EQ("run ", Frames(2)); // cross pressed
    printed.clear();
    EXPECT_EQ("run ", Frames(5));
    EXPECT_EQ(std::string::npos, printed.find("0x9737b12b"));
}

TEST_F(CheckerGateTest, UnusedSlotNeverBlocks) {
    // Slot 1 has no player in this game: a second pad coming and going
    // changes nothing.
    Start("tap 0 on; plug 0 dualshock2; plug 1 dualshock2; next 20\n"
          "unplug 1; next 5\n");
    EXPECT_EQ("run ", Frames(10));
    EXPECT_EQ("run ", Frames(5));
    EXPECT_EQ(std::string::npos, printed.find("0x9737b12b"));
}

TEST_F(CheckerGateTest, TwoMultitapsStopTheWorldOneDoesNot) {
    Start("tap 0 on; plug 0 dualshock2; next 20\n"
          "tap 1 on; next 5\n"
          "tap 1 off; next 5\n");
    EXPECT_EQ("run ", Frames(10));
    EXPECT_EQ("sound ", Frames(5));
    EXPECT_NE(std::string::npos, printed.find("text 0x7b2c3ee6 at (320, 240): "));
    // What the menu renderer draws for it: one dark quad over the screen.
    theVorn->End();
    TrcMessageRenderCallback();
    // Two screen triangles wait for the next view: top left, top right,
    // bottom left, then top right, bottom right, bottom left.
    Vorn::QIBScreenVertex tris[2][3];
    ASSERT_EQ(2u, Vorn::QIBPendingScreenTriangles(tris, 2));
    EXPECT_EQ(0.0f, tris[0][0].x);
    EXPECT_EQ(480.0f, tris[0][2].y);
    EXPECT_EQ(640.0f, tris[1][1].x);
    EXPECT_EQ(1.0f, tris[1][1].v);
    EXPECT_EQ(0xaa000000u, tris[0][0].colour);
    theVorn->End(); // what no view drew is dropped
    EXPECT_EQ(0u, Vorn::QIBPendingScreenTriangles());
    EXPECT_EQ("run ", Frames(5));
}

TEST_F(CheckerGateTest, OpenTrayIsAskedEveryHalfSecondAndStopsTheWorld) {
    Start("plug 0 dualshock2\n");
    EXPECT_EQ("run ", Frames(10));
    platform::GetSettings().trayOpen = true;
    // The request of frame 1 (0.5 s after the previous one at clock 0 + 10 ms
    // steps) completes at the vertical blank; the next frame stops.
    std::string log;
    int frames = 0;
    while (log != "sound " && frames < 60) {
        log = Frames(1);
        ++frames;
    }
    EXPECT_EQ("sound ", log);
    EXPECT_LE(frames, 51); // within about half a second of 10 ms frames
    EXPECT_NE(std::string::npos, printed.find("text 0xa60a6dc4 at (320, 240): "));
    platform::GetSettings().trayOpen = false;
    frames = 0;
    while (log != "run " && frames < 60) {
        log = Frames(1);
        ++frames;
    }
    EXPECT_EQ("run ", log);
    EXPECT_LE(frames, 51);
    EXPECT_EQ(0, CdDriveOpenChecker::requestPending);
}

TEST(TrcCheckers, NoGameObjectMeansNoControllerRequirement) {
    ControllerDisconnectedChecker checker;
    checker.padReady[0] = 0;
    ASSERT_EQ(nullptr, Game::Instance());
    checker.Run();
    EXPECT_TRUE(checker.IsOk());
}

} // namespace
