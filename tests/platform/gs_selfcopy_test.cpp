// Sprites whose texels lie in the very buffer they draw (16-bit copies of a
// buffer's columns onto their neighbours, in place, or from texels ahead of
// or behind the pixels), and 8-bit indexed sprites blending a texture that
// lies apart from the frame or whose texel columns and rows the quick path
// keeps from sprite to sprite, leave the same bytes through the quick paths
// as through the plain per-pixel path, on 1, 2, 3 and 8 drawing threads;
// so do indexed sprites drawn after each way the CLUT buffer changes.
#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "platform/ee/libgraph.h"
#include "platform/hw/GsRecord.h"
#include "tests/platform/gfx_fixture.h"

using namespace gfxtest;

namespace {

// A textured sprite from pixel (x0, y0) to (x1, y1) with UV texels (u0, v0)
// to (u1, v1) at the pixel centres.
void TexSprite(int x0, int y0, int x1, int y1, int u0, int v0, int u1, int v1, int abe = 0, int a = 0x80) {
    Ad({{0x00, Prim(6, 0, 1, 0, abe, 1, 0)},
        {0x01, Rgbaq(0x80, 0x80, 0x80, a)},
        {0x03, Uv(u0 * 16 + 8, v0 * 16 + 8)},
        {0x05, Xyz(x0 * 16, y0 * 16, 0)},
        {0x03, Uv(u1 * 16 + 8, v1 * 16 + 8)},
        {0x05, Xyz(x1 * 16, y1 * 16, 0)}});
}

// A 16-bit buffer (128 x 64 at page 0, two pages wide) sampled as its own
// texture: strips copying columns onto their right-hand neighbours as the
// light buffer's multiply does, a copy in place, texels ahead of their
// pixels (to the right, below), texels behind them that the sprite has
// written (to the left, above, mirrored: kept pixel by pixel), a frame one
// page wide whose columns past 64 reach the next page row's addresses, with
// and without blend, dither, a frame mask and MODULATE; DECAL copies with
// each way of making the alpha bit (TA0 or TA1 by the texel's top bit, black
// transparent, the fragment's alpha without TCC, FBA), and whole blocks
// half a block across from a buffer apart.
TEST_F(Gfx, SixteenBitSpritesCopyingTheirOwnBufferMatchThePlainPath) {
    struct Case {
        const char* what;
        int fbw; // frame and texture width in 64s
        int x0, y0, x1, y1, u0, v0, u1, v1;
        int strips; // strips of the same size, each moved right by its width
        int abe = 0, dither = 0, tfx = 1;
        std::uint32_t fbmsk = 0;
        u64 texa = 0x80ull << 32; // TA0, AEM, TA1
        int tcc = 1, fba = 0, alpha = 0x80;
        int texPage = 0; // the texture: the frame's own buffer, or one apart at this page
    } const cases[] = {
        {"strips from 8 columns left", 2, 8, 0, 16, 64, 0, 0, 8, 64, 12},
        {"strips from 16 columns left, blended", 2, 16, 0, 32, 48, 0, 0, 16, 48, 6, 1},
        {"in place, whole blocks", 2, 0, 0, 128, 64, 0, 0, 128, 64, 1},
        {"in place, blended, dithered, masked", 2, 3, 5, 101, 59, 3, 5, 101, 59, 1, 1, 1, 0, 0x00F800F8u},
        {"in place, modulated", 2, 16, 8, 96, 40, 16, 8, 96, 40, 1, 0, 0, 0},
        {"texels 3 to the right", 2, 0, 0, 100, 64, 3, 0, 103, 64, 1},
        {"texels 5 rows below, 9 to the left", 2, 20, 0, 120, 40, 11, 5, 111, 45, 1},
        {"texels 3 to the left (written first)", 2, 8, 0, 120, 64, 5, 0, 117, 64, 1},
        {"texels 2 rows above (written first)", 2, 0, 4, 128, 60, 0, 2, 128, 58, 1},
        {"mirrored", 2, 0, 0, 128, 64, 255, 0, 127, 64, 1},
        {"one page wide, columns past it", 1, 64, 0, 128, 32, 0, 0, 64, 32, 1},
        {"strips from 8 columns left, TA0 with its top bit, TA1 without", 2, 8, 0, 16, 64, 0, 0, 8, 64, 12, 0, 0, 1, 0, 0x80},
        {"strips from 8 columns left, black transparent", 2, 8, 0, 16, 64, 0, 0, 8, 64, 12, 0, 0, 1, 0,
         0x80 | 1u << 15 | 0x80ull << 32},
        {"strips from 8 columns left, the fragment's alpha", 2, 8, 0, 16, 64, 0, 0, 8, 64, 12, 0, 0, 1, 0, 0, 0, 0, 0x80},
        {"strips from 8 columns left, the fragment's alpha below 128", 2, 8, 0, 16, 64, 0, 0, 8, 64, 12, 0, 0, 1, 0, 0, 0, 0, 0x7F},
        {"strips from 8 columns left, FBA, masked", 2, 8, 3, 16, 61, 0, 3, 8, 61, 12, 0, 0, 1, 0x00F800F8u, 0, 1, 1},
        {"half blocks from 8 columns right, black transparent", 2, 0, 0, 8, 64, 8, 0, 16, 64, 12, 0, 0, 1, 0,
         0x80 | 1u << 15},
        {"whole blocks from 8 columns left of a buffer apart", 2, 8, 0, 120, 64, 0, 0, 112, 64, 1, 0, 0, 1, 0,
         0x80ull << 32, 1, 0, 0x80, 4},
        {"whole blocks from 8 columns right of a buffer apart, 3 rows cut", 2, 0, 3, 112, 61, 8, 3, 120, 61, 1, 0, 0, 1,
         0, 0x80, 1, 0, 0x80, 4},
    };
    for (const Case& c : cases) {
        const std::uint64_t pixels = ExpectPassesMatchFirst(ThreadPasses(), c.what, [&] {
            std::mt19937 geo(17u);
            for (int y = 0; y < 64; ++y)
                for (int x = 0; x < 128; ++x) hw::gs::WritePixel(2, 0, 2, x, y, geo() & 0xFFFF);
            for (int y = 0; y < 64 && c.texPage; ++y)
                for (int x = 0; x < 128; ++x) hw::gs::WritePixel(2, std::uint32_t(c.texPage) * 32, 2, x, y, geo() & 0xFFFF);
            Ad({{0x4C, Frame(0, c.fbw, 2, c.fbmsk)},
                {0x4E, Zbuf(100, 0xA, 1)},
                {0x18, Xyoffset(0, 0)},
                {0x40, Scissor(0, 127, 0, 63)},
                {0x47, TestReg(0, 0, 0, 0, 1, 1)},
                {0x42, Alpha(0, 1, 0, 1, 0)},
                {0x06, Tex0(c.texPage * 32, c.fbw, 2, 7, 6, c.tcc, c.tfx)},
                {0x14, Tex1(0, 0, 0, 0, 0, 0, 0)},
                {0x08, Clamp(0, 0, 0, 0, 0, 0)},
                {0x46, 1},
                {0x45, u64(c.dither)},
                {0x3B, c.texa},
                {0x4A, u64(c.fba)},
                {0x1A, 1}});
            hw::gs::ResetPixelsWritten();
            const int w = c.x1 - c.x0;
            for (int k = 0; k < c.strips; ++k)
                TexSprite(c.x0 + k * w, c.y0, c.x1 + k * w, c.y1, c.u0 + k * w, c.v0, c.u1 + k * w, c.v1, c.abe,
                          c.alpha);
        });
        EXPECT_GT(pixels, 0u) << c.what;
    }
}

// 8-bit indexed sprites (T8, T8H) through a 32-bit CLUT, blended into a
// 32-bit frame, one channel or all written, the texture lying apart from the
// frame (before it, after it, in the next page) or inside it: small sprites
// as a page-converting pass sends them, sprites of an odd width at odd
// columns, and one over the whole frame.
TEST_F(Gfx, IndexedBlendedSpritesOverATextureApartMatchThePlainPath) {
    struct Case {
        const char* what;
        int tpsm, tbp; // texture's format and first block
        std::uint32_t fbmsk;
        int w, h; // sprite size (the frame is 128 x 64 at block 256)
    } const cases[] = {
        {"T8 after the frame, blue", 19, 512, 0xFF00FFFFu, 16, 2},
        {"T8H before the frame, red", 27, 0, 0xFFFFFF00u, 8, 2},
        {"T8 right after the frame, every channel", 19, 384, 0u, 16, 2},
        {"T8 inside the frame, green", 19, 256, 0xFFFF00FFu, 16, 2},
        {"T8H after the frame, one sprite", 27, 512, 0xFF000000u, 128, 64},
        {"T8 after the frame, 13 wide at odd columns", 19, 512, 0xFF00FFFFu, 13, 3},
    };
    for (const Case& c : cases) {
        const std::uint64_t pixels = ExpectPassesMatchFirst(ThreadPasses(), c.what, [&] {
            std::mt19937 geo(23u);
            for (int y = 0; y < 64; ++y)
                for (int x = 0; x < 128; ++x) {
                    hw::gs::WritePixel(0, 0, 2, x, y, std::uint32_t(geo()));
                    hw::gs::WritePixel(0, 256, 2, x, y, std::uint32_t(geo()));
                    hw::gs::WritePixel(0, 384, 2, x, y, std::uint32_t(geo()));
                    hw::gs::WritePixel(0, 512, 2, x, y, std::uint32_t(geo()));
                }
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 16; ++x) hw::gs::WritePixel(0, 3000, 1, x, y, std::uint32_t(geo()));
            Ad({{0x4C, Frame(8, 2, 0, c.fbmsk)},
                {0x4E, Zbuf(100, 0xA, 1)},
                {0x18, Xyoffset(0, 0)},
                {0x40, Scissor(0, 127, 0, 63)},
                {0x47, TestReg(0, 0, 0, 0, 1, 1)},
                {0x42, Alpha(1, 2, 0, 2, 0)},
                {0x06, Tex0(c.tbp, 2, c.tpsm, 7, 6, 1, 1, 3000, 0, 0, 0, 1)},
                {0x14, Tex1(0, 0, 0, 0, 0, 0, 0)},
                {0x08, Clamp(0, 0, 0, 0, 0, 0)},
                {0x46, 1},
                {0x1A, 1}});
            hw::gs::ResetPixelsWritten();
            // Sprites over the frame in page order, each reading texels from
            // a half-width offset as the page-converting sprites do.
            for (int y = 0; y + c.h <= 64; y += c.h)
                for (int x = 0; x + c.w <= 128; x += c.w) {
                    const int u = (x + c.w / 2) & 127;
                    TexSprite(x, y, x + c.w, y + c.h, u, y, u + c.w, y + c.h, 1);
                }
        });
        EXPECT_GT(pixels, 0u) << c.what;
    }
}

// An indexed scene's set-up: random 32-bit words over the frame (128 x 64
// at block 256) and the 8-bit texture (block 512), two 16 x 16 CT32 CLUTs
// (blocks 3000, 3100), frame and texture registers; the CLUT at 3000 loaded.
void IndexedScene(std::uint32_t seed) {
    std::mt19937 geo(seed);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 128; ++x) {
            hw::gs::WritePixel(0, 256, 2, x, y, std::uint32_t(geo()));
            hw::gs::WritePixel(0, 512, 2, x, y, std::uint32_t(geo()));
        }
    for (const int cbp : {3000, 3100})
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) hw::gs::WritePixel(0, cbp, 1, x, y, std::uint32_t(geo()));
    Ad({{0x4C, Frame(8, 2, 0, 0)},
        {0x4E, Zbuf(100, 0xA, 1)},
        {0x18, Xyoffset(0, 0)},
        {0x40, Scissor(0, 127, 0, 63)},
        {0x47, TestReg(0, 0, 0, 0, 1, 1)},
        {0x42, Alpha(1, 2, 0, 2, 0)},
        {0x06, Tex0(512, 2, 19, 7, 6, 1, 1, 3000, 0, 0, 0, 1)},
        {0x14, Tex1(0, 0, 0, 0, 0, 0, 0)},
        {0x08, Clamp(0, 0, 0, 0, 0, 0)},
        {0x46, 1},
        {0x1A, 1}});
}

// Small indexed sprites whose texel columns and rows the quick path keeps
// from one sprite to the next: pairs drawn at one place, the second sprite
// differing from the first in one thing its columns or rows depend on (first
// texel, scale, width, height, wrap mode or clamp region). The pairs
// go first to second, then second to first, so each sprite is drawn last
// once, after the other's runs were kept. DECAL without blend (copied pixel
// by pixel) and blended.
TEST_F(Gfx, SmallIndexedSpritesWithKeptTexelRunsMatchThePlainPath) {
    struct Sprite {
        int x, y, w, h, u, v, uw, vh; // pixels, then texels (scaled where uw, vh differ)
        u64 clamp;
    };
    const u64 repeat = Clamp(0, 0, 0, 0, 0, 0), clamp = Clamp(1, 1, 0, 0, 0, 0);
    const Sprite pairs[][2] = {
        {{0, 0, 16, 2, 8, 0, 16, 2, repeat}, {0, 0, 16, 2, 9, 0, 16, 2, repeat}},       // first texel
        {{16, 0, 16, 2, 8, 0, 16, 2, repeat}, {16, 0, 16, 2, 8, 0, 32, 2, repeat}},     // scale
        {{32, 0, 16, 2, 8, 0, 16, 2, repeat}, {32, 0, 8, 2, 8, 0, 8, 2, repeat}},       // width
        {{48, 0, 16, 2, 120, 0, 16, 2, repeat}, {48, 0, 16, 2, 120, 0, 16, 2, clamp}}, // wrap, clamp
        {{64, 0, 16, 2, 120, 0, 16, 2, Clamp(2, 2, 96, 127, 0, 63)},
         {64, 0, 16, 2, 120, 0, 16, 2, Clamp(2, 2, 100, 123, 0, 60)}},                 // clamp region
        {{80, 0, 16, 2, 8, 1, 16, 2, repeat}, {80, 0, 16, 2, 8, 2, 16, 2, repeat}},     // first texel row
        {{96, 0, 16, 2, 8, 1, 16, 2, repeat}, {96, 0, 16, 2, 8, 1, 16, 4, repeat}},     // rows scaled
        {{112, 0, 16, 2, 8, 62, 16, 2, repeat}, {112, 0, 16, 3, 8, 62, 16, 3, repeat}}, // height, rows wrap
        {{3, 4, 13, 2, 60, 0, 13, 2, repeat}, {3, 4, 21, 2, 60, 0, 21, 2, repeat}},   // odd widths and columns
    };
    for (const int abe : {0, 1}) {
        const std::string what = abe ? "blended" : "DECAL";
        const std::uint64_t pixels = ExpectPassesMatchFirst(ThreadPasses(), what, [&] {
            IndexedScene(29u);
            Ad({{0x4C, Frame(8, 2, 0, 0xFF000000u)}}); // alpha bits kept
            hw::gs::ResetPixelsWritten();
            for (const int last : {1, 0})
                for (const auto& pair : pairs)
                    for (const Sprite& s : {pair[1 - last], pair[last]}) {
                        Ad({{0x08, s.clamp}});
                        TexSprite(s.x, s.y, s.x + s.w, s.y + s.h, s.u, s.v, s.u + s.uw, s.v + s.vh, abe);
                    }
        });
        EXPECT_GT(pixels, 0u) << what;
    }
}

// Small DECAL indexed sprites drawn twice at one place with the same texel
// columns, the texture's format changed in between (T8 to T8H and back:
// the columns' page parts differ past column 64), each drawing writing a
// channel of its own so that both stay in the frame.
TEST_F(Gfx, SmallIndexedSpritesOverTheSameColumnsInAnotherFormatMatchThePlainPath) {
    for (const int first : {19, 27}) {
        const int second = first == 19 ? 27 : 19;
        const std::string what = first == 19 ? "T8 then T8H" : "T8H then T8";
        const std::uint64_t pixels = ExpectPassesMatchFirst(ThreadPasses(), what, [&] {
            IndexedScene(43u);
            hw::gs::ResetPixelsWritten();
            for (int y = 0; y + 2 <= 16; y += 2)
                for (int x = 0; x + 16 <= 128; x += 16) {
                    const int u = (x + 72) & 127; // columns on both sides of 64
                    for (const auto& [tpsm, fbmsk] : {std::pair{first, 0xFFFFFF00u}, std::pair{second, 0xFFFF00FFu}}) {
                        Ad({{0x4C, Frame(8, 2, 0, fbmsk)}, {0x06, Tex0(512, 2, tpsm, 7, 6, 1, 1, 3000, 0, 0, 0, 0)}});
                        TexSprite(x, y, x + 16, y + 2, u, y, u + 16, y + 2);
                    }
                }
        });
        EXPECT_GT(pixels, 0u) << what;
    }
}

// 16 x 2 indexed sprites over the frame's rows y0 to y1, texels from a
// half-width offset as the page-converting passes read them.
void IndexedSprites(int y0, int y1, int abe) {
    for (int y = y0; y + 2 <= y1; y += 2)
        for (int x = 0; x + 16 <= 128; x += 16) {
            const int u = (x + 8) & 127;
            TexSprite(x, y, x + 16, y + 2, u, y, u + 16, y + 2, abe);
        }
}

// Indexed sprites whose eight texels of a step are one row of a 64-byte
// pair of rows (read as that row) and the ones where they are not: the
// colour blend's page of 8 x 2 and 16 x 2 sprites reading one byte of each
// word through a T8 view, and T8H sprites and strips taller than a kept
// plan reading the high bytes one to one. The texels apart from the frame,
// each in its own pixel's word (in place), half a page on (other pixels'
// words, which DECAL must read in the per-pixel order), or a texel column
// off (not a row of a pair); through 32-, 24- (AEM) and 16-bit CLUTs;
// DECAL, modulated and blended; under frame masks writing one channel or
// all. Each leaves the plain path's bytes on 1, 2, 3 and 8 threads.
TEST_F(Gfx, IndexedSpritesReadingTexelsAsRowsOfPairsMatchThePlainPath) {
    constexpr int T8 = 19, T8H = 27;
    struct Case {
        const char* what;
        int tpsm;
        int texBlock; // the frame is page 8 (block 256), 128 x 64
        int cpsm, abe, tfx;
        std::uint32_t fbmsk;
        int uOff; // texel columns moved by this much (T8H sprites)
        int vOff = 0; // texel rows moved by this much (T8H: 128 reads the buffer at block 512 through the frame's)
    } const cases[] = {
        {"colour blend, DECAL in place", T8, 256, 0, 0, 1, 0xFF00FFFFu, 0},
        {"colour blend, blended in place", T8, 256, 0, 1, 1, 0xFF00FFFFu, 0},
        {"colour blend, DECAL from a buffer apart", T8, 512, 0, 0, 1, 0xFFFFFF00u, 0},
        {"colour blend, blended apart, 24-bit CLUT", T8, 512, 1, 1, 1, 0xFF00FFFFu, 0},
        {"colour blend, modulated apart, 16-bit CLUT", T8, 512, 2, 0, 0, 0u, 0},
        {"colour blend, DECAL half a page on", T8, 256 + 16, 0, 0, 1, 0xFF00FFFFu, 0},
        {"colour blend, DECAL with a 24-bit CLUT in place, every byte", T8, 256, 1, 0, 1, 0u, 0},
        {"T8H, DECAL in place", T8H, 256, 0, 0, 1, 0xFFFFFF00u, 0},
        {"T8H, blended apart", T8H, 512, 0, 1, 1, 0xFF00FFFFu, 0},
        {"T8H, modulated apart, 16-bit CLUT", T8H, 512, 2, 0, 0, 0u, 0},
        {"T8H, DECAL a texel column off, in the frame's page", T8H, 256, 0, 0, 1, 0xFFFFFF00u, 1},
        {"T8H, blended eight columns off, apart", T8H, 512, 1, 1, 1, 0u, 8},
        {"T8H, DECAL apart", T8H, 512, 0, 0, 1, 0xFFFF00FFu, 0},
        {"T8H, DECAL through the frame's buffer, rows apart", T8H, 256, 1, 0, 1, 0xFF00FFFFu, 0, 128},
        {"T8H, blended through the frame's buffer, rows apart", T8H, 256, 0, 1, 1, 0u, 0, 128},
    };
    for (const Case& c : cases) {
        const std::uint64_t pixels = ExpectPassesMatchFirst(ThreadPasses(), c.what, [&] {
            IndexedScene(59u);
            Ad({{0x3B, 0x40 | 1u << 15 | 0x90ull << 32}, {0x42, Alpha(0, 1, 0, 1, 0)}});
            hw::gs::ResetPixelsWritten();
            if (c.tpsm == T8) {
                // The colour blend's sprites over one 64 x 32 page, each page
                // of the frame's two by two in turn (its base moving with the
                // T8 view's).
                const u64 prim = Prim(6, 0, 1, 0, c.abe, 1, 0);
                for (int page = 0; page < 4; ++page) {
                    const int fbp = 8 + (page % 2) + 2 * (page / 2);
                    Ad({{0x4C, Frame(fbp, 1, 0, c.fbmsk)},
                        {0x06, Tex0(c.texBlock + 32 * (fbp - 8), 2, T8, 10, 10, 1, c.tfx, 3000, c.cpsm, 0, 0, 1)},
                        {0x08, Clamp(3, 0, 0xF7, 8, 0, 0)},
                        {0x18, Xyoffset(0, 1024 * 16)},
                        {0x40, Scissor(0, 63, 0, 31)},
                        {0x00, prim},
                        {0x01, Rgbaq(0x70, 0x90, 0x30, 0x50)}});
                    Send(BtoAPacket());
                }
                return;
            }
            Ad({{0x4C, Frame(8, 2, 0, c.fbmsk)},
                {0x06, Tex0(c.texBlock, 2, T8H, 7, c.vOff ? 8 : 6, 1, c.tfx, 3000, c.cpsm, 0, 0, 1)}});
            // 8 x 2 and 16 x 2 sprites on the pairs and off them over rows
            // 0-15, then strips 32 wide and 48 tall below them (past a kept
            // plan), one to one.
            for (int y = 0; y + 2 <= 16; y += 2)
                for (int x = y % 4 ? 3 : 0; x + 16 <= 128; x += y % 8 ? 16 : 8) {
                    const int w = y % 8 ? 16 : 8;
                    TexSprite(x, y, x + w, y + 2, x + c.uOff, y + c.vOff, x + c.uOff + w, y + c.vOff + 2, c.abe, 0x50);
                }
            for (int x = 0; x < 128; x += 32)
                TexSprite(x, 16, x + 32, 64, x + c.uOff, 16 + c.vOff, x + c.uOff + 32, 64 + c.vOff, c.abe, 0x50);
        });
        EXPECT_GT(pixels, 0u) << c.what;
    }
}

// Indexed sprites through a 32-bit CLUT, DECAL (copied entry by entry) and
// blended (eight pixels a step), drawn before and after the CLUT buffer
// changes in each way it can: a CT32 CLUT loaded from another buffer in
// either storage mode, 16 entries of a 4-bit texture's CLUT loaded at a CSA
// offset (CT32 entries, or CT16 ones into the entries' upper halves), new
// words sent into the CLUT's own buffer and loaded again. The sprites after
// the change read no CLUT of their own (CLD 0), so a stale copy of the
// buffer shows.
TEST_F(Gfx, IndexedSpritesAfterEachKindOfClutChangeMatchThePlainPath) {
    struct Case {
        const char* what;
        u64 change; // TEX0 written between the two halves (its CLD loads a CLUT)
        bool upload; // new words sent into block 3000 first
    } const cases[] = {
        {"CT32 CLUT from another buffer", Tex0(512, 2, 19, 7, 6, 1, 1, 3100, 0, 0, 0, 1), false},
        {"CT32 CLUT in the second storage mode", Tex0(512, 2, 19, 7, 6, 1, 1, 3100, 0, 1, 0, 1), false},
        {"4-bit CT32 CLUT at CSA 5", Tex0(512, 2, 20, 7, 6, 1, 1, 3100, 0, 0, 5, 1), false},
        {"4-bit CT16 CLUT at CSA 21 (upper halves)", Tex0(512, 2, 20, 7, 6, 1, 1, 3100, 2, 0, 21, 1), false},
        {"new words in the CLUT's buffer, loaded again", Tex0(512, 2, 19, 7, 6, 1, 1, 3000, 0, 0, 0, 1), true},
    };
    std::vector<std::uint32_t> words(16 * 16);
    std::mt19937 geo(41u);
    for (std::uint32_t& w : words) w = std::uint32_t(geo());
    for (const Case& c : cases)
        for (const int abe : {0, 1}) {
            const std::string what = std::string(c.what) + (abe ? ", blended" : ", DECAL");
            const std::uint64_t pixels = ExpectPassesMatchFirst(ThreadPasses(), what, [&] {
                IndexedScene(31u);
                hw::gs::ResetPixelsWritten();
                IndexedSprites(0, 32, abe);
                if (c.upload) {
                    sceGsLoadImage li;
                    sceGsSetDefLoadImage(&li, 3000, 1, 0, 0, 0, 16, 16);
                    sceGsExecLoadImage(&li, words.data());
                }
                Ad({{0x06, c.change}, {0x06, Tex0(512, 2, 19, 7, 6, 1, 1, 3000, 0, 0, 0, 0)}});
                IndexedSprites(32, 64, abe);
            });
            EXPECT_GT(pixels, 0u) << what;
        }
}

// The same small indexed sprites drawn again and again with only FRAME's
// and TEX0's bases moving, as the page-converting passes draw every page:
// each drawing is worked out once and taken again over the next bases.
// Bases one page apart, the texture inside the frame, a frame whose second
// page row wraps past the end of video memory onto block 0, a texture in
// the frame's last page, and sprites 13 wide at odd columns; DECAL and
// blended, through a 32-bit and a 16-bit CLUT.
TEST_F(Gfx, SmallIndexedSpritesOverMovingBasesMatchThePlainPath) {
    struct Bases {
        int fbp, tbp; // FRAME's base (in 32 blocks), TEX0's base (in blocks)
    } const bases[] = {{8, 512}, {9, 544}, {8, 288}, {510, 0}, {10, 384}, {511, 16352}};
    for (const int cpsm : {0, 2})
        for (const int abe : {0, 1})
            for (const int w : {16, 13}) {
                const std::string what = std::string(abe ? "blended" : "DECAL") + (cpsm ? ", CT16 CLUT" : "") +
                                         (w == 13 ? ", 13 wide" : "");
                const std::uint64_t pixels = ExpectPassesMatchFirst(ThreadPasses(), what, [&] {
                    IndexedScene(47u);
                    std::mt19937 geo(53u);
                    for (int y = 0; y < 64; ++y)
                        for (int x = 0; x < 128; ++x) hw::gs::WritePixel(0, 16320, 2, x, y, std::uint32_t(geo()));
                    hw::gs::ResetPixelsWritten();
                    for (const Bases& b : bases) {
                        Ad({{0x4C, Frame(b.fbp, 2, 0, 0xFF00FFFFu)},
                            {0x06, Tex0(b.tbp, 2, 19, 7, 6, 1, 1, 3000, cpsm, 0, 0, 1)}});
                        for (int y = 0; y + 2 <= 64; y += 2)
                            for (int x = w == 13 ? 3 : 0; x + w <= 128; x += w) {
                                const int u = (x + 8) & 127;
                                TexSprite(x, y, x + w, y + 2, u, y, u + w, y + 2, abe);
                            }
                    }
                });
                EXPECT_GT(pixels, 0u) << what;
            }
}

// A recording whose state record holds a CLUT that differs from the one
// loaded when it is replayed: the replay's indexed sprites (CLD 0) read the
// recorded CLUT through every path.
TEST_F(Gfx, IndexedSpritesReplayedAfterARestoredClutMatchThePlainPath) {
    namespace gs = hw::gs;
    const std::string path =
        (std::filesystem::temp_directory_path() / ("gs-clut-restore-" + std::to_string(getpid()))).string();
    std::string error;
    ASSERT_TRUE(gs::StartRecording(path, 2, 2, error)) << error;
    IndexedScene(37u);
    gs::EndOfFrame();
    IndexedSprites(0, 64, 0);
    gs::EndOfFrame();
    gs::StopRecording();
    std::vector<std::uint8_t> body;
    ASSERT_TRUE(gs::LoadRecording(path, body, error)) << error;
    std::filesystem::remove(path);
    ExpectPassesMatchFirst(ThreadPasses(), "replayed", [&] {
        Ad({{0x06, Tex0(512, 2, 19, 7, 6, 1, 1, 3100, 0, 0, 0, 1)}});
        std::string replayError;
        hw::gs::ResetPixelsWritten();
        EXPECT_TRUE(gs::Replay(body.data(), body.size(), [](const gs::ReplayedFrame&) {}, replayError, false))
            << replayError;
    });
}

} // namespace
