// Full-screen post-effect module. The packets are built once in bus memory;
// each frame patches a few words through the uncached view and starts one
// DMA chain on channel 1.
#include "backend/postfx.h"

#include <cmath>
#include <cstring>

#include "backend/DmaStream.h"
#include "backend/dmaport.h"
#include "backend/gsregs.h"
#include "platform/ee/kernel.h"

namespace {

// Finishes a rendered picture and readies the buffer that context 2 adds the next frame's lights
// into. The first call to Get builds the GS packets and keeps pointers to the words that vary.
// DoStencilBlend rewrites those words from gFullScreenFx, the haze counter and its arguments, then
// hands the packet to channel 1. UpLoadLightTexture recomputes the radial fall-off texture and
// sends it over channel 2 to the address that the matching mode's packet samples. The static
// Packets object, the effect values and the haze counter are state shared by these calls.
constexpr fullscreen_fx kInitialFx = {
    0, {0x80, 0x80, 0x80, 0x80},
    {{{0x8F, 0x8F, 0x8F, 0x0F}, 0x000080},
     {{0x8F, 0x8F, 0x8F, 0x0F}, 0x008000},
     {{0x8F, 0x8F, 0x8F, 0x0F}, 0x808080},
     {{0x8F, 0x8F, 0x8F, 0x0F}, 0x808080}}};
} // namespace

// Read afresh on each accumulation call of DoStencilBlend, so a change takes effect at the next
// one. The starting values give no blur, no haze and no solid colour (its FIX byte is 0).
fullscreen_fx gFullScreenFx = kInitialFx;

namespace {

using gs::u64;

// The counter steps through 0, 4, 8 and 12 rather than 0 to 3, so it is divided by 4 to pick a
// mask.
struct HazeState {
    std::uint8_t counter = 0;
    // Frame write masks, one byte per channel; a set bit keeps the old pixel's bit. The target is
    // 16-bit and stores the top 5 bits of a colour channel, so 0x07 protects nothing there, 0x0F
    // keeps one stored bit and 0x1F keeps two.
    std::uint32_t masks[4] = {0x07070707u, 0x0F0F0F0Fu, 0x1F1F1F1Fu, 0x0F0F0F0Fu};
} gHaze;

// A GS packet under construction: the value slot of each write is kept so
// that the frame start can patch it.
struct PacketBuilder {
    // Layout from base: the DMA tag at 0, two VIF codes at 8 and 12, the GIF tag at 16, and from
    // 32 on one 16-byte register write after another.
    std::uint8_t* base;
    int writes = 0;
    explicit PacketBuilder(std::uint8_t* b) : base(b) {}
    // Appends one write, value in the low 8 bytes and register number in the high 8, and returns
    // the address of the value. There is no bounds check: the caller's block must hold 32 + 16 *
    // writes bytes.
    u64* AD(std::uint8_t reg, u64 value) {
        std::uint8_t* q = base + 32 + 16 * writes;
        std::memcpy(q, &value, 8);
        u64 r = reg;
        std::memcpy(q + 8, &r, 8);
        ++writes;
        return reinterpret_cast<u64*>(q);
    }
    // Must come after the last AD, because the counts in the DMA tag, the DIRECT code and the GIF
    // tag derive from writes. The first two count the GIF tag as well: 45 writes give 46
    // quadwords, while NLOOP is 45.
    void Finish() {
        u64 tag = dma::Tag(std::uint32_t(writes + 1), dma::kTagEnd);
        std::memcpy(base, &tag, 8);
        std::uint32_t v1 = dma::kVifFlushA, v2 = dma::kVifDirect + std::uint32_t(writes + 1);
        std::memcpy(base + 8, &v1, 4);
        std::memcpy(base + 12, &v2, 4);
        GifTag128 t = WithNloop(MakeAPlusDTag(), unsigned(writes));
        std::memcpy(base + 16, &t.lo, 8);
        std::memcpy(base + 24, &t.hi, 8);
    }
};

// Value slots inside a Mode60 packet that DoStencilBlend rewrites before it sends the packet.
struct Mode60Patches {
    u64* refill = nullptr;
    u64* offset = nullptr;
};
// The same for the Mode30 packet, with one slot per screen quarter in each array.
struct Mode30Patches {
    u64* ambient[4] = {};
    u64* frame[4] = {};
    u64* blur[4] = {};
    u64* tint[4] = {};
    u64* solidFix[4] = {};
    u64* solid[4] = {};
};

// Owns the addresses of the bus memory blocks and of the slots inside them. A non-null mode30
// marks the whole set as built.
struct Packets {
    std::uint8_t* mode60[2] = {};
    Mode60Patches p60[2];
    std::uint8_t* mode30 = nullptr;
    Mode30Patches p30;
    std::uint8_t* upload = nullptr;
    u64* uploadBitBlt = nullptr;
    std::uint32_t* texels = nullptr;
};

// Patches go through this view so that they reach memory, where the DMA controller reads the
// packet, instead of staying in the data cache.
u64* Uc(u64* p) { return static_cast<u64*>(dmaport::Uncached(p)); }

// Builds the packet for one of two picture buffers; copy changes nothing but the frame address of
// the second pass. The number of AD calls must equal kMode60Writes, since the block is allocated
// for exactly that many.
void BuildMode60(std::uint8_t* mem, int copy, Mode60Patches& p) {
    PacketBuilder b(mem);
    b.AD(gs::PRMODECONT, 1);
    b.AD(gs::COLCLAMP, 1);
    // Green to alpha inside the light buffer.
    b.AD(gs::FRAME_2, gs::Frame(180, 10, gs::PSMCT16, 0x3FFF));
    b.AD(gs::DTHE, 0);
    // The depth test passes everywhere and depth writes are masked off, so the full-screen sprites
    // neither depend on nor disturb the depth buffer.
    b.AD(gs::TEST_2, gs::Test(0, 0, 0, 0, 1, gs::kZAlways));
    b.AD(gs::ZBUF_2, gs::Zbuf(140, gs::PSMZ16S, 1));
    b.AD(gs::XYOFFSET_2, 0);
    b.AD(gs::SCISSOR_2, gs::Scissor(0, 639, 0, 447));
    // The light buffer has just been drawn into, and the texture cache may hold older texels of
    // it, so it is flushed before the buffer is sampled.
    b.AD(gs::TEXFLUSH, 0);
    b.AD(gs::TEXA, gs::Texa(0, 0, 0x80));
    b.AD(gs::TEX1_2, 0);
    // Block address 5760 is frame page 180 times 32, so source and target are the same buffer,
    // both viewed as 16-bit pixels.
    b.AD(gs::TEX0_2, gs::Tex0(5760, 10, gs::PSMCT16, 10, 10, 1, gs::DECAL));
    b.AD(gs::PRIM, gs::kSprite | gs::kTME | gs::kFST | gs::kCTXT2);
    b.AD(gs::RGBAQ, gs::Rgbaq(0x80, 0x80, 0x80, 0x80, 1.0f));
    b.AD(gs::UV, gs::Uv(0.5f, 0.5f));
    // The sprite lands 8 pixels right of its texels: in a 16-bit view of a 32-bit buffer, the half
    // holding blue and alpha lies 8 pixels right of the half holding red and green. The frame mask
    // 0x3FFF protects the low 8 bits of the 16-bit pixel, so blue stays and green replaces alpha.
    b.AD(gs::XYZ2, gs::Xyz(8, 0));
    b.AD(gs::UV, gs::Uv(640.5f, 448.5f));
    b.AD(gs::XYZ2, gs::Xyz(648, 448));
    // Modulate the finished picture by the light alpha.
    b.AD(gs::TEXFLUSH, 0);
    // A 640 x 224 picture at 32 bits takes 10 x 7 = 70 pages, so the second buffer starts at page
    // 70.
    b.AD(gs::FRAME_2, gs::Frame(copy ? 70 : 0, 10, gs::PSMCT32));
    b.AD(gs::TEXA, gs::Texa(0, 0, 0x80));
    b.AD(gs::TEX1_2, 0);
    b.AD(gs::TEX0_2, gs::Tex0(5760, 10, gs::PSMCT32, 10, 10, 1, gs::MODULATE));
    // The result is destination * source alpha / 128: light alpha 0x80 leaves the picture as it is
    // and 0x40 halves it.
    b.AD(gs::ALPHA_2, gs::Alpha(1, 2, 0, 2, 0));
    b.AD(gs::PRIM, gs::kSprite | gs::kTME | gs::kABE | gs::kFST | gs::kCTXT2);
    b.AD(gs::RGBAQ, gs::Rgbaq(0x80, 0x80, 0x80, 0x80, 1.0f));
    b.AD(gs::UV, gs::Uv(0.5f, 0.5f));
    b.AD(gs::XYZ2, gs::Xyz(0, 0));
    b.AD(gs::UV, gs::Uv(640.5f, 224.5f));
    b.AD(gs::XYZ2, gs::Xyz(640, 224));
    // Refill the light buffer with the base level.
    b.AD(gs::TEXFLUSH, 0);
    b.AD(gs::FRAME_2, gs::Frame(180, 10, gs::PSMCT32));
    b.AD(gs::SCISSOR_2, gs::Scissor(0, 639, 0, 223));
    b.AD(gs::PRIM, gs::kSprite | gs::kCTXT2);
    // Green 0x40 is the base level, because the next frame's first pass moves green into alpha.
    // Where no light is added, the picture is then scaled by 0x40 / 0x80, one half.
    p.refill = b.AD(gs::RGBAQ, gs::Rgbaq(0, 0x40, 0, 0));
    b.AD(gs::XYZ2, gs::Xyz(0, 0));
    b.AD(gs::XYZ2, gs::Xyz(640, 224));
    // Context 2 adds the frame's lights into the light buffer.
    b.AD(gs::TEST_2, gs::Test(0, 0, 0, 0, 1, gs::kZGequal));
    b.AD(gs::TEXFLUSH, 0);
    b.AD(gs::TEX1_2, 0x20);
    b.AD(gs::TEX0_2, gs::Tex0(8000, 2, gs::PSMCT32, 6, 6, 0, gs::MODULATE));
    b.AD(gs::CLAMP_2, 5);
    // Source * 0x80 / 128 + destination, a plain addition; COLCLAMP was set to 1 above, so sums
    // stop at 255 instead of wrapping.
    b.AD(gs::ALPHA_2, gs::Alpha(0, 2, 2, 1, 0x80));
    p.offset = b.AD(gs::XYOFFSET_2, gs::XyOffset(0x6C00, 0x7900));
    b.AD(gs::PRIM, 0);
    b.Finish();
}

// Top left corners of the four 320 x 224 quarters: top left, top right, bottom left, bottom right.
// The index is also the bit number in hazeFlags.
constexpr int kQx[4] = {0, 320, 0, 320};
constexpr int kQy[4] = {0, 0, 224, 224};

// Blends the picture into a 16-bit buffer quarter by quarter, then fills the light target with the
// ambient colour. As with Mode60, the AD calls must add up to kMode30Writes: 14 + 4 * 13 + 6 + 4 *
// 3 + 10 = 94.
void BuildMode30(std::uint8_t* mem, Mode30Patches& p) {
    PacketBuilder b(mem);
    b.AD(gs::PRMODECONT, 1);
    b.AD(gs::COLCLAMP, 1);
    b.AD(gs::FRAME_2, gs::Frame(280, 10, gs::PSMCT16, 0x3FFF));
    b.AD(gs::DTHE, 0);
    b.AD(gs::TEST_2, gs::Test(0, 0, 0, 0, 1, gs::kZAlways));
    b.AD(gs::ZBUF_2, gs::Zbuf(140, gs::PSMZ16S, 1));
    b.AD(gs::XYOFFSET_2, 0);
    b.AD(gs::SCISSOR_2, gs::Scissor(0, 639, 0, 895));
    b.AD(gs::TEXFLUSH, 0);
    b.AD(gs::TEXA, gs::Texa(0, 0, 0x80));
    b.AD(gs::TEX1_2, 0);
    // HIGHLIGHT2 gives texel * colour / 128 + vertex alpha, which is why the fourth tint byte acts
    // as a white add. With the initial tint a texel of 100 becomes 100 * 143 / 128 + 15 = 126.
    b.AD(gs::TEX0_2, gs::Tex0(0, 10, gs::PSMCT24, 10, 10, 1, gs::HIGHLIGHT2));
    b.AD(gs::DTHE, 1);
    b.AD(gs::DIMX, 0x6071243571603524ull);
    for (int r = 0; r < 4; ++r) {
        int x0 = kQx[r], y0 = kQy[r], x1 = x0 + 320, y1 = y0 + 224;
        p.frame[r] = b.AD(gs::FRAME_2, gs::Frame(210, 10, gs::PSMCT16S, 0));
        // (source - destination) * FIX / 128 + destination. FIX 0x80 replaces the old pixel, and a
        // smaller value leaves part of the earlier picture, which is the blur.
        p.blur[r] = b.AD(gs::ALPHA_2, gs::Alpha(0, 1, 2, 1, 0x80));
        b.AD(gs::PRIM, gs::kSprite | gs::kTME | gs::kABE | gs::kFST | gs::kCTXT2);
        p.tint[r] = b.AD(gs::RGBAQ, gs::Rgbaq(0x8F, 0x8F, 0x8F, 0x0F));
        b.AD(gs::UV, gs::Uv(float(x0) + 0.5f, float(y0) + 0.5f));
        b.AD(gs::XYZ2, gs::Xyz(x0, y0));
        b.AD(gs::UV, gs::Uv(float(x1) + 0.5f, float(y1) + 0.5f));
        b.AD(gs::XYZ2, gs::Xyz(x1, y1));
        // The same blend for the untextured solid sprite; at FIX 0 the quarter keeps the tinted
        // picture.
        p.solidFix[r] = b.AD(gs::ALPHA_2, gs::Alpha(0, 1, 2, 1, 0));
        b.AD(gs::PRIM, gs::kSprite | gs::kABE | gs::kCTXT2);
        p.solid[r] = b.AD(gs::RGBAQ, 0);
        b.AD(gs::XYZ2, gs::Xyz(x0, y0));
        b.AD(gs::XYZ2, gs::Xyz(x1, y1));
    }
    b.AD(gs::TEXFLUSH, 0);
    b.AD(gs::FRAME_2, gs::Frame(280, 10, gs::PSMCT32));
    b.AD(gs::TEST_2, gs::Test(0, 0, 0, 0, 1, gs::kZAlways));
    b.AD(gs::ZBUF_2, gs::Zbuf(140, gs::PSMZ16S, 1));
    b.AD(gs::SCISSOR_2, gs::Scissor(0, 639, 0, 447));
    b.AD(gs::PRIM, gs::kSprite | gs::kCTXT2);
    for (int r = 0; r < 4; ++r) {
        p.ambient[r] = b.AD(gs::RGBAQ, 0);
        b.AD(gs::XYZ2, gs::Xyz(kQx[r], kQy[r]));
        b.AD(gs::XYZ2, gs::Xyz(kQx[r] + 320, kQy[r] + 224));
    }
    // The fills above passed at every depth; the lights that follow are tested against the depth
    // buffer again.
    b.AD(gs::TEST_2, gs::Test(0, 0, 0, 0, 1, gs::kZGequal));
    b.AD(gs::TEXFLUSH, 0);
    b.AD(gs::ZBUF_2, gs::Zbuf(140, gs::PSMZ16S, 1));
    b.AD(gs::TEX1_2, 0x20);
    b.AD(gs::TEX0_2, gs::Tex0(13440, 2, gs::PSMCT32, 6, 6, 0, gs::MODULATE));
    b.AD(gs::CLAMP_2, 5);
    b.AD(gs::ALPHA_2, gs::Alpha(0, 2, 2, 1, 0x80));
    b.AD(gs::DTHE, 0);
    b.AD(gs::XYOFFSET_2, 0);
    // No primitive is left pending for the frame's context-2 lights.
    b.AD(gs::PRIM, 0);
    b.Finish();
}

// Takes the cursor by reference and moves it on 16 bytes, so a caller that wants a slot's address
// must save it before the call.
void PutQ(std::uint8_t*& q, u64 lo, u64 hi) {
    std::memcpy(q, &lo, 8);
    std::memcpy(q + 8, &hi, 8);
    q += 16;
}

// GIF tag words: NLOOP, EOP, FLG, NREG, REGS.
u64 GifLo(unsigned nloop, unsigned eop, unsigned flg, unsigned nreg) {
    // An image tag of 1024 quadwords, GifLo(1024, 0, 2, 0), gives 0x0800000000000400.
    return u64(nloop & 0x7FFF) | (u64(eop & 1) << 15) | (u64(flg & 3) << 58) | (u64(nreg & 0xF) << 60);
}

// Lays out two image transfers, the 64 x 64 texture and a 16 x 16 palette, each closed by a
// TEXFLUSH packet with EOP set. The quadwords are 5 + 1 + 1024 + 2 for the first and 5 + 1 + 64 +
// 2 for the second, 1104 in all, which must match kUploadQwords.
void BuildUpload(Packets& k) {
    std::uint8_t* q = k.upload;
    PutQ(q, GifLo(4, 0, 0, 1), 0xE);
    // Saved before PutQ advances q, so that UpLoadLightTexture can redirect the texture without
    // rebuilding the block.
    k.uploadBitBlt = reinterpret_cast<u64*>(q);
    PutQ(q, gs::BitBltBuf(8000, 2, gs::PSMCT32), gs::BITBLTBUF);
    PutQ(q, 0, gs::TRXPOS);
    PutQ(q, gs::TrxReg(64, 64), gs::TRXREG);
    PutQ(q, 0, gs::TRXDIR);
    PutQ(q, GifLo(1024, 0, 2, 0), 0);
    k.texels = reinterpret_cast<std::uint32_t*>(q);
    std::memset(q, 0, 1024 * 16);
    q += 1024 * 16;
    PutQ(q, GifLo(1, 1, 0, 1), 0xE);
    PutQ(q, 0, gs::TEXFLUSH);
    PutQ(q, GifLo(4, 0, 0, 1), 0xE);
    PutQ(q, gs::BitBltBuf(13572, 1, gs::PSMCT32), gs::BITBLTBUF);
    PutQ(q, 0, gs::TRXPOS);
    PutQ(q, gs::TrxReg(16, 16), gs::TRXREG);
    PutQ(q, 0, gs::TRXDIR);
    PutQ(q, GifLo(64, 0, 2, 0), 0);
    // The grey palette in CSM1 order: entries 8-15 and 16-23 of every 32 swap.
    for (int slot = 0; slot < 256; ++slot) {
        int within = slot & 31;
        int i = slot;
        if (within >= 8 && within < 16) i = slot + 8;
        else if (within >= 16 && within < 24) i = slot - 8;
        // Grey i with alpha (i + 1) / 2, so entry 255 gets 0x80. Slot 8 holds entry 16, which is
        // 0x08101010.
        std::uint32_t c = std::uint32_t(i) | (std::uint32_t(i) << 8) | (std::uint32_t(i) << 16) |
                          (std::uint32_t((i + 1) / 2) << 24);
        std::memcpy(q + 4 * slot, &c, 4);
    }
    q += 64 * 16;
    PutQ(q, GifLo(1, 1, 0, 1), 0xE);
    PutQ(q, 0, gs::TEXFLUSH);
}

// Builds everything on the first call and returns the same object afterwards, so the packet
// addresses and patch pointers stay fixed.
Packets& Get() {
    static Packets k;
    if (!k.mode30) {
        constexpr std::size_t k60 = 32 + 16 * postfx::kMode60Writes;
        constexpr std::size_t k30 = 32 + 16 * postfx::kMode30Writes;
        k.mode60[0] = static_cast<std::uint8_t*>(dmaport::AllocBus(k60));
        k.mode60[1] = static_cast<std::uint8_t*>(dmaport::AllocBus(k60));
        k.mode30 = static_cast<std::uint8_t*>(dmaport::AllocBus(k30));
        k.upload = static_cast<std::uint8_t*>(dmaport::AllocBus(16 * postfx::kUploadQwords));
        BuildMode60(k.mode60[0], 0, k.p60[0]);
        BuildMode60(k.mode60[1], 1, k.p60[1]);
        BuildMode30(k.mode30, k.p30);
        BuildUpload(k);
    }
    return k;
}

// Waits for the previous chain on channel 1, then returns with the new one still running. The
// packet must therefore outlive the call, as the blocks held by Get do.
void Send(const std::uint8_t* packet) {
    dmaport::WaitChannelIdle(1);
    dmaport::StartChannel1Chain(packet);
}

} // namespace

// Without accumulation ambient is ignored and buffer picks one of two packets; with it, buffer is
// ignored.
void DoStencilBlend(int buffer, bool accumulation, std::uint32_t ambient) {
    Packets& k = Get();
    if (!accumulation) {
        int copy = buffer ? 1 : 0;
        *Uc(k.p60[copy].refill) = gs::Rgbaq(0, 0x40, 0, 0);
        *Uc(k.p60[copy].offset) = gs::XyOffset(0x6C00, 0x7900);
        Send(k.mode60[copy]);
        return;
    }
    for (int r = 0; r < 4; ++r) *Uc(k.p30.ambient[r]) = u64(ambient);
    // Advances before use: from 0 the first accumulation call takes masks[1], then masks[2],
    // masks[3] and masks[0]. It moves on even when no quarter has its haze flag set.
    gHaze.counter = std::uint8_t((gHaze.counter + 4) & 12);
    std::uint32_t mask = gHaze.masks[gHaze.counter / 4];
    const fullscreen_fx& fx = gFullScreenFx;
    for (int r = 0; r < 4; ++r) {
        std::uint32_t fbmsk = (fx.hazeFlags >> r) & 1 ? mask : 0;
        *Uc(k.p30.frame[r]) = gs::Frame(210, 10, gs::PSMCT16S, fbmsk);
        *Uc(k.p30.blur[r]) = gs::Alpha(0, 1, 2, 1, fx.blur[r]);
        const std::uint8_t* t = fx.quarter[r].tint;
        *Uc(k.p30.tint[r]) = gs::Rgbaq(t[0], t[1], t[2], t[3]);
        // Bits 0-23 go to the colour register and the top byte becomes the FIX of that quarter's
        // solid blend.
        std::uint32_t solid = fx.quarter[r].solid;
        *Uc(k.p30.solid[r]) = u64(solid & 0xFFFFFF);
        *Uc(k.p30.solidFix[r]) = gs::Alpha(0, 1, 2, 1, solid >> 24);
    }
    Send(k.mode30);
}

// Brightness falls linearly from the centre texel to 0 at a distance of size / 2. For size 64 the
// texel (32, 32) gets 255, (16, 32) gets 127 and the corners clamp to 0. The size must be at least
// 2, because half of it is the divisor, and texels must hold size * size words.
void CreateAttenuationTexture(std::uint32_t* texels, int size) {
    float h = float(size / 2);
    std::uint8_t* out = reinterpret_cast<std::uint8_t*>(texels);
    for (int i = 0; i < size; ++i) {
        for (int j = 0; j < size; ++j) {
            float dy = std::fabs(float(i) - h) / h;
            float dx = std::fabs(float(j) - h) / h;
            float v = 1.0f - float(std::sqrt(double(dx * dx + dy * dy)));
            if (v > 1.0f) v = 1.0f;
            if (v < 0.0f) v = 0.0f;
            auto byte = static_cast<std::uint8_t>(v * 255.0f);
            out[0] = out[1] = out[2] = byte;
            out[3] = 0x80;
            out += 4;
        }
    }
    // Writes the data cache back, so that the DMA transfer finds the new texels in memory.
    FlushCache(0);
}

// The two destinations are the texture addresses in the packets: 8000 is sampled by Mode60 and
// 13440 by Mode30, so the flag must agree with the one given to DoStencilBlend.
void UpLoadLightTexture(bool accumulation) {
    Packets& k = Get();
    static const unsigned kLocation[2] = {8000, 13440};
    *Uc(k.uploadBitBlt) = gs::BitBltBuf(kLocation[accumulation ? 1 : 0], 2, gs::PSMCT32);
    CreateAttenuationTexture(k.texels, 64);
    dmaport::WaitChannelIdle(2);
    // 0x450 is 1104, the length of the block in quadwords.
    dmaport::StartChannel2Normal(k.upload, 0x450);
}

namespace postfx {
const std::uint8_t* Mode60Packet(int copy) { return Get().mode60[copy ? 1 : 0]; }
const std::uint8_t* Mode30Packet() { return Get().mode30; }
const std::uint8_t* UploadBlock() { return Get().upload; }
int HazeCounter() { return gHaze.counter; }
// Words already patched into the packets stay as they are; the next DoStencilBlend overwrites
// those of the packet it sends.
void ResetForTest() {
    Get();
    gFullScreenFx = kInitialFx;
    gHaze.counter = 0;
}
} // namespace postfx
