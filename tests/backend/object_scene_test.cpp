// Base objects drawn end to end: the renderer's push buffer through DMA,
// VIF1, the VU1 programs and the GS, with a lit crate under three coloured
// lights and a decal on it, an unlit barrel, a faded copy of the crate and
// the sky dome,
// written to a PNG and probed; and a panel object over a nearer world wall.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Vorn/DecalManager.h"
#include "Vorn/PS2/QIBFrame.h"
#include "Vorn/PS2/QIBTriangles.h"
#include "backend/baseobj.h"
#include "backend/camera.h"
#include "backend/display.h"
#include "backend/gamedata.h"
#include "backend/map.h"
#include "backend/models.h"
#include "backend/panel.h"
#include "backend/renderer.h"
#include "backend/skydome.h"
#include "backend/view.h"
#include "backend/vu/stddraw.h"
#include "platform/host/Png.h"
#include "platform/hw/Bus.h"
#include "platform/hw/Gif.h"
#include "platform/hw/Gs.h"
#include "platform/hw/Vif.h"
#include "platform/hw/Vu.h"
#include "tools/lib/MeshWriter.h"

namespace hw = platform::hw;
using MathLib::Matrix;
using MathLib::Vec4f;

namespace {

// A model of one mesh in bus memory: record, mesh record, material, packet.
struct OneMeshModel {
    OneMeshModel(const std::vector<tools::MeshVertex>& tris, bool lit) {
        const tools::Bytes packet = tools::MeshPacket(tris, lit);
        bytes = 256 + packet.size();
        block = static_cast<std::uint8_t*>(hw::BusAlloc(bytes, 64));
        std::memset(block, 0, bytes);
        std::memcpy(block + 256, packet.data(), packet.size());
        const std::uint32_t a = hw::BusAddress(block);
        m = model::At(a);
        m->SetLists(a + 144, a + 160, a + 160, a + 160);
        t = material::At(a + 176);
        t->SetColour(0x80808080u);
        t->SetFlags(material::kOpaque);
        meshrecord* r = m->Mesh(0);
        r->SetMaterial(t->Address());
        r->SetPacket(a + 256);
        r->SetProgramEntry(lit ? 24 : 16);
        r->SetBone(-1);
        r->SetLevelOfDetail(model::kNoLod);
        const auto c = tools::ShapeModel(tris, lit);
        for (int i = 0; i < 4; ++i) m->SetSphere(i, c.sphere[i]);
    }
    ~OneMeshModel() { hw::BusFree(block); }
    baseobj* Place(baseobjrootnode* root, Vec4f at) {
        auto* o = new animatedbaseobj(root);
        o->mModel = m;
        o->mBoundSphere = Vec4f{m->Sphere(0), m->Sphere(1), m->Sphere(2), m->Sphere(3)};
        o->mMatrix.row[3] = at;
        return o;
    }
    std::size_t bytes;
    std::uint8_t* block;
    model* m;
    material* t;
};

void PutVec(std::uint8_t* p, Vec4f v) { std::memcpy(p, &v, 16); }

} // namespace

TEST(ObjectScene, LitUnlitFadedAndSkyThroughTheGs) {
    gamedata* savedGame = GameData;
    gamedata game;
    Display.Init(true, true, false, 16384);
    hw::vif::Reset(1);
    hw::vu::Reset(1);
    hw::gif::Reset();
    hw::gs::Reset();
    {
        TRenderer r(32768, 16384, 4, 65536);
        r.Init(true);
        TCamera cam;
        TView view;
        view.Create(r.mDisplay, &cam);
        game.mRenderer = &r;
        game.mCamera = &cam;
        // The dome's depth is the camera's near value: one above the depth
        // the view's clear leaves (26 with this camera's draw distance).
        cam.mProjectionData.mNear = 30.0f;
        game.mFrameCount = 3;
        GameData = &game;
        r.DrawBegin(1.0f); // sends the drawing programs to VU1

        // The map's lights: red straight at the crates' front faces, green
        // from below at 0.8 of it, blue from the side (not on the fronts).
        auto* mapBlock = static_cast<std::uint8_t*>(hw::BusAlloc(512, 64));
        std::memset(mapBlock, 0, 512);
        const std::uint32_t mapAt = hw::BusAddress(mapBlock);
        TMap map(mapAt, TMap::kRecordBytes);
        map.WriteFloat(16, 0.1f);
        map.WriteFloat(20, 0.1f);
        map.WriteFloat(24, 0.1f);
        map.WriteFloat(28, 1.0f);
        map.Write32(TMap::kDirectionalLightCountAt, 3);
        map.Write32(TMap::kDirectionalLightsAt, mapAt + 272);
        const Vec4f dirs[3] = {{0, 0, -1, 0}, {0, -0.6f, -0.8f, 0}, {1, 0, 0, 0}};
        const Vec4f colours[3] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}};
        for (int i = 0; i < 3; ++i) {
            PutVec(mapBlock + 272 + 80 * i, dirs[i]);
            PutVec(mapBlock + 272 + 80 * i + 16, colours[i]);
        }
        game.mMaps[0] = mapAt;

        OneMeshModel crate(tools::BoxMesh(20, 20, 20, 0x80808080u), true);
        OneMeshModel barrel(tools::CylinderMesh(15, 25, 12, 0x80204070u), false);
        OneMeshModel sky(tools::DomeMesh(500, 3, 12, 0x80C0A080u, 0x80A05020u), false);
        baseobjrootnode root;
        crate.Place(&root, Vec4f{-40, 0, 200, 1});
        baseobj* faded = crate.Place(&root, Vec4f{40, 0, 200, 1});
        faded->mFade = 0.5f;
        barrel.Place(&root, Vec4f{0, 40, 260, 1});
        skydome dome(nullptr, sky.m);

        // The picture starts in one colour; the view clears the depth.
        constexpr std::uint32_t kClear = 0x00010203;
        for (int y = 0; y < 448; ++y)
            for (int x = 0; x < 640; ++x) hw::gs::WritePixel(0, 0, 10, x, y, kClear);
        view.Begin(&r, true);
        dome.Draw(&r, gIdentMatrix);
        root.Draw(&r, gIdentMatrix);
        // An untextured (white) decal on the crate's front face, drawn as
        // the frame draws decals after the world's objects.
        Vorn::DecalManager* savedDecals = Vorn::QIBGetDecalManager();
        {
            Vorn::DecalManager decals(Vorn::DecalManager::kRecordBytes * 2);
            Vorn::DecalManager::Decal* d = decals.MakeRoomForOneMore();
            d->material = 0;
            const MathLib::Vec3f corners[4] = {{-55, -5, 180}, {-50, -5, 180}, {-55, 5, 180}, {-50, 5, 180}};
            for (int i = 0; i < 4; ++i) d->corners[i] = corners[i];
            Vorn::QIBDrawDecals(1.0f);
        }
        Vorn::QIBRegisterDecalManager(savedDecals);
        view.End(&r);
        r.mStream.Kick();
        r.mStream.BlockUntilIdle();

        // Where a world point lands in the picture.
        const unsigned ox = 2048 - r.mDisplay->mWidth / 2 - r.mDisplay->mXOffset;
        const unsigned oy = 2064 - r.mDisplay->mHeight / 2 - r.mDisplay->mYOffset;
        auto PixelAt = [&](Vec4f p) {
            const Matrix& m = cam.mWorldToScreen;
            float h[4];
            for (int c = 0; c < 4; ++c)
                h[c] = p.x * (&m.row[0].x)[c] + p.y * (&m.row[1].x)[c] + p.z * (&m.row[2].x)[c] + (&m.row[3].x)[c];
            const int x = int(h[0] / h[3]) - int(ox), y = int(h[1] / h[3]) - int(oy);
            return hw::gs::ReadPixel(0, 0, 10, x, y);
        };
        std::vector<std::uint8_t> rgba(640 * 448 * 4);
        for (int y = 0; y < 448; ++y)
            for (int x = 0; x < 640; ++x) {
                const std::uint32_t p = hw::gs::ReadPixel(0, 0, 10, x, y);
                for (int c = 0; c < 3; ++c) rgba[(y * 640 + x) * 4 + c] = std::uint8_t(p >> (8 * c));
                rgba[(y * 640 + x) * 4 + 3] = 255;
            }
        EXPECT_TRUE(platform::WritePng(std::string(BRONDELS_TEST_TMP) + "/object_scene.png", rgba.data(), 640, 448));

        // The lit front face: light intensities 127 (red) and 127 x 0.8
        // (green) on a normal of 127, ambient 0.1 counted 127 times, times
        // the material colour 128 / 256.
        auto lit = [](float intensity) { return std::uint32_t((intensity + 127.0f * 0.1f) * 128.0f / 256.0f); };
        const std::uint32_t face = lit(127.0f) | lit(127.0f * 0.8f) << 8 | lit(0.0f) << 16;
        const std::uint32_t front = PixelAt(Vec4f{-40, 0, 180, 1});
        EXPECT_EQ(face, front & 0xFFFFFF) << std::hex << front;
        EXPECT_EQ(0x80u, front >> 24);
        // The decal wins the depth test against the face it lies on: white
        // (255 from the colour multiplier) at its alpha 0x7F over the face.
        const std::uint32_t decal = PixelAt(Vec4f{-52.5f, 0, 180, 1});
        for (int c = 0; c < 3; ++c) EXPECT_GE((decal >> (8 * c)) & 0xFF, 250u) << std::hex << decal;
        // The faded copy: the same colour at half alpha.
        const std::uint32_t fadedFront = PixelAt(Vec4f{40, 0, 180, 1});
        EXPECT_EQ(face, fadedFront & 0xFFFFFF) << std::hex << fadedFront;
        EXPECT_EQ(0x40u, fadedFront >> 24);
        // The unlit barrel: its vertex colour times the ambient word (0.1 x
        // 255 = 25) / 255.
        const std::uint32_t drum = PixelAt(Vec4f{0, 40, 245, 1});
        const std::uint32_t drumWant = (0x70u * 25 / 255) | (0x40u * 25 / 255) << 8 | (0x20u * 25 / 255) << 16;
        EXPECT_EQ(drumWant, drum & 0xFFFFFF) << std::hex << drum;
        // The sky where nothing else is, above the horizon (the dome is the
        // upper half of a sphere round the eye): no longer the starting
        // colour; below the horizon the picture keeps it.
        EXPECT_NE(kClear, PixelAt(Vec4f{-300, 150, 400, 1}) & 0xFFFFFF);
        EXPECT_EQ(kClear, PixelAt(Vec4f{-300, -150, 400, 1}) & 0xFFFFFF);
        game.mMaps[0] = 0;
        delete[] view.mBuckets;
        hw::BusFree(mapBlock);
    }
    Display.mLineRender->mClipPlanes = nullptr;
    GameData = savedGame;
    hw::vif::Reset(1);
    hw::vu::Reset(1);
    hw::gif::Reset();
    hw::gs::Reset();
}

TEST(ObjectScene, PanelObjectShowsOverANearerWorldWall) {
    // A world wall fills the middle of the picture; the panel layer then
    // draws a crate of its own there. The panel clears the depth buffer
    // first, so the crate shows although the wall's depth is the nearer,
    // and at the drawing offset of its view (the clear's own offset of 0
    // put every panel object off the picture).
    gamedata* savedGame = GameData;
    gamedata game;
    Display.Init(true, true, false, 16384);
    hw::vif::Reset(1);
    hw::vu::Reset(1);
    hw::gif::Reset();
    hw::gs::Reset();
    {
        TRenderer r(32768, 16384, 4, 65536);
        r.Init(true);
        TCamera cam;
        TView view;
        view.Create(r.mDisplay, &cam);
        game.mRenderer = &r;
        game.mCamera = &cam;
        GameData = &game;
        r.DrawBegin(1.0f);

        // Ambient 1.0 and no lights: unlit meshes keep their vertex colours.
        auto* mapBlock = static_cast<std::uint8_t*>(hw::BusAlloc(512, 64));
        std::memset(mapBlock, 0, 512);
        const std::uint32_t mapAt = hw::BusAddress(mapBlock);
        TMap map(mapAt, TMap::kRecordBytes);
        for (int at : {16, 20, 24, 28}) map.WriteFloat(at, 1.0f);
        game.mMaps[0] = mapAt;

        constexpr std::uint32_t kWall = 0x80103050u, kCrate = 0x80C08020u;
        OneMeshModel wall(tools::BoxMesh(400, 400, 0.5f, kWall), false);
        OneMeshModel crate(tools::BoxMesh(20, 20, 20, kCrate), false);
        baseobjrootnode root;
        wall.Place(&root, Vec4f{0, 0, 2.5f, 1});
        CPanel panel;
        crate.Place(panel.mPanelRoot, Vec4f{0, 0, 700, 1});

        for (int y = 0; y < 448; ++y)
            for (int x = 0; x < 640; ++x) hw::gs::WritePixel(0, 0, 10, x, y, 0);
        view.Begin(&r, true);
        root.Draw(&r, gIdentMatrix);
        view.End(&r);
        r.mStream.Kick();
        r.mStream.BlockUntilIdle();

        // Where a point lands in the picture under a camera.
        const unsigned ox = 2048 - r.mDisplay->mWidth / 2 - r.mDisplay->mXOffset;
        const unsigned oy = 2064 - r.mDisplay->mHeight / 2 - r.mDisplay->mYOffset;
        auto Pixel = [&](const TCamera& c, Vec4f p) {
            const Matrix& m = c.mWorldToScreen;
            float h[4];
            for (int k = 0; k < 4; ++k)
                h[k] = p.x * (&m.row[0].x)[k] + p.y * (&m.row[1].x)[k] + p.z * (&m.row[2].x)[k] + (&m.row[3].x)[k];
            return std::pair<int, int>{int(h[0] / h[3]) - int(ox), int(h[1] / h[3]) - int(oy)};
        };
        const int zpsm = 0x30 | (Display.mZFormat & 0xF);
        const unsigned zbp = unsigned(r.mDBuff.draw0.zbuf1.ZBP) * 32;
        const auto [wx, wy] = Pixel(cam, Vec4f{0, 0, 2, 1});
        const std::uint32_t wallDepth = hw::gs::ReadPixel(zpsm, zbp, 10, wx, wy);
        ASSERT_EQ(kWall & 0xFFFFFF, hw::gs::ReadPixel(0, 0, 10, wx, wy) & 0xFFFFFF);

        panel.Draw(&r);
        r.mStream.Kick();
        r.mStream.BlockUntilIdle();

        const auto [cx, cy] = Pixel(*panel.mPanelCamera, Vec4f{0, 0, 680, 1});
        EXPECT_EQ(kCrate & 0xFFFFFF, hw::gs::ReadPixel(0, 0, 10, cx, cy) & 0xFFFFFF) << cx << "," << cy;
        // The crate's depth there is the farther one (the test keeps nearer).
        EXPECT_LT(hw::gs::ReadPixel(zpsm, zbp, 10, cx, cy), wallDepth);
        // Beside the crate the wall stays.
        EXPECT_EQ(kWall & 0xFFFFFF, hw::gs::ReadPixel(0, 0, 10, cx + 150, cy) & 0xFFFFFF);
        game.mMaps[0] = 0;
        delete[] view.mBuckets;
        hw::BusFree(mapBlock);
    }
    Display.mLineRender->mClipPlanes = nullptr;
    GameData = savedGame;
    hw::vif::Reset(1);
    hw::vu::Reset(1);
    hw::gif::Reset();
    hw::gs::Reset();
}
