// Picture probes of a killed NPC on level 1-03 (booted for development with
// the weapons scene's pad script, on the hand-driven clock): the player
// turns to the drug-gang guard ahead and shoots it in the back of the head.
// Alive, the guard's olive shirt stands in the view (frame 200); dead, its
// death clip lays the body face down on the floor (frame 400), so the shirt
// is a low strip wider than it is tall, below where the standing figure's
// waist was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/host/Settings.h"
#include "tests/common/BootSnapshot.h"
#include "tests/common/DemoDisc.h"
#include "tests/common/FreshCards.h"

// Under the sanitizers every frame draws the whole screen: slow there. This
// scene is a picture of the body only; it runs in the plain build.
#ifndef BRONDELS_SANITIZE

namespace {

constexpr long long kAlive = 200, kDead = 400;

// The rows and columns the guard's olive shirt takes in the view (left of
// the held rifle): pixels as green as they are red and much greener than
// blue, which the brick, the floor and the sky are not.
PixelSpan OliveShirt(const BootPicture& shot) {
    return SpanOf(shot, 0, 0, 360, shot.height,
                  [](const std::uint8_t* c) { return std::abs(c[0] - c[1]) < 20 && c[1] > c[2] + 50; });
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(DeadBodySnapshots, TheShotGuardLiesOnTheFloor) {
    BRONDELS_SKIP_WITHOUT_DEMO_DISC();
    const std::string dir = std::string(BRONDELS_TEST_TMP) + "/dead_body_103";
    const std::string pads = ReadText(std::string(BRONDELS_SOURCE_DIR) + "/tests/game/player/golden/shoot_103.pads");
    ASSERT_FALSE(pads.empty());
    const BootPicture dead = BootSnapshot(dir, "1-03", kDead, {}, pads, [](platform::Settings& settings) {
        UseFreshCards();
        settings.snapshotFrames = {{kAlive, kAlive}, {kDead, kDead}};
    });
    const BootPicture alive = ReadBootPicture(BootSnapshotPath(dir, kAlive));
    ASSERT_GT(alive.width, 0);
    ASSERT_GT(dead.width, 0);
    const PixelSpan standing = OliveShirt(alive), lying = OliveShirt(dead);
    ASSERT_GT(standing.pixels, 1000) << "the guard stands in view";
    ASSERT_GT(lying.pixels, 300) << "the dead guard is still in view";
    EXPECT_GT(standing.Tall(), standing.Wide()) << "standing";
    EXPECT_GT(lying.Wide(), lying.Tall()) << "lying";
    EXPECT_GT(lying.y0, (standing.y0 + standing.y1) / 2) << "on the floor, below the standing figure's middle";
    EXPECT_LT(lying.pixels * 2, standing.pixels) << "seen from above its edge, not its front";
}

} // namespace

#endif // BRONDELS_SANITIZE
