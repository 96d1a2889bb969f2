// The post-effect module's pre-built packets and fall-off texture.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "backend/gsregs.h"
#include "backend/postfx.h"
#include "platform/ee/libgraph.h"
#include "tests/backend/packet_words.h"

namespace {

std::uint64_t Q64(const std::uint8_t* p, int byteOffset) { return testpacket::Q64(p + byteOffset); }
// Value and register of write n of a packet.
std::uint64_t Value(const std::uint8_t* packet, int n) { return Q64(packet, 32 + 16 * n); }
std::uint64_t Reg(const std::uint8_t* packet, int n) { return Q64(packet, 40 + 16 * n); }

int Find(const std::uint8_t* packet, int writes, std::uint64_t reg, int nth = 0) {
    for (int i = 0; i < writes; ++i)
        if (Reg(packet, i) == reg && nth-- == 0) return i;
    return -1;
}

} // namespace

TEST(PostFx, PacketsCarryTheirWriteCounts) {
    struct Case { const std::uint8_t* p; int writes; };
    for (Case c : {Case{postfx::Mode60Packet(0), postfx::kMode60Writes},
                   Case{postfx::Mode60Packet(1), postfx::kMode60Writes},
                   Case{postfx::Mode30Packet(), postfx::kMode30Writes}}) {
        std::uint64_t tag = Q64(c.p, 0);
        EXPECT_EQ(std::uint64_t(c.writes + 1), tag & 0xFFFF);
        EXPECT_EQ(7u, (tag >> 28) & 7); // END
        std::uint32_t vif[2];
        std::memcpy(vif, c.p + 8, 8);
        EXPECT_EQ(0x13000000u, vif[0]);
        EXPECT_EQ(0x50000000u + unsigned(c.writes + 1), vif[1]);
        EXPECT_EQ(std::uint64_t(c.writes), Q64(c.p, 16) & 0x7FFF);
        EXPECT_EQ(0xEu, Q64(c.p, 24));
    }
    // The two Mode60 copies differ only in the picture they modulate.
    int f = Find(postfx::Mode60Packet(0), postfx::kMode60Writes, gs::FRAME_2, 1);
    EXPECT_EQ(0x000A0000u, Value(postfx::Mode60Packet(0), f));
    EXPECT_EQ(0x000A0046u, Value(postfx::Mode60Packet(1), f));
}

TEST(PostFx, Mode30PatchesQuartersAndCyclesHaze) {
    postfx::ResetForTest();
    gFullScreenFx.hazeFlags = 0x2;                          // quarter 1 only
    gFullScreenFx.blur[3] = static_cast<std::uint8_t>((1.0f - 0.8f * 1.0f) * 128.0f);
    gFullScreenFx.quarter[2].solid = 0x40112233;
    DoStencilBlend(0, true, 0x5F5F5F);
    const std::uint8_t* p = postfx::Mode30Packet();
    const int n = postfx::kMode30Writes;
    EXPECT_EQ(4, postfx::HazeCounter());
    // Quarter frames: only quarter 1 carries the mask 0x0F0F0F0F.
    for (int r = 0; r < 4; ++r) {
        int i = Find(p, n, gs::FRAME_2, 1 + r);
        EXPECT_EQ(gs::Frame(210, 10, gs::PSMCT16S, r == 1 ? 0x0F0F0F0Fu : 0), Value(p, i)) << r;
    }
    // Blur 1.0 is the byte 25, the first ALPHA_2 of quarter 3.
    EXPECT_EQ(25u, gFullScreenFx.blur[3]);
    EXPECT_EQ(gs::Alpha(0, 1, 2, 1, 25), Value(p, Find(p, n, gs::ALPHA_2, 6)));
    // Quarter 2's solid overlay: colour without its factor, factor in FIX.
    EXPECT_EQ(0x112233u, Value(p, Find(p, n, gs::RGBAQ, 5)));
    EXPECT_EQ(gs::Alpha(0, 1, 2, 1, 0x40), Value(p, Find(p, n, gs::ALPHA_2, 5)));
    // Initial tint: 0x8F grey with white add 0x0F.
    EXPECT_EQ(0x0F8F8F8Fu, Value(p, Find(p, n, gs::RGBAQ, 0)));
    // The light-buffer refill carries the ambient colour in all four quarters.
    for (int r = 0; r < 4; ++r) EXPECT_EQ(0x5F5F5Fu, Value(p, Find(p, n, gs::RGBAQ, 8 + r)));
    // The masks cycle every frame even with no haze bit set.
    gFullScreenFx.hazeFlags = 0xF;
    const std::uint32_t expect[] = {0x1F1F1F1F, 0x0F0F0F0F, 0x07070707, 0x0F0F0F0F};
    for (std::uint32_t m : expect) {
        DoStencilBlend(0, true, 0);
        EXPECT_EQ(m, Value(p, Find(p, n, gs::FRAME_2, 1)) >> 32);
    }
    postfx::ResetForTest();
}

TEST(PostFx, Mode60PatchesBaseLevelAndOffset) {
    postfx::ResetForTest();
    DoStencilBlend(1, false, 0xFFFFFF);
    const std::uint8_t* p = postfx::Mode60Packet(1);
    EXPECT_EQ(0x4000u, Value(p, Find(p, postfx::kMode60Writes, gs::RGBAQ, 2)));
    EXPECT_EQ(gs::XyOffset(0x6C00, 0x7900), Value(p, Find(p, postfx::kMode60Writes, gs::XYOFFSET_2, 1)));
}

TEST(PostFx, AttenuationTexture) {
    std::vector<std::uint32_t> t(64 * 64);
    CreateAttenuationTexture(t.data(), 64);
    auto byte = [&](int row, int col) { return t[row * 64 + col] & 0xFF; };
    EXPECT_EQ(255u, byte(32, 32));
    EXPECT_EQ(0u, byte(0, 0));
    EXPECT_EQ(0u, byte(63, 63));
    EXPECT_EQ(0u, byte(0, 32));  // distance h from the centre
    EXPECT_EQ(127u, byte(32, 48)); // halfway: (1 - 0.5) x 255
    for (std::uint32_t texel : t) {
        EXPECT_EQ(0x80u, texel >> 24);
        EXPECT_EQ(texel & 0xFF, (texel >> 8) & 0xFF);
    }
}

TEST(PostFx, UploadBlockLocationAndGreyPalette) {
    UpLoadLightTexture(true);
    const std::uint8_t* b = postfx::UploadBlock();
    EXPECT_EQ(gs::BitBltBuf(13440, 2, gs::PSMCT32), Q64(b, 16));
    UpLoadLightTexture(false);
    EXPECT_EQ(gs::BitBltBuf(8000, 2, gs::PSMCT32), Q64(b, 16));
    // Palette image: quadwords 1038 on; entry i at its CSM1 slot.
    const std::uint8_t* pal = b + 16 * 1038;
    auto slot = [&](int s) { std::uint32_t v; std::memcpy(&v, pal + 4 * s, 4); return v; };
    EXPECT_EQ(0x00000000u, slot(0));
    EXPECT_EQ(0x08101010u, slot(8));  // entry 16 sits in slot 8
    EXPECT_EQ(0x05090909u, slot(17)); // entry 9 sits in slot 17
    EXPECT_EQ(0x80FFFFFFu, slot(255));
    EXPECT_EQ(gs::BitBltBuf(13572, 1, gs::PSMCT32), Q64(b, 16 * 1033));
    // Texels after the upload: centre 255.
    std::uint32_t centre;
    std::memcpy(&centre, b + 16 * 6 + 4 * (32 * 64 + 32), 4);
    EXPECT_EQ(0x80FFFFFFu, centre);
}

// ---- in pixels, through the graphics stand-in ---------------------------------------------

namespace {

void FillRect(unsigned bp, int x, int y, int w, int h, std::uint32_t rgba) {
    std::vector<std::uint32_t> px(std::size_t(w) * h, rgba);
    sceGsLoadImage li;
    sceGsSetDefLoadImage(&li, short(bp), 10, SCE_GS_PSMCT32, short(x), short(y), short(w), short(h));
    sceGsExecLoadImage(&li, px.data());
    sceGsSyncPath(0, 0);
}

// One pixel of a 640-wide buffer read back in format psm, into a whole
// quadword as the transfer writes.
template <class T> T StoredPixel(unsigned bp, int x, int y, int psm) {
    alignas(16) T v[16 / sizeof(T)] = {};
    sceGsStoreImage si;
    sceGsSetDefStoreImage(&si, short(bp), 10, short(psm), short(x), short(y), 1, 1);
    sceGsExecStoreImage(&si, v);
    return v[0];
}

std::uint32_t Pixel32(unsigned bp, int x, int y) { return StoredPixel<std::uint32_t>(bp, x, y, SCE_GS_PSMCT32); }
std::uint16_t Pixel16(unsigned bp, int x, int y) { return StoredPixel<std::uint16_t>(bp, x, y, SCE_GS_PSMCT16S); }

} // namespace

TEST(PostFxPixels, Mode30TintsEachQuarter) {
    postfx::ResetForTest();
    // The finished picture on page 0 (read as 640 x 448): one colour.
    FillRect(0, 0, 0, 640, 448, 0xFF2080C8u); // R 0xC8, G 0x80, B 0x20
    DoStencilBlend(0, true, 0x202020);
    sceGsSyncPath(0, 0);
    // A pixel whose dither offset is 0 in every quarter: (0, 1) of each.
    auto expect = [](unsigned c) { return ((c * 0x8F >> 7) + 15) >> 3; };
    const int qx[4] = {0, 320, 0, 320}, qy[4] = {0, 0, 224, 224};
    for (int r = 0; r < 4; ++r) {
        std::uint16_t p = Pixel16(210 * 32, qx[r], qy[r] + 1);
        EXPECT_EQ(expect(0xC8), p & 0x1Fu) << r;
        EXPECT_EQ(expect(0x80), (p >> 5) & 0x1Fu) << r;
        EXPECT_EQ(expect(0x20), (p >> 10) & 0x1Fu) << r;
    }
    // The light buffer holds the ambient colour.
    EXPECT_EQ(0x202020u, Pixel32(280 * 32, 100, 100) & 0xFFFFFF);
    // A solid overlay at full factor replaces quarter 3.
    gFullScreenFx.quarter[3].solid = 0x80000000u | 0x0000F8; // red 0xF8
    DoStencilBlend(0, true, 0);
    sceGsSyncPath(0, 0);
    std::uint16_t p = Pixel16(210 * 32, 320, 225);
    EXPECT_EQ(0xF8u >> 3, p & 0x1Fu);
    EXPECT_EQ(0u, (p >> 5) & 0x1Fu);
    postfx::ResetForTest();
}

TEST(PostFxPixels, Mode60HalvesThePictureFromTheSecondFrame) {
    postfx::ResetForTest();
    DoStencilBlend(0, false, 0); // the light buffer now holds green 0x40
    sceGsSyncPath(0, 0);
    FillRect(0, 0, 0, 640, 224, 0xFF40C8F0u);
    DoStencilBlend(0, false, 0);
    sceGsSyncPath(0, 0);
    std::uint32_t p = Pixel32(0, 100, 100);
    EXPECT_EQ(0xF0u / 2, p & 0xFF);
    EXPECT_EQ(0xC8u / 2, (p >> 8) & 0xFF);
    EXPECT_EQ(0x40u / 2, (p >> 16) & 0xFF);
}
