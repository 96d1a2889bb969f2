// The first-person arms seen moving on 3-01: the player, placed in the
// bank's lobby facing down its length, stands still and then walks. The
// arms are drawn in every picture; standing, they breathe (the arms rise and
// fall a little over the idle's cycle); walking, they bob at each step, more
// than they breathe.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/common/BootSnapshot.h"
#include "tests/common/DemoDisc.h"
#include "tests/common/WorldPlayers.h"

namespace armspictures {

// The blank the player is placed on (the level runs from about blank 37),
// where (keeping its facing, +x, down the lobby).
constexpr long long kPlaceBlank = 50;
constexpr float kPlaceX = 300.0f, kPlaceZ = 60.0f;
// Standing: four pictures over an idle cycle. Walking (the stick forward
// from blank 330): five pictures over a step and a half.
constexpr long long kStanding[] = {200, 235, 270, 305};
constexpr long long kWalking[] = {364, 368, 372, 376, 380, 384, 388, 392, 396, 400, 404, 408};
const char* const kPads = "plug 0 dualshock2\nnext 330\nstick 0 128 0 128 128\nnext 120\n";

// Where the arms are drawn: over the view's lower right, the weapon's dark
// metal (no colour channel above 70; the lobby's brick, tiles and floor
// are lighter) and the sleeves' dark blue, each counted, and the weapon's
// top edge (the first dark row from the middle down, the median over the
// columns across its receiver).
struct ArmsInView {
    int metal = 0, sleeve = 0;
    double row = 0;
};
ArmsInView ArmsOf(const BootPicture& p) {
    ArmsInView a;
    std::vector<int> tops;
    for (int x = 430; x < 520; x += 6) {
        for (int y = 240; y < p.height; ++y) {
            const std::uint8_t* c = p.At(x, y);
            if (std::max({c[0], c[1], c[2]}) < 70) {
                tops.push_back(y);
                break;
            }
        }
    }
    for (int y = 240; y < p.height; ++y)
        for (int x = 320; x < 520; ++x) {
            const std::uint8_t* c = p.At(x, y);
            a.metal += std::max({c[0], c[1], c[2]}) < 70;
            a.sleeve += c[2] > c[0] + 40 && c[2] > c[1] + 25;
        }
    if (!tops.empty()) {
        std::sort(tops.begin(), tops.end());
        a.row = tops[tops.size() / 2];
    }
    return a;
}

// The spread (highest less lowest) of the arms' mean row over pictures.
double Spread(const std::vector<ArmsInView>& arms) {
    double lo = 1e9, hi = -1e9;
    for (const ArmsInView& a : arms) {
        lo = std::min(lo, a.row);
        hi = std::max(hi, a.row);
    }
    return hi - lo;
}

TEST(ArmsPictures, TheArmsBreatheStandingAndBobWalking) {
    BRONDELS_SKIP_WITHOUT_DEMO_DISC();
    const std::string dir = std::string(BRONDELS_TEST_TMP) + "/arms_pictures";
    const long long last = kWalking[std::size(kWalking) - 1];
    const BootPicture lastPicture = BootSnapshot(
        dir, "3-01", last,
        [] {
            static long long blank = 0;
            ++blank;
            KeepThePlayerFromHarm();
            if (blank != kPlaceBlank) return;
            ForEachWorldPlayer([](ENTITYVEXAPlayer& p) {
                p.matrix.row[3] = MathLib::Vec4f{kPlaceX, 0.0f, kPlaceZ, 1.0f};
                p.previousPosition = MathLib::Vec3f{kPlaceX, 0.0f, kPlaceZ};
            });
        },
        kPads,
        [](platform::Settings& s) {
            for (long long f : kStanding) s.snapshotFrames.push_back({f, f});
            for (long long f : kWalking) s.snapshotFrames.push_back({f, f});
        });
    ASSERT_GT(lastPicture.width, 0);
    std::vector<ArmsInView> standing, walking;
    for (long long f : kStanding) {
        const BootPicture p = ReadBootPicture(BootSnapshotPath(dir, f));
        ASSERT_GT(p.width, 0) << f;
        standing.push_back(ArmsOf(p));
    }
    for (long long f : kWalking) {
        const BootPicture p = ReadBootPicture(BootSnapshotPath(dir, f));
        ASSERT_GT(p.width, 0) << f;
        walking.push_back(ArmsOf(p));
    }
    // The arms are drawn in each picture: the weapon's metal and the
    // sleeves in the lower right.
    for (std::size_t i = 0; i < standing.size(); ++i) {
        EXPECT_GT(standing[i].metal, 3000) << "standing, frame " << kStanding[i];
        EXPECT_GT(standing[i].sleeve, 3000) << "standing, frame " << kStanding[i];
    }
    for (std::size_t i = 0; i < walking.size(); ++i) EXPECT_GT(walking[i].metal, 3000) << "walking, frame " << kWalking[i];
    // Standing, the weapon's top rises and falls a few rows over the breath
    // (held still it would not move at all); walking, it bobs a dozen rows
    // or more at the steps (the springs alone move it a row or three).
    EXPECT_GE(Spread(standing), 2.0);
    EXPECT_LE(Spread(standing), 8.0);
    EXPECT_GE(Spread(walking), 9.0);
    EXPECT_GT(Spread(walking), 2.0 * Spread(standing));
}

} // namespace armspictures
