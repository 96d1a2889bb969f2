// Cameras' projection, the view's packets and the frame-number bridge.
#include <gtest/gtest.h>

#include <cstring>

#include "backend/camera.h"
#include "backend/display.h"
#include "backend/renderer.h"
#include "backend/view.h"
#include "tests/backend/packet_words.h"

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
    delete[] view.mBuckets;
}

TEST(Hardware, VerticalBlankCounterAndTimeLine) {
    std::uint32_t before = VTimer;
    EXPECT_EQ(0, VFunc(0));
    EXPECT_EQ(before + 1, VTimer);
    gFrameNoHack = 41;
    EXPECT_EQ(41u, gQIB2TimeLine_bridge.GetCurrentFrameNumber());
}
