// Picture probes of the match from the console's boot. The run itself is
// the whole-program test reelboot_match_from_the_boot, which writes its
// snapshots; the test reelboot_match_pictures runs these probes over that
// folder (BRONDELS_MATCH_SNAPSHOTS). Without the folder they are skipped.
// Player 0's view (the upper half) looks down the same line all match, so
// one region of it can be compared across frames. The snapshot is the
// 640 x 448 display: screen line y is its row y - 16.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "tests/common/BootSnapshot.h"

namespace {

BootPicture MatchShot(long long frame) {
    const char* dir = std::getenv("BRONDELS_MATCH_SNAPSHOTS");
    return dir ? ReadBootPicture(BootSnapshotPath(dir, frame)) : BootPicture{};
}

struct MatchRegion {
    int x0, y0, x1, y1; // screen coordinates (480 lines), y clipped to the picture
};

// Glyph edges of a region's text (light colours, shadowed).
int MatchTextEdges(const BootPicture& shot, MatchRegion r) { return GlyphEdges(shot, r.x0, r.y0, r.x1, r.y1, 300); }

// Mean brightness (r + g + b) / 3 over a region.
double MatchBrightness(const BootPicture& shot, MatchRegion r) {
    double sum = 0;
    int n = 0;
    for (int y = r.y0 - 16; y < r.y1 - 16; ++y)
        for (int x = r.x0; x < r.x1; ++x) {
            if (x < 0 || y < 0 || x >= shot.width || y >= shot.height) continue;
            const std::uint8_t* c = shot.At(x, y);
            sum += (c[0] + c[1] + c[2]) / 3.0;
            ++n;
        }
    return n ? sum / n : 0;
}

TEST(MatchSnapshots, EachStageOfTheMatchDrawsItsPage) {
    if (!std::getenv("BRONDELS_MATCH_SNAPSHOTS")) GTEST_SKIP() << "no match snapshots named";
    // Normal play after the scores table has closed and before the first
    // kill: the baseline of the probes.
    const long long play = 1990;
    const struct {
        const char* what;
        long long frame;
        MatchRegion region;
    } probes[] = {
        // The first equipment choice: a page in each half (its heading and
        // weapon line), then player 0's half with the please-wait text
        // while player 1's page stays.
        {"player 0's equipment page", 1815, {100, 60, 540, 110}},
        {"player 1's equipment page", 1815, {100, 252, 540, 302}},
        {"player 0's please-wait text", 1870, {270, 105, 370, 135}},
        {"player 1's page beside it", 1870, {100, 252, 540, 302}},
        // The scores table in player 1's half while it holds the control.
        {"player 1's scores table", 1955, {230, 310, 420, 385}},
        // The respawn countdown in player 1's half.
        {"the respawn countdown", 2350, {260, 395, 380, 430}},
        // The winner's line over player 0's view at scale 1.5.
        {"the winner's line", 4720, {150, 100, 490, 135}},
        // The results' rows (two players), the session scores' rows and
        // the play-again menu's entries.
        {"the results' rows", 4880, {100, 108, 540, 160}},
        {"the session scores' rows", 4980, {200, 108, 450, 160}},
        {"the play-again menu", 5170, {100, 135, 300, 180}},
    };
    const BootPicture base = MatchShot(play);
    ASSERT_EQ(640, base.width);
    ASSERT_EQ(448, base.height);
    for (const auto& probe : probes) {
        SCOPED_TRACE(probe.what);
        const BootPicture shot = MatchShot(probe.frame);
        ASSERT_EQ(640, shot.width);
        const int edges = MatchTextEdges(shot, probe.region), before = MatchTextEdges(base, probe.region);
        EXPECT_GT(edges, before * 3 / 2 + 30) << edges << " glyph edges at frame " << probe.frame << ", " << before
                                          << " in play";
    }
    // The equipment pages' weapon lines (1815) and the results' and session
    // scores' headings (4880, 4980) stand clear of the frames' white lines:
    // no line runs through a page's one row, and the tables' lines are thin
    // (each heading row crossed only by the columns' edges).
    auto whiteOnARow = [](const BootPicture& shot, MatchRegion r) {
        int most = 0;
        for (int y = r.y0 - 16; y < r.y1 - 16; ++y) {
            int n = 0;
            for (int x = r.x0; x < r.x1; ++x)
                if (x >= 0 && y >= 0 && x < shot.width && y < shot.height) {
                    const std::uint8_t* c = shot.At(x, y);
                    if (std::min({c[0], c[1], c[2]}) > 200) ++n;
                }
            most = std::max(most, n);
        }
        return most;
    };
    EXPECT_LT(whiteOnARow(MatchShot(1815), {100, 105, 540, 119}), 20) << "player 0's weapon line";
    EXPECT_LT(whiteOnARow(MatchShot(1815), {100, 297, 540, 311}), 20) << "player 1's weapon line";
    EXPECT_LT(whiteOnARow(MatchShot(4880), {100, 90, 560, 107}), 40) << "the results' headings";
    EXPECT_LT(whiteOnARow(MatchShot(4980), {100, 90, 560, 107}), 40) << "the session scores' headings";
    // Player 1's half darkened under its equipment page after its death,
    // against its half during the respawn wait; player 0's half is left as
    // it is (a veil darkens its own player's part of the screen only).
    const MatchRegion lowerHalf{0, 320, 640, 400}, upperHalf{0, 40, 640, 200};
    EXPECT_LT(MatchBrightness(MatchShot(2260), lowerHalf) * 2.0, MatchBrightness(MatchShot(2350), lowerHalf));
    EXPECT_GT(MatchBrightness(MatchShot(2260), upperHalf), 0.9 * MatchBrightness(MatchShot(2350), upperHalf));
}

// The scores table (1955) is drawn in player 1's half while the restarted
// level still fades in from black over two seconds: the fade darkens every
// view alike, the table prints its headings and rows and darkens nothing.
// Each half, outside the table's rows, is as bright as the fade makes it
// there, midway between 1950 and 1960 (within a tenth, far less than any of
// the pages' veils takes off).
TEST(MatchSnapshots, TheScoresTableVeilsNeitherHalf) {
    if (!std::getenv("BRONDELS_MATCH_SNAPSHOTS")) GTEST_SKIP() << "no match snapshots named";
    const BootPicture before = MatchShot(1950), table = MatchShot(1955), after = MatchShot(1960);
    for (const BootPicture* p : {&before, &table, &after}) ASSERT_EQ(640, p->width);
    for (const MatchRegion half : {MatchRegion{0, 40, 640, 200}, MatchRegion{0, 260, 220, 460}}) {
        SCOPED_TRACE(half.y0);
        const double fade = (MatchBrightness(before, half) + MatchBrightness(after, half)) / 2.0;
        EXPECT_GT(MatchBrightness(before, half), 5.0) << "the level shows through the fade";
        EXPECT_GT(MatchBrightness(table, half), 0.9 * fade);
    }
}

// The rows and columns a body's blue clothes take in a region of player 0's
// view (pixels bluer than they are red or green, which brick, grass and
// the crosshair are not).
PixelSpan MatchBlueSpan(const BootPicture& shot, MatchRegion r) {
    return SpanOf(shot, r.x0, r.y0 - 16, r.x1, r.y1 - 16,
                  [](const std::uint8_t* c) { return c[2] > c[0] + 10 && c[2] > c[1] + 10; });
}

// Player 1 killed down the line player 0 looks along: alive it stands
// taller than it is wide (1990); dead, under its equipment page (2260) and
// through the countdown (2350), it lies on the ground, a low strip much
// wider than it is tall, until the respawn.
TEST(MatchSnapshots, TheDeadPlayerLiesOnTheGround) {
    if (!std::getenv("BRONDELS_MATCH_SNAPSHOTS")) GTEST_SKIP() << "no match snapshots named";
    const MatchRegion line{300, 116, 370, 156};
    const PixelSpan alive = MatchBlueSpan(MatchShot(1990), line);
    ASSERT_GT(alive.pixels, 50);
    EXPECT_GT(alive.Tall(), alive.Wide() / 2) << "standing";
    for (long long frame : {2260LL, 2350LL}) {
        const PixelSpan dead = MatchBlueSpan(MatchShot(frame), line);
        ASSERT_GT(dead.pixels, 30) << frame;
        EXPECT_LE(dead.Tall(), 8) << frame;
        EXPECT_GE(dead.Wide(), 4 * dead.Tall()) << frame;
    }
}

} // namespace
