// The GS stand-in: video-memory layouts, transfers and the rasteriser, on
// hand-built packets with hand-computed pixels.
#include <cstdio>
#include <limits>
#include <random>
#include <set>
#include <string>

#include "platform/ee/libgraph.h"
#include "platform/hw/GsRecord.h"
#include "platform/host/Frame.h"
#include "tests/platform/gfx_fixture.h"

using namespace gfxtest;

namespace {

struct Fmt {
    int psm, pw, ph, bits;
};
const Fmt kFormats[] = {{0, 64, 32, 32}, {1, 64, 32, 24}, {2, 64, 64, 16}, {10, 64, 64, 16},
                        {19, 128, 64, 8}, {20, 128, 128, 4}, {27, 64, 32, 8}, {36, 64, 32, 4},
                        {44, 64, 32, 4}, {48, 64, 32, 32}, {49, 64, 32, 24}, {50, 64, 64, 16},
                        {58, 64, 64, 16}};

TEST_F(Gfx, LayoutsPlacePixelsWhereThePublishedArrangementDoes) {
    // (format, x, y) -> byte address in a one-page-wide buffer at block 0.
    struct Case {
        int psm, x, y;
        std::uint32_t addr;
    } cases[] = {
        {0, 0, 0, 0},     {0, 1, 0, 4},     {0, 2, 0, 16},  {0, 0, 1, 8},     {0, 0, 2, 64},
        {0, 8, 0, 256},   {0, 0, 8, 512},   {0, 16, 0, 1024}, {48, 0, 0, 24 * 256}, {2, 8, 0, 2},
        {2, 16, 0, 512},  {2, 0, 8, 256},   {10, 32, 0, 16 * 256}, {50, 0, 0, 24 * 256},
        {19, 1, 0, 4},    {19, 8, 0, 2},    {19, 0, 2, 33}, {19, 4, 2, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hw::gs::PixelAddress(c.psm, 0, 1, c.x, c.y), c.addr) << c.psm << " " << c.x << "," << c.y;
    // 4-bit: nibble addresses.
    EXPECT_EQ(hw::gs::PixelAddress(20, 0, 2, 1, 0), 8u);
    EXPECT_EQ(hw::gs::PixelAddress(20, 0, 2, 8, 0), 2u);
    EXPECT_EQ(hw::gs::PixelAddress(20, 0, 2, 0, 2), 65u);
}

TEST_F(Gfx, EveryFormatFillsItsPageWithoutOverlap) {
    for (const Fmt& f : kFormats) {
        if (f.psm == 27 || f.psm == 36 || f.psm == 44 || f.bits == 24) continue; // share words with others
        std::set<std::uint32_t> seen;
        int bw = f.pw / 64;
        for (int y = 0; y < f.ph; ++y)
            for (int x = 0; x < f.pw; ++x) {
                std::uint32_t a = hw::gs::PixelAddress(f.psm, 0, bw, x, y);
                std::uint32_t unit = f.bits == 4 ? a : a / (f.bits / 8);
                EXPECT_TRUE(seen.insert(unit).second) << f.psm;
                EXPECT_LT(f.bits == 4 ? a / 2 : a, 8192u) << f.psm;
            }
    }
}

TEST_F(Gfx, Ct32SeenAsCt16IsTwoPixelsEightColumnsApartTwiceAsTall) {
    // Every 32-bit pixel of a 64 x 32 page is two 16-bit pixels of the same
    // page seen 64 x 64: x and x + 8 in the same row.
    std::set<std::uint32_t> words32, words16;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x) words32.insert(hw::gs::PixelAddress(0, 0, 1, x, y));
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            std::uint32_t a = hw::gs::PixelAddress(2, 0, 1, x, y);
            if (x % 16 < 8) {
                EXPECT_EQ(a % 4, 0u);
                EXPECT_EQ(hw::gs::PixelAddress(2, 0, 1, x + 8, y), a + 2);
                words16.insert(a);
            }
        }
    EXPECT_EQ(words16, words32);
    hw::gs::WritePixel(0, 0, 1, 0, 0, 0x12345678);
    EXPECT_EQ(Px(0, 0, 2), 0x5678u);
    EXPECT_EQ(Px(8, 0, 2), 0x1234u);
}

TEST_F(Gfx, EveryFormatRoundTripsThroughTransfersBothWays) {
    std::mt19937 rng(7);
    for (const Fmt& f : kFormats) {
        hw::gs::Reset();
        int w = 40, h = 24;
        std::size_t bytes = std::size_t(w) * h * f.bits / 8;
        std::vector<std::uint8_t> in(bytes), out(bytes, 0xEE);
        for (auto& b : in) b = static_cast<std::uint8_t>(rng());
        sceGsLoadImage li;
        sceGsSetDefLoadImage(&li, 64, 2, f.psm, 3, 5, w, h);
        ASSERT_EQ(sceGsExecLoadImage(&li, in.data()), 0);
        sceGsStoreImage si;
        sceGsSetDefStoreImage(&si, 64, 2, f.psm, 3, 5, w, h);
        ASSERT_EQ(sceGsExecStoreImage(&si, out.data()), 0);
        EXPECT_EQ(in, out) << "format " << f.psm;
        // Read by the host in two pieces: the second goes on where the first
        // stopped, and nothing is left after them.
        hw::gs::WriteReg(0x50, 64u | 2u << 16 | std::uint64_t(f.psm) << 24); // BITBLTBUF
        hw::gs::WriteReg(0x51, 3u | 5u << 16);                               // TRXPOS
        hw::gs::WriteReg(0x52, std::uint64_t(w) | std::uint64_t(h) << 32);   // TRXREG
        hw::gs::WriteReg(0x53, 1);                                           // TRXDIR: local to host
        std::vector<std::uint8_t> parts(bytes + 8, 0xEE);
        const std::size_t first = bytes / 3;
        EXPECT_EQ(hw::gs::ReadImage(parts.data(), first), first);
        EXPECT_EQ(hw::gs::ReadImage(parts.data() + first, bytes + 8 - first), bytes - first);
        EXPECT_EQ(hw::gs::ReadImage(parts.data(), 8), 0u);
        parts.resize(bytes);
        EXPECT_EQ(parts, in) << "format " << f.psm;
    }
}

// Image data in every format lands on the same bytes through the block
// paths as through the plain per-pixel path: aligned and unaligned corners
// and sizes, wrap at the right edge, data cut at random points.
TEST_F(Gfx, TransfersMatchThePlainPathOnSeededRectangles) {
    std::mt19937 rng(11);
    auto R = [&](int n) { return static_cast<int>(rng() % std::uint32_t(n)); };
    std::vector<std::uint8_t> start(hw::gs::kVramBytes);
    for (auto& b : start) b = static_cast<std::uint8_t>(rng());
    for (int c = 0; c < 60; ++c) {
        const Fmt& f = kFormats[std::size_t(c) % std::size(kFormats)];
        const bool aligned = c % 3 != 0;
        int x0 = aligned ? 16 * R(8) : R(100), y0 = aligned ? 8 * R(4) : R(40);
        int w = aligned ? 16 * (1 + R(6)) : 1 + R(90), h = aligned ? 8 * (1 + R(3)) : 1 + R(30);
        if (c % 10 == 4) x0 = 2048 - 32; // wraps at the right edge
        const int bw = 1 + R(4);
        const std::uint32_t bp = std::uint32_t(R(400)) * 32;
        std::vector<std::uint8_t> data((std::size_t(w) * h * f.bits + 7) / 8 + 16);
        for (auto& b : data) b = static_cast<std::uint8_t>(rng());
        std::vector<std::size_t> cuts;
        for (std::size_t at = 0; at < data.size();) {
            at += std::size_t(R(3) == 0 ? 1 + R(40) : 8 * (1 + R(600)));
            cuts.push_back(std::min(at, data.size()));
        }
        // Plain, then the block paths with 16- and 32-byte moves.
        std::vector<std::uint8_t> vram[3];
        for (int pass = 0; pass < 3; ++pass) {
            hw::gs::UsePlainPaths(pass == 0);
            hw::gs::LimitVectorBytes(8 << pass);
            std::copy(start.begin(), start.end(), hw::gs::Vram());
            hw::gs::WriteReg(0x50, Bitbltbuf(0, 0, 0, int(bp), bw, f.psm));
            hw::gs::WriteReg(0x51, Trxpos(0, 0, x0, y0));
            hw::gs::WriteReg(0x52, Trxreg(w, h));
            hw::gs::WriteReg(0x53, 0);
            std::size_t from = 0;
            for (std::size_t to : cuts) {
                hw::gs::WriteImage(data.data() + from, to - from);
                from = to;
            }
            vram[pass].assign(hw::gs::Vram(), hw::gs::Vram() + hw::gs::kVramBytes);
        }
        hw::gs::UsePlainPaths(false);
        hw::gs::LimitVectorBytes(32);
        for (int pass = 1; pass < 3; ++pass)
            EXPECT_TRUE(vram[0] == vram[pass]) << "pass " << pass << " case " << c << " format " << f.psm << " at " << x0
                                               << "," << y0 << " size " << w << "x" << h;
    }
}

// Whole transfers sent in one piece (a movie macroblock, a texture of whole
// blocks) land on the same bytes as through the plain path: aligned and
// unaligned corners, odd sizes, a narrow buffer the rectangle overhangs, the
// right-edge wrap, data one pixel short of the rectangle or longer than it.
TEST_F(Gfx, WholeTransfersInOnePieceMatchThePlainPath) {
    struct Case {
        int psm, x0, y0, w, h, bw;
        int extra; // bytes more (or fewer) than the rectangle takes
    };
    const Case cases[] = {
        {0, 16, 32, 16, 16, 1, 0},     {0, 48, 432, 16, 16, 1, 0},    {0, 80, 32, 64, 48, 12, 0},
        {48, 8, 8, 8, 8, 2, 0},        {0, 4, 16, 16, 16, 1, 0},      {0, 16, 3, 16, 16, 1, 0},
        {0, 16, 16, 17, 9, 2, 0},      {0, 8, 8, 15, 16, 2, 0},       {0, 0, 0, 64, 16, 1, 0},
        {0, 48, 0, 32, 8, 1, 0},       {0, 2048 - 16, 8, 32, 16, 4, 0}, {0, 16, 16, 16, 16, 1, -4},
        {0, 16, 16, 16, 16, 1, 36},    {1, 16, 16, 16, 16, 1, 0},     {49, 8, 8, 24, 8, 2, 0},
        {2, 16, 16, 16, 16, 1, 0},     {10, 32, 8, 48, 24, 2, 0},     {50, 16, 16, 16, 16, 1, 0},
    };
    std::mt19937 rng(5);
    std::vector<std::uint8_t> start(hw::gs::kVramBytes);
    for (auto& b : start) b = static_cast<std::uint8_t>(rng());
    for (const Case& c : cases) {
        const int bytesPerPixel = c.psm == 1 || c.psm == 49 ? 3 : c.psm == 0 || c.psm == 48 ? 4 : 2;
        std::vector<std::uint8_t> data(std::size_t(c.w) * c.h * bytesPerPixel + std::size_t(std::max(c.extra, 0)) -
                                       std::size_t(std::max(-c.extra, 0)));
        for (auto& b : data) b = static_cast<std::uint8_t>(rng());
        std::vector<std::uint8_t> vram[3];
        for (int pass = 0; pass < 3; ++pass) {
            hw::gs::UsePlainPaths(pass == 0);
            hw::gs::LimitVectorBytes(8 << pass);
            std::copy(start.begin(), start.end(), hw::gs::Vram());
            hw::gs::WriteReg(0x50, Bitbltbuf(0, 0, 0, 3 * 32, c.bw, c.psm));
            hw::gs::WriteReg(0x51, Trxpos(0, 0, c.x0, c.y0));
            hw::gs::WriteReg(0x52, Trxreg(c.w, c.h));
            hw::gs::WriteReg(0x53, 0);
            hw::gs::WriteImage(data.data(), data.size());
            if (c.extra < 0) hw::gs::WriteImage(data.data(), -c.extra); // the rest in a second piece
            vram[pass].assign(hw::gs::Vram(), hw::gs::Vram() + hw::gs::kVramBytes);
        }
        hw::gs::UsePlainPaths(false);
        hw::gs::LimitVectorBytes(32);
        EXPECT_FALSE(vram[0] == start) << "format " << c.psm << " at " << c.x0 << "," << c.y0;
        for (int pass = 1; pass < 3; ++pass)
            EXPECT_TRUE(vram[0] == vram[pass]) << "pass " << pass << " format " << c.psm << " at " << c.x0 << ","
                                               << c.y0 << " size " << c.w << "x" << c.h << " extra " << c.extra;
    }
}

TEST_F(Gfx, SharedEdgeIsDrawnOnceWhenAdding) {
    DefaultTarget();
    // Add 10 per covering triangle: Cs x FIX + Cd.
    Ad({{0x42, Alpha(0, 2, 2, 1, 0x80)}});
    u64 prim = Prim(3, 0, 0, 0, 1, 0, 0);
    auto tri = [&](int ax, int ay, int bx, int by, int cx, int cy) {
        Ad({{0x00, prim}, {0x01, Rgbaq(10, 10, 10, 0x80)}, {0x05, Xyz(ax, ay, 0)}, {0x05, Xyz(bx, by, 0)},
            {0x05, Xyz(cx, cy, 0)}});
    };
    // A square 3.5 .. 20.5 split along its diagonal, and a fan of thin
    // triangles around a point with fractional coordinates.
    tri(56, 56, 328, 56, 56, 328);
    tri(328, 56, 328, 328, 56, 328);
    int cx = 40 * 16 + 5, cy = 40 * 16 + 11;
    int pts[][2] = {{33 * 16, 33 * 16 + 3}, {47 * 16 + 9, 33 * 16}, {47 * 16, 47 * 16 + 7}, {33 * 16 + 2, 47 * 16}};
    for (int i = 0; i < 4; ++i) tri(cx, cy, pts[i][0], pts[i][1], pts[(i + 1) % 4][0], pts[(i + 1) % 4][1]);
    int covered = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            std::uint32_t r = Px(x, y) & 0xFF;
            EXPECT_TRUE(r == 0 || r == 10) << x << "," << y << " = " << r;
            if (y < 30 && r) ++covered;
        }
    EXPECT_EQ(covered, 17 * 17); // pixel centres 4..20
}

TEST_F(Gfx, SpritesCoverFromTheirFirstEdgeUpToButNotTheirLast) {
    DefaultTarget();
    Ad({{0x00, 6}, {0x01, Rgbaq(255, 0, 0, 0x80)}, {0x05, Xyz(2 * 16 + 8, 2 * 16, 0)}, {0x05, Xyz(6 * 16, 5 * 16 + 1, 0)}});
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(Px(x, y) & 0xFF, (x >= 3 && x < 6 && y >= 2 && y <= 5) ? 255u : 0u) << x << "," << y;
}

TEST_F(Gfx, AlphaBlendEquationsOfTheRenderer) {
    struct Case {
        u64 alpha;
        int fix;
        std::uint32_t r, g, b;
    } cases[] = {
        {0x44, 0, 110, 145, 192}, {0x48, 0, 130, 185, 252}, {0x42, 0, 30, 135, 227}, {0xA8, 0x80, 200, 100, 50},
        {0x54, 0, 140, 130, 145}, {0x62, 0x80, 0, 60, 190},  {0x89, 0, 20, 40, 60},
    };
    for (const Case& c : cases) {
        ResetAll();
        DefaultTarget();
        Sprite(0, 0, 4, 4, 80, 160, 240, 0x40);
        Ad({{0x42, c.alpha | u64(c.fix) << 32}});
        Sprite(0, 0, 4, 4, 200, 100, 50, 0x20, Prim(6, 0, 0, 0, 1, 0, 0));
        std::uint32_t p = Px(1, 1);
        EXPECT_EQ(p & 0xFF, c.r) << std::hex << c.alpha;
        EXPECT_EQ((p >> 8) & 0xFF, c.g) << std::hex << c.alpha;
        EXPECT_EQ((p >> 16) & 0xFF, c.b) << std::hex << c.alpha;
        EXPECT_EQ(p >> 24, 0x20u);
    }
}

TEST_F(Gfx, PabeBlendsOnlyHighAlphaAndFbaSetsIt) {
    DefaultTarget();
    Sprite(0, 0, 4, 4, 100, 100, 100, 0);
    Ad({{0x42, 0x48}, {0x49, 1}});
    Sprite(0, 0, 2, 4, 64, 64, 64, 0x7F, Prim(6, 0, 0, 0, 1, 0, 0)); // not blended
    Sprite(2, 0, 4, 4, 64, 64, 64, 0x80, Prim(6, 0, 0, 0, 1, 0, 0)); // 64 + 100
    EXPECT_EQ(Px(0, 0) & 0xFF, 64u);
    EXPECT_EQ(Px(3, 0) & 0xFF, 164u);
    Ad({{0x49, 0}, {0x4A, 1}});
    Sprite(0, 0, 1, 1, 1, 2, 3, 0x10);
    EXPECT_EQ(Px(0, 0), 0x90030201u);
}

TEST_F(Gfx, AlphaTestFailModesOfTheRenderer) {
    struct Case {
        u64 test;
        int a;
        bool colour, alpha, z;
    } cases[] = {
        {0x517FB, 0x7E, true, true, false}, {0x517FB, 0x7F, true, true, true}, {0x327F1, 0x80, false, false, true},
        {0x537FB, 0x7E, true, false, false}, {0x537FB, 0x90, true, true, true},
    };
    for (const Case& c : cases) {
        ResetAll();
        DefaultTarget();
        Ad({{0x4E, Zbuf(10, 0xA, 0)}});
        Sprite(0, 0, 2, 2, 1, 2, 3, 4);
        Ad({{0x47, c.test}});
        Sprite(0, 0, 2, 2, 100, 100, 100, c.a, 6, 0x1234);
        std::uint32_t p = Px(0, 0);
        EXPECT_EQ(p & 0xFF, c.colour ? 100u : 1u) << std::hex << c.test << " " << c.a;
        EXPECT_EQ(p >> 24, c.alpha ? std::uint32_t(c.a) : 4u) << std::hex << c.test << " " << c.a;
        EXPECT_EQ(Px(0, 0, 58, 10), c.z ? 0x1234u : 0u) << std::hex << c.test << " " << c.a;
    }
}

TEST_F(Gfx, DepthTestsAndClampToTheFormat) {
    DefaultTarget();
    Ad({{0x4E, Zbuf(10, 0xA, 0)}, {0x47, TestReg(0, 0, 0, 0, 1, 2)}});
    Sprite(0, 0, 4, 1, 10, 0, 0, 0x80, 6, 0x12345); // Z16S: clamped to 0xFFFF
    EXPECT_EQ(Px(0, 0, 58, 10), 0xFFFFu);
    Sprite(0, 0, 2, 1, 20, 0, 0, 0x80, 6, 0xFFFE); // GEQUAL fails
    EXPECT_EQ(Px(0, 0) & 0xFF, 10u);
    Ad({{0x47, TestReg(0, 0, 0, 0, 1, 3)}});
    Sprite(0, 0, 2, 1, 30, 0, 0, 0x80, 6, 0xFFFF); // GREATER fails on equal
    EXPECT_EQ(Px(0, 0) & 0xFF, 10u);
    Ad({{0x47, TestReg(0, 0, 0, 0, 1, 2)}});
    Sprite(0, 0, 2, 1, 40, 0, 0, 0x80, 6, 0xFFFF);
    EXPECT_EQ(Px(0, 0) & 0xFF, 40u);
}

TEST_F(Gfx, GouraudInterpolatesAndFlatTakesTheLastVertex) {
    DefaultTarget();
    auto tri = [&](int iip) {
        Ad({{0x00, Prim(3, iip, 0, 0, 0, 0, 0)},
            {0x01, Rgbaq(0, 0, 0, 0x80)}, {0x05, Xyz(0, 0, 0)},
            {0x01, Rgbaq(160, 0, 0, 0x80)}, {0x05, Xyz(32 * 16, 0, 0)},
            {0x01, Rgbaq(0, 0, 200, 0x80)}, {0x05, Xyz(0, 32 * 16, 0)}});
    };
    tri(1);
    EXPECT_EQ(Px(0, 0) & 0xFFFFFF, 0u);
    EXPECT_EQ(Px(16, 0) & 0xFF, 80u);
    EXPECT_EQ((Px(0, 16) >> 16) & 0xFF, 100u);
    tri(0);
    EXPECT_EQ(Px(16, 0) & 0xFFFFFF, 200u << 16);
}

TEST_F(Gfx, DitherOn16BitTargetsBeforeClampAndCut) {
    DefaultTarget(2);
    // Row 0 of the matrix: -4, 3, 0, 1.
    u64 dimx = u64(4) | u64(3) << 4 | u64(0) << 8 | u64(1) << 12;
    Ad({{0x44, dimx}, {0x45, 1}});
    Sprite(0, 0, 4, 1, 101, 254, 0, 0x80);
    auto red = [](std::uint32_t p) { return (p & 0x1F) << 3; };
    auto green = [](std::uint32_t p) { return ((p >> 5) & 0x1F) << 3; };
    EXPECT_EQ(red(Px(0, 0, 2)), 96u);
    EXPECT_EQ(red(Px(1, 0, 2)), 104u);
    EXPECT_EQ(green(Px(1, 0, 2)), 248u); // 257 clamps to 255 first
    EXPECT_EQ(red(Px(2, 0, 2)), 96u);
}

TEST_F(Gfx, FrameMaskOn16BitTargetsMapsToTheFiveBitFields) {
    DefaultTarget(2);
    Sprite(0, 0, 1, 1, 255, 255, 255, 0x80);
    Ad({{0x4C, Frame(0, 1, 2, 0x3FFF)}});
    Sprite(0, 0, 1, 1, 0, 0, 0, 0);
    EXPECT_EQ(Px(0, 0, 2), 0x00FFu); // the upper byte is written, the lower kept
}

TEST_F(Gfx, Highlight2AddsVertexAlphaAndKeepsTexelAlpha) {
    DefaultTarget();
    // A 4 x 1 CT32 texture at block 64.
    std::uint32_t tex[4] = {0x11000000, 0x22000064, 0x330000FF, 0x44000010};
    sceGsLoadImage li;
    sceGsSetDefLoadImage(&li, 64, 1, 0, 0, 0, 4, 1);
    sceGsExecLoadImage(&li, tex);
    Ad({{0x06, Tex0(64, 1, 0, 2, 0, 1, 3)}, {0x14, 0}, {0x08, 0}});
    Ad({{0x00, Prim(6, 0, 1, 0, 0, 1, 0)}, {0x01, Rgbaq(0x8F, 0x8F, 0x8F, 0x0F)}, {0x03, Uv(8, 8)},
        {0x05, Xyz(0, 0, 0)}, {0x03, Uv(4 * 16 + 8, 8)}, {0x05, Xyz(4 * 16, 16, 0)}});
    std::uint32_t want[4][2] = {{15, 0x11}, {126, 0x22}, {255, 0x33}, {15 + (16 * 0x8F >> 7), 0x44}};
    for (int x = 0; x < 4; ++x) {
        EXPECT_EQ(Px(x, 0) & 0xFF, want[x][0]) << x;
        EXPECT_EQ(Px(x, 0) >> 24, want[x][1]) << x;
    }
}

TEST_F(Gfx, BilinearWeightsInSixteenthsAndRegionRepeat) {
    DefaultTarget();
    std::uint32_t tex[4] = {0x80000000, 0x800000A0, 0x80000000, 0x800000A0};
    sceGsLoadImage li;
    sceGsSetDefLoadImage(&li, 64, 1, 0, 0, 0, 2, 2);
    sceGsExecLoadImage(&li, tex);
    Ad({{0x06, Tex0(64, 1, 0, 1, 1, 1, 1)}, {0x14, Tex1(0, 0, 1, 1, 0, 0, 0)}, {0x08, Clamp(1, 1, 0, 0, 0, 0)}});
    // Pixel 0 samples u = 16 (half-way), pixel 1 u = 20 (12/16 of the way).
    Ad({{0x00, Prim(6, 0, 1, 0, 0, 1, 0)}, {0x01, Rgbaq(0x80, 0x80, 0x80, 0x80)}, {0x03, Uv(16, 8)},
        {0x05, Xyz(0, 0, 0)}, {0x03, Uv(24, 8)}, {0x05, Xyz(32, 16, 0)}});
    EXPECT_EQ(Px(0, 0) & 0xFF, 80u);
    EXPECT_EQ(Px(1, 0) & 0xFF, 120u);
}

TEST_F(Gfx, MipLevelsByFixedAndPerspectiveLod) {
    DefaultTarget();
    // Level n (8 >> n texels square) in colour 10 + n at block 64 + 4n.
    for (int n = 0; n < 3; ++n) {
        int s = 8 >> n;
        std::vector<std::uint32_t> t(std::size_t(s) * s, 0x80000000u | std::uint32_t(10 + n));
        sceGsLoadImage li;
        sceGsSetDefLoadImage(&li, 64 + 4 * n, 1, 0, 0, 0, s, s);
        sceGsExecLoadImage(&li, t.data());
    }
    u64 mip1 = u64(68) | u64(1) << 14 | u64(72) << 20 | u64(1) << 34;
    Ad({{0x06, Tex0(64, 1, 0, 3, 3, 1, 1)}, {0x34, mip1}, {0x08, 0}});
    auto draw = [&](u64 tex1, float q) {
        Ad({{0x14, tex1}, {0x00, Prim(6, 0, 1, 0, 0, 0, 0)}, {0x02, St(0.5f * q, 0.5f * q)},
            {0x01, Rgbaq(0x80, 0x80, 0x80, 0x80, q)}, {0x05, Xyz(0, 0, 0)}, {0x05, Xyz(16, 16, 0)}});
        return Px(0, 0) & 0xFF;
    };
    EXPECT_EQ(draw(Tex1(1, 2, 0, 2, 0, 0, 16), 1.0f), 11u);     // K = 1.0
    EXPECT_EQ(draw(Tex1(1, 2, 0, 2, 0, 0, 2 * 16), 1.0f), 12u); // K = 2.0
    EXPECT_EQ(draw(Tex1(1, 2, 0, 2, 0, 0, 5 * 16), 1.0f), 12u); // beyond MXL
    EXPECT_EQ(draw(Tex1(0, 2, 0, 2, 0, 0, 0), 0.25f), 12u);     // log2(1/Q) = 2
    EXPECT_EQ(draw(Tex1(0, 2, 0, 2, 0, 0, 0), 1.0f), 10u);      // magnified: level 0
    EXPECT_EQ(draw(Tex1(1, 2, 0, 3, 0, 0, 8), 1.0f), 10u);      // linear between 0 and 1 at 0.5
}

// S or T over a Q of 0 is infinite: the texel address saturates as the
// fixed-point conversion does (clamped, the last or first texel of each
// axis), on both axes, through every path, nearest and bilinear, sprites and
// triangles. NaN coordinates (and a NaN level of detail) read as 0.
TEST_F(Gfx, InfiniteAndNanStqSaturateTheTexelAddress) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float s, t, q;
        u64 tex1;
        std::uint32_t wantX, wantY;
    } cases[] = {
        {1.0f, -1.0f, 0.0f, Tex1(0, 0, 0, 0, 0, 0, 0), 7, 0},
        {-1.0f, 1.0f, 0.0f, Tex1(0, 0, 0, 0, 0, 0, 0), 0, 7},
        {1.0f, 1.0f, 0.0f, Tex1(0, 0, 1, 1, 0, 0, 0), 7, 7},
        {-1.0f, -1.0f, 0.0f, Tex1(0, 0, 1, 1, 0, 0, 0), 0, 0},
        {1e30f, -1e30f, 1e-30f, Tex1(0, 0, 0, 0, 0, 0, 0), 7, 0},
        {nan, nan, 1.0f, Tex1(0, 0, 0, 0, 0, 0, 0), 0, 0},
        {0.5f, 0.5f, nan, Tex1(0, 1, 0, 2, 0, 0, 0), 0, 0},
    };
    std::vector<std::uint32_t> tex(64);
    for (std::uint32_t y = 0; y < 8; ++y)
        for (std::uint32_t x = 0; x < 8; ++x) tex[y * 8 + x] = 0x80000000u | y << 8 | x;
    for (const Case& c : cases)
        for (int plain = 0; plain < 2; ++plain)
            for (int tri = 0; tri < 2; ++tri) {
                ResetAll();
                hw::gs::UsePlainPaths(plain == 1);
                DefaultTarget();
                sceGsLoadImage li;
                sceGsSetDefLoadImage(&li, 64, 1, 0, 0, 0, 8, 8);
                sceGsExecLoadImage(&li, tex.data());
                Ad({{0x06, Tex0(64, 1, 0, 3, 3, 1, 1)}, {0x14, c.tex1}, {0x08, Clamp(1, 1, 0, 0, 0, 0)}});
                const u64 st = St(c.s, c.t), col = Rgbaq(0x80, 0x80, 0x80, 0x80, c.q);
                if (tri)
                    Ad({{0x00, Prim(3, 0, 1, 0, 0, 0, 0)}, {0x02, st}, {0x01, col}, {0x05, Xyz(0, 0, 0)}, {0x02, st},
                        {0x01, col}, {0x05, Xyz(64, 0, 0)}, {0x02, st}, {0x01, col}, {0x05, Xyz(0, 64, 0)}});
                else
                    Ad({{0x00, Prim(6, 0, 1, 0, 0, 0, 0)}, {0x02, st}, {0x01, col}, {0x05, Xyz(0, 0, 0)}, {0x02, st},
                        {0x01, col}, {0x05, Xyz(32, 32, 0)}});
                hw::gs::UsePlainPaths(false);
                EXPECT_EQ(Px(0, 0) & 0xFFFF, c.wantY << 8 | c.wantX)
                    << "S " << c.s << " T " << c.t << " Q " << c.q << (plain ? " plain" : " fast")
                    << (tri ? " triangle" : " sprite");
            }
}

TEST_F(Gfx, IndexedTexturesThroughCsm1PalettesAndT8HReadsAlpha) {
    DefaultTarget();
    // A grey CT32 palette in CSM1 order: entry i = {i, i, i, (i + 1) / 2}.
    std::uint32_t pal[256];
    for (int i = 0; i < 256; ++i) {
        int j = (i & 0xE7) | ((i & 8) << 1) | ((i & 16) >> 1); // entries 8-15 and 16-23 swap
        pal[j] = std::uint32_t(i) * 0x010101u | std::uint32_t((i + 1) / 2) << 24;
    }
    sceGsLoadImage li;
    sceGsSetDefLoadImage(&li, 200, 1, 0, 0, 0, 16, 16);
    sceGsExecLoadImage(&li, pal);
    // A T8 texture of indices 0, 9, 17, 255 and a T8H one in the alpha bytes.
    std::uint8_t idx[4] = {0, 9, 17, 255};
    sceGsSetDefLoadImage(&li, 64, 2, 19, 0, 0, 4, 1);
    sceGsExecLoadImage(&li, idx);
    Ad({{0x06, Tex0(64, 2, 19, 2, 0, 1, 1, 200, 0, 0, 0, 1)}, {0x14, 0}, {0x08, 0}});
    Ad({{0x00, Prim(6, 0, 1, 0, 0, 1, 0)}, {0x01, Rgbaq(0x80, 0x80, 0x80, 0x80)}, {0x03, Uv(8, 8)},
        {0x05, Xyz(0, 0, 0)}, {0x03, Uv(4 * 16 + 8, 8)}, {0x05, Xyz(4 * 16, 16, 0)}});
    for (int x = 0; x < 4; ++x) {
        EXPECT_EQ(Px(x, 0) & 0xFF, idx[x]) << x;
        EXPECT_EQ(Px(x, 0) >> 24, std::uint32_t((idx[x] + 1) / 2)) << x;
    }
    // T8H: the index lives in bits 24-31 of a CT32 texture.
    std::uint32_t words[2] = {0x11FFFFFF, 0x09000000};
    sceGsSetDefLoadImage(&li, 96, 1, 0, 0, 0, 2, 1);
    sceGsExecLoadImage(&li, words);
    Ad({{0x06, Tex0(96, 1, 27, 1, 0, 1, 1, 200, 0, 0, 0, 1)}});
    Ad({{0x00, Prim(6, 0, 1, 0, 0, 1, 0)}, {0x03, Uv(8, 8)}, {0x05, Xyz(0, 16, 0)}, {0x03, Uv(40, 8)},
        {0x05, Xyz(32, 32, 0)}});
    EXPECT_EQ(Px(0, 1) & 0xFF, 0x11u);
    EXPECT_EQ(Px(1, 1) & 0xFF, 9u);
}

// Every entry of a 32-bit CSM1 palette reaches its index, wherever the
// palette starts (a page's first block, blocks inside a page, the last page
// of memory), and a palette loaded again over changed entries takes them.
TEST_F(Gfx, EveryEntryOfA32BitCsm1PaletteAtAnyBlockReachesItsIndex) {
    DefaultTarget();
    sceGsLoadImage li;
    std::uint8_t idx[256];
    for (int i = 0; i < 256; ++i) idx[i] = static_cast<std::uint8_t>(i);
    sceGsSetDefLoadImage(&li, 64, 2, 19, 0, 0, 16, 16);
    sceGsExecLoadImage(&li, idx);
    for (const int cbp : {192, 200, 233, 16380}) {
        for (std::uint32_t salt : {0x5Au, 0xC3u}) {
            std::uint32_t pal[256];
            for (int i = 0; i < 256; ++i) {
                const int j = (i & 0xE7) | ((i & 8) << 1) | ((i & 16) >> 1);
                pal[j] = (std::uint32_t(i) * 0x01030507u) ^ (salt << 8) ^ std::uint32_t(cbp);
            }
            sceGsSetDefLoadImage(&li, cbp, 1, 0, 0, 0, 16, 16);
            sceGsExecLoadImage(&li, pal);
            Ad({{0x06, Tex0(64, 2, 19, 4, 4, 1, 1, cbp, 0, 0, 0, 1)}, {0x14, 0}, {0x08, 0}});
            Ad({{0x00, Prim(6, 0, 1, 0, 0, 1, 0)}, {0x01, Rgbaq(0x80, 0x80, 0x80, 0x80)}, {0x03, Uv(8, 8)},
                {0x05, Xyz(0, 0, 0)}, {0x03, Uv(16 * 16 + 8, 16 * 16 + 8)}, {0x05, Xyz(16 * 16, 16 * 16, 0)}});
            for (int i = 0; i < 256; ++i)
                ASSERT_EQ(Px(i % 16, i / 16), (std::uint32_t(i) * 0x01030507u) ^ (salt << 8) ^ std::uint32_t(cbp))
                    << "block " << cbp << " index " << i;
        }
    }
}

TEST_F(Gfx, BlueBytesCarriedThroughAPaletteByThePageConvertingSprites) {
    // Source: a CT32 page at page 4 (block 128) with a distinct blue byte per
    // pixel; blue palette at block 200 mapping b -> 255 - b; the 96 sprites
    // draw into page 8 with only blue written.
    std::vector<std::uint32_t> src(64 * 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x) src[std::size_t(y) * 64 + x] = 0x40302000u ^ std::uint32_t(((y * 64 + x) * 7) & 0xFF) << 16;
    sceGsLoadImage li;
    sceGsSetDefLoadImage(&li, 128, 1, 0, 0, 0, 64, 32);
    sceGsExecLoadImage(&li, src.data());
    std::uint32_t pal[256];
    for (int i = 0; i < 256; ++i) {
        int j = (i & 0xE7) | ((i & 8) << 1) | ((i & 16) >> 1);
        pal[j] = std::uint32_t(255 - i) << 16 | 0x80000000u;
    }
    sceGsSetDefLoadImage(&li, 200, 1, 0, 0, 0, 16, 16);
    sceGsExecLoadImage(&li, pal);
    Ad({{0x4D, Frame(8, 1, 0, 0xFF00FFFF)},
        {0x07, Tex0(128, 2, 19, 10, 10, 1, 1, 200, 0, 0, 0, 1)},
        {0x00, 0x316},
        {0x09, 0x20F73},
        {0x19, Xyoffset(0, 1024 * 16)},
        {0x41, Scissor(0, 63, 0, 31)},
        {0x48, TestReg(0, 0, 0, 0, 1, 1)},
        {0x4F, Zbuf(20, 0, 1)},
        {0x15, 0}});
    Send(BtoAPacket());
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x) {
            std::uint32_t b = (src[std::size_t(y) * 64 + x] >> 16) & 0xFF;
            ASSERT_EQ(Px(x, y, 0, 8), (255 - b) << 16) << x << "," << y;
        }
}

TEST_F(Gfx, FogBlendsTowardsFogColour) {
    DefaultTarget();
    Ad({{0x3D, 0x0000FF}});
    Ad({{0x00, Prim(6, 0, 0, 1, 0, 0, 0)}, {0x01, Rgbaq(0, 200, 0, 0x80)}, {0x04, Xyzf(0, 0, 0, 64)},
        {0x04, Xyzf(16, 16, 0, 64)}});
    EXPECT_EQ(Px(0, 0) & 0xFF, (255u * 191) >> 8);
    EXPECT_EQ((Px(0, 0) >> 8) & 0xFF, (200u * 64) >> 8);
}

TEST_F(Gfx, StripsAndFansDrawTheTrianglesAndLinesTheirQueueMakes) {
    // Each case drawn as a strip or fan (Gouraud, a colour per vertex, the
    // first vertices through XYZ3 where the case says), then as the separate
    // primitives the queue should have made from the same vertices: all of
    // video memory must match.
    struct V {
        int x, y, r, g, b;
    };
    const std::vector<V> vs = {{16, 16, 250, 0, 0},   {300, 40, 0, 250, 0},  {60, 330, 0, 0, 250},
                               {420, 300, 200, 200, 0}, {150, 600, 0, 200, 200}, {600, 520, 200, 0, 200}};
    struct Case {
        int type;   // 2 line strip, 4 triangle strip, 5 fan
        int single; // the separate primitives' type
        int queued; // leading vertices sent through XYZ3 (no drawing kick)
    } cases[] = {{2, 1, 0}, {2, 1, 1}, {4, 3, 0}, {4, 3, 2}, {5, 3, 0}, {5, 3, 2}};
    auto vertex = [](const V& v, bool kick) -> std::vector<std::pair<std::uint32_t, u64>> {
        return {{0x01, Rgbaq(v.r, v.g, v.b, 0x80)}, {kick ? 0x05u : 0x0Du, Xyz(v.x, v.y, 0)}};
    };
    for (const Case& c : cases) {
        ResetAll();
        DefaultTarget();
        std::vector<std::pair<std::uint32_t, u64>> w = {{0x00, Prim(c.type, 1, 0, 0, 0, 0, 0)}};
        for (std::size_t i = 0; i < vs.size(); ++i)
            for (const auto& r : vertex(vs[i], int(i) >= c.queued)) w.push_back(r);
        Ad(w);
        const std::vector<std::uint8_t> strip(hw::gs::Vram(), hw::gs::Vram() + hw::gs::kVramBytes);
        ResetAll();
        DefaultTarget();
        const std::size_t per = c.single == 1 ? 2 : 3;
        // The queue drew nothing until its first whole primitive.
        for (std::size_t last = std::max<std::size_t>(per - 1, std::size_t(c.queued)); last < vs.size(); ++last) {
            const std::size_t first = last + 1 - per;
            std::vector<std::size_t> ids;
            if (c.type == 5) ids = {0, last - 1, last};
            else
                for (std::size_t i = first; i <= last; ++i) ids.push_back(i);
            std::vector<std::pair<std::uint32_t, u64>> one = {{0x00, Prim(c.single, 1, 0, 0, 0, 0, 0)}};
            for (std::size_t i : ids)
                for (const auto& r : vertex(vs[i], true)) one.push_back(r);
            Ad(one);
        }
        EXPECT_TRUE(std::equal(strip.begin(), strip.end(), hw::gs::Vram()))
            << "type " << c.type << ", " << c.queued << " queued";
    }
}

TEST_F(Gfx, LinesLightTheirStepsInsideTheScissorAndNothingElse) {
    // A line takes one step per pixel of its longer axis and lights the steps
    // the scissor holds; lines much longer than the scissor (from one end of
    // the coordinate range to the other), lines that never cross it, and
    // lines in every direction all light exactly those steps.
    struct Case {
        int x0, y0, x1, y1;
    } cases[] = {{0, 0, 65535, 65535},    {65535, 0, 0, 65535},  {65535, 65535, 0, 0},   {0, 400, 65535, 420},
                 {300, 65535, 310, 0},     {160, 160, 800, 800},  {800, 160, 160, 800},   {40000, 40000, 50000, 60000},
                 {0, 0, 8, 8},              {700, 0, 700, 65535},  {0, 600, 65535, 600},   {65535, 300, 100, 900}};
    const int sx0 = 10, sx1 = 40, sy0 = 5, sy1 = 50;
    for (const Case& c : cases) {
        ResetAll();
        DefaultTarget();
        Ad({{0x40, Scissor(sx0, sx1, sy0, sy1)}});
        Ad({{0x00, Prim(1, 0, 0, 0, 0, 0, 0)}, {0x01, Rgbaq(200, 0, 0, 0x80)}, {0x05, Xyz(c.x0, c.y0, 0)},
            {0x05, Xyz(c.x1, c.y1, 0)}});
        std::vector<bool> lit(64 * 64, false);
        const int dx = c.x1 - c.x0, dy = c.y1 - c.y0;
        const int steps = std::max(1, std::max(std::abs(dx), std::abs(dy)) / 16);
        for (int i = 0; i < steps; ++i) {
            const double t = double(i) / steps;
            const int px = (c.x0 + int(dx * t) + 8) >> 4, py = (c.y0 + int(dy * t) + 8) >> 4;
            if (px >= sx0 && px <= sx1 && py >= sy0 && py <= sy1) lit[std::size_t(py) * 64 + px] = true;
        }
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                ASSERT_EQ(Px(x, y) & 0xFF, lit[std::size_t(y) * 64 + x] ? 200u : 0u)
                    << x << "," << y << " on " << c.x0 << "," << c.y0 << " to " << c.x1 << "," << c.y1;
    }
}

TEST_F(Gfx, XyzThreeQueuesWithoutDrawingAndContextTwoDraws) {
    DefaultTarget();
    Ad({{0x4D, Frame(4, 1, 0, 0)}, {0x19, Xyoffset(0, 0)}, {0x41, Scissor(0, 63, 0, 63)}, {0x48, TestReg(0, 0, 0, 0, 1, 1)},
        {0x4F, Zbuf(10, 0xA, 1)}});
    Ad({{0x00, Prim(4, 0, 0, 0, 0, 0, 1)}, {0x01, Rgbaq(50, 0, 0, 0x80)},
        {0x0D, Xyz(0, 0, 0)}, {0x0D, Xyz(160, 0, 0)}, {0x05, Xyz(0, 160, 0)}});
    EXPECT_EQ(Px(1, 1) & 0xFF, 0u);
    EXPECT_EQ(Px(1, 1, 0, 4) & 0xFF, 50u);
}

} // namespace

namespace {

TEST_F(Gfx, GifModesPackedReglistAndPacketsAcrossTransfers) {
    DefaultTarget();
    // A packet fed in two calls, split after its first `first` quadwords:
    // the path is mid-packet between them and idle after.
    const auto FeedInTwo = [](const Packet& pk, std::size_t first) {
        hw::gif::Feed(3, pk.Bytes(), first);
        EXPECT_FALSE(hw::gif::Idle(3));
        hw::gif::Feed(3, pk.Bytes() + 16 * first, pk.Qwords() - first);
        EXPECT_TRUE(hw::gif::Idle(3));
    };
    // PACKED with NREG 0 (sixteen descriptors, fifteen NOPs then RGBAQ), a
    // PRE-set sprite, ADC on the first corner (no kick), then split in two
    // feeds mid-packet.
    Packet p;
    p.GifTag(1, 0, 1, 6, 0, 0, 0x1FFFFFFFFFFFFFFFull);
    for (int i = 0; i < 15; ++i) p.Qword(0, 0);
    p.Qword(40 | u64(0) << 32, 0 | u64(0x80) << 32); // RGBAQ: R 40, A 0x80
    p.GifTag(4, 1, 0, 0, 0, 1, 0x5);
    p.Qword(0, u64(1) << 47);                  // ADC: a corner, queued
    p.Qword(48 | u64(48) << 32, u64(1) << 47); // ADC: the pair completes without drawing
    p.Qword(0, u64(1) << 47);                  // ADC: a corner again
    p.Qword(32 | u64(32) << 32, 0);            // XYZ2: the second corner draws
    FeedInTwo(p, 10);
    EXPECT_EQ(Px(1, 1) & 0xFF, 40u);
    EXPECT_EQ(Px(2, 2) & 0xFF, 0u);
    // REGLIST with an odd count: three registers, the last upper half padding.
    Packet r;
    r.GifTag(1, 1, 0, 0, 1, 3, 0x510);
    r.Qword(6, Rgbaq(90, 0, 0, 0x80));
    r.Qword(Xyz(48, 48, 0), 0xDEADBEEF);
    r.GifTag(1, 1, 0, 0, 1, 1, 0x5);
    r.Qword(Xyz(80, 80, 0), 0);
    Send(r);
    EXPECT_EQ(Px(4, 4) & 0xFF, 90u);
    // REGLIST over several quadwords (two sprites of RGBAQ and two corners,
    // no padding) split in two feeds after its first quadword, then a PACKED
    // sprite in the same feed.
    Packet l;
    l.GifTag(2, 0, 1, 6, 1, 3, 0x551);
    l.Qword(Rgbaq(120, 0, 0, 0x80), Xyz(96, 96, 0));
    l.Qword(Xyz(128, 128, 0), Rgbaq(130, 0, 0, 0x80));
    l.Qword(Xyz(144, 144, 0), Xyz(176, 176, 0));
    l.GifTag(1, 1, 0, 0, 0, 3, 0x551);
    l.Qword(150, 0x80ull << 32);
    l.Qword(192 | u64(192) << 32, 0);
    l.Qword(224 | u64(224) << 32, 0);
    FeedInTwo(l, 2);
    EXPECT_EQ(Px(6, 6) & 0xFF, 120u);
    EXPECT_EQ(Px(9, 9) & 0xFF, 130u);
    EXPECT_EQ(Px(12, 12) & 0xFF, 150u);
    EXPECT_EQ(Px(8, 8) & 0xFF, 0u);
    // PACKED ST keeps its Q for the next RGBAQ.
    Packet st;
    st.GifTag(1, 1, 0, 0, 0, 2, 0x12);
    float half = 0.5f;
    std::uint32_t hb;
    std::memcpy(&hb, &half, 4);
    st.Qword(0, hb);
    st.Qword(1, 0);
    Send(st);
    EXPECT_EQ(hw::gs::Reg(0x01) >> 32, hb);
}

// REGLIST packets of sprites' corners (UV then XYZF2 or XYZ2 in one
// quadword go to the GS in one call) leave the same video memory and
// registers as the same values written register by register: lists of
// corners, corners across the list's loops (odd lists), other registers
// between, corners that do not draw (XYZF3), a padding half; fed whole and
// a quadword at a time, recorded or not.
TEST_F(Gfx, ReglistCornersMatchTheirRegistersWrittenOneByOne) {
    struct Case {
        int nreg;
        u64 regs;
    } const cases[] = {
        {4, 0x4343},  // the colour blend's UV, XYZF2, UV, XYZF2
        {4, 0x5353},  // XYZ2 corners
        {3, 0x143},   // UV, XYZF2, RGBAQ: corners straddle the loops
        {3, 0x434},   // XYZF2, UV, XYZF2
        {4, 0xC343},  // the second corner by XYZF3 (no kick's drawing)
        {5, 0x14343}, // an odd list: the last loop's upper half is padding
        {2, 0x35},    // XYZ2 then UV: not a corner's order
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        std::mt19937 geo(std::uint32_t(i) * 97u + 3u);
        auto G = [&](int n) { return static_cast<int>(geo() % std::uint32_t(n)); };
        // The list's values, loop by loop.
        std::vector<std::pair<std::uint32_t, u64>> writes;
        const int loops = 9;
        for (int l = 0; l < loops; ++l)
            for (int r = 0; r < c.nreg; ++r) {
                const std::uint32_t desc = static_cast<std::uint32_t>(c.regs >> (4 * r)) & 0xF;
                const u64 v = desc == 3   ? Uv(G(64) * 16 + G(16), G(64) * 16 + G(16))
                              : desc == 1 ? Rgbaq(G(256), G(256), G(256), G(256))
                                          : Xyz(G(60) * 16 + G(16), G(60) * 16 + G(16), 0) | u64(G(256)) << 56;
                writes.push_back({desc == 0xC ? 0x0Cu : desc, v});
            }
        Packet list;
        list.GifTag(loops, 1, 0, 0, 1, c.nreg, c.regs);
        for (std::size_t k = 0; k < writes.size(); k += 2)
            list.Qword(writes[k].second, k + 1 < writes.size() ? writes[k + 1].second : 0xDEADBEEFull);
        // The state the corners draw in: textured sprites reading a CT32
        // texture apart from the frame.
        const auto setUp = [&] {
            ResetAll();
            DefaultTarget();
            std::mt19937 tex(5);
            for (int y = 0; y < 64; ++y)
                for (int x = 0; x < 64; ++x) hw::gs::WritePixel(0, 1024, 1, x, y, std::uint32_t(tex()));
            Ad({{0x06, Tex0(1024, 1, 0, 6, 6, 1, 0)}, {0x14, 0}, {0x08, 0},
                {0x00, Prim(6, 0, 1, 0, 1, 1, 0)}, {0x01, Rgbaq(0x80, 0x40, 0x20, 0x60)}});
        };
        std::vector<std::uint8_t> want(hw::gs::Vram(), hw::gs::Vram() + 1);
        setUp();
        for (const auto& [reg, v] : writes) hw::gs::WriteReg(reg, v);
        want.assign(hw::gs::Vram(), hw::gs::Vram() + (4u << 20));
        const u64 wantUv = hw::gs::Reg(0x03), wantXyz = hw::gs::Reg(0x05) ^ hw::gs::Reg(0x04) ^ hw::gs::Reg(0x0C);
        for (int way = 0; way < 3; ++way) {
            setUp();
            if (way == 0) {
                Send(list);
            } else if (way == 1) {
                for (std::size_t q = 0; q < list.Qwords(); ++q) hw::gif::Feed(3, list.Bytes() + 16 * q, 1);
            } else {
                const std::string file = ::testing::TempDir() + "reglist_corners.gsrec";
                std::string error;
                ASSERT_TRUE(hw::gs::StartRecording(file, 1, -1, error)) << error;
                Send(list);
                hw::gs::StopRecording();
                std::remove(file.c_str());
            }
            EXPECT_TRUE(std::memcmp(want.data(), hw::gs::Vram(), want.size()) == 0) << "case " << i << " way " << way;
            EXPECT_EQ(hw::gs::Reg(0x03), wantUv) << "case " << i << " way " << way;
            EXPECT_EQ(hw::gs::Reg(0x05) ^ hw::gs::Reg(0x04) ^ hw::gs::Reg(0x0C), wantXyz) << "case " << i << " way " << way;
            EXPECT_TRUE(hw::gif::Idle(3));
        }
    }
}

TEST_F(Gfx, AdWritesAndImagesFedInAnyPiecesGiveTheSameRegistersPixelsAndCapture) {
    // Register writes (A+D), two host-to-local transfers with a register
    // change between them (the second 5 x 3 at an odd corner, its last
    // quadword half used) and a closing A+D write: fed whole, a quadword at
    // a time and in uneven pieces (cuts inside A+D runs and image data), the
    // GIF must write the same registers and pixels and show a capture hook
    // every quadword once, in order, tags marked.
    Packet p;
    p.ADBlock({{0x3B, 0x1234}, {0x50, Bitbltbuf(0, 0, 0, 0, 1, 0)}, {0x52, Trxreg(8, 8)}}, 0);
    std::uint32_t seed = 7;
    auto image = [&](int qwords) {
        p.GifTag(qwords, 0, 0, 0, 2, 0, 0);
        for (int i = 0; i < qwords; ++i) {
            seed = seed * 1664525u + 1013904223u;
            p.Words(seed, seed ^ 0x5A5A5A5Au, seed * 3u, ~seed);
        }
    };
    p.ADBlock({{0x51, Trxpos(0, 0, 8, 16)}, {0x53, 0}}, 0);
    image(16);
    p.ADBlock({{0x52, Trxreg(5, 3)}, {0x51, Trxpos(0, 0, 3, 9)}, {0x53, 0}}, 0);
    image(4);
    p.ADBlock({{0x3D, 0x778899}});
    std::vector<std::size_t> tagAt = {0, 4, 7, 24, 28, 33};

    struct Seen {
        std::vector<std::uint32_t> pixels;
        std::vector<u64> regs;
        std::vector<std::uint8_t> captured;
        std::vector<std::size_t> tags;
    };
    // Feeds the packet in pieces of the given sizes in turn, with or without
    // a capture hook (without one, the quick loop keeps the path's state in
    // registers and must store it back between feeds).
    auto feed = [&](const std::vector<std::size_t>& pieces, bool capture) {
        ResetAll();
        Seen seen;
        if (capture)
            hw::gif::SetCapture(3, [&](const std::uint8_t* q, bool tag) {
                if (tag) seen.tags.push_back(seen.captured.size() / 16);
                seen.captured.insert(seen.captured.end(), q, q + 16);
            });
        for (std::size_t k = 0, at = 0; at < p.Qwords(); ++k) {
            const std::size_t n = std::min(pieces[k % pieces.size()], p.Qwords() - at);
            EXPECT_TRUE(hw::gif::Feed(3, p.Bytes() + at * 16, n));
            at += n;
        }
        hw::gif::SetCapture(3, nullptr);
        EXPECT_TRUE(hw::gif::Idle(3));
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 16; ++x) seen.pixels.push_back(Px(x, y));
        for (std::uint32_t r : {0x3Bu, 0x3Du, 0x50u, 0x51u, 0x52u}) seen.regs.push_back(hw::gs::Reg(r));
        return seen;
    };
    const Seen whole = feed({p.Qwords()}, true);
    EXPECT_EQ(whole.captured, std::vector<std::uint8_t>(p.Bytes(), p.Bytes() + p.Qwords() * 16));
    EXPECT_EQ(whole.tags, tagAt);
    EXPECT_EQ(whole.regs,
              (std::vector<u64>{0x1234, 0x778899, Bitbltbuf(0, 0, 0, 0, 1, 0), Trxpos(0, 0, 3, 9), Trxreg(5, 3)}));
    EXPECT_EQ(Px(8, 16), 7u * 1664525u + 1013904223u); // the first transfer's first pixel
    for (const std::vector<std::size_t>& pieces :
         {std::vector<std::size_t>{p.Qwords()}, {1}, {2, 3}, {5, 1, 9}, {6, 19}})
        for (bool capture : {true, false}) {
            const Seen got = feed(pieces, capture);
            EXPECT_EQ(got.pixels, whole.pixels) << pieces.size() << " " << capture;
            EXPECT_EQ(got.regs, whole.regs) << pieces.size() << " " << capture;
            if (capture) {
                EXPECT_EQ(got.captured, whole.captured) << pieces.size();
                EXPECT_EQ(got.tags, whole.tags) << pieces.size();
            }
        }
}

} // namespace

namespace {

TEST_F(Gfx, LocalToLocalTransferCopiesBetweenFormats) {
    for (int i = 0; i < 8; ++i) hw::gs::WritePixel(0, 0, 1, i, 0, 0x11223300u + std::uint32_t(i));
    Ad({{0x50, Bitbltbuf(0, 1, 0, 64, 1, 0)}, {0x51, Trxpos(2, 0, 5, 3)}, {0x52, Trxreg(4, 1)}, {0x53, 2}});
    for (int i = 0; i < 4; ++i) EXPECT_EQ(hw::gs::ReadPixel(0, 64, 1, 5 + i, 3), 0x11223302u + std::uint32_t(i));
}

TEST_F(Gfx, HostDepthIndexPutsEachPixelsDepthHighByteIntoItsAlpha) {
    // Per depth format: the byte of the depth that lands in alpha. The depth
    // buffer sits past the frame; a 70 x 40 rectangle of a 2-wide (128
    // pixel) buffer; outside it nothing changes, and colour bytes never do.
    struct Case {
        int zpsm, shift;
        std::uint32_t mask;
    } cases[] = {{0x30, 24, 0xFFFFFFFFu}, {0x31, 16, 0xFFFFFFu}, {0x32, 8, 0xFFFFu}, {0x3A, 8, 0xFFFFu}};
    const std::uint32_t fbp = 0, zbp = 16;
    for (const Case& c : cases) {
        auto depth = [&](int x, int y) { return (std::uint32_t(x) * 0x9E3779B1u ^ std::uint32_t(y) * 0x85EBCA77u) & c.mask; };
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 128; ++x) {
                hw::gs::WritePixel(0, fbp * 32, 2, x, y, 0x7F102030u);
                hw::gs::WritePixel(c.zpsm, zbp * 32, 2, x, y, depth(x, y));
            }
        Ad({{hw::gs::kRegHostDepthIndex, hw::gs::HostDepthIndex(fbp, 2, zbp, std::uint32_t(c.zpsm), 70, 40)}});
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 128; ++x) {
                const std::uint32_t p = hw::gs::ReadPixel(0, fbp * 32, 2, x, y);
                const std::uint32_t a = x < 70 && y < 40 ? (depth(x, y) >> c.shift) & 0xFF : 0x7Fu;
                ASSERT_EQ(a, p >> 24) << std::hex << c.zpsm << std::dec << " " << x << "," << y;
                ASSERT_EQ(0x102030u, p & 0xFFFFFF) << x << "," << y;
                ASSERT_EQ(depth(x, y), hw::gs::ReadPixel(c.zpsm, zbp * 32, 2, x, y)) << x << "," << y;
            }
    }
    // A format that is not a depth format (0x33) writes nothing.
    hw::gs::WritePixel(0, fbp * 32, 2, 0, 0, 0x7F102030u);
    Ad({{hw::gs::kRegHostDepthIndex, hw::gs::HostDepthIndex(fbp, 2, zbp, 0x3, 70, 40)}});
    EXPECT_EQ(0x7F102030u, hw::gs::ReadPixel(0, fbp * 32, 2, 0, 0));
}

int gCallbacks = 0;
int CountVBlank(int) { return ++gCallbacks; }

TEST_F(Gfx, VerticalBlankCallbackRunsAtEveryBlank) {
    gCallbacks = 0;
    auto old = sceGsSyncVCallback(&CountVBlank);
    sceGsSyncV(0);
    platform::WaitPoint();
    EXPECT_EQ(gCallbacks, 2);
    EXPECT_EQ(sceGsSyncVCallback(old), &CountVBlank);
}

} // namespace

namespace {

// Draws the same scene through the plain path and through the span paths,
// on the calling thread and in bands on 2, 3 (uneven bands) or 8 threads
// (taken in turn by seed; every fifth seed the plain path in bands too):
// every pass writes as many pixels and leaves the same bytes. Counts the
// seed in `drawn` when the plain pass wrote any pixel.
template <class Scene> void ExpectSpansMatchPlain(std::uint32_t seed, int& drawn, Scene scene) {
    std::vector<DrawPass> passes = {{"plain", true, 1}, {"quick", false, 1}, {"quick", false, (int[]){2, 3, 8}[seed % 3]}};
    if (seed % 5 == 0) passes.push_back({"plain", true, 3});
    drawn += ExpectPassesMatchFirst(passes, "seed " + std::to_string(seed), scene, false) > 0;
}

// A fresh default target whose 64 x 64 corner holds colours from `geo` and
// whose depth buffer (format `zpsm` at block 320) holds `depth()`, row by row.
template <class Depth> void SeedTargetAndDepth(std::mt19937& geo, int zpsm, Depth depth) {
    ResetAll();
    DefaultTarget();
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            hw::gs::WritePixel(0, 0, 1, x, y, std::uint32_t(geo()));
            hw::gs::WritePixel(zpsm | 0x30, 10 * 32, 1, x, y, depth());
        }
}

// Flat and Gouraud triangles and sprites without texture, blend or alpha test
// leave the same bytes through the span paths as through the plain path, over
// depth formats, depth tests and masks, FBA and colours stepping past 0-255
// at the edges.
TEST_F(Gfx, UntexturedSpansMatchThePlainPathOnSeededState) {
    int drawn = 0;
    for (std::uint32_t seed = 1; seed <= 30; ++seed) {
        std::mt19937 rng(seed);
        auto R = [&](int n) { return static_cast<int>(rng() % std::uint32_t(n)); };
        const int zpsm = (int[]){0, 1, 2, 0xA}[R(4)];
        const u64 zbuf = Zbuf(10, zpsm, R(2)), test = TestReg(0, 0, 0, 0, 1, R(8) == 0 ? 0 : 1 + R(3));
        const u64 fba = u64(R(2));
        ExpectSpansMatchPlain(seed, drawn, [&] {
            std::mt19937 geo(seed * 31u);
            auto G = [&](int n) { return static_cast<int>(geo() % std::uint32_t(n)); };
            SeedTargetAndDepth(geo, zpsm == 1 ? 0 : zpsm, [&] { return std::uint32_t(geo()); });
            Ad({{0x4E, zbuf}, {0x47, test}, {0x4A, fba}});
            hw::gs::ResetPixelsWritten();
            for (int k = 0; k < 8; ++k) {
                // Corners on pixel centres too, and channels at 0 and 255 there,
                // where rounding steps just outside the range.
                auto at = [&] { return G(2) ? G(80 * 16) - 160 : (G(80) - 10) * 16; };
                auto xyz = [&] { return Xyz(at(), at(), geo()); };
                auto ch = [&] { return G(3) == 0 ? 255 * G(2) : G(256); };
                auto col = [&] { return Rgbaq(ch(), ch(), ch(), ch()); };
                if (k % 3 != 2) {
                    Ad({{0x00, Prim(3, G(2), 0, 0, 0, 0, 0)}, {0x01, col()}, {0x05, xyz()}, {0x01, col()},
                        {0x05, xyz()}, {0x01, col()}, {0x05, xyz()}});
                } else {
                    Ad({{0x00, Prim(6, 0, 0, 0, 0, 0, 0)}, {0x01, col()}, {0x05, xyz()}, {0x05, xyz()}});
                }
            }
        });
    }
    EXPECT_GE(drawn, 20);
}

// Flat untextured triangles whose alpha test fails with ZB_ONLY write only
// their depth (the depth buffer's clear draws strips so): where the depth is
// one value they are stored as they are, and leave the plain path's bytes
// over every depth format, depths past the format's range, alpha tests that
// fail by NEVER or by their reference, and the cases that must keep the
// per-pixel steps (a test that passes, FB_ONLY, a depth test that reads the
// buffer, depths that differ between the corners).
bool Is16Psm(int zpsm) { return zpsm == 2 || zpsm == 0xA; }

TEST_F(Gfx, DepthOnlyTrianglesMatchThePlainPath) {
    struct Case {
        int zpsm, atst, aref, afail, ztst;
        bool sameDepth;
    } const cases[] = {
        {0xA, 0, 0x7F, 2, 1, true},  // the depth buffer's clear
        {2, 2, 0, 2, 1, true},       // alpha below a reference of 0: fails, Z16
        {1, 0, 0, 2, 1, true},       // Z24
        {0, 0, 0, 2, 1, true},       // Z32
        {0xA, 6, 0xFF, 2, 1, true},  // GREATER than 255: fails
        {0xA, 1, 0, 2, 1, true},     // the test passes: frame and depth
        {0xA, 0, 0, 1, 1, true},     // FB_ONLY: the frame alone
        {0xA, 0, 0, 2, 2, true},     // depth GEQUAL: reads the buffer
        {0, 0, 0, 2, 1, false},      // corners at other depths
    };
    int drawn = 0;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        ExpectSpansMatchPlain(std::uint32_t(i) + 1, drawn, [&] {
            std::mt19937 geo(std::uint32_t(i) * 211u + 7u);
            auto G = [&](int n) { return static_cast<int>(geo() % std::uint32_t(n)); };
            SeedTargetAndDepth(geo, c.zpsm, [] { return 0x0F0F0F0Fu; });
            Ad({{0x4E, Zbuf(10, c.zpsm, 0)}, {0x47, TestReg(1, c.atst, c.aref, c.afail, 1, c.ztst)},
                {0x40, Scissor(2, 60, 1, 62)}});
            hw::gs::ResetPixelsWritten();
            for (int k = 0; k < 12; ++k) {
                // Depths inside the format, past 16 and 24 bits, and at the top.
                const std::uint32_t z = k % 4 == 3 ? 0xFFFFFFFFu : k % 4 == 2 ? 0x01234567u : std::uint32_t(geo() & 0xFFFF);
                auto xyz = [&](std::uint32_t zz) { return Xyz(G(80 * 16) - 160, G(80 * 16) - 160, zz); };
                Ad({{0x00, Prim(k % 2 ? 4 : 3, 0, 0, 0, 0, 0, 0)}, {0x01, Rgbaq(G(256), G(256), G(256), G(256))},
                    {0x05, xyz(z)}, {0x05, xyz(c.sameDepth ? z : z + 999)}, {0x05, xyz(z)}, {0x05, xyz(z)}});
            }
        });
        // Depths were written (all but FB_ONLY's), which the frame's pixel
        // count does not show.
        int depths = 0;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) depths += Px(x, y, c.zpsm | 0x30, 10) != (0x0F0F0F0Fu & (Is16Psm(c.zpsm) ? 0xFFFFu : c.zpsm == 1 ? 0xFFFFFFu : ~0u));
        EXPECT_EQ(depths > 0, c.afail != 1) << i;
    }
    EXPECT_EQ(drawn, 2); // the frame: the test that passes, and FB_ONLY
}

// Flat sprites writing their depth with the test always passing (a level's
// clear of colour and depth) fill the depth's whole blocks beside the frame's
// and leave the same bytes as the plain path: every depth format, the depth
// apart from the frame, or sharing its memory (then pixel by pixel), sprites
// over whole blocks and ragged edges, on one and several threads.
TEST_F(Gfx, FlatSpritesWritingDepthMatchThePlainPath) {
    struct Case {
        int zpsm;
        int zbp; // pages; 0 shares the frame's memory
    } const cases[] = {{0xA, 16}, {2, 16}, {0, 16}, {1, 16}, {0xA, 0}, {0, 1}, {2, 2}};
    int drawn = 0;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        ExpectSpansMatchPlain(std::uint32_t(i) + 1, drawn, [&] {
            std::mt19937 geo(std::uint32_t(i) * 71u + 3u);
            auto G = [&](int n) { return static_cast<int>(geo() % std::uint32_t(n)); };
            ResetAll();
            for (int y = 0; y < 96; ++y)
                for (int x = 0; x < 128; ++x) {
                    hw::gs::WritePixel(0, 0, 2, x, y, std::uint32_t(geo()));
                    hw::gs::WritePixel(c.zpsm | 0x30, std::uint32_t(c.zbp) * 32, 2, x, y, std::uint32_t(geo()));
                }
            Ad({{0x4C, Frame(0, 2, 0, 0)}, {0x4E, Zbuf(std::uint32_t(c.zbp), c.zpsm, 0)}, {0x18, Xyoffset(0, 0)},
                {0x40, Scissor(0, 127, 0, 95)}, {0x47, TestReg(0, 0, 0, 0, 1, 1)}, {0x4A, u64(G(2))}});
            hw::gs::ResetPixelsWritten();
            for (int k = 0; k < 6; ++k) {
                // The whole buffer, then sprites from ragged corners, some past the scissor.
                const int x0 = k == 0 ? 0 : G(60), y0 = k == 0 ? 0 : G(50);
                const int x1 = k == 0 ? 128 : x0 + 1 + G(90), y1 = k == 0 ? 96 : y0 + 1 + G(70);
                const std::uint32_t z = k == 1 ? 0xFFFFFFFFu : k == 2 ? 0u : std::uint32_t(geo());
                Ad({{0x00, Prim(6, 0, 0, 0, 0, 0, 0)}, {0x01, Rgbaq(G(256), G(256), G(256), G(256))},
                    {0x05, Xyz(x0 * 16 + G(2) * G(16), y0 * 16, 0)}, {0x05, Xyz(x1 * 16, y1 * 16 + G(2) * G(16), z)}});
            }
        });
    }
    EXPECT_EQ(drawn, int(std::size(cases)));
}

// Sprites that copy texels or parts of them (the movie player's: nearest,
// grey or black colour, alpha test, depth always and masked) leave the same bytes
// through every path: plain, per pixel, and eight pixels a step.
TEST_F(Gfx, CopyingSpritesMatchThePlainPathOnSeededState) {
    std::mt19937 rng(5);
    auto R = [&](int n) { return static_cast<int>(rng() % std::uint32_t(n)); };
    std::vector<std::uint32_t> tex(64 * 64);
    for (auto& t : tex) t = rng() & (R(4) == 0 ? 0x00FFFFFFu : 0xFFFFFFFFu); // a quarter with alpha 0
    for (int c = 0; c < 36; ++c) {
        // Modulate; decal; decal with vertex alpha; highlight with vertex alpha.
        const int tfx = c % 4 == 0 ? 0 : c % 4 == 3 ? 2 : 1, tcc = c % 4 == 1 ? 1 : c % 4 == 0;
        const u64 test = TestReg(1, (int[]){1, 6, 4}[R(3)], R(3) * 40, R(4), 1, 1);
        const int fba = (c / 4) % 2, sx = c % 2 ? R(20 * 16) : 128 * R(3), sy = R(20 * 16), w = 16 * (1 + R(60)), h = 16 * (1 + R(40));
        const int u0 = R(64 * 16), v0 = R(64 * 16), u1 = u0 + R(128 * 16) - 32 * 16, v1 = v0 + R(128 * 16);
        std::vector<std::uint8_t> vram[3];
        for (int pass = 0; pass < 3; ++pass) {
            hw::gs::UsePlainPaths(pass == 0);
            hw::gs::LimitVectorBytes(pass == 2 ? 32 : 16);
            ResetAll();
            DefaultTarget();
            sceGsLoadImage li;
            sceGsSetDefLoadImage(&li, 64, 1, 0, 0, 0, 64, 64);
            sceGsExecLoadImage(&li, tex.data());
            std::mt19937 bg(c);
            for (int y = 0; y < 64; ++y)
                for (int x = 0; x < 64; ++x) hw::gs::WritePixel(0, 0, 1, x, y, std::uint32_t(bg()));
            Ad({{0x4E, Zbuf(10, 0xA, 1)}, {0x47, test}, {0x06, Tex0(64, 1, 0, 6, 6, tcc, tfx)},
                {0x14, Tex1(1, 0, 0, 0, 0, 0, 0)}, {0x08, Clamp(c % 5 == 0, 0, 0, 0, 0, 0)}, {0x4A, u64(fba)}});
            // Grey keeps every byte; black makes colour one value; others need the tables.
            const int grey = c % 3 == 0 ? 0x80 : c % 3 == 1 ? 0 : 0x35;
            Ad({{0x00, Prim(6, 1, 1, 0, 0, 1, 0)}, {0x01, Rgbaq(grey, grey, grey, 0x80)}, {0x03, Uv(u0, v0)},
                {0x05, Xyz(sx, sy, 7)}, {0x03, Uv(u1, v1)}, {0x05, Xyz(sx + w, sy + h, 7)}});
            vram[pass].assign(hw::gs::Vram(), hw::gs::Vram() + 64 * 64 * 4);
        }
        hw::gs::UsePlainPaths(false);
        hw::gs::LimitVectorBytes(32);
        EXPECT_TRUE(vram[0] == vram[1]) << "case " << c;
        EXPECT_TRUE(vram[0] == vram[2]) << "case " << c;
    }
}

// Textured triangles and sprites leave the same bytes through the span paths
// as through the plain per-pixel path, over seeded random state: filters,
// wrap modes, texture functions, alpha and depth tests with every fail mode,
// blends, depth formats, UV and STQ.
TEST_F(Gfx, TexturedSpansMatchThePlainPathOnSeededState) {
    int drawn = 0;
    for (std::uint32_t seed = 1; seed <= 40; ++seed) {
        std::mt19937 rng(seed);
        auto R = [&](int n) { return static_cast<int>(rng() % std::uint32_t(n)); };
        const int tw = 3 + R(4), th = 3 + R(4), filter = R(2), fst = R(4) != 0;
        const int zpsm = (int[]){0, 1, 2, 0xA}[R(4)];
        std::vector<std::uint32_t> tex(std::size_t(1) << (tw + th));
        for (auto& t : tex) t = rng();
        std::vector<u64> writes[2];
        writes[0] = {Zbuf(10, zpsm, R(2)),
                     TestReg(R(2), R(8) == 0 ? 0 : 1 + R(7), R(256), R(4), 1, R(8) == 0 ? 0 : 1 + R(3)),
                     Tex0(64, (1 << tw) / 64 > 0 ? (1 << tw) / 64 : 1, 0, tw, th, R(2), R(4)),
                     Tex1(0, 0, filter, filter, 0, 0, 0),
                     Clamp(R(2), R(2), 0, 0, 0, 0),
                     Alpha(R(3), R(3), R(3), R(3), R(256)),
                     u64(R(2)), u64(R(2)), u64(R(2))};
        int abe = R(2);
        ExpectSpansMatchPlain(seed, drawn, [&] {
            std::mt19937 geo(seed * 7919u);
            auto G = [&](int n) { return static_cast<int>(geo() % std::uint32_t(n)); };
            // A background of random colours and depths to test and blend against.
            SeedTargetAndDepth(geo, zpsm, [&] { return std::uint32_t(geo()); });
            sceGsLoadImage li;
            sceGsSetDefLoadImage(&li, 64, (1 << tw) >= 64 ? (1 << tw) / 64 : 1, 0, 0, 0, 1 << tw, 1 << th);
            sceGsExecLoadImage(&li, tex.data());
            const u64* w = writes[0].data();
            Ad({{0x4E, w[0]}, {0x47, w[1]}, {0x06, w[2]}, {0x14, w[3]}, {0x08, w[4]}, {0x42, w[5]},
                {0x49, w[6]}, {0x4A, w[7]}, {0x46, w[8]}});
            hw::gs::ResetPixelsWritten();
            for (int k = 0; k < 6; ++k) {
                auto coord = [&] { return Uv(G(1 << (tw + 5)) - (1 << (tw + 3)), G(1 << (th + 5)) - (1 << (th + 3))); };
                auto st = [&] { return St(float(G(400)) / 100.0f - 1.5f, float(G(400)) / 100.0f - 1.5f); };
                auto col = [&] { return Rgbaq(G(256), G(256), G(256), G(256), 0.5f + float(G(100)) / 50.0f); };
                if (k % 2 == 0) {
                    std::vector<std::pair<std::uint32_t, u64>> t = {{0x00, Prim(3, G(2), 1, 0, abe, fst, 0)}};
                    for (int v = 0; v < 3; ++v) {
                        t.push_back({0x01, col()});
                        t.push_back({fst ? 0x03u : 0x02u, fst ? coord() : st()});
                        t.push_back({0x05, Xyz(G(80 * 16) - 160, G(80 * 16) - 160, geo())});
                    }
                    Ad(t);
                } else {
                    Ad({{0x00, Prim(6, 0, 1, 0, abe, fst, 0)}, {0x01, col()},
                        {fst ? 0x03u : 0x02u, fst ? coord() : st()}, {0x05, Xyz(G(80 * 16) - 160, G(80 * 16) - 160, 0)},
                        {fst ? 0x03u : 0x02u, fst ? coord() : st()}, {0x05, Xyz(G(80 * 16) - 160, G(80 * 16) - 160, geo())}});
                }
            }
        });
    }
    EXPECT_GE(drawn, 30);
}

// Triangles covering several times their texture's texels, which read it
// from a table of its texels made once (8-bit indexed through the palette,
// or 32-bit), leave the plain path's bytes: bilinear pairs across the last
// column (repeat: the first; clamp: the last again) and before the first
// (clamp), nearest texels, repeat and clamp on each axis, UV and STQ, square
// and oblong textures, Gouraud and flat, blended and not.
TEST_F(Gfx, TrianglesReadingDecodedTexelTablesMatchThePlainPath) {
    constexpr int T8 = 19;
    struct Case {
        const char* what;
        int tpsm, tw, th, filter, wms, wmt, fst, gouraud, abe;
    } const cases[] = {
        {"T8 bilinear, repeat", T8, 3, 3, 1, 0, 0, 1, 1, 0},
        {"T8 bilinear, clamp", T8, 3, 3, 1, 1, 1, 1, 1, 0},
        {"T8 bilinear, clamp across, repeat down, STQ", T8, 4, 3, 1, 1, 0, 0, 1, 1},
        {"T8 bilinear, repeat across, clamp down, blended", T8, 3, 4, 1, 0, 1, 1, 0, 1},
        {"T8 nearest, repeat, oblong", T8, 4, 2, 0, 0, 0, 1, 1, 0},
        {"T8 nearest, clamp, STQ", T8, 3, 3, 0, 1, 1, 0, 0, 1},
        {"CT32 bilinear, repeat", 0, 3, 3, 1, 0, 0, 1, 1, 0},
        {"CT32 bilinear, clamp, blended", 0, 3, 4, 1, 1, 1, 1, 0, 1},
        {"CT32 bilinear, clamp across, STQ", 0, 4, 3, 1, 1, 0, 0, 1, 0},
        {"CT32 nearest, repeat, oblong", 0, 2, 4, 0, 0, 0, 1, 1, 1},
    };
    int drawn = 0;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        ExpectSpansMatchPlain(std::uint32_t(i) + 300, drawn, [&] {
            std::mt19937 geo(std::uint32_t(i) * 389u + 5u);
            auto G = [&](int n) { return static_cast<int>(geo() % std::uint32_t(n)); };
            SeedTargetAndDepth(geo, 0xA, [&] { return std::uint32_t(geo()); });
            // The texels (indices or colours) at block 64, the palette at 200.
            for (int y = 0; y < (1 << c.th); ++y)
                for (int x = 0; x < (1 << c.tw); ++x)
                    hw::gs::WritePixel(c.tpsm, 64, 2, x, y, std::uint32_t(geo()));
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 16; ++x) hw::gs::WritePixel(0, 200, 1, x, y, std::uint32_t(geo()));
            Ad({{0x06, Tex0(64, 2, c.tpsm, c.tw, c.th, 1, G(4), 200, 0, 0, 0, 1)},
                {0x14, Tex1(0, 0, c.filter, c.filter, 0, 0, 0)},
                {0x08, Clamp(c.wms, c.wmt, 0, 0, 0, 0)},
                {0x42, Alpha(0, 1, 0, 1, 0)}});
            hw::gs::ResetPixelsWritten();
            // Large triangles (boxes of hundreds of pixels) whose texel
            // coordinates run past both edges of the texture.
            for (int k = 0; k < 8; ++k) {
                const int span = 16 << c.tw;
                std::vector<std::pair<std::uint32_t, u64>> t = {{0x00, Prim(3, c.gouraud, 1, 0, c.abe, c.fst, 0)}};
                for (int v = 0; v < 3; ++v) {
                    t.push_back({0x01, Rgbaq(G(256), G(256), G(256), G(256), 0.75f + float(G(50)) / 100.0f)});
                    if (c.fst)
                        t.push_back({0x03, Uv(G(3 * span) - span, G(3 * (16 << c.th)) - (16 << c.th))});
                    else
                        t.push_back({0x02, St(float(G(300)) / 100.0f - 1.0f, float(G(300)) / 100.0f - 1.0f)});
                    t.push_back({0x05, Xyz(G(70 * 16) - 48, G(70 * 16) - 48, geo())});
                }
                Ad(t);
            }
        });
    }
    EXPECT_EQ(drawn, int(std::size(cases)));
}

// Quads magnifying a small box of a tall 8-bit texture (32 x 512, as the
// menus' glow strip) decode only the texels they sample and leave the plain
// path's bytes: boxes inside it, past its last column and row (repeat: round
// to the first; clamp: the last again) and before its first, bilinear pairs
// and nearest texels at the box's edges, UV and STQ, mirrored both ways (so
// the box's last texel is sampled at a quad's corner pixel). Each quad reads
// a texture of its own, so a table entry an earlier quad left never holds
// the texel asked for.
TEST_F(Gfx, QuadsDecodingTheTexelsTheySampleMatchThePlainPath) {
    constexpr int T8 = 19, kTw = 5, kTh = 9, kQuads = 6;
    struct Case {
        const char* what;
        int filter, wms, wmt, fst;
        int u, v; // the box's first texel (before the wrap mode)
    } const cases[] = {
        {"bilinear, repeat, inside", 1, 0, 0, 1, 11, 200},
        {"bilinear, repeat, past the last column and row", 1, 0, 0, 1, 27, 507},
        {"bilinear, clamp, past the last column and row", 1, 1, 1, 1, 27, 507},
        {"bilinear, clamp, at the first", 1, 1, 1, 1, 0, 0},
        {"bilinear, repeat, before the first, STQ", 1, 0, 0, 0, -4, -5},
        {"bilinear, clamp across, repeat down, STQ", 1, 1, 0, 0, 26, 506},
        {"nearest, repeat, past the last, STQ", 0, 0, 0, 0, 28, 508},
        {"nearest, clamp, before the first, STQ", 0, 1, 1, 0, -3, -3},
        {"nearest, repeat, inside", 0, 0, 0, 1, 5, 300},
    };
    int drawn = 0;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        ExpectSpansMatchPlain(std::uint32_t(i) + 400, drawn, [&] {
            std::mt19937 geo(std::uint32_t(i) * 577u + 3u);
            auto G = [&](int n) { return static_cast<int>(geo() % std::uint32_t(n)); };
            SeedTargetAndDepth(geo, 0xA, [&] { return std::uint32_t(geo()); });
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 16; ++x) hw::gs::WritePixel(0, 200, 1, x, y, std::uint32_t(geo()));
            Ad({{0x14, Tex1(0, 0, c.filter, c.filter, 0, 0, 0)}, {0x08, Clamp(c.wms, c.wmt, 0, 0, 0, 0)},
                {0x42, Alpha(0, 1, 0, 1, 0)}});
            hw::gs::ResetPixelsWritten();
            for (int k = 0; k < kQuads; ++k) {
                // The quad's own texture (128 blocks of T8 at buffer width 2).
                const int bp = 4096 + k * 256;
                for (int y = 0; y < (1 << kTh); ++y)
                    for (int x = 0; x < (1 << kTw); ++x) hw::gs::WritePixel(T8, bp, 2, x, y, std::uint32_t(geo()));
                Ad({{0x06, Tex0(bp, 2, T8, kTw, kTh, 1, G(4), 200, 0, 0, 0, 1)}});
                // 9 x 8 texels (in sixteenths, from a fraction into the
                // first) over 36 x 32 pixels at whole pixels.
                const int u0 = c.u * 16 + 1 + G(14), v0 = c.v * 16 + 1 + G(14), du = 9 * 16, dv = 8 * 16;
                const bool flipU = k % 2, flipV = k / 2 % 2;
                const int x0 = G(20), y0 = G(24);
                const float q = 0.5f + float(G(4)) / 2.0f;
                auto tc = [&](int cu, int cv) {
                    const int uu = flipU ? u0 + du - cu : u0 + cu, vv = flipV ? v0 + dv - cv : v0 + cv;
                    if (c.fst) return std::pair<std::uint32_t, u64>{0x03, Uv(uu, vv)};
                    return std::pair<std::uint32_t, u64>{
                        0x02, St(float(uu) / float(16 << kTw) * q, float(vv) / float(16 << kTh) * q)};
                };
                std::vector<std::pair<std::uint32_t, u64>> t = {{0x00, Prim(4, 1, 1, 0, 1, c.fst, 0)}};
                for (int corner = 0; corner < 4; ++corner) {
                    const int cx = corner % 2, cy = corner / 2;
                    t.push_back({0x01, Rgbaq(G(256), G(256), G(256), G(256), q)});
                    t.push_back(tc(cx * du, cy * dv));
                    t.push_back({0x05, Xyz((x0 + cx * 36) * 16, (y0 + cy * 32) * 16, geo())});
                }
                Ad(t);
            }
        });
    }
    EXPECT_EQ(drawn, int(std::size(cases)));
}

// Small textured sprites (1-13 pixels square, odd sizes, corners on both
// sides of block edges and past the scissor) leave the same bytes through
// the paths that take several rows eight pixels a step as through the plain
// per-pixel path: blend on and off, PABE, clamp and repeat, texture
// functions, FBA, wrapped colours, depth tests against every depth format,
// UV and STQ.
TEST_F(Gfx, SmallTexturedSpritesMatchThePlainPath) {
    struct Case {
        int abe, pabe, wrap, tfx, tcc, fba, clampCol, ztst, zpsm, stq;
    } cases[] = {
        {1, 0, 0, 0, 1, 0, 1, 1, 0, 0},   // alpha blend, repeat, modulate
        {1, 0, 0, 0, 1, 0, 1, 2, 0, 1},   // the same through STQ, depth greater-or-equal: the particles'
        {1, 0, 1, 0, 1, 0, 1, 2, 0, 0},   // clamp, depth greater-or-equal on Z32
        {1, 1, 0, 1, 1, 1, 1, 3, 1, 1},   // PABE, decal, FBA, depth greater on Z24
        {1, 0, 0, 2, 0, 0, 0, 2, 2, 0},   // highlight, colours wrapped, Z16
        {1, 0, 1, 3, 1, 1, 1, 3, 0xA, 1}, // highlight 2, Z16S
        {0, 0, 0, 0, 1, 0, 1, 1, 0, 1},   // no blend
        {0, 0, 1, 1, 0, 1, 1, 2, 1, 0},   // no blend, decal without texel alpha
    };
    int drawn = 0;
    std::uint32_t seed = 0;
    for (const Case& c : cases) {
        ++seed;
        std::mt19937 rng(seed * 101u);
        std::vector<std::uint32_t> tex(16 * 16);
        for (auto& t : tex) t = rng();
        const u64 blend = Alpha(int(rng() % 3), int(rng() % 3), int(rng() % 3), int(rng() % 3), int(rng() % 256));
        ExpectSpansMatchPlain(seed, drawn, [&] {
            std::mt19937 geo(seed * 977u);
            auto G = [&](int n) { return static_cast<int>(geo() % std::uint32_t(n)); };
            SeedTargetAndDepth(geo, c.zpsm, [&] { return std::uint32_t(geo()); });
            sceGsLoadImage li;
            sceGsSetDefLoadImage(&li, 64, 1, 0, 0, 0, 16, 16);
            sceGsExecLoadImage(&li, tex.data());
            Ad({{0x4E, Zbuf(10, c.zpsm, 1)}, {0x47, TestReg(1, 1, 0, 0, 1, c.ztst)},
                {0x06, Tex0(64, 1, 0, 4, 4, c.tcc, c.tfx)}, {0x14, Tex1(0, 0, 0, 0, 0, 0, 0)},
                {0x08, Clamp(c.wrap, c.wrap, 0, 0, 0, 0)}, {0x42, blend}, {0x49, u64(c.pabe)},
                {0x4A, u64(c.fba)}, {0x46, u64(c.clampCol)}});
            hw::gs::ResetPixelsWritten();
            for (int k = 0; k < 60; ++k) {
                const int size = 1 + G(13);
                // Around a block edge (multiples of 8), or anywhere, some past the edges.
                const int x = k % 2 ? 8 * G(9) - 3 + G(6) : G(70) - 4, y = k % 3 ? 8 * G(9) - 3 + G(6) : G(70) - 4;
                const int u = G(40 * 16) - 12 * 16, v = G(40 * 16) - 12 * 16;
                const int du = (G(2) ? 1 : -1) * 16 * (size + G(4)), dv = 16 * (size + G(4));
                // STQ: the same texels over Q from 0.5 to 2.5.
                const float q = 0.5f + float(G(5)) / 2.0f, scale = q / (16.0f * 16.0f);
                auto tc = [&](int uu, int vv) {
                    return c.stq ? std::pair<std::uint32_t, u64>{0x02, St(float(uu) * scale, float(vv) * scale)}
                                 : std::pair<std::uint32_t, u64>{0x03, Uv(uu, vv)};
                };
                Ad({{0x00, Prim(6, 0, 1, 0, c.abe, c.stq ? 0 : 1, 0)},
                    {0x01, Rgbaq(G(256), G(256), G(256), G(256), q)}, tc(u, v), {0x05, Xyz(x * 16, y * 16, 0)},
                    tc(u + du, v + dv), {0x05, Xyz((x + size) * 16, (y + size) * 16, geo())}});
            }
        });
    }
    EXPECT_EQ(drawn, int(std::size(cases)));
}

} // namespace

namespace {

// Single primitives through the general span paths (16- and 24-bit frames,
// textures of every format the game uses, CLUTs) leave the same bytes as the
// plain per-pixel path, over seeded state: dither, frame masks, every blend
// selector, alpha-test fail modes, depth formats and tests, fog, texture
// functions, wrap and region modes, filters, scissor edges, sprites one pixel
// wide, UV and STQ; half the seeds mostly sprites with no depth work, alpha
// test, fog or PABE, nearest, as the post-effect draws.
TEST_F(Gfx, GeneralSpansMatchThePlainPathOverFrameAndTextureFormats) {
    constexpr int kNone = -1;
    struct Case {
        int fpsm, tpsm, cpsm;
    } cases[] = {
        {2, 2, 0},      // CT16 frame, CT16 texture: the light buffer's copy
        {10, 1, 0},     // CT16S frame, CT24 texture: the blurred quadrants
        {10, kNone, 0}, // CT16S frame, blended solid colour
        {2, kNone, 0},  {1, kNone, 0},  {0, kNone, 0},
        {0, 2, 0},      {1, 0, 0},      {0, 10, 0},
        {0, 19, 0},     // T8 through a CT32 CLUT
        {2, 20, 2},     // T4 through a CT16 CLUT
        {10, 27, 0},    // T8H through a CT32 CLUT
        {0, 19, 10},    // T8 through a CT16S CLUT
        {0, 20, 0},     // T4 (nibble addresses) through a CT32 CLUT on a 32-bit frame
        {0, 27, 2},     // T8H through a CT16 CLUT on a 32-bit frame
        {0, 1, 0},      // CT24 texture on a 32-bit frame
    };
    int drawn = 0;
    for (const Case& c : cases)
        for (std::uint32_t seed = 1; seed <= 8; ++seed) {
            std::mt19937 rng(seed * 977u + std::uint32_t(c.fpsm * 64 + c.tpsm + 1));
            auto R = [&](int n) { return static_cast<int>(rng() % std::uint32_t(n)); };
            const bool tex = c.tpsm != kNone;
            // Even seeds: no depth work, alpha test or fog (the post-effect's sprites).
            const bool quick = seed % 2 == 0;
            const int tw = 2 + R(5), th = 2 + R(5), zpsm = (int[]){0, 1, 2, 0xA}[R(4)];
            // Quick seeds sample the nearest texel and take each texture function in turn.
            const int filter = quick ? 0 : R(2), minFilter = R(4) == 0 ? 1 - filter : filter;
            const int tfx = quick ? int(seed / 2) % 4 : R(4);
            const int sizeU = 1 << tw, sizeV = 1 << th;
            const u64 clampReg = Clamp(R(4), R(4), R(sizeU), R(sizeU), R(sizeV), R(sizeV));
            const std::uint32_t fbmsk = R(3) == 0 ? std::uint32_t(rng()) : R(2) ? 0x3FFFu : 0u;
            const u64 state[] = {
                Frame(0, 1, c.fpsm, fbmsk),
                Zbuf(10, zpsm, quick ? 1 : R(2)),
                TestReg(quick ? 0 : R(2), R(8), R(256), R(4), R(2), quick ? 1 : R(4)),
                Alpha(R(3), R(3), R(3), R(3), R(256)),
                Tex0(1280, 2, tex ? c.tpsm : 0, tw, th, R(2), tfx, 3000, c.cpsm, 0, R(2), 1),
                Tex1(0, 0, filter, minFilter, 0, 0, 0),
                clampReg,
                Scissor(R(12), 40 + R(24), R(12), 40 + R(24)),
                u64(R(2)),                                 // DTHE
                u64(rng()) << 32 | rng(),                  // DIMX
                u64(R(2)),                                 // COLCLAMP
                u64(quick ? 0 : R(2)),                     // PABE
                u64(R(2)),                                 // FBA
                u64(R(256)) | u64(R(2)) << 15 | u64(R(256)) << 32, // TEXA
                u64(rng() & 0xFFFFFF),                     // FOGCOL
            };
            const std::uint32_t regs[] = {0x4C, 0x4E, 0x47, 0x42, 0x06, 0x14, 0x08, 0x40,
                                          0x45, 0x44, 0x46, 0x49, 0x4A, 0x3B, 0x3D};
            ExpectSpansMatchPlain(seed, drawn, [&] {
                std::mt19937 geo(seed * 7127u + std::uint32_t(c.fpsm));
                auto G = [&](int n) { return static_cast<int>(geo() % std::uint32_t(n)); };
                ResetAll();
                for (int y = 0; y < 64; ++y)
                    for (int x = 0; x < 64; ++x) {
                        hw::gs::WritePixel(c.fpsm, 0, 1, x, y, std::uint32_t(geo()));
                        hw::gs::WritePixel(zpsm | 0x30, 10 * 32, 1, x, y, std::uint32_t(geo()));
                        if (tex) hw::gs::WritePixel(c.tpsm, 1280, 2, x, y, std::uint32_t(geo()));
                    }
                for (int y = 0; y < 16; ++y)
                    for (int x = 0; x < 16; ++x) hw::gs::WritePixel(c.cpsm, 3000, 1, x, y, std::uint32_t(geo()));
                std::vector<std::pair<std::uint32_t, u64>> w = {{0x18, Xyoffset(0, 0)}, {0x1A, 1}};
                for (std::size_t k = 0; k < std::size(regs); ++k) w.push_back({regs[k], state[k]});
                Ad(w);
                hw::gs::ResetPixelsWritten();
                for (int k = 0; k < 6; ++k) {
                    const int fst = G(3) != 0, abe = G(2), fge = !quick && G(3) == 0;
                    auto coord = [&] { return fst ? Uv(G(sizeU * 48) - sizeU * 8, G(sizeV * 48) - sizeV * 8)
                                                  : St(float(G(400)) / 100.0f - 1.5f, float(G(400)) / 100.0f - 1.5f); };
                    auto col = [&] { return Rgbaq(G(256), G(256), G(256), G(256), 0.5f + float(G(100)) / 50.0f); };
                    auto at = [&] { return G(80 * 16) - 160; };
                    const std::uint32_t stReg = fst ? 0x03u : 0x02u;
                    if (quick ? k == 0 : k % 2 == 0) {
                        std::vector<std::pair<std::uint32_t, u64>> t = {{0x00, Prim(3, G(2), tex, fge, abe, fst, 0)}};
                        for (int v = 0; v < 3; ++v) {
                            t.push_back({0x01, col()});
                            t.push_back({stReg, coord()});
                            t.push_back({0x04, Xyzf(at(), at(), geo(), G(256))});
                        }
                        Ad(t);
                    } else {
                        // Every third sprite one pixel wide.
                        const int x0 = at(), y0 = at(), x1 = k == 3 ? x0 + 16 : at(), y1 = at();
                        Ad({{0x00, Prim(6, 0, tex, fge, abe, fst, 0)}, {0x01, col()}, {stReg, coord()},
                            {0x04, Xyzf(x0, y0, 0, 0)}, {stReg, coord()}, {0x04, Xyzf(x1, y1, geo(), G(256))}});
                    }
                }
            });
        }
    EXPECT_GE(drawn, int(std::size(cases)) * 5);
}

} // namespace

namespace {

// Sprites on 16-bit frames whose whole 16 x 8 blocks are drawn block by
// block (the post-effect's copies and blends) leave the same bytes as the
// plain path, and the block path takes exactly the whole blocks: aligned and
// unaligned edges, sprites narrower or shorter than a block, one block,
// mirrored and scaled texels, both 16-bit frame formats, 32-, 24- and
// 16-bit textures, frame masks, dither (two matrices in turn), wrapped
// colours.
TEST_F(Gfx, BlockWiseSpritesMatchThePlainPathAndTakeTheWholeBlocks) {
    constexpr int kNone = -1;
    struct Case {
        int fpsm, tpsm;
        int x0, y0, x1, y1;      // pixels: columns x0 to x1 - 1, rows y0 to y1 - 1
        int u0, v0, u1, v1;      // texels at the first and second vertex
        std::uint32_t fbmsk;
        int dither, colclamp;
        std::uint64_t blockPixels; // pixels drawn through whole blocks
    } const cases[] = {
        {10, 1, 0, 0, 128, 64, 0, 0, 128, 64, 0, 1, 1, 8192},        // the post-effect's 1:1 copy
        {2, 0, 3, 5, 125, 61, 8, 4, 130, 60, 0, 1, 1, 6 * 6 * 128},   // unaligned, texels offset
        {10, kNone, 0, 0, 128, 64, 0, 0, 0, 0, 0, 1, 1, 8192},        // blend of a colour
        {2, 0, 0, 0, 128, 64, 0, 0, 64, 32, 0x00F8F8F8u, 0, 1, 8192}, // texels scaled, frame mask
        {10, 1, 4, 0, 18, 64, 0, 0, 14, 64, 0, 1, 1, 0},              // narrower than a block
        {2, 1, 0, 3, 128, 10, 0, 0, 128, 7, 0, 1, 1, 0},              // shorter than a block
        {10, 0, 16, 8, 32, 16, 0, 0, 16, 8, 0x80000000u, 1, 0, 128},  // one block, alpha bit kept
        {2, 1, 128, 64, 0, 0, 0, 0, 128, 64, 0, 0, 0, 8192},          // mirrored both ways
        {2, 2, 0, 0, 128, 64, 0, 0, 128, 64, 0, 1, 1, 8192},          // 16-bit texels: the light buffer's copy
        {10, 10, 3, 5, 125, 61, 8, 4, 130, 60, 0x00F8F8F8u, 1, 1, 6 * 6 * 128}, // 16-bit texels, unaligned, mask
        {10, 1, 3, 5, 125, 61, 3, 5, 125, 61, 0, 1, 1, 6 * 6 * 128},  // 1:1 copy, rows and columns unaligned
    };
    int drawn = 0;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const bool tex = c.tpsm != kNone;
        auto scene = [&] {
            std::mt19937 geo(std::uint32_t(i) * 131u + 7u);
            ResetAll();
            for (int y = 0; y < 64; ++y)
                for (int x = 0; x < 128; ++x) {
                    hw::gs::WritePixel(c.fpsm, 0, 2, x, y, std::uint32_t(geo()));
                    if (tex) hw::gs::WritePixel(c.tpsm, 1280, 2, x, y, std::uint32_t(geo()));
                }
            Ad({{0x4C, Frame(0, 2, c.fpsm, c.fbmsk)}, {0x4E, Zbuf(100, 0xA, 1)}, {0x18, Xyoffset(0, 0)},
                {0x40, Scissor(0, 127, 0, 63)}, {0x47, TestReg(0, 0, 0, 0, 1, 1)}, {0x42, Alpha(0, 1, 2, 1, 0x60)},
                {0x06, Tex0(1280, 2, tex ? c.tpsm : 0, 7, 6, 1, 3)}, {0x14, Tex1(0, 0, 0, 0, 0, 0, 0)},
                {0x08, Clamp(1, 1, 0, 0, 0, 0)}, {0x45, u64(c.dither)},
                {0x44, i / 2 % 2 ? 0x7362514037261504ull : 0x0516273041526374ull}, {0x46, u64(c.colclamp)}, {0x1A, 1}});
            hw::gs::ResetPixelsWritten();
            hw::gs::TakeFrameStats();
            Ad({{0x00, Prim(6, 0, tex, 0, 1, 1, 0)}, {0x01, Rgbaq(0x90, 0x70, 0xB0, 0x50)},
                {0x03, Uv(c.u0 * 16 + 8, c.v0 * 16 + 8)}, {0x05, Xyz(c.x0 * 16, c.y0 * 16, 0)},
                {0x03, Uv(c.u1 * 16 + 8, c.v1 * 16 + 8)}, {0x05, Xyz(c.x1 * 16, c.y1 * 16, 0)}});
        };
        ExpectSpansMatchPlain(std::uint32_t(i), drawn, scene);
        scene();
        EXPECT_EQ(hw::gs::TakeFrameStats().blockPixels, c.blockPixels) << "case " << i;
    }
    EXPECT_EQ(drawn, int(std::size(cases)));
}

} // namespace

namespace {

// Untextured sprites whose blend gives back the old colour (FIX 0, A = B,
// FIX 128 with A the destination and B = D) on 16-bit frames, the old
// pixels seeded (every five-bit field zero somewhere): dithered with and
// without clamping, under frame masks, FBA and partial blocks at the ends,
// the same bytes as the plain path.
TEST_F(Gfx, UntexturedBlendsKeepingTheOldColourMatchThePlainPath) {
    struct Case {
        int fpsm;
        int x0, x1;          // columns x0 to x1 - 1, rows 0 to 63
        int a, b, c, d, fix; // blend: (A - B) x C >> 7 + D
        int alpha, dither, colclamp, fba;
        std::uint32_t fbmsk;
    } const cases[] = {
        {10, 0, 128, 0, 1, 2, 1, 0, 0x00, 1, 1, 0, 0},           // the post-effect's darkening pass
        {2, 3, 125, 0, 1, 2, 1, 0, 0x80, 1, 1, 0, 0},            // ends inside blocks, alpha bit set
        {10, 0, 128, 2, 2, 0, 1, 0, 0x40, 1, 0, 0, 0},           // A = B, no clamp: zero fields wrap
        {2, 16, 112, 1, 0, 2, 0, 128, 0x00, 1, 1, 1, 0},         // FIX 128, B = D: A, FBA
        {2, 16, 112, 1, 0, 2, 0, 127, 0x00, 1, 1, 0, 0},         // FIX 127: the full blend
        {10, 0, 128, 0, 1, 2, 1, 0, 0x80, 0, 1, 0, 0},           // no dither
        {2, 0, 128, 0, 1, 2, 1, 0, 0x00, 1, 1, 0, 0x80F800F8u},  // frame mask
    };
    int drawn = 0;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        auto scene = [&] {
            std::mt19937 geo(std::uint32_t(i) * 29u + 5u);
            ResetAll();
            for (int y = 0; y < 64; ++y)
                for (int x = 0; x < 128; ++x) {
                    // A field in eight zero, so the dither's lower clamp shows.
                    std::uint32_t v = std::uint32_t(geo());
                    for (int f = 0; f < 3; ++f)
                        if (geo() % 8 == 0) v &= ~(0x1Fu << (5 * f));
                    hw::gs::WritePixel(c.fpsm, 0, 2, x, y, v);
                }
            Ad({{0x4C, Frame(0, 2, c.fpsm, c.fbmsk)}, {0x4E, Zbuf(100, 0xA, 1)}, {0x18, Xyoffset(0, 0)},
                {0x40, Scissor(0, 127, 0, 63)}, {0x47, TestReg(0, 0, 0, 0, 1, 1)},
                {0x42, Alpha(c.a, c.b, c.c, c.d, c.fix)}, {0x45, u64(c.dither)}, {0x44, 0x0516273041526374ull},
                {0x46, u64(c.colclamp)}, {0x4A, u64(c.fba)}, {0x1A, 1}});
            hw::gs::ResetPixelsWritten();
            hw::gs::TakeFrameStats();
            Ad({{0x00, Prim(6, 0, 0, 0, 1, 1, 0)}, {0x01, Rgbaq(0x90, 0x70, 0xB0, c.alpha)},
                {0x05, Xyz(c.x0 * 16, 0, 0)}, {0x05, Xyz(c.x1 * 16, 64 * 16, 0)}});
        };
        ExpectSpansMatchPlain(std::uint32_t(i), drawn, scene);
        scene();
        const int wholeBlocks = std::max(0, c.x1 / 16 - (c.x0 + 15) / 16);
        EXPECT_EQ(hw::gs::TakeFrameStats().blockPixels, std::uint64_t(wholeBlocks) * 16u * 64u) << "case " << i;
    }
    EXPECT_EQ(drawn, int(std::size(cases)));
}

// Untextured sprites blended on 32-bit frames eight pixels a step (the
// post-effect's strips) leave the plain path's bytes: every blend selector
// (source, destination, zero; the source's alpha, the destination's, FIX),
// colours wrapped or clamped, FBA, frame masks, PABE (pixel by pixel),
// sprites on and off the 8-pixel groups, odd widths and the scissor's edges.
TEST_F(Gfx, UntexturedBlendedSpritesOn32BitFramesMatchThePlainPath) {
    struct Case {
        int a, b, c, d, fix, clampCol, fba, pabe;
        std::uint32_t fbmsk;
    } const cases[] = {
        {0, 1, 0, 1, 0, 1, 0, 0, 0xFF000000u},  // source over the old colour, alpha kept: the post-effect
        {1, 2, 2, 0, 0x60, 1, 0, 0, 0u},        // the old colour by FIX, plus the source
        {0, 2, 1, 2, 0, 0, 1, 0, 0u},           // the source by the old alpha, wrapped, FBA
        {2, 1, 2, 1, 0x90, 1, 0, 0, 0x00FF00FFu}, // the old colour less itself by FIX: masked
        {0, 1, 0, 1, 0, 1, 0, 1, 0u},           // PABE
    };
    int drawn = 0;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        ExpectSpansMatchPlain(std::uint32_t(i) + 1, drawn, [&] {
            std::mt19937 geo(std::uint32_t(i) * 733u + 17u);
            auto G = [&](int n) { return static_cast<int>(geo() % std::uint32_t(n)); };
            ResetAll();
            for (int y = 0; y < 64; ++y)
                for (int x = 0; x < 128; ++x) hw::gs::WritePixel(0, 0, 2, x, y, std::uint32_t(geo()));
            Ad({{0x4C, Frame(0, 2, 0, c.fbmsk)}, {0x4E, Zbuf(100, 0xA, 1)}, {0x18, Xyoffset(0, 0)},
                {0x40, Scissor(3, 124, 0, 62)}, {0x47, TestReg(0, 0, 0, 0, 1, 1)},
                {0x42, Alpha(c.a, c.b, c.c, c.d, c.fix)}, {0x46, u64(c.clampCol)}, {0x4A, u64(c.fba)},
                {0x49, u64(c.pabe)}, {0x1A, 1}});
            hw::gs::ResetPixelsWritten();
            for (int k = 0; k < 24; ++k) {
                const int w = k % 3 ? 8 * (1 + G(5)) : 1 + G(40), h = 1 + G(40);
                const int x = (k % 2 ? 8 * G(17) - 8 : G(136) - 8) * 16 + (k % 5 == 4 ? G(16) : 0);
                const int y = (G(70) - 4) * 16;
                Ad({{0x00, Prim(6, 0, 0, 0, 1, 0, 0)}, {0x01, Rgbaq(G(256), G(256), G(256), G(256))},
                    {0x05, Xyz(x, y, 0)}, {0x05, Xyz(x + w * 16, y + h * 16, 0)}});
            }
        });
    }
    EXPECT_EQ(drawn, int(std::size(cases)));
}

// Sprites on a 32-bit frame sampling an 8-bit indexed view of that same
// frame through a CLUT, one channel written (the colour-blend passes and
// the light buffer's multiply): the same bytes as the plain path, where
// each pixel reads its own word, where it reads words its neighbours write
// first (texels shifted or mirrored), with and without the blend; the
// copied CLUT colours (DECAL without blend) through a 24-bit CLUT with
// TEXA's alpha and AEM's black, with the fragment's alpha (TCC off) and
// with FBA.
// TEXA: TA0, AEM and TA1.
constexpr u64 TexaBits(int ta0, int aem, int ta1) { return u64(ta0) | u64(aem) << 15 | u64(ta1) << 32; }

TEST_F(Gfx, IndexedSpritesReadingTheFrameTheyWriteMatchThePlainPath) {
    struct Case {
        int tpsm, abe;
        std::uint32_t fbmsk;
        int u0, v0, u1, v1; // texels at the first and second vertex
        int cpsm = 0, tcc = 1, fba = 0;
        u64 texa = 0;
    } const cases[] = {
        {27, 1, 0xFFFFFF00u, 0, 0, 128, 64},  // T8H, each pixel its own word, multiplied
        {27, 0, 0xFF00FFFFu, 3, 0, 131, 64},  // T8H, three words on
        {19, 0, 0xFFFF00FFu, 0, 0, 128, 64},  // T8 view: bytes of other pixels
        {19, 1, 0x00FFFFFFu, 128, 64, 0, 0},  // T8 view mirrored, blended
        {27, 1, 0u, 5, 2, 69, 34},            // T8H scaled, every channel
        {19, 0, 0xFF00FFFFu, 0, 0, 128, 64, 1, 1, 0, TexaBits(0x40, 1, 0x90)},     // 24-bit CLUT, AEM's black
        {19, 0, 0xFF0000FFu, 3, 1, 67, 33, 1, 0, 1, TexaBits(0x33, 0, 0x80)},      // 24-bit CLUT, scaled, no TCC, FBA
        {27, 0, 0x0000FFFFu, 128, 64, 0, 0, 0, 0, 0, 0},                       // no TCC: the fragment's alpha
        {27, 0, 0u, 0, 0, 128, 64, 0, 1, 1, 0},                                // every channel, FBA
    };
    int drawn = 0;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        ExpectSpansMatchPlain(std::uint32_t(i), drawn, [&] {
            std::mt19937 geo(std::uint32_t(i) * 313u + 5u);
            ResetAll();
            for (int y = 0; y < 64; ++y)
                for (int x = 0; x < 128; ++x) hw::gs::WritePixel(0, 0, 2, x, y, std::uint32_t(geo()));
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 16; ++x) hw::gs::WritePixel(0, 3000, 1, x, y, std::uint32_t(geo()));
            // Entry 0 black with some alpha bits: AEM's case for a 24-bit CLUT.
            hw::gs::WritePixel(0, 3000, 1, 0, 0, 0x5A000000u);
            Ad({{0x4C, Frame(0, 2, 0, c.fbmsk)}, {0x4E, Zbuf(100, 0xA, 1)}, {0x18, Xyoffset(0, 0)},
                {0x40, Scissor(0, 127, 0, 63)}, {0x47, TestReg(0, 0, 0, 0, 1, 1)}, {0x42, Alpha(1, 2, 0, 2, 0)},
                {0x06, Tex0(0, 2, c.tpsm, 7, 6, c.tcc, 1, 3000, c.cpsm, 0, 0, 1)}, {0x14, Tex1(0, 0, 0, 0, 0, 0, 0)},
                {0x08, Clamp(0, 0, 0, 0, 0, 0)}, {0x46, 1}, {0x4A, u64(c.fba)}, {0x3B, c.texa}, {0x1A, 1}});
            hw::gs::ResetPixelsWritten();
            Ad({{0x00, Prim(6, 0, 1, 0, c.abe, 1, 0)}, {0x01, Rgbaq(0x80, 0x80, 0x80, 0x80)},
                {0x03, Uv(c.u0 * 16 + 8, c.v0 * 16 + 8)}, {0x05, Xyz(0, 0, 0)},
                {0x03, Uv(c.u1 * 16 + 8, c.v1 * 16 + 8)}, {0x05, Xyz(128 * 16, 64 * 16, 0)}});
        });
    }
    EXPECT_EQ(drawn, int(std::size(cases)));
}

// Small sprites reading an 8-bit indexed view one texel a pixel (the
// page-converting passes' 8 x 2 and 16 x 2 sprites) leave the plain path's
// bytes: T8 and T8H, 32-, 24- and 16-bit CLUTs, every texture function, blend
// or none, FBA, wrapped colours, frame masks, every wrap mode on both axes
// (coordinates running past the texture's edges), sizes of powers of two and
// others, positions off the 8-pixel groups and the row pairs, fractions of a
// pixel, sprites clipped by the scissor to odd widths, one-row sprites and
// sprites taller or wider than the small path takes, and texels in the
// frame's own memory (which must keep the per-pixel order).
TEST_F(Gfx, SmallOneToOneIndexedSpritesMatchThePlainPath) {
    constexpr int T8 = 19, T8H = 27;
    struct Case {
        int tpsm, cpsm, abe, tfx, tcc, fba, clampCol;
        std::uint32_t fbmsk;
        u64 clamp, texa = 0;
        int tbp = 1024;
        bool near = false; // texels a pixel or two from their own pixel
    } const cases[] = {
        {T8, 0, 1, 1, 1, 0, 1, 0xFFFFFF00u, Clamp(3, 0, 0xF7, 8, 0, 0)},          // the light buffer's multiply
        {T8, 0, 0, 1, 1, 0, 1, 0xFF00FFFFu, Clamp(3, 0, 0xF7, 8, 0, 0)},          // the colour blend's copy as is
        {T8H, 0, 1, 1, 1, 0, 1, 0xFFFF00FFu, Clamp(0, 0, 0, 0, 0, 0)},            // the green pass
        {T8, 1, 0, 1, 1, 0, 1, 0u, Clamp(1, 1, 0, 0, 0, 0), TexaBits(0x40, 1, 0x90)},  // 24-bit CLUT, AEM, clamp
        {T8, 2, 1, 0, 1, 1, 0, 0x00FFFF00u, Clamp(2, 2, 5, 90, 3, 40), TexaBits(0x33, 0, 0x80)}, // 16-bit CLUT
        {T8H, 1, 0, 0, 0, 1, 1, 0u, Clamp(0, 3, 0, 0, 0x1B, 0x20)},                // modulate, no TCC, FBA
        {T8, 0, 1, 2, 0, 0, 1, 0u, Clamp(0, 0, 0, 0, 0, 0)},                      // highlight, blended
        {T8H, 2, 1, 3, 1, 1, 1, 0xFF000000u, Clamp(1, 0, 0, 0, 0, 0), TexaBits(0x10, 1, 0xF0)}, // highlight 2
        {T8, 0, 0, 1, 1, 0, 1, 0u, Clamp(0, 0, 0, 0, 0, 0), 0, 0},                // texels in the frame's memory
        {T8H, 0, 1, 1, 1, 0, 1, 0xFFFFFF00u, Clamp(0, 0, 0, 0, 0, 0), 0, 0},      // the same through T8H
        {T8H, 0, 1, 1, 1, 0, 1, 0u, Clamp(0, 0, 0, 0, 0, 0), 0, 0, true},         // neighbours' words, written
    };
    int drawn = 0;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        std::mt19937 rng(std::uint32_t(i) * 7919u + 1u);
        const u64 blend = Alpha(int(rng() % 3), int(rng() % 3), int(rng() % 3), int(rng() % 3), int(rng() % 256));
        ExpectSpansMatchPlain(std::uint32_t(i) + 1, drawn, [&] {
            std::mt19937 geo(std::uint32_t(i) * 613u + 11u);
            auto G = [&](int n) { return static_cast<int>(geo() % std::uint32_t(n)); };
            ResetAll();
            // A 128 x 64 frame at page 0; the texels 128 x 64 of a 32-bit
            // buffer at c.tbp (page 32, or the frame itself); the CLUT.
            for (int y = 0; y < 64; ++y)
                for (int x = 0; x < 128; ++x) {
                    hw::gs::WritePixel(0, 0, 2, x, y, std::uint32_t(geo()));
                    hw::gs::WritePixel(0, 1024, 2, x, y, std::uint32_t(geo()));
                }
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 16; ++x) hw::gs::WritePixel(0, 3000, 1, x, y, std::uint32_t(geo()));
            hw::gs::WritePixel(0, 3000, 1, 0, 0, 0x5A000000u); // black for AEM
            Ad({{0x4C, Frame(0, 2, 0, c.fbmsk)}, {0x4E, Zbuf(100, 0xA, 1)}, {0x18, Xyoffset(0, 0)},
                {0x40, Scissor(3, 124, 1, 61)}, {0x47, TestReg(0, 0, 0, 0, 1, 1)}, {0x42, blend},
                {0x06, Tex0(c.tbp, 2, c.tpsm, 7, 6, c.tcc, c.tfx, 3000, c.cpsm, 0, 0, 1)},
                {0x14, Tex1(0, 0, 0, 0, 0, 0, 0)}, {0x08, c.clamp}, {0x46, u64(c.clampCol)}, {0x4A, u64(c.fba)},
                {0x3B, c.texa}, {0x1A, 1}});
            hw::gs::ResetPixelsWritten();
            for (int k = 0; k < 80; ++k) {
                // Mostly sizes of powers of two (the one-to-one sprites),
                // some others, and every so often taller or wider than 64.
                const int w = k % 9 == 8 ? 3 + G(20) : k % 17 == 16 ? 128 : 1 << G(6);
                const int h = k % 9 == 7 ? 3 + G(6) : k % 13 == 12 ? 72 : 1 << G(3);
                // On the groups and pairs, or off them, with pixel fractions.
                const int x = (k % 3 ? 8 * G(17) - 8 : G(140) - 8) * 16 + (k % 4 == 3 ? G(16) : 0);
                const int y = (k % 3 ? 2 * G(33) - 2 : G(70) - 4) * 16 + (k % 5 == 4 ? G(16) : 0);
                int u = G(300 * 16) - 80 * 16 + (k % 2 ? 8 : G(16)), v = G(150 * 16) - 40 * 16 + 8;
                if (c.near) {
                    // The pixel's own word, or one a pixel or two on either way.
                    u = x + 16 * (G(5) - 2) + 8;
                    v = y + 16 * (G(3) - 1) + 8;
                }
                // One to one, or a texel a pixel plus one (not one to one).
                const int du = w * 16 + (k % 11 == 10 ? 16 : 0), dv = h * 16;
                Ad({{0x00, Prim(6, 0, 1, 0, c.abe, 1, 0)}, {0x01, Rgbaq(G(256), G(256), G(256), G(256))},
                    {0x03, Uv(u, v)}, {0x05, Xyz(x, y, 0)}, {0x03, Uv(u + du, v + dv)},
                    {0x05, Xyz(x + w * 16, y + h * 16, 0)}});
            }
        });
    }
    EXPECT_EQ(drawn, int(std::size(cases)));
}


// Small indexed sprites whose texels lie apart from the frame rows they
// write by their state alone (every frame row the scissor lets through
// against every texel row and column the wrap modes reach), and states where
// that bound meets the frame but a sprite's own texels may or may not:
// region clamps and repeats whose bounds reach far past the texture's size
// and into the frame, the scissor keeping the frame clear of a texture in the
// same buffer, blends writing one channel, two, or all, and T8H. Each leaves
// the plain path's bytes.
TEST_F(Gfx, SmallIndexedSpritesApartByStateOrBySpriteMatchThePlainPath) {
    constexpr int T8 = 19, T8H = 27;
    struct Case {
        int tbp, tw, th;
        u64 clamp;
        int fbp, sy1, tpsm, abe;
        std::uint32_t fbmsk;
    } const cases[] = {
        {1024, 7, 6, Clamp(0, 0, 0, 0, 0, 0), 0, 63, T8, 1, 0xFF00FFFFu},      // a buffer of its own: apart by state
        {64, 7, 10, Clamp(0, 2, 0, 0, 0, 20), 0, 31, T8, 1, 0xFFFFFF00u},     // the frame's next page row, the scissor above it
        {64, 7, 10, Clamp(0, 2, 0, 0, 0, 20), 0, 63, T8, 1, 0xFFFF0000u},     // the scissor reaching it: sprite by sprite
        {0, 7, 10, Clamp(0, 0, 0, 0, 0, 0), 8, 31, T8, 1, 0u},                // a tall texture through the frame, read above it
        {0, 3, 3, Clamp(0, 3, 0, 0, 0x1F, 0x100), 4, 31, T8, 1, 0u},          // region repeat into the frame's rows
        {0, 3, 3, Clamp(0, 2, 0, 0, 256, 287), 4, 31, T8, 1, 0u},             // region clamp into them
        {0, 3, 3, Clamp(2, 0, 0, 127, 0, 0), 4, 31, T8H, 1, 0xFF0000FFu},     // columns clamped over the frame's pages
        {1024, 7, 6, Clamp(0, 0, 0, 0, 0, 0), 0, 63, T8H, 0, 0xFFFF00FFu},    // modulated, unblended, apart
        {0, 7, 7, Clamp(0, 0, 0, 0, 0, 0), 0, 63, T8, 1, 0xFF00FFFFu},        // the frame's own memory
    };
    int drawn = 0;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        // Seeded blends, and every other case one reading the texel and the frame.
        std::mt19937 rng(std::uint32_t(i) * 4051u + 7u);
        const u64 blend = i % 2 ? Alpha(0, 1, 0, 1, 0)
                                : Alpha(int(rng() % 3), int(rng() % 3), int(rng() % 3), int(rng() % 3), int(rng() % 256));
        ExpectSpansMatchPlain(std::uint32_t(i) + 40, drawn, [&] {
            std::mt19937 geo(std::uint32_t(i) * 733u + 19u);
            auto G = [&](int n) { return static_cast<int>(geo() % std::uint32_t(n)); };
            ResetAll();
            // A 128-pixel-wide 32-bit buffer over blocks 0-511 and another at
            // block 1024; the CLUT at block 3000.
            for (int y = 0; y < 256; ++y)
                for (int x = 0; x < 128; ++x) hw::gs::WritePixel(0, 0, 2, x, y, std::uint32_t(geo()));
            for (int y = 0; y < 64; ++y)
                for (int x = 0; x < 128; ++x) hw::gs::WritePixel(0, 1024, 2, x, y, std::uint32_t(geo()));
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 16; ++x) hw::gs::WritePixel(0, 3000, 1, x, y, std::uint32_t(geo()));
            Ad({{0x4C, Frame(c.fbp, 2, 0, c.fbmsk)}, {0x4E, Zbuf(400, 0xA, 1)}, {0x18, Xyoffset(0, 0)},
                {0x40, Scissor(0, 127, 0, c.sy1)}, {0x47, TestReg(0, 0, 0, 0, 1, 1)}, {0x42, blend},
                {0x06, Tex0(c.tbp, 2, c.tpsm, c.tw, c.th, 1, c.abe ? 1 : 0, 3000, 0, 0, 0, 1)},
                {0x14, Tex1(0, 0, 0, 0, 0, 0, 0)}, {0x08, c.clamp}, {0x46, 1}, {0x4A, 0}, {0x3B, 0}, {0x1A, 1}});
            hw::gs::ResetPixelsWritten();
            for (int k = 0; k < 60; ++k) {
                // 8 x 2 and 16 x 2 on the pairs, some off them or clipped;
                // every third over the frame's first block, reading its
                // first texels (where the region modes put them in the frame,
                // a sprite's later rows read what its first row wrote).
                const int w = k % 2 ? 8 : 16, h = k % 7 == 6 ? 3 : 2;
                const bool first = k % 3 == 0;
                const int x = (first ? 8 * G(2) : k % 5 == 4 ? G(130) - 4 : 8 * G(16)) * 16;
                const int y = (first ? 2 * G(4) : k % 5 == 3 ? G(c.sy1 + 6) - 2 : 2 * G((c.sy1 + 1) / 2)) * 16;
                const int u = (first ? G(8) : G(128)) * 16 + 8, v = (first ? G(16) : G(64)) * 16 + 8;
                Ad({{0x00, Prim(6, 0, 1, 0, c.abe, 1, 0)}, {0x01, Rgbaq(G(256), G(256), G(256), G(256))},
                    {0x03, Uv(u, v)}, {0x05, Xyz(x, y, 0)}, {0x03, Uv(u + w * 16, v + h * 16)},
                    {0x05, Xyz(x + w * 16, y + h * 16, 0)}});
            }
        });
    }
    EXPECT_EQ(drawn, int(std::size(cases)));
}

// The page-converting sprites over the page they write (the post-effect's
// colour blend reads the frame's own blue bytes): where every texel is its
// own pixel's word the small indexed path may draw in any order, elsewhere
// (the view moved so texels are other pixels' words, or written before
// they are read) it must keep the per-pixel order: both leave the plain
// path's bytes, blended or not, under frame masks that write the byte read
// or others.
TEST_F(Gfx, PageConvertingSpritesOverTheirOwnPageMatchThePlainPath) {
    struct Case {
        int abe;
        std::uint32_t fbmsk;
        int texBlock; // the T8 view's first block; the frame is page 8 (block 256)
        u64 clamp;
    } const cases[] = {
        {0, 0xFF00FFFFu, 256, 0x20F73},      // the blue bytes in place, as the post-effect
        {1, 0xFF00FFFFu, 256, 0x20F73},      // the same multiplied
        {0, 0u, 256, 0x20F73},               // every byte written, each pixel its own word
        {1, 0xFFFFFF00u, 256, 0x20F73},      // red written, blue read
        {0, 0xFF00FFFFu, 256 + 16, 0x20F73}, // half a page on: other pixels' words
        {1, 0xFF00FFFFu, 256, 0x3FF000004ull}, // other columns: not in place
    };
    int drawn = 0;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        ExpectSpansMatchPlain(std::uint32_t(i) + 1, drawn, [&] {
            std::mt19937 geo(std::uint32_t(i) * 409u + 3u);
            ResetAll();
            for (int y = 0; y < 64; ++y)
                for (int x = 0; x < 64; ++x) hw::gs::WritePixel(0, 256, 1, x, y, std::uint32_t(geo()));
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 16; ++x) hw::gs::WritePixel(0, 200, 1, x, y, std::uint32_t(geo()));
            Ad({{0x4D, Frame(8, 1, 0, c.fbmsk)},
                {0x07, Tex0(c.texBlock, 2, 19, 10, 10, 1, 1, 200, 0, 0, 0, 1)},
                {0x00, 0x316 | u64(c.abe) << 6},
                {0x09, c.clamp},
                {0x43, Alpha(1, 2, 0, 2, 0)},
                {0x19, Xyoffset(0, 1024 * 16)},
                {0x41, Scissor(0, 63, 0, 31)},
                {0x48, TestReg(0, 0, 0, 0, 1, 1)},
                {0x4F, Zbuf(20, 0, 1)},
                {0x15, 0}});
            hw::gs::ResetPixelsWritten();
            Send(BtoAPacket());
        });
    }
    EXPECT_EQ(drawn, int(std::size(cases)));
}

} // namespace

namespace {

// The quick path keeps the texel columns and rows of recent sprites: the same
// sprite drawn again over other texture state (size, wrap mode and region,
// UV or STQ with another Q, other texels) and over another frame, and
// sprites one pixel off, take their own columns and rows, as the plain path
// does.
TEST_F(Gfx, SpritesRepeatedUnderOtherTextureStateMatchThePlainPath) {
    struct State {
        int tw, th;
        u64 clamp;
        bool fst;
        float q;
        int scale; // texels a pixel (UV)
        int fbp;
        int dx; // pixels the sprite moves
    } const states[] = {
        {7, 6, Clamp(0, 0, 0, 0, 0, 0), true, 1.0f, 2, 0, 0},
        {7, 6, Clamp(0, 0, 0, 0, 0, 0), true, 1.0f, 2, 0, 0}, // the same again
        {7, 6, Clamp(0, 0, 0, 0, 0, 0), true, 1.0f, 3, 0, 0}, // other texels
        {6, 6, Clamp(0, 0, 0, 0, 0, 0), true, 1.0f, 2, 0, 0}, // narrower texture: other wrap
        {7, 5, Clamp(1, 1, 0, 0, 0, 0), true, 1.0f, 2, 0, 0}, // clamped
        {7, 6, Clamp(2, 2, 3, 40, 2, 20), true, 1.0f, 2, 0, 0},  // region clamp
        {7, 6, Clamp(3, 3, 7, 16, 3, 8), true, 1.0f, 2, 0, 0},   // region repeat
        {7, 6, Clamp(3, 3, 7, 17, 3, 8), true, 1.0f, 2, 0, 0},   // another region
        {7, 6, Clamp(0, 0, 0, 0, 0, 0), false, 1.0f, 2, 0, 0},
        {7, 6, Clamp(0, 0, 0, 0, 0, 0), false, 2.0f, 2, 0, 0},   // another Q
        {7, 6, Clamp(0, 0, 0, 0, 0, 0), true, 1.0f, 2, 64, 0},   // another frame
        {7, 6, Clamp(0, 0, 0, 0, 0, 0), true, 1.0f, 2, 0, 1},    // one pixel on
    };
    int drawn = 0;
    for (int tpsm : {19, 0, 27}) {
        ExpectSpansMatchPlain(std::uint32_t(tpsm), drawn, [&] {
            std::mt19937 geo(std::uint32_t(tpsm) * 71u + 3u);
            ResetAll();
            for (int y = 0; y < 128; ++y)
                for (int x = 0; x < 128; ++x) {
                    hw::gs::WritePixel(0, 0, 2, x, y, std::uint32_t(geo()));
                    hw::gs::WritePixel(0, 1280, 2, x, y, std::uint32_t(geo()));
                }
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 16; ++x) hw::gs::WritePixel(0, 3000, 1, x, y, std::uint32_t(geo()));
            Ad({{0x4E, Zbuf(100, 0xA, 1)}, {0x18, Xyoffset(0, 0)}, {0x40, Scissor(0, 127, 0, 63)},
                {0x47, TestReg(0, 0, 0, 0, 1, 1)}, {0x14, Tex1(0, 0, 0, 0, 0, 0, 0)}, {0x46, 1}, {0x1A, 1}});
            hw::gs::ResetPixelsWritten();
            int k = 0;
            for (const State& st : states) {
                // Every state over a small sprite and a full-height strip, each
                // with a channel of its own written.
                const std::uint32_t fbmsk = ~(0xFFu << (8 * (k++ % 4)));
                Ad({{0x4C, Frame(st.fbp / 32, 2, 0, fbmsk)},
                    {0x06, Tex0(1280, 2, tpsm, st.tw, st.th, 1, 1, 3000, 0, 0, 0, 1)}, {0x08, st.clamp}});
                const int x0 = 3 + st.dx;
                for (auto [w, h] : {std::pair{16, 2}, std::pair{32, 60}}) {
                    const u64 a = st.fst ? Uv(8 * 16 + 8, 4 * 16 + 8) : St(0.05f, 0.1f);
                    const u64 b = st.fst ? Uv((8 + st.scale * w) * 16 + 8, (4 + st.scale * h) * 16 + 8)
                                         : St(0.75f, 0.9f);
                    Ad({{0x00, Prim(6, 0, 1, 0, 0, st.fst, 0)}, {0x01, Rgbaq(0x80, 0x80, 0x80, 0x80, st.q)},
                        {st.fst ? 0x03u : 0x02u, a}, {0x05, Xyz(x0 * 16, 2 * 16, 0)},
                        {st.fst ? 0x03u : 0x02u, b}, {0x05, Xyz((x0 + w) * 16, (2 + h) * 16, 0)}});
                }
            }
        });
    }
    EXPECT_EQ(drawn, 3);
}

} // namespace

namespace {

// Switching to the plain paths takes effect at the next kick, also when no
// register changed in between (the decoded state is kept across kicks).
TEST_F(Gfx, PlainPathsTakeEffectAtTheNextKick) {
    DefaultTarget();
    Ad({{0x00, Prim(6, 0, 0, 0, 0, 0, 0)}, {0x01, Rgbaq(200, 10, 10, 128)}, {0x05, Xyz(0, 0, 0)},
        {0x05, Xyz(8 * 16, 8 * 16, 0)}});
    hw::gs::TakeFrameStats();
    hw::gs::UsePlainPaths(true);
    Ad({{0x05, Xyz(10 * 16, 10 * 16, 0)}, {0x05, Xyz(18 * 16, 18 * 16, 0)}});
    EXPECT_EQ(hw::gs::TakeFrameStats().plainPixels, 64u);
    hw::gs::UsePlainPaths(false);
    Ad({{0x05, Xyz(20 * 16, 20 * 16, 0)}, {0x05, Xyz(28 * 16, 28 * 16, 0)}});
    const hw::gs::FrameStats fast = hw::gs::TakeFrameStats();
    EXPECT_EQ(fast.plainPixels, 0u);
    EXPECT_EQ(fast.spanPixels, 64u);
}

} // namespace

namespace {

// Sprites copying a texture 1:1 onto a 16-bit frame (the post-effect's
// copies, the colour blend's 16-bit strips at odd half blocks): 32- and
// 24-bit texels moved by whole 16 x 8 rectangles or not, 16-bit texels
// moved by half blocks, sprites starting and ending inside blocks, under
// each blend equation, texture function, TCC, AEM's black, TA1, clamp or
// wrap, FBA, the frame mask and dither: the same bytes as the plain path,
// and the whole blocks counted as drawn block-wise.
TEST_F(Gfx, OneToOneCopiesOnto16BitFramesMatchThePlainPath) {
    struct Case {
        int fpsm, tpsm;
        int x0, w;               // columns x0 to x0 + w - 1, rows 0 to 47
        int u0, v0;              // texel under the sprite's first pixel
        int a, b, c, d, fix;     // blend: (A - B) x C >> 7 + D
        int abe, tfx, tcc, aem, colclamp, fba, dither;
        std::uint32_t fbmsk;
    } const cases[] = {
        {10, 1, 0, 96, 0, 0, 0, 1, 0, 1, 0, 1, 3, 1, 0, 1, 0, 1, 0},            // the post-effect's blend
        {10, 1, 0, 96, 16, 8, 0, 1, 0, 1, 0, 1, 3, 1, 1, 1, 0, 1, 0},           // moved, AEM's black
        {2, 0, 0, 96, 0, 0, 0, 2, 2, 1, 0x60, 1, 0, 1, 0, 1, 0, 1, 0},          // modulate, FIX
        {2, 0, 0, 96, 32, 16, 1, 0, 1, 0, 0, 1, 1, 0, 0, 0, 1, 1, 0},           // decal, frame alpha, wrap, FBA
        {10, 0, 0, 96, 16, 0, 2, 1, 0, 2, 0, 1, 2, 1, 0, 1, 0, 0, 0x00F8F8F8u}, // highlight, mask
        {10, 1, 0, 96, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 1, 1, 1, 0x80000000u},  // no blend, alpha kept
        {2, 0, 0, 96, 8, 0, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0},             // moved by half a block
        {2, 0, 0, 96, 0, 8, 1, 0, 0, 0, 0, 1, 1, 1, 0, 1, 0, 1, 0},             // products past 16 bits
        {2, 0, 5, 70, 21, 0, 0, 1, 0, 1, 0, 1, 3, 1, 0, 1, 0, 1, 0},            // inside blocks at both ends
        {2, 2, 8, 8, 0, 0, 0, 1, 2, 1, 0, 0, 1, 1, 0, 1, 0, 0, 0},              // the 16-bit strip copy
        {10, 10, 8, 40, 16, 8, 0, 1, 0, 1, 0, 1, 1, 1, 1, 1, 0, 1, 0},          // 16-bit, blend, AEM, TA1
        {10, 2, 3, 77, 11, 0, 1, 0, 2, 0, 0x50, 1, 0, 1, 0, 0, 1, 1, 0x00F80000u}, // across layouts, wrap, mask
        // Blends that give back one colour: FIX 128 with B = D (the source),
        // FIX 0 (D), A = B (D).
        {10, 1, 0, 96, 0, 0, 0, 1, 2, 1, 128, 1, 3, 1, 0, 1, 0, 1, 0},        // the post-effect's copy
        {10, 1, 5, 70, 16, 8, 0, 1, 2, 1, 128, 1, 1, 0, 1, 1, 1, 1, 0x00F8F8F8u}, // the same, ends, mask, FBA
        {2, 0, 0, 96, 0, 0, 1, 0, 2, 0, 128, 1, 0, 1, 0, 0, 0, 1, 0},         // the destination, wrap
        {10, 1, 0, 96, 0, 8, 0, 1, 2, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0},          // FIX 0: old colour, texel alpha
        {2, 0, 8, 80, 16, 0, 1, 1, 0, 0, 0, 1, 2, 1, 0, 1, 0, 1, 0},          // A = B: the source
        {10, 1, 0, 96, 0, 0, 0, 1, 2, 1, 129, 1, 3, 1, 0, 1, 0, 1, 0},        // FIX 129: the full blend
        {10, 1, 0, 96, 0, 0, 0, 0, 0, 0, 0, 0, 3, 1, 0, 0, 0, 1, 0},          // no blend, highlight past 255, wrap
        {2, 0, 0, 96, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0},           // no blend, modulate, wrap
        {10, 1, 16, 64, 0, 0, 0, 0, 0, 0, 0, 0, 2, 1, 0, 1, 1, 0, 0},         // no blend, highlight, no dither
        {2, 0, 0, 96, 16, 8, 0, 1, 2, 1, 128, 1, 3, 0, 0, 1, 0, 1, 0},        // the copy over 32-bit texels
        {10, 1, 0, 96, 16, 0, 0, 0, 0, 0, 0, 0, 2, 1, 0, 1, 0, 1, 0},         // no blend, TA0 + alpha: top bit set
        {2, 1, 0, 96, 0, 8, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0},           // no blend, TA0 x alpha, wrap
        {10, 1, 0, 96, 0, 0, 0, 0, 0, 0, 0, 0, 2, 1, 1, 1, 0, 1, 0},          // no blend, AEM: alpha by texel
        {10, 1, 0, 96, 16, 8, 0, 1, 2, 1, 128, 1, 1, 0, 1, 1, 1, 1, 0},       // the copy, decal, FBA
    };
    int drawn = 0;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        auto scene = [&] {
            std::mt19937 geo(std::uint32_t(i) * 17u + 3u);
            ResetAll();
            for (int y = 0; y < 64; ++y)
                for (int x = 0; x < 128; ++x) {
                    hw::gs::WritePixel(c.fpsm, 0, 2, x, y, std::uint32_t(geo()));
                    // A sixth of the texels black (with and without the top
                    // bit), a sixth blue alone, for AEM.
                    const std::uint32_t t = std::uint32_t(geo()), pick = std::uint32_t(geo() % 6);
                    hw::gs::WritePixel(c.tpsm, 1280, 2, x, y, pick == 0 ? t & 0x8000u : pick == 1 ? t & 0xFF0000u : t);
                }
            Ad({{0x4C, Frame(0, 2, c.fpsm, c.fbmsk)}, {0x4E, Zbuf(100, 0xA, 1)}, {0x18, Xyoffset(0, 0)},
                {0x40, Scissor(0, 127, 0, 63)}, {0x47, TestReg(0, 0, 0, 0, 1, 1)},
                {0x42, Alpha(c.a, c.b, c.c, c.d, c.fix)}, {0x06, Tex0(1280, 2, c.tpsm, 7, 6, c.tcc, c.tfx)},
                {0x14, Tex1(0, 0, 0, 0, 0, 0, 0)}, {0x08, Clamp(0, 0, 0, 0, 0, 0)}, {0x45, u64(c.dither)},
                {0x44, 0x0516273041526374ull}, {0x46, u64(c.colclamp)}, {0x4A, u64(c.fba)},
                {0x3B, u64(0x70) | u64(c.aem) << 15 | u64(0x90) << 32}, {0x1A, 1}});
            hw::gs::ResetPixelsWritten();
            hw::gs::TakeFrameStats();
            Ad({{0x00, Prim(6, 0, 1, 0, c.abe, 1, 0)}, {0x01, Rgbaq(0x90, 0x70, 0xB0, 0x50)},
                {0x03, Uv(c.u0 * 16 + 8, c.v0 * 16 + 8)}, {0x05, Xyz(c.x0 * 16, 0, 0)},
                {0x03, Uv((c.u0 + c.w) * 16 + 8, (c.v0 + 48) * 16 + 8)}, {0x05, Xyz((c.x0 + c.w) * 16, 48 * 16, 0)}});
        };
        ExpectSpansMatchPlain(std::uint32_t(i), drawn, scene);
        scene();
        const int wholeBlocks = std::max(0, (c.x0 + c.w) / 16 - (c.x0 + 15) / 16);
        EXPECT_EQ(hw::gs::TakeFrameStats().blockPixels, std::uint64_t(wholeBlocks) * 16u * 48u) << "case " << i;
    }
    EXPECT_EQ(drawn, int(std::size(cases)));
}

// Page passes of small indexed sprites sent as REGLIST loops of corners (the
// colour blend's and the light buffer's packets: one state, FRAME's and
// TEX0's bases moved page by page, the same corners every page and frame)
// are drawn as passes where every sprite takes its plan with no check of its
// own (on the game's thread, or queued whole for a band worker), and leave
// the bytes, pixel counts and registers the sprites leave one by one:
// through the plain paths, corner by corner (a quadword fed at a time), on
// two and four threads and while recorded. The lists hold 8 x 2, 16 x 2
// and 8 x 3 sprites on and off the pairs, sprites over others (blended, so
// their order shows), sprites clipped by the scissor or wholly outside it,
// corners in either order and texture steps that are not one to one; a
// sprite wider than a plan takes, and texels in the frame's memory, keep the
// lists sprite by sprite.
TEST_F(Gfx, SmallIndexedSpritePassesMatchTheirSpritesOneByOne) {
    constexpr int T8 = 19, T8H = 27;
    struct Case {
        const char* what;
        int tpsm, tbp, abe, tfx;
        std::uint32_t fbmsk;
        u64 xyzRegs; // 0x4343 (XYZF2) or 0x5353 (XYZ2)
        int ofx, ofy; // XYOFFSET in pixels
        bool wide;    // one sprite 80 pixels wide in every list
        int sx1;      // the scissor's last column: 63 keeps each list in one page
        bool pass;    // drawn as passes (on more threads too where in one page)
    } const cases[] = {
        {"blended, one channel written", T8, 1024, 1, 0, 0xFF00FFFFu, 0x4343, 0, 0, false, 63, true},
        {"blended, every channel, over two pages", T8, 1024, 1, 0, 0u, 0x5353, 0, 0, false, 127, true},
        {"modulated T8H with an offset", T8H, 1024, 0, 0, 0xFFFF00FFu, 0x4343, 200, 100, false, 63, true},
        {"copied as is over the frame's own memory", T8, 0, 0, 1, 0u, 0x4343, 0, 0, false, 63, true},
        {"blended over the frame's own memory", T8, 0, 1, 0, 0xFF00FFFFu, 0x4343, 0, 0, false, 63, false},
        {"a sprite too wide for a plan", T8, 1024, 1, 0, 0u, 0x4343, 0, 0, true, 127, false},
    };
    for (const Case& c : cases) {
        // One list of corners, the same for every page.
        std::mt19937 geo(17);
        auto G = [&](int n) { return static_cast<int>(geo() % std::uint32_t(n)); };
        Packet list;
        const int sprites = 40;
        list.GifTag(sprites, 1, 0, 0, 1, 4, c.xyzRegs);
        const auto corner = [&](int u, int v, int x, int y) {
            const int fx = (x + c.ofx) * 16, fy = (y + c.ofy) * 16;
            list.Qword(Uv(u, v), c.xyzRegs == 0x4343 ? Xyzf(fx, fy, 0, 0) : Xyz(fx, fy, 0));
        };
        for (int k = 0; k < sprites; ++k) {
            const int w = c.wide && k == 20 ? 80 : k % 2 ? 8 : 16, h = k % 9 == 8 ? 3 : 2;
            const int x = w == 80 ? 8 : k % 5 == 4 ? G(120) : k % 7 == 3 ? 120 : k == 11 ? 300 : 8 * G(14);
            const int y = k % 5 == 4 ? G(30) : 2 * G(15);
            const int u = G(100) * 16 + 8, v = G(40) * 16 + 8, du = k % 6 == 5 ? w * 24 : w * 16;
            if (k % 4 == 1) {
                corner(u + du, v + h * 16, x + w, y + h); // the far corner first
                corner(u, v, x, y);
            } else {
                corner(u, v, x, y);
                corner(u + du, v + h * 16, x + w, y + h);
            }
        }
        // Two frames of three pages each: the frame's page and the texture's
        // block move together.
        const auto scene = [&](bool whole) {
            ResetAll();
            std::mt19937 fill(5);
            for (int y = 0; y < 128; ++y)
                for (int x = 0; x < 128; ++x) hw::gs::WritePixel(0, 0, 2, x, y, std::uint32_t(fill()));
            for (int y = 0; y < 128; ++y)
                for (int x = 0; x < 128; ++x) hw::gs::WritePixel(0, 1024, 2, x, y, std::uint32_t(fill()));
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 16; ++x) hw::gs::WritePixel(0, 3000, 1, x, y, std::uint32_t(fill()));
            Ad({{0x4E, Zbuf(400, 0xA, 1)}, {0x18, Xyoffset(c.ofx * 16, c.ofy * 16)}, {0x40, Scissor(0, c.sx1, 0, 31)},
                {0x47, TestReg(0, 0, 0, 0, 1, 1)}, {0x42, Alpha(0, 1, 0, 1, 0)}, {0x14, Tex1(0, 0, 0, 0, 0, 0, 0)},
                {0x08, Clamp(0, 0, 0, 0, 0, 0)}, {0x46, 1}, {0x4A, 0}, {0x3B, 0}, {0x1A, 1},
                {0x00, Prim(6, 0, 1, 0, c.abe, 1, 0)}, {0x01, Rgbaq(0x70, 0x90, 0x30, 0x50)}});
            hw::gs::ResetPixelsWritten();
            hw::gs::TakeFrameStats();
            for (int frame = 0; frame < 2; ++frame)
                for (int page = 0; page < 3; ++page) {
                    Ad({{0x4C, Frame(2 * page, 2, 0, c.fbmsk)},
                        {0x06, Tex0(c.tbp + 64 * page, 2, c.tpsm, 7, 6, 1, c.tfx, 3000, 0, 0, 0, 1)}});
                    if (whole) {
                        Send(list);
                    } else {
                        for (std::size_t q = 0; q < list.Qwords(); ++q)
                            ASSERT_TRUE(hw::gif::Feed(3, list.Bytes() + 16 * q, 1));
                    }
                }
        };
        struct Way {
            const char* name;
            bool plain, whole;
            int threads;
            bool recorded;
        } const ways[] = {
            {"plain", true, true, 1, false},       {"as passes", false, true, 1, false},
            {"corner by corner", false, false, 1, false}, {"two threads", false, true, 2, false},
            {"four threads", false, true, 4, false},   {"four threads, corner by corner", false, false, 4, false},
            {"recorded", false, true, 1, true},
        };
        std::vector<std::uint8_t> want;
        std::uint64_t wantPixels = 0, wantUv = 0, wantXyz = 0;
        for (const Way& way : ways) {
            hw::gs::UsePlainPaths(way.plain);
            hw::gs::SetThreads(way.threads);
            const std::string file = ::testing::TempDir() + "sprite_passes.gsrec";
            std::string error;
            if (way.recorded) {
                ASSERT_TRUE(hw::gs::StartRecording(file, 1, -1, error)) << error;
            }
            scene(way.whole);
            if (way.recorded) {
                hw::gs::StopRecording();
                std::remove(file.c_str());
            }
            const std::uint64_t pixels = hw::gs::PixelsWritten();
            const hw::gs::FrameStats stats = hw::gs::TakeFrameStats();
            const std::uint64_t uv = hw::gs::Reg(0x03), xyz = hw::gs::Reg(c.xyzRegs >> 4 & 0xF);
            const std::uint8_t* vram = hw::gs::Vram();
            EXPECT_EQ(stats.prims[6], 6u * sprites) << c.what << ", " << way.name;
            const bool passes = !way.plain && way.whole && !way.recorded && c.pass && (way.threads == 1 || c.sx1 < 64);
            EXPECT_EQ(stats.passSprites > 0, passes) << c.what << ", " << way.name;
            if (want.empty()) {
                want.assign(vram, vram + hw::gs::kVramBytes);
                wantPixels = pixels;
                wantUv = uv;
                wantXyz = xyz;
                EXPECT_GT(pixels, 6u * 300u) << c.what;
                continue;
            }
            EXPECT_TRUE(std::equal(want.begin(), want.end(), vram)) << c.what << ", " << way.name;
            EXPECT_EQ(pixels, wantPixels) << c.what << ", " << way.name;
            EXPECT_EQ(uv, wantUv) << c.what << ", " << way.name;
            EXPECT_EQ(xyz, wantXyz) << c.what << ", " << way.name;
        }
        hw::gs::UsePlainPaths(false);
        hw::gs::SetThreads(1);
    }
}

} // namespace

// Textured sprites whose pixels all take one textured colour (one texel
// reachable after the wrap mode, or a texture function that ignores the
// texel) leave every byte of video memory as the plain path does, under
// blending, alpha and depth tests, dither, frame masks and both frame
// depths; so do the near misses that must keep texturing.
TEST_F(Gfx, ConstantTexelSpritesMatchThePlainPath) {
    struct Case {
        const char* name;
        int fpsm, tw, tfx, tcc, r, g, b, a;
        int wms, minu, maxu; // the same on both axes
        int u0, u1;          // in texels, both axes (ST when fst is 0: u / 16)
        int fst, linear, abe, ate, afail, zWrite, dither;
        std::uint32_t fbmsk;
        int texOnFrame;
    } cases[] = {
        {"one-texel region clamp, decal", 0, 4, 1, 1, 0x80, 0x80, 0x80, 0x80, 2, 5, 5, 0, 16, 1, 0, 0, 0, 0, 0, 0, 0, 0},
        {"one-texel region clamp, blend and alpha test", 0, 4, 1, 1, 9, 9, 9, 9, 2, 3, 3, 0, 16, 1, 0, 1, 1, 1, 0, 0, 0, 0},
        {"one-texel region clamp, 16-bit dithered blend", 2, 4, 0, 1, 0x80, 0x40, 0x20, 0x80, 2, 7, 7, 0, 16, 1, 0, 1, 0, 0, 0, 1, 0, 0},
        {"1 x 1 texture, repeat, modulate", 0, 0, 0, 1, 0x80, 0x60, 0x90, 0x70, 0, 0, 0, -9, 40, 1, 0, 1, 1, 2, 0, 0, 0, 0},
        {"1 x 1 texture, repeat, bilinear highlight over ST", 2, 0, 2, 1, 0x30, 0x80, 0xF0, 0x50, 0, 0, 0, 0, 9, 0, 1, 1, 0, 0, 1, 1, 0, 0},
        {"clamp past the last texel", 0, 4, 1, 1, 0, 0, 0, 0, 1, 0, 0, 20, 40, 1, 0, 0, 1, 3, 1, 0, 0, 0},
        {"region repeat onto one texel", 0, 4, 3, 0, 0x11, 0x22, 0x33, 0x44, 3, 0, 6, 0, 30, 1, 0, 1, 0, 0, 0, 0, 0x00FF00FF, 0},
        {"modulate black, vertex alpha", 0, 4, 0, 0, 0, 0, 0, 0x80, 0, 0, 0, 0, 16, 1, 0, 0, 0, 0, 0, 0, 0, 0},
        {"modulate black, vertex alpha, blend", 0, 4, 0, 0, 0, 0, 0, 0x30, 0, 0, 0, 0, 16, 1, 0, 1, 1, 1, 1, 0, 0, 0},
        {"modulate black, alpha 0 from the texture", 2, 4, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 16, 1, 1, 1, 1, 3, 0, 1, 0x80000000u, 0},
        {"highlight black, vertex alpha into colour", 0, 4, 3, 0, 0, 0, 0, 0x66, 0, 0, 0, 0, 16, 1, 0, 0, 0, 0, 1, 0, 0, 0},
        {"modulate black, failing alpha, keep", 0, 4, 0, 0, 0, 0, 0, 0x10, 0, 0, 0, 0, 16, 1, 0, 0, 1, 0, 0, 0, 0, 0},
        {"modulate black, failing alpha, frame only", 0, 4, 0, 0, 0, 0, 0, 0x10, 0, 0, 0, 0, 16, 1, 0, 0, 1, 1, 0, 0, 0, 0},
        {"modulate black, failing alpha, depth only", 2, 4, 0, 0, 0, 0, 0, 0x10, 0, 0, 0, 0, 16, 1, 0, 1, 1, 2, 0, 1, 0, 0},
        {"modulate black, failing alpha, colour only", 2, 4, 0, 0, 0, 0, 0, 0x10, 0, 0, 0, 0, 16, 1, 0, 0, 1, 3, 0, 1, 0, 0},
        {"one texel, failing alpha, colour only, 32-bit", 0, 4, 1, 0, 0, 0, 0, 0x10, 2, 9, 9, 0, 16, 1, 0, 0, 1, 3, 0, 0, 0, 0},
        {"modulate black, alpha from the texture (varies)", 0, 4, 0, 1, 0, 0, 0, 0x80, 0, 0, 0, 0, 16, 1, 0, 1, 1, 1, 0, 0, 0, 0},
        {"decal over the whole texture (varies)", 2, 4, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 16, 1, 0, 1, 0, 0, 0, 1, 0, 0},
        {"bilinear between two clamped texels (varies)", 0, 4, 1, 1, 0, 0, 0, 0, 2, 5, 6, 0, 16, 1, 1, 0, 0, 0, 0, 0, 0, 0},
        {"one texel inside the frame it draws", 0, 4, 0, 1, 0x40, 0x40, 0x40, 0x80, 2, 10, 10, 0, 16, 1, 0, 0, 0, 0, 0, 0, 0, 1},
        {"one texel inside a 16-bit frame it draws", 2, 4, 1, 1, 0, 0, 0, 0, 2, 12, 12, 0, 16, 1, 0, 0, 0, 0, 0, 1, 0, 1},
    };
    const std::uint32_t texBp = 640, zBp = 320;
    for (const Case& c : cases) {
        std::vector<std::uint8_t> vram[2];
        for (int pass = 0; pass < 2; ++pass) {
            hw::gs::UsePlainPaths(pass == 0);
            ResetAll();
            DefaultTarget(c.fpsm);
            std::mt19937 rng(7);
            for (int y = 0; y < 64; ++y)
                for (int x = 0; x < 64; ++x) {
                    hw::gs::WritePixel(c.fpsm, 0, 1, x, y, rng());
                    hw::gs::WritePixel(0x3A, zBp, 1, x, y, rng() & 0xFFFF);
                    if (x < 16 && y < 16) hw::gs::WritePixel(0, texBp, 1, x, y, rng());
                }
            const int tbp = c.texOnFrame ? 0 : int(texBp);
            const int fpsmTex = c.texOnFrame ? c.fpsm : 0;
            Ad({{0x4C, Frame(0, 1, c.fpsm, c.fbmsk)},
                {0x4E, Zbuf(10, 0xA, c.zWrite ? 0 : 1)},
                {0x47, TestReg(c.ate, 5, 0x40, c.afail, 1, c.zWrite ? 2 : 1)},
                {0x42, Alpha(0, 1, 0, 1, 0)},
                {0x44, 0x0123456701234567ull},
                {0x45, u64(c.dither)},
                {0x06, Tex0(tbp, 1, fpsmTex, c.tw, c.tw, c.tcc, c.tfx)},
                {0x14, Tex1(0, 0, c.linear, c.linear, 0, 0, 0)},
                {0x08, Clamp(c.wms, c.wms, c.minu, c.maxu, c.minu, c.maxu)}});
            const float size = float(1 << c.tw);
            auto coord = [&](int texels) -> u64 {
                return c.fst ? Uv(texels * 16, texels * 16) : St(float(texels) / size, float(texels) / size);
            };
            Ad({{0x00, Prim(6, 0, 1, 0, c.abe, c.fst, 0)}, {0x01, Rgbaq(c.r, c.g, c.b, c.a)}, {0x03, coord(c.u0)},
                {0x02, coord(c.u0)}, {0x05, Xyz(3 * 16 + 8, 2 * 16, 0x1234)}, {0x03, coord(c.u1)},
                {0x02, coord(c.u1)}, {0x05, Xyz(41 * 16, 37 * 16 + 8, 0x1234)}});
            vram[pass].assign(hw::gs::Vram(), hw::gs::Vram() + hw::gs::kVramBytes);
        }
        hw::gs::UsePlainPaths(false);
        EXPECT_TRUE(vram[0] == vram[1]) << c.name;
    }
}
