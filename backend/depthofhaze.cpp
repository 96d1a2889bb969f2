// The depth-of-haze pass over the finished picture: the depth byte of each
// pixel into its alpha, fog and depth of field read through palettes
// indexed by it, decolourise, and glow through a chain of reduced copies;
// and the 32 x 32 reduction of the screen at frame end.
#include "backend/depthofhaze.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>

#include "Components/MathLib/vector.h"
#include "backend/camera.h"
#include "backend/display.h"
#include "backend/dmaport.h"
#include "backend/gamedata.h"
#include "backend/gsregs.h"
#include "backend/renderer.h"
#include "backend/texture.h"
#include "backend/view.h"
#include "platform/hw/Bus.h"
#include "platform/hw/Gs.h"
#include "platform/host/GameWarnings.h"

namespace {

using u64 = std::uint64_t;

constexpr u64 kCopyAlpha = 0x80000000A8ull;
constexpr u64 kBlendAlpha = 0x8000000044ull;
constexpr u64 kDestAlphaBlend = 0x8000000054ull;
constexpr u64 kAdditiveAlpha = 0x8000000068ull;

u64 Reg64(const void* p) {
    u64 v;
    std::memcpy(&v, p, 8);
    return v;
}
u64 DrawFrame(const TRenderer* r) { return r->mDrawEnv ? Reg64(&r->mDrawEnv->frame1) : 0; }
u64 DrawZbuf(const TRenderer* r) { return r->mDrawEnv ? Reg64(&r->mDrawEnv->zbuf1) : 0; }
u64 ZFormat() { return u64(unsigned(Display.mZFormat) & 0xF) << 24; }
u64 ZbufMasked() { return ZFormat() | (u64(1) << 32); }
u64 ZbufMaskedAt(const TRenderer* r) { return (DrawZbuf(r) & 0x1FF) | ZFormat() | (u64(1) << 32); }

// An A+D packet of the given writes.
struct Ad {
    std::uint8_t reg;
    u64 value;
};
void AdPacket(TRenderer* r, std::initializer_list<Ad> writes) {
    DmaStream& s = r->mStream;
    if (!s.Reserve(16 * (writes.size() + 2))) return;
    s.OpenGsPacket(unsigned(writes.size()), r->mAPlusDTag);
    for (const Ad& w : writes) s.AD(w.reg, w.value);
    s.ClosePacket();
}

// Packed register quadwords.
void PutQ(DmaStream& s, std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
    s.Put32(a);
    s.Put32(b);
    s.Put32(c);
    s.Put32(d);
}
std::uint32_t Fw(float f) {
    std::uint32_t w;
    std::memcpy(&w, &f, 4);
    return w;
}

u64 Uv(unsigned u, unsigned v) { return u64(u & 0x3FFF) | (u64(v & 0x3FFF) << 16); }
u64 Xyz(unsigned x, unsigned y, std::uint32_t z) { return u64(x & 0xFFFF) | (u64(y & 0xFFFF) << 16) | (u64(z) << 32); }

GifTag128 WithPrim(GifTag128 t, unsigned prim) {
    t.lo = (t.lo & ~(u64(0x7FF) << 47)) | (u64(prim & 0x7FF) << 47);
    return t;
}

// Makes a buffer set the drawing target (the current one saved) or puts
// the saved one back.
void Target(TRenderer* r, TBufferSet* b) {
    r->mSavedBufferSet = r->mView.mBufferSet;
    r->mView.mBufferSet = b;
    b->Select(r);
}
void RestoreTarget(TRenderer* r) {
    r->mView.mBufferSet = r->mSavedBufferSet;
    if (r->mView.mBufferSet) r->mView.mBufferSet->Select(r);
}

// The byte the glow and fog set-up clamps a scaled setting into.
unsigned ClampByte(float v) {
    if (!(v > 0.0f)) return 0;
    if (v >= 255.0f) return 255;
    return unsigned(v);
}

} // namespace

// A screen target's drawing offset puts frame column c at primitive x
// c + 2048 - width / 2 - x offset and frame row r at r + 2064 - height / 2 -
// y offset, and its scissor keeps min(height - 16, 448) rows from row
// y offset - 16: the sprite covers exactly those pixels, each reading its
// own depth index, whether the screen is drawn as 224-row fields or as one
// 448-row frame. Another target keeps the 640 x 224 field sprite from
// (1728, 1936) over the texels from the origin.
HazeArea HazeFogArea(const TBufferSet* target) {
    const auto* screen = dynamic_cast<const TDisplay*>(target);
    if (!screen) return HazeArea{0, 0, 640, 224, 1728, 1936};
    const int w = int(screen->mWidth), h = int(screen->mHeight);
    const int x0 = int(screen->mXOffset), y0 = int(screen->mYOffset) - 16 > 0 ? int(screen->mYOffset) - 16 : 0;
    const int rows = h - 16 < 448 ? h - 16 : 448;
    // Nothing to cover, or a rectangle past the frame memory's 2048 rows and
    // columns.
    if (w <= 0 || rows <= 0 || x0 + w > 2048 || y0 + rows > 2048) return HazeArea{0, 0, 0, 0, 0, 0};
    return HazeArea{x0, y0, w, rows, 2048 - w / 2, y0 + 2064 - h / 2 - int(screen->mYOffset)};
}

namespace {

// Index i's position in a CSM1 palette image: bits 3 and 4 exchanged.
int ClutPosition(int i) { return (i & 0xE7) | ((i & 8) << 1) | ((i & 16) >> 1); }

void RebuildPalette(TRenderer* r, TPalette* p, float start, float maximum, unsigned char intensity,
                    const std::uint8_t rgb[3], bool far) {
    std::uint32_t* e = PaletteEntries(p);
    if (!e) return;
    const float span = maximum - start;
    for (int i = 0; i < 256; ++i) {
        const float d = HazeDepthDistance(i);
        float t;
        if (!(span != 0.0f) || !std::isfinite(span)) t = d >= start ? 1.0f : 0.0f;
        else t = far ? (d - start) / span : (maximum - d) / span;
        if (!(t > 0.0f)) t = 0.0f; // also not a number
        if (t > 1.0f) t = 1.0f;
        const std::uint32_t a = std::uint32_t(t * float(intensity));
        e[ClutPosition(i)] = std::uint32_t(rgb[0]) | (std::uint32_t(rgb[1]) << 8) | (std::uint32_t(rgb[2]) << 16) |
                             (a << 24);
    }
    // Its image changed: the next select uploads it again. It leaves the
    // palette cache through the cache (whose cursor may be this palette):
    // unlinked behind the cache's back, the next palette placed after it
    // would land over resident ones without evicting them, and their
    // textures would draw through this palette's entries.
    if (p->Resident() && r) p->Remove(r);
}

} // namespace

GifTag128 HazeTagT5() { return GifTag128{0x50AF400000008001ull, 0x53531ull}; }
GifTag128 HazeTagT4() { return GifTag128{0x40AF400000008001ull, 0x5353ull}; }

int GetBufferPageAddress(int x, int y, int bufferWidth, int) { return (y / 32) * (bufferWidth / 64) + x / 64; }

int CopyRegionStrips(int w) {
    int n;
    if (w <= 32) n = 1;
    else if (w % 32 == 0) n = w / 32;
    else n = w / 64;
    return n < 1 ? 1 : n;
}

void CopyRegion(TRenderer* r, GifTag128& tag, unsigned long alpha, GSBufferInfo const& src, GSBufferInfo const& dst,
                int u, int v) {
    if (src.width <= 0 || dst.width <= 0) return;
    // TEX0_1 changes behind the texture cache's back: the next texture
    // selected must send its own again.
    r->mTextureManager.mCurrent = nullptr;
    AdPacket(r, {{gs::TEX0_1, gs::Tex0(unsigned(src.page) * 32, 10, gs::PSMCT32, 10, 9, 0, gs::MODULATE)},
                 {gs::ALPHA_1, alpha},
                 {gs::FRAME_1, gs::Frame(unsigned(dst.page), 10, gs::PSMCT32, 0xFF000000u)},
                 {gs::CLAMP_1, 2 | (2 << 2) | (u64(unsigned(src.width - 1) & 0x3FF) << 14) |
                                   (u64(unsigned(src.height - 1) & 0x3FF) << 34)},
                 {gs::XYOFFSET_1, 0},
                 {gs::SCISSOR_1, gs::Scissor(0, 639, 0, 447)},
                 {gs::TEXFLUSH, 0}});
    const int n = CopyRegionStrips(dst.width);
    const int step = src.width * 512 / dst.width;
    DmaStream& s = r->mStream;
    if (!s.Reserve(16 * std::size_t(4 * n + 2))) return;
    s.OpenPacket();
    s.SetTagVif(dma::kVifNop, dma::kVifDirect + std::uint32_t(4 * n + 1));
    const GifTag128 t = WithNloop(tag, unsigned(n));
    s.PutQuad(t.lo, t.hi);
    for (int k = 0; k < n; ++k) {
        const bool last = k == n - 1;
        const int u1 = last ? u + src.width * 16 : u + (k + 1) * step;
        const int x1 = last ? dst.width * 16 : (k + 1) * 512;
        PutQ(s, std::uint32_t(u + k * step), std::uint32_t(v), 0, 0);
        PutQ(s, std::uint32_t(k * 512), 0, 0xFFFFFFFFu, 0);
        PutQ(s, std::uint32_t(u1), std::uint32_t(v + src.height * 16), 0, 0);
        PutQ(s, std::uint32_t(x1), std::uint32_t(dst.height * 16), 0xFFFFFFFFu, 0);
    }
    s.ClosePacket();
}

TPalette* CreatePalette() {
    auto* p = new TPalette;
    p->SetState(0);
    p->SetClutLoad(0);
    p->SetPixelFormat(0);
    p->SetClut(1u << 29); // CPSM 0, CSM 0, CSA 0, CLD 1
    p->SetBitBltBuf((u64(1) << 16) | (u64(1) << 48));
    p->SetTrxReg(gs::TrxReg(16, 16));
    p->SetVramBlocks(4);
    p->SetImagePacketQwords(66);
    auto* image = static_cast<std::uint8_t*>(platform::hw::BusAlloc(66 * 16));
    if (!image) {
        platform::ReportToUser(platform::LineKind::Error, "haze: no bus memory for a palette image\n");
        p->SetImagePacketQwords(0);
        return p;
    }
    std::memset(image, 0, 66 * 16);
    const std::uint32_t direct = dma::kVifDirect + 65;
    std::memcpy(image + 12, &direct, 4); // three NOPs, then DIRECT 65
    const u64 tag = 64 | (u64(1) << 15) | (u64(2) << 58);
    std::memcpy(image + 16, &tag, 8);
    p->SetImagePacket(platform::hw::BusAddress(image));
    return p;
}

std::uint32_t* PaletteEntries(TPalette* p) {
    if (!p || p->ImagePacketQwords() != 66 || !p->ImagePacket()) return nullptr;
    std::uint8_t* image = platform::hw::BusPointer(p->ImagePacket(), 66 * 16);
    return image ? reinterpret_cast<std::uint32_t*>(image + 32) : nullptr;
}

float HazeDepthDistance(int depthByte) {
    TCamera fallback;
    const TCamera* cam = GameData && GameData->mCamera ? GameData->mCamera : nullptr;
    if (!cam) {
        fallback.Setup();
        cam = &fallback;
    }
    const MathLib::Matrix& m = cam->mProjection;
    // The index is the top byte of the depths the cameras write: a step of
    // 2^8 for the 16-bit formats, 2^16 for the 24- and 32-bit ones (whose
    // depths span 24 bits); the middle of the step stands for it.
    const unsigned zFormat = unsigned(Display.mZFormat) & 0xF;
    const float step = zFormat <= 1 ? 65536.0f : 256.0f;
    const float depth = (float(depthByte) + 0.5f) * step;
    // Along the view axis: depth = (z m22 + m32) / (z m23 + m33).
    const float num = m.row[3].z - depth * m.row[3].w;
    const float den = depth * m.row[2].w - m.row[2].z;
    const float z = num / den;
    if (!std::isfinite(z) || z < 0.0f) return INFINITY;
    return z;
}

std::uint8_t HazeUngamma(const std::int32_t* gamma, int channel, std::uint8_t shown) {
    if (!gamma || channel < 0 || channel > 2) return shown;
    int best = shown, bestMiss = 256;
    for (int i = 0; i < 256; ++i) {
        std::uint32_t entry;
        std::memcpy(&entry, &gamma[ClutPosition(i)], 4);
        const int miss = std::abs(int(entry >> (8 * channel) & 0xFF) - int(shown));
        if (miss < bestMiss) {
            bestMiss = miss;
            best = i;
        }
    }
    return std::uint8_t(best);
}

void BuildHazePalettes(TDepthOfHazeManager& h, TRenderer* r, const std::int32_t* gamma) {
    std::uint8_t fog[3];
    for (int c = 0; c < 3; ++c) fog[c] = HazeUngamma(gamma, c, h.mFogColour[c]);
    const std::uint8_t none[3] = {0, 0, 0};
    RebuildPalette(r, h.mFogPalette, h.mFogStartDistance, h.mFogMaximumDistance, h.mFogMaximumIntensity, fog, true);
    RebuildPalette(r, h.mDepthOfFieldPalette, h.mDepthOfFieldStartDistance, h.mDepthOfFieldMaximumDistance,
                   h.mDepthOfFieldMaximumIntensity, none, (h.mFlags & TDepthOfHazeManager::kHazeDepthOfFieldFar) != 0);
}

// ---- the manager ---------------------------------------------------------------

TDepthOfHazeManager::TDepthOfHazeManager() {
    std::memset(mFogColour, 0, sizeof mFogColour);
    Reset();
    mFogPalette = CreatePalette();
    mDepthOfFieldPalette = CreatePalette();
}

TDepthOfHazeManager::~TDepthOfHazeManager() {
    // The palettes live as long as the manager (the renderer's, for the
    // whole run).
    for (TPalette* p : {mFogPalette, mDepthOfFieldPalette}) {
        if (!p) continue;
        if (p->ImagePacket()) platform::hw::BusFree(platform::hw::BusPointer(p->ImagePacket()));
        delete p;
    }
}

void TDepthOfHazeManager::Reset() {
    mFlags = kHazeUpdateWobble | kHazeUpdateCamera;
    mFogStartDistance = 50.0f;
    mFogMaximumDistance = 500.0f;
    mFogMultiplier = 1.0f;
    mDepthOfFieldMaximumDistance = 500.0f;
    mDepthOfFieldStartDistance = 50.0f;
    mWobbleFrequency = 0.0f;
    mWobbleAmplitude = 0.0f;
    mFogColour[0] = 0;
    mFogColour[1] = 0;
    mFogColour[2] = 0;
    mFogColour[3] = 0x80;
    mGlowCutoff = 0.85f;
    mDecolouriseAmount = 0.0f;
    mFogMaximumIntensity = 0x80;
    mDepthOfFieldMaximumIntensity = 0x80;
}

void TDepthOfHazeManager::UpdateWobble() {
    const float scale = mWobbleFrequency * 0.049087387f * (8192.0f / (2.0f * MathLib::gPI));
    const float amplitude = mWobbleAmplitude * 0.0015625f;
    for (int k = 0; k < kWobbleCount; ++k) {
        // Reduced to one turn of the table before the conversion, which
        // would overflow on a large product.
        float steps = float(k) * scale;
        if (!std::isfinite(steps)) steps = 0.0f;
        steps = std::fmod(steps, 8192.0f);
        mWobble[k] = MathLib::Sine_Table[unsigned(MathLib::FloatToInt(steps)) & 0x1FFFu] * amplitude;
    }
}

void TDepthOfHazeManager::Draw(TRenderer* r) {
    // The palettes follow the settings and the camera's depth mapping. The
    // palette bits are consumed here; the camera bit stays as its owner set
    // it.
    constexpr std::uint32_t kPaletteBits = kHazeUpdateFogPalette | kHazeUpdateDepthOfFieldPalette;
    if (mFlags & (kPaletteBits | kHazeUpdateCamera)) {
        // With the glow on, the picture ends remapped through the gamma
        // table: the fog is laid in the picture's own values so that it
        // shows in its colour.
        BuildHazePalettes(*this, r, (mFlags & kHazeGlow) ? r->mClut : nullptr);
        mFlags &= ~kPaletteBits;
    }
    DmaStream& s = r->mStream;
    const u64 frame = DrawFrame(r), zbuf = DrawZbuf(r);
    if (mFlags & (kHazeFog | kHazeDepthOfField)) {
        // Depth into alpha.
        AdPacket(r, {{gs::ALPHA_1, kCopyAlpha}});
        T2DBuffer depth(640, 224, gs::PSMCT16, 0x3FFF);
        depth.mBlock = unsigned(frame & 0x1FF) * 32;
        Target(r, &depth);
        TBufferAsTexture(5).Select(r);
        AdPacket(r, {{gs::TEST_1, 0x31002}, {gs::ZBUF_1, ZbufMasked()}, {gs::SCISSOR_1, gs::Scissor(0, 639, 0, 447)}});
        const GifTag128 t5 = HazeTagT5();
        for (unsigned i = 0; i < 80; ++i) {
            if (!s.Reserve(16 * 7)) break;
            s.OpenPacket();
            s.SetTagVif(dma::kVifNop, dma::kVifDirect + 6);
            s.PutQuad(t5.lo, t5.hi);
            PutQ(s, 0x80, 0x80, 0x80, 0x80);
            PutQ(s, 8 + 256 * i, 8, 0, 0);
            PutQ(s, 128 + 256 * i, 0, 0xFFFFFFFFu, 0);
            PutQ(s, 136 + 256 * i, 0x1C08, 0, 0);
            PutQ(s, 256 + 256 * i, 0x1C00, 0xFFFFFFFFu, 0);
            s.ClosePacket();
        }
        RestoreTarget(r);
        AdPacket(r, {{gs::ZBUF_1, zbuf}});
        // The sprites above leave the depth index only where the stand-in's
        // 16-bit layouts line the depth buffer up with the alpha bytes (the
        // top rows); the stand-in's host register writes it into every
        // pixel from the frame's origin to the far corner of the fog's area
        // (at least the 640 x 224 picture the depth-of-field sprite reads).
        // The depth index is the top byte of the depths the cameras write:
        // bits 8-15 of a 16-bit depth, bits 16-23 of the 24-bit range the
        // cameras give both the 24- and the 32-bit format (the top byte of
        // a 32-bit depth stays 0). The 24-bit code reads those bits from
        // the same words.
        unsigned zFormat = unsigned(zbuf >> 24 & 0xF);
        if (zFormat == 0) zFormat = 1;
        const HazeArea area = HazeFogArea(r->mView.mBufferSet);
        const unsigned indexW = unsigned(std::min(2047, std::max(640, area.x + area.width)));
        const unsigned indexH = unsigned(std::min(2047, std::max(224, area.y + area.height)));
        AdPacket(r, {{platform::hw::gs::kRegHostDepthIndex,
                      platform::hw::gs::HostDepthIndex(unsigned(frame & 0x1FF), unsigned(frame >> 16 & 0x3F),
                                                       unsigned(zbuf & 0x1FF), zFormat, indexW, indexH)}});
        AdPacket(r, {{gs::FRAME_1, (frame & 0xFFFFFFFFull) | (u64(0xFF000000u) << 32)}});
        if ((mFlags & kHazeFog) && area.width > 0) {
            TBufferAsTexture(6, 0, 0, mFogPalette).Select(r);
            // The buffer texture spans 256 rows; a frame's 448 rows need
            // the next power of two (the palette already loaded stays).
            if (area.y + area.height > 256 && mFogPalette && mFogPalette->Resident())
                AdPacket(r, {{gs::TEX0_1, gs::Tex0(unsigned(frame & 0x1FF) * 32, 10, 0x1B, 10, 9, 1, gs::MODULATE,
                                                   mFogPalette->VramStart(), 0, 0, 0, 0)}});
            const unsigned a = ClampByte(mFogMultiplier * 128.1f);
            const unsigned u0 = unsigned(area.x) * 16 + 8, v0 = unsigned(area.y) * 16 + 8;
            const unsigned x0 = unsigned(area.left) * 16, y0 = unsigned(area.top) * 16;
            const unsigned dw = unsigned(area.width) * 16, dh = unsigned(area.height) * 16;
            AdPacket(r, {{gs::ALPHA_1, kBlendAlpha},
                         {gs::ZBUF_1, ZbufMaskedAt(r)},
                         {gs::PRIM, 0x156},
                         {gs::RGBAQ, gs::Rgbaq(0x80, 0x80, 0x80, a, 1.0f)},
                         {gs::UV, Uv(u0, v0)},
                         {gs::XYZ2, Xyz(x0, y0, 0xFFFF)},
                         {gs::UV, Uv(u0 + dw, v0 + dh)},
                         {gs::XYZ2, Xyz(x0 + dw, y0 + dh, 0xFFFF)},
                         {gs::ALPHA_1, kCopyAlpha}});
        }
        if (mFlags & kHazeDepthOfField) DrawDepthOfField(r);
        AdPacket(r, {{gs::ZBUF_1, zbuf}, {gs::TEST_1, 0x517FB}, {gs::ALPHA_1, kBlendAlpha}});
    }
    const TBufferSet* target = r->mView.mBufferSet;
    if (mDecolouriseAmount > 0.0f && target)
        r->FullScreenIntensity(s, int(target->mWidth), int(target->mHeight), int(target->mXOffset),
                               int(target->mYOffset), mDecolouriseAmount);
    if (mFlags & kHazeGlow) DrawGlow(r);
}

void TDepthOfHazeManager::DrawDepthOfField(TRenderer* r) {
    DmaStream& s = r->mStream;
    const u64 frame = DrawFrame(r), zbuf = DrawZbuf(r);
    TBufferAsTexture(6, 0, 0, mDepthOfFieldPalette).Select(r);
    AdPacket(r, {{gs::FRAME_1, (frame & 0xFFFFFFFFull) | (u64(0x00FFFFFFu) << 32)}});
    AdPacket(r, {{gs::ALPHA_1, kCopyAlpha},
                 {gs::PRIM, 0x156},
                 {gs::RGBAQ, gs::Rgbaq(0x80, 0x80, 0x80, 0x80, 1.0f)},
                 {gs::UV, Uv(8, 8)},
                 {gs::XYZ2, Xyz(0x6C00, 0x7900, 0xFFFF)},
                 {gs::UV, Uv(0x2808, 0x0E08)},
                 {gs::XYZ2, Xyz(0x9400, 0x8700, 0xFFFF)},
                 {gs::ALPHA_1, kCopyAlpha}});
    TTextureReservation reservation;
    reservation.mVramBlocks = 640;
    const unsigned b = reservation.Reserve(r, true);
    if (!reservation.Resident()) {
        static bool reported = false;
        if (!reported) {
            reported = true;
            platform::ReportToUser(platform::LineKind::Warning,
                                   "haze: no room for the depth-of-field copy; the pass is skipped\n");
        }
        reservation.Remove(r);
        return;
    }
    T2DBuffer half(320, 112, gs::PSMCT32, 0);
    half.mBlock = b;
    Target(r, &half);
    r->mBufferTexture0.Select(r);
    AdPacket(r, {{gs::TEST_1, 0x31002}, {gs::ZBUF_1, ZbufMasked()}});
    const GifTag128 t5 = HazeTagT5();
    if (s.Reserve(16 * 7)) {
        s.OpenPacket();
        s.SetTagVif(dma::kVifNop, dma::kVifDirect + 6);
        s.PutQuad(t5.lo, t5.hi);
        PutQ(s, 0x80, 0x80, 0x80, 0x80);
        PutQ(s, 0, 0, 0, 0);
        PutQ(s, 0, 0, 0xFFFFFFFFu, 0);
        PutQ(s, 0x2800, 0x0E00, 0, 0);
        PutQ(s, 0x1400, 0x0700, 0xFFFFFFFFu, 0);
        s.ClosePacket();
    }
    if (mFlags & kHazeUpdateWobble) {
        UpdateWobble();
        mFlags &= ~std::uint32_t(kHazeUpdateWobble);
    }
    RestoreTarget(r);
    AdPacket(r, {{gs::ZBUF_1, zbuf}});
    TBufferAsTexture(2, int(b)).Select(r);
    AdPacket(r, {{gs::ALPHA_1, kDestAlphaBlend}, {gs::ZBUF_1, ZbufMaskedAt(r)}});
    // The mesh: 20 column strips of 15 vertex pairs.
    const std::uint32_t frameCount = GameData ? GameData->mFrameCount : 0;
    int j = int(frameCount & 0x7F) + 128;
    const GifTag128 strip{0x202E40000000801Eull, 0x52ull};
    for (unsigned col = 0; col < 20; ++col) {
        if (!s.Reserve(16 * 62)) break;
        s.OpenPacket();
        s.SetTagVif(dma::kVifNop, dma::kVifDirect + 61);
        s.PutQuad(strip.lo, strip.hi);
        for (unsigned i = 0; i < 15; ++i, ++j) {
            const float t = float(i) / 16.0f;
            PutQ(s, Fw(float(col) / 32.0f + mWobble[j - 15]), Fw(t), Fw(1.0f), 0);
            PutQ(s, 0x6C00 + 0x200 * col, 0x7900 + 0x100 * i, 0xFFFF, 0);
            PutQ(s, Fw(float(col + 1) / 32.0f + mWobble[j]), Fw(t), Fw(1.0f), 0);
            PutQ(s, 0x6E00 + 0x200 * col, 0x7900 + 0x100 * i, 0xFFFF, 0);
        }
        s.ClosePacket();
    }
    reservation.Remove(r);
}

void TDepthOfHazeManager::DrawGlow(TRenderer* r) {
    const TBufferSet* view = GameData && GameData->mView ? GameData->mView->mBufferSet : nullptr;
    if (!view || int(view->mHeight) <= 16) return; // nothing left to glow once 16 rows are taken off
    AdPacket(r, {{gs::TEST_1, 0x21002}, {gs::ZBUF_1, ZbufMasked()}, {gs::RGBAQ, 0x80808080u}});
    const int h = int(view->mHeight) - 16 < 448 ? int(view->mHeight) - 16 : 448;
    const int sy = int(view->mYOffset) - 16 > 0 ? int(view->mYOffset) - 16 : 0;
    const GSBufferInfo S{int(view->mWidth), h, GetBufferPageAddress(int(view->mXOffset), sy, 640, 224)};
    const GSBufferInfo g1{256, 224, GetBufferPageAddress(0, 896, 640, 224)};
    const GSBufferInfo g2{128, 128, GetBufferPageAddress(320, 896, 640, 224)};
    const GSBufferInfo g3{64, 64, GetBufferPageAddress(320, 1024, 640, 224)};
    const GSBufferInfo g4{32, 32, GetBufferPageAddress(448, 1024, 640, 224)};
    GifTag128 t4 = HazeTagT4();
    CopyRegion(r, t4, kCopyAlpha, S, g1, 16, 16);
    t4 = WithPrim(t4, 0x14E);
    const unsigned long threshold = (u64(ClampByte(mGlowCutoff * 255.0f)) << 32) | 0x62;
    CopyRegion(r, t4, threshold, g1, g1, 8, 8);
    t4 = WithPrim(t4, 0x15E);
    CopyRegion(r, t4, kCopyAlpha, g1, g2, 0, 0);
    CopyRegion(r, t4, kCopyAlpha, g2, g3, 16, 16);
    CopyRegion(r, t4, kCopyAlpha, g3, g4, 0, 0);
    CopyRegion(r, t4, kAdditiveAlpha, g4, g3, 8, 8);
    CopyRegion(r, t4, kAdditiveAlpha, g3, g2, 8, 8);
    CopyRegion(r, t4, kAdditiveAlpha, g2, g1, 8, 8);
    CopyRegion(r, t4, kAdditiveAlpha, g1, S, 8, 8);
    DmaStream& s = r->mStream;
    if (r->mClut) r->UploadCLUT(s, 0x3500, r->mClut);
    const TBufferSet* target = r->mView.mBufferSet;
    if (target)
        r->FullScreenColourBlend(s, int(target->mWidth), int(target->mHeight), int(target->mXOffset),
                                 int(target->mYOffset), 0x3500, 0x3500, 0x3500, false, 0, 0, 0x230000);
    AdPacket(r, {{gs::ZBUF_1, DrawZbuf(r) | 0x3A000000ull},
                 {gs::TEST_1, 0x517FB},
                 {gs::ALPHA_1, kBlendAlpha},
                 {gs::FRAME_1, 0xFF000000000A0000ull},
                 {gs::CLAMP_1, 0},
                 {gs::XYOFFSET_1, gs::XyOffset(0x6C00, 0x7200)},
                 {gs::TEXFLUSH, 0}});
}

void TDepthOfHazeManager::CopyScreen(TRenderer* r) {
    AdPacket(r, {{gs::TEST_1, 0x21002}, {gs::ZBUF_1, ZbufMasked()}, {gs::RGBAQ, 0x80808080u}});
    GifTag128 t4 = HazeTagT4();
    CopyRegion(r, t4, kCopyAlpha, GSBufferInfo{640, 448, 0}, GSBufferInfo{32, 32, 327}, 16, 16);
}
