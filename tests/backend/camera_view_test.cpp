// Cameras' projection, the view's packets and the frame-number bridge.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "backend/camera.h"
#include "backend/display.h"
#include "backend/dmaport.h"
#include "backend/map.h"
#include "backend/vu1setup.h"
#include "backend/renderer.h"
#include "backend/view.h"
#include "tests/backend/packet_words.h"

using MathLib::Vec4f;
using testpacket::Q64;

TEST(Camera, SetupWithSixteenBitZ) {
    Display.Init(true, true, false, 16384);
    TCamera c;
    c.Setup();
    EXPECT_FLOAT_EQ(1110.0f, c.mProjectionData.mFar);
    EXPECT_NEAR(387.979f, c.mProjection.row[0].x, 0.001f);
    EXPECT_NEAR(-193.990f, c.mProjection.row[1].y, 0.001f);
    EXPECT_NEAR(2048.0f, c.mProjection.row[2].x, 0.001f);
    EXPECT_NEAR(-59.0938f, c.mProjection.row[2].z, 0.001f);
    EXPECT_NEAR(65594.1f, c.mProjection.row[3].z, 0.1f);
    // Depth of points straight ahead: z x row 2 + row 3, divided by w.
    auto depth = [&](float z) { return (z * c.mProjection.row[2].z + c.mProjection.row[3].z) / z; };
    EXPECT_NEAR(65535.0f, depth(1.0f), 0.5f);
    EXPECT_NEAR(22.9f, depth(800.0f), 0.05f);
    EXPECT_NEAR(0.0f, depth(1110.0f), 0.05f);
}

TEST(View, PacketsAndClearDepth) {
    Display.Init(true, true, false, 16384);
    TRenderer r(32768, 16384, 4, 65536);
    r.Init(true);
    TCamera cam;
    TView view;
    view.Create(r.mDisplay, &cam);
    EXPECT_EQ(256, view.mBucketsEnd - view.mBuckets);
    // End with empty buckets: only the ALPHA_1 packet.
    std::uint8_t* p = r.mStream.Cursor();
    view.End(&r);
    EXPECT_EQ(3, (r.mStream.Cursor() - p) / 16);
    EXPECT_EQ(0x13000000u | (std::uint64_t(0x50000002u) << 32), Q64(p + 8));
    EXPECT_EQ(0x0000008000000044ull, Q64(p + 32));
    // Begin with the clear flag: display packet, matrix upload, then the
    // three clear packets; the sprite's depth is 22 + 4.
    p = r.mStream.Cursor();
    view.Begin(&r, true);
    std::uint8_t* clear = p + 16 * 9 + 16 * 5; // after TDisplay::Select and TView::Select
    EXPECT_EQ(0x00000000400A0118ull, Q64(clear + 32));
    std::uint32_t xyz[4];
    std::memcpy(xyz, clear + 48 + 16 * 6, 16); // first XYZ2 of the sprite
    EXPECT_EQ(26u, xyz[2]);
    EXPECT_EQ((2048u - 320u) * 16u, xyz[0]);
    EXPECT_EQ(&cam, r.mView.mCamera); // the renderer's copy is refreshed
    Display.mLineRender->mClipPlanes = nullptr;
    delete[] view.mBuckets;
}

TEST(Hardware, VerticalBlankCounterAndTimeLine) {
    std::uint32_t before = VTimer;
    EXPECT_EQ(0, VFunc(0));
    EXPECT_EQ(before + 1, VTimer);
    gFrameNoHack = 41;
    EXPECT_EQ(41u, gQIB2TimeLine_bridge.GetCurrentFrameNumber());
}

// ---- depth bias, view cones, classification and buckets -------------------------

namespace {

// The renderer's camera as subsystem 6 hands it over: near 25, far 50000,
// depth scaled to 65535, perspective.
TCamera GameCamera() {
    TCamera c;
    CreatePerspectiveMatrix(&c, c.mProjection, 1.0f, 10.0f / 7.0f, 25.0f, 50000.0f);
    TransformPerspectiveMatrix(c.mProjection, -1.0f);
    c.mProjectionData = {25.0f, 50000.0f, 0.0f, 1.0f, 1, 0};
    c.Update();
    return c;
}

float DepthAt(const TCamera& c, float z) { return (z * c.mProjection.row[2].z + c.mProjection.row[3].z) / z; }

void ExpectSameMatrix(const MathLib::Matrix& a, const MathLib::Matrix& b, float tolerance) {
    for (int r = 0; r < 4; ++r) {
        const float* x = &a.row[r].x;
        const float* y = &b.row[r].x;
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(x[c], y[c], tolerance * (1.0f + std::fabs(y[c]))) << r << "," << c;
    }
}

// A renderer with the default view bound to the screen buffer set.
struct ViewFixture : ::testing::Test {
    void SetUp() override {
        Display.Init(true, true, false, 16384);
        r = new TRenderer(32768, 16384, 4, 65536);
        r->Init(true);
        view.Create(r->mDisplay, &cam);
    }
    void TearDown() override {
        Display.mLineRender->mClipPlanes = nullptr;
        delete[] view.mBuckets;
        delete r;
    }
    TRenderer* r = nullptr;
    TCamera cam;
    TView view;
};

} // namespace

TEST(Camera, OrthographicAndFullDepthDistance) {
    Display.Init(true, true, false, 16384);
    TCamera c;
    c.mUseOrthographic = 1.0f;
    c.Setup();
    const Vec4f p = c.mProjection.TransformPoint(Vec4f{320.0f, 224.0f, 1.0f, 1.0f});
    EXPECT_NEAR(2368.0f, p.x / p.w, 1e-3f);
    EXPECT_NEAR(1936.0f, p.y / p.w, 1e-3f);
    TCamera d;
    CreatePerspectiveMatrix(&d, d.mProjection, 1.0f, 1.0f, 1.0f, 1110.0f);
    TransformPerspectiveMatrix(d.mProjection, 100.0f);
    EXPECT_NEAR(65535.0f, DepthAt(d, 100.0f), 0.01f);
}

TEST(Camera, ZPrecAndZeroBias) {
    Display.Init(true, true, false, 16384);
    TCamera c = GameCamera();
    EXPECT_NEAR(-0.00038f, c.ZPrec(16, 50000.0f, 25.0f, 25.0f), 0.00001f);
    // A 32-bit buffer's step: 2^32 is formed without overflow; the step is
    // below single precision's resolution at 25 units.
    const float step32 = c.ZPrec(32, 50000.0f, 25.0f, 25.0f);
    EXPECT_TRUE(std::isfinite(step32));
    EXPECT_LT(std::fabs(step32), 0.00001f);
    const MathLib::Matrix before = c.mProjection;
    c.RecalcForZBias(nullptr, 0);
    ExpectSameMatrix(c.mProjection, before, 1e-5f);
}

TEST(Camera, BiasMovesDepthByOneStepAndBadBiasLeavesItUnbiased) {
    Display.Init(true, true, false, 16384);
    TCamera c = GameCamera();
    const MathLib::Matrix before = c.mProjection;
    const float d0 = DepthAt(c, 100.0f);
    c.RecalcForZBias(nullptr, 1);
    EXPECT_NEAR(1.0f, std::fabs(DepthAt(c, 100.0f) - d0), 0.05f);
    // x, y and w columns stay.
    EXPECT_EQ(before.row[0].x, c.mProjection.row[0].x);
    EXPECT_EQ(before.row[2].w, c.mProjection.row[2].w);
    c.RecalcForZBias(nullptr, 0);
    ExpectSameMatrix(c.mProjection, before, 1e-5f);
    // A bias that pushes the near plane through the eye is not applied.
    c.RecalcForZBias(nullptr, -100000);
    ExpectSameMatrix(c.mProjection, before, 1e-5f);
}

TEST(Camera, SetupCameraBiasRebuildsOnlyTheDepthColumn) {
    Display.Init(true, true, false, 16384);
    TCamera c;
    c.Setup();
    c.Update();
    const MathLib::Matrix before = c.mProjection;
    c.RecalcForZBias(nullptr, 0);
    ExpectSameMatrix(c.mProjection, before, 1e-4f);
    c.RecalcForZBias(nullptr, 2);
    EXPECT_EQ(before.row[0].x, c.mProjection.row[0].x); // not transformed twice
    EXPECT_EQ(before.row[2].x, c.mProjection.row[2].x);
    EXPECT_NE(before.row[3].z, c.mProjection.row[3].z);
}

TEST_F(ViewFixture, ConeAnglesOfTheDefaultCamera) {
    view.Begin(r, false);
    // Identity placement: the viewing direction is +z; a plane through the
    // eye at angle a to it has an inward normal with z = sin a.
    auto angle = [](const viewplanes& p, int k) { return std::asin(p.mPlanes[k].z) * 180.0f / 3.14159265f; };
    EXPECT_EQ(4, view.mScreenPlanes.mCount);
    EXPECT_EQ(0xF, view.mScreenCone.mClipMask);
    struct Case { const viewplanes* planes; int plane; float degrees; } cases[] = {
        {&view.mScreenPlanes, 0, 39.5f}, {&view.mScreenPlanes, 1, 39.5f}, {&view.mScreenPlanes, 2, 30.0f},
        {&view.mScreenPlanes, 3, 30.0f}, {&view.mGuardPlanes, 0, 78.6f}, {&view.mGuardPlanes, 1, 78.6f},
        {&view.mGuardPlanes, 2, 73.9f},  {&view.mGuardPlanes, 3, 73.9f},
    };
    for (const Case& k : cases) EXPECT_NEAR(k.degrees, angle(*k.planes, k.plane), 0.1f) << k.plane;
    for (const viewplanes* p : {&view.mScreenPlanes, &view.mGuardPlanes})
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(0.0f, p->mPlanes[k].w, 1e-3f); // through the eye
    EXPECT_EQ(&view.mScreenPlanes, Display.mLineRender->mClipPlanes);
}

TEST_F(ViewFixture, ClassifySpheres) {
    cam.mCameraMatrix.row[3] = MathLib::Vec4f{10.0f, 20.0f, 30.0f, 1.0f}; // planes in world space
    view.Begin(r, false);
    const MathLib::Vec4f eye{10.0f, 20.0f, 30.0f, 0.0f};
    const MathLib::Vec4f& right = view.mScreenPlanes.mPlanes[0];
    // A point on the right plane 100 ahead, then moved out along the normal.
    MathLib::Vec4f onRight{0.0f, 20.0f, 130.0f, 0.0f};
    onRight.x = -(right.y * onRight.y + right.z * onRight.z + right.w) / right.x;
    auto outside = [&](float by, float radius) {
        return MathLib::Vec4f{onRight.x - right.x * by, onRight.y - right.y * by, onRight.z - right.z * by, radius};
    };
    struct Case { const char* what; MathLib::Vec4f sphere; int screen; int guard; } cases[] = {
        {"100 ahead", {10.0f, 20.0f, 130.0f, 1.0f}, 2, 2},
        {"0.5 outside right", outside(0.5f, 1.0f), 1, -1},
        {"2 outside right", outside(2.0f, 1.0f), 0, -1},
        {"100 behind", {10.0f, 20.0f, -70.0f, 10.0f}, 0, 0},
    };
    (void)eye;
    for (const Case& c : cases) {
        EXPECT_EQ(c.screen, view.mScreenCone.Classify(c.sphere)) << c.what;
        if (c.guard >= 0) {
            EXPECT_EQ(c.guard, view.mGuardCone.Classify(c.sphere)) << c.what;
        }
    }
    // Without the mask bit a crossing sphere counts as inside.
    viewconecomponents unmasked = view.mScreenCone;
    unmasked.mClipMask = 0;
    EXPECT_EQ(2, unmasked.Classify(outside(0.5f, 1.0f)));
}

TEST_F(ViewFixture, BucketsAndTheEndWalk) {
    view.Begin(r, false);
    EXPECT_FLOAT_EQ(255.0f / 1900.0f, view.mBucketScale);
    struct Case { float depth, radius; long bucket; } cases[] = {
        {0.0f, 0.0f, 0}, {-0.5f, 0.0f, 0}, {1890.0f, 0.0f, 253}, {1901.0f, 0.0f, 255}, {1881.0f, 20.0f, 255},
        {1908.0f, 0.0f, -1}, {-20.0f, 0.0f, -1}, {std::nanf(""), 0.0f, -1}, {1e30f, 0.0f, -1},
    };
    for (const Case& c : cases) {
        delayeddraw** b = view.BucketFor(c.depth, c.radius);
        if (c.bucket < 0) {
            EXPECT_EQ(nullptr, b) << c.depth;
        } else {
            EXPECT_EQ(view.mBuckets + c.bucket, b) << c.depth;
        }
    }
    // End walks the buckets from the last to the first.
    delayeddraw records[3];
    view.mBuckets[0] = &records[0];
    view.mBuckets[7] = &records[1];
    view.mBuckets[255] = &records[2];
    static std::vector<delayeddraw*> seen;
    seen.clear();
    TRenderer::DrawLaterObserver saved = TRenderer::sDrawLaterObserver;
    TRenderer::sDrawLaterObserver = [](delayeddraw* head) { seen.push_back(head); };
    view.End(r);
    TRenderer::sDrawLaterObserver = saved;
    ASSERT_EQ(3u, seen.size());
    EXPECT_EQ(&records[2], seen[0]);
    EXPECT_EQ(&records[1], seen[1]);
    EXPECT_EQ(&records[0], seen[2]);
    // The next Begin empties the table.
    view.Begin(r, false);
    EXPECT_EQ(nullptr, view.mBuckets[7]);
}

TEST_F(ViewFixture, BadDistanceAndSingularProjection) {
    view.Begin(r, false);
    const viewplanes good = view.mScreenPlanes;
    cam.mDistance = std::nanf("");
    view.Begin(r, false);
    EXPECT_FLOAT_EQ(800.0f, view.mDrawDistance);
    EXPECT_FLOAT_EQ(255.0f / 1900.0f, view.mBucketScale);
    cam.mDistance = 800.0f;
    cam.mProjection = MathLib::Matrix::_zero;
    view.Begin(r, false);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(good.mPlanes[k], view.mScreenPlanes.mPlanes[k]);
}

TEST(View, ClearTargetsByDisplayMode) {
    struct Case { bool accumulation, frameMode; std::uint64_t target; bool depthOnly; } cases[] = {
        {true, true, 0x00000000400A0118ull, false},  // the light buffer, 640 x 448
        {false, true, 0x00000000400A00B4ull, false}, // the light buffer, 640 x 224
        {false, false, 0, true},                     // field mode: the drawing buffer, depth only
    };
    for (const Case& c : cases) {
        Display.Init(c.accumulation, c.frameMode, false, 16384);
        TRenderer r(32768, 16384, 4, 65536);
        r.Init(c.frameMode);
        r.DrawBegin(1.0f);
        TCamera cam;
        TView view;
        view.Create(r.mDisplay, &cam);
        std::uint8_t* p = r.mStream.Cursor();
        view.Begin(&r, true);
        std::uint8_t* clear = p + 16 * 9 + 16 * 5;
        const std::uint64_t frame1 = Q64(clear + 32);
        if (c.depthOnly) {
            EXPECT_EQ(r.mFrame | (std::uint64_t(0xFFFFFFFFu) << 32), frame1);
        } else {
            EXPECT_EQ(c.target, frame1);
        }
        // Packet 3 (after packet 1's 3 quadwords and packet 2's 7) restores the
        // frame's drawing buffer.
        EXPECT_EQ(r.mFrame, Q64(clear + 16 * 10 + 16 * 3 + 32)) << c.frameMode;
        Display.mLineRender->mClipPlanes = nullptr;
        delete[] view.mBuckets;
    }
}

TEST_F(ViewFixture, ClassifyPlacedMapModels) {
    view.Begin(r, false);
    // A model record in bus memory: its bounding sphere's radius is at byte 12.
    auto* model = static_cast<float*>(dmaport::AllocBus(16));
    model[0] = model[1] = model[2] = 0.0f;
    model[3] = 10.0f;
    const std::uint32_t address = std::uint32_t(dmaport::BusAddress(model));
    struct Case { std::int32_t x, y, z; std::uint32_t model; int result; } cases[] = {
        {0, 0, 100 * 256, address, 2},        // straight ahead
        {0, 0, -100 * 256, address, 0},       // behind the eye
        {0, 58 * 256, 100 * 256, address, 1}, // across the top edge (every plane counts)
        {0, 0, 100 * 256, 0, 0},              // no model: not drawn
    };
    for (const Case& c : cases) {
        const TMapModel placed{c.x, c.y, c.z, -1, 0, c.model};
        EXPECT_EQ(c.result, view.mScreenCone.Classify(&placed)) << c.y << "," << c.z;
    }
    dmaport::FreeBus(model);
}

TEST(Vu1Blocks, DrawingAndFogBlocksCarryTheirSignatures) {
    struct Case { const Vu1SetupBlock* block; std::uint64_t signature; } cases[] = {
        {&Vu1Setup(), kStddrawSignature},
        {&Vu1FogSetup(), kStdfogdrawSignature},
    };
    for (const Case& c : cases) {
        std::uint64_t sig;
        std::memcpy(&sig, c.block->data + 8, 8);
        EXPECT_EQ(c.signature, sig);
        std::uint32_t mpg;
        std::memcpy(&mpg, c.block->data + 4, 4);
        EXPECT_EQ(0x4A000000u, mpg); // 256 pairs at micro address 0
    }
}
