// The devices level "1-05" booted for development (`-map 1-05`) with the
// surveillance console's pad script, on the hand-driven clock (1/60 s a
// frame): the console used, its cameras shown in turn with a beep, one
// steered, static once the junction box is hacked, the view given back, and
// the walk onto the mine to its blast, beside the level's own timeline. The
// "mission" lines must equal the committed golden.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

#include "core/Main.h"
#include "platform/host/Clock.h"
#include "platform/host/Console.h"
#include "platform/host/Frame.h"
#include "platform/host/Settings.h"
#include "tests/common/FreshCards.h"

namespace {

const std::string kLevel105PadsGolden = std::string(BRONDELS_SOURCE_DIR) + "/tests/GameEntities/golden/";

std::string ReadLevel105PadsFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The child: boots the level and writes its "mission" and "player" lines to
// standard error, each after the frame it came in.
void BootLevel105Pads(long long frames, const std::string& pads) {
    platform::SetManualClock(true);
    platform::SetClockNs(0);
    static long long blanks = 0;
    platform::AddVBlankHandler([] {
        platform::AdvanceClockNs(16666667);
        ++blanks;
    });
    platform::SetConsoleHook([](int, const std::string& s) {
        if (s.rfind("mission: ", 0) == 0 || s.rfind("player: ", 0) == 0)
            std::fprintf(stderr, "%lld %s", blanks, s.c_str());
    });
    platform::Settings& settings = platform::GetSettings();
    UseFreshCards();
    settings.frameLimit = frames;
    settings.pace = false;
    settings.trace = {"mission", "player"};
    settings.padScript = pads;
    char prog[] = "host0:brondels.elf", map[] = "-map", level[] = "1-05";
    char* argv[] = {prog, map, level, nullptr};
    BrondelsMain(3, argv);
}

// Runs the boot in a fresh copy of this program (nothing earlier tests left
// in this process reaches it) and returns its lines, "" when it failed.
std::string Level105PadsLines(long long frames, const std::string& pads) {
    char path[] = "/tmp/brondels_105_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return "";
    std::fflush(nullptr);
    const std::string framesText = std::to_string(frames);
    const pid_t child = fork();
    if (child == 0) {
        dup2(fd, 2);
        setenv("LEVEL105PADS_CHILD_FRAMES", framesText.c_str(), 1);
        setenv("LEVEL105PADS_CHILD_PADS", pads.c_str(), 1);
        execl("/proc/self/exe", "level105pads_child", "--gtest_filter=Level105PadsChild.Boot", static_cast<char*>(nullptr));
        _exit(4);
    }
    int status = 0;
    waitpid(child, &status, 0);
    const std::string out = ReadLevel105PadsFile(path);
    close(fd);
    unlink(path);
    if (!(WIFEXITED(status) && WEXITSTATUS(status) == 0)) {
        ADD_FAILURE() << "boot ended with status " << status << ":\n" << out;
        return "";
    }
    std::stringstream in(out), kept;
    std::string line;
    while (std::getline(in, line)) {
        const size_t space = line.find(' ');
        if (space == std::string::npos) continue;
        if (line.compare(space + 1, 9, "mission: ") == 0 || line.compare(space + 1, 8, "player: ") == 0)
            kept << line << '\n';
    }
    return kept.str();
}

// The lines of one channel without their frames.
std::string Level105PadsChannel(const std::string& lines, const std::string& prefix) {
    std::stringstream in(lines), kept;
    std::string line;
    while (std::getline(in, line)) {
        const size_t space = line.find(' ');
        if (line.compare(space + 1, prefix.size(), prefix) == 0) kept << line.substr(space + 1) << '\n';
    }
    return kept.str();
}

#ifdef BRONDELS_SANITIZE
constexpr bool kLevel105PadsShort = true; // every frame draws the whole screen: slow there
#else
constexpr bool kLevel105PadsShort = false;
#endif

TEST(Level105Pads, TheSurveillanceConsoleAndTheMine) {
    const std::string golden = ReadLevel105PadsFile(kLevel105PadsGolden + "cctv_105_mission.txt");
    ASSERT_FALSE(golden.empty());
    const std::string lines = Level105PadsLines(kLevel105PadsShort ? 600 : 980, kLevel105PadsGolden + "cctv_105.pads");
    ASSERT_FALSE(lines.empty());
    std::filesystem::create_directories(BRONDELS_TEST_TMP);
    const std::string mission = Level105PadsChannel(lines, "mission: ");
    if (kLevel105PadsShort) {
        EXPECT_EQ(golden.compare(0, mission.size(), mission), 0) << mission;
        return;
    }
    for (const char* line :
         {"console 9: owner 3, the view taken", "console 9: shows camera 18 (0)", "console 9: shows camera 19 (1)",
          "console 9: shows camera 18 (0), static", "console 9: the view given back to 3", "mine 8: triggered"})
        EXPECT_NE(mission.find(line), std::string::npos) << line;
    if (mission != golden) std::ofstream(std::string(BRONDELS_TEST_TMP) + "/cctv_105_mission.txt") << mission;
    EXPECT_EQ(mission, golden) << "the new lines are in " << BRONDELS_TEST_TMP << "/cctv_105_mission.txt";
}

TEST(Level105PadsChild, Boot) {
    const char* frames = std::getenv("LEVEL105PADS_CHILD_FRAMES");
    const char* pads = std::getenv("LEVEL105PADS_CHILD_PADS");
    if (!frames || !pads) GTEST_SKIP() << "runs only as the 1-05 pads test's child";
    BootLevel105Pads(std::atoll(frames), pads);
    _exit(3); // the frame limit ends the program; returning is a failure
}

} // namespace
