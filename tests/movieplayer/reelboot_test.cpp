// REELBOOT's boot chain and hand-off, run on small movies with a launcher
// that records the hand-off and ends the run as the exec would.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "movieplayer/PS2Platform.h"
#include "movieplayer/Reelboot.h"
#include "platform/ee/kernel.h"
#include "platform/ee/sif.h"
#include "platform/host/CallLog.h"
#include "platform/host/Frame.h"
#include "platform/host/Settings.h"
#include "platform/hw/Display.h"
#include "tests/movieplayer/MovieFixture.h"

namespace {

struct Launched {
    std::string path, argument;
};

[[noreturn]] void RecordLaunch(const char* path, const char* argument) { throw Launched{path, argument}; }

// Short movies: the logos pass frame 60, so the skip rule shows.
std::map<std::string, tools::Bytes> DiscFiles() {
    std::map<std::string, tools::Bytes> f;
    for (const char* m : {"SIO2MAN.IRX", "PADMAN.IRX", "LIBSD.IRX", "SDRDRV.IRX", "IOPRP243.IMG", "BRONDELS.ELF"})
        f[m] = tools::BytesOf("placeholder\n");
    auto pss = [](int frames) { return tools::WritePss(movietest::Movie(64, 32, frames, 0).pss); };
    f["COPYRIGH.PSS"] = pss(12);
    f["BRIVEL.PSS"] = pss(70);
    f["VARNHOLT.PSS"] = pss(70);
    f["ATTRACT.PSS"] = pss(20);
    f["RYK.PSS"] = pss(12);
    return f;
}

struct Outcome {
    Launched launched;
    std::vector<std::string> movies; // movie files searched for, in order
    std::vector<std::string> prints;
    std::uint64_t frames = 0;        // frames run before the hand-off
};

class Reelboot : public ::testing::Test {
protected:
    void SetUp() override {
        unsetenv("BRONDELS_FRAMES");
        setenv("BRONDELS_PACE", "off", 1);
        unsetenv("BRONDELS_PADS");
        platform::ReloadSettings();
        platform::SetLauncher(&RecordLaunch);
        JEX::VideoManagerFactory::DestroyVideoManager();
    }
    void TearDown() override {
        platform::SetLauncher(nullptr);
        platform::SetCallLog(nullptr);
        reelboot::SetPrintCapture(nullptr);
        JEX::VideoManagerFactory::DestroyVideoManager();
        reelboot::PlatformManager::Reset();
        unsetenv("BRONDELS_PADS");
        platform::ReloadSettings();
    }

    // A name of this test's own (CTest runs the tests side by side).
    static std::string Own(const char* what) {
        return std::string("reelboot_") + ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" + what;
    }

    void Pads(const std::string& script) {
        std::string path = std::string(BRONDELS_TEST_TMP) + "/" + Own("pads.txt");
        std::ofstream(path) << script;
        setenv("BRONDELS_PADS", path.c_str(), 1);
        platform::ReloadSettings();
    }

    // Runs the program to its hand-off.
    Outcome Start(const char* argument, const std::map<std::string, tools::Bytes>& files = DiscFiles()) {
        movietest::MakeDisc(Own("disc"), files);
        Outcome r;
        std::vector<std::string> log;
        platform::SetCallLog(&log);
        reelboot::SetPrintCapture(&r.prints);
        std::string arg0 = "cdrom0:\\REELBOOT;1";
        std::vector<char*> argv{arg0.data()};
        std::string arg1 = argument ? argument : "";
        if (argument) argv.push_back(arg1.data());
        argv.push_back(nullptr);
        platform::ResetFrameCount();
        bool launched = false;
        try {
            ReelbootMain(static_cast<int>(argv.size()) - 1, argv.data());
        } catch (const Launched& l) {
            r.launched = l;
            launched = true;
        }
        EXPECT_TRUE(launched);
        r.frames = platform::FrameCount();
        platform::SetCallLog(nullptr);
        for (const std::string& e : log) {
            if (e.rfind("sceCdSearchFile(", 0) != 0 || e.find(".PSS") == std::string::npos) continue;
            std::size_t from = e.rfind('\\') + 1;
            std::string name = e.substr(from, e.find('.') - from);
            for (char& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            r.movies.push_back(name);
        }
        return r;
    }
};

using Names = std::vector<std::string>;
const Names kChain{"copyrigh", "brivel", "varnholt", "attract"};

TEST_F(Reelboot, ColdBootPlaysTheChainThenStartsTheGame) {
    Outcome r = Start(nullptr);
    EXPECT_EQ(r.launched.path, "cdrom:\\BRONDELS.ELF");
    EXPECT_EQ(r.launched.argument, "0       copyrigh");
    EXPECT_EQ(r.movies, kChain);
    // Every movie ran to its end: 12 + 70 + 70 + 20 pictures, two vertical
    // blanks each.
    EXPECT_GE(r.frames, 2u * 172u);
    EXPECT_TRUE(r.prints.empty());
}

TEST_F(Reelboot, ButtonRules) {
    struct Case {
        const char* what;
        const char* argument;
        const char* pads;
        Names movies;
        const char* handedBack;
        std::uint64_t minFrames, maxFrames;
    };
    // Frames are vertical blanks: a movie shows each of its pictures (30 a
    // second) for two of them.
    const Case cases[] = {
        // The game's movie ends at any button, even on its first frame.
        {"game's movie, button at once", "3       attract", "plug 0 digital; press 0 cross", {"attract"}, "3       attract", 0, 8},
        {"game's movie, no button", "3       attract", "", {"attract"}, "3       attract", 2 * 20, 2 * 40},
        // Held from the start: the notice plays out, each logo goes at its
        // frame 61, the chain's attract movie at once.
        {"held button", nullptr, "plug 0 digital; press 0 start", kChain, "0       copyrigh", 2 * (12 + 61 + 61),
         2 * (12 + 70 + 70)},
        // No pad: the read gives nothing and the chain plays out.
        {"no pad", nullptr, "unplug 0", kChain, "0       copyrigh", 2 * 172, 800},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Pads(c.pads);
        Outcome r = Start(c.argument);
        EXPECT_EQ(r.movies, c.movies);
        EXPECT_EQ(r.launched.argument, c.handedBack);
        EXPECT_GE(r.frames, c.minFrames);
        EXPECT_LE(r.frames, c.maxFrames);
        TearDown();
        SetUp();
    }
}

TEST_F(Reelboot, SkipRuleByMovieAndFrame) {
    struct Case {
        int movieIndex, frame;
        bool skippable;
    };
    const Case cases[] = {{0, 500, false}, {1, 60, false}, {1, 61, true}, {2, 60, false},
                          {2, 61, true},   {3, 0, true},   {3, 1, true}};
    reelboot::MyEngineToJEXCallback cb;
    for (const Case& c : cases) {
        reelboot::InitialiseStatics();
        reelboot::MovieIndex = c.movieIndex;
        EXPECT_EQ(cb.GetNextFrameSubtitleCallback(0, c.frame), nullptr);
        EXPECT_EQ(reelboot::OKToQuit, c.skippable) << c.movieIndex << " " << c.frame;
    }
}

TEST_F(Reelboot, NextMovieIgnoresItsBool) {
    movietest::MakeDisc(Own("disc"), DiscFiles());
    for (bool pressed : {false, true}) {
        JEX::VideoManagerFactory::DestroyVideoManager();
        reelboot::InitialiseStatics();
        JEX::IVideoManager* m = JEX::VideoManagerFactory::GetVideoManagerInterface();
        ASSERT_EQ(m->InitialiseManager(JEX::JEX_VIDEOMODE_480, new reelboot::MyEngineToJEXCallback, nullptr, nullptr),
                  JEX::JEX_NO_ERROR);
        int h = m->OpenVideo("copyrigh", JEX::JEX_VIDEOTYPE_0, JEX::JEX_PLAYBACK_SHOW);
        ASSERT_GE(h, 0);
        reelboot::OKToQuit = true;
        int next = reelboot::NextMovie(h, pressed);
        EXPECT_EQ(reelboot::MovieIndex, 1);
        EXPECT_FALSE(reelboot::OKToQuit);
        EXPECT_EQ(m->GetVideoStatus(next), 1) << "brivel plays";
    }
}

TEST_F(Reelboot, MoviesThatCannotPlayAreSkipped) {
    auto without = [](const char* file) {
        auto f = DiscFiles();
        f.erase(file);
        return f;
    };
    // A missing logo: the chain goes on past it.
    Outcome r = Start(nullptr, without("BRIVEL.PSS"));
    EXPECT_EQ(r.movies, (Names{"copyrigh", "brivel", "varnholt", "attract"}));
    EXPECT_EQ(r.launched.argument, "0       copyrigh");
    EXPECT_FALSE(r.prints.empty()) << "the failure has its message";
    TearDown();
    SetUp();
    // A missing movie the game asked for: straight back with its string.
    r = Start("5       ryk", without("RYK.PSS"));
    EXPECT_EQ(r.launched.argument, "5       ryk");
    EXPECT_LE(r.frames, 2u);
    TearDown();
    SetUp();
    // A chain whose last movie is missing still reaches the game.
    r = Start(nullptr, without("ATTRACT.PSS"));
    EXPECT_EQ(r.launched.argument, "0       copyrigh");
}

TEST_F(Reelboot, ArgumentsThatNameNoMovieOrRunLong) {
    struct Case {
        std::string argument, handedBack;
    };
    const std::string fifty = "3       " + std::string(42, 'x');
    const Case cases[] = {
        {"3      ", "3      "},         // ends before the name
        {"3       ", "3       "},       // eight characters: an empty name
        {fifty, fifty.substr(0, 40)},   // the buffer holds 40 characters
    };
    for (const Case& c : cases) {
        Outcome r = Start(c.argument.c_str());
        EXPECT_EQ(r.launched.argument, c.handedBack);
        EXPECT_LE(r.frames, 2u);
        TearDown();
        SetUp();
    }
}

TEST_F(Reelboot, InitialiseStartsTheConsoleInOrder) {
    movietest::MakeDisc(Own("disc"), DiscFiles());
    reelboot::InitialiseStatics();
    reelboot::PlatformManager::Reset();
    std::vector<std::string> log;
    platform::SetCallLog(&log);
    reelboot::PlatformManager::GetPlatformAccess()->Initialise();
    platform::SetCallLog(nullptr);
    const Names expected{
        "sceSifInitRpc(0)", "sceCdInit(0)", "sceCdMmode(2)", "sceSifRebootIop(cdrom:\\IOPRP243.IMG;1)",
        "sceSifSyncIop", "sceSifInitRpc(0)", "sceCdInit(0)", "sceCdMmode(2)", "sceFsReset", "sceSifInitRpc(0)",
        "sceFsReset", "sceGsResetPath", "sceDmaReset(1)", "sceGsResetGraph(0,1,2,1)",
        "sceGsSetDefDBuff(0,640,448,1,49,1)", "sceSifInitRpc(0)", "sceSifLoadModule(cdrom:\\SIO2MAN.IRX)",
        "sceSifLoadModule(cdrom:\\PADMAN.IRX)", "sceSifLoadModule(cdrom:\\LIBSD.IRX)",
        "sceSifLoadModule(cdrom:\\SDRDRV.IRX)", "scePadInit(0)", "scePadPortOpen(0,0)", "FlushCache(0)"};
    EXPECT_EQ(log, expected);
    // CD media without the DVD setting, and no reboot without disk_boot.
    reelboot::use_dvd = false;
    reelboot::disk_boot = false;
    platform::SetCallLog(&log);
    log.clear();
    reelboot::PlatformManager::GetPlatformAccess()->Initialise();
    platform::SetCallLog(nullptr);
    EXPECT_EQ(log[2], "sceCdMmode(1)");
    EXPECT_EQ(std::count_if(log.begin(), log.end(), [](auto& e) { return e.find("Reboot") != std::string::npos; }), 0);
}

TEST_F(Reelboot, PlayPressedReadsActiveLowButtons) {
    movietest::MakeDisc(Own("disc"), DiscFiles());
    struct Case {
        const char* pads;
        std::uint32_t bits;
    };
    const Case cases[] = {{"", 0},
                          {"plug 0 digital; press 0 select", 0x0100},
                          {"plug 0 digital; press 0 start", 0x0800},
                          {"plug 0 digital; press 0 cross", 0x0040},
                          {"plug 0 digital; press 0 square triangle", 0x0090},
                          {"unplug 0", 0}};
    for (const Case& c : cases) {
        Pads(c.pads);
        reelboot::InitialiseStatics();
        reelboot::PlatformManager::Reset();
        reelboot::PS2Platform* p = reelboot::PlatformManager::GetPlatformAccess();
        p->Initialise();
        for (int i = 0; i < 3; ++i) platform::VBlank(); // the script's first steps
        EXPECT_EQ(p->isPlayPressed(), c.bits != 0) << c.pads;
        EXPECT_EQ(reelboot::m_paddata, c.bits) << c.pads;
    }
}

using ReelbootDeathTest = Reelboot;

TEST_F(ReelbootDeathTest, BoundedFailuresEndTheProgram) {
    auto files = DiscFiles();
    files.erase("IOPRP243.IMG");
    EXPECT_EXIT(Start(nullptr, files), ::testing::ExitedWithCode(1), "rebooting the I/O processor");
    files = DiscFiles();
    files.erase("SDRDRV.IRX");
    EXPECT_EXIT(Start(nullptr, files), ::testing::ExitedWithCode(1), "SDRDRV");
    // The game's program missing from the disc: the hand-off returns.
    platform::SetLauncher(nullptr);
    files = DiscFiles();
    files.erase("BRONDELS.ELF");
    EXPECT_EXIT(Start("3       ", files), ::testing::ExitedWithCode(1), "could not be started");
}

// What the screen shows while a logo plays: the movie's bars and counter,
// read out as the display would show them.
TEST_F(Reelboot, ScreenShowsTheLogoPlaying) {
    auto files = DiscFiles();
    files["BRIVEL.PSS"] = tools::WritePss(movietest::Movie(640, 448, 16).pss);
    std::vector<std::uint8_t> shown;
    std::uint64_t logoStart = 0;
    int id = platform::AddVBlankHandler([&] {
        if (reelboot::MovieIndex != 1 || !shown.empty()) return;
        if (logoStart == 0) logoStart = platform::FrameCount();
        if (platform::FrameCount() >= logoStart + 8) shown = platform::hw::display::ReadOut();
    });
    Start(nullptr, files);
    platform::RemoveVBlankHandler(id);
    ASSERT_EQ(shown.size(), 640u * 448u * 4u);
    tools::MovieLayout layout(640, 448);
    auto at = [&](int x, int y) { return &shown[(std::size_t(y) * 640 + x) * 4]; };
    auto near = [](const std::uint8_t* p, std::uint32_t c, int tolerance) {
        for (int k = 0; k < 3; ++k)
            if (std::abs(p[k] - int((c >> (8 * k)) & 0xFF)) > tolerance) return false;
        return true;
    };
    // The counter's blocks give the picture's frame number...
    int frame = 0;
    for (int i = 0; i < 16; ++i) {
        const std::uint8_t* p = at(layout.blockX0 + i * layout.block + layout.block / 2, layout.blockY + layout.block / 2);
        ASSERT_TRUE(near(p, 0xFFFFFF, 24) || near(p, 0, 24)) << "block " << i;
        if (p[0] > 128) frame |= 1 << i;
    }
    EXPECT_GT(frame, 0);
    EXPECT_LT(frame, 16);
    // ...and the bars stand where that frame has them.
    for (int b = 0; b < 8; ++b)
        EXPECT_TRUE(near(at(layout.BarCentre(b, frame), (layout.barsY + 448) / 2), tools::MovieLayout::BarColour(b), 8))
            << "bar " << b << " of frame " << frame;
}

} // namespace
