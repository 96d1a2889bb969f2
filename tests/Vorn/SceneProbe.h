// Scene tests' picture probes: the picture's pixel where a world point lands,
// the picture written out as a PNG for a look, and a fixture that draws one
// frame of what hangs under a root node through the renderer's push buffer,
// DMA, VIF1, the VU1 programs and the GS, putting every global back at the
// end.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "backend/baseobj.h"
#include "backend/camera.h"
#include "backend/display.h"
#include "backend/gamedata.h"
#include "backend/models.h"
#include "backend/renderer.h"
#include "backend/view.h"
#include "platform/host/Png.h"
#include "platform/hw/Gif.h"
#include "platform/hw/Gs.h"
#include "platform/hw/Vif.h"
#include "platform/hw/Vu.h"

namespace sceneprobe {

// The colour the fixture clears the picture to.
constexpr std::uint32_t kClear = 0x00010203;

// The picture's pixel (RGB, R lowest) where a world point lands through the
// camera's world-to-screen matrix.
inline std::uint32_t PixelAt(const TRenderer& r, const TCamera& cam, MathLib::Vec3f p) {
    const unsigned ox = 2048 - r.mDisplay->mWidth / 2 - r.mDisplay->mXOffset;
    const unsigned oy = 2064 - r.mDisplay->mHeight / 2 - r.mDisplay->mYOffset;
    const MathLib::Matrix& m = cam.mWorldToScreen;
    float h[4];
    for (int c = 0; c < 4; ++c)
        h[c] = p.x * (&m.row[0].x)[c] + p.y * (&m.row[1].x)[c] + p.z * (&m.row[2].x)[c] + (&m.row[3].x)[c];
    const int x = int(h[0] / h[3]) - int(ox), y = int(h[1] / h[3]) - int(oy);
    return platform::hw::gs::ReadPixel(0, 0, 10, x, y) & 0xFFFFFF;
}

// The 640 x 448 picture as a PNG in the tests' scratch folder.
inline void WritePicture(const char* name) {
    std::vector<std::uint8_t> rgba(640 * 448 * 4);
    for (int y = 0; y < 448; ++y)
        for (int x = 0; x < 640; ++x) {
            const std::uint32_t p = platform::hw::gs::ReadPixel(0, 0, 10, x, y);
            for (int c = 0; c < 3; ++c) rgba[(y * 640 + x) * 4 + c] = std::uint8_t(p >> (8 * c));
            rgba[(y * 640 + x) * 4 + 3] = 255;
        }
    EXPECT_TRUE(platform::WritePng(std::string(BRONDELS_TEST_TMP) + "/" + name, rgba.data(), 640, 448));
}

// The renderer, camera and view of a frame, and the game data that objects
// link under; the game data is put back and the units reset at the end.
struct RootScene : ::testing::Test {
    void SetUp() override {
        savedGame = GameData;
        Display.Init(true, true, false, 16384);
        ResetUnits();
        r = new TRenderer(32768, 16384, 4, 65536);
        r->Init(true);
        view.Create(r->mDisplay, &cam);
        game.mRenderer = r;
        game.mCamera = &cam;
        game.mRootNode = &root;
        game.mFrameCount = 3;
        GameData = &game;
        r->DrawBegin(1.0f); // sends the drawing programs to VU1
    }
    void TearDown() override {
        delete r;
        delete[] view.mBuckets;
        Display.mLineRender->mClipPlanes = nullptr;
        GameData = savedGame;
        ResetUnits();
    }
    static void ResetUnits() {
        platform::hw::vif::Reset(1);
        platform::hw::vu::Reset(1);
        platform::hw::gif::Reset();
        platform::hw::gs::Reset();
    }

    // One frame of the world: what hangs under the root node, over the
    // clear colour.
    void Frame() {
        for (int y = 0; y < 448; ++y)
            for (int x = 0; x < 640; ++x) platform::hw::gs::WritePixel(0, 0, 10, x, y, kClear);
        view.Begin(r, true);
        root.Draw(r, gIdentMatrix);
        view.End(r);
        r->mStream.Kick();
        r->mStream.BlockUntilIdle();
    }
    std::uint32_t PixelAt(MathLib::Vec3f p) const { return sceneprobe::PixelAt(*r, cam, p); }

    gamedata* savedGame = nullptr;
    gamedata game;
    TRenderer* r = nullptr;
    TCamera cam;
    TView view;
    baseobjrootnode root; // declared before a test's objects: they unlink first
};

} // namespace sceneprobe
