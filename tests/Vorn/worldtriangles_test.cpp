// World triangles and decals drawn by the frame through the vector unit's
// clipped program, checked in video memory over the demo package's
// textures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Vorn/DecalManager.h"
#include "Vorn/PS2/QIBFrame.h"
#include "Vorn/PS2/QIBPackages.h"
#include "Vorn/PS2/QIBTriangles.h"
#include "Vorn/PrimitiveRenderer.h"
#include "Vorn/Render.h"
#include "Vorn/VornInternal.h"
#include "backend/camera.h"
#include "backend/gamedata.h"
#include "backend/gsregs.h"
#include "backend/qibobjects.h"
#include "backend/renderer.h"
#include "backend/texture.h"
#include "backend/vu/stddraw.h"
#include "core/IOPModules.h"
#include "platform/ee/libgraph.h"
#include "platform/host/Frame.h"
#include "platform/ee/sif.h"
#include "tests/core/disc_fixture.h"
#include "tests/common/DemoDisc.h"

namespace {

using MathLib::Vec3f;

// One pixel of the 640-wide PSMCT32 picture at block 0: R G B A.
std::vector<std::uint8_t> Pixel(int x, int y) {
    std::vector<std::uint8_t> out(4);
    sceGsStoreImage si;
    sceGsSetDefStoreImage(&si, 0, 10, SCE_GS_PSMCT32, short(x), short(y), 1, 1);
    sceGsExecStoreImage(&si, out.data());
    return out;
}

// Blacks the picture out: with the level's map loaded the frame does not
// clear it.
void ClearPicture() {
    static const std::vector<std::uint8_t> black(std::size_t(640) * 448 * 4, 0);
    sceGsLoadImage li;
    sceGsSetDefLoadImage(&li, 0, 10, SCE_GS_PSMCT32, 0, 0, 640, 448);
    sceGsExecLoadImage(&li, black.data());
}

class WorldCamera : public Vorn::ICamera {
public:
    Vorn::Colour GetBackgroundColour() override { return Vorn::Colour(0.0f, 0.0f, 0.0f, 1.0f); }
    int GetSceneRequest() override { return -1; }
    Vorn::IViewport* GetViewport() override { return &viewport; }
    const MathLib::Matrix& GetCameraMatrix() override { return MathLib::Matrix::_identity; }
    const MathLib::Matrix& GetViewMatrix() override { return MathLib::Matrix::_identity; }
    const MathLib::Matrix& GetPerspectiveMatrix() override { return MathLib::Matrix::_identity; }
    const Vorn::VornProjectionData& GetProjectionData() override { return projection; }

private:
    Vorn::Viewport viewport{nullptr, 0.0f, 0.0f, 480.0f, 640.0f, 4.0f / 3.0f};
    Vorn::VornProjectionData projection;
};

// The back end with the demo level's package (its textures "ground" and
// "sky"), a triangle pool and a decal ring; the bridge's registrations
// are put back afterwards.
class WorldDrawing : public ::testing::Test {
protected:
    void SetUp() override {
        BRONDELS_SKIP_WITHOUT_DEMO_DISC();
        platform::SifResetIop();
        testdisc::UseHost(testdisc::DemoHostDir());
        ASSERT_GE(LoadModule("CDARB.IRX"), 0);
        testing::internal::CaptureStdout();
        Vorn::QIBStartBackEnd(Vorn::PlatformInitBlock(), true);
        Vorn::QIBLoadQIBWad("1-01.geo.qib", 0xF00);
        layer = GameData->mLastLoadLayer;
        testing::internal::GetCapturedStdout();
        pool.packageFlags = 0xF00;
        triangles = std::make_unique<Vorn::TriangleRenderer>(64);
        decals = std::make_unique<Vorn::DecalManager>(52 * 8);
    }
    void TearDown() override {
        if (IsSkipped()) return;
        decals.reset();
        triangles.reset();
        Vorn::QIBTriRendSetInfo(savedPool);
        Vorn::QIBRegisterDecalManager(savedDecals);
        Unload();
    }
    void Unload() {
        testing::internal::CaptureStdout();
        Vorn::QIBUnloadQIBWad(static_cast<unsigned>(layer));
        while (!Vorn::IsQIBStreamManagerIdle()) platform::WaitPoint();
        testing::internal::GetCapturedStdout();
    }

    unsigned Material(const char* name) {
        return static_cast<unsigned>(triangles->FindMaterial(RsrcManager::ResourceHandle(name, &pool)));
    }
    // One world frame (flags 1 | 2 | 4 | 8, or without the world).
    void Render(bool world = true, float gamma = 1.0f) {
        ClearPicture();
        Vorn::QIBBegin(gamma, 0.0f);
        // Without the level's map the frame fills the picture with the
        // background colour, which an earlier frame may have set: black here.
        Vorn::QIBSetBackground(0);
        Vorn::VornProjectionData pd = camera.GetProjectionData();
        Vorn::QIBRender(&camera.GetCameraMatrix(), nullptr, &pd, true, world ? (1 | 2 | 4 | 8) : (1 | 2), gamma);
        Vorn::QIBEnd();
        GameData->mRenderer->DrawReset();
    }
    // A world triangle round the view's centre, 100 units ahead.
    void CentreTriangle(unsigned material, Vorn::Colour colour, float size = 40.0f) {
        triangles->BeginTriangleList(material, false);
        triangles->RegisterVertex({Vec3f{-size, -size, 100.0f}, 0.0f, 0.0f, colour});
        triangles->RegisterVertex({Vec3f{size, -size, 100.0f}, 1.0f, 0.0f, colour});
        triangles->RegisterVertex({Vec3f{0.0f, size, 100.0f}, 0.5f, 1.0f, colour});
        triangles->End();
    }
    // A decal with the fixture's triangle renderer's material of the name.
    void CentreDecal(const char* shader, float size = 30.0f, bool hidden = false) {
        const Vec3f corners[4] = {{-size, -size, 100.0f}, {size, -size, 100.0f}, {-size, size, 100.0f},
                                  {size, size, 100.0f}};
        Vorn::DecalManager::Decal* d = decals->MakeRoomForOneMore();
        d->material = Material(shader);
        for (int i = 0; i < 4; ++i) d->corners[i] = corners[i];
        d->hidden = hidden;
    }

    testdisc::KeepFileMode keep;
    RsrcManager::ResourcePool pool;
    int layer = 0;
    WorldCamera camera;
    Vorn::QIBTriInfo* savedPool = Vorn::QIBTriRendGetInfo();
    Vorn::DecalManager* savedDecals = Vorn::QIBGetDecalManager();
    std::unique_ptr<Vorn::TriangleRenderer> triangles;
    std::unique_ptr<Vorn::DecalManager> decals;
};

// The triangle's inside and a point beside it (the identity camera puts
// the triangle's base at row 175 and its apex at row 24).
constexpr int kInX = 320, kInY = 150, kOutX = 100;

// A row of pixels through the triangle and the decals.
std::vector<std::uint32_t> Row(int y, int x0, int x1) {
    std::vector<std::uint32_t> out;
    for (int x = x0; x < x1; ++x) {
        std::vector<std::uint8_t> p = Pixel(x, y);
        out.push_back(std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16);
    }
    return out;
}
std::size_t Distinct(std::vector<std::uint32_t> v) {
    std::sort(v.begin(), v.end());
    return std::size_t(std::unique(v.begin(), v.end()) - v.begin());
}

// Untextured world triangles: drawn with the colour multiplier of the gamma
// scale, not drawn with the world off, and kept in the pool either way.
TEST_F(WorldDrawing, WorldTrianglesDrawThroughTheClippedProgram) {
    const struct {
        bool world;
        float gamma;
        int redMin, redMax;
    } cases[] = {
        {true, 1.0f, 240, 255},
        {true, 2.0f, 120, 135}, // multiplier 127
        {true, -1.0f, 240, 255}, // a scale below 0 counts as 1.0
        {false, 1.0f, 0, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gamma);
        CentreTriangle(0, Vorn::Colour(1.0f, 0.0f, 0.0f, 1.0f));
        Render(c.world, c.gamma);
        const std::vector<std::uint8_t> in = Pixel(kInX, kInY);
        EXPECT_GE(in[0], c.redMin);
        EXPECT_LE(in[0], c.redMax);
        EXPECT_LT(in[1], 8); // red stays red: no channel swapped
        EXPECT_LT(in[2], 8);
        EXPECT_LT(Pixel(kOutX, kInY)[0], 8);
        EXPECT_EQ(1, triangles->info.worldCount);
        triangles->Reset();
    }
}

// Thirty triangles of one material go out in runs of at most 24, and a run
// also ends where the first vertex's colour changes: every triangle is drawn
// in its own colour.
TEST_F(WorldDrawing, RunsSplitAtTheBatchSizeAndAtColourChanges) {
    const Vorn::Colour red(1.0f, 0.0f, 0.0f, 1.0f), green(0.0f, 1.0f, 0.0f, 1.0f);
    triangles->BeginTriangleList(0, false);
    for (int i = 0; i < 30; ++i) {
        const float x0 = -60.0f + 4.0f * float(i);
        const Vorn::Colour& c = i < 10 || i >= 27 ? red : green;
        triangles->RegisterVertex({Vec3f{x0, -10.0f, 100.0f}, 0.0f, 0.0f, c});
        triangles->RegisterVertex({Vec3f{x0 + 3.0f, -10.0f, 100.0f}, 0.0f, 0.0f, c});
        triangles->RegisterVertex({Vec3f{x0 + 1.5f, 10.0f, 100.0f}, 0.0f, 0.0f, c});
    }
    triangles->End();
    ASSERT_EQ(30, triangles->info.worldCount);
    Render();
    // Row 110 crosses every triangle near its base: left to right, one
    // segment of its colour each.
    std::string segments;
    char last = '.';
    for (std::uint32_t p : Row(110, 0, 640)) {
        const char c = (p & 0xFF) > 240 && (p >> 8 & 0xFF) < 8   ? 'r'
                       : (p >> 8 & 0xFF) > 240 && (p & 0xFF) < 8 ? 'g'
                       : p == 0                                  ? '.'
                                                                 : '?';
        if (c != last && c != '.') segments += c;
        last = c;
    }
    EXPECT_EQ(std::string(10, 'r') + std::string(17, 'g') + std::string(3, 'r'), segments);
}

// A triangle far wider than the guard band is cut by the clipper: its
// visible part fills the picture's row.
TEST_F(WorldDrawing, TriangleWiderThanTheGuardBandIsClipped) {
    const Vorn::Colour green(0.0f, 1.0f, 0.0f, 1.0f);
    triangles->BeginTriangleList(0, false);
    triangles->RegisterVertex({Vec3f{-4000.0f, -4000.0f, 100.0f}, 0.0f, 0.0f, green});
    triangles->RegisterVertex({Vec3f{4000.0f, -4000.0f, 100.0f}, 0.0f, 0.0f, green});
    triangles->RegisterVertex({Vec3f{0.0f, 4000.0f, 100.0f}, 0.0f, 0.0f, green});
    triangles->End();
    Render();
    EXPECT_GE(stddraw::LastClipStats().pieces, 1u);
    int lit = 0;
    for (std::uint32_t p : Row(kInY, 0, 640)) lit += (p >> 8 & 0xFF) > 240;
    EXPECT_EQ(640, lit);
}

// An opaque surface drawn before the world, with the back end's own depth
// scale, at a distance straight ahead: it writes its depth over the whole
// view, as the map and the models do.
class DepthWall : public Vorn::IQIBRenderable {
public:
    explicit DepthWall(float distance) : distance_(distance) {}
    void Render(unsigned int) override {
        TRenderer* r = GameData->mRenderer;
        const MathLib::Matrix& m = GameData->mCamera->mWorldToScreen;
        // The point (0, 0, distance): its screen depth is z / w.
        const float z = distance_ * m.row[2].z + m.row[3].z, w = distance_ * m.row[2].w + m.row[3].w;
        const float depth = std::min(z / w, 65535.0f);
        DmaStream& s = r->mStream;
        s.Reserve(16 * 9);
        s.OpenGsPacket(7, r->mAPlusDTag);
        s.AD(gs::ZBUF_1, r->mZBuf); // depth writes on
        s.AD(gs::TEST_1, 0x517FB);
        s.AD(gs::PRIM, gs::kSprite);
        s.AD(gs::RGBAQ, gs::Rgbaq(0, 0xFF, 0, 0x80, 1.0f));
        s.AD(gs::XYZ2, gs::XyzFixed(1600 * 16, 1700 * 16, std::uint32_t(depth)));
        s.AD(gs::XYZ2, gs::XyzFixed(2500 * 16, 2400 * 16, std::uint32_t(depth)));
        s.AD(gs::TEST_1, 0x517FB);
        s.ClosePacket();
    }

private:
    float distance_;
};

// World triangles are depth-tested against what the world drew: a red
// triangle 100 units ahead is hidden by a green wall nearer than it and
// shows in front of one farther away, textured or not (a texture also masks
// the triangle's own depth writes).
TEST_F(WorldDrawing, WorldTrianglesAreHiddenBehindNearerSurfaces) {
    const unsigned ground = Material("ground");
    const struct {
        float wall;
        bool textured;
        bool hidden;
    } cases[] = {
        {60.0f, false, true},
        {60.0f, true, true},
        {99.0f, false, true},
        {150.0f, false, false},
        {150.0f, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "wall at " << c.wall << (c.textured ? ", textured" : ""));
        DepthWall wall(c.wall);
        Vorn::QIBGetPreWorldRenderableSet()->Add(&wall);
        CentreTriangle(c.textured ? ground : 0, Vorn::Colour(1.0f, 0.0f, 0.0f, 1.0f));
        Render();
        Vorn::QIBGetPreWorldRenderableSet()->Remove(&wall);
        triangles->Reset();
        const std::vector<std::uint8_t> in = Pixel(kInX, kInY);
        // The wall shows half-bright green (0x80 of full scale).
        if (c.hidden) {
            EXPECT_LT(in[0], 8);
            EXPECT_GT(in[1], 100);
        } else {
            EXPECT_GT(in[0], 40); // red, or the ground texels in red
            EXPECT_LT(in[1], 8);
        }
        EXPECT_GT(Pixel(kOutX, kInY)[1], 100); // the wall beside the triangle
    }
}

// A package texture's name gives a textured material; the frame draws its
// world and screen triangles with it. Once the package has gone the
// material draws nothing.
TEST_F(WorldDrawing, PackageTexturesDrawTexturedAndNothingOnceGone) {
    const unsigned ground = Material("ground");
    EXPECT_GE(ground, kQibFirstHandle);
    EXPECT_NE(0xFFFFFFFFu, ground);
    EXPECT_EQ(-1, triangles->FindMaterial(RsrcManager::ResourceHandle("nosuch", &pool)));
    const Vorn::Colour white(1.0f, 1.0f, 1.0f, 1.0f);
    CentreTriangle(0, white);
    Render();
    EXPECT_EQ(1u, Distinct(Row(kInY, 300, 340)));
    triangles->Reset();
    CentreTriangle(ground, white);
    Render();
    EXPECT_GT(Distinct(Row(kInY, 300, 340)), 2u);
    triangles->Reset();
    // A screen triangle with the texture.
    triangles->BeginTriangleList(ground, true);
    triangles->RegisterVertex({Vec3f{100.0f, 300.0f, 0.5f}, 0.0f, 0.0f, white});
    triangles->RegisterVertex({Vec3f{500.0f, 300.0f, 0.5f}, 1.0f, 0.0f, white});
    triangles->RegisterVertex({Vec3f{300.0f, 440.0f, 0.5f}, 0.5f, 1.0f, white});
    triangles->End();
    Render();
    EXPECT_GT(Distinct(Row(180, 250, 350)), 2u);

    triangles->Reset();

    Unload();
    EXPECT_EQ(nullptr, QibObject(ground, QibFamily::Texture));
    CentreTriangle(ground, white);
    triangles->BeginTriangleList(ground, true);
    triangles->RegisterVertex({Vec3f{100.0f, 300.0f, 0.5f}, 0.0f, 0.0f, white});
    triangles->RegisterVertex({Vec3f{500.0f, 300.0f, 0.5f}, 1.0f, 0.0f, white});
    triangles->RegisterVertex({Vec3f{300.0f, 440.0f, 0.5f}, 0.5f, 1.0f, white});
    triangles->End();
    Render();
    EXPECT_LT(Pixel(kInX, kInY)[0], 8);
    EXPECT_LT(Pixel(300, 180)[0], 8);
    EXPECT_EQ(0, triangles->info.screenCount);
}

// A texture stored flipped is drawn with u and v exchanged; the pool keeps
// its own coordinates, so drawing again (a second view) draws the same.
TEST_F(WorldDrawing, FlippedTexturesDrawWithUAndVExchanged) {
    struct FlippedTexture : TTextureBase {
        explicit FlippedTexture(TTextureBase* t) : t(t) {}
        void Select(TRenderer* r) override { t->Select(r); }
        void GetWidthHeight(unsigned* w, unsigned* h) override { t->GetWidthHeight(w, h); }
        void GetWidthHeightRaw(unsigned& w, unsigned& h) override { t->GetWidthHeightRaw(w, h); }
        bool Flipped() override { return true; }
        TTextureBase* t;
    };
    const unsigned ground = Material("ground");
    TTextureBase* groundTexture = nullptr;
    ASSERT_TRUE(Vorn::QIBMaterialTexture(ground, groundTexture));
    ASSERT_NE(nullptr, groundTexture);
    FlippedTexture flippedTexture(groundTexture);
    const std::uint32_t flipped = QibRegisterObject(&flippedTexture, QibFamily::Texture, 0, nullptr);
    const Vorn::Colour white(1.0f, 1.0f, 1.0f, 1.0f);
    const auto picture = [&](unsigned material, bool swap) {
        const float uv[3][2] = {{0.0f, 0.0f}, {1.0f, 0.25f}, {0.5f, 1.0f}};
        const float xy[3][2] = {{100.0f, 300.0f}, {500.0f, 300.0f}, {300.0f, 440.0f}};
        triangles->BeginTriangleList(material, true);
        for (int k = 0; k < 3; ++k)
            triangles->RegisterVertex(
                {Vec3f{xy[k][0], xy[k][1], 0.5f}, uv[k][swap ? 1 : 0], uv[k][swap ? 0 : 1], white});
        triangles->End();
        Render();
        std::vector<std::uint32_t> rows = Row(165, 200, 400);
        for (std::uint32_t p : Row(185, 250, 350)) rows.push_back(p);
        return rows;
    };
    const std::vector<std::uint32_t> swapped = picture(ground, true);
    EXPECT_NE(swapped, picture(ground, false));
    EXPECT_EQ(swapped, picture(flipped, false));
    const Vorn::Triangle& kept = triangles->info.triangles[std::size_t(triangles->info.capacity - 1)];
    EXPECT_EQ(1.0f, kept.v[1].u);
    EXPECT_EQ(0.25f, kept.v[1].v);
    EXPECT_EQ(swapped, picture(flipped, false));
    QibUnregisterObject(flipped);
}

// Decals are drawn grouped by texture: two "ground" decals separated by a
// "sky" one are drawn together, before it. A decal without a material, or
// hidden (a prop's mark while the prop is), draws nothing.
TEST_F(WorldDrawing, DecalsAreDrawnGroupedByTexture) {
    const auto picture = [&](std::initializer_list<const char*> shaders) {
        decals->Clear();
        for (const char* s : shaders) CentreDecal(s);
        Render();
        return Row(100, 260, 390);
    };
    const std::vector<std::uint32_t> sky = picture({"sky"});
    const std::vector<std::uint32_t> ground = picture({"ground"});
    EXPECT_GT(Distinct(sky), 1u);
    EXPECT_NE(sky, ground);
    // Blending makes the order visible.
    EXPECT_NE(picture({"ground", "sky"}), picture({"sky", "ground"}));
    EXPECT_EQ(picture({"ground", "ground", "sky"}), picture({"ground", "sky", "ground"}));
    EXPECT_NE(picture({"sky", "ground", "ground"}), picture({"ground", "sky", "ground"}));
    const std::vector<std::uint32_t> none = picture({"nosuch"});
    EXPECT_EQ(Vorn::DecalManager::kNoMaterial, decals->GetDecal(0)->material);
    EXPECT_EQ(1u, Distinct(none));
    EXPECT_EQ(0u, none[0]);
    decals->Clear();
    CentreDecal("sky", 30.0f, true);
    Render();
    EXPECT_EQ(none, Row(100, 260, 390));
}

// A quad list in the post-world set: its quads, given as loops, are drawn
// whole by the frame through the same program.
TEST_F(WorldDrawing, QuadListDrawsItsQuadsAfterTheWorld) {
    struct OneQuad : Vorn::IGeometrySource {
        bool BeginGeometry(Vorn::IPrimitiveRenderer* r, Callback) override {
            renderer = r;
            done = false;
            return true;
        }
        bool IsGeometryFinished() override { return done; }
        int GetGeometry(int, int) override {
            auto* v = static_cast<std::uint8_t*>(renderer->GetVertexStreamBuffer(0));
            const float corners[4][2] = {{-20, -20}, {20, -20}, {20, 20}, {-20, 20}}; // a loop
            for (int k = 0; k < 4; ++k) {
                const float p[5] = {corners[k][0], corners[k][1], 100.0f, 0.0f, 0.0f};
                const std::uint32_t red = 0xFFFF0000u;
                std::memcpy(v + 24 * k, p, 12);
                std::memcpy(v + 24 * k + 12, &red, 4);
                std::memcpy(v + 24 * k + 16, p + 3, 8);
            }
            done = true;
            return 1;
        }
        void EndGeometry() override {}
        Vorn::IPrimitiveRenderer* renderer = nullptr;
        bool done = false;
    } source;
    Vorn::QuadListRenderer quads(4, 0);
    quads.SetState(Vorn::DATUM_TEXTURE, 0);
    quads.SetGeometrySource(&source);
    Render();
    // The square whole: (-15, -5) and (15, 5) lie in the parts that a loop
    // sent as a strip would leave out.
    const int points[][2] = {{kInX, 75}, {kInX, 125}, {261, 109}, {375, 91}};
    for (const auto& at : points) {
        SCOPED_TRACE(at[0]);
        const std::vector<std::uint8_t> p = Pixel(at[0], at[1]);
        EXPECT_GT(p[0], 240);
        EXPECT_LT(p[1], 8);
    }
    EXPECT_LT(Pixel(kOutX, 100)[0], 8);
}

} // namespace
