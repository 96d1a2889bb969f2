// Vectors, constants, the sine table and the float-to-int conversion.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>

#include "Components/MathLib/MathLib"

using namespace MathLib;

namespace {
// Comparing bit patterns tells +0 from -0, which compare equal as floats.
std::uint32_t Bits(float f) {
    return std::bit_cast<std::uint32_t>(f);
}
} // namespace

TEST(MathVector, FloatToIntTruncates) {
    EXPECT_EQ(-1, FloatToInt(-1.7f));
    EXPECT_EQ(1, FloatToInt(1.7f));
    // NaN and values beyond the int range must give INT_MIN; a plain C++ cast would be undefined
    // for both.
    EXPECT_EQ(INT_MIN, FloatToInt(std::numeric_limits<float>::quiet_NaN()));
    EXPECT_EQ(INT_MIN, FloatToInt(3e9f));
}

TEST(MathVector, SineTableMatchesTheSineEverywhere) {
    EXPECT_EQ(0x40490FDBu, Bits(gPI));
    // A full turn is 8192 steps, so 10240 entries cover it plus the first quarter again.
    for (int i = 0; i < 10240; ++i) {
        const float expect =
            static_cast<float>(std::sin(static_cast<long double>(i) * 3.14159265358979323846264L / 4096));
        ASSERT_NEAR(expect, Sine_Table[static_cast<std::size_t>(i)], 1e-7f) << i;
    }
    EXPECT_EQ(0u, Bits(Sine_Table[0]));
    // Half a turn must be exactly +0 and a full turn exactly -0, which the tolerance in the loop
    // above cannot tell apart.
    EXPECT_EQ(0u, Bits(Sine_Table[4096]));
    EXPECT_EQ(0x80000000u, Bits(Sine_Table[8192]));
    EXPECT_EQ(1.0f, Sine_Table[2048]);
    EXPECT_EQ(-1.0f, Sine_Table[6144]);
    EXPECT_EQ(Sine_Table[100], Sine_Table[8192 + 100]);
}

TEST(MathVector, TableLookupDropsTheFractionAndWrapsNegativeSteps) {
    // Inputs sit between steps so that rounding in the division cannot change the index.
    // Truncation takes -2048.5 to -2048, where rounding down would give -2049.
    constexpr float kStep = (gPI + gPI) / 8192.0f;
    // Step -2048 maps to index 6144; its cosine index wraps to 0.
    EXPECT_EQ(-1.0f, TableSin(-2048.5f * kStep));
    EXPECT_EQ(0.0f, TableCos(-2048.5f * kStep));
    EXPECT_EQ(Sine_Table[10], TableSin(10.9f * kStep));
    EXPECT_EQ(1.0f, TableCos(0.0f));
    // INT_MIN, FloatToInt's answer for NaN, is a multiple of 8192, so it wraps to index 0, where
    // the sine is 0.
    EXPECT_EQ(0.0f, TableSin(std::numeric_limits<float>::quiet_NaN()));
}

TEST(MathVector, Constants) {
    // The masks are compared as integers because 0x7fffffff is a NaN as a float and would not
    // equal itself.
    auto lanes = [](Vec4f const& v, std::uint32_t(&out)[4]) { std::memcpy(out, &v, 16); };
    std::uint32_t w[4];
    lanes(Vec4f::_fabs_mask, w);
    for (auto x : w) EXPECT_EQ(0x7fffffffu, x);
    lanes(Vec4f::_fneg_mask, w);
    for (auto x : w) EXPECT_EQ(0x80000000u, x);
    for (int k = 0; k < 4; ++k) {
        lanes(Vec4f::_xyzw_eq_zero[k], w);
        for (int lane = 0; lane < 4; ++lane) EXPECT_EQ(lane == k ? 0u : 0xffffffffu, w[lane]) << k << lane;
    }
    EXPECT_EQ((Vec4f{1, 1, 1, 1}), Vec4f::_sign_sel[0]);
    // The index is read as one sign bit per lane, x lowest: 5 is binary 0101, which negates x and
    // z.
    EXPECT_EQ((Vec4f{-1, 1, -1, 1}), Vec4f::_sign_sel[5]);
    EXPECT_EQ((Vec4f{-1, -1, -1, -1}), Vec4f::_sign_sel[15]);
    EXPECT_EQ((Vec4f{3, 3, 3, 3}), Vec4f::_three);
    EXPECT_EQ((Vec4f{0.5f, 0.5f, 0.5f, 0.5f}), Vec4f::_half);
}

TEST(MathVector, FourLaneOperations) {
    // Summed x, y, z, w in order: the 1 added to 1e8 is lost before the
    // 1e8 cancels (a pairwise sum would give 2).
    EXPECT_EQ(1.0f, Dot4(Vec4f{1e8f, 1, -1e8f, 1}, Vec4f{1, 1, 1, 1}));
    // The w lane counts towards the length here, whereas the cross product below ignores w and
    // returns 0 in it.
    EXPECT_EQ(5.0f, Length4(Vec4f{0, 3, 0, 4}));
    EXPECT_EQ((Vec4f{0, 0, 1, 0}), Cross(Vec4f{1, 0, 0, 7}, Vec4f{0, 1, 0, 9}));
    EXPECT_EQ((Vec4f{1, 2, 0, 4}), Abs(Vec4f{-1, 2, -0.0f, -4}));
    EXPECT_EQ((Vec4f{1, -2, 3, -4}), Neg(Vec4f{-1, 2, -3, 4}));
    EXPECT_EQ((Vec4f{2, 4, 6, 8}), (Vec4f{1, 2, 3, 4} * 2.0f));
    EXPECT_EQ((Vec4f{3, 8, 15, 24}), (Vec4f{1, 2, 3, 4} * Vec4f{3, 4, 5, 6}));
}

TEST(MathVector, Vec3fHelpers) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE((Vec3f{0, nan, 0}).IsNan());
    EXPECT_FALSE((Vec3f{0, 1, 0}).IsNan());
    EXPECT_TRUE((Vec2f{nan, 0}).IsNan());
    EXPECT_EQ(5.0f, (Vec3f{3, 0, 4}).Magnitude());
    EXPECT_EQ((Vec3f{-1, 1, 2}), (Vec3f{1, 2, 3} - Vec3f{2, 1, 1}));
    static_assert(sizeof(Vec3f) == 12 && sizeof(Vec2f) == 8);
    static_assert(sizeof(Vec4f) == 16 && alignof(Vec4f) == 16);
}
