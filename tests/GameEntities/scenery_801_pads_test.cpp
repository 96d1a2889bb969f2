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
    // At full weight the player sees through the fog to the car park's far
    // wall (left of the crosshair): greyed, not white, its panels' edges
    // still drawn. Nothing drawn lies beyond the wall's top: the farthest
    // depth takes the whole fog, a flat grey with the fog's blue tint
    // ((0.5, 0.5, 0.55) as the screen shows it). The nearer, the less fog:
    // the wall stands apart from that grey, and the floor at the player's
    // feet much more. The crosshair shows over it all.
    struct Mean {
        int c[3] = {0, 0, 0};
    };
    auto mean = [&](int x0, int y0, int x1, int y1) {
        long long sum[3] = {0, 0, 0};
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                for (int k = 0; k < 3; ++k) sum[k] += fog.At(x, y)[k];
        Mean m;
        for (int k = 0; k < 3; ++k) m.c[k] = int(sum[k] / ((x1 - x0) * (y1 - y0)));
        return m;
    };
    auto apart = [](const Mean& a, const Mean& b) {
        return std::abs(a.c[0] - b.c[0]) + std::abs(a.c[1] - b.c[1]) + std::abs(a.c[2] - b.c[2]);
    };
    const Mean wall = mean(200, 120, 290, 280), sky = mean(300, 20, 460, 60), floor = mean(40, 400, 300, 420);
    for (int k = 0; k < 3; ++k) EXPECT_LT(wall.c[k], 200) << "channel " << k;
    int darkest = 255, brightest = 0;
    for (int y = 120; y < 280; ++y)
        for (int x = 200; x < 290; ++x) {
            darkest = std::min(darkest, int(fog.At(x, y)[0]));
            brightest = std::max(brightest, int(fog.At(x, y)[0]));
        }
    EXPECT_GE(brightest - darkest, 8) << "the wall's panels";
    EXPECT_EQ((460 - 300) * (60 - 20), Near(fog, 300, 20, 460, 60, sky.c, 8));
    EXPECT_LE(std::abs(sky.c[0] - sky.c[1]), 6);
    EXPECT_GE(sky.c[2] - sky.c[0], 8);
    EXPECT_GE(apart(wall, sky), 24);
    EXPECT_GT(apart(floor, sky), 2 * apart(wall, sky));
    EXPECT_TRUE(Props801CrosshairShows(fog));
}

} // namespace scenery801
