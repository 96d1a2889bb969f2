// Picture probes of the restrain scene on the squad level 1-04 (booted for
// development with restrain_104.pads, on the hand-driven clock): the
// civilian gives in to the shout and the leader walks up to it (frame 170:
// its hands hang at its sides, below its belt); cuffed, it goes down onto
// its knees with its hands behind its back, and the leader steps back to
// see it whole (frame 330). Each picture is measured down the civilian's
// middle from its belt, the dark band across its waist: up through its
// shirt to its shoulders, down through its trousers to where its legs end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/host/Settings.h"
#include "tests/common/BootSnapshot.h"
#include "tests/common/DemoDisc.h"
#include "tests/common/FreshCards.h"

namespace restrainpictures {

constexpr long long kGivenIn = 170, kCuffed = 330;

bool Dark(const std::uint8_t* c) { return std::max({c[0], c[1], c[2]}) < 45; }
bool Shirt(const std::uint8_t* c) { return std::min({c[0], c[1], c[2]}) > 150 && c[0] - c[2] < 45; }
bool Trousers(const std::uint8_t* c) { return c[0] > 100 && c[0] < 175 && c[0] - c[2] > 25 && c[0] - c[2] < 70; }
bool Skin(const std::uint8_t* c) {
    const int rg = c[0] - c[1], gb = c[1] - c[2];
    return c[0] > 180 && rg >= 25 && rg <= 55 && gb >= 25 && gb <= 60;
}

// The civilian as the picture shows it: its belt (the longest dark run
// across the view's middle columns), the row its shirt reaches up to over
// the belt's middle, the row its trousers reach down to under one leg, and
// the skin below the belt within the belt's width and half again (hands
// hanging at its sides).
struct Civilian {
    int beltX0 = 0, beltX1 = -1, beltY = -1, shirtTop = -1, legsEnd = -1, skinBelow = 0;
    // The legs' length below the belt against the shirt's above it.
    double LegsOverShirt() const { return double(legsEnd - beltY) / double(std::max(1, beltY - shirtTop)); }
};

Civilian CivilianOf(const BootPicture& p) {
    Civilian c;
    int best = 0;
    for (int y = 200; y < 440; ++y)
        for (int x = 250, run = 0; x <= 360; ++x) {
            if (x < 360 && Dark(p.At(x, y))) {
                ++run;
                continue;
            }
            if (run > best) best = run, c.beltX0 = x - run, c.beltX1 = x - 1, c.beltY = y;
            run = 0;
        }
    if (best == 0) return c;
    // From the belt along a column while the colour holds (a gap of up to
    // three rows, where two parts meet, is crossed).
    auto reach = [&p](int x, int y, int step, bool (*part)(const std::uint8_t*)) {
        int end = y;
        for (int gap = 0; y + step >= 0 && y + step < p.height && gap <= 3;) {
            y += step;
            if (Dark(p.At(x, y)) || part(p.At(x, y)))
                end = y, gap = 0;
            else
                ++gap;
        }
        return end;
    };
    const int width = c.beltX1 - c.beltX0 + 1;
    c.shirtTop = reach((c.beltX0 + c.beltX1) / 2, c.beltY, -1, Shirt);
    c.legsEnd = reach(c.beltX0 + width / 4, c.beltY, 1, Trousers);
    c.skinBelow = SpanOf(p, c.beltX0 - width / 2, c.beltY + 2, c.beltX1 + width / 2 + 1, p.height, Skin).pixels;
    return c;
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The scene draws 330 frames: too slow under the sanitizers.
#ifndef BRONDELS_SANITIZE
// Given in, the civilian's hands hang below its belt at its sides (its legs
// run out of the picture there, longer than its shirt half again). Cuffed, it
// kneels: seen whole, its legs below the belt are hardly longer than its
// shirt above it (standing they are twice as long), and no hand shows below
// the belt: they are behind its back.
TEST(RestrainPictures, TheCuffedCivilianKneelsWithItsHandsBehindItsBack) {
    BRONDELS_SKIP_WITHOUT_DEMO_DISC();
    const std::string dir = std::string(BRONDELS_TEST_TMP) + "/restrain_104";
    const std::string pads = ReadText(std::string(BRONDELS_SOURCE_DIR) + "/tests/game/player/golden/restrain_104.pads");
    ASSERT_FALSE(pads.empty());
    const BootPicture cuffed = BootSnapshot(dir, "1-04", kCuffed, {}, pads, [](platform::Settings& settings) {
        UseFreshCards();
        settings.snapshotFrames = {{kGivenIn, kGivenIn}, {kCuffed, kCuffed}};
    });
    const BootPicture givenIn = ReadBootPicture(BootSnapshotPath(dir, kGivenIn));
    ASSERT_GT(givenIn.width, 0);
    ASSERT_GT(cuffed.width, 0);
    const Civilian before = CivilianOf(givenIn), after = CivilianOf(cuffed);
    ASSERT_GT(before.beltX1 - before.beltX0, 20) << "the civilian's belt in view";
    ASSERT_GT(after.beltX1 - after.beltX0, 20);
    EXPECT_GT(before.skinBelow, 100) << "the hands at its sides";
    EXPECT_GT(before.LegsOverShirt(), 1.4);
    EXPECT_LT(after.legsEnd, cuffed.height - 8) << "seen whole";
    EXPECT_LT(after.LegsOverShirt(), 1.35) << "kneeling: legs " << after.legsEnd - after.beltY << " rows, shirt "
                                           << after.beltY - after.shirtTop;
    EXPECT_LT(after.skinBelow, 10) << "the hands behind its back";
}
#endif

} // namespace restrainpictures
