// The renderer's point sprites, Z clear, palette upload and full-screen
// passes: their packets, and what they draw through DMA, VIF1, the VU1
// programs and the GS.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "backend/camera.h"
#include "backend/display.h"
#include "backend/gamedata.h"
#include "backend/gsregs.h"
#include "backend/map.h"
#include "backend/renderer.h"
#include "backend/view.h"
#include "backend/vu/stddraw.h"
#include "backend/vu1setup.h"
#include "platform/hw/Gif.h"
#include "platform/hw/Gs.h"
#include "platform/hw/Vif.h"
#include "platform/hw/Vu.h"
#include "tests/backend/fx_rig.h"
#include "tests/backend/packet_words.h"

namespace hw = platform::hw;
using MathLib::Vec4f;
using testpacket::Q64;

namespace {

std::uint32_t Bits(float f) {
    std::uint32_t w;
    std::memcpy(&w, &f, 4);
    return w;
}
std::uint32_t W32(const std::uint8_t* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// The view matrix the particle program reads: screen x = 2048 + 100 x / z,
// y = 2048 + 100 y / z, depth 1000, w = z.
const float kView[4][4] = {{100, 0, 0, 0}, {0, 100, 0, 0}, {2048, 2048, 1000, 1}, {0, 0, 0, 0}};

// The shared renderer rig, with the particle program's view matrix.
struct FxFixture : ::testing::Test, fxrig::FxRig {
    void SetUp() override { ASSERT_TRUE(programsBound); }
    void SendViewMatrix() {
        std::vector<std::uint32_t> w = {0x01000404u, 0x6C0403FBu};
        for (const auto& row : kView)
            for (float f : row) w.push_back(Bits(f));
        ASSERT_TRUE(hw::vif::Feed(1, w.data(), w.size()));
    }
};

// Every quadword path 1 hands the GS while alive.
struct Path1 {
    Path1() {
        saved = hw::gif::SetCapture(1, [this](const std::uint8_t* q, bool tag) {
            std::uint32_t x[4];
            std::memcpy(x, q, 16);
            words.insert(words.end(), x, x + 4);
            tags.push_back(tag);
        });
    }
    ~Path1() { hw::gif::SetCapture(1, saved); }
    hw::gif::Capture saved;
    std::vector<std::uint32_t> words; // four per quadword
    std::vector<bool> tags;
};

// The CNT packets of the stream between two cursors: (tag's VIF codes,
// payload start, quadwords).
struct Packet {
    std::uint32_t vif1, vif2;
    const std::uint8_t* data;
    std::uint32_t qwc;
    std::uint32_t id;
};
std::vector<Packet> Packets(const std::uint8_t* from, const std::uint8_t* to) {
    std::vector<Packet> out;
    while (from < to) {
        const std::uint64_t tag = Q64(from);
        const std::uint32_t qwc = std::uint32_t(tag & 0xFFFF), id = std::uint32_t((tag >> 28) & 7);
        out.push_back({W32(from + 8), W32(from + 12), from + 16, qwc, id});
        from += 16 + (id == 3 ? 0 : 16 * qwc);
    }
    return out;
}

// What the particle program puts on the screen for one sprite, from the
// formulas: corner = p -/+ (r + u) x size through the view, over the
// centre's w, in 12.4 clamped to the GS's range.
std::uint32_t Fixed(float v) {
    float f = v * 16.0f;
    if (!(f > 0.0f)) return 0;
    if (f > 65535.0f) return 0xFFFF;
    return std::uint32_t(f);
}
void Corner(const Vec4f& p, float sign, std::uint32_t out[2]) {
    const float axis = 0.5f; // the identity camera: halved x and y axes
    const float x = p.x + sign * axis * p.w, y = p.y + sign * axis * p.w, z = p.z;
    const float hx = x * kView[0][0] + y * kView[1][0] + z * kView[2][0] + kView[3][0];
    const float hy = x * kView[0][1] + y * kView[1][1] + z * kView[2][1] + kView[3][1];
    const float w = p.z; // the centre's w
    const float q = 1.0f / w;
    out[0] = Fixed(hx * q);
    out[1] = Fixed(hy * q);
}

// Palette entry i's position in a 16 x 16 CLUT image (bits 3 and 4 swapped).
int ClutPos(int i) { return (i & 0xE7) | ((i & 8) << 1) | ((i & 16) >> 1); }
std::vector<int> Palette(const std::function<std::uint32_t(int)>& entry) {
    std::vector<int> p(256);
    for (int i = 0; i < 256; ++i) p[std::size_t(ClutPos(i))] = int(entry(i));
    return p;
}
std::uint32_t Grey(int i) { return std::uint32_t(i) * 0x010101u | (std::uint32_t((i + 1) / 2) << 24); }

std::uint32_t Pattern(int x, int y) {
    const std::uint32_t r = std::uint32_t(x * 7 + y * 13) & 0xFF, g = std::uint32_t(x * 3 + y * 5 + 17) & 0xFF;
    const std::uint32_t b = std::uint32_t(x ^ (y * 11)) & 0xFF, a = std::uint32_t(x + y) & 0x7F;
    return r | g << 8 | b << 16 | a << 24;
}
void FillPicture(int page, const std::function<std::uint32_t(int, int)>& f) {
    for (int y = 0; y < 448; ++y)
        for (int x = 0; x < 640; ++x) hw::gs::WritePixel(gs::PSMCT32, std::uint32_t(page) * 32, 10, x, y, f(x, y));
}
std::uint32_t Pixel(int x, int y) { return hw::gs::ReadPixel(gs::PSMCT32, 0, 10, x, y); }
std::uint8_t Byte(std::uint32_t v, int c) { return std::uint8_t(v >> (8 * c)); }

} // namespace

TEST_F(FxFixture, PointSpriteBatchesOfFortyFive) {
    struct Case { int count; std::vector<std::uint32_t> batches; };
    const Case cases[] = {{90, {45, 45}}, {46, {45, 1}}, {45, {45}}, {1, {1}}, {0, {}}, {-3, {}}};
    std::vector<Vec4f> pos(90, Vec4f{0, 0, 5, 1});
    std::vector<int> col(90, 0x80402010);
    for (const Case& c : cases) {
        const std::uint8_t* from = r->mStream.Cursor();
        r->PointSpriteRenderer(c.count, pos.data(), col.data(), 2);
        std::vector<std::uint32_t> got;
        for (const Packet& p : Packets(from, r->mStream.Cursor()))
            if (p.vif1 == 0x01000101u && p.vif2 == 0x6C038000u) {
                got.push_back(W32(p.data));
                EXPECT_EQ(0x502B4000u, W32(p.data + 4));
                EXPECT_EQ(0x00042412u, W32(p.data + 8));
                EXPECT_EQ(Bits(640.0f), W32(p.data + 12));
            }
        EXPECT_EQ(c.batches, got) << c.count;
        if (c.count <= 0) {
            EXPECT_EQ(from, r->mStream.Cursor()) << c.count;
        }
        Flush();
    }
}

TEST_F(FxFixture, PointSpriteBlendByMode) {
    struct Case { int mode; std::uint64_t alpha; };
    for (Case c : {Case{0, 0x8000000064}, Case{1, 0x8000000068}, Case{2, 0x8000000044}, Case{3, 0x8000000064},
                   Case{4, 0x8000000048}, Case{5, 0x8000000044}, Case{99, 0x8000000044}}) {
        Vec4f p{0, 0, 5, 1};
        int colour = 0;
        const std::uint8_t* from = r->mStream.Cursor();
        r->PointSpriteRenderer(1, &p, &colour, c.mode);
        const std::vector<Packet> ps = Packets(from, r->mStream.Cursor());
        ASSERT_GE(ps.size(), 3u);
        // The first packet: ZBUF_1 (no writes), TEST_1, ALPHA_1.
        EXPECT_EQ(r->mZBufNoWrite, Q64(ps[0].data + 16)) << c.mode;
        EXPECT_EQ(0x517F2u, Q64(ps[0].data + 32)) << c.mode;
        EXPECT_EQ(c.alpha, Q64(ps[0].data + 48)) << c.mode;
        // The last: Z writes back on.
        EXPECT_EQ(r->mZBuf, Q64(ps.back().data + 16)) << c.mode;
        Flush();
    }
}

TEST_F(FxFixture, NinetyPointSpritesLandWhereTheProgramPutsThem) {
    SendViewMatrix();
    std::vector<Vec4f> pos;
    std::vector<int> col;
    for (int i = 0; i < 90; ++i) {
        pos.push_back(Vec4f{float(i % 10 - 5) * 0.5f, float(i / 10 - 4) * 0.5f, 2.0f + float(i) * 0.05f,
                            0.1f + float(i % 7) * 0.05f});
        col.push_back(int(0x80000000u | std::uint32_t(i) << 16 | std::uint32_t(2 * i & 0xFF) << 8 |
                          std::uint32_t(3 * i & 0xFF)));
    }
    Path1 out;
    r->PointSpriteRenderer(90, pos.data(), col.data(), 2);
    Flush();
    // Two tags of 45, each followed by five quadwords a sprite.
    ASSERT_EQ(4u * (2 + 90 * 5), out.words.size());
    std::size_t at = 0;
    for (int batch = 0; batch < 2; ++batch) {
        ASSERT_TRUE(out.tags[at / 4]);
        EXPECT_EQ(45u | 0x8000u, out.words[at] & 0xFFFF);
        at += 4;
        for (int k = 0; k < 45; ++k, at += 20) {
            const int i = batch * 45 + k;
            const std::uint32_t* q = &out.words[at];
            std::uint32_t a[2], b[2];
            Corner(pos[std::size_t(i)], -1.0f, a);
            Corner(pos[std::size_t(i)], 1.0f, b);
            EXPECT_EQ(Bits(0.0f), q[0]) << i;
            EXPECT_EQ(Bits(1.0f), q[2]) << i;
            // Colour: the word 0xAARRGGBB as R, G, B, A.
            EXPECT_EQ(std::uint32_t(i), q[4] & 0xFF) << i;
            EXPECT_EQ(std::uint32_t(2 * i & 0xFF), q[5] & 0xFF) << i;
            EXPECT_EQ(std::uint32_t(3 * i & 0xFF), q[6] & 0xFF) << i;
            EXPECT_EQ(0x80u, q[7] & 0xFF) << i;
            EXPECT_EQ(a[0], q[8]) << i;
            EXPECT_EQ(a[1], q[9]) << i;
            EXPECT_EQ(Bits(1.0f), q[12]) << i;
            EXPECT_EQ(b[0], q[16]) << i;
            EXPECT_EQ(b[1], q[17]) << i;
        }
    }
}

TEST_F(FxFixture, CulledPointSpritesLeaveTheCount) {
    SendViewMatrix();
    struct Case { const char* name; Vec4f p; bool drawn; };
    const float nan = std::nanf("");
    const Case cases[] = {
        {"centre", {0, 0, 5, 1}, true},
        {"639 off in x", {6.39f * 5, 0, 5, 1}, true},
        {"641 off in x", {6.41f * 5, 0, 5, 1}, false},
        {"641 off in y", {0, -6.41f * 5, 5, 1}, false},
        {"behind", {0, 0, -5, 1}, false},
        {"at the eye", {0, 0, 0, 1}, false},
        {"not a number", {nan, 0, 5, 1}, false},
        // A large sprite near the eye: its corners clamp into 0-4095.9375.
        {"huge", {0, 0, 0.01f, 100}, true},
    };
    std::vector<Vec4f> pos;
    std::vector<int> col;
    int drawn = 0;
    for (const Case& c : cases) {
        pos.push_back(c.p);
        col.push_back(0x80FFFFFF);
        drawn += c.drawn;
    }
    Path1 out;
    r->PointSpriteRenderer(int(pos.size()), pos.data(), col.data(), 0);
    Flush();
    ASSERT_EQ(4u * (1 + 5 * std::size_t(drawn)), out.words.size());
    EXPECT_EQ(std::uint32_t(drawn) | 0x8000u, out.words[0] & 0xFFFF);
    // The huge sprite is the last drawn: its corners sit at the range's ends.
    const std::uint32_t* huge = &out.words[out.words.size() - 20];
    EXPECT_EQ(0u, huge[8]);
    EXPECT_EQ(0u, huge[9]);
    EXPECT_EQ(0xFFFFu, huge[16]);
    EXPECT_EQ(0xFFFFu, huge[17]);

    // A batch whose sprites are all culled sends nothing.
    Path1 none;
    Vec4f behind[3] = {{0, 0, -1, 1}, {0, 0, -2, 1}, {1000, 0, 5, 1}};
    int colours[3] = {0, 0, 0};
    r->PointSpriteRenderer(3, behind, colours, 0);
    Flush();
    EXPECT_TRUE(none.words.empty());
}

TEST_F(FxFixture, ParticleProgramRefusesAnOversizedBatch) {
    // A hand-made batch header claiming 46 sprites would run past the input.
    std::vector<std::uint32_t> w = {0x01000101u, 0x6C038000u, 46u, 0x502B4000u, 0x00042412u, Bits(640.0f),
                                    0, 0, 0, 0, 0, 0, 0, 0, 0x15000028u, 0, 0, 0};
    Path1 out;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(hw::vif::Feed(1, w.data(), w.size()));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(out.words.empty());
}

TEST_F(FxFixture, ZClearSetsFarDepthAndKeepsColour) {
    struct Case { float distance; std::uint32_t z; };
    for (Case c : {Case{800.0f, 26}, Case{100.0f, 419}, Case{std::nanf(""), 26}, Case{-5.0f, 26},
                   Case{INFINITY, 26}}) {
        camera.mDistance = c.distance;
        r->mView.mCamera = &camera;
        const std::uint64_t zbuf = r->mZBuf;
        const unsigned zbp = unsigned(zbuf & 0x1FF);
        for (int y : {0, 100, 447})
            for (int x : {0, 321, 639}) {
                hw::gs::WritePixel(gs::PSMCT32, 0, 10, x, y, 0x11223344u);
                hw::gs::WritePixel(gs::PSMZ16S, zbp * 32, 10, x, y, 0xFFFF);
            }
        r->ClearZBuffer();
        Flush();
        for (int y : {0, 100, 447})
            for (int x : {0, 321, 639}) {
                EXPECT_EQ(0x11223344u, Pixel(x, y)) << c.distance;
                EXPECT_EQ(c.z, hw::gs::ReadPixel(gs::PSMZ16S, zbp * 32, 10, x, y)) << c.distance << " " << x << "," << y;
            }
    }
}

TEST_F(FxFixture, ClutUploadIsSeventyTwoQuadwords) {
    std::vector<int> entries(256);
    for (int i = 0; i < 256; ++i) entries[std::size_t(i)] = int(0x80000000u | std::uint32_t(i * 0x010203));
    const std::uint8_t* from = r->mStream.Cursor();
    r->UploadCLUT(r->mStream, 0x3500, entries.data());
    const std::vector<Packet> ps = Packets(from, r->mStream.Cursor());
    ASSERT_EQ(1u, ps.size());
    EXPECT_EQ(72u, ps[0].qwc);
    EXPECT_EQ(dma::kVifDirect + 72, ps[0].vif2);
    Flush();
    for (int i : {0, 1, 17, 255})
        EXPECT_EQ(std::uint32_t(entries[std::size_t(i)]),
                  hw::gs::ReadPixel(gs::PSMCT32, 0x3500, 1, i % 16, i / 16)) << i;
}

TEST_F(FxFixture, MagicValuesAndPassArea) {
    r->CalculateMagicValues(0, 0, 432);
    EXPECT_EQ(0x40080008u, MagicValues[0][0]);
    EXPECT_EQ(0x40000080u, MagicValues[0][2]);
    EXPECT_EQ(0x40080008u | (864u << 20), MagicValues[1][0] - 0x80);
    EXPECT_EQ(0x40000200u | (432u << 20), MagicValues[3][2]);
    // Quadwords 4-7 move a vertex 16 or 32 pixels when added as floats.
    for (int q = 0; q < 4; ++q)
        for (int lane : {0, 2}) {
            float f, d;
            std::memcpy(&f, &MagicValues[q][lane], 4);
            std::memcpy(&d, &MagicValues[4 + q][lane], 4);
            const float moved = f + d;
            std::uint32_t m;
            std::memcpy(&m, &moved, 4);
            EXPECT_EQ(MagicValues[q][lane] + (q < 2 ? 0x100u : 0x200u), m) << q << " " << lane;
        }
    // The control blocks: y' and h', and the upper words.
    struct Case { int width, height, y; std::uint32_t yWord, alphaUpper, rgbaqUpper, introws; };
    for (Case c : {Case{640, 448, 0, 0, 9, 11, 12}, Case{640, 480, 10, 0, 9, 12, 13}, Case{320, 448, 48, 32, 4, 11, 12}}) {
        const std::uint8_t* from = r->mStream.Cursor();
        r->FullScreenColourBlend(r->mStream, c.width, c.height, 0, c.y, 0x3500, 0x3500, 0x3500, false, 0, 0, 0x230000);
        std::vector<Packet> ps = Packets(from, r->mStream.Cursor());
        ASSERT_GE(ps.size(), 2u);
        EXPECT_EQ(3u, ps[0].id);
        EXPECT_EQ(193u, ps[0].qwc);
        EXPECT_EQ(0x6CC18028u, ps[0].vif2);
        EXPECT_EQ(0x6C268000u, ps[1].vif2);
        EXPECT_EQ(39u, ps[1].qwc);
        EXPECT_EQ(c.alphaUpper, W32(ps[1].data + 16 * 7 + 4)) << c.width << "x" << c.height;
        EXPECT_EQ(c.rgbaqUpper, W32(ps[1].data + 16 * 9 + 4)) << c.width << "x" << c.height;
        EXPECT_EQ(c.yWord, (MagicValues[0][0] >> 20) & 0x3FF) << c.y;
        EXPECT_EQ(0x15000000u, W32(ps[1].data + 16 * 38 + 4));
        const std::uint8_t* from2 = r->mStream.Cursor();
        r->FullScreenIntensity(r->mStream, c.width, c.height, 0, c.y, 0.5f);
        ps = Packets(from2, r->mStream.Cursor());
        ASSERT_GE(ps.size(), 2u);
        EXPECT_EQ(0x6C288000u, ps[1].vif2);
        EXPECT_EQ(c.introws, W32(ps[1].data + 16 * 36 + 12)) << c.width << "x" << c.height;
        EXPECT_EQ(std::uint32_t(c.width / 64 - 1), W32(ps[1].data + 16 * 33 + 12));
        EXPECT_EQ(64u, Q64(ps[1].data + 16 * 35) >> 32 & 0xFF); // FIX = 0.5 x 128
        EXPECT_EQ(0x15000002u, W32(ps[1].data + 16 * 40 + 4));
        Flush();
    }
}

TEST_F(FxFixture, RowEndStepsForEveryColumnCount) {
    // The float words advance FRAME_2 by pages and TEX0_2 by 32-block pages.
    struct Case { int columns; std::uint32_t frame, tex; };
    for (Case c : {Case{10, 0, 0}, Case{5, 0x35A00000, 0xA1200000}, Case{8, 0, 0}, Case{1, 0, 0}}) {
        const int pages = 10 - c.columns;
        if (c.frame) {
            EXPECT_EQ(c.frame, fullscreen::FramePageStep(pages));
            EXPECT_EQ(c.tex, fullscreen::Tex0BlockStep(pages));
        }
        // Whatever the count, one float addition moves the words by exactly
        // that many pages.
        const std::uint32_t frame = std::uint32_t(gs::Frame(7, 10, gs::PSMCT32, 0)) | (1u << 30);
        const std::uint32_t tex = std::uint32_t(gs::Tex0(7 * 32, 2, gs::PSMT8, 10, 10, 1, gs::DECAL));
        float f, d;
        std::memcpy(&f, &frame, 4);
        const std::uint32_t fs = fullscreen::FramePageStep(pages);
        std::memcpy(&d, &fs, 4);
        float sum = f + d;
        std::uint32_t got;
        std::memcpy(&got, &sum, 4);
        EXPECT_EQ(frame + std::uint32_t(pages), got) << c.columns;
        std::memcpy(&f, &tex, 4);
        const std::uint32_t ts = fullscreen::Tex0BlockStep(pages);
        std::memcpy(&d, &ts, 4);
        sum = f + d;
        std::memcpy(&got, &sum, 4);
        EXPECT_EQ(tex + 32u * std::uint32_t(pages), got) << c.columns;
    }
}

TEST_F(FxFixture, TooSmallAnAreaDrawsNothing) {
    struct Case { int width, height; bool blend, intensity; };
    for (Case c : {Case{63, 448, false, false}, Case{640, 79, false, true}, Case{640, 47, false, false},
                   Case{64, 80, true, true}}) {
        const std::uint8_t* from = r->mStream.Cursor();
        r->FullScreenColourBlend(r->mStream, c.width, c.height, 0, 0, 0x3500, 0x3500, 0x3500, false, 0, 0, 0x230000);
        EXPECT_EQ(c.blend, from != r->mStream.Cursor()) << c.width << "x" << c.height;
        from = r->mStream.Cursor();
        r->FullScreenIntensity(r->mStream, c.width, c.height, 0, 0, 1.0f);
        EXPECT_EQ(c.intensity, from != r->mStream.Cursor()) << c.width << "x" << c.height;
        Flush();
    }
}

TEST_F(FxFixture, ColourBlendRemapsEachChannelLikeThePerPixelReference) {
    auto red = [](int i) { return std::uint32_t(255 - i) * 0x010101u | 0x80000000u; };
    auto green = [](int i) { return std::uint32_t((i * 3) & 0xFF) * 0x010101u | 0x80000000u; };
    auto blue = [](int i) { return std::uint32_t(i ^ 0x5A) * 0x010101u | 0x80000000u; };
    std::vector<int> pr = Palette(red), pg = Palette(green), pb = Palette(blue);
    for (int width : {320, 512, 640}) {
        FillPicture(0, Pattern);
        r->UploadCLUT(r->mStream, 0x3500, pr.data());
        r->UploadCLUT(r->mStream, 0x3504, pg.data());
        r->UploadCLUT(r->mStream, 0x3508, pb.data());
        r->FullScreenColourBlend(r->mStream, width, 448, 0, 0, 0x3500, 0x3504, 0x3508, false, 0, 0, 0x230000);
        Flush();
        // 13 whole page rows (h' = 432) by width / 64 page columns; the
        // rest, with the band of half a page row below, kept.
        for (int y = 0; y < 448; y += 3)
            for (int x = 0; x < 640; x += 1) {
                const std::uint32_t src = Pattern(x, y), got = Pixel(x, y);
                if (x >= width || y >= 13 * 32) {
                    ASSERT_EQ(src, got) << width << ": " << x << "," << y;
                    continue;
                }
                ASSERT_EQ(red(Byte(src, 0)) & 0xFF, Byte(got, 0)) << width << ": " << x << "," << y;
                ASSERT_EQ(green(Byte(src, 1)) & 0xFF, Byte(got, 1)) << width << ": " << x << "," << y;
                ASSERT_EQ(blue(Byte(src, 2)) & 0xFF, Byte(got, 2)) << width << ": " << x << "," << y;
                ASSERT_EQ(Byte(src, 3), Byte(got, 3)) << width << ": " << x << "," << y;
            }
    }
}

// A control block whose column or row count is past the screen (or
// overflows when counted) is refused by the program: nothing is drawn and
// the pass ends.
TEST_F(FxFixture, ColourBlendCountsPastTheScreenAreRefused) {
    std::vector<int> invert = Palette([](int i) { return std::uint32_t(255 - i) * 0x010101u | 0x80000000u; });
    const struct {
        std::size_t quadword, lane;
        std::uint32_t word;
    } cases[] = {{7, 1, 0x40000000u}, {7, 1, 0x7FFFFFFFu}, {7, 1, 32u}, {9, 1, 0x7FFFFFFFu}, {9, 1, 63u}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        FillPicture(0, Pattern);
        r->UploadCLUT(r->mStream, 0x3500, invert.data());
        const std::uint8_t* from = r->mStream.Cursor();
        r->FullScreenColourBlend(r->mStream, 640, 448, 0, 0, 0x3500, 0x3500, 0x3500, false, 0, 0, 0x230000);
        std::vector<Packet> ps = Packets(from, r->mStream.Cursor());
        ASSERT_GE(ps.size(), 2u);
        std::uint8_t* block = const_cast<std::uint8_t*>(ps[1].data);
        std::memcpy(block + 16 * c.quadword + 4 * c.lane, &c.word, 4);
        Flush();
        for (int y = 0; y < 448; y += 7)
            for (int x = 0; x < 640; x += 5) ASSERT_EQ(Pattern(x, y), Pixel(x, y)) << x << "," << y;
    }
}

// Why the colour blend's strips stop at the last whole page row (rows x 32,
// 416 on a 448-row screen) rather than at the full pass height (448 - 16 =
// 432): the page loops convert whole page rows only, so with strips 432 rows
// high the green pass reads scratch rows below the last converted page and
// writes stale bytes into the picture. The strips' vertex words are patched
// to the full height here; rows 416-431 then hold neither the picture nor
// its remap.
TEST_F(FxFixture, ColourBlendStripsPastTheLastPageRowWriteStaleBytes) {
    std::vector<int> invert = Palette([](int i) { return std::uint32_t(255 - i) * 0x010101u | 0x80000000u; });
    FillPicture(0, Pattern);
    r->UploadCLUT(r->mStream, 0x3500, invert.data());
    const std::uint8_t* from = r->mStream.Cursor();
    r->FullScreenColourBlend(r->mStream, 640, 448, 0, 0, 0x3500, 0x3500, 0x3500, false, 0, 0, 0x230000);
    std::vector<Packet> ps = Packets(from, r->mStream.Cursor());
    ASSERT_GE(ps.size(), 2u);
    r->CalculateMagicValues(0, 0, 432);
    std::uint8_t* block = const_cast<std::uint8_t*>(ps[1].data);
    const int first[4] = {0, 1, 4, 5}, second[4] = {2, 3, 6, 7};
    for (int k = 0; k < 4; ++k) {
        std::memcpy(block + 16 * (19 + k), MagicValues[first[k]], 16);
        std::memcpy(block + 16 * (29 + k), MagicValues[second[k]], 16);
    }
    Flush();
    int stale = 0;
    for (int y = 416; y < 432; ++y)
        for (int x = 0; x < 640; x += 3) {
            const std::uint32_t src = Pattern(x, y), got = Pixel(x, y);
            const std::uint8_t want = static_cast<std::uint8_t>(255 - Byte(src, 1));
            if (Byte(got, 1) != want && Byte(got, 1) != Byte(src, 1)) ++stale;
        }
    EXPECT_GT(stale, 0) << "green bytes that are neither the picture's nor its remap";
    // The landed height leaves those rows exactly as they were.
    FillPicture(0, Pattern);
    r->FullScreenColourBlend(r->mStream, 640, 448, 0, 0, 0x3500, 0x3500, 0x3500, false, 0, 0, 0x230000);
    Flush();
    for (int y = 416; y < 448; ++y)
        for (int x = 0; x < 640; x += 3) ASSERT_EQ(Pattern(x, y), Pixel(x, y)) << x << "," << y;
}

TEST_F(FxFixture, IdentityPalettesLeaveThePictureEqual) {
    std::vector<int> id = Palette([](int i) { return std::uint32_t(i) * 0x010101u | 0x80000000u; });
    FillPicture(0, Pattern);
    r->UploadCLUT(r->mStream, 0x3500, id.data());
    r->FullScreenColourBlend(r->mStream, 640, 448, 0, 0, 0x3500, 0x3500, 0x3500, false, 0, 0, 0x230000);
    Flush();
    for (int y = 0; y < 448; y += 2)
        for (int x = 0; x < 640; ++x) ASSERT_EQ(Pattern(x, y), Pixel(x, y)) << x << "," << y;
}

TEST_F(FxFixture, GreyPaletteMultipliesByTheLightBuffer) {
    // The map's call: the light buffer at page 280 is source and scratch.
    std::vector<int> grey = Palette([](int i) { return Grey(i); });
    const std::uint8_t levels[3] = {255, 0, 128};
    auto light = [&](int x, int y) {
        return std::uint32_t(levels[(x / 7) % 3]) | std::uint32_t(levels[(y / 5) % 3]) << 8 |
               std::uint32_t(levels[(x / 3 + y) % 3]) << 16 | 0x80000000u;
    };
    FillPicture(0, Pattern);
    FillPicture(280, light);
    r->UploadCLUT(r->mStream, 13572, grey.data());
    r->FullScreenColourBlend(r->mStream, 640, 448, 0, 0, 13572, 13572, 13572, true, 0x230000, 0, 0x230000);
    Flush();
    for (int y = 0; y < 13 * 32; y += 3)
        for (int x = 0; x < 640; ++x) {
            const std::uint32_t src = Pattern(x, y), l = light(x, y), got = Pixel(x, y);
            for (int c = 0; c < 3; ++c) {
                const unsigned a = (unsigned(Byte(l, c)) + 1) / 2;
                ASSERT_EQ((unsigned(Byte(src, c)) * a) >> 7, Byte(got, c)) << x << "," << y << " channel " << c;
            }
            ASSERT_EQ(Byte(src, 3), Byte(got, 3));
        }
}

// The map's once-a-frame multiply: the light buffer at page 280 with the
// accumulation buffer, at page 180 without; in field mode (no light buffer)
// the picture is left as it is.
TEST_F(FxFixture, MapMultipliesThePictureByItsLightBuffer) {
    const bool savedAccumulation = Display.mAccumulation;
    std::vector<int> grey = Palette([](int i) { return Grey(i); });
    const std::uint8_t levels[3] = {255, 0, 128};
    auto light = [&](int x, int y) {
        return std::uint32_t(levels[(x / 7) % 3]) | std::uint32_t(levels[(y / 5) % 3]) << 8 |
               std::uint32_t(levels[(x / 3 + y) % 3]) << 16 | 0x80000000u;
    };
    const struct {
        bool accumulation, frameMode;
        int lightPage;
    } cases[] = {{true, true, 280}, {false, true, 180}, {true, false, 280}};
    for (const auto& c : cases) {
        Display.mAccumulation = c.accumulation;
        r->mFrameMode = c.frameMode;
        FillPicture(0, Pattern);
        FillPicture(c.lightPage, light);
        r->UploadCLUT(r->mStream, TMap::kLightPalette, grey.data());
        TMap::MultiplyByLightBuffer(r);
        Flush();
        // The rows the blend's strips convert: every page row but the last.
        const int rows = int((r->mView.mBufferSet->mHeight / 32 - 1) * 32);
        for (int y = 0; y < rows; y += 3)
            for (int x = 0; x < 640; x += 5) {
                const std::uint32_t src = Pattern(x, y), l = light(x, y), got = Pixel(x, y);
                for (int k = 0; k < 3; ++k) {
                    const unsigned a = (unsigned(Byte(l, k)) + 1) / 2;
                    const unsigned want = c.frameMode ? (unsigned(Byte(src, k)) * a) >> 7 : Byte(src, k);
                    ASSERT_EQ(want, Byte(got, k)) << "page " << c.lightPage << " frame mode " << c.frameMode << " at "
                                                  << x << "," << y << " channel " << k;
                }
            }
    }
    Display.mAccumulation = savedAccumulation;
}

TEST_F(FxFixture, IntensityBlendsTowardLuminance) {
    std::vector<int> grey = Palette([](int i) { return Grey(i); });
    for (float amount : {0.0f, 1.0f}) {
        FillPicture(0, Pattern);
        r->UploadCLUT(r->mStream, 13572, grey.data());
        r->FullScreenIntensity(r->mStream, 640, 448, 0, 0, amount);
        Flush();
        for (int y = 0; y < 13 * 32; y += 3)
            for (int x = 0; x < 640; ++x) {
                const std::uint32_t src = Pattern(x, y), got = Pixel(x, y);
                if (amount == 0.0f) {
                    ASSERT_EQ(src, got) << x << "," << y;
                    continue;
                }
                // The luminance (38 R + 75 G + 18 B) / 128 as the GS sums it:
                // each weighted term truncated on its own, so up to 3 below
                // the exact quotient.
                const int R = Byte(src, 0), G = Byte(src, 1), B = Byte(src, 2);
                // (The weights sum to 131 / 128: a bright pixel clamps at 255.)
                const int lum = std::min(255, ((38 * R) >> 7) + ((18 * B) >> 7) + ((75 * G) >> 7));
                EXPECT_LE((38 * R + 75 * G + 18 * B) / 128 - lum, 3);
                for (int c = 0; c < 3; ++c) {
                    ASSERT_EQ(lum, Byte(got, c)) << x << "," << y << " channel " << c;
                }
                ASSERT_EQ(Byte(src, 3), Byte(got, 3));
            }
    }
}
