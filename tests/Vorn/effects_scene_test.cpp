// Trail and cloth effects drawn in a frame: their back-end objects go
// through the renderer's push buffer, DMA, VIF1, the VU1 programs and the
// GS; pixel probes where they hang and where they do not.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Vorn/ZUVCloth.h"
#include "Vorn/ZUVStratTrail.h"
#include "backend/memorymanager.h"
#include "backend/models.h"
#include "platform/hw/Bus.h"
#include "tests/Vorn/SceneProbe.h"

namespace hw = platform::hw;
using MathLib::Matrix;
using MathLib::Vec3f;
using MathLib::Vec4f;

namespace {

using sceneprobe::kClear;

// Effects link their objects under the fixture's game data.
using EffectScene = sceneprobe::RootScene;

std::uint8_t Channel(std::uint32_t rgb, int c) { return std::uint8_t(rgb >> (8 * c)); }

TEST_F(EffectScene, TrailAndClothShowWhereTheyHangAndNowhereElse) {
    // A red trail whose head rose from (40, 0) to (40, 40) at depth 200; its
    // side axis is 50 long, so the head is 2 x 0.2 x 50 = 20 wide.
    Vorn::ZUVStratTrailPlatSpec trail;
    Matrix side = Matrix::_identity;
    side.row[0] = Vec4f{50, 0, 0, 0};
    trail.SetMatrix(side);
    trail.SetColour(Vorn::Colour(0x80, 0, 0, 0x80));
    trail.SetNumPoints(8);
    trail.SetInitialPos({40, 0, 200});
    for (int i = 0; i < 3; ++i) trail.SetNewPos({40, 40, 200});

    // A green cloth of 10 x 8 points, 5 apart, pinned at its top corners,
    // left of the middle.
    Vorn::ZUVClothPlatSpec cloth;
    const Vec3f origin{-100, 40, 200};
    cloth.Initialize(origin, 10, 8, 5.0f);
    cloth.SetColour(Vorn::Colour(0, 0x80, 0, 0x80));
    cloth.SetWindVelocity({0, 0, 0});
    cloth.SetLeftBasePoint(origin);
    cloth.SetRightBasePoint(origin + Vec3f{45, 0, 0});
    cloth.Update();

    Frame();
    sceneprobe::WritePicture("effects_scene.png");

    struct Probe {
        const char* what;
        Vec3f at;
        int channel; // the channel that must lead, or -1: the clear colour
    };
    const Probe probes[] = {
        {"trail head", {40, 37, 200}, 0},
        {"trail near its middle", {40, 32, 200}, 0},
        {"beside the trail's head", {58, 38, 200}, -1},
        {"above the trail's head", {40, 50, 200}, -1},
        {"cloth middle", {-77, 22, 200}, 1},
        {"cloth near a pinned corner", {-98, 38, 200}, 1},
        {"below the cloth", {-77, -20, 200}, -1},
        {"between cloth and trail", {0, 20, 200}, -1},
    };
    for (const Probe& p : probes) {
        const std::uint32_t px = PixelAt(p.at);
        if (p.channel < 0) {
            EXPECT_EQ(kClear, px) << p.what << std::hex << " " << px;
        } else {
            EXPECT_NE(kClear, px) << p.what;
            for (int c = 0; c < 3; ++c) {
                if (c == p.channel) continue;
                EXPECT_GT(Channel(px, p.channel), Channel(px, c)) << p.what << std::hex << " " << px;
            }
        }
    }

    // Hidden effects draw nothing; shown again, they are back.
    trail.Enable(false);
    cloth.Enable(false);
    Frame();
    for (const Probe& p : probes) EXPECT_EQ(kClear, PixelAt(p.at)) << p.what << " (hidden)";
    trail.Enable(true);
    cloth.Enable(true);
    Frame();
    EXPECT_NE(kClear, PixelAt(probes[0].at));
    EXPECT_NE(kClear, PixelAt(probes[4].at));
}

TEST_F(EffectScene, StripPacketsFollowTheEffectsAndComeFromTheDynamicHeap) {
    // With the back end's dynamic heap up, the objects' records and packets
    // are taken from it and given back when the effects go.
    TDynamicMemoryManager* savedHeap = manager;
    void* memory = hw::BusAlloc(1 << 16, 64);
    manager = TDynamicMemoryManager::Create(memory, 1 << 16);
    ASSERT_NE(nullptr, manager);
    {
        Vorn::ZUVStratTrailPlatSpec trail;
        Vorn::ZUVClothPlatSpec cloth;
        cloth.Initialize({0, 0, 0}, 4, 3, 2.0f);
        EXPECT_EQ(manager, TDynamicMemoryManager::HeapHolding(trail.object.Material()));
        EXPECT_EQ(manager, TDynamicMemoryManager::HeapHolding(cloth.object.Material()));
        // Both objects hang under the game data's root node.
        int linked = 0;
        for (baseobj* o = root.mFirstChild; o; o = o->mNextSibling) ++linked;
        EXPECT_EQ(2, linked);

        // The trail's packet holds the strip's positions and colours.
        trail.SetColour(Vorn::Colour(0x10, 0x20, 0x30, 0x40));
        trail.SetNumPoints(8);
        trail.SetInitialPos({1, 2, 3});
        trail.SetNewPos({5, 2, 3});
        for (int k = 0; k < Vorn::TrailStrip::kVertices; ++k) {
            EXPECT_TRUE(trail.object.Position(0, k) == trail.strip.positions[k]) << k;
            EXPECT_EQ(0x80302010u, trail.object.ColourWord(0, k)) << k;
        }
        EXPECT_EQ(0x4Cu, trail.object.Primitive());

        // The cloth: three strips of six vertices, untextured until a shader
        // is found; a name that finds nothing leaves it untextured.
        cloth.object.Object()->mFlags = 0;
        cloth.Update();
        EXPECT_TRUE(cloth.object.Position(2, 5) == cloth.grid[3][2].position);
        // The sheet fell: its lights are picked again at the next draw.
        EXPECT_NE(0, cloth.object.Object()->mFlags & baseobj::kChanged);
        EXPECT_TRUE(cloth.object.Position(0, 0) == cloth.grid[0][0].position);
        EXPECT_EQ(0x4Cu, cloth.object.Primitive());
        cloth.SetShader("no such texture", 0);
        EXPECT_EQ(0x4Cu, cloth.object.Primitive());
        EXPECT_EQ(0u, cloth.object.Material()->Texture());

        // A second Initialize replaces the object: still one per effect.
        cloth.Initialize({0, 0, 0}, 16, 16, 1.0f);
        linked = 0;
        for (baseobj* o = root.mFirstChild; o; o = o->mNextSibling) ++linked;
        EXPECT_EQ(2, linked);
    }
    EXPECT_EQ(nullptr, root.mFirstChild);
    manager->Destroy();
    manager = savedHeap;
    hw::BusFree(memory);
}

} // namespace
