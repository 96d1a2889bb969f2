// Picture probes of 3-01's continue scene. The whole-program test
// brondels_single_player_continue_on_level_301 writes its snapshots of
// frame 100 (the level's start, the leader on restart point 1 facing the
// gang leader and the vault's doorway far ahead) and frame 1390 (the screen
// faded in after the continue from restart point 2, in the vault's doorway);
// the test brondels_single_player_continue_pictures_on_level_301 runs these
// probes over that folder (BRONDELS_CONTINUE_SNAPSHOTS). Without the folder
// they are skipped. Boxes are in the snapshot's own rows (640 x 448).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "tests/common/BootSnapshot.h"

namespace {

BootPicture ContinueShot(long long frame) {
    const char* dir = std::getenv("BRONDELS_CONTINUE_SNAPSHOTS");
    return dir ? ReadBootPicture(BootSnapshotPath(dir, frame)) : BootPicture{};
}

bool Brick(const std::uint8_t* c) { return c[0] > c[1] + 25 && c[0] > c[2] + 40; }
// The vault's painted metal: grey with more green and blue than red.
bool VaultMetal(const std::uint8_t* c) { return c[1] >= c[0] + 6 && c[2] >= c[0] + 6 && c[0] > 70 && c[0] < 120; }
// The hostage's dark brown trousers.
bool Trousers(const std::uint8_t* c) {
    return c[0] >= 40 && c[0] <= 60 && c[1] >= 36 && c[1] <= 52 && c[2] >= 24 && c[2] <= 40 && c[0] > c[2] + 10;
}

TEST(ContinueSnapshots, TheContinueShowsTheVaultFromItsDoorway) {
    const BootPicture start = ContinueShot(100), after = ContinueShot(1390);
    if (!start.width && !after.width) GTEST_SKIP() << "no snapshots (BRONDELS_CONTINUE_SNAPSHOTS)";
    ASSERT_GT(start.width, 0);
    ASSERT_GT(after.width, 0);
    // What each box holds at the level's start and after the continue, as
    // a share of the box's pixels: the lobby's brick wall on the right at
    // the start only, the vault's metal walls over the upper screen and the
    // hostage standing at its centre only from the doorway.
    struct Probe {
        const char* what;
        int x0, y0, x1, y1;
        bool (*match)(const std::uint8_t*);
        double startMin, startMax, afterMin, afterMax;
    };
    const Probe probes[] = {
        {"the lobby's brick wall on the right", 440, 24, 640, 284, Brick, 0.10, 1.0, 0.0, 0.005},
        {"the vault's metal over the upper screen", 0, 24, 640, 184, VaultMetal, 0.0, 0.01, 0.80, 1.0},
        {"the hostage's trousers at the centre", 300, 274, 340, 364, Trousers, 0.0, 0.05, 0.20, 1.0},
    };
    for (const Probe& p : probes) {
        const double box = double(p.x1 - p.x0) * double(p.y1 - p.y0);
        const double atStart = SpanOf(start, p.x0, p.y0, p.x1, p.y1, p.match).pixels / box;
        const double atContinue = SpanOf(after, p.x0, p.y0, p.x1, p.y1, p.match).pixels / box;
        EXPECT_GE(atStart, p.startMin) << p.what << " at the start";
        EXPECT_LE(atStart, p.startMax) << p.what << " at the start";
        EXPECT_GE(atContinue, p.afterMin) << p.what << " after the continue";
        EXPECT_LE(atContinue, p.afterMax) << p.what << " after the continue";
    }
}

} // namespace
