// The start-up memory-card check on the screen: cold disc boots (no
// arguments, a fresh card folder, the hand-driven clock) are snapshot while
// the check screen is up, and the texts of its message window are probed.
// With the formatted card that 1A always holds, the scan finds room and the
// screen shows no message; with 1A pulled or full it asks whether to go on
// without saving (yes and no 70 units either side of the centre, "no"
// chosen). The snapshot is the 640 × 448 display: screen line y is its row
// y − 16.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "tests/common/BootSnapshot.h"
#include "tests/common/DemoDisc.h"

namespace {

// Glyph edges in the screen rectangle (480-line coordinates): neighbouring
// pixels whose red plus green differ by more than 30, the lighter of them
// light (red plus green above 300). The background's clouds are soft, and
// its grid, ring and drifting skylines are dark or blue, so only the light
// text makes them.
[[maybe_unused]] int CheckScreenGlyphEdges(const BootPicture& shot, int x0, int y0, int x1, int y1) {
    return GlyphEdges(shot, x0, y0, x1, y1, 300, 30, EdgeMeasure::RedGreen);
}

// Pixels of the rectangle redder than green: the chosen answer's highlight
// (the blue background always has less red than green).
[[maybe_unused]] int CheckScreenReddish(const BootPicture& shot, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0 - 16; y < y1 - 16; ++y)
        for (int x = x0; x < x1; ++x) {
            if (x < 0 || y < 0 || x >= shot.width || y >= shot.height) continue;
            if (shot.At(x, y)[0] > shot.At(x, y)[1] + 2) ++n;
        }
    return n;
}

// The picture's mean of all three channels.
[[maybe_unused]] double CheckScreenBrightness(const BootPicture& shot) {
    double sum = 0;
    for (std::size_t i = 0; i < shot.rgba.size(); i += 4) sum += shot.rgba[i] + shot.rgba[i + 1] + shot.rgba[i + 2];
    return shot.rgba.empty() ? 0.0 : sum / double(shot.rgba.size() / 4 * 3);
}

#ifndef BRONDELS_SANITIZE
TEST(CheckScreenSnapshot, ColdBootMessageWindow) {
    BRONDELS_SKIP_WITHOUT_DEMO_DISC();
    struct Case {
        const char* name;
        const char* pads;
        long long frame;
        bool question;
        bool highlight;
    };
    const Case cases[] = {
        {"usable", "", 45, false, false},
        {"no_card", "plug 0 dualshock2\ncard 1A out\n", 60, true, true},
        {"full", "plug 0 dualshock2\ncard 1A full\n", 60, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BootPicture shot =
            ColdBootSnapshot(std::string(BRONDELS_TEST_TMP) + "/check_screen/" + c.name, c.frame, c.pads);
        ASSERT_EQ(640, shot.width);
        ASSERT_EQ(448, shot.height);
        // The screen has faded in over its background.
        EXPECT_GT(CheckScreenBrightness(shot), 20.0);
        // The message line at the window's message height (150) and the
        // answers at 80 below it.
        const int message = CheckScreenGlyphEdges(shot, 150, 140, 490, 166);
        const int yes = CheckScreenGlyphEdges(shot, 226, 222, 274, 242);
        if (c.question) {
            EXPECT_GT(message, 100);
            EXPECT_GT(yes, 10);
        } else {
            EXPECT_EQ(0, message);
            EXPECT_EQ(0, yes);
        }
        // Nothing above the window's message line: no title in scan mode.
        EXPECT_EQ(0, CheckScreenGlyphEdges(shot, 150, 60, 490, 100));
        if (c.highlight) {
            EXPECT_GT(CheckScreenReddish(shot, 366, 222, 414, 242), 10) << "no is chosen";
        }
    }
}
#endif

} // namespace
