// Boundary, interpolation, bit counting and RANGE.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Components/Algorithms/Boundary"
#include "Components/Algorithms/CountBits.h"
#include "Components/Algorithms/Interpolate"
#include "Components/Algorithms/Range.h"
#include "Components/MathLib/vector.h"

// Checks the argument order (low, value, high) and which argument wins at the edges.
TEST(Algorithms, ClampMinMax) {
    EXPECT_EQ(255, Algorithms::Clamp(0, 300, 255));
    EXPECT_EQ(0, Algorithms::Clamp(0, -5, 255));
    EXPECT_EQ(7, Algorithms::Clamp(0, 7, 255));
    EXPECT_EQ(10, Algorithms::Clamp(10, 5, 0)); // low above high: low wins below it
    // Equal values: min gives the second argument, max the first.
    EXPECT_TRUE(std::signbit(Algorithms::min(0.0f, -0.0f)));
    // 0.0f and -0.0f compare equal, so only the sign bit shows which one came back.
    EXPECT_FALSE(std::signbit(Algorithms::max(0.0f, -0.0f)));
    EXPECT_EQ(1, Algorithms::min(1, 2));
    EXPECT_EQ(2, Algorithms::max(1, 2));
}

TEST(Algorithms, LinearInterpolateIsNotClamped) {
    const MathLib::Vec3f a{0, 2, 4}, b{2, 4, 8};
    // At 1.5 the result runs past b: 0 + 1.5 * 2 = 3, 2 + 1.5 * 2 = 5, 4 + 1.5 * 4 = 10.
    const MathLib::Vec3f r = Algorithms::LinearInterpolate(a, b, 1.5f);
    EXPECT_EQ((MathLib::Vec3f{3, 5, 10}), r);
    EXPECT_FLOAT_EQ(2.5f, Algorithms::LinearInterpolate(2.0f, 3.0f, 0.5f));
}

TEST(Algorithms, CountBits) {
    // 8 + 1 + 1 set bits. Where char is signed, 0xff and 0x80 are negative, so sign extension
    // would add bits.
    char bytes[] = {static_cast<char>(0xff), 0x01, static_cast<char>(0x80)};
    EXPECT_EQ(10, Algorithms::CountBits(bytes, 3));
    EXPECT_EQ(0, Algorithms::CountBits(bytes, 0));
}

TEST(Algorithms, Range) {
    // Every ordered comparison with NaN is false, yet the result must still be a bound, here the
    // low one.
    EXPECT_EQ(-75.0f, RANGE(-75.0f, std::numeric_limits<float>::quiet_NaN(), 75.0f));
    EXPECT_EQ(75.0f, RANGE(-75.0f, 100.0f, 75.0f));
    EXPECT_EQ(3L, RANGE(-5L, 3L, 10L));
    EXPECT_EQ(-5L, RANGE(-5L, -9L, 10L));
    EXPECT_EQ(10L, RANGE(-5L, 90L, 10L));
}
