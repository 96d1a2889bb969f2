// The packed colour word and its constructors.
#include <gtest/gtest.h>

#include <cmath>

#include "Vorn/Render.h"

namespace {

TEST(Colour, ConstructorsPackTruncateAndClamp) {
    const struct {
        Vorn::Colour colour;
        std::uint32_t word;
        const char* what;
    } cases[] = {
        {Vorn::Colour(1.5f, -0.2f, 0.5f, 1.0f), 0xFFFF007Fu, "floats: clamped, 127.5 truncated"},
        {Vorn::Colour(0.999f, 0.003f, 1.0f, 0.0f), 0x00FE00FFu, "floats: truncated toward zero"},
        {Vorn::Colour(std::nanf(""), 1.0f, 1.0f, 1.0f), 0xFF00FFFFu, "a float that is not a number is 0"},
        {Vorn::Colour(300, -5, 16, 128), 0x80FF0010u, "ints clamped"},
        {Vorn::Colour(MathLib::Vec4f{0.0f, 1.0f, 0.0f, 0.5f}), 0x7F00FF00u, "Vec4f as red, green, blue, alpha"},
        {Vorn::Colour(MathLib::Vec3f{0.0f, 0.0f, 0.0f}), 0xFF000000u, "Vec3f: alpha 255"},
        {Vorn::Colour(), 0xFF000000u, "default: opaque black"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.word, c.colour.value) << c.what;
    const Vorn::Colour c(255, 51, 0, 102);
    EXPECT_EQ(255, c.Red());
    EXPECT_EQ(51, c.Green());
    EXPECT_EQ(0, c.Blue());
    EXPECT_EQ(102, c.Alpha());
    EXPECT_TRUE(c.ToVec4f() == (MathLib::Vec4f{1.0f, 0.2f, 0.0f, 0.4f}));
    EXPECT_TRUE(c.returnVec3f() == (MathLib::Vec3f{1.0f, 0.2f, 0.0f}));
    EXPECT_EQ(c, Vorn::Colour::FromWord(0x66FF3300u));
}

} // namespace
