// Level 8-01 booted for development (`-map 8-01 -worldvariable
// PlayerInvulnerable=1`) with the tracer pad script (tracer_801.pads), on
// the hand-driven clock (1/60 s a frame): the developer menu's weapon page
// steps the rifle's ammunition to MAGNUM TRACER, and the player fires four
// single rounds at the range's north wall. Two rounds in three are magnum
// rounds, which leave no tracer; the third (27 rounds left) is a magnum
// tracer round, whose streak runs from the rifle's muzzle to the crosshair,
// where it strikes: the columns between the crosshair and the flash hold
// that streak on its picture alone. A fifth round, into the hanging sign's
// board, leaves its hole there, at the crosshair, where the board was bare.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tests/GameEntities/Props801Boot.h"
#include "tests/common/BootSnapshot.h"
#include "tests/common/DemoDisc.h"
#include "tests/common/SceneRun.h"

namespace tracer801 {

// The short run (sanitizers) stops after the four rounds at the wall.
constexpr long long kFrames = kProps801Short ? 600 : 700;
constexpr const char* kPads = "tracer_801.pads";

// The four rounds' pictures (each three frames after its "shot" line, as
// the rounds drawn in the range scene), the third the tracer round's.
struct Round {
    long long picture; // 0: none (the fifth's sparks off the sign lie in the strip)
    int left;    // the rounds left after it
    bool tracer; // a magnum tracer round
};
constexpr Round kRounds[] = {{491, 29, false}, {522, 28, false}, {553, 27, true}, {584, 26, false}, {0, 25, false}};
constexpr std::size_t kWallRounds = 4;
// The sign's board at the crosshair before the fifth round strikes it and
// after.
constexpr long long kSignBare = 664, kSignHoled = 690;

TEST(Tracer801PadsChild, Boot) {
    RunProps801Child();
}

// The crosshair's centre; the rifle's muzzle flash lies right of x 376 on
// every round's picture, so the columns between them show the round's own
// streak alone.
constexpr int kCrossX = 320, kCrossY = 223, kStripX0 = 322, kStripX1 = 376;

// The streak in the strip between the crosshair and the flash: pixels of
// the round's pale yellow (red and green both at least 200, blue 25 or more
// under them, as the guard's tracer in the range scene; the wall, the
// panels and the rifle have none), the columns that hold any, and the rows
// they span in the columns nearest the crosshair and in the whole strip.
struct Streak {
    int pixels = 0, columns = 0, nearY0 = 448, nearY1 = -1, y0 = 448, y1 = -1, x0 = 640;
};
Streak ReadStreak(const BootPicture& p) {
    Streak s;
    for (int x = kStripX0; x < kStripX1; ++x) {
        bool any = false;
        for (int y = 150; y < 300; ++y) {
            const std::uint8_t* c = p.At(x, y);
            const int low = std::min(c[0], c[1]);
            if (low < 200 || c[2] + 25 > low) continue;
            any = true;
            ++s.pixels;
            s.x0 = std::min(s.x0, x);
            s.y0 = std::min(s.y0, y), s.y1 = std::max(s.y1, y);
            if (x < kStripX0 + 8) s.nearY0 = std::min(s.nearY0, y), s.nearY1 = std::max(s.nearY1, y);
        }
        s.columns += any;
    }
    return s;
}

// The metal hole's pixels round the crosshair: bluish grey (blue 12 or more
// over red, red under 128) among the board's pale grey, whose blue is at
// most its red; the crosshair's white arms have neither.
int HolePixels(const BootPicture& p) {
    int n = 0;
    for (int y = kCrossY - 12; y < kCrossY + 12; ++y)
        for (int x = kCrossX - 12; x < kCrossX + 12; ++x) {
            const std::uint8_t* c = p.At(x, y);
            n += c[0] < 128 && c[2] >= c[0] + 12;
        }
    return n;
}

TEST(Tracer801Pads, TheThirdMagnumTracerRoundStreaksAndTheFifthHolesTheSign) {
    BRONDELS_SKIP_WITHOUT_DEMO_DISC();
    Props801Run run;
    run.pads = kPads;
    run.frames = kFrames;
    run.channels = {"props", "player", "flow"};
    const std::string shots = std::string(BRONDELS_TEST_TMP_ROOT) + "/tracer_801";
    if (!kProps801Short) {
        run.shotsDir = shots;
        for (const Round& r : kRounds)
            if (r.picture) run.shots.push_back(r.picture);
        run.shots.push_back(kSignBare);
        run.shots.push_back(kSignHoled);
    }
    const SceneRunCheck command(!kProps801Short); // the README's command (tests/e2e/scene_runs.txt)
    const std::string all = Props801Lines("Tracer801PadsChild.Boot", run);
    ASSERT_FALSE(all.empty());
    EXPECT_NE(std::string::npos, all.find("flow: developer menu: Upgrade Ammo MAGNUM TRACER"));
    // The player's rounds in order: each shot's rounds left, and the kind
    // of the bullet it fired (2 magnum, 3 magnum tracer).
    std::vector<int> left, kinds;
    std::stringstream in(KeepProps801Lines(all, {"props: bullet ", "player: "}));
    for (std::string line; std::getline(in, line);) {
        const size_t shot = line.find(" shot (weapon 23, ");
        if (shot != std::string::npos) left.push_back(std::atoi(line.c_str() + shot + 18));
        const size_t kind = line.find(": weapon 23 kind ");
        if (kind != std::string::npos && line.find(" firer 4 ") != std::string::npos)
            kinds.push_back(std::atoi(line.c_str() + kind + 17));
    }
    const std::size_t rounds = kProps801Short ? kWallRounds : std::size(kRounds);
    ASSERT_EQ(rounds, left.size()) << all;
    ASSERT_EQ(rounds, kinds.size()) << all;
    for (size_t i = 0; i < rounds; ++i) {
        EXPECT_EQ(kRounds[i].left, left[i]) << "round " << i;
        EXPECT_EQ(kRounds[i].tracer ? 3 : 2, kinds[i]) << "round " << i;
    }
    if (kProps801Short) return;
    for (const Round& r : kRounds) {
        if (!r.picture) continue;
        SCOPED_TRACE(r.picture);
        const BootPicture p = ReadBootPicture(BootSnapshotPath(shots, r.picture));
        ASSERT_EQ(640, p.width);
        const Streak s = ReadStreak(p);
        if (!r.tracer) {
            EXPECT_LE(s.pixels, 2) << "a magnum round leaves no streak";
            continue;
        }
        // A streak all across the strip, reaching the crosshair at its row,
        // and no wider than a tracer's bands (the muzzle below and right of
        // the crosshair: it widens towards the flash).
        EXPECT_GE(s.columns, kStripX1 - kStripX0 - 2);
        EXPECT_LE(s.x0, kCrossX + 4);
        EXPECT_LE(s.nearY0, kCrossY + 2) << s.nearY0 << "-" << s.nearY1;
        EXPECT_GE(s.nearY1, kCrossY - 2) << s.nearY0 << "-" << s.nearY1;
        EXPECT_LE(s.nearY1 - s.nearY0, 16);
        EXPECT_GE(s.y0, kCrossY - 10) << s.y0 << "-" << s.y1;
        EXPECT_LE(s.y1, kCrossY + 45) << s.y0 << "-" << s.y1;
        EXPECT_GE(s.pixels, 200);
    }
    // The fifth round strikes the sign (an entity), taking the metal's hole
    // and sparks, and its hole shows on the board.
    EXPECT_NE(std::string::npos, all.find("firer 4 hits surface 2 at (")) << all;
    EXPECT_NE(std::string::npos, all.find(", decal Fx\\bullet-holes\\metal_1.shader, sound none, sparks (")) << all;
    const BootPicture bare = ReadBootPicture(BootSnapshotPath(shots, kSignBare));
    const BootPicture holed = ReadBootPicture(BootSnapshotPath(shots, kSignHoled));
    ASSERT_EQ(640, bare.width);
    ASSERT_EQ(640, holed.width);
    EXPECT_EQ(0, HolePixels(bare));
    EXPECT_GE(HolePixels(holed), 30);
}

} // namespace tracer801
