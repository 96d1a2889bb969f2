// The console-requirement checkers in the frame loop: a pad pulled out, two
// multitaps and the open tray stop the world, driven by a pad script, the
// tray setting and the hand-driven clock.
#include <gtest/gtest.h>

#include "Vorn/PS2/QIBFrame.h"

#include <string>

#include "FrontEnd/FrontEndGUI.h"
#include "FrontEnd/GameInfo.h"
#include "tests/common/ScopedGameInfo.h"
#include "Vorn/HostRender.h"
#include "Vorn/Vorn.h"
#include "Vorn/PS2/QIBTriangles.h"
#include "Vorn/VornInternal.h"
#include "core/ResourceManager.h"
#include "core/InSys.h"
#include "core/Input.h"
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
#include "tests/common/MemoryFiles.h"
#include "tools/lib/TextWriter.h"
#include "world/World.h"
#include "tests/common/DemoDisc.h"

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

// A slot without a port is sent to the first free socket: a pad in socket 1
// leaves socket 2 (code 4); with a multitap the multitap's free sockets come
// first; two slots without a port are sent to different sockets.
TEST(TrcCheckers, MissingPadsAreSentToFreeSockets) {
    constexpr unsigned char kNone = 255;
    struct Case {
        const char* what;
        unsigned char ports[8];
        bool multitap;
        unsigned taken;
        int port;
    } cases[] = {
        {"one pad, no multitap", {0, kNone, kNone, kNone, kNone, kNone, kNone, kNone}, false, 0, 4},
        {"pad in socket 2", {4, kNone, kNone, kNone, kNone, kNone, kNone, kNone}, false, 0, 0},
        {"both sockets held", {0, 4, kNone, kNone, kNone, kNone, kNone, kNone}, false, 0, -1},
        {"multitap, two pads", {0, 1, kNone, kNone, kNone, kNone, kNone, kNone}, true, 0, 2},
        {"multitap, one named already", {0, 1, kNone, kNone, kNone, kNone, kNone, kNone}, true, 1u << 2, 3},
        {"multitap full", {0, 1, 2, 3, kNone, kNone, kNone, kNone}, true, 0, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.port, ControllerDisconnectedChecker::PortForMissingPad(c.ports, c.multitap, c.taken));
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
        // The engine's start-up loads the I/O-processor modules from the disc.
        BRONDELS_SKIP_WITHOUT_DEMO_DISC();
        platform::ReloadSettings();
        platform::SetManualClock(true);
        platform::SetClockNs(0);
        ProfileAndTiming::PS2_HighResolutionTimer::ResetForTest();
        platform::SifResetIop();
        platformBlock.titleName = "Brondels";
        Vorn::VornInitBlock block;
        block.platformBlock = &platformBlock;
        block.immediateTriangleBufferSize = 135168; // the game's triangle pool
        theVorn = Vorn::InitialiseVorn(block);
        // The game's own words for the checkers' messages.
        texts.archives["GlobalLanguage.LST"]["ENGLISH\\Global.txt"] = tools::WriteTextTable(tools::DemoGlobalTexts());
        UniCode::filesOverride = &texts;
        pUniCode = new UniCode;
        world = new LoggingWorld;
        theWorld = world;
        world->WorldStart();
        // The pads reach the game's menu input through the world's controls.
        InitWorldInput(world, theVorn->GetInputManager());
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
        if (IsSkipped()) return;
        gameInfo.reset();
        platform::SetConsoleHook(nullptr);
        platform::GetSettings().trayOpen = false;
        delete Game::Instance();
        delete world;
        theWorld = nullptr;
        delete pUniCode;
        pUniCode = nullptr;
        UniCode::filesOverride = nullptr;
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
    testing_files::MemoryFileManager texts;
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
    // What the menu renderer draws for it: first one dark quad over the
    // screen, a strip of two screen triangles in the triangle renderer's pool
    // (filled from its end): top left, bottom left, top right, then top
    // right, bottom left, bottom right.
    static Vorn::ShaderResource shader("untextured_alpha.shader", "");
    RsrcManager::ResourcePool* pool = RsrcManager::ResourceMgr::GetSingleton()->GetDefaultResourcePool();
    std::string key;
    ASSERT_TRUE(RsrcManager::ResourcePool::NormaliseName("untextured_alpha.shader", key));
    pool->resources[key] = &shader;
    // The engine keeps its first triangle renderer for the process: give
    // it the game's pool size while this test looks at it.
    auto* triangles = static_cast<Vorn::TriangleRenderer*>(theVorn->GetTriangleRenderer());
    const int savedCapacity = triangles->info.capacity;
    const std::size_t savedSize = triangles->info.triangles.size();
    triangles->info.triangles.resize(std::max<std::size_t>(savedSize, 1351));
    triangles->info.capacity = std::max(savedCapacity, 1351);
    theVorn->End();
    triangles->Reset();
    TrcMessageRenderCallback();
    pool->resources.erase(key);
    Vorn::QIBTriInfo* info = &triangles->info;
    ASSERT_GE(info->screenCount, 2); // the message's glyphs follow the quad
    const Vorn::Triangle& first = info->triangles[std::size_t(info->capacity - 1)];
    const Vorn::Triangle& second = info->triangles[std::size_t(info->capacity - 2)];
    EXPECT_EQ(0.0f, first.v[0].position.x);
    EXPECT_EQ(480.0f, first.v[1].position.y);
    EXPECT_EQ(640.0f, first.v[2].position.x);
    EXPECT_EQ(1.0f, first.v[1].v);
    EXPECT_EQ(640.0f, second.v[2].position.x);
    EXPECT_EQ(480.0f, second.v[2].position.y);
    EXPECT_EQ(0xaa000000u, first.v[0].colour.Word());
    EXPECT_EQ(0xaa000000u, second.v[2].colour.Word());
    triangles->Reset();
    triangles->info.capacity = savedCapacity;
    triangles->info.triangles.resize(savedSize);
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
