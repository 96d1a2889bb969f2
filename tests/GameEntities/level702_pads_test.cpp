// The mission level "7-02" booted for development (`-map 7-02`) with a pad
// script, on the hand-driven clock (1/60 s a frame): the checkpoint's start
// script, the cutscene and its teleport, the counter, the timer with its
// three warnings and its end, the cranes, the gas, the copter's patterns,
// the second checkpoint, the dish's turn, charge and blast, and objective
// A's completion; the pad script walks the player into the gas cloud. The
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

const std::string kLevel702Golden = std::string(BRONDELS_SOURCE_DIR) + "/tests/GameEntities/golden/";

std::string ReadLevel702File(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The child: boots the level and writes its "mission" and "player" lines to
// standard error, each after the frame it came in.
void BootLevel702(long long frames, const std::string& pads) {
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
    char prog[] = "host0:brondels.elf", map[] = "-map", level[] = "7-02";
    char* argv[] = {prog, map, level, nullptr};
    BrondelsMain(3, argv);
}

// Runs the boot in a fresh copy of this program (nothing earlier tests left
// in this process reaches it) and returns its lines, "" when it failed.
std::string Level702Lines(long long frames, const std::string& pads) {
    char path[] = "/tmp/brondels_702_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return "";
    std::fflush(nullptr);
    const std::string framesText = std::to_string(frames);
    const pid_t child = fork();
    if (child == 0) {
        dup2(fd, 2);
        setenv("LEVEL702_CHILD_FRAMES", framesText.c_str(), 1);
        setenv("LEVEL702_CHILD_PADS", pads.c_str(), 1);
        execl("/proc/self/exe", "level702_child", "--gtest_filter=Level702PadsChild.Boot", static_cast<char*>(nullptr));
        _exit(4);
    }
    int status = 0;
    waitpid(child, &status, 0);
    const std::string out = ReadLevel702File(path);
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
std::string Level702Channel(const std::string& lines, const std::string& prefix) {
    std::stringstream in(lines), kept;
    std::string line;
    while (std::getline(in, line)) {
        const size_t space = line.find(' ');
        if (line.compare(space + 1, prefix.size(), prefix) == 0) kept << line.substr(space + 1) << '\n';
    }
    return kept.str();
}

#ifdef BRONDELS_SANITIZE
constexpr bool kLevel702Short = true; // every frame draws the whole screen: slow there
#else
constexpr bool kLevel702Short = false;
#endif

TEST(Level702Pads, ObjectivesCountdownsMachineryAndGas) {
    const std::string golden = ReadLevel702File(kLevel702Golden + "level702_mission.txt");
    ASSERT_FALSE(golden.empty());
    const std::string lines = Level702Lines(kLevel702Short ? 900 : 2400, kLevel702Golden + "gas_702.pads");
    ASSERT_FALSE(lines.empty());
    std::filesystem::create_directories(BRONDELS_TEST_TMP);
    std::ofstream(std::string(BRONDELS_TEST_TMP) + "/level702_frames.txt") << lines;
    const std::string mission = Level702Channel(lines, "mission: ");
    if (kLevel702Short) {
        EXPECT_EQ(golden.compare(0, mission.size(), mission), 0) << mission;
        return;
    }
    const std::string player = Level702Channel(lines, "player: ");
    for (const char* line : {"gas on"})
        EXPECT_NE(player.find(line), std::string::npos) << line;
    for (const char* line :
         {"checkpoint 1: the level starts here", "objective 10: active (activation list)", "cutscene 14: playing Intro01",
          "teleport 13: flag 4 moves player", "counter 10: radio line 5", "timer 11: warning 3", "timer 11: time up",
          "copter 20: Finished", "checkpoint 2: activated, record stored", "dish 24: collapsed",
          "objective 10: completed (completion list)"})
        EXPECT_NE(mission.find(line), std::string::npos) << line;
    if (mission != golden) std::ofstream(std::string(BRONDELS_TEST_TMP) + "/level702_mission.txt") << mission;
    EXPECT_EQ(mission, golden) << "the new lines are in " << BRONDELS_TEST_TMP << "/level702_mission.txt";
}

TEST(Level702PadsChild, Boot) {
    const char* frames = std::getenv("LEVEL702_CHILD_FRAMES");
    const char* pads = std::getenv("LEVEL702_CHILD_PADS");
    if (!frames || !pads) GTEST_SKIP() << "runs only as the 7-02 test's child";
    BootLevel702(std::atoll(frames), pads);
    _exit(3); // the frame limit ends the program; returning is a failure
}

} // namespace
