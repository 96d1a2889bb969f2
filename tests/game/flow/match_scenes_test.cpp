// Development boots of a match (`-map 40-01`, two split-screen pads on the
// multitap, hand-driven clock at 1/60 s a frame) run whole in a fresh copy
// of the test program; their "flow" lines come back in order.
//  - The timed deathmatch (game type 3) with a short time limit written
//    into the profile before the match starts: the 30, 20 and 10 s
//    warnings and, nobody having scored, both players winning at the limit
//    (a tie): the winner state shows both lines, then the results.
//  - The lives variant (game type 4, three players, three lives): players
//    1 and 2 are struck down whenever they have stood 1.5 s (player 0
//    cannot be hurt) and choose their equipment again after each death;
//    the first out is "one player down" to all, the second ends the match:
//    player 0, the last standing, wins; the results follow the places.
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
#include "game/flow/Game.h"
#include "game/player/Player.h"
#include "platform/host/Console.h"
#include "platform/host/Settings.h"
#include "tests/common/BootSnapshot.h"
#include "tests/common/FreshCards.h"
#include "world/World.h"
#include "tests/common/DemoDisc.h"

namespace {

constexpr float kShortTimeLimit = 35.0f; // seconds: the profile's default is 300
constexpr int kProfileTimeLimit = 204;   // the profile's timed-match limit (float)
constexpr int kProfileLives = 210;       // the profile's lives (byte)

const char kTwoPadsConfirm[] = "tap 0 on\n"
                               "plug 0 dualshock2\n"
                               "plug 1 dualshock2\n"
                               "next 34\n"
                               "press 0 cross\n"
                               "press 1 cross\n"
                               "next 2\n"
                               "release 0 all\n"
                               "release 1 all\n"
                               "next 4000\n";

// The child: boots the match and writes its flow lines to `out`.
[[maybe_unused]] void BootTimedMatch(const std::string& dir, const std::string& out, long long frames) {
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

// Three pads on the multitap: all confirm their first pages, then players 1
// and 2 press cross every 45 frames (their equipment pages after each
// death).
std::string ThreePadsConfirmingAgain(int frames) {
    std::string pads = "tap 0 on\nplug 0 dualshock2\nplug 1 dualshock2\nplug 2 dualshock2\nnext 34\n"
                       "press 0 cross\npress 1 cross\npress 2 cross\nnext 2\n"
                       "release 0 all\nrelease 1 all\nrelease 2 all\nnext 43\n";
    for (int f = 79; f < frames; f += 45)
        pads += "press 1 cross\npress 2 cross\nnext 2\nrelease 1 all\nrelease 2 all\nnext 43\n";
    return pads;
}

// Each vertical blank of the lives scene: player 0 cannot be hurt; players
// 1 and 2 fall once they have stood 90 frames.
void StrikeDownStandingPlayers() {
    static int standing[4] = {};
    Game* game = Game::Instance();
    if (!game || !theWorld) return;
    for (int slot = 0; slot < 3; ++slot) {
        auto* player = dynamic_cast<ENTITYVEXAPlayer*>(theWorld->GetEntityFromWorld(game->GetPlayerID(slot)));
        if (!player) continue;
        if (slot == 0) {
            player->Invulnerable = true;
            continue;
        }
        standing[slot] = player->MyHealth() > 0.0f ? standing[slot] + 1 : 0;
        if (standing[slot] < 90) continue;
        standing[slot] = 0;
        DamageInfo d;
        d.Kind = 1;
        player->DecrementHealth(100000.0f, &d);
    }
}

[[maybe_unused]] void BootLivesMatch(const std::string& dir, const std::string& out, long long frames) {
    UseHandDrivenClock([] {
        if (pGameInfo && pGameInfo->ActiveProfile[0]) pGameInfo->ActiveProfile[0]->SetU8(kProfileLives, 3);
        StrikeDownStandingPlayers();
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
    UseBootPadScript(dir, ThreePadsConfirmingAgain(static_cast<int>(frames)));
    settings.frameLimit = frames;
    settings.pace = false;
    settings.trace = {"flow"};
    settings.gameType = 4;
    settings.players = 3;
    char prog[] = "host0:brondels.elf", map[] = "-map", level[] = "40-01";
    char* argv[] = {prog, map, level, nullptr};
    BrondelsMain(3, argv); // ends the process itself at the frame limit
    _exit(3);
}

[[maybe_unused]] std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Whether `text` holds each of `lines` in order.
[[maybe_unused]] ::testing::AssertionResult InOrder(const std::string& text, const std::vector<std::string>& lines) {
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
    BRONDELS_SKIP_WITHOUT_DEMO_DISC();
    const std::string dir = std::string(BRONDELS_TEST_TMP) + "/match_scenes/timed";
    std::filesystem::create_directories(dir);
    const std::string out = dir + "/flow.txt";
    // The equipment pages, then 35 s of play and the winner's 3 s.
    const long long frames = 34 + 120 + static_cast<long long>(kShortTimeLimit) * 60 + 240;
    ASSERT_TRUE(RunBootChild([&] { BootTimedMatch(dir, out, frames); }));
    const std::string flow = ReadText(out);
    EXPECT_TRUE(InOrder(flow, {"time limit: 30 seconds left", "time limit: 20 seconds left",
                               "time limit: 10 seconds left", "time limit: player 0 wins with 0",
                               "time limit: player 1 wins with 0", "slot 0: normalPlay -> winner",
                               "winner: player 0", "winner: player 1", "slot 0: winner -> results"}))
        << flow;
}

TEST(MatchScenes, LivesMatchEliminatesTwoAndTheLastStandingWins) {
    BRONDELS_SKIP_WITHOUT_DEMO_DISC();
    const std::string dir = std::string(BRONDELS_TEST_TMP) + "/match_scenes/lives";
    std::filesystem::create_directories(dir);
    const std::string out = dir + "/flow.txt";
    ASSERT_TRUE(RunBootChild([&] { BootLivesMatch(dir, out, 2300); }));
    const std::string flow = ReadText(out);
    // The second elimination leaves one standing: the match ends there, and
    // the results follow the places (the last out second).
    EXPECT_TRUE(InOrder(flow, {"player 2 eliminated: place 3", "one player down", "player 1 eliminated: place 2",
                               "last standing: player 0 wins", "slot 0: normalPlay -> winner", "winner: player 0",
                               "results row 0: player 0", "results row 1: player 1, score -3, deaths 3",
                               "results row 2: player 2, score -3, deaths 3"}))
        << flow;
}
#endif
