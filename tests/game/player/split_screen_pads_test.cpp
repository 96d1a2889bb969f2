// The split-screen levels on a development boot with pad scripts on the
// multitap, on the hand-driven clock (1/60 s a frame): the deathmatch scene
// on 40-01 (player 0 shoots player 1, who dies and comes back at the spawn
// point farthest from player 0), the tracer scene on 41-01 (player 0's
// MAGNUM TRACER rounds, one in three a tracer), the co-op scene on 30-01 (player 0's rounds leave
// player 1 unhurt, the guard's do not) and four players on 40-01. The
// deathmatch's "player" lines must equal the committed golden, and each
// scene writes its snapshots of the split views.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "core/Main.h"
#include "platform/host/Clock.h"
#include "platform/host/Console.h"
#include "platform/host/Frame.h"
#include "platform/host/Settings.h"
#include "platform/hw/Gs.h"
#include "tests/common/BootSnapshot.h"
#include "tests/common/FreshCards.h"
#include "tests/common/DemoDisc.h"
#include "tests/common/SceneRun.h"

namespace {

const std::string kSplitDir = std::string(BRONDELS_SOURCE_DIR) + "/tests/game/player/golden/";

std::string SplitReadAll(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct SplitRun {
    const char* level;
    const char* pads;
    long long frames;
    int players;
    std::string snapshots; // BRONDELS_SNAPSHOT's list
    std::string dir;       // where they go
};

// Boots the level with the pads for the frames and writes the "player" and
// "hud" lines to standard error (run in the child); the boot also prints the
// "flow" channel, as the README's commands of these scenes do.
void SplitBoot(const SplitRun& run) {
    platform::SetManualClock(true);
    platform::SetClockNs(0);
    platform::AddVBlankHandler([] { platform::AdvanceClockNs(16666667); });
    platform::SetConsoleHook([](int, const std::string& s) {
        if (s.rfind("player: ", 0) == 0 || s.rfind("hud: ", 0) == 0) std::fputs(s.c_str(), stderr);
    });
    platform::Settings& settings = platform::GetSettings();
    UseFreshCards();
    settings.frameLimit = run.frames;
    settings.pace = false;
    settings.trace = {"player", "hud", "flow"};
    settings.padScript = kSplitDir + run.pads;
    settings.players = run.players;
    settings.snapshotDir = run.dir;
    long long first = 0, last = 0;
    std::stringstream list(run.snapshots);
    for (std::string frame; std::getline(list, frame, ',');) {
        first = last = std::atoll(frame.c_str());
        settings.snapshotFrames.push_back({first, last});
    }
    char prog[] = "host0:brondels.elf", map[] = "-map";
    std::string name = run.level;
    char* argv[] = {prog, map, name.data(), nullptr};
    CheckSceneRun(3, argv);
    // No picture taken: the drawing's pixel work is left out (the child ends
    // with the boot), as are the frames after the last picture; what the
    // boot prints is the same.
    settings.pixelsWhenRead = true;
    platform::hw::gs::SkipPixels(!platform::PictureRead(settings));
    BrondelsMain(3, argv);
}

// Runs the boot in a fresh copy of this test program and returns its
// "player" and "hud" lines, or "" when it did not end with exit code 0.
std::string SplitBootLines(const SplitRun& run) {
    char path[] = "/tmp/brondels_split_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return "";
    std::fflush(nullptr);
    std::filesystem::remove_all(run.dir);
    std::filesystem::create_directories(run.dir);
    const pid_t child = fork();
    if (child == 0) {
        dup2(fd, 2);
        setenv("SPLIT_CHILD_LEVEL", run.level, 1);
        setenv("SPLIT_CHILD_PADS", run.pads, 1);
        setenv("SPLIT_CHILD_FRAMES", std::to_string(run.frames).c_str(), 1);
        setenv("SPLIT_CHILD_PLAYERS", std::to_string(run.players).c_str(), 1);
        setenv("SPLIT_CHILD_SNAPSHOTS", run.snapshots.c_str(), 1);
        setenv("SPLIT_CHILD_DIR", run.dir.c_str(), 1);
        execl("/proc/self/exe", "split_child", "--gtest_filter=SplitScreenPadsChild.Boot", static_cast<char*>(nullptr));
        _exit(4);
    }
    int status = 0;
    waitpid(child, &status, 0);
    const std::string out = SplitReadAll(path);
    close(fd);
    unlink(path);
    if (!(WIFEXITED(status) && WEXITSTATUS(status) == 0)) {
        ADD_FAILURE() << "boot ended with status " << status << ":\n" << out;
        return "";
    }
    std::stringstream in(out), kept;
    for (std::string line; std::getline(in, line);)
        if (line.rfind("player: ", 0) == 0 || line.rfind("hud: ", 0) == 0) kept << line << '\n';
    return kept.str();
}

// The lines of one channel ("player: ", "hud: ").
std::string SplitChannel(const std::string& lines, const std::string& prefix) {
    std::stringstream in(lines), kept;
    for (std::string line; std::getline(in, line);)
        if (line.rfind(prefix, 0) == 0) kept << line << '\n';
    return kept.str();
}

size_t SplitCount(const std::string& lines, const std::string& needle) {
    size_t n = 0;
    for (size_t at = lines.find(needle); at != std::string::npos; at = lines.find(needle, at + 1)) ++n;
    return n;
}

void ExpectSnapshots(const SplitRun& run) {
    std::stringstream list(run.snapshots);
    for (std::string frame; std::getline(list, frame, ',');) {
        char name[32];
        std::snprintf(name, sizeof name, "/frame-%06lld.png", std::atoll(frame.c_str()));
        const std::string file = run.dir + name;
        EXPECT_TRUE(std::filesystem::exists(file)) << file;
        if (std::filesystem::exists(file)) {
            EXPECT_GT(std::filesystem::file_size(file), 10000u) << file;
        }
    }
}

#ifdef BRONDELS_SANITIZE
constexpr bool kSplitShort = true; // every frame draws the whole screen: slow there
#else
constexpr bool kSplitShort = false;
#endif

const std::string kSplitTmp = std::string(BRONDELS_TEST_TMP) + "/split_screen";

// Player 0's body in player 1's view, the lower half, left of its middle
// and below its sky: the rows and columns of the squad's blue it wears
// (blue over red, not the light of the kill message's letters), top to legs
// (its head and boots are not blue), over the columns round the one it
// fills most (the letters' blue edges stand apart from it).
PixelSpan BodyInPlayer1sView(const BootPicture& p) {
    auto blue = [](const std::uint8_t* c) { return c[2] > c[0] + 12 && c[2] < 200 && c[0] + c[1] + c[2] < 480; };
    constexpr int kTop = 290, kRight = 320;
    std::vector<int> column(kRight, 0);
    for (int x = 0; x < kRight; ++x) column[std::size_t(x)] = SpanOf(p, x, kTop, x + 1, p.height, blue).pixels;
    const int most = int(std::max_element(column.begin(), column.end()) - column.begin());
    int x0 = most, x1 = most;
    auto filled = [&column](int x, int step) {
        return column[std::size_t(x + step)] > 0 || (x + 2 * step >= 0 && x + 2 * step < kRight && column[std::size_t(x + 2 * step)] > 0);
    };
    while (x0 > 0 && filled(x0, -1)) --x0;
    while (x1 + 1 < kRight && filled(x1, 1)) ++x1;
    return SpanOf(p, x0, kTop, x1 + 1, p.height, blue);
}
// The third-person muzzle flash's bright yellow-white in player 1's view.
PixelSpan FlashInPlayer1sView(const BootPicture& p) {
    return SpanOf(p, 0, 240, 640, p.height, [](const std::uint8_t* c) { return c[0] > 220 && c[1] > 200 && c[2] < 170; });
}

// Both players first confirm their equipment pages (frame 34) and the level
// restarts into the match with new entities. Player 0 starts on the last
// spawn point, player 1 on the one farthest from it, facing player 0; player
// 0 crouches at frame 166 and fires from frame 202: five rounds kill player
// 1, whose death is over 3 s later; it confirms its equipment page after
// the death, waits out the respawn wait and comes back on the spawn point
// farthest from player 0 with a new body, the old one lying where it fell.
// Snapshots: player 0's body in player 1's view standing (160), crouched
// (200, the same view), crouched and firing (234, a round's frame: the
// body's flash at its right hand); both players in view as player 1 falls
// (236) and after the respawn (864).
TEST(SplitScreenPads, DeathmatchShotDeathAndRespawn) {
    BRONDELS_SKIP_WITHOUT_DEMO_DISC();
    const SplitRun run{"40-01", "dm_4001.pads", kSplitShort ? 264 : 904, 2,
                       kSplitShort ? "160,200,234,236" : "160,200,234,236,864", kSplitTmp + "/dm"};
    const SceneRunCheck command(!kSplitShort); // the README's command (tests/e2e/scene_runs.txt)
    const std::string all = SplitBootLines(run);
    ASSERT_FALSE(all.empty());
    const std::string lines = SplitChannel(all, "player: ");
    const std::string golden = SplitReadAll(kSplitDir + "dm_4001_player.txt");
    std::filesystem::create_directories(BRONDELS_TEST_TMP);
    if (lines != golden) std::ofstream(std::string(BRONDELS_TEST_TMP) + "/dm_4001_player.txt") << lines;
    ExpectSnapshots(run);
    for (const char* line :
         {"player: 50 deathmatch player 0 (team 0): view own, HUD on stack 0",
          "player: 52 deathmatch player 1 (team 1): view own, HUD on stack 0",
          "player: 50 slot 0 placed at spawn point 37 (0, 100, 0)", "player: 52 slot 1 placed at spawn point 36 (0, 100, 1100)",
          "player: 52 body 54 made (\"AnimSkins\\Multiplayer_characters\\MP_Vexa\\MP_Vexa_F_2.amf\")"})
        EXPECT_NE(lines.find(line), std::string::npos) << line;
    // Each view shows the other player's marker over it.
    for (const char* line : {"hud: player 0's view: marker 1 over player 52", "hud: player 1's view: marker 0 over player 50"})
        EXPECT_NE(all.find(line), std::string::npos) << line;
    // Crouched, player 0's body kneels where it stood: in the same view it
    // is at most 85% as tall, its feet no higher; firing, its flash shows at
    // its right hand (on the view's left of the body, within its rows) in
    // the round's frame only.
    const BootPicture standing = ReadBootPicture(BootSnapshotPath(run.dir, 160)),
                      crouched = ReadBootPicture(BootSnapshotPath(run.dir, 200)),
                      firing = ReadBootPicture(BootSnapshotPath(run.dir, 234)),
                      after = ReadBootPicture(BootSnapshotPath(run.dir, 236));
    ASSERT_GT(standing.width, 0);
    ASSERT_GT(crouched.width, 0);
    ASSERT_GT(firing.width, 0);
    ASSERT_GT(after.width, 0);
    const PixelSpan up = BodyInPlayer1sView(standing), down = BodyInPlayer1sView(crouched);
    ASSERT_GT(up.pixels, 150) << "player 0's body in player 1's view";
    ASSERT_GT(down.pixels, 150);
    EXPECT_LE(down.Tall() * 100, up.Tall() * 85) << "standing " << up.Tall() << " rows, crouched " << down.Tall();
    EXPECT_GE(down.y1, up.y1 - 1) << "the feet on the floor";
    const PixelSpan body = BodyInPlayer1sView(firing), flash = FlashInPlayer1sView(firing);
    ASSERT_GT(flash.pixels, 15) << "the body's flash";
    EXPECT_LT(flash.x0, body.x0) << "out from the body's right side, the view's left";
    EXPECT_GE(flash.x1, body.x0 - 2) << "from the body's hand";
    EXPECT_GT(flash.y0, body.y0);
    EXPECT_LT(flash.y1, body.y1);
    EXPECT_EQ(0, FlashInPlayer1sView(after).pixels) << "no flash between rounds";
    if (kSplitShort) return;
    // The dead player's marker goes and comes back with the respawn.
    const size_t gone = all.find("hud: player 0's view: no marker 1");
    EXPECT_NE(std::string::npos, gone);
    EXPECT_NE(std::string::npos, all.find("hud: player 0's view: marker 1 over player 52", gone));
    EXPECT_GE(SplitCount(lines, "player: 52 fire taken (team 0, own 1)"), 5u);
    EXPECT_EQ(1u, SplitCount(lines, "player: 52 death started (killer 50)"));
    EXPECT_EQ(1u, SplitCount(lines, "player: 52 respawn"));
    EXPECT_EQ(2u, SplitCount(lines, "player: 52 slot 1 placed at spawn point 36 (0, 100, 1100)"));
    const size_t over = lines.find("player: 52 death over"), respawn = lines.find("player: 52 respawn");
    ASSERT_NE(std::string::npos, over);
    EXPECT_LT(over, respawn);
    EXPECT_LT(lines.find("made for player 52", over), respawn) << "a new body with the respawn";
    EXPECT_EQ(lines, golden) << "the new lines are in " << BRONDELS_TEST_TMP << "/dm_4001_player.txt";
}

// The 41-01 tracer scene: player 0 steps his rifle to MAGNUM TRACER on the
// developer menu's weapon page and fires four rounds at player 1 across the
// yard. The rounds' pictures (three frames after each shot) show player 0's
// view in the top half, the crosshair at (320, 103) and the muzzle flash
// right of x 344 below and right of it (the streak falls towards it, some
// 20 rows over the strip), and player 1's in the bottom half.
struct MatchRound {
    long long picture;
    int damageKind; // 2 magnum, 3 magnum tracer
};
constexpr MatchRound kMatchRounds[] = {{500, 2}, {531, 2}, {562, 3}, {593, 2}};

// Pixels of the rounds' pale yellow (red and green both at least 200, blue
// 25 or more under them) in a block.
int MatchTracerPixels(const BootPicture& p, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const std::uint8_t* c = p.At(x, y);
            const int low = std::min(c[0], c[1]);
            n += low >= 200 && c[2] + 25 <= low;
        }
    return n;
}

TEST(SplitScreenPads, MatchPlayersTracerRoundSeenByBoth) {
    BRONDELS_SKIP_WITHOUT_DEMO_DISC();
    const SplitRun run{
        "41-01", "tracer_4101.pads", 600, 2, kSplitShort ? "" : "500,531,562,593", kSplitTmp + "/tracer"};
    const SceneRunCheck command(!kSplitShort); // the README's command (tests/e2e/scene_runs.txt)
    const std::string lines = SplitBootLines(run);
    ASSERT_FALSE(lines.empty());
    // The shots' rounds left and the kinds of the rounds that strike player 1.
    std::vector<int> left, kinds;
    std::stringstream in(lines);
    for (std::string line; std::getline(in, line);) {
        const size_t shot = line.find(" shot (weapon 23, ");
        if (shot != std::string::npos) left.push_back(std::atoi(line.c_str() + shot + 18));
        const size_t damage = line.find(" damage 150.0 (kind ");
        if (damage != std::string::npos) kinds.push_back(std::atoi(line.c_str() + damage + 20));
    }
    ASSERT_EQ(std::size(kMatchRounds), left.size()) << lines;
    ASSERT_EQ(std::size(kMatchRounds), kinds.size()) << lines;
    for (size_t i = 0; i < std::size(kMatchRounds); ++i) {
        EXPECT_EQ(29 - static_cast<int>(i), left[i]) << "round " << i;
        EXPECT_EQ(kMatchRounds[i].damageKind, kinds[i]) << "round " << i;
    }
    if (kSplitShort) return;
    for (const MatchRound& r : kMatchRounds) {
        SCOPED_TRACE(r.picture);
        const BootPicture p = ReadBootPicture(BootSnapshotPath(run.dir, r.picture));
        ASSERT_EQ(640, p.width);
        // Player 0's view: the streak between the crosshair and the flash,
        // in every column there and within a few rows of the crosshair's.
        int columns = 0, strip = 0;
        for (int x = 322; x < 344; ++x) {
            const int near = MatchTracerPixels(p, x, 96, x + 1, 124), column = MatchTracerPixels(p, x, 60, x + 1, 160);
            columns += near > 0;
            strip += column;
            EXPECT_EQ(near, column) << "x " << x << ": off the shot's line";
        }
        // Player 1's view: the round coming at him, a bright streak from
        // player 0's muzzle filling a large part of the half.
        const int incoming = MatchTracerPixels(p, 0, 230, 640, 448);
        if (r.damageKind == 3) {
            EXPECT_EQ(344 - 322, columns);
            EXPECT_GE(incoming, 500);
        } else {
            EXPECT_EQ(0, strip) << "a magnum round leaves no streak";
            EXPECT_LE(incoming, 100);
        }
    }
}

// Player 0's rounds strike player 1 and are ignored; the guard, its back to
// the doorway, turns at the gunfire and its rounds hurt.
TEST(SplitScreenPads, CoopTeamMatesUnhurtGuardHurts) {
    BRONDELS_SKIP_WITHOUT_DEMO_DISC();
    const SplitRun run{"30-01", "coop_3001.pads", kSplitShort ? 160 : 600, 2, "150", kSplitTmp + "/coop"};
    const SceneRunCheck command(!kSplitShort); // the README's command (tests/e2e/scene_runs.txt)
    const std::string lines = SplitBootLines(run);
    ASSERT_FALSE(lines.empty());
    ExpectSnapshots(run);
    EXPECT_NE(lines.find("player: 13 slot 1 placed at node 0 (0, 0, 450)"), std::string::npos);
    EXPECT_NE(lines.find("hud: player 0's view: marker 1 over player 13"), std::string::npos);
    if (kSplitShort) return;
    EXPECT_GE(SplitCount(lines, "player: 13 friendly fire ignored (team 4)"), 5u);
    EXPECT_GE(SplitCount(lines, "player: 13 damage 100.0 (kind 9)"), 1u) << "the guard's rounds";
    EXPECT_EQ(0u, SplitCount(lines, "(kind 1)")) << "no player round hurts";
}

// BRONDELS_PLAYERS=4: four players confirm their equipment, the level
// restarts into the match: four quarters, each strat made in both games.
TEST(SplitScreenPads, FourPlayersFourQuarters) {
    BRONDELS_SKIP_WITHOUT_DEMO_DISC();
    const SplitRun run{"40-01", "four_4001.pads", 190, 4, "180", kSplitTmp + "/four"};
    const SceneRunCheck command; // the README's command (tests/e2e/scene_runs.txt)
    const std::string lines = SplitBootLines(run);
    ASSERT_FALSE(lines.empty());
    ExpectSnapshots(run);
    for (int slot = 0; slot < 4; ++slot)
        EXPECT_NE(lines.find("deathmatch player " + std::to_string(slot) + " (team " + std::to_string(slot) +
                             "): view own"),
                  std::string::npos)
            << slot;
    EXPECT_EQ(8u, SplitCount(lines, "strat ready"));
}

TEST(SplitScreenPadsChild, Boot) {
    const char* level = std::getenv("SPLIT_CHILD_LEVEL");
    const char* pads = std::getenv("SPLIT_CHILD_PADS");
    const char* frames = std::getenv("SPLIT_CHILD_FRAMES");
    const char* players = std::getenv("SPLIT_CHILD_PLAYERS");
    const char* snapshots = std::getenv("SPLIT_CHILD_SNAPSHOTS");
    const char* dir = std::getenv("SPLIT_CHILD_DIR");
    if (!level || !pads || !frames || !players || !snapshots || !dir)
        GTEST_SKIP() << "runs only as the split-screen tests' child";
    SplitBoot(SplitRun{level, pads, std::atoll(frames), std::atoi(players), snapshots, dir});
    _exit(3); // the frame limit ends the program; returning is a failure
}

} // namespace
