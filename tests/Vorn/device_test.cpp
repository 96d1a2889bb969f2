// The device's picture brightness and the scene settings' forwarding.
#include <gtest/gtest.h>

#include <vector>

#include "Vorn/GammaManager.h"
#include "Vorn/PS2/QIBFrame.h"
#include "Vorn/PS2/QIBHaze.h"
#include "Vorn/SceneProperties.h"
#include "Vorn/Transform.h"
#include "Vorn/Vorn.h"
#include "Vorn/VornInternal.h"
#include "backend/gamedata.h"
#include "backend/renderer.h"

namespace {

// A 32 x 32 sample of one grey, with an optional brighter left half.
std::vector<std::uint8_t> Sample(std::uint8_t grey, std::uint8_t left = 0) {
    std::vector<std::uint8_t> s(32 * 128);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            for (int k = 0; k < 3; ++k) s[std::size_t(y * 128 + x * 4 + k)] = (left && x < 16) ? left : grey;
    return s;
}

TEST(Device, BrightnessOfTheSample) {
    const std::vector<std::uint8_t> grey = Sample(100), halves = Sample(100, 200);
    const struct {
        float top, left, bottom, right;
        const std::vector<std::uint8_t>* sample;
        int expected;
    } cases[] = {
        {0, 0, 480, 640, &grey, 100},      // the whole screen
        {0, 0, 480, 320, &halves, 200},    // the left half only
        {0, 320, 480, 640, &halves, 100},  // the right half only
        {0, 0, 480, 30, &grey, -1},        // too narrow to measure
        {-150, -200, 630, 840, &grey, 100}, // past the screen: clipped
    };
    for (const auto& c : cases) {
        Vorn::Viewport v(nullptr, c.top, c.left, c.bottom, c.right, 4.0f / 3.0f);
        EXPECT_EQ(c.expected, Vorn::CalculateAveragePixelBrightness(c.sample->data(), &v))
            << c.left << " " << c.right;
    }
    Vorn::PS2Device device{Vorn::VornInitBlock()};
    EXPECT_EQ(-1, device.GetAveragePixelBrightness()); // before a frame
}

TEST(SceneSettings, ForwardToTheHaze) {
    Vorn::QIBStartBackEnd(Vorn::PlatformInitBlock(), true);
    TDepthOfHazeManager& haze = *GameData->mRenderer->mHaze;
    haze.Reset();
    Vorn::GammaManagerPlatform gamma;
    gamma.SetScale(2.0f);
    Vorn::SceneProperties scene(&gamma, nullptr);
    scene.SetGlowCutoff(0.5f);
    EXPECT_EQ(0.25f, Vorn::QIBGetGlowCutoff());
    EXPECT_EQ(0.5f, scene.GetGlowCutoff());
    // A scale of 0 or less divides by 1.
    gamma.SetScale(0.0f);
    scene.SetGlowCutoff(0.5f);
    EXPECT_EQ(0.5f, Vorn::QIBGetGlowCutoff());
    // The getter scales by the gamma scale as it stands.
    EXPECT_EQ(0.0f, scene.GetGlowCutoff());
    gamma.SetScale(4.0f);
    EXPECT_EQ(2.0f, scene.GetGlowCutoff());
    scene.SetFogColour(Vorn::Colour(10, 20, 30, 40));
    EXPECT_EQ(Vorn::Colour(10, 20, 30, 40), scene.GetFogColour());
    scene.EnableFog(true);
    EXPECT_TRUE(scene.IsFogEnabled());
    scene.SetFogParameters(5.0f, 6.0f);
    float s = 0, m = 0;
    scene.GetFogParameters(s, m);
    EXPECT_EQ(5.0f, s);
    EXPECT_EQ(6.0f, m);
    scene.EnableDepthOfFieldFar(true);
    EXPECT_TRUE(scene.IsDepthOfFieldFarEnabled());
    EXPECT_EQ(-1.0f, scene.GetAveragePixelBrightness()); // no device
    EXPECT_EQ(Vorn::Colour(0, 0, 0, 0), scene.GetAmbientColour());
    haze.Reset();
}

} // namespace
