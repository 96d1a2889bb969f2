// Every level of the demo disc that has a camera is drawn: a development boot
// of "-map L" (hand-driven clock at 1/60 s a frame) snapshots the level at a
// frame at least 2.5 s of level time after the level's start (about frame 24
// of a development boot), and the picture holds the level: many colours, and
// most of the screen covered by something other than black or one flat fill
// (the loading screen is one dark blue with a line of text), and its walls
// read as building materials rather than noise. Its sound log holds no
// "no sound" line: every sound the level asks for as it starts is on the
// disc. Each snapshot is also the README's picture of its level
// (doc/pictures/level-L.png, which tools/pictures.sh writes from the same
// run): the committed picture must be what the game draws now. A level added
// to the disc adds its row here and its picture there.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "game/player/Player.h"
#include "platform/hw/Gs.h"
#include "world/WorldEntities.h"
#include "tests/audio/SoundProbe.h"
#include "tests/common/BootSnapshot.h"
#include "tests/common/ReadmePictures.h"
#include "tests/common/WorldPlayers.h"
#include "tests/common/DemoDisc.h"

namespace {

const std::string kTableDir = std::string(BRONDELS_TEST_TMP) + "/level_table";

// Keeps the player where the level starts it: at each vertical blank its
// feet go back to (x, z) on the level's map, its height and facing kept, so
// that an NPC brushing past does not move the view a probe looks through.
void HoldPlayerAtItsStart(float x, float z) {
    ForEachWorldPlayer([x, z](ENTITYVEXAPlayer& player) {
        player.matrix.row[3].x = x;
        player.matrix.row[3].z = z;
    });
}

struct HeldStart {
    float x = 0.0f, z = 0.0f;
};

// A deathmatch level's players on a multitap, each confirming its
// equipment page (tests/world/data): the pad script's text and the number
// of split-screen players.
struct MatchPlayers {
    const char* padFile = nullptr;
    int players = 0;
};

std::string ReadTextFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

BootPicture InProcessSnapshotOf(const std::string& level, long long frame, const std::function<void()>& onVBlank,
                                const MatchPlayers& match, const std::string& soundLog);

// Boots "-map level" and reads the snapshot of `frame`. With `stats`, each
// vertical blank's GS counts (triangles, strips, fans, pixels written) are
// written one line a blank into that file; with `hold`, the player is held
// at its start; with `match`, the match's players play it.
[[maybe_unused]] BootPicture SnapshotOf(const std::string& level, long long frame, const std::string& stats = "",
                                        std::optional<HeldStart> hold = std::nullopt, MatchPlayers match = {},
                                        const std::string& soundLog = "") {
    std::function<void()> onVBlank;
    if (!stats.empty() || hold)
        onVBlank = [stats, hold] {
            if (hold) HoldPlayerAtItsStart(hold->x, hold->z);
            if (stats.empty()) return;
            // The child opens the file at its first blank and keeps it to its end.
            static std::FILE* out = std::fopen(stats.c_str(), "w");
            if (!out) return;
            const platform::hw::gs::FrameStats f = platform::hw::gs::TakeFrameStats();
            std::fprintf(out, "%llu %llu %llu %llu\n", (unsigned long long)f.prims[3],
                         (unsigned long long)f.prims[4], (unsigned long long)f.prims[5],
                         (unsigned long long)(f.plainPixels + f.spanPixels + f.blockPixels));
            std::fflush(out);
        };
    if (!onVBlank) {
        // A boot that needs nothing of this process runs in a fresh copy of
        // the program (LevelTableChild.Boot): a forked boot inherits whatever
        // earlier tests left in this process, and the README's pictures
        // must be what the game alone draws, in any order of the tests.
        std::fflush(nullptr);
        const pid_t child = fork();
        if (child == 0) {
            setenv("LEVEL_TABLE_CHILD_LEVEL", level.c_str(), 1);
            setenv("LEVEL_TABLE_CHILD_FRAME", std::to_string(frame).c_str(), 1);
            setenv("LEVEL_TABLE_CHILD_PADS", match.padFile ? match.padFile : "", 1);
            setenv("LEVEL_TABLE_CHILD_PLAYERS", std::to_string(match.players).c_str(), 1);
            setenv("LEVEL_TABLE_CHILD_SOUNDLOG", soundLog.c_str(), 1);
            execl("/proc/self/exe", "level_table_child", "--gtest_filter=LevelTableChild.Boot",
                  static_cast<char*>(nullptr));
            _exit(4);
        }
        int status = 0;
        waitpid(child, &status, 0);
        if (!(WIFEXITED(status) && WEXITSTATUS(status) == 0)) return BootPicture{};
        return ReadBootPicture(BootSnapshotPath(kTableDir + "/" + level, frame));
    }
    return InProcessSnapshotOf(level, frame, onVBlank, match, soundLog);
}

// The child of a fresh-process boot (see SnapshotOf); skipped when run on
// its own.
TEST(LevelTableChild, Boot) {
    const char* level = std::getenv("LEVEL_TABLE_CHILD_LEVEL");
    const char* frame = std::getenv("LEVEL_TABLE_CHILD_FRAME");
    if (!level || !frame) GTEST_SKIP() << "runs only as the level table's child";
    const char* pads = std::getenv("LEVEL_TABLE_CHILD_PADS");
    const char* players = std::getenv("LEVEL_TABLE_CHILD_PLAYERS");
    const char* soundLog = std::getenv("LEVEL_TABLE_CHILD_SOUNDLOG");
    MatchPlayers match;
    if (pads && *pads) {
        match.padFile = pads;
        match.players = players ? std::atoi(players) : 0;
    }
    const BootPicture shot = InProcessSnapshotOf(level, std::atoll(frame), {}, match, soundLog ? soundLog : "");
    std::fflush(nullptr);
    _exit(shot.width > 0 ? 0 : 5);
}

// Boots "-map level" from this process (a fork of it) and reads the
// snapshot of `frame`.
BootPicture InProcessSnapshotOf(const std::string& level, long long frame, const std::function<void()>& onVBlank,
                                const MatchPlayers& match, const std::string& soundLog) {
    const std::string pads =
        match.padFile ? ReadTextFile(std::string(BRONDELS_SOURCE_DIR) + "/tests/world/data/" + match.padFile) : "";
    const int players = match.players;
    return BootSnapshot(kTableDir + "/" + level, level, frame, onVBlank, pads,
                        [players, soundLog, hasMatch = match.padFile != nullptr](platform::Settings& s) {
                            if (hasMatch) s.players = players;
                            if (!soundLog.empty()) s.soundLog = soundLog;
                        });
}

// How busy a stretch of wall is: the mean absolute difference, per colour
// channel, between horizontally neighbouring texel-sized steps of the
// picture inside the rectangle [x0, x1) x [y0, y1). The GS stand-in adds a
// 4 x 4 ordered dither to every pixel, which alone gives a flat sky a mean
// neighbour difference near 5; pixels four apart carry the same dither
// offset, so their difference is the picture's own.
[[maybe_unused]] double WallBusyness(const BootPicture& shot, int x0, int y0, int x1, int y1) {
    constexpr int kDitherPeriod = 4;
    double sum = 0.0;
    long long n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x + kDitherPeriod < x1; ++x) {
            const std::uint8_t* a = shot.At(x, y);
            const std::uint8_t* b = shot.At(x + kDitherPeriod, y);
            for (int c = 0; c < 3; ++c) sum += std::abs(int(a[c]) - int(b[c]));
            n += 3;
        }
    return n ? sum / double(n) : 0.0;
}

// Above this the walls look like noise: the codec's test pattern (bands of
// magenta, green and cyan with texel noise) measures 7.5 to 21 on these
// rectangles; the levels' materials 1.5 to 5.
constexpr double kWallBusynessBound = 6.0;

#ifndef BRONDELS_SANITIZE
TEST(LevelTable, EveryDrawnLevelShowsItsLevel) {
    BRONDELS_SKIP_WITHOUT_DEMO_DISC();
    // Each level with the frame it is probed at, past the player's 2 s
    // fade-in (1-01 starts at about frame 27 and leaves for 1-02 on its
    // script at about frame 395).
    // 1-02 (its hall and annex) is probed on its own (-map 1-02).
    // Each row also gives a rectangle of the frame that shows walls (clear
    // of the HUD, the gun and the split screen's message).
    const struct {
        const char* level;
        long long frame;
        int wall[4]; // x0, y0, x1, y1
        MatchPlayers match;
    } levels[] = {
        {"1-01", 200, {160, 290, 500, 440}, {}},
        {"1-02", 200, {20, 40, 500, 300}, {}},
        {"1-03", 200, {120, 40, 400, 200}, {}},
        {"1-04", 200, {0, 40, 280, 300}, {}},
        {"1-05", 200, {0, 60, 380, 170}, {}},
        {"1-06", 200, {0, 40, 600, 170}, {}},
        {"1-07", 200, {0, 40, 220, 350}, {}},
        {"2-01", 200, {0, 40, 500, 280}, {}},
        {"3-01", 200, {20, 40, 260, 260}, {}}, // the lobby's wall left of the gang leader
        {"7-02", 600, {0, 40, 600, 300}, {}},
        // The car park's range before its guard's rounds reach the player.
        {"8-01", 80, {0, 40, 280, 300}, {}},
        {"0-30", 200, {70, 40, 250, 230}, {}}, // the particle test level: its effects in view
        {"9-01", 200, {0, 40, 280, 300}, {}},
        {"30-01", 200, {0, 0, 280, 110}, {}}, // the split screen's two views
        // The deathmatch levels with their players on a multitap, each past
        // its equipment page: 40-01's two views, and 41-01 (the map
        // screen's map 1) with four.
        {"40-01", 220, {0, 20, 280, 100}, {"dm_two_players.pads", 2}},
        {"41-01", 220, {0, 0, 120, 50}, {"dm_four_players.pads", 4}},
    };
    // 1-01's radio script asks for a line that does not exist on purpose
    // (the script passes it at once).
    const std::set<std::string> meant = {"speech\\radio\\missing.wav"};
    for (const auto& l : levels) {
        SCOPED_TRACE(l.level);
        const std::string soundLog = kTableDir + "/" + l.level + ".sound.log";
        std::filesystem::create_directories(kTableDir);
        std::filesystem::remove(soundLog);
        const BootPicture shot = SnapshotOf(l.level, l.frame, "", std::nullopt, l.match, soundLog);
        EXPECT_EQ(std::vector<std::string>{}, soundprobe::MissingSounds(soundLog, meant));
        ASSERT_EQ(640, shot.width);
        ASSERT_EQ(448, shot.height);
        std::map<std::uint32_t, int> colours;
        int dark = 0;
        const std::size_t pixels = std::size_t(shot.width) * std::size_t(shot.height);
        for (std::size_t i = 0; i < pixels; ++i) {
            const std::uint8_t* c = &shot.rgba[i * 4];
            ++colours[std::uint32_t(c[0]) << 16 | std::uint32_t(c[1]) << 8 | c[2]];
            if (c[0] <= 8 && c[1] <= 8 && c[2] <= 8) ++dark;
        }
        int flat = 0;
        std::uint32_t flatColour = 0;
        for (const auto& [colour, count] : colours)
            if (count > flat) flat = count, flatColour = colour;
        const bool flatIsDark = (flatColour >> 16) <= 8 && ((flatColour >> 8) & 0xFF) <= 8 && (flatColour & 0xFF) <= 8;
        const double covered = double(pixels - std::size_t(dark) - std::size_t(flatIsDark ? 0 : flat)) / double(pixels);
        EXPECT_GE(colours.size(), 200u);
        EXPECT_GE(covered, 0.40);
        EXPECT_LT(WallBusyness(shot, l.wall[0], l.wall[1], l.wall[2], l.wall[3]), kWallBusynessBound);
        ExpectReadmePicture(shot, std::string("level-") + l.level);
    }
}

// Level 1-03's NPCs are drawn: from the player's camera at its start
// (500, 700) the guard 200 ahead stands in view (its body's colours where it
// stands), and the frame's primitives change as the patrolling enemy walks.
// The panicking civilian runs past the player and would push it aside,
// turning the guard to the window's edge: the player is held at its start.
TEST(LevelTable, NPCsOfLevel103AreInView) {
    BRONDELS_SKIP_WITHOUT_DEMO_DISC();
    const std::string stats = kTableDir + "/1-03-stats.txt";
    const BootPicture shot = SnapshotOf("1-03", 150, stats, HeldStart{500.0f, 700.0f});
    ASSERT_EQ(640, shot.width);
    ASSERT_EQ(448, shot.height);
    // The bodies are dull brown under the room's light: red above green
    // above blue, where the level's textures are not.
    int body = 0;
    for (int y = 220; y < 400; y += 4)
        for (int x = 280; x < 470; x += 4) {
            const std::uint8_t* c = shot.At(x, y);
            if (c[0] > c[1] + 10 && c[1] > c[2] + 10 && c[0] < 160) ++body;
        }
    EXPECT_GT(body, 300);
    // Triangle counts and pixels written over the level's frames: the
    // NPCs' bodies are drawn (the triangle count is above the map's alone)
    // and what they cover changes frame by frame as they move.
    std::FILE* f = std::fopen(stats.c_str(), "r");
    ASSERT_NE(nullptr, f);
    std::vector<unsigned long long> pixels;
    unsigned long long tri = 0, strip = 0, fan = 0, pix = 0, maxTri = 0;
    while (std::fscanf(f, "%llu %llu %llu %llu", &tri, &strip, &fan, &pix) == 4) {
        if (tri + strip + fan > 0) pixels.push_back(pix);
        maxTri = std::max(maxTri, tri);
    }
    std::fclose(f);
    ASSERT_GT(pixels.size(), 100u);
    std::set<unsigned long long> distinct(pixels.end() - 100, pixels.end());
    EXPECT_GT(distinct.size(), 10u);
    EXPECT_GT(maxTri, 424u); // the rooms' own triangles
}
#endif

} // namespace
