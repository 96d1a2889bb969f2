// Level 1-01 booted for development (-map 1-01) on the hand-driven clock
// (1/60 s a frame) with the world, ai, text and hud traces: its triggers
// fire in order, its NPCs are made, see the player stand-in and are
// alerted, its script moves on to 1-02, and a restart 115 frames after
// 1-01's level start (frame 37 of the boot: the loading frames come first),
// at frame 152, makes the nodes fire again. The world lines, the ai lines
// and the text and hud lines must each equal the committed traces. Each
// frame draws the whole screen, so the runs stop soon after the events they
// check.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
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
#include "platform/hw/Gs.h"
#include "tests/common/FreshCards.h"
#include "tests/common/DemoDisc.h"

namespace {

std::string Golden(const char* name) {
    const std::string path = std::string(BRONDELS_SOURCE_DIR) + "/tests/world/golden/" + name;
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Boots 1-01 for the frames and writes the traced lines to standard error.
void Boot(long long frames, long long restart) {
    platform::SetManualClock(true);
    platform::SetClockNs(0);
    platform::AddVBlankHandler([] { platform::AdvanceClockNs(16666667); });
    platform::SetConsoleHook([](int, const std::string& s) {
        if (s.rfind("world: ", 0) == 0 || s.rfind("ai: ", 0) == 0 || s.rfind("text", 0) == 0 || s.rfind("hud: ", 0) == 0)
            std::fputs(s.c_str(), stderr);
    });
    platform::Settings& settings = platform::GetSettings();
    UseFreshCards();
    settings.frameLimit = frames;
    settings.pace = false;
    settings.trace = {"world", "ai", "text", "hud"};
    settings.restartFrame = restart;
    char prog[] = "host0:brondels.elf", map[] = "-map", level[] = "1-01";
    char* argv[] = {prog, map, level, nullptr};
    // No picture taken: the drawing's pixel work is left out (the child ends
    // with the boot); what the boot prints is the same.
    platform::hw::gs::SkipPixels(!platform::PictureRead(settings));
    BrondelsMain(3, argv);
}

// Runs the boot in a fresh copy of this test program (a child that starts
// over, not a fork: whatever earlier tests left in this process must not
// reach the boot) and returns what it wrote to standard error, or "" when it
// did not end with exit code 0.
std::string BootOutput(long long frames, long long restart) {
    char path[] = "/tmp/brondels_boot_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return "";
    std::fflush(nullptr);
    const std::string framesText = std::to_string(frames), restartText = std::to_string(restart);
    const pid_t child = fork();
    if (child == 0) {
        dup2(fd, 2);
        setenv("LEVEL_ONE_CHILD_FRAMES", framesText.c_str(), 1);
        setenv("LEVEL_ONE_CHILD_RESTART", restartText.c_str(), 1);
        execl("/proc/self/exe", "level_one_child", "--gtest_filter=LevelOneChild.Boot", static_cast<char*>(nullptr));
        _exit(4);
    }
    int status = 0;
    waitpid(child, &status, 0);
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    close(fd);
    unlink(path);
    if (!(WIFEXITED(status) && WEXITSTATUS(status) == 0)) std::fprintf(stderr, "boot ended with status %d:\n%s", status, s.str().c_str());
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? s.str() : "";
}

// The lines of the output that start with the prefix (or the second one).
std::string Lines(const std::string& out, const char* prefix, const char* other = nullptr) {
    std::stringstream in(out), kept;
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(prefix, 0) == 0 || (other && line.rfind(other, 0) == 0)) kept << line << '\n';
    return kept.str();
}

// Every frame draws the whole screen; under the sanitizers that is slow, so
// there the boots are cut short: the start of the trace must match.
#ifdef BRONDELS_SANITIZE
constexpr bool kShort = true;
#else
constexpr bool kShort = false;
#endif

TEST(LevelOneTrace, LevelOneRunsItsTriggersAndMovesOn) {
    BRONDELS_SKIP_WITHOUT_DEMO_DISC();
    const std::string golden = Golden("level101_world.txt");
    ASSERT_FALSE(golden.empty());
    if (kShort) {
        const std::string out = Lines(BootOutput(153, -1), "world: ");
        EXPECT_NE(out.find("level flag 3 set"), std::string::npos) << out;
        EXPECT_EQ(golden.compare(0, out.size(), out), 0) << out;
        return;
    }
    const std::string both = BootOutput(433, -1); // 1-01 quits six seconds in, 1-02 starts
    const std::string out = Lines(both, "world: "), ai = Lines(both, "ai: ");
    if (out != golden) std::ofstream(std::string(BRONDELS_TEST_TMP) + "/level101_world.txt") << out;
    EXPECT_EQ(out, golden);
    const std::string aiGolden = Golden("level101_ai.txt");
    if (ai != aiGolden) std::ofstream(std::string(BRONDELS_TEST_TMP) + "/level101_ai.txt") << ai;
    EXPECT_EQ(ai, aiGolden);
    // The text tables (global, then each level's) and the screen stacks.
    const std::string textHud = Lines(both, "text", "hud: "), textHudGolden = Golden("level101_text_hud.txt");
    if (textHud != textHudGolden) std::ofstream(std::string(BRONDELS_TEST_TMP) + "/level101_text_hud.txt") << textHud;
    EXPECT_EQ(textHud, textHudGolden);
    // The level's NPCs are made, the wounded civilian drops and the enemies
    // see the stand-in through the doorway.
    for (const char* line : {"ai: 9: enemy kind 2 weapon 30", "ai: 10: enemy kind 5 weapon 31",
                             "ai: 11: enemy kind 6 weapon 34", "ai: 6: body 12 -> 10", "ai: 9: sees 3"})
        EXPECT_NE(ai.find(line), std::string::npos) << line;
}

TEST(LevelOneTrace, RestartMakesTheNodesFireAgain) {
    BRONDELS_SKIP_WITHOUT_DEMO_DISC();
    const std::string golden = Golden("level101_restart_world.txt");
    ASSERT_FALSE(golden.empty());
    if (kShort) {
        const std::string out = Lines(BootOutput(157, 152), "world: ");
        const size_t reset = out.find("world: level reset 1-01");
        ASSERT_NE(reset, std::string::npos) << out;
        EXPECT_NE(out.find("world: info node 0 (type 32) fired", reset), std::string::npos) << out;
        return;
    }
    const std::string out = Lines(BootOutput(157, 152), "world: "); // after the omni is made
    if (out != golden) std::ofstream(std::string(BRONDELS_TEST_TMP) + "/level101_restart_world.txt") << out;
    EXPECT_EQ(out, golden);
}

} // namespace

// The child of BootOutput: boots when asked through its environment, and is
// skipped in an ordinary run.
TEST(LevelOneChild, Boot) {
    const char* frames = std::getenv("LEVEL_ONE_CHILD_FRAMES");
    const char* restart = std::getenv("LEVEL_ONE_CHILD_RESTART");
    if (!frames || !restart) GTEST_SKIP() << "runs only as the level one trace tests' child";
    Boot(std::atoll(frames), std::atoll(restart));
    _exit(3); // the frame limit ends the program; returning is a failure
}
