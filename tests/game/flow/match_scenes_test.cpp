// Development boots of a match (`-map 40-01`, two split-screen pads on the
// multitap, hand-driven clock at 1/60 s a frame) run whole in a fresh copy
// of the test program; their "flow" lines come back in order.
//  - The timed deathmatch (game type 3) with a short time limit written
//    into the profile before the match starts: the 30, 20 and 10 s
//    warnings and, nobody having scored, both players winning at the limit
//    (a tie): the winner state shows both lines, then the results.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "FrontEnd/GameInfo.h"
#include "FrontEnd/SaveData.h"
#include "core/Main.h"
#include "platform/host/Console.h"
#include "platform/host/Settings.h"
#include "tests/common/BootSnapshot.h"
#include "tests/common/FreshCards.h"

namespace {

constexpr float kShortTimeLimit = 35.0f; // seconds: the profile's default is 300
constexpr int kProfileTimeLimit = 204;   // the profile's timed-match limit (float)

const char kTwoPadsConfirm[] = "tap 0 on\n"
                               "plug 0 dualshock2\n"
                               "plug 1 dualshock2\n"
                               "next 30\n"
                               "press 0 cross\n"
                               "press 1 cross\n"
                               "next 2\n"
                               "release 0 all\n"
                               "release 1 all\n"
                               "next 4000\n";

// The child: boots the match and writes its flow lines to `out`.
void BootTimedMatch(const std::string& dir, const std::string& out, long long frames) {
    UseHandDrivenClock([] {
        // The match reads its limit from player 0's profile each frame.
        if (pGameInfo && pGameInfo->ActiveProfile[0]) pGameInfo->ActiveProfile[0]->SetF32(kProfileTimeLimit, kShortTimeLimit);
    });
    static std::FILE* lines = nullptr;
    lines = std::fopen(out.c_str(), "w");
    platform::SetConsoleHook([](int, const std::string& s) {
        if (lines && s.rfind("flow: ", 0) == 0) {
            std::fputs(s.c_str(), lines);
            std::fflush(lines);
        }
    });
    platform::Settings& settings = platform::GetSettings();
    UseFreshCards();
    UseBootPadScript(dir, kTwoPadsConfirm);
    settings.frameLimit = frames;
    settings.pace = false;
    settings.trace = {"flow"};
    settings.gameType = 3;
    settings.players = 2;
    char prog[] = "host0:brondels.elf", map[] = "-map", level[] = "40-01";
    char* argv[] = {prog, map, level, nullptr};
    BrondelsMain(3, argv); // ends the process itself at the frame limit
    _exit(3);
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Whether `text` holds each of `lines` in order.
::testing::AssertionResult InOrder(const std::string& text, const std::vector<std::string>& lines) {
    std::size_t at = 0;
    for (const std::string& line : lines) {
        const std::size_t found = text.find(line, at);
        if (found == std::string::npos) return ::testing::AssertionFailure() << "no \"" << line << "\" in order in\n" << text;
        at = found + line.size();
    }
    return ::testing::AssertionSuccess();
}

} // namespace

#ifndef BRONDELS_SANITIZE
TEST(MatchScenes, TimedMatchWarnsAndEndsInATieAtTheLimit) {
    const std::string dir = std::string(BRONDELS_TEST_TMP) + "/match_scenes/timed";
    std::filesystem::create_directories(dir);
    const std::string out = dir + "/flow.txt";
    // The equipment pages, then 35 s of play and the winner's 3 s.
    const long long frames = 30 + 120 + static_cast<long long>(kShortTimeLimit) * 60 + 240;
    ASSERT_TRUE(RunBootChild([&] { BootTimedMatch(dir, out, frames); }));
    const std::string flow = ReadText(out);
    EXPECT_TRUE(InOrder(flow, {"time limit: 30 seconds left", "time limit: 20 seconds left",
                               "time limit: 10 seconds left", "time limit: player 0 wins with 0",
                               "time limit: player 1 wins with 0", "slot 0: normalPlay -> winner",
                               "winner: player 0", "winner: player 1", "slot 0: winner -> results"}))
        << flow;
}
#endif
