// Debug lines: queueing, clipping against the screen cone, projection and
// the packets they go out in.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Vorn/PS2/QIBLines.h"
#include "backend/camera.h"
#include "backend/display.h"
#include "backend/line_p.h"
#include "backend/renderer.h"
#include "backend/view.h"
#include "platform/hw/Gif.h"
#include "tests/backend/packet_words.h"

using MathLib::Vec4f;
using testpacket::Q64;

namespace {

// The default view begun on a renderer: lines clip against its screen cone.
struct LineFixture : ::testing::Test {
    void SetUp() override {
        Display.Init(true, true, false, 16384);
        r = new TRenderer(32768, 16384, 4, 65536);
        r->Init(true);
        view.Create(r->mDisplay, &cam);
        view.Begin(r, false);
    }
    void TearDown() override {
        Display.mLineRender->mClipPlanes = nullptr;
        delete[] view.mBuckets;
        delete r;
    }
    DbgLineRender& Lines() { return *Display.mLineRender; }
    void Put(Vec4f a, Vec4f b, Vec4f ca, Vec4f cb) {
        DbgLineRender& l = Lines();
        ASSERT_LT(l.mLineCount, l.mCapacity);
        l.mLines[l.mLineCount++] = DbgLine{a, ca, b, cb};
    }
    float PlaneDot(int k, const Vec4f& p) {
        const Vec4f& n = view.mScreenPlanes.mPlanes[k];
        return n.x * p.x + n.y * p.y + n.z * p.z + n.w;
    }
    TRenderer* r = nullptr;
    TCamera cam;
    TView view;
};

const Vec4f kWhite{255.0f, 255.0f, 255.0f, 128.0f};

// GIF tags of line packets (PRIM 0x09) that reach the GS on path 2.
struct LineTagCounter {
    LineTagCounter() {
        saved = platform::hw::gif::SetCapture(2, [this](const std::uint8_t* q, bool tag) {
            if (tag && ((Q64(q) >> 47) & 0x7FF) == 0x09 && (Q64(q) >> 46 & 1)) nloops.push_back(Q64(q) & 0x7FFF);
        });
    }
    ~LineTagCounter() { platform::hw::gif::SetCapture(2, saved); }
    platform::hw::gif::Capture saved;
    std::vector<std::uint64_t> nloops;
};

} // namespace

TEST(DbgLines, CapacityFromTheStoreSize) {
    struct Case { int bytes; int capacity; } cases[] = {{16384, 256}, {64000, 1000}, {64, 1}, {63, 0}, {0, 0}, {-64, 0}};
    for (const Case& c : cases) {
        DbgLineRender l(c.bytes);
        EXPECT_EQ(c.capacity, l.Capacity()) << c.bytes;
        l.Add({0, 0, 1, 1}, {1, 0, 1, 1}, kWhite);
        EXPECT_EQ(c.capacity > 0 ? 1 : 0, l.Count()) << c.bytes;
    }
}

TEST_F(LineFixture, FullStoreDropsAndRenderEmpties) {
    for (int i = 0; i < 257; ++i) Vorn::QIBDrawLine({0, 0, 100, 1}, {10, 0, 100, 1}, kWhite);
    EXPECT_EQ(256, Lines().Count());
    Lines().RenderLines(r);
    EXPECT_EQ(0, Lines().Count());
}

TEST_F(LineFixture, ThreeLinesPacket) {
    for (int i = 0; i < 3; ++i) Vorn::QIBDrawLine({0, 0, 100, 1}, {10, float(i), 100, 1}, {300, -5, 12.7f, 128});
    std::uint8_t* p = r->mStream.Cursor();
    Lines().RenderLines(r);
    ASSERT_EQ(2 + 4 * 3, (r->mStream.Cursor() - p) / 16);
    EXPECT_EQ(0x13000000u | (std::uint64_t(0x50000000u + 13) << 32), Q64(p + 8));
    const std::uint64_t tag = Q64(p + 16);
    EXPECT_EQ(6u, tag & 0x7FFF);
    EXPECT_EQ(0x09u, (tag >> 47) & 0x7FF);
    EXPECT_EQ(2u, tag >> 60);
    EXPECT_EQ(0x41u, Q64(p + 24));
    // First vertex: colour clamped to 0-255 then truncated; the point straight
    // ahead lands on the screen centre in 12.4 with 16 in the fourth word.
    std::uint32_t rgba[4], xyz[4];
    std::memcpy(rgba, p + 32, 16);
    std::memcpy(xyz, p + 48, 16);
    EXPECT_EQ(255u, rgba[0]);
    EXPECT_EQ(0u, rgba[1]);
    EXPECT_EQ(12u, rgba[2]);
    EXPECT_EQ(128u, rgba[3]);
    EXPECT_EQ(2048u * 16u, xyz[0]);
    EXPECT_EQ(2048u * 16u, xyz[1]);
    EXPECT_EQ(16u, xyz[3]);
    const Vec4f h = cam.mWorldToScreen.TransformPoint(Vec4f{0, 0, 100, 1});
    EXPECT_EQ(std::uint32_t(int(h.z * (16.0f / h.w))), xyz[2]);
}

TEST_F(LineFixture, ClippingCases) {
    const Vec4f black{0, 0, 0, 0};
    const Vec4f red{255, 0, 0, 255};
    // Left of the screen: dropped, no packet.
    Put({-500, 0, 100, 1}, {-400, 0, 100, 1}, red, red);
    std::uint8_t* p = r->mStream.Cursor();
    Lines().RenderLines(r);
    EXPECT_EQ(p, r->mStream.Cursor());
    // On the eye (the cones' apex): its projected w is 0, so the line is
    // dropped rather than divided by 0.
    Put({0, 0, 0, 1}, {0, 0, 0, 1}, red, red);
    Lines().RenderLines(r);
    EXPECT_EQ(p, r->mStream.Cursor());
    // Centre to beyond the right edge: cut on the right plane, the end's
    // colour interpolated at the cut.
    Put({0, 0, 100, 1}, {300, 0, 100, 1}, black, red);
    Lines().RenderLines(r);
    const DbgLine& cut = Lines().mLines[0];
    EXPECT_NEAR(0.0f, PlaneDot(0, cut.mEnd), 1e-3f);
    const float t = cut.mEnd.x / 300.0f;
    EXPECT_NEAR(255.0f * t, cut.mEndColour.x, 0.01f);
    EXPECT_NEAR(255.0f * t, cut.mEndColour.w, 0.01f);
    EXPECT_EQ(black, cut.mStartColour);
    EXPECT_EQ(2 + 4, (r->mStream.Cursor() - p) / 16);
    // Behind to front: the start is moved to where the line enters the cone.
    Put({0, 30, -50, 1}, {0, 0, 100, 1}, red, red);
    Lines().RenderLines(r);
    const DbgLine& entered = Lines().mLines[0];
    EXPECT_GT(entered.mStart.z, 0.0f);
    EXPECT_NEAR(0.0f, PlaneDot(3, entered.mStart), 1e-3f);
}

TEST_F(LineFixture, BeforeAnyBeginNothingIsWritten) {
    Lines().mClipPlanes = nullptr;
    Vorn::QIBDrawLine({0, 0, 100, 1}, {10, 0, 100, 1}, kWhite);
    std::uint8_t* p = r->mStream.Cursor();
    Lines().RenderLines(r);
    EXPECT_EQ(p, r->mStream.Cursor());
    EXPECT_EQ(0, Lines().Count());
}

TEST_F(LineFixture, ThousandLinesGoInFourPackets) {
    Display.Init(true, true, false, 64000);
    view.Begin(r, false);
    ASSERT_EQ(1000, Lines().Capacity());
    for (int i = 0; i < 1000; ++i) Vorn::QIBDrawLine({0, 0, 100, 1}, {10, float(i % 50), 100, 1}, kWhite);
    LineTagCounter counter;
    Lines().RenderLines(r);
    r->mStream.Kick();
    r->mStream.BlockUntilIdle();
    ASSERT_EQ(4u, counter.nloops.size());
    EXPECT_EQ(510u, counter.nloops[0]);
    EXPECT_EQ(510u, counter.nloops[2]);
    EXPECT_EQ(2u * 235u, counter.nloops[3]);
}
