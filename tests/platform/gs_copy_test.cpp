// Textured sprites that only move texels (nearest texels, the colour passing
// them unchanged or fixing channels) leave the same bytes whether drawn by
// the plain per-pixel path, pixel by pixel, or eight pixels a step from whole
// texel columns: 1:1 copies, shifted, scaled, mirrored and wrapping texel
// columns, frame columns on and off 8-pixel boundaries, rows of both
// parities, alpha tests failing in one run of alphas or in two.
#include <random>
#include <string>
#include <vector>

#include "platform/ee/libgraph.h"
#include "tests/platform/gfx_fixture.h"

using namespace gfxtest;

namespace {

struct CopyCase {
    const char* name;
    int x0, x1, y0, y1;  // frame pixels covered (x1, y1 exclusive)
    int u0, u1, v0, v1;  // texels at the first and second corner
    int wms;             // 0 repeat, 1 clamp
    int ate, atst, aref; // alpha test
    int afail;
    int tfx, tcc, fba;
};

constexpr CopyCase kCases[] = {
    {"1:1 on block boundaries", 8, 72, 8, 40, 0, 64, 0, 32, 1, 0, 1, 0, 0, 0, 1, 0},
    {"1:1 shifted by three texels", 16, 80, 3, 35, 3, 67, 5, 37, 1, 0, 1, 0, 0, 0, 1, 0},
    {"the movie's strip: 63 texels over 64 pixels, half the rows", 80, 144, 1, 33, 0, 63, 0, 63, 1, 0, 1, 0, 0, 0, 1,
     0},
    {"frame columns off 8-pixel boundaries", 5, 70, 2, 30, 0, 65, 0, 28, 1, 0, 1, 0, 0, 0, 1, 0},
    // Texels in order or one texel on, with the two rows of a frame row
    // pair from either quadword of their texel columns (rows 1:1, one row
    // on, every other row from an even or an odd row).
    {"1:1 from a texel row one on", 8, 72, 8, 40, 0, 64, 1, 33, 1, 0, 1, 0, 0, 0, 1, 0},
    {"1:1 from every other odd texel row", 8, 72, 8, 24, 0, 64, 1, 33, 1, 0, 1, 0, 0, 0, 1, 0},
    {"one texel on, every other even texel row", 8, 72, 8, 24, 7, 71, 0, 32, 1, 0, 1, 0, 0, 0, 1, 0},
    {"one texel on, every other odd texel row", 16, 80, 0, 16, 7, 71, 1, 33, 1, 0, 1, 0, 0, 0, 1, 0},
    {"the movie's strip, alpha test failing in places", 80, 144, 2, 34, 0, 63, 0, 63, 1, 1, 5, 160, 0, 0, 1, 0},
    {"the movie's strip off 8-pixel boundaries, decal and FBA", 83, 147, 2, 34, 0, 63, 1, 63, 1, 0, 1, 0, 0, 1, 1, 1},
    {"halved: sixteen texels a group", 16, 48, 0, 32, 0, 64, 0, 64, 1, 0, 1, 0, 0, 0, 1, 0},
    {"doubled: four texels a group", 0, 128, 0, 24, 0, 64, 0, 12, 1, 0, 1, 0, 0, 0, 1, 0},
    {"mirrored", 24, 88, 4, 36, 64, 0, 32, 0, 1, 0, 1, 0, 0, 0, 1, 0},
    {"repeat across the texture's edge", 0, 96, 0, 20, 40, 136, 0, 20, 0, 0, 1, 0, 0, 0, 1, 0},
    {"alpha test: one failing run, frame kept", 8, 136, 0, 24, 0, 128, 0, 24, 0, 1, 5, 160, 0, 0, 1, 0},
    {"alpha test: one failing run, frame only", 8, 136, 0, 24, 0, 128, 0, 24, 0, 1, 6, 100, 1, 0, 1, 0},
    {"alpha test: two failing runs", 8, 72, 0, 24, 0, 64, 0, 24, 1, 1, 4, 200, 0, 0, 1, 0},
    {"decal, texture alpha, FBA", 16, 80, 6, 30, 2, 66, 0, 24, 1, 0, 1, 0, 0, 1, 1, 1},
    {"modulate without texture alpha", 16, 80, 6, 30, 2, 66, 0, 24, 1, 0, 1, 0, 0, 0, 0, 0},
};

TEST_F(Gfx, TexelCopySpritesMatchThePlainPathInEveryCase) {
    constexpr int kTbp = 8 * 32; // the texture's 64 x 64 texels apart from the frame
    std::mt19937 rng(17);
    std::vector<std::uint32_t> tex(64 * 64), bg(256 * 64);
    // Most texels' alpha 200, the rest any: whole groups pass the alpha
    // tests below, others hold a failing pixel.
    for (auto& t : tex) t = rng() % 8 ? (rng() & 0xFFFFFFu) | 200u << 24 : rng();
    for (auto& b : bg) b = rng();
    for (const CopyCase& c : kCases) {
        const std::uint64_t pixels = ExpectPassesMatchFirst(VectorWidthPasses(), c.name, [&] {
            Ad({{0x4C, Frame(0, 4, 0, 0)},
                {0x4E, Zbuf(100, 0, 1)},
                {0x18, Xyoffset(0, 0)},
                {0x40, Scissor(0, 255, 0, 63)},
                {0x46, 1}});
            for (int y = 0; y < 64; ++y)
                for (int x = 0; x < 256; ++x)
                    hw::gs::WritePixel(0, 0, 4, x, y, bg[std::size_t(y) * 256 + std::size_t(x)]);
            sceGsLoadImage li;
            sceGsSetDefLoadImage(&li, kTbp, 1, 0, 0, 0, 64, 64);
            sceGsExecLoadImage(&li, tex.data());
            Ad({{0x47, TestReg(c.ate, c.atst, c.aref, c.afail, 1, 1)},
                {0x06, Tex0(kTbp, 1, 0, 6, 6, c.tcc, c.tfx)},
                {0x14, Tex1(0, 0, 0, 0, 0, 0, 0)},
                {0x08, Clamp(c.wms, c.wms, 0, 0, 0, 0)},
                {0x42, Alpha(0, 1, 0, 1, 0)},
                {0x4A, u64(c.fba)}});
            hw::gs::ResetPixelsWritten();
            Ad({{0x00, Prim(6, 0, 1, 0, 0, 1, 0)},
                {0x01, Rgbaq(0x80, 0x80, 0x80, 0x80)},
                {0x03, Uv(c.u0 * 16, c.v0 * 16)},
                {0x05, Xyz(c.x0 * 16, c.y0 * 16, 0)},
                {0x03, Uv(c.u1 * 16, c.v1 * 16)},
                {0x05, Xyz(c.x1 * 16, c.y1 * 16, 0)}});
        });
        EXPECT_GT(pixels, 0u) << c.name;
    }
}

// Sprites drawn one after another, as a movie's strips are: the texel
// columns and rows a sprite works out are kept for the next one with the
// same placement relative to its pixels, and made again where anything that
// decides them differs (texel range, size, a sub-pixel edge, the rows).
struct StripSprite {
    int x0, x1, y0, y1; // corners in 1/16 pixels
    int u0, u1, v0, v1; // texels at the corners
};

constexpr StripSprite kStrips[] = {
    {8 * 16, 72 * 16, 0, 32 * 16, 0, 63, 0, 63},
    {72 * 16, 136 * 16, 0, 32 * 16, 0, 63, 0, 63},     // the same placement 64 pixels on
    {136 * 16, 200 * 16, 0, 32 * 16, 0, 63, 0, 31},    // other texel rows
    {200 * 16 + 8, 248 * 16 + 8, 0, 32 * 16, 0, 63, 0, 31}, // a half-pixel edge, fewer pixels
    {8 * 16, 72 * 16, 32 * 16, 64 * 16, 5, 60, 0, 31}, // other texel columns, the rows as before
    {72 * 16, 136 * 16, 32 * 16 + 4, 60 * 16 + 4, 5, 60, 0, 31}, // fewer rows from a quarter-pixel edge
};

// Draws kStrips side by side in one state (as a movie's strips are drawn);
// `test(i)` gives the alpha test register for strip i (written before it
// when it differs from the last strip's).
template <class Test>
std::uint64_t DrawStripsThroughEveryPass(const char* what, const std::vector<std::uint32_t>& tex, Test test) {
    constexpr int kTbp = 8 * 32;
    return ExpectPassesMatchFirst(VectorWidthPasses(), what, [&] {
        Ad({{0x4C, Frame(0, 4, 0, 0)},
            {0x4E, Zbuf(100, 0, 1)},
            {0x18, Xyoffset(0, 0)},
            {0x40, Scissor(0, 255, 0, 63)},
            {0x46, 1}});
        sceGsLoadImage li;
        sceGsSetDefLoadImage(&li, kTbp, 1, 0, 0, 0, 64, 64);
        sceGsExecLoadImage(&li, tex.data());
        Ad({{0x06, Tex0(kTbp, 1, 0, 6, 6, 1, 0)},
            {0x14, Tex1(0, 0, 0, 0, 0, 0, 0)},
            {0x08, Clamp(1, 1, 0, 0, 0, 0)},
            {0x42, Alpha(0, 1, 0, 1, 0)},
            {0x4A, 0}});
        hw::gs::ResetPixelsWritten();
        for (std::size_t i = 0; i < std::size(kStrips); ++i) {
            const StripSprite& c = kStrips[i];
            if (i == 0 || test(i) != test(i - 1)) Ad({{0x47, test(i)}});
            Ad({{0x00, Prim(6, 0, 1, 0, 0, 1, 0)},
                {0x01, Rgbaq(0x80, 0x80, 0x80, 0x80)},
                {0x03, Uv(c.u0 * 16, c.v0 * 16)},
                {0x05, Xyz(c.x0, c.y0, 0)},
                {0x03, Uv(c.u1 * 16, c.v1 * 16)},
                {0x05, Xyz(c.x1, c.y1, 0)}});
        }
    });
}

TEST_F(Gfx, TexelCopySpritesSideBySideMatchThePlainPath) {
    std::mt19937 rng(23);
    std::vector<std::uint32_t> tex(64 * 64);
    for (auto& t : tex) t = (rng() & 0xFFFFFFu) | 200u << 24;
    EXPECT_GT(DrawStripsThroughEveryPass("strips", tex, [](std::size_t) { return TestReg(1, 6, 0, 0, 1, 1); }), 0u);
}

TEST_F(Gfx, TexelCopySpritesSideBySideGoOnPastARowPairWithAFailingPixel) {
    // The movie's test (alpha above 0) over texels that all pass but three,
    // far apart: whole rows are copied in pairs up to the pair holding one,
    // which goes another way, and the pairs after it as before.
    std::mt19937 rng(31);
    std::vector<std::uint32_t> tex(64 * 64);
    for (auto& t : tex) t = (rng() & 0xFFFFFFu) | 0x80u << 24;
    for (const auto& [col, row] : {std::pair{20, 30}, std::pair{63, 50}, std::pair{0, 4}})
        tex[std::size_t(row) * 64 + std::size_t(col)] &= 0xFFFFFFu;
    const auto test = [](std::size_t) { return TestReg(1, 6, 0, 0, 1, 1); };
    EXPECT_GT(DrawStripsThroughEveryPass("three failing texels", tex, test), 0u);
}

TEST_F(Gfx, TexelCopySpritesSideBySideFollowTheTextureMovedBetweenThem) {
    // The same strip placed alike four times, its texture at another base,
    // then in a wider buffer, then clamped in place of repeated (texel rows
    // past the texture's last): the texture rows kept from the strip before
    // are made again each time.
    std::mt19937 rng(37);
    std::vector<std::uint32_t> texA(64 * 64), texB(128 * 64);
    for (auto& t : texA) t = (rng() & 0xFFFFFFu) | 0x80u << 24;
    for (auto& t : texB) t = (rng() & 0xFFFFFFu) | 0x80u << 24;
    constexpr int kTbpA = 8 * 32, kTbpB = 12 * 32;
    struct Strip {
        int tbp, tbw, wrap;
    };
    constexpr Strip kMoved[] = {{kTbpA, 1, 0}, {kTbpB, 1, 0}, {kTbpB, 2, 0}, {kTbpB, 2, 1}};
    const std::uint64_t pixels = ExpectPassesMatchFirst(VectorWidthPasses(), "texture moved", [&] {
        Ad({{0x4C, Frame(0, 4, 0, 0)},
            {0x4E, Zbuf(100, 0, 1)},
            {0x18, Xyoffset(0, 0)},
            {0x40, Scissor(0, 255, 0, 63)},
            {0x46, 1},
            {0x47, TestReg(1, 6, 0, 0, 1, 1)},
            {0x14, Tex1(0, 0, 0, 0, 0, 0, 0)},
            {0x42, Alpha(0, 1, 0, 1, 0)},
            {0x4A, 0}});
        sceGsLoadImage li;
        sceGsSetDefLoadImage(&li, kTbpA, 1, 0, 0, 0, 64, 64);
        sceGsExecLoadImage(&li, texA.data());
        sceGsSetDefLoadImage(&li, kTbpB, 2, 0, 0, 0, 128, 64);
        sceGsExecLoadImage(&li, texB.data());
        hw::gs::ResetPixelsWritten();
        for (std::size_t i = 0; i < std::size(kMoved); ++i) {
            const Strip& k = kMoved[i];
            const int x0 = 8 + 64 * static_cast<int>(i);
            Ad({{0x06, Tex0(k.tbp, k.tbw, 0, 6, 6, 1, 0)},
                {0x08, Clamp(k.wrap, k.wrap, 0, 0, 0, 0)},
                {0x00, Prim(6, 0, 1, 0, 0, 1, 0)},
                {0x01, Rgbaq(0x80, 0x80, 0x80, 0x80)},
                {0x03, Uv(0, 8 * 16)},
                {0x05, Xyz(x0 * 16, 0, 0)},
                {0x03, Uv(63 * 16, 90 * 16)},
                {0x05, Xyz((x0 + 64) * 16, 32 * 16, 0)}});
        }
    });
    EXPECT_GT(pixels, 0u);
}

TEST_F(Gfx, TexelCopySpritesSideBySideFollowAnAlphaTestChangedBetweenThem) {
    // Texel alphas 0-255: each strip's test fails its own alphas (one run
    // below, the same with another reference, one run above, two runs, the
    // test off), the next strip's tables and failing runs made again from
    // its test, or kept where it is the same.
    std::mt19937 rng(29);
    std::vector<std::uint32_t> tex(64 * 64);
    for (auto& t : tex) t = rng();
    const u64 tests[] = {TestReg(1, 5, 160, 0, 1, 1), TestReg(1, 5, 160, 0, 1, 1), TestReg(1, 5, 100, 0, 1, 1),
                         TestReg(1, 3, 100, 2, 1, 1), TestReg(1, 4, 200, 0, 1, 1), TestReg(0, 4, 200, 0, 1, 1)};
    static_assert(std::size(tests) == std::size(kStrips));
    EXPECT_GT(DrawStripsThroughEveryPass("alpha test per strip", tex, [&](std::size_t i) { return tests[i]; }), 0u);
}

} // namespace
