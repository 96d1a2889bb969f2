// The depth-of-haze pass: what each effect writes, its settings' limits, the
// wobble mesh, the copies between video-memory rectangles, the palettes, and
// the buffers-as-textures it reads through.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "backend/camera.h"
#include "backend/depthofhaze.h"
#include "backend/display.h"
#include "backend/gamedata.h"
#include "backend/gsregs.h"
#include "backend/renderer.h"
#include "backend/texture.h"
#include "backend/view.h"
#include "backend/vu1setup.h"
#include "platform/hw/Bus.h"
#include "platform/hw/Gif.h"
#include "platform/hw/Gs.h"
#include "platform/hw/Vif.h"
#include "platform/hw/Vu.h"
#include "tests/backend/fx_rig.h"
#include "tests/backend/packet_words.h"

namespace hw = platform::hw;
using testpacket::Q64;

namespace {

std::uint32_t W32(const std::uint8_t* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
float F32(const std::uint8_t* p) {
    float v;
    std::memcpy(&v, p, 4);
    return v;
}

struct Packet {
    std::uint32_t vif1, vif2;
    const std::uint8_t* data;
    std::uint32_t qwc, id;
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

// The A+D writes of a stream range, in order: (register, value).
std::vector<std::pair<std::uint8_t, std::uint64_t>> AdWrites(const std::vector<Packet>& ps) {
    std::vector<std::pair<std::uint8_t, std::uint64_t>> out;
    for (const Packet& p : ps) {
        if (p.id == 3 || p.qwc < 2 || (p.vif2 >> 24) != 0x50) continue;
        const std::uint64_t tag = Q64(p.data), regs = Q64(p.data + 8);
        if (((tag >> 60) & 0xF) != 1 || (regs & 0xF) != 0xE || ((tag >> 58) & 3) != 0) continue;
        const unsigned n = unsigned(tag & 0x7FFF);
        for (unsigned i = 0; i < n && 1 + i < p.qwc; ++i)
            out.emplace_back(std::uint8_t(Q64(p.data + 16 * (1 + i) + 8)), Q64(p.data + 16 * (1 + i)));
    }
    return out;
}

// The shared renderer rig, with the depth-of-haze manager's flags cleared.
struct HazeFixture : ::testing::Test, fxrig::FxRig {
    void SetUp() override {
        ASSERT_TRUE(programsBound);
        haze = r->mHaze;
        haze->mFlags = 0;
    }
    std::vector<Packet> Draw() {
        const std::uint8_t* from = r->mStream.Cursor();
        haze->Draw(r);
        std::vector<Packet> ps = Packets(from, r->mStream.Cursor());
        return ps;
    }
    static bool HasMesh(const std::vector<Packet>& ps) {
        for (const Packet& p : ps)
            if (p.qwc == 61 && Q64(p.data) == 0x202E40000000801Eull) return true;
        return false;
    }
    TDepthOfHazeManager* haze = nullptr;
};

} // namespace

TEST(HazeHelpers, PageAddressesAndStripCounts) {
    struct Page { int x, y, page; };
    for (Page c : {Page{448, 1024, 327}, Page{0, 896, 280}, Page{320, 896, 285}, Page{320, 1024, 325}, Page{0, 0, 0}})
        EXPECT_EQ(c.page, GetBufferPageAddress(c.x, c.y, 640, 224)) << c.x << "," << c.y;
    struct Strips { int width, n; };
    // 33-63 would give no strip at all: at least one.
    for (Strips c : {Strips{32, 1}, Strips{1, 1}, Strips{256, 8}, Strips{640, 20}, Strips{48, 1}, Strips{63, 1},
                     Strips{100, 1}, Strips{128, 4}})
        EXPECT_EQ(c.n, CopyRegionStrips(c.width)) << c.width;
}

TEST(HazeHelpers, ResetValuesAndPalettes) {
    TDepthOfHazeManager h;
    EXPECT_EQ(12u, h.mFlags);
    EXPECT_EQ(0x80, h.mFogColour[3]);
    ASSERT_NE(nullptr, h.mFogPalette);
    ASSERT_NE(nullptr, h.mDepthOfFieldPalette);
    EXPECT_NE(h.mFogPalette, h.mDepthOfFieldPalette);
    for (TPalette* p : {h.mFogPalette, h.mDepthOfFieldPalette}) {
        EXPECT_EQ(4, p->VramBlocks());
        EXPECT_EQ(66, p->ImagePacketQwords());
        EXPECT_EQ(1u << 29, p->Clut());
        EXPECT_EQ(gs::TrxReg(16, 16), p->TrxReg());
        const std::uint8_t* image = platform::hw::BusPointer(p->ImagePacket(), 66 * 16);
        ASSERT_NE(nullptr, image);
        EXPECT_EQ(dma::kVifDirect + 65, W32(image + 12));
        EXPECT_EQ(64u | (1u << 15) | (std::uint64_t(2) << 58), Q64(image + 16));
        EXPECT_NE(nullptr, PaletteEntries(p));
    }
}

TEST_F(HazeFixture, NoEffectWritesNothing) {
    for (std::uint32_t flags : {0u, 4u, 8u, 0x10u, 0x20u, 0x40u, 0x7Cu}) {
        haze->mFlags = flags;
        haze->mDecolouriseAmount = 0.0f;
        EXPECT_TRUE(Draw().empty()) << flags;
    }
}

TEST_F(HazeFixture, FirstDepthOfFieldPassFillsTheWobbleTable) {
    haze->Reset();
    EXPECT_EQ(12u, haze->mFlags);
    EXPECT_TRUE(Draw().empty());
    haze->mFlags |= TDepthOfHazeManager::kHazeDepthOfField;
    std::vector<Packet> ps = Draw();
    EXPECT_TRUE(HasMesh(ps));
    EXPECT_EQ(8u | 2u, haze->mFlags);
    Flush();
}

TEST_F(HazeFixture, FogAloneLeavesOutTheDepthOfField) {
    struct Case { float multiplier; unsigned alpha; };
    for (Case c : {Case{1.0f, 128}, Case{0.5f, 64}, Case{10.0f, 255}, Case{-1.0f, 0}, Case{std::nanf(""), 0}}) {
        haze->mFlags = TDepthOfHazeManager::kHazeFog;
        haze->mFogMultiplier = c.multiplier;
        const unsigned reserved = r->mTextureManager.mHeadSentinel.mVramNext != nullptr;
        std::vector<Packet> ps = Draw();
        EXPECT_FALSE(HasMesh(ps));
        EXPECT_EQ(reserved, unsigned(r->mTextureManager.mHeadSentinel.mVramNext != nullptr));
        // The depth conversion: 80 strips of the T5 template.
        int strips = 0;
        for (const Packet& p : ps)
            if (p.qwc == 6 && Q64(p.data) == 0x50AF400000008001ull) ++strips;
        EXPECT_EQ(80, strips);
        auto ad = AdWrites(ps);
        bool found = false;
        for (auto [reg, value] : ad)
            if (reg == gs::RGBAQ && (value & 0xFFFFFF) == 0x808080) {
                EXPECT_EQ(c.alpha, (value >> 24) & 0xFF) << c.multiplier;
                found = true;
            }
        EXPECT_TRUE(found);
        // The closing packet.
        ASSERT_GE(ad.size(), 3u);
        EXPECT_EQ(gs::ALPHA_1, ad.back().first);
        EXPECT_EQ(0x8000000044u, ad.back().second);
        EXPECT_EQ(gs::TEST_1, ad[ad.size() - 2].first);
        EXPECT_EQ(0x517FBu, ad[ad.size() - 2].second);
        Flush();
    }
}

TEST_F(HazeFixture, GlowThresholdClampsToAByte) {
    struct Case { float cutoff; unsigned fix; };
    for (Case c : {Case{0.85f, 216}, Case{0.0f, 0}, Case{0.5f, 127}, Case{2.0f, 255}, Case{-0.5f, 0}}) {
        haze->mFlags = TDepthOfHazeManager::kHazeGlow;
        haze->mGlowCutoff = c.cutoff;
        std::vector<Packet> ps = Draw();
        bool found = false;
        for (auto [reg, value] : AdWrites(ps))
            if (reg == gs::ALPHA_1 && (value & 0xFF) == 0x62) {
                EXPECT_EQ(c.fix, value >> 32) << c.cutoff;
                found = true;
            }
        EXPECT_TRUE(found) << c.cutoff;
        Flush();
    }
}

TEST_F(HazeFixture, GlowSkippedOnAShortBuffer) {
    haze->mFlags = TDepthOfHazeManager::kHazeGlow;
    TDisplay shortScreen(640, 16, 0, 58);
    view.mBufferSet = &shortScreen;
    EXPECT_TRUE(Draw().empty());
    view.mBufferSet = r->mDisplay;
}

TEST_F(HazeFixture, WobbleTable) {
    struct Case { float frequency, amplitude; bool zero; };
    for (Case c : {Case{0.0f, 5.0f, true}, Case{3.0f, 0.0f, true}, Case{INFINITY, 5.0f, true},
                   Case{std::nanf(""), 5.0f, true}, Case{3.0f, 64.0f, false}, Case{1e5f, 64.0f, false}}) {
        haze->mWobbleFrequency = c.frequency;
        haze->mWobbleAmplitude = c.amplitude;
        haze->UpdateWobble();
        const float limit = c.amplitude * 0.0015625f;
        bool any = false;
        for (float w : haze->mWobble) {
            ASSERT_TRUE(std::isfinite(w)) << c.frequency;
            ASSERT_LE(std::fabs(w), limit + 1e-7f) << c.frequency;
            any = any || w != 0.0f;
        }
        EXPECT_EQ(!c.zero, any) << c.frequency << " " << c.amplitude;
    }
    // The sine of k x frequency x pi / 64.
    haze->mWobbleFrequency = 2.0f;
    haze->mWobbleAmplitude = 640.0f;
    haze->UpdateWobble();
    EXPECT_NEAR(std::sin(16 * 2.0 * M_PI / 64), haze->mWobble[16], 2e-3);
}

TEST_F(HazeFixture, MeshIndicesStayInsideTheTable) {
    // Each table entry holds its own index, so every S shows which one it read.
    haze->mFlags = TDepthOfHazeManager::kHazeDepthOfField;
    for (int k = 0; k < TDepthOfHazeManager::kWobbleCount; ++k) haze->mWobble[k] = float(k);
    for (std::uint32_t frame : {0u, 127u, 128u, 255u}) {
        g.mFrameCount = frame;
        std::vector<Packet> ps = Draw();
        int lo = 100000, hi = -1, pairs = 0;
        int col = 0;
        for (const Packet& p : ps) {
            if (p.qwc != 61 || Q64(p.data) != 0x202E40000000801Eull) continue;
            for (int i = 0; i < 15; ++i, ++pairs) {
                const int left = int(std::lround(F32(p.data + 16 * (1 + 4 * i)) - float(col) / 32.0f));
                const int right = int(std::lround(F32(p.data + 16 * (3 + 4 * i)) - float(col + 1) / 32.0f));
                EXPECT_EQ(right - 15, left);
                lo = std::min(lo, left);
                hi = std::max(hi, right);
            }
            ++col;
        }
        EXPECT_EQ(300, pairs);
        const int start = int(frame & 0x7F) + 128;
        EXPECT_EQ(start - 15, lo) << frame;
        EXPECT_EQ(start + 299, hi) << frame;
        EXPECT_GE(lo, 113);
        EXPECT_LE(hi, 554);
        Flush();
    }
}

TEST_F(HazeFixture, CopyRegionStripsAndRefusals) {
    struct Case { GSBufferInfo src, dst; int strips; };
    const Case cases[] = {
        {{640, 448, 0}, {32, 32, 327}, 1},
        {{640, 448, 0}, {256, 224, 280}, 8},
        {{256, 224, 280}, {640, 432, 0}, 20},
        {{64, 64, 325}, {48, 48, 327}, 1},
        {{0, 448, 0}, {32, 32, 327}, 0},
        {{640, 448, 0}, {0, 32, 327}, 0},
        {{640, 448, 0}, {-32, 32, 327}, 0},
    };
    for (const Case& c : cases) {
        GifTag128 t4 = HazeTagT4();
        const std::uint8_t* from = r->mStream.Cursor();
        CopyRegion(r, t4, 0x80000000A8ull, c.src, c.dst, 16, 16);
        std::vector<Packet> ps = Packets(from, r->mStream.Cursor());
        if (c.strips == 0) {
            EXPECT_TRUE(ps.empty()) << c.dst.width;
            continue;
        }
        ASSERT_EQ(2u, ps.size());
        EXPECT_EQ(std::uint32_t(c.strips), Q64(ps[1].data) & 0x7FFF);
        EXPECT_EQ(dma::kVifDirect + std::uint32_t(4 * c.strips + 1), ps[1].vif2);
        // The last strip ends at the rectangles' right edges.
        const std::uint8_t* last = ps[1].data + 16 * (1 + 4 * (c.strips - 1));
        EXPECT_EQ(std::uint32_t(16 + c.src.width * 16), W32(last + 32));
        EXPECT_EQ(std::uint32_t(c.dst.width * 16), W32(last + 48));
        EXPECT_EQ(std::uint32_t(c.dst.height * 16), W32(last + 52));
        Flush();
    }
}

TEST_F(HazeFixture, CopyScreenReducesTheWholeScreen) {
    for (int y = 0; y < 448; ++y)
        for (int x = 0; x < 640; ++x)
            hw::gs::WritePixel(gs::PSMCT32, 0, 10, x, y, (x < 320 ? 0x000000FFu : 0x0000FF00u) | 0x80000000u);
    // TEX0_1 changes under the texture cache: its current texture is
    // forgotten, so the next select sends its own again.
    TTextureNone stale;
    r->mTextureManager.mCurrent = &stale;
    haze->CopyScreen(r);
    EXPECT_EQ(nullptr, r->mTextureManager.mCurrent);
    r->mTextureManager.mCurrent = &stale;
    TBufferAsTexture(0).Select(r);
    EXPECT_EQ(nullptr, r->mTextureManager.mCurrent);
    Flush();
    // Block 10,464 = page 327: the left half red, the right half green.
    EXPECT_EQ(0xFFu, hw::gs::ReadPixel(gs::PSMCT32, 10464, 10, 4, 10) & 0xFFFFFF);
    EXPECT_EQ(0xFF00u, hw::gs::ReadPixel(gs::PSMCT32, 10464, 10, 28, 10) & 0xFFFFFF);
}

TEST_F(HazeFixture, BufferTexturesByMode) {
    const std::uint64_t frame = r->mDrawEnv->frame1.FBP, z = r->mDBuff.draw0.zbuf1.ZBP;
    struct Case { int mode, base, format; std::uint64_t tex0, tex1; };
    const Case cases[] = {
        {0, 0, 0, gs::Tex0(unsigned(frame * 32), 10, 0, 10, 8, 0, 0), 0x60},
        {1, 0, 0, gs::Tex0(unsigned(z * 32), 5, 0, 9, 7, 0, 0), 0x60},
        {2, 1234, 0, gs::Tex0(1234, 5, 0, 9, 7, 0, 0), 0x60},
        {3, 0, 0, gs::Tex0(unsigned(z * 32), 10, unsigned(Display.mZFormat), 10, 8, 1, 0), 0x60},
        {4, 640, 58, gs::Tex0(640, 10, 58, 10, 8, 1, 0), 0x60},
        {4, 640, 48, gs::Tex0(640, 10, 48, 10, 8, 0, 0), 0x60},
        {5, 0, 0, gs::Tex0(unsigned(z * 32), 10, 0x32, 10, 9, 1, 1), 0},
        {7, 0, 0, 0, 0x60},
        {-1, 0, 0, 0, 0x60},
    };
    for (const Case& c : cases) {
        TBufferAsTexture t(c.mode, c.base, c.format);
        const std::uint8_t* from = r->mStream.Cursor();
        t.Select(r);
        auto ad = AdWrites(Packets(from, r->mStream.Cursor()));
        ASSERT_EQ(2u, ad.size()) << c.mode;
        EXPECT_EQ(gs::TEX0_1, ad[0].first);
        EXPECT_EQ(c.tex0, ad[0].second) << c.mode << " " << c.format;
        EXPECT_EQ(c.tex1, ad[1].second) << c.mode;
    }
    // Mode 6 reads the alpha bytes through the palette it uploads; without
    // a palette it draws as an unknown mode.
    TBufferAsTexture withPalette(6, 0, 0, haze->mFogPalette);
    const std::uint8_t* from = r->mStream.Cursor();
    withPalette.Select(r);
    auto ad = AdWrites(Packets(from, r->mStream.Cursor()));
    ASSERT_FALSE(ad.empty());
    const std::uint64_t tex0 = ad[ad.size() - 2].second;
    EXPECT_EQ(0x1Bu, (tex0 >> 20) & 0x3F);
    EXPECT_EQ(haze->mFogPalette->VramStart(), (tex0 >> 37) & 0x3FFF);
    EXPECT_EQ(1u, tex0 >> 61);
    EXPECT_EQ(0u, ad.back().second);
    TBufferAsTexture noPalette(6);
    testing::internal::CaptureStdout();
    from = r->mStream.Cursor();
    noPalette.Select(r);
    ad = AdWrites(Packets(from, r->mStream.Cursor()));
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(2u, ad.size());
    EXPECT_EQ(0u, ad[0].second);
    Flush();
}

TEST_F(HazeFixture, PalettesFollowTheDistances) {
    // A perspective camera whose depth falls with distance.
    camera.mDistance = 800.0f;
    camera.Setup();
    haze->mFogStartDistance = 50.0f;
    haze->mFogMaximumDistance = 500.0f;
    haze->mFogMaximumIntensity = 0x80;
    haze->mFogColour[0] = 10;
    haze->mFogColour[1] = 20;
    haze->mFogColour[2] = 30;
    haze->mDepthOfFieldStartDistance = 100.0f;
    haze->mDepthOfFieldMaximumDistance = 300.0f;
    haze->mDepthOfFieldMaximumIntensity = 0x40;
    for (bool far : {true, false}) {
        haze->mFlags = std::uint32_t(TDepthOfHazeManager::kHazeUpdateFogPalette) | (far ? std::uint32_t(TDepthOfHazeManager::kHazeDepthOfFieldFar) : 0u);
        haze->Draw(r);
        EXPECT_EQ(0u, haze->mFlags & TDepthOfHazeManager::kHazeUpdateFogPalette);
        const std::uint32_t* fog = PaletteEntries(haze->mFogPalette);
        const std::uint32_t* dof = PaletteEntries(haze->mDepthOfFieldPalette);
        ASSERT_NE(nullptr, fog);
        for (int i = 0; i < 256; ++i) {
            const int pos = (i & 0xE7) | ((i & 8) << 1) | ((i & 16) >> 1);
            const float d = HazeDepthDistance(i);
            auto weight = [&](float start, float maximum, bool grows) {
                float t = grows ? (d - start) / (maximum - start) : (maximum - d) / (maximum - start);
                if (!(t > 0.0f)) t = 0.0f;
                return t > 1.0f ? 1.0f : t;
            };
            EXPECT_EQ(0x1E140Au, fog[pos] & 0xFFFFFF) << i;
            EXPECT_EQ(std::uint32_t(weight(50, 500, true) * 128.0f), fog[pos] >> 24) << i;
            EXPECT_EQ(std::uint32_t(weight(100, 300, far) * 64.0f), dof[pos] >> 24) << i << " far " << far;
        }
        // Nearer depth bytes (larger depth) stand for smaller distances.
        EXPECT_GT(HazeDepthDistance(10), HazeDepthDistance(200));
    }
}

TEST_F(HazeFixture, FogAtDepthByteTakesThePalettesAlphaOverTheWholePicture) {
    // Each pixel's depth byte picks its fog palette entry: over a black
    // picture the fog colour lands scaled by that entry's alpha (vertex
    // alpha 128 leaves it as it is), in the bottom rows as in the top ones.
    // The depth byte follows the column only: the fog sprite is placed 16
    // rows above the target's drawing offset, so each row reads the depth
    // indices of the row 16 below it.
    camera.mDistance = 800.0f;
    camera.Setup();
    haze->mFogStartDistance = 50.0f;
    haze->mFogMaximumDistance = 500.0f;
    haze->mFogMaximumIntensity = 0x80;
    haze->mFogColour[0] = 200;
    haze->mFogColour[1] = 100;
    haze->mFogColour[2] = 40;
    haze->mFogMultiplier = 1.0f;
    const unsigned zbp = unsigned(r->mDBuff.draw0.zbuf1.ZBP);
    // Bytes 0-15 in turn, then every byte.
    auto depthByte = [](int x) { return x < 128 ? x / 8 : (x - 128) & 0xFF; };
    for (int y = 0; y < 224; ++y)
        for (int x = 0; x < 640; ++x) {
            hw::gs::WritePixel(gs::PSMCT32, 0, 10, x, y, 0);
            hw::gs::WritePixel(gs::PSMZ16S, zbp * 32, 10, x, y, std::uint32_t(depthByte(x)) << 8 | 0x80);
        }
    haze->mFlags = TDepthOfHazeManager::kHazeFog | TDepthOfHazeManager::kHazeUpdateFogPalette;
    haze->Draw(r);
    Flush();
    const std::uint32_t* fog = PaletteEntries(haze->mFogPalette);
    ASSERT_NE(nullptr, fog);
    std::set<std::uint32_t> alphas;
    // The target's scissor keeps the fog to rows 0-207.
    for (int y = 0; y < 208; ++y)
        for (int x = 0; x < 640; ++x) {
            const int i = depthByte(x);
            const std::uint32_t a = fog[(i & 0xE7) | ((i & 8) << 1) | ((i & 16) >> 1)] >> 24;
            alphas.insert(a);
            const std::uint32_t p = hw::gs::ReadPixel(gs::PSMCT32, 0, 10, x, y);
            ASSERT_EQ(std::uint32_t(i), p >> 24) << x << "," << y;
            const unsigned want[3] = {200 * a >> 7, 100 * a >> 7, 40 * a >> 7};
            for (int c = 0; c < 3; ++c)
                ASSERT_NEAR(int(want[c]), int(p >> (8 * c) & 0xFF), 1)
                    << "byte " << i << " alpha " << a << " at " << x << "," << y;
        }
    // The picture holds clear, partly fogged and far depths.
    EXPECT_TRUE(alphas.count(0));
    EXPECT_GT(alphas.size(), 3u);
}

TEST_F(HazeFixture, NoRoomForTheHalfSizeCopySkipsTheDepthOfField) {
    const unsigned start = r->mTextureManager.mHeadSentinel.VramEnd();
    r->mTextureManager.SetStartAndEnd(static_cast<unsigned short>(start), static_cast<unsigned short>(start + 100));
    haze->mFlags = TDepthOfHazeManager::kHazeDepthOfField;
    testing::internal::CaptureStdout(); // one message for the run
    std::vector<Packet> ps = Draw();
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(HasMesh(ps));
    // The closing packet still puts the state back.
    auto ad = AdWrites(ps);
    ASSERT_FALSE(ad.empty());
    EXPECT_EQ(0x8000000044u, ad.back().second);
    Flush();
}

TEST_F(HazeFixture, DepthIntoAlphaCoversTheWholePicture) {
    // Every pixel of the 640 x 224 picture the fog and depth-of-field sprites
    // cover ends with the high byte of its own 16-bit depth in its alpha
    // byte (the stand-in's 16-bit layouts alone fed only the top rows);
    // colour bytes are untouched, and the rows below the picture too. The
    // depth varies over the picture so a pixel reading a neighbour's depth
    // shows.
    const unsigned zbp = unsigned(r->mDBuff.draw0.zbuf1.ZBP);
    auto depth = [](int x, int y, std::uint32_t salt) { return (std::uint32_t(x * 97 + y * 389) ^ salt) & 0xFFFF; };
    for (std::uint32_t salt : {0x0000u, 0xABCDu, 0xFF00u}) {
        for (int y = 0; y < 232; ++y)
            for (int x = 0; x < 640; ++x) {
                hw::gs::WritePixel(gs::PSMCT32, 0, 10, x, y, 0x11404040u);
                if (y < 224) hw::gs::WritePixel(gs::PSMZ16S, zbp * 32, 10, x, y, depth(x, y, salt));
            }
        haze->mFlags = TDepthOfHazeManager::kHazeFog;
        haze->mFogMultiplier = 0.0f; // the fog itself changes nothing
        haze->Draw(r);
        Flush();
        for (int y = 0; y < 232; ++y)
            for (int x = 0; x < 640; ++x) {
                const std::uint32_t p = hw::gs::ReadPixel(gs::PSMCT32, 0, 10, x, y);
                const std::uint32_t alpha = y < 224 ? depth(x, y, salt) >> 8 : 0x11u;
                ASSERT_EQ(alpha, p >> 24) << std::hex << salt << std::dec << " " << x << "," << y;
                ASSERT_EQ(0x404040u, p & 0xFFFFFF) << x << "," << y;
            }
    }
}

namespace {

// The fog palette's alpha for a depth index.
std::uint32_t FogAlpha(const TDepthOfHazeManager& h, int index) {
    const std::uint32_t* fog = PaletteEntries(h.mFogPalette);
    return fog ? fog[(index & 0xE7) | ((index & 8) << 1) | ((index & 16) >> 1)] >> 24 : 0xFFFFFFFFu;
}

// Fog over a black frame from the settings the fog tests share: colour
// (200, 100, 40), distances 50 to 500, full strength.
void FogSettings(TDepthOfHazeManager& h) {
    h.mFogStartDistance = 50.0f;
    h.mFogMaximumDistance = 500.0f;
    h.mFogMaximumIntensity = 0x80;
    h.mFogColour[0] = 200;
    h.mFogColour[1] = 100;
    h.mFogColour[2] = 40;
    h.mFogMultiplier = 1.0f;
}

// A perspective depth like the game camera's: depth 1.6e6 / z - 100 at
// distance z (16-bit; larger is nearer), so that a depth index step spans a
// few units near the camera and thousands far off.
void GameLikeDepth(TCamera& camera) {
    camera.mProjection.row[2].z = -100.0f;
    camera.mProjection.row[3].z = 1.6e6f;
    camera.mProjection.row[2].w = 1.0f;
    camera.mProjection.row[3].w = 0.0f;
}

} // namespace

TEST_F(HazeFixture, FogTintsEachScreenPixelByItsOwnDepth) {
    // The screen as one 448-row frame (the game's), as a 224-row field and
    // as either half of a split screen: each pixel the screen's scissor
    // keeps takes the fog of its own depth index, rows below 256 as well
    // (the palette texture spans 512 rows then); the rows it leaves keep
    // their colour. The depth index changes every 4 rows and 8 columns, so
    // a sprite reading another row's or column's indices shows.
    GameLikeDepth(camera);
    FogSettings(*haze);
    const unsigned zbp = unsigned(r->mDrawEnv->zbuf1.ZBP);
    const unsigned fbp = unsigned(r->mDrawEnv->frame1.FBP);
    ASSERT_GE(zbp, fbp + 140) << "a 448-row frame lies below the depth buffer";
    auto depthByte = [](int x, int y) { return (3 * (x / 8) + 7 * (y / 4)) % 160; };
    struct Case {
        std::uint32_t width, height, yOffset;
        int row0, rows;
    } cases[] = {{640, 480, 0, 0, 448}, {640, 224, 0, 0, 208}, {640, 240, 0, 0, 224}, {640, 240, 240, 224, 224}};
    TBufferSet* const screenBefore = r->mView.mBufferSet;
    for (const Case& c : cases) {
        TDisplay screen(c.width, c.height, 0, unsigned(Display.mZFormat));
        screen.mYOffset = c.yOffset;
        r->mView.mBufferSet = &screen;
        screen.Select(r);
        const HazeArea area = HazeFogArea(&screen);
        EXPECT_EQ(0, area.x);
        EXPECT_EQ(c.row0, area.y) << c.height << "@" << c.yOffset;
        EXPECT_EQ(int(c.width), area.width);
        EXPECT_EQ(c.rows, area.height) << c.height << "@" << c.yOffset;
        for (int y = 0; y < 448; ++y)
            for (int x = 0; x < 640; ++x) {
                hw::gs::WritePixel(gs::PSMCT32, fbp * 32, 10, x, y, 0);
                hw::gs::WritePixel(gs::PSMZ16S, zbp * 32, 10, x, y, std::uint32_t(depthByte(x, y)) << 8 | 0x80);
            }
        haze->mFlags = TDepthOfHazeManager::kHazeFog | TDepthOfHazeManager::kHazeUpdateFogPalette;
        haze->Draw(r);
        Flush();
        std::set<std::uint32_t> alphas;
        for (int y = 0; y < 448; ++y)
            for (int x = 0; x < 640; ++x) {
                const std::uint32_t p = hw::gs::ReadPixel(gs::PSMCT32, fbp * 32, 10, x, y);
                const bool covered = y >= c.row0 && y < c.row0 + c.rows;
                const std::uint32_t a = covered ? FogAlpha(*haze, depthByte(x, y)) : 0;
                alphas.insert(a);
                const unsigned want[3] = {200 * a >> 7, 100 * a >> 7, 40 * a >> 7};
                for (int k = 0; k < 3; ++k)
                    ASSERT_NEAR(int(want[k]), int(p >> (8 * k) & 0xFF), 1)
                        << c.height << "@" << c.yOffset << " pixel " << x << "," << y << " index " << depthByte(x, y);
            }
        EXPECT_GT(alphas.size(), 10u) << c.height << "@" << c.yOffset;
    }
    r->mView.mBufferSet = screenBefore;
}

TEST_F(HazeFixture, FogOfEachDistanceThroughTheDepthIndex) {
    // Points at known distances drawn through the camera's projection: the
    // fog laid over each follows the linear ramp from the start distance
    // (none) to the maximum (all of the fog's colour), within what one step
    // of the depth index spans; the cleared depth (0: nothing drawn) takes
    // the full fog.
    GameLikeDepth(camera);
    FogSettings(*haze);
    const MathLib::Matrix& m = camera.mProjection;
    auto depthAt = [&](float z) {
        const float d = (z * m.row[2].z + m.row[3].z) / (z * m.row[2].w + m.row[3].w);
        return d <= 0.0f ? 0u : d >= 65535.0f ? 65535u : std::uint32_t(d);
    };
    auto ramp = [](float z) { return std::clamp((z - 50.0f) / 450.0f, 0.0f, 1.0f) * 128.0f; };
    struct Case {
        float distance; // 0: the cleared depth
        float alpha;    // the fog's share (of 128): (distance - 50) / 450, within 0 and 1
    } cases[] = {{20.0f, 0.0f},    {49.0f, 0.0f},     {120.0f, 19.9f},   {275.0f, 64.0f},
                 {450.0f, 113.8f}, {600.0f, 128.0f}, {5000.0f, 128.0f}, {0.0f, 128.0f}};
    const unsigned zbp = unsigned(r->mDrawEnv->zbuf1.ZBP), fbp = unsigned(r->mDrawEnv->frame1.FBP);
    for (int y = 0; y < 208; ++y)
        for (int x = 0; x < 640; ++x) {
            const Case& c = cases[x / 80];
            hw::gs::WritePixel(gs::PSMCT32, fbp * 32, 10, x, y, 0);
            hw::gs::WritePixel(gs::PSMZ16S, zbp * 32, 10, x, y, c.distance > 0.0f ? depthAt(c.distance) : 0u);
        }
    haze->mFlags = TDepthOfHazeManager::kHazeFog | TDepthOfHazeManager::kHazeUpdateFogPalette;
    haze->Draw(r);
    Flush();
    for (int i = 0; i < 8; ++i) {
        const Case& c = cases[i];
        const std::uint32_t p = hw::gs::ReadPixel(gs::PSMCT32, fbp * 32, 10, 80 * i + 40, 100);
        // Red carries the fog's alpha: 200 a / 128.
        const float alpha = float(p & 0xFF) * 128.0f / 200.0f;
        EXPECT_NEAR(c.alpha, alpha, 4.0f) << "distance " << c.distance;
        if (c.distance > 0.0f) {
            // The index's distance lies within its byte of the point's.
            const int index = int(depthAt(c.distance) >> 8);
            EXPECT_GE(HazeDepthDistance(index - 1 < 0 ? 0 : index - 1) + 0.01f, c.distance) << c.distance;
            if (index < 255) {
                EXPECT_LE(HazeDepthDistance(index + 1), c.distance + 0.01f) << c.distance;
            }
            EXPECT_NEAR(ramp(c.distance), float(FogAlpha(*haze, index)), 4.0f) << c.distance;
        }
    }
}

TEST_F(HazeFixture, DepthIndexByteFollowsTheCamerasDepthRange) {
    // 16-bit depths give their top byte; the cameras scale the 24- and
    // 32-bit formats to 24 bits, so both give bits 16-23 (the 24-bit code
    // on the host register), and a depth index's distance is that of the
    // middle of its 2^16 steps.
    const unsigned before = unsigned(Display.mZFormat);
    struct Case { unsigned zFormat, registerFormat; float step; } cases[] = {{58, 0xA, 256.0f}, {50, 0x2, 256.0f},
                                                                               {49, 0x1, 65536.0f}, {48, 0x1, 65536.0f}};
    for (const Case& c : cases) {
        Display.mZFormat = int(c.zFormat);
        camera.mDistance = 800.0f;
        camera.Setup();
        const std::uint64_t zbufBefore = Q64(reinterpret_cast<const std::uint8_t*>(&r->mDrawEnv->zbuf1));
        r->mDrawEnv->zbuf1.PSM = c.zFormat & 0xF;
        haze->mFlags = TDepthOfHazeManager::kHazeFog;
        auto ad = AdWrites(Draw());
        std::memcpy(&r->mDrawEnv->zbuf1, &zbufBefore, 8);
        bool found = false;
        for (auto [reg, value] : ad)
            if (reg == hw::gs::kRegHostDepthIndex) {
                EXPECT_EQ(c.registerFormat, unsigned(value >> 24 & 0xF)) << c.zFormat;
                found = true;
            }
        EXPECT_TRUE(found) << c.zFormat;
        const MathLib::Matrix& m = camera.mProjection;
        for (int i : {1, 7, 40, 200}) {
            const float z = HazeDepthDistance(i);
            const float depth = (z * m.row[2].z + m.row[3].z) / (z * m.row[2].w + m.row[3].w);
            EXPECT_NEAR((float(i) + 0.5f) * c.step, depth, c.step * 0.01f) << c.zFormat << " index " << i;
        }
        Flush();
    }
    Display.mZFormat = int(before);
    camera.Setup();
}

TEST_F(HazeFixture, FogColourIsTheOneTheGammaTableShows) {
    // With the glow on the picture ends remapped through the gamma table:
    // the fog palette holds the values the table turns into the fog's
    // colour. Without the glow (no remap) it holds the colour itself.
    std::int32_t table[256];
    // A doubling table, clamped: value v shows as min(2 v, 255) in red,
    // green as v, blue as 255 - v.
    for (int i = 0; i < 256; ++i) {
        const std::uint32_t e = std::uint32_t(std::min(2 * i, 255)) | std::uint32_t(i) << 8 |
                                std::uint32_t(255 - i) << 16 | std::uint32_t(i * 128 / 255) << 24;
        std::memcpy(&table[(i & 0xE7) | ((i & 8) << 1) | ((i & 16) >> 1)], &e, 4);
    }
    struct Case { int channel; std::uint8_t shown, stored; } cases[] = {
        {0, 127, 63}, {0, 128, 64}, {0, 255, 128}, {0, 0, 0}, {1, 140, 140}, {2, 140, 115}, {2, 0, 255}};
    for (const Case& c : cases) EXPECT_EQ(c.stored, HazeUngamma(table, c.channel, c.shown)) << c.channel << " " << int(c.shown);
    EXPECT_EQ(77, HazeUngamma(nullptr, 0, 77));
    EXPECT_EQ(77, HazeUngamma(table, 3, 77));

    int* const clutBefore = r->mClut;
    r->mClut = table;
    FogSettings(*haze);
    haze->mFogColour[0] = 127;
    haze->mFogColour[1] = 140;
    haze->mFogColour[2] = 140;
    for (bool glow : {true, false}) {
        haze->mFlags = TDepthOfHazeManager::kHazeUpdateFogPalette | (glow ? TDepthOfHazeManager::kHazeGlow : 0u);
        BuildHazePalettes(*haze, r, glow ? r->mClut : nullptr);
        const std::uint32_t e = PaletteEntries(haze->mFogPalette)[0];
        EXPECT_EQ(glow ? 0x738C3Fu : 0x8C8C7Fu, e & 0xFFFFFF) << glow;
    }
    r->mClut = clutBefore;
}

TEST_F(HazeFixture, RebuiltPalettesLeaveTheCacheThroughItsBooks) {
    // A palette cache of three palettes' room. The fog palette rebuilt each
    // frame leaves the cache and comes back; another palette resident
    // beside it never shares its video memory (it would draw through the
    // fog's entries), and every resident palette stays on the cache's list.
    TTextureManager& cache = r->mPaletteManager;
    const unsigned start = cache.mHeadSentinel.VramEnd();
    cache.SetStartAndEnd(static_cast<unsigned short>(start), static_cast<unsigned short>(start + 12));
    std::unique_ptr<TPalette> p1(CreatePalette()), p2(CreatePalette());
    auto listed = [&](TPalette* p) {
        for (TPhysicalTexture* t = cache.mHeadSentinel.mVramNext; t && t != &cache.mTailSentinel; t = t->mVramNext)
            if (t == p) return true;
        return false;
    };
    auto overlap = [](TPalette* a, TPalette* b) {
        return a->Resident() && b->Resident() && a->VramStart() < b->VramEnd() && b->VramStart() < a->VramEnd();
    };
    FogSettings(*haze);
    haze->mFlags = TDepthOfHazeManager::kHazeFog | TDepthOfHazeManager::kHazeUpdateFogPalette;
    haze->Draw(r); // the fog palette first
    p1->SelectPalette(r);
    p2->SelectPalette(r);
    for (int frame = 0; frame < 6; ++frame) {
        haze->mFlags = TDepthOfHazeManager::kHazeFog | TDepthOfHazeManager::kHazeUpdateFogPalette;
        haze->Draw(r);
        TPalette* fog = haze->mFogPalette;
        ASSERT_TRUE(fog->Resident()) << frame;
        EXPECT_TRUE(listed(fog)) << frame;
        for (TPalette* p : {p1.get(), p2.get()}) {
            EXPECT_FALSE(overlap(fog, p)) << frame;
            EXPECT_TRUE(!p->Resident() || listed(p)) << frame;
        }
        // The palettes in use come back when they were pushed out.
        if (frame % 2 == 0) p1->SelectPalette(r);
    }
    p1->Remove(r);
    p2->Remove(r);
    haze->mFogPalette->Remove(r);
    Flush();
    for (TPalette* p : {p1.get(), p2.get()})
        if (p->ImagePacket()) platform::hw::BusFree(platform::hw::BusPointer(p->ImagePacket()));
}
