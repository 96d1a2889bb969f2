// The gamma manager's colour table.
#include <gtest/gtest.h>

#include <cmath>

#include "Vorn/GammaManager.h"

namespace {

std::uint32_t Entry(const Vorn::GammaManagerPlatform& g, int index) {
    return g.Table()[Vorn::CLUTIndexAdjustment(index)];
}

TEST(Gamma, IndexAdjustmentSwapsBitsThreeAndFour) {
    const struct {
        int in, out;
    } cases[] = {{8, 16}, {16, 8}, {24, 24}, {7, 7}, {0, 0}, {255, 255}, {200, 208}};
    for (const auto& c : cases) EXPECT_EQ(c.out, Vorn::CLUTIndexAdjustment(c.in)) << c.in;
}

TEST(Gamma, ResetRampAndEntries) {
    Vorn::GammaManagerPlatform g;
    EXPECT_TRUE(g.IsOutOfDate());
    g.ApplyGammaRamp(nullptr);
    EXPECT_FALSE(g.IsOutOfDate());
    EXPECT_EQ(0x80FFFFFFu, Entry(g, 255)); // white, alpha 128
    EXPECT_EQ(0x00000000u, Entry(g, 0));
    // y = x^(1/0.8) at 128.
    const auto expected = std::uint32_t(int(std::pow(128.0f / 255.0f, 1.0f / 0.8f) * 255.0f));
    EXPECT_EQ(expected, Entry(g, 128) & 0xFFu);
    EXPECT_EQ(64u, Entry(g, 128) >> 24); // 128 x 128 / 255
    // Entry 8 is stored at position 16.
    EXPECT_EQ(g.Table()[16], Entry(g, 8));
}

TEST(Gamma, OutOfDateOnlyOnChange) {
    Vorn::GammaManagerPlatform g;
    g.ApplyGammaRamp(nullptr);
    g.SetExposure(-1.0f);
    EXPECT_FALSE(g.IsOutOfDate());
    g.SetExposure(0.5f);
    EXPECT_TRUE(g.IsOutOfDate());
    g.ApplyGammaRamp(nullptr);
    g.SetExposure(-1.0f);
    EXPECT_TRUE(g.IsOutOfDate());
    g.ApplyGammaRamp(nullptr);
    g.SetAddColour(MathLib::Vec3f{0.0f, 0.0f, 0.0f});
    EXPECT_FALSE(g.IsOutOfDate());
    g.SetMultiplyColour(MathLib::Vec3f{1.0f, 0.5f, 1.0f});
    EXPECT_TRUE(g.IsOutOfDate());
}

TEST(Gamma, SettersAnswerTrueAndLookupReadsTheTableAsItStands) {
    Vorn::GammaManagerPlatform g;
    g.ApplyGammaRamp(nullptr);
    const Vorn::Colour before = g.GammaLookup(Vorn::Colour(128, 128, 128, 9));
    // Every setter answers true, whether the value changed or not.
    const bool answers[] = {g.SetExposure(-1.0f),     g.SetScale(0.5f),
                            g.SetGamma(0.8f),         g.SetNegative(0.0f),
                            g.SetColouration(1.0f),   g.SetAddColour(MathLib::Vec3f{0, 0, 0}),
                            g.SetMultiplyColour(MathLib::Vec3f{1, 1, 1}), g.SetForceCorrectGamma(true)};
    for (bool a : answers) EXPECT_TRUE(a);
    EXPECT_TRUE(g.GetForceCorrectGamma());
    // A lookup does not rebuild the table: the halved scale shows only
    // after the next ramp.
    ASSERT_TRUE(g.IsOutOfDate());
    EXPECT_EQ(before, g.GammaLookup(Vorn::Colour(128, 128, 128, 9)));
    EXPECT_TRUE(g.IsOutOfDate());
    g.ApplyGammaRamp(nullptr);
    EXPECT_GT(before.Red(), g.GammaLookup(Vorn::Colour(128, 128, 128, 9)).Red());
}

TEST(Gamma, NegativeInvertsAndBadSettingsGiveBlack) {
    Vorn::GammaManagerPlatform g;
    g.SetNegative(1.0f);
    g.ApplyGammaRamp(nullptr);
    EXPECT_EQ(0xFFFFFFu, Entry(g, 0) & 0xFFFFFFu);
    EXPECT_EQ(0u, Entry(g, 255) & 0xFFFFFFu);
    // A gamma of 0 or settings that are not numbers: no undefined
    // conversions, black entries.
    g.Reset();
    g.SetScale(std::nanf(""));
    g.ApplyGammaRamp(nullptr);
    EXPECT_EQ(0u, Entry(g, 200) & 0xFFFFFFu);
    EXPECT_EQ(Vorn::Colour(0, 0, 0, 7), g.GammaLookup(Vorn::Colour(200, 100, 50, 7)));
}

TEST(Gamma, InverseExposure) {
    Vorn::GammaManagerPlatform g;
    // With the reset ramp, the first grey level whose brightness is above
    // 0.5: the exposure reaching 0.5 there.
    g.ApplyGammaRamp(nullptr);
    int i = 0;
    while (i < 256 && float(Entry(g, i) & 0xFFu) * 3.0f / 765.0f <= 0.5f) ++i;
    const float e = g.InverseExposureFunction(0.5f, 0.5f);
    EXPECT_NEAR(std::log(0.5) / (-double(i) / 255.0), double(e), 1e-5);
    // A target below every level: i = 0 counts as 1.
    EXPECT_NEAR(std::log(0.5) / (-1.0 / 255.0), double(g.InverseExposureFunction(-1.0f, 0.5f)), 1e-3);
    // Fractions outside [0, 1): no exposure curve.
    for (float f : {1.0f, 2.0f, -0.5f, std::nanf("")}) EXPECT_EQ(-1.0f, g.InverseExposureFunction(0.5f, f)) << f;
}

} // namespace
