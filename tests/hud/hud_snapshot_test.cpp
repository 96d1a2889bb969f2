// The leader's HUD on screen: a development boot of 1-01 (hand-driven clock
// at 1/60 s a frame) is snapshot at frame 200, well over 2.5 s of level time
// after the level's start (about frame 27), and the HUD's parts are probed
// where the tree puts them: the health bar from (48, 36) inside the safe
// area, the ammunition panel ending at (592, 444) and the crosshair at the
// centre. The snapshot is the 640 × 448 display: screen line y is its row
// y − 16.
#include <gtest/gtest.h>

#include <string>

#include "tests/common/BootSnapshot.h"

namespace {

// Pixels of the screen rectangle (480-line coordinates) brighter than the
// level's walls in every channel.
int Bright(const BootPicture& shot, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0 - 16; y < y1 - 16; ++y)
        for (int x = x0; x < x1; ++x) {
            if (x < 0 || y < 0 || x >= shot.width || y >= shot.height) continue;
            const std::uint8_t* c = shot.At(x, y);
            if (c[0] > 150 && c[1] > 150 && c[2] > 150) ++n;
        }
    return n;
}

#ifndef BRONDELS_SANITIZE
TEST(HudSnapshot, LeaderHudOnLevel101) {
    const BootPicture shot = BootSnapshot(std::string(BRONDELS_TEST_TMP) + "/hud_snapshot/1-01", "1-01", 200);
    ASSERT_EQ(640, shot.width);
    ASSERT_EQ(448, shot.height);
    // The health bar: five segments of the leader's 500 from (48, 36), 34 +
    // 3 × 18 + 26 = 114 wide; nothing left of the safe margin or past its end.
    EXPECT_GT(Bright(shot, 48, 36, 162, 53), 300);
    EXPECT_EQ(0, Bright(shot, 0, 36, 47, 53));
    EXPECT_EQ(0, Bright(shot, 163, 36, 240, 53));
    // The ammunition panel: two 29 × 59 boxes 4 apart ending at (592, 444).
    EXPECT_GT(Bright(shot, 530, 385, 592, 444), 200);
    EXPECT_EQ(0, Bright(shot, 594, 385, 640, 444));
    // The rifle crosshair: its four arms round the centre (320, 240), the
    // centre itself open.
    EXPECT_GT(Bright(shot, 318, 220, 322, 236), 10);
    EXPECT_GT(Bright(shot, 300, 238, 316, 242), 10);
    EXPECT_EQ(0, Bright(shot, 317, 237, 323, 243));
}
#endif

} // namespace
