// The first-person arms seen moving on 3-01: the player, placed in the
// bank's lobby facing down its length, stands still and then walks. The
// arms are drawn in every picture; standing, they breathe (the arms rise and
// fall a little over the idle's cycle); walking, they bob at each step, more
// than they breathe. Placed there again, he changes weapon, reloads and
// throws a grenade, and the weapon is seen lowered and raised. On 8-01,
// flush against a panel, the arms are pulled back out of the view while
// the rounds' holes show where the crosshair stands. On 3-01 a first shot
// brings the rifle up from its low carry to its ready hold, clear of the
// view's middle.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "tests/common/BootSnapshot.h"
#include "tests/common/DemoDisc.h"
#include "tests/common/WorldPlayers.h"

// Under the sanitizers every frame draws the whole screen: slow there. These
// scenes are pictures of the first-person arms only; they run in the plain build.
#ifndef BRONDELS_SANITIZE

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
    // sleeves in the lower right (the weapon carried low, the sleeves at
    // the view's lower edge).
    for (std::size_t i = 0; i < standing.size(); ++i) {
        EXPECT_GT(standing[i].metal, 3000) << "standing, frame " << kStanding[i];
        EXPECT_GT(standing[i].sleeve, 1500) << "standing, frame " << kStanding[i];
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

namespace armsactions {

// The weapon's actions on 3-01, the player placed as above (the pad script's
// steps run six blanks behind the pictures' frames): triangle at 216
// changes the weapon (the rifle lowered, the pistol raised), R1 at 336
// fires a round and cross at 356 reloads (the weapon lowered while the
// magazine is changed, then raised), L1 from 526 held for a second cooks a
// grenade (the weapon lowered while the other hand throws) and its release
// at 586 throws it (the weapon raised again).
const char* const kPads = "plug 0 dualshock2\n"
                          "next 210\npress 0 triangle\nnext 4\nrelease 0 all\n"
                          "next 116\npress 0 r1\nnext 2\nrelease 0 all\n"
                          "next 18\npress 0 cross\nnext 4\nrelease 0 all\n"
                          "next 166\npress 0 l1\nnext 60\nrelease 0 all\nnext 100\n";
// The pictures: at rest before the change; the rifle on its way down and
// lowered; the swap (the arms hidden, as the change does while the new
// weapon's model is taken); the pistol rising, and at rest; the reload
// lowered at its start, middle and end, and raised after it; the cooking
// lowered; raised after the throw.
constexpr long long kRest = 205;
constexpr long long kLowering = 226, kLowered = 237;
constexpr long long kSwap = 246;
constexpr long long kRaising = 262, kPistolRest = 300;
constexpr long long kReload[] = {378, 400, 425};
constexpr long long kReloaded = 495;
constexpr long long kCooking[] = {555, 570};
constexpr long long kThrown = 630;

// The weapon in the view's right half: its dark pixels (no colour channel
// above 70; the lobby is lighter), the ammunition panel's box in the lower
// right left out, and their top row (the first row from the view's upper
// quarter down holding at least 8 of them).
struct Gun {
    int pixels = 0;
    int top = 1 << 20;
};
Gun GunOf(const BootPicture& p) {
    Gun g;
    for (int y = 112; y < p.height; ++y) {
        int row = 0;
        for (int x = 330; x < p.width; ++x) {
            if (x >= 505 && x < 590 && y >= 345) continue; // the ammunition panel
            const std::uint8_t* c = p.At(x, y);
            row += std::max({c[0], c[1], c[2]}) < 70;
        }
        g.pixels += row;
        if (row >= 8 && g.top > y) g.top = y;
    }
    return g;
}

TEST(ArmsPictures, TheWeaponLowersAndRisesAcrossAChangeAReloadAndAThrow) {
    BRONDELS_SKIP_WITHOUT_DEMO_DISC();
    const std::string dir = std::string(BRONDELS_TEST_TMP) + "/arms_actions";
    std::vector<long long> frames = {kRest, kLowering, kLowered, kSwap, kRaising, kPistolRest, kReloaded, kThrown};
    frames.insert(frames.end(), std::begin(kReload), std::end(kReload));
    frames.insert(frames.end(), std::begin(kCooking), std::end(kCooking));
    const BootPicture lastPicture = BootSnapshot(
        dir, "3-01", kThrown,
        [] {
            static long long blank = 0;
            ++blank;
            KeepThePlayerFromHarm();
            if (blank != armspictures::kPlaceBlank) return;
            ForEachWorldPlayer([](ENTITYVEXAPlayer& p) {
                p.matrix.row[3] = MathLib::Vec4f{armspictures::kPlaceX, 0.0f, armspictures::kPlaceZ, 1.0f};
                p.previousPosition = MathLib::Vec3f{armspictures::kPlaceX, 0.0f, armspictures::kPlaceZ};
            });
        },
        kPads,
        [&frames](platform::Settings& s) {
            for (long long f : frames) s.snapshotFrames.push_back({f, f});
        });
    ASSERT_GT(lastPicture.width, 0);
    auto gun = [&dir](long long f) {
        const BootPicture p = ReadBootPicture(BootSnapshotPath(dir, f));
        EXPECT_GT(p.width, 0) << f;
        const Gun g = p.width > 0 ? GunOf(p) : Gun{};
        return g;
    };
    const Gun rest = gun(kRest), lowering = gun(kLowering), lowered = gun(kLowered), swap = gun(kSwap),
              raising = gun(kRaising), pistol = gun(kPistolRest), reloaded = gun(kReloaded), thrown = gun(kThrown);
    ASSERT_GT(rest.pixels, 3000);
    // The change: the rifle goes down (its top lower in the view, step by
    // step), is hidden at the swap, and the pistol comes up from below to
    // its own rest.
    EXPECT_GT(lowering.top, rest.top + 4);
    EXPECT_GT(lowered.top, lowering.top + 4);
    EXPECT_GT(lowered.pixels, 1000) << "the lowered rifle stays in sight";
    EXPECT_LT(swap.pixels, 200);
    EXPECT_GT(raising.pixels, 1000);
    EXPECT_GT(raising.top, pistol.top + 4);
    EXPECT_GT(pistol.pixels, 3000);
    // The reload: the pistol lowered (its top well below its rest, the
    // hands in sight) through the magazine's change, then back at rest.
    for (long long f : kReload) {
        const Gun g = gun(f);
        EXPECT_GT(g.top, pistol.top + 8) << f;
        EXPECT_GT(g.pixels, 1000) << f;
    }
    EXPECT_LE(std::abs(reloaded.top - pistol.top), 4);
    // The throw: lowered while the grenade cooks, raised once it is away.
    for (long long f : kCooking) {
        const Gun g = gun(f);
        EXPECT_GT(g.top, pistol.top + 8) << f;
        EXPECT_GT(g.pixels, 1000) << f;
    }
    EXPECT_LE(std::abs(thrown.top - pistol.top), 4);
}

} // namespace armsactions

namespace armspointblank {

// Point-blank on 8-01: the player turns a little right onto the range's
// wood panel, walks into it until his body stops him (55 short), and fires
// six single rounds at it, a third of a second apart.
const char* const kPads = "plug 0 dualshock2\n"
                          "next 93\nstick 0 128 128 255 128\nnext 4\nstick 0 128 128 128 128\n"
                          "next 10\nstick 0 128 0 128 128\nnext 90\nstick 0 128 128 128 128\nnext 30\n"
                          "press 0 r1\nnext 1\nrelease 0 all\nnext 20\npress 0 r1\nnext 1\nrelease 0 all\nnext 20\n"
                          "press 0 r1\nnext 1\nrelease 0 all\nnext 20\npress 0 r1\nnext 1\nrelease 0 all\nnext 20\n"
                          "press 0 r1\nnext 1\nrelease 0 all\nnext 20\npress 0 r1\nnext 1\nrelease 0 all\nnext 40\n";
// The pictures: from afar before the walk; at the panel before the first
// round; after the sixth.
constexpr long long kAfar = 90, kAtTheWall = 215, kAfterTheRounds = 345;

// The sleeves' blue in the view's lower right, where the arms are drawn:
// blue over red by 20 and over green by 12 (in the range's dim light the
// sleeves are a dark blue; its greys, its panels and the floor hold no such
// blue).
int SleevePixels(const BootPicture& p) {
    int n = 0;
    for (int y = 260; y < p.height; ++y)
        for (int x = 330; x < p.width; ++x) {
            const std::uint8_t* c = p.At(x, y);
            if (x >= 505 && x < 590 && y >= 345) continue; // the ammunition panel
            n += c[2] >= c[0] + 20 && c[2] >= c[1] + 12;
        }
    return n;
}

// The pixels round the crosshair (its own rows and columns left out) that
// a picture shows redder than another: red over green up by more than 20,
// the wood holes' darker orange on the panel's brown.
int Redder(const BootPicture& before, const BootPicture& after) {
    int n = 0;
    for (int y = 184; y < 264; ++y)
        for (int x = 280; x < 360; ++x) {
            if ((x >= 317 && x <= 322) || (y >= 221 && y <= 226)) continue;
            const std::uint8_t *b = before.At(x, y), *a = after.At(x, y);
            n += int(a[0]) - int(a[1]) > int(b[0]) - int(b[1]) + 20;
        }
    return n;
}

// The pixels of the view's lower right (x from 400, rows from 280: the
// arms' place and the ammunition panel, below the holes round the
// crosshair) that a picture shows brighter than another by more than 150
// over the three channels: a muzzle flash drawn there lights them.
int Brighter(const BootPicture& before, const BootPicture& after) {
    int n = 0;
    for (int y = 280; y < after.height; ++y)
        for (int x = 400; x < after.width; ++x) {
            const std::uint8_t *b = before.At(x, y), *a = after.At(x, y);
            n += int(a[0]) + int(a[1]) + int(a[2]) > int(b[0]) + int(b[1]) + int(b[2]) + 150;
        }
    return n;
}

// Flush against the panel what lies under the crosshair is 55 away, and the
// weapon pulls back by 150 less that: the arms, the weapon and its muzzle
// flash go behind the eye, out of the view (no frame of the six rounds
// lights the lower right). The rounds still strike the panel where the
// crosshair stands, and their holes are seen there.
TEST(ArmsPictures, PointBlankTheArmsPullBackAndTheRoundsHolesAreSeen) {
    BRONDELS_SKIP_WITHOUT_DEMO_DISC();
    const std::string dir = std::string(BRONDELS_TEST_TMP) + "/arms_point_blank";
    const BootPicture after = BootSnapshot(
        dir, "8-01", kAfterTheRounds, [] { KeepThePlayerFromHarm(); }, kPads,
        [](platform::Settings& s) {
            for (long long f : {kAfar, kAtTheWall}) s.snapshotFrames.push_back({f, f});
            s.snapshotFrames.push_back({kAtTheWall + 1, kAfterTheRounds});
        });
    ASSERT_GT(after.width, 0);
    const BootPicture afar = ReadBootPicture(BootSnapshotPath(dir, kAfar));
    const BootPicture atTheWall = ReadBootPicture(BootSnapshotPath(dir, kAtTheWall));
    ASSERT_GT(afar.width, 0);
    ASSERT_GT(atTheWall.width, 0);
    const int sleeves = SleevePixels(afar);
    EXPECT_GT(sleeves, 1500) << "the arms in view from afar";
    EXPECT_LT(SleevePixels(atTheWall), sleeves / 100) << "the arms pulled back behind the eye";
    EXPECT_LT(SleevePixels(after), sleeves / 100);
    EXPECT_GT(Redder(atTheWall, after), 600) << "the holes round the crosshair";
    for (long long f = kAtTheWall + 1; f < kAfterTheRounds; ++f) {
        const BootPicture p = ReadBootPicture(BootSnapshotPath(dir, f));
        ASSERT_GT(p.width, 0) << f;
        EXPECT_LT(Brighter(atTheWall, p), 40) << "no flash in the view at frame " << f;
    }
}

} // namespace armspointblank

namespace armsready {

// On 3-01 from the level's start: the player stands, fires one round at
// 194 and waits. The rifle comes up from its low carry to its ready hold
// (held so for a while after a shot, and while the squad fights), and
// stays there.
const char* const kPads = "plug 0 dualshock2\nnext 194\npress 0 r1\nnext 1\nrelease 0 all\nnext 40\n";
constexpr long long kBefore = 190, kAfter = 230;

// The weapon's drawn extent right of the man in front of the player: its
// dark pixels (no colour channel above 60; the lobby and the HUD's lines
// are lighter), the ammunition panel left out, and its top row (the first
// holding at least 8 of them); and the dark pixels in the view's middle
// right of the crosshair, down to the row of the HUD's warnings under the
// target ring (x 340-430, rows 200-261).
struct Extent {
    int pixels = 0;
    int top = 1 << 20;
    int middle = 0;
};
Extent ExtentOf(const BootPicture& p) {
    Extent e;
    for (int y = 0; y < p.height; ++y) {
        int row = 0;
        for (int x = 340; x < p.width; ++x) {
            if (x >= 505 && x < 590 && y >= 345) continue; // the ammunition panel
            const std::uint8_t* c = p.At(x, y);
            const bool dark = std::max({c[0], c[1], c[2]}) < 60;
            if (x >= 370) row += dark;
            e.middle += dark && x < 430 && y >= 200 && y < 262;
        }
        e.pixels += row;
        if (row >= 8 && e.top > y) e.top = y;
    }
    return e;
}

// The rifle rises at the shot but keeps to the lower right: its top stays
// below the view's middle and nothing of it stands in the middle, so the
// crosshair, the warnings under the ring and the man in front stay in
// sight (raised as far as the low carry's model stood, it covered them).
TEST(ArmsPictures, TheFirstShotRaisesTheRifleToItsReadyHoldAtTheLowerRight) {
    BRONDELS_SKIP_WITHOUT_DEMO_DISC();
    const std::string dir = std::string(BRONDELS_TEST_TMP) + "/arms_ready";
    const BootPicture after = BootSnapshot(
        dir, "3-01", kAfter, [] { KeepThePlayerFromHarm(); }, kPads,
        [](platform::Settings& s) { s.snapshotFrames.push_back({kBefore, kBefore}); });
    ASSERT_GT(after.width, 0);
    const BootPicture before = ReadBootPicture(BootSnapshotPath(dir, kBefore));
    ASSERT_GT(before.width, 0);
    const Extent low = ExtentOf(before), ready = ExtentOf(after);
    ASSERT_GT(low.pixels, 2000) << "the rifle carried low is in sight";
    EXPECT_LT(ready.top, low.top - 10) << "the shot raises it";
    EXPECT_GT(ready.pixels, low.pixels);
    EXPECT_GT(ready.top, 240) << "its top below the view's middle";
    EXPECT_LT(ready.middle, 200) << "the view's middle clear of it";
}

} // namespace armsready

#endif // BRONDELS_SANITIZE
