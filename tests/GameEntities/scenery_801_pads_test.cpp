// Level 8-01 booted for development (`-map 8-01 -worldvariable
// PlayerInvulnerable=1`) with the scenery pad script, on the hand-driven
// clock (1/60 s a frame): the rumble at the player's start vibrates the pad
// and dies away as he walks off, the flag's start link and the dummy
// position's flag event set level flags 30 and 31, the plume shows and goes,
// the leak's drops splash, the fan turns, the guard's stray round rocks the
// saloon and starts its alarm, and the car park's fog reaches full weight
// and leaves again. The "props" lines and the two flag lines,
// each after its frame, must equal the committed golden; four snapshots are
// probed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "tests/GameEntities/Props801Boot.h"
#include "tests/common/BootSnapshot.h"
#include "tests/common/DemoDisc.h"
#include "tests/common/SceneRun.h"

namespace scenery801 {

const std::string kShots = std::string(BRONDELS_TEST_TMP) + "/scenery_801";
// The short run (sanitizers) checks the start only (no golden, no pictures).
constexpr long long kFrames = kProps801Short ? 203 : 1203;

TEST(Scenery801PadsChild, Boot) {
    RunProps801Child();
}

// Pixels of a block whose channels all lie within `tolerance` of the colour.
int Near(const BootPicture& p, int x0, int y0, int x1, int y1, const int rgb[3], int tolerance) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            bool near = true;
            for (int c = 0; c < 3; ++c) near = near && std::abs(int(p.At(x, y)[c]) - rgb[c]) <= tolerance;
            n += near;
        }
    return n;
}

TEST(Scenery801Pads, RumbleFlagsPlumeDropsFanAndFog) {
    BRONDELS_SKIP_WITHOUT_DEMO_DISC();
    Props801Run run;
    run.pads = "scenery_801.pads";
    run.frames = kFrames;
    run.channels = {"props", "shake", "world"};
    run.shotsDir = kShots;
    if (!kProps801Short) run.shots = {203, 333, 623, 903};
    const SceneRunCheck command(!kProps801Short); // the README's command (tests/e2e/scene_runs.txt)
    const std::string all = Props801Lines("Scenery801PadsChild.Boot", run);
    ASSERT_FALSE(all.empty());
    if (kProps801Short) {
        for (const char* line : {"props: rumble 14: made at (800, 0, 450)", "props: animated scenery 8: start link 0 fired",
                                 "world: level flag 30 set", "world: level flag 31 set", "props: togglable 12: hidden"})
            EXPECT_NE(std::string::npos, all.find(line)) << line;
        return;
    }
    // The golden: every props line and the two flags the scenery sets.
    ExpectProps801Golden(KeepProps801Lines(all, {"props: ", "world: level flag 30 set", "world: level flag 31 set"}),
                         "scenery_801_props.txt");

    // The pad vibrates by the rumble at the start and is still while the
    // player stands in the car park, out of its radius.
    std::stringstream shakes(KeepProps801Lines(all, {"shake: "}));
    std::string line;
    float first = -1.0f, lowest = 1000.0f;
    while (std::getline(shakes, line)) {
        long long frame = 0;
        float amount = 0.0f;
        ASSERT_EQ(2, std::sscanf(line.c_str(), "%lld shake: pad amounts %f", &frame, &amount)) << line;
        if (first < 0.0f) first = amount;
        if (frame > 628) lowest = std::min(lowest, amount);
    }
    EXPECT_GT(first, 0.0f);
    EXPECT_EQ(0.0f, lowest);

    const BootPicture fan1 = ReadBootPicture(BootSnapshotPath(kShots, 203));
    const BootPicture fan2 = ReadBootPicture(BootSnapshotPath(kShots, 333));
    const BootPicture gone = ReadBootPicture(BootSnapshotPath(kShots, 623));
    const BootPicture fog = ReadBootPicture(BootSnapshotPath(kShots, 903));
    for (const BootPicture* p : {&fan1, &fan2, &gone, &fog}) ASSERT_EQ(640, p->width);
    // The fan's blades (top right) have turned between 203 and 333.
    EXPECT_GT(Props801Differing(fan1, fan2, 440, 0, 640, 120), 50);
    // The plume stands in the middle at 333 and is gone at 623.
    EXPECT_GT(Props801Differing(fan2, gone, 250, 150, 400, 350), 5000);
    // At full weight the car park's far wall takes the fog's colour as the
    // screen shows it (each byte of (0.5, 0.5, 0.55) doubled, at most 255);
    // at 623, without fog, the same block does not. The block stops short
    // of the parked truck's roof at the right.
    const int shown[3] = {254, 254, 255};
    const int block = (460 - 300) * (300 - 150);
    EXPECT_EQ(block, Near(fog, 300, 150, 460, 300, shown, 12));
    EXPECT_LT(Near(gone, 300, 150, 460, 300, shown, 12), block / 10);
}

} // namespace scenery801
