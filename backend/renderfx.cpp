// The renderer's drawing operations besides the frame: the point-sprite
// batches, the Z clear, the palette upload and the two full-screen VU1 passes
// (per-channel palette remap and desaturation) with their set-up words.
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "backend/camera.h"
#include "backend/display.h"
#include "backend/dmaport.h"
#include "backend/gamedata.h"
#include "backend/gsregs.h"
#include "backend/renderer.h"
#include "platform/host/GameWarnings.h"

alignas(16) std::uint32_t MagicValues[8][4];

namespace {

using u64 = std::uint64_t;

constexpr u64 kGifEop = u64(1) << 15;
constexpr u64 kGifPre = u64(1) << 46;
constexpr u64 kGifRegList = u64(1) << 58;

u64 AdTag(unsigned nloop) { return nloop | kGifEop | (u64(1) << 60); }

// An A+D quadword: the value, then the register number.
void PutAd(DmaStream& s, std::uint8_t reg, u64 value) { s.AD(reg, value); }

void PutLanes(DmaStream& s, const std::uint32_t lanes[4]) {
    for (int i = 0; i < 4; ++i) s.Put32(lanes[i]);
}

std::uint32_t SaturatingAdd(std::uint32_t a, std::uint32_t b) {
    const std::uint32_t r = a + b;
    return r < a ? 0xFFFFFFFFu : r;
}

float F(std::uint32_t w) { return std::bit_cast<float>(w); }
std::uint32_t W(float f) { return std::bit_cast<std::uint32_t>(f); }

// The ZBUF value of the current draw environment with the display's Z
// format in its PSM field.
u64 DrawEnvZbuf(const TRenderer* r) {
    u64 z = 0;
    if (r->mDrawEnv) std::memcpy(&z, &r->mDrawEnv->zbuf1, 8);
    z &= ~(u64(0xF) << 24);
    return z | (u64(unsigned(Display.mZFormat) & 0xF) << 24);
}

// XYOFFSET and SCISSOR of a buffer set as the screen's select computes them.
void ScreenOffsetAndScissor(const TBufferSet& b, u64& offset, u64& scissor) {
    const unsigned ofx = (2048 - b.mWidth / 2 - b.mXOffset) * 16;
    const unsigned ofy = (2064 - b.mHeight / 2 - b.mYOffset) * 16;
    offset = gs::XyOffset(ofx, ofy);
    int y0 = int(b.mYOffset) - 16;
    if (y0 < 0) y0 = 0;
    int rows = int(b.mHeight) - 16;
    if (rows > 448) rows = 448;
    scissor = gs::Scissor(b.mXOffset, b.mXOffset + b.mWidth - 1, unsigned(y0), unsigned(y0 + rows - 1));
}

// The normalised, halved first three lanes of a matrix row; w 0.
void HalvedAxis(const MathLib::Vec4f& row, float out[4]) {
    const float len = std::sqrt(row.x * row.x + row.y * row.y + row.z * row.z);
    const float k = len > 0.0f ? 0.5f / len : 0.0f;
    out[0] = row.x * k;
    out[1] = row.y * k;
    out[2] = row.z * k;
    out[3] = 0.0f;
}

// ALPHA_1 of a point-sprite blend mode; modes above 4 (no caller passes
// them) take mode 2's source-over blend.
u64 PointSpriteAlpha(int mode) {
    switch (mode) {
    case 0: case 3: return 0x8000000064ull;
    case 1: return 0x8000000068ull;
    case 4: return 0x8000000048ull;
    default: return 0x8000000044ull;
    }
}

constexpr int kSpritesPerBatch = 45;

// The page offset of a pass's first page: x / 64 + (y' / 32) x 10.
int PageOffset(int x, int y) { return x / 64 + (y / 32) * 10; }

} // namespace

namespace fullscreen {

std::uint32_t FramePageStep(int pages) {
    if (pages == 0) return 0;
    return W(std::ldexp(float(pages), -22));
}

std::uint32_t Tex0BlockStep(int pages) {
    if (pages == 0) return 0;
    return W(-std::ldexp(float(pages), -63));
}

} // namespace fullscreen

const std::uint8_t* BtoApacket() {
    static std::uint8_t* packet = [] {
        auto* p = static_cast<std::uint8_t*>(dmaport::AllocBus(16 * kBtoApacketQwords));
        if (!p) {
            platform::ReportToUser(platform::LineKind::Error,
                                   "renderer: no bus memory for the page-converting sprites\n");
            return p;
        }
        u64* q = reinterpret_cast<u64*>(p);
        // REGLIST: 96 loops of UV, XYZF2, UV, XYZF2.
        q[0] = 96 | kGifEop | kGifRegList | (u64(4) << 60);
        q[1] = 0x4343;
        std::size_t at = 2;
        auto uv = [](int u16, int v16) { return u64(u16 & 0x3FFF) | (u64(v16 & 0x3FFF) << 16); };
        auto xy = [](int x16, int y16) { return u64(x16 & 0xFFFF) | (u64(y16 & 0xFFFF) << 16); };
        for (int k = 0; k < 16; ++k) {
            const int y0 = (1024 + 2 * k) * 16, y1 = (1026 + 2 * k) * 16;
            const int v0 = 4 * k * 16 + 8, v1 = (4 * k + 2) * 16 + 8;
            const bool even = (k % 2) == 0;
            const int n = even ? 4 : 8, w = even ? 16 : 8;
            for (int i = 0; i < n; ++i) {
                const int u0 = (2 * w * i + w / 2) * 16 + 8, u1 = u0 + w * 16;
                q[at++] = uv(u0, v0);
                q[at++] = xy(w * i * 16, y0);
                q[at++] = uv(u1, v1);
                q[at++] = xy((w * i + w) * 16, y1);
            }
        }
        return p;
    }();
    return packet;
}

void TRenderer::CalculateMagicValues(int x, int y, int height) {
    const std::uint32_t X = std::uint32_t(x) * 16;
    const std::uint32_t p0 = X | (std::uint32_t(y) << 20);
    const std::uint32_t p1 = X | (std::uint32_t(y + height) << 20);
    const std::uint32_t p2 = SaturatingAdd(p1, std::uint32_t(y + height) << 20);
    const std::uint32_t base[4][2] = {{SaturatingAdd(p0, 0x40080008u), SaturatingAdd(p0, 0x40000080u)},
                                      {SaturatingAdd(p2, 0x40080088u), SaturatingAdd(p2, 0x40000100u)},
                                      {SaturatingAdd(p0, 0x40080008u), SaturatingAdd(p0, 0x40000000u)},
                                      {SaturatingAdd(p1, 0x40080208u), SaturatingAdd(p1, 0x40000200u)}};
    for (int q = 0; q < 4; ++q) {
        MagicValues[q][0] = base[q][0];
        MagicValues[q][1] = 0;
        MagicValues[q][2] = base[q][1];
        MagicValues[q][3] = 0;
        // The float difference that moves a vertex 16 (quadwords 0, 1) or
        // 32 (2, 3) pixels to the right.
        const std::uint32_t step = q < 2 ? 0x100u : 0x200u;
        MagicValues[4 + q][0] = W(F(SaturatingAdd(base[q][0], step)) - F(base[q][0]));
        MagicValues[4 + q][1] = 0;
        MagicValues[4 + q][2] = W(F(SaturatingAdd(base[q][1], step)) - F(base[q][1]));
        MagicValues[4 + q][3] = 0;
    }
}

void TRenderer::PointSpriteRenderer(int count, MathLib::Vec4f* positions, int* colours, int mode) {
    if (count <= 0 || !positions || !colours) return;
    TCamera* camera = GameData ? GameData->mCamera : nullptr;
    float right[4] = {0.5f, 0.0f, 0.0f, 0.0f}, up[4] = {0.0f, 0.5f, 0.0f, 0.0f};
    if (camera) {
        HalvedAxis(camera->mCameraMatrix.row[0], right);
        HalvedAxis(camera->mCameraMatrix.row[1], up);
    }
    DmaStream& s = mStream;
    if (!s.Reserve(16 * 5)) return;
    s.OpenGsPacket(3, mAPlusDTag);
    PutAd(s, gs::ZBUF_1, mZBufNoWrite);
    PutAd(s, gs::TEST_1, 0x517F2);
    PutAd(s, gs::ALPHA_1, PointSpriteAlpha(mode));
    s.ClosePacket();
    for (int first = 0; first < count; first += kSpritesPerBatch) {
        const int n = count - first < kSpritesPerBatch ? count - first : kSpritesPerBatch;
        const std::uint32_t un = std::uint32_t(n);
        // Tag, three header quadwords, two VIF codes, positions, a VIF
        // code, colours, MSCALF and padding.
        if (!s.Reserve(16 * 4 + 8 + 16 * un + 4 + 4 * un + 4 + 16)) return;
        s.OpenPacket();
        s.SetTagVif(0x01000101u, 0x6C038000u);
        const std::uint32_t header[4] = {un, 0x502B4000u, 0x00042412u, W(640.0f)};
        PutLanes(s, header);
        const std::uint32_t r[4] = {W(right[0]), W(right[1]), W(right[2]), 0};
        const std::uint32_t u[4] = {W(up[0]), W(up[1]), W(up[2]), 0};
        PutLanes(s, r);
        PutLanes(s, u);
        s.Put32(0x01000105u);
        s.Put32(0x6C008003u | (un << 16));
        for (int i = 0; i < n; ++i) {
            const MathLib::Vec4f& p = positions[first + i];
            for (float f : {p.x, p.y, p.z, p.w}) s.Put32(W(f));
        }
        s.Put32(0x6E008004u | (un << 16)); // V4-8, signed
        for (int i = 0; i < n; ++i) s.Put32(std::uint32_t(colours[first + i]));
        s.Put32(0x15000028u); // MSCALF __CLIPPED_PARTICLE; closing pads with zero words
        s.ClosePacket();
    }
    if (!s.Reserve(16 * 3)) return;
    s.OpenGsPacket(1, mAPlusDTag);
    PutAd(s, gs::ZBUF_1, mZBuf);
    s.ClosePacket();
}

void TRenderer::ClearZBuffer() {
    DmaStream& s = mStream;
    const u64 zbuf = DrawEnvZbuf(this) & ~(u64(1) << 32);
    if (!s.Reserve(16 * 6)) return;
    s.OpenGsPacket(4, mAPlusDTag);
    PutAd(s, gs::TEST_1, 0x327F1);
    PutAd(s, gs::ZBUF_1, zbuf);
    PutAd(s, gs::XYOFFSET_1, 0);
    PutAd(s, gs::SCISSOR_1, gs::Scissor(0, 639, 0, 447));
    s.ClosePacket();
    // The far depth of the current camera's draw distance (a distance that
    // is not finite and positive takes the default 800).
    const TCamera* camera = mView.mCamera ? mView.mCamera : (GameData ? GameData->mCamera : nullptr);
    float d = camera ? camera->mDistance : 800.0f;
    if (!(d > 0.0f) || !std::isfinite(d)) d = 800.0f;
    const float f = 1.2f * d + 150.0f;
    const float zf = (65535.0f + 65535.0f / f - 65535.0f * d / f) / d;
    const std::uint32_t z = std::uint32_t(std::int32_t(zf)) + 4;
    unsigned x0 = 0, y0 = 0;
    const TBufferSet* b = (GameData && GameData->mView) ? GameData->mView->mBufferSet : nullptr;
    if (b) {
        x0 = b->mXOffset;
        y0 = b->mYOffset;
    }
    for (unsigned c = 0; c < 20; ++c) {
        if (!s.Reserve(16 * 32)) return;
        s.OpenPacket();
        s.SetTagVif(dma::kVifNop, dma::kVifDirect + 31);
        // Triangle strip, packed, two XYZ2 registers.
        s.Put64(15 | kGifEop | kGifPre | (u64(4) << 47) | (u64(2) << 60));
        s.Put64(0x55);
        for (unsigned k = 0; k < 15; ++k) {
            const std::uint32_t a[4] = {(x0 + (c + 1) * 32) * 16, (y0 + k * 32) * 16, z, 0};
            const std::uint32_t bq[4] = {(x0 + c * 32) * 16, (y0 + k * 32) * 16, z, 0};
            PutLanes(s, a);
            PutLanes(s, bq);
        }
        s.ClosePacket();
    }
    if (!s.Reserve(16 * 4)) return;
    s.OpenGsPacket(2, mAPlusDTag);
    PutAd(s, gs::TEST_1, 0x517FB);
    PutAd(s, gs::ZBUF_1, zbuf);
    s.ClosePacket();
}

void TRenderer::UploadCLUT(DmaStream& s, long block, int* entries) {
    if (!entries) return;
    if (!s.Reserve(16 * 73)) return;
    s.OpenPacket();
    s.SetTagVif(dma::kVifFlushA, dma::kVifDirect + 72);
    s.Put64(AdTag(4) & ~kGifEop);
    s.Put64(0xE);
    PutAd(s, gs::BITBLTBUF, gs::BitBltBuf(unsigned(block), 1, gs::PSMCT32));
    PutAd(s, gs::TRXPOS, 0);
    PutAd(s, gs::TRXREG, gs::TrxReg(16, 16));
    PutAd(s, gs::TRXDIR, 0);
    s.Put64(64 | (u64(2) << 58)); // IMAGE, 64 quadwords
    s.Put64(0);
    for (int i = 0; i < 256; ++i) s.Put32(std::uint32_t(entries[i]));
    s.Put64(AdTag(1));
    s.Put64(0xE);
    PutAd(s, gs::TEXFLUSH, 0);
    s.ClosePacket();
}

void TRenderer::RestoreContext2(DmaStream& s) {
    u64 offset = 0, scissor = 0;
    if (mView.mBufferSet) ScreenOffsetAndScissor(*mView.mBufferSet, offset, scissor);
    if (!s.Reserve(16 * 12)) return;
    s.OpenGsPacket(10, mAPlusDTag);
    PutAd(s, gs::TEXFLUSH, 0);
    PutAd(s, gs::FRAME_2, gs::Frame(280, 10, gs::PSMCT32));
    PutAd(s, gs::XYOFFSET_1, offset);
    PutAd(s, gs::SCISSOR_1, scissor);
    PutAd(s, gs::TEST_2, gs::Test(0, 0, 0, 0, 1, gs::kZGequal));
    PutAd(s, gs::ZBUF_2, mZBufNoWrite);
    PutAd(s, gs::TEX1_2, 0x20); // bilinear magnification
    PutAd(s, gs::TEX0_2, gs::Tex0(13440, 2, gs::PSMCT32, 6, 6, 0, gs::MODULATE));
    PutAd(s, gs::ALPHA_2, 0x8000000068ull);
    PutAd(s, gs::CLAMP_2, 0x5); // clamp in U and V
    s.ClosePacket();
}

namespace {

// The page rows and columns of a full-screen pass and its first row, or
// false when the area holds too few of them to draw (the programs' counters
// would start below zero).
struct PassArea {
    int yPrime, hPrime, columns, rows;
};
PassArea Area(int width, int height, int y) {
    PassArea a;
    a.yPrime = y - 16 > 0 ? y - 16 : 0;
    a.hPrime = height - 16 < 448 ? height - 16 : 448;
    a.columns = width / 64;
    a.rows = a.hPrime / 32;
    return a;
}

// The REF of the page-converting sprites to VU1 address 40 and the open CNT
// packet of a control block of `qwords`.
bool OpenPass(DmaStream& s, unsigned qwords) {
    const std::uint8_t* bta = BtoApacket();
    if (!bta) return false;
    if (!s.Reserve(16 * (qwords + 3))) return false;
    s.RefTag(bta, kBtoApacketQwords);
    s.SetTagVif(0x01000101u, 0x6CC18028u);
    s.CheckKickInternal();
    s.OpenPacket();
    s.SetTagVif(0x01000101u, 0x6C008000u | (qwords << 16));
    return true;
}

void ClosePass(DmaStream& s, std::uint32_t entry) {
    s.Put32(dma::kVifFlushA);
    s.Put32(0x15000000u | entry);
    s.Put32(0);
    s.Put32(0);
    s.ClosePacket();
}

void PutMagic(DmaStream& s, int a, int b, int c, int d) {
    for (int q : {a, b, c, d}) PutLanes(s, MagicValues[q]);
}

} // namespace

void TRenderer::FullScreenColourBlend(DmaStream& s, int width, int height, int x, int y, long red, long green,
                                      long blue, bool blend, long source, long destination, long scratch) {
    const PassArea a = Area(width, height, y);
    if (a.columns < 1 || a.rows < 2) return;
    // The strips end with the last whole page row the page loops convert:
    // below it the scratch buffer holds only part of the copied halves, and
    // the green pass alone would write a mix of stale and remapped bytes.
    CalculateMagicValues(x, a.yPrime, a.rows * 32);
    if (!OpenPass(s, 38)) return;
    const int o = PageOffset(x, a.yPrime);
    const unsigned C = unsigned(a.columns), R = unsigned(a.rows);
    const unsigned S = unsigned(source), D = unsigned(destination), T = unsigned(scratch);
    const u64 bit30 = u64(1) << 30;
    const u64 prim = blend ? 0x356 : 0x316;
    // 0-9: the common registers.
    s.Put64(AdTag(9));
    s.Put64(0xE);
    PutAd(s, gs::XYOFFSET_2, gs::XyOffset(0, 1024 * 16));
    PutAd(s, gs::SCISSOR_2, gs::Scissor(0, 639, 0, 895));
    PutAd(s, gs::TEST_2, 0x30000);
    PutAd(s, gs::ZBUF_2, mZBufNoWrite);
    PutAd(s, gs::TEXA, gs::Texa(0, 0, 0x80));
    PutAd(s, gs::TEX1_2, 0);
    PutAd(s, gs::ALPHA_2, 0x89 | (u64(C - 1) << 32));
    PutAd(s, gs::DTHE, 0);
    PutAd(s, gs::RGBAQ, 0x80808080u | (u64(R - 2) << 32));
    // 10: page steps.
    const std::uint32_t steps[4] = {fullscreen::FramePageStep(1), fullscreen::FramePageStep(10 - a.columns),
                                    fullscreen::Tex0BlockStep(1), fullscreen::Tex0BlockStep(10 - a.columns)};
    PutLanes(s, steps);
    // 11-15: the blue pass.
    s.Put64(AdTag(4));
    s.Put64(0xE);
    PutAd(s, gs::FRAME_2, gs::Frame(D / 8192 + unsigned(o), 10, gs::PSMCT32, 0xFF00FFFFu) | bit30);
    PutAd(s, gs::TEX0_2, gs::Tex0(S / 256 + 32 * unsigned(o), 2, gs::PSMT8, 10, 10, 1, gs::DECAL, unsigned(blue),
                                  0, 0, 0, 1));
    PutAd(s, gs::PRIM, prim);
    PutAd(s, gs::CLAMP_2, 0x20F73);
    // 16-17: the red pass's FRAME_2 and TEX0_2.
    PutAd(s, gs::FRAME_2, gs::Frame(D / 8192 + unsigned(o), 10, gs::PSMCT32, 0xFFFFFF00u) | bit30);
    PutAd(s, gs::TEX0_2, gs::Tex0(T / 256 + 32 * unsigned(o), 2, gs::PSMT8, 10, 10, 1, gs::DECAL, unsigned(red),
                                  0, 0, 0, 1));
    // 18-22: the first strip set's tag and vertex words.
    s.Put64(C | kGifEop | kGifRegList);
    s.Put64(0x4343434343434343ull);
    PutMagic(s, 0, 1, 4, 5);
    // 23-27: the copy pass.
    s.Put64(AdTag(4));
    s.Put64(0xE);
    PutAd(s, gs::FRAME_2, gs::Frame(T / 8192, 10, gs::PSMCT16));
    PutAd(s, gs::TEX0_2, gs::Tex0(S / 256, 10, gs::PSMCT16, 10, 10, 1, gs::DECAL));
    PutAd(s, gs::PRIM, 0x316);
    PutAd(s, gs::CLAMP_2, 0x3FF000004ull);
    // 28-32: the second strip set.
    s.Put64(C | kGifEop | kGifRegList | (u64(8) << 60));
    s.Put64(0x43434343ull);
    PutMagic(s, 2, 3, 6, 7);
    // 33-37: the green pass.
    s.Put64(AdTag(4));
    s.Put64(0xE);
    PutAd(s, gs::FRAME_2, gs::Frame(D / 8192, 10, gs::PSMCT32, 0xFFFF00FFu) | bit30);
    PutAd(s, gs::TEX0_2, gs::Tex0(T / 256, 10, 0x1B, 10, 10, 1, gs::DECAL, unsigned(green), 0, 0, 0, 1));
    PutAd(s, gs::PRIM, prim);
    PutAd(s, gs::CLAMP_2, 0x3FF000004ull);
    ClosePass(s, 0); // DO_FULL_RGB_BLEND
    RestoreContext2(s);
}

void TRenderer::FullScreenIntensity(DmaStream& s, int width, int height, int x, int y, float amount) {
    const PassArea a = Area(width, height, y);
    if (a.columns < 1 || a.rows < 1) return;
    CalculateMagicValues(x, a.yPrime, a.hPrime);
    if (!OpenPass(s, 40)) return;
    const int o = PageOffset(x, a.yPrime);
    const unsigned C = unsigned(a.columns), R = unsigned(a.rows);
    const unsigned w16 = unsigned(width / 16), w32 = unsigned(width / 32);
    // 0-8: the common registers.
    s.Put64(AdTag(8));
    s.Put64(0xE);
    PutAd(s, gs::CLAMP_2, 0x3FF000004ull);
    PutAd(s, gs::TEX1_2, 0);
    PutAd(s, gs::XYOFFSET_2, gs::XyOffset(0, 1024 * 16));
    PutAd(s, gs::TEXA, gs::Texa(0, 0, 0x80));
    PutAd(s, gs::SCISSOR_2, gs::Scissor(0, 639, 0, 895));
    PutAd(s, gs::DTHE, 0);
    PutAd(s, gs::TEST_2, 0x30000);
    PutAd(s, gs::ZBUF_2, mZBufNoWrite);
    // 9-13: the first strips (_IRGtoBA).
    s.Put64(w16 | kGifEop | kGifRegList | (u64(4) << 60));
    s.Put64(0x4343 | (u64(w16) << 32));
    PutMagic(s, 0, 1, 4, 5);
    // 14-17: the copy pass.
    s.Put64(AdTag(3));
    s.Put64(0xE);
    PutAd(s, gs::PRIM, 0x316);
    PutAd(s, gs::TEX0_2, gs::Tex0(0, 10, gs::PSMCT16, 10, 10, 1, gs::DECAL));
    PutAd(s, gs::FRAME_2, gs::Frame(280, 10, gs::PSMCT16));
    // 18-22: the second strips (_I32Wide).
    s.Put64(w32 | kGifEop | kGifRegList | (u64(4) << 60));
    s.Put64(0x4343 | (u64(w32) << 32));
    PutMagic(s, 2, 3, 6, 7);
    // 23-28: red and blue weighting (_IRaddB).
    s.Put64(AdTag(5));
    s.Put64(0xE);
    PutAd(s, gs::PRIM, 0x356);
    PutAd(s, gs::RGBAQ, gs::Rgbaq(0, 0, 0x12, 0x26, 1.0f));
    PutAd(s, gs::TEX0_2, gs::Tex0(0, 10, gs::PSMCT32, 10, 10, 0, gs::MODULATE));
    PutAd(s, gs::ALPHA_2, 0x09);
    PutAd(s, gs::FRAME_2, gs::Frame(280, 10, gs::PSMCT32, 0xFF00FFFFu));
    // 29-32: green weighting (_IRaddBaddG).
    s.Put64(AdTag(3));
    s.Put64(0xE);
    PutAd(s, gs::RGBAQ, gs::Rgbaq(0, 0, 0x4B, 0x80, 1.0f));
    PutAd(s, gs::TEX0_2, gs::Tex0(8960, 10, 0x1B, 10, 10, 0, gs::MODULATE, 13572, 0, 0, 0, 1));
    PutAd(s, gs::FRAME_2, gs::Frame(280, 10, gs::PSMCT32, 0xFF00FFFFu));
    // 33-35: the luminance blend (_IBtoYYY).
    float k = amount * 128.0f;
    if (!(k > 0.0f)) k = 0.0f;
    if (k > 255.0f) k = 255.0f;
    s.Put64(AdTag(2));
    s.Put64(0xE | (u64(C - 1) << 32));
    PutAd(s, gs::CLAMP_2, 0x20F73);
    PutAd(s, gs::ALPHA_2, gs::Alpha(0, 1, 2, 1, unsigned(k)));
    // 36-38: the final pass's page registers.
    s.Put64(AdTag(2));
    s.Put64(0xE | (u64(R - 1) << 32));
    PutAd(s, gs::TEX0_2, gs::Tex0(8960 + 32 * unsigned(o), 2, gs::PSMT8, 10, 10, 0, gs::DECAL, 13572, 0, 0, 0, 1));
    PutAd(s, gs::FRAME_2, gs::Frame(unsigned(o), 10, gs::PSMCT32, 0xFF000000u) | (u64(1) << 30));
    // 39: page steps, TEX0_2 lanes first.
    const std::uint32_t steps[4] = {fullscreen::Tex0BlockStep(1), fullscreen::Tex0BlockStep(10 - a.columns),
                                    fullscreen::FramePageStep(1), fullscreen::FramePageStep(10 - a.columns)};
    PutLanes(s, steps);
    ClosePass(s, 2); // RGB_INTENSITY
    RestoreContext2(s);
}
