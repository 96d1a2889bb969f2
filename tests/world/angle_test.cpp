// Angle helpers across the ±pi seam: the wrapped difference, the clamp
// measured round the circle, and the turn of at most one step a frame.
#include <gtest/gtest.h>

#include "world/Angle.h"
#include "world/World.h"

namespace {

constexpr float kPi = 3.14159265f;

TEST(Angle, DifferenceWraps) {
    const struct {
        float a, b, expect;
    } cases[] = {
        {0.5f, 0.2f, 0.3f},  {3.0f, -3.0f, 6.0f - 2 * kPi}, {-3.0f, 3.0f, 2 * kPi - 6.0f},
        {10.0f, 0.0f, 10.0f - 4 * kPi}, {0.0f, 0.0f, 0.0f}, {1000.0f, 0.0f, std::remainder(1000.0f, 2 * kPi)},
    };
    for (const auto& c : cases) {
        const float d = Util::Angle::Difference(c.a, c.b);
        EXPECT_NEAR(c.expect, d, 2e-4f) << c.a << " - " << c.b;
        EXPECT_LE(d, kPi);
        EXPECT_GE(d, -kPi);
    }
}

TEST(Angle, ClampAcrossTheSeam) {
    // A range from 3.0 to -3.0 the short way round (through pi).
    EXPECT_EQ(3.1f, Util::Angle::Clamp(3.0f, 3.1f, -3.0f));
    EXPECT_EQ(-3.1f, Util::Angle::Clamp(3.0f, -3.1f, -3.0f));
    EXPECT_EQ(3.0f, Util::Angle::Clamp(3.0f, 2.5f, -3.0f));
    EXPECT_EQ(-3.0f, Util::Angle::Clamp(3.0f, -2.5f, -3.0f));
    // The body's torso pitch limits.
    EXPECT_EQ(-0.698132f, Util::Angle::Clamp(-0.698132f, -1.2f, 0.523599f));
    EXPECT_EQ(0.523599f, Util::Angle::Clamp(-0.698132f, 0.9f, 0.523599f));
    EXPECT_EQ(0.1f, Util::Angle::Clamp(-0.698132f, 0.1f, 0.523599f));
}

TEST(Angle, TowardsOneStepAFrame) {
    BrondelsWorld world;
    BrondelsWorld* saved = theWorld;
    theWorld = &world;
    world.frameStep = 0.05f; // 10 rad/s: 0.5 a frame
    EXPECT_FLOAT_EQ(0.5f, Util::Angle::Towards(2.0f, 0.0f, 10.0f));
    EXPECT_FLOAT_EQ(-0.5f, Util::Angle::Towards(-2.0f, 0.0f, 10.0f));
    EXPECT_EQ(0.3f, Util::Angle::Towards(0.3f, 0.0f, 10.0f)); // within a step: lands on it
    // The short way round the seam: from 3.0 towards -3.0 goes up through pi.
    EXPECT_FLOAT_EQ(3.1f, Util::Angle::Towards(-3.0f, 3.0f, 2.0f));
    EXPECT_EQ(-3.0f, Util::Angle::Towards(-3.0f, 3.0f, 10.0f)); // 0.28 away: there
    world.frameStep = 0.0f;
    EXPECT_EQ(0.0f, Util::Angle::Towards(2.0f, 0.0f, 10.0f));
    theWorld = saved;
}

} // namespace
