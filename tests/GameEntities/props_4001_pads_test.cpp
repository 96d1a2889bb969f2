// The deathmatch level "40-01" booted for development (`-map 40-01`) with
// split-screen players and a pad script, on the hand-driven clock (1/60 s a
// frame), for the competitive modes' props: in deathmatch (type 2, three
// players) player 2 takes the grenade box beside its spawn, which comes back
// after its respawn time, and operates the health station ahead at full
// health (its error sound); in secure the flag (type 7, two players) the
// flags show and player 1 captures the flag ahead of it for its team. The "mission" lines,
// each after its frame, must equal the committed goldens.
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

const std::string kProps4001Golden = std::string(BRONDELS_SOURCE_DIR) + "/tests/GameEntities/golden/";

std::string ReadProps4001File(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The child: boots 40-01 as the game type with the pads and writes its
// "mission" lines to standard error, each after the frame it came in.
void BootProps4001(long long frames, int gameType, int players, const std::string& pads) {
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
    settings.gameType = gameType;
    settings.players = players;
    char prog[] = "host0:brondels.elf", map[] = "-map", level[] = "40-01";
    char* argv[] = {prog, map, level, nullptr};
    BrondelsMain(3, argv);
}

// Runs the boot in a fresh copy of this program and returns its "mission"
// lines, "" when it failed; all its lines, the players' too, go to `all` in
// the test's temporary folder.
std::string Props4001Lines(long long frames, int gameType, int players, const std::string& pads,
                           const std::string& all) {
    char path[] = "/tmp/brondels_4001_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return "";
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        dup2(fd, 2);
        setenv("PROPS4001_CHILD_FRAMES", std::to_string(frames).c_str(), 1);
        setenv("PROPS4001_CHILD_TYPE", std::to_string(gameType).c_str(), 1);
        setenv("PROPS4001_CHILD_PLAYERS", std::to_string(players).c_str(), 1);
        setenv("PROPS4001_CHILD_PADS", pads.c_str(), 1);
        execl("/proc/self/exe", "props4001_child", "--gtest_filter=Props4001PadsChild.Boot", static_cast<char*>(nullptr));
        _exit(4);
    }
    int status = 0;
    waitpid(child, &status, 0);
    const std::string out = ReadProps4001File(path);
    close(fd);
    unlink(path);
    if (!(WIFEXITED(status) && WEXITSTATUS(status) == 0)) {
        ADD_FAILURE() << "boot ended with status " << status << ":\n" << out;
        return "";
    }
    std::filesystem::create_directories(BRONDELS_TEST_TMP);
    std::ofstream(std::string(BRONDELS_TEST_TMP) + "/" + all) << out;
    std::stringstream in(out), kept;
    for (std::string line; std::getline(in, line);) {
        const size_t space = line.find(' ');
        if (space != std::string::npos && line.compare(space + 1, 9, "mission: ") == 0) kept << line << '\n';
    }
    return kept.str();
}

// The frame of the first line holding the text after `from`; -1 when none.
long long Props4001Frame(const std::string& lines, const std::string& text, size_t from = 0) {
    const size_t at = lines.find(text, from);
    if (at == std::string::npos) return -1;
    const size_t start = lines.rfind('\n', at);
    return std::atoll(lines.c_str() + (start == std::string::npos ? 0 : start + 1));
}

void ExpectProps4001Golden(const std::string& lines, const std::string& name) {
    const std::string golden = ReadProps4001File(kProps4001Golden + name);
    std::filesystem::create_directories(BRONDELS_TEST_TMP);
    if (lines != golden) std::ofstream(std::string(BRONDELS_TEST_TMP) + "/" + name) << lines;
    EXPECT_EQ(lines, golden) << "the new lines are in " << BRONDELS_TEST_TMP << "/" << name;
}

#ifdef BRONDELS_SANITIZE
constexpr bool kProps4001Short = true; // every frame draws the whole screen: slow there
#else
constexpr bool kProps4001Short = false;
#endif

// Type 2: the box is shown at the start, taken, hidden for its 5 s and back;
// the station answers the full player with its error sound, once.
TEST(Props4001Pads, GrenadeBoxReturnsAndFullPlayerHearsTheStation) {
    const std::string lines = Props4001Lines(kProps4001Short ? 200 : 500, 2, 3, kProps4001Golden + "pickup_4001.pads",
                                              "pickup_4001_frames.txt");
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.find("mission: grenades"), std::string::npos);
    EXPECT_NE(lines.find(": shown"), std::string::npos);
    EXPECT_EQ(lines.find("flag"), std::string::npos) << "deathmatch shows no flag";
    if (kProps4001Short) return;
    const long long taken = Props4001Frame(lines, "taken by");
    const long long back = Props4001Frame(lines, ": back");
    ASSERT_NE(-1, taken);
    ASSERT_NE(-1, back);
    EXPECT_NEAR(static_cast<double>(back - taken), 300.0, 2.0) << "back after 5 s";
    EXPECT_NE(lines.find("(3 of type 4)"), std::string::npos);
    const size_t full = lines.find("already full");
    EXPECT_NE(full, std::string::npos);
    EXPECT_EQ(lines.find("already full", full + 1), std::string::npos) << "the error sound plays once";
    ExpectProps4001Golden(lines, "pickup_4001_mission.txt");
}

// Type 7: both flags show, operable; player 1's capture makes the flag its
// team's (1, blue) and writes the line to both players.
TEST(Props4001Pads, FlagsShowAndACaptureTurnsToTheTeam) {
    const std::string lines = Props4001Lines(kProps4001Short ? 200 : 400, 7, 2, kProps4001Golden + "flag_4001.pads",
                                              "flag_4001_frames.txt");
    ASSERT_FALSE(lines.empty());
    size_t shown = 0;
    for (size_t at = lines.find(": shown, owner"); at != std::string::npos; at = lines.find(": shown, owner", at + 1))
        ++shown;
    EXPECT_EQ(2u, shown) << "both flags";
    EXPECT_NE(lines.find("mission: grenades"), std::string::npos) << "the box shows in every competitive type";
    if (kProps4001Short) return;
    EXPECT_NE(lines.find("for team 1"), std::string::npos);
    ExpectProps4001Golden(lines, "flag_4001_mission.txt");
}

TEST(Props4001PadsChild, Boot) {
    const char* frames = std::getenv("PROPS4001_CHILD_FRAMES");
    const char* type = std::getenv("PROPS4001_CHILD_TYPE");
    const char* players = std::getenv("PROPS4001_CHILD_PLAYERS");
    const char* pads = std::getenv("PROPS4001_CHILD_PADS");
    if (!frames || !type || !players || !pads) GTEST_SKIP() << "runs only as the 40-01 props test's child";
    BootProps4001(std::atoll(frames), std::atoi(type), std::atoi(players), pads);
    _exit(3); // the frame limit ends the program; returning is a failure
}

} // namespace
