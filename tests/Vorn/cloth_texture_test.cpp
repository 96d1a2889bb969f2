// A cloth drawn with a texture of the demo level's package: the shader's
// name finds the package's texture, and the sheet's pixels change from the
// plain material colour to the texture's.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "Vorn/PS2/QIBFrame.h"
#include "Vorn/PS2/QIBPackages.h"
#include "Vorn/Vorn.h"
#include "Vorn/ZUVCloth.h"
#include "backend/baseobj.h"
#include "backend/camera.h"
#include "backend/display.h"
#include "backend/gamedata.h"
#include "backend/models.h"
#include "backend/renderer.h"
#include "backend/view.h"
#include "core/IOPModules.h"
#include "platform/ee/sif.h"
#include "platform/hw/Gs.h"
#include "tests/Vorn/PackageModels.h"
#include "tests/core/disc_fixture.h"
#include "tests/common/DemoDisc.h"

using MathLib::Matrix;
using MathLib::Vec3f;

namespace hw = platform::hw;

namespace {

constexpr std::uint32_t kClear = 0x00010203;

class ClothTexture : public ::testing::Test {
protected:
    void SetUp() override {
        BRONDELS_SKIP_WITHOUT_DEMO_DISC();
        ASSERT_TRUE(packagetest::StartDemoBackEnd());
        ASSERT_NE(nullptr, GameData);
        r = GameData->mRenderer;
        ASSERT_NE(nullptr, r);
        view.Create(r->mDisplay, &cam);
    }
    void TearDown() override {
        if (IsSkipped()) return;
        delete[] view.mBuckets;
        packagetest::UnloadDemoPackage();
    }

    // One frame of what hangs under the game data's root node.
    void Frame() {
        for (int y = 0; y < 448; ++y)
            for (int x = 0; x < 640; ++x) hw::gs::WritePixel(0, 0, 10, x, y, kClear);
        view.Begin(r, true);
        GameData->mRootNode->Draw(r, gIdentMatrix);
        view.End(r);
        r->mStream.Kick();
        r->mStream.BlockUntilIdle();
        r->DrawReset();
    }

    // The picture's pixel where a world point lands.
    std::uint32_t PixelAt(Vec3f p) const {
        const unsigned ox = 2048 - r->mDisplay->mWidth / 2 - r->mDisplay->mXOffset;
        const unsigned oy = 2064 - r->mDisplay->mHeight / 2 - r->mDisplay->mYOffset;
        const Matrix& m = cam.mWorldToScreen;
        float h[4];
        for (int c = 0; c < 4; ++c)
            h[c] = p.x * (&m.row[0].x)[c] + p.y * (&m.row[1].x)[c] + p.z * (&m.row[2].x)[c] + (&m.row[3].x)[c];
        const int x = int(h[0] / h[3]) - int(ox), y = int(h[1] / h[3]) - int(oy);
        return hw::gs::ReadPixel(0, 0, 10, x, y) & 0xFFFFFF;
    }

    testdisc::KeepFileMode keep;
    TRenderer* r = nullptr;
    TCamera cam;
    TView view;
};

TEST_F(ClothTexture, DemoTextureReplacesThePlainColour) {
    ASSERT_NE(nullptr, Vorn::QIBFindTexture("ground", 0xF00));
    Vorn::ZUVClothPlatSpec cloth;
    const Vec3f origin{-60, 50, 200};
    cloth.Initialize(origin, 8, 8, 15.0f);
    cloth.SetColour(Vorn::Colour(0x80, 0x80, 0x80, 0x80));
    cloth.SetWindVelocity({0, 0, 0});
    cloth.SetLeftBasePoint(origin);
    cloth.SetRightBasePoint(origin + Vec3f{105, 0, 0});
    cloth.Update();
    ASSERT_NE(nullptr, cloth.object.Object());

    const Vec3f probes[] = {{-40, 20, 200}, {0, 0, 200}, {30, -20, 200}};
    Frame();
    std::uint32_t plain[3];
    for (int i = 0; i < 3; ++i) {
        plain[i] = PixelAt(probes[i]);
        EXPECT_NE(kClear, plain[i]) << "plain cloth, probe " << i;
    }

    cloth.SetShader("ground", 0xF00);
    EXPECT_NE(0u, cloth.object.Material()->Texture());
    Frame();
    int changed = 0;
    std::uint32_t textured[3];
    for (int i = 0; i < 3; ++i) {
        textured[i] = PixelAt(probes[i]);
        EXPECT_NE(kClear, textured[i]) << "textured cloth, probe " << i;
        changed += textured[i] != plain[i] ? 1 : 0;
    }
    EXPECT_GE(changed, 2) << "the texture shows on the sheet";
    // Different places of the sheet show different texels (the coordinates
    // run across it), where the plain sheet is one colour.
    EXPECT_TRUE(textured[0] != textured[1] || textured[1] != textured[2]);
    // Beside the sheet the clear colour stays.
    EXPECT_EQ(kClear, PixelAt({150, 20, 200}));

    // No texture again: the plain colour is back.
    cloth.SetShader(nullptr, 0);
    EXPECT_EQ(0u, cloth.object.Material()->Texture());
    Frame();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(plain[i], PixelAt(probes[i])) << "plain again, probe " << i;
}

} // namespace
