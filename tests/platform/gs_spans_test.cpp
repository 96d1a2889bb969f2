// Perspective-textured triangle spans drawn eight pixels a step leave the
// same bytes as the per-pixel span path and the plain per-pixel path.
#include <array>
#include <random>
#include <vector>

#include "platform/ee/libgraph.h"
#include "tests/platform/gfx_fixture.h"

using namespace gfxtest;

namespace {

// Seeded state over what the eight-pixel steps take (depth formats and
// tests, depth writes on and off, flat and Gouraud colour, every texture
// function with and without texture alpha, FBA, repeat and clamp, nearest
// and bilinear filters, an alpha test whose failure writes the frame only
// with the depth not written) and what sends a triangle back to the
// per-pixel path (blend, an alpha test that keeps pixels or depths out, a
// texture in the frame's memory). Triangles are wide and narrow,
// with Q near 0, 0 and negative at corners, some spans crossing the 2047
// column (addresses one by one there), some the frame's page edges.
TEST_F(Gfx, PerspectiveTriangleSpansMatchEveryPathOnSeededState) {
    int drawn = 0;
    for (std::uint32_t seed = 1; seed <= 48; ++seed) {
        std::mt19937 rng(seed);
        auto R = [&](int n) { return static_cast<int>(rng() % std::uint32_t(n)); };
        const int zpsm = (int[]){0, 1, 2, 0xA}[R(4)];
        const int ztst = R(8) == 0 ? 0 : 1 + R(3), zmsk = R(3) == 0;
        const int tw = 3 + R(4), th = 3 + R(4);
        const int tfx = R(4), tcc = R(2), fba = R(2), iip = R(2);
        const int back = seed % 8; // 0: blend, 1: alpha test, 2: bilinear, 3: texture in the frame
        // Every second alpha-tested seed fails to the frame only, over a
        // depth buffer that is not written (as the map's cut-out textures).
        const bool frameOnly = back == 1 && (seed / 8) % 2 == 1;
        const bool untextured = back == 4; // blended, as a light map's triangles
        const bool edge = seed % 6 == 5;   // near column 2047
        // The frame 128 pixels wide, or 2048 near column 2047; the depth
        // buffer and the texture apart from it (but for the texture in case 3).
        const int fbw = edge ? 32 : 2, zbp = edge ? 100 : 20;
        const int tbp = back == 3 ? 0 : edge ? 200 * 32 : 8 * 32;
        std::vector<std::uint32_t> tex(std::size_t(1) << (tw + th));
        for (auto& t : tex) t = rng();
        std::vector<std::uint32_t> bg(128 * 64 * 2);
        for (auto& b : bg) b = rng();
        const int ox = edge ? 2047 - 100 : 0, x1 = edge ? 2047 : 127;
        auto scene = [&] {
            std::mt19937 geo(seed * 7919u);
            auto G = [&](int n) { return static_cast<int>(geo() % std::uint32_t(n)); };
            Ad({{0x4C, Frame(0, fbw, 0, 0)},
                {0x18, Xyoffset(0, 0)},
                {0x40, Scissor(edge ? ox : 0, x1, 0, 63)},
                {0x46, 1}});
            // Background colours and depths.
            for (int y = 0; y < 64; ++y)
                for (int x = 0; x < 128 && ox + x <= 2047; ++x) {
                    hw::gs::WritePixel(0, 0, fbw, ox + x, y, bg[std::size_t(y) * 128 + std::size_t(x)]);
                    hw::gs::WritePixel(zpsm | 0x30, std::uint32_t(zbp) * 32, fbw, ox + x, y,
                                       bg[std::size_t(y) * 128 + std::size_t(x) + 8192]);
                }
            sceGsLoadImage li;
            const int tbw = (1 << tw) >= 64 ? (1 << tw) / 64 : 1;
            sceGsSetDefLoadImage(&li, tbp, tbw, 0, 0, 0, 1 << tw, 1 << th);
            sceGsExecLoadImage(&li, tex.data());
            Ad({{0x4E, Zbuf(zbp, zpsm, frameOnly || zmsk)},
                {0x47, TestReg(back == 1, back == 1 ? 6 : 1, 100, frameOnly ? 1 : 0, 1, ztst)},
                {0x06, Tex0(tbp, tbw, 0, tw, th, tcc, tfx)},
                {0x14, Tex1(0, 0, back == 2, back == 2, 0, 0, 0)},
                {0x08, Clamp(G(2), G(2), 0, 0, 0, 0)},
                {0x42, untextured ? Alpha(0, 2, 2, 1, 128) : Alpha(0, 1, 0, 1, 0)},
                {0x4A, u64(fba)}});
            hw::gs::ResetPixelsWritten();
            for (int k = 0; k < 8; ++k) {
                std::vector<std::pair<std::uint32_t, u64>> t = {
                    {0x00, Prim(3, iip, !untextured, 0, back == 0 || untextured, 0, 0)}};
                const bool narrow = k % 3 == 0;
                const int cx = G(128 * 16), cy = G(64 * 16);
                for (int v = 0; v < 3; ++v) {
                    const int q100 = G(10) == 0 ? (G(2) ? 0 : -G(50)) : 1 + G(300);
                    const float q = float(q100) / 100.0f;
                    t.push_back({0x02, St((float(G(400)) / 100.0f - 1.5f) * q, (float(G(400)) / 100.0f - 1.5f) * q)});
                    t.push_back({0x01, Rgbaq(G(256), G(256), G(256), G(256), q)});
                    const int x = narrow ? cx + G(12 * 16) : G(140 * 16) - 6 * 16;
                    const int y = narrow ? cy + G(8 * 16) : G(70 * 16) - 3 * 16;
                    t.push_back({0x05, Xyz(ox * 16 + x, y, static_cast<std::uint32_t>(geo()))});
                }
                Ad(t);
            }
        };
        drawn += ExpectPassesMatchFirst(VectorWidthPasses(), "seed " + std::to_string(seed), scene) > 0;
    }
    EXPECT_GE(drawn, 40);
}

// Quads laid on the screen as two triangles, as the front end's layers and
// the HUD's pictures are (and, Q other than one, a particle's billboard): Q
// the same at every corner, each triangle's box many times its texture's
// texels. Q of one (the division by it leaves S and T) with T the same
// along each row or, on a turned quad, not; Q of two and of a half (not
// stepped, but divided by); a T of minus zero at a corner (its sign
// gives the same row); 32-bit textures of 8 x 8 and 64 x 64 texels and an
// 8-bit one, nearest and bilinear, repeat and clamp, blended over a depth
// tested and written. Through the per-pixel spans and eight pixels a step,
// against the plain path.
TEST_F(Gfx, ScreenQuadsOfOneQMatchEveryPath) {
    struct Case {
        const char* what;
        float q;
        bool turned;     // corners off the axes: T moves along the rows
        float t0;        // T at the top corners
        int tpsm, tw;    // texture format and size (square)
        int mmag, clamp; // bilinear, clamp
    } const cases[] = {
        {"Q 1, 64 x 64, bilinear", 1.0f, false, 0.0f, 0, 6, 1, 0},
        {"Q 1, 8 x 8, nearest, clamp", 1.0f, false, 0.0f, 0, 3, 0, 1},
        {"Q 1, turned", 1.0f, true, 0.0f, 0, 6, 1, 0},
        {"Q 1, T minus zero", 1.0f, false, -0.0f, 0, 6, 1, 0},
        {"Q 1, 8-bit, bilinear", 1.0f, false, 0.0f, 19, 5, 1, 0},
        {"Q 2", 2.0f, false, 0.0f, 0, 6, 1, 0},
        {"Q a half, turned", 0.5f, true, 0.0f, 0, 6, 1, 1},
    };
    std::mt19937 rng(61u);
    std::vector<std::uint32_t> tex(64 * 64), bg(128 * 64 * 2);
    for (auto& t : tex) t = rng() | 0x80000000u;
    for (auto& b : bg) b = rng();
    for (const Case& c : cases) {
        const std::uint64_t pixels = ExpectPassesMatchFirst(VectorWidthPasses(), c.what, [&] {
            Ad({{0x4C, Frame(0, 2, 0, 0)}, {0x18, Xyoffset(0, 0)}, {0x40, Scissor(0, 127, 0, 63)}, {0x46, 1}});
            for (int y = 0; y < 64; ++y)
                for (int x = 0; x < 128; ++x) {
                    hw::gs::WritePixel(0, 0, 2, x, y, bg[std::size_t(y) * 128 + std::size_t(x)]);
                    hw::gs::WritePixel(0x32, 20 * 32, 2, x, y, bg[std::size_t(y) * 128 + std::size_t(x) + 8192]);
                }
            sceGsLoadImage li;
            sceGsSetDefLoadImage(&li, 8 * 32, 1, 0, 0, 0, 64, 64);
            sceGsExecLoadImage(&li, tex.data());
            for (int i = 0; i < 16; ++i) hw::gs::WritePixel(0, 3000, 1, i % 16, i / 16, tex[std::size_t(i)]);
            Ad({{0x4E, Zbuf(20, 2, 0)},
                {0x47, TestReg(0, 0, 0, 0, 1, 2)},
                {0x06, Tex0(8 * 32, 1, c.tpsm, c.tw, c.tw, 1, 0, 3000, 0, 0, 0, 1)},
                {0x14, Tex1(0, 0, c.mmag, c.mmag, 0, 0, 0)},
                {0x08, Clamp(c.clamp, c.clamp, 0, 0, 0, 0)},
                {0x42, Alpha(0, 1, 0, 1, 0)}});
            hw::gs::ResetPixelsWritten();
            // Corners (pixels, 1/16) and their S, T; a turned quad's
            // corners sit off the axes by a quarter of its side.
            const int x0 = 3 * 16 + 5, y0 = 2 * 16 + 3, x1 = 125 * 16 + 11, y1 = 61 * 16 + 7, k = c.turned ? 200 : 0;
            const int cx[4] = {x0 + k, x1, x1 - k, x0}, cy[4] = {y0, y0 + k, y1, y1 - k};
            const float cs[4] = {0.0f, 1.0f, 1.0f, 0.0f}, ct[4] = {c.t0, c.t0, 1.0f, 1.0f};
            for (const auto& tri : {std::array{0, 1, 3}, std::array{1, 2, 3}}) {
                std::vector<std::pair<std::uint32_t, u64>> t = {{0x00, Prim(3, 1, 1, 0, 1, 0, 0)}};
                for (const int v : tri) {
                    t.push_back({0x02, St(cs[v] * c.q, ct[v] * c.q)});
                    t.push_back({0x01, Rgbaq(0x70 + 8 * v, 0x80, 0x90 - 8 * v, 0x50, c.q)});
                    t.push_back({0x05, Xyz(cx[v], cy[v], 40000u + 1000u * std::uint32_t(v))});
                }
                Ad(t);
            }
        });
        EXPECT_GT(pixels, 3000u) << c.what;
    }
}

// Triangle rows cover exactly the pixel centres inside all three edges
// (on a top or left edge counts as inside, on the others not), computed
// here pixel by pixel from the vertices: tall, thin and wide triangles of
// both windings, slopes of every sign, corners on pixel centres and edges
// through them, rows cut by the scissor.
TEST_F(Gfx, TriangleRowsCoverThePixelCentresInsideTheEdges) {
    std::mt19937 geo(77);
    auto G = [&](int n) { return static_cast<int>(geo() % std::uint32_t(n)); };
    int drawn = 0;
    for (int c = 0; c < 300; ++c) {
        ResetAll();
        DefaultTarget();
        int xs[3], ys[3];
        for (int v = 0; v < 3; ++v) {
            // A third of the corners on whole pixels, so edges pass through centres.
            xs[v] = c % 3 == 0 ? 16 * G(72) : G(72 * 16);
            ys[v] = c % 3 == 0 ? 16 * G(72) : G(72 * 16);
        }
        if (c % 4 == 1) xs[1] = xs[0] + G(3) - 1; // nearly vertical
        if (c % 4 == 2) ys[2] = ys[1] + G(3) - 1; // nearly or exactly flat (rows limited by that edge alone)
        const std::int64_t area =
            std::int64_t(xs[1] - xs[0]) * (ys[2] - ys[0]) - std::int64_t(xs[2] - xs[0]) * (ys[1] - ys[0]);
        if (area == 0) continue;
        Ad({{0x00, Prim(3, 0, 0, 0, 0, 0, 0)},
            {0x01, Rgbaq(0xFF, 0xFF, 0xFF, 0x80)},
            {0x05, Xyz(xs[0], ys[0], 0)},
            {0x05, Xyz(xs[1], ys[1], 0)},
            {0x05, Xyz(xs[2], ys[2], 0)}});
        int X[3] = {xs[0], xs[1], xs[2]}, Y[3] = {ys[0], ys[1], ys[2]};
        if (area < 0) {
            std::swap(X[1], X[2]);
            std::swap(Y[1], Y[2]);
        }
        int wrong = 0, inside = 0;
        for (int py = 0; py < 64; ++py)
            for (int px = 0; px < 64; ++px) {
                bool in = true;
                for (int i = 0; i < 3; ++i) {
                    const int j = (i + 1) % 3;
                    const std::int64_t ea = Y[i] - Y[j], eb = X[j] - X[i];
                    const std::int64_t e = ea * (px * 16 - X[i]) + eb * (py * 16 - Y[i]);
                    const bool topLeft = ea > 0 || (ea == 0 && eb > 0);
                    in = in && (topLeft ? e >= 0 : e > 0);
                }
                inside += in;
                wrong += in != (Px(px, py) != 0);
            }
        EXPECT_EQ(wrong, 0) << "triangle " << c << ": (" << xs[0] << "," << ys[0] << ") (" << xs[1] << "," << ys[1]
                            << ") (" << xs[2] << "," << ys[2] << ")";
        drawn += inside > 0;
    }
    EXPECT_GE(drawn, 200);
}

// Alpha-tested and 8-bit indexed triangle spans drawn eight pixels a step
// leave the bytes of the per-pixel span path and the plain path: every
// alpha test (NEVER to NOTEQUAL) with every failure mode (KEEP, FB_ONLY,
// ZB_ONLY, RGB_ONLY) over depth writes on and off and blends on and off,
// untextured, from a 32-bit texture and from T8 textures through a CT32 and
// a CT16 CLUT (the map's cut-out and light-map textures), addressed by
// S, T, Q or by UV, nearest and bilinear, repeat and clamp, under frame masks.
TEST_F(Gfx, AlphaTestedAndIndexedTriangleSpansMatchEveryPath) {
    struct Kind {
        const char* name;
        bool tex;
        int tpsm, cpsm;
    } kinds[] = {{"untextured", false, 0, 0}, {"CT32", true, 0, 0}, {"T8 CT32 CLUT", true, 19, 0}, {"T8 CT16 CLUT", true, 19, 2}};
    int drawn = 0;
    for (const Kind& kind : kinds)
        for (std::uint32_t seed = 0; seed < 32; ++seed) {
            std::mt19937 rng(seed * 131u + std::uint32_t(kind.tpsm * 4 + kind.cpsm + 1));
            auto R = [&](int n) { return static_cast<int>(rng() % std::uint32_t(n)); };
            const int atst = int(seed % 8), afail = int(seed / 8);
            const int zpsm = (int[]){0, 1, 2, 0xA}[R(4)];
            const int ztst = 1 + R(3), zmsk = R(3) == 0, abe = R(2), iip = R(2);
            const int tw = 3 + R(4), th = 3 + R(4), tfx = R(4), tcc = R(2), fba = R(2), filter = R(2), fst = R(2);
            const int tbw = kind.tpsm == 19 ? 2 * std::max(1, (1 << tw) / 128) : std::max(1, (1 << tw) / 64);
            const int tbp = 8 * 32, cbp = 40 * 32;
            // Frame masks beside the test modes (a light map drawn keeping the alpha).
            const std::uint32_t fbmsk = (std::uint32_t[]){0, 0xFF000000u, 0x00FF00FFu, 0x0F0F0F0Fu}[(seed / 2) % 4];
            const std::string what = std::string(kind.name) + " seed " + std::to_string(seed);
            auto scene = [&] {
                std::mt19937 geo(seed * 6151u + std::uint32_t(kind.tpsm + kind.cpsm));
                auto G = [&](int n) { return static_cast<int>(geo() % std::uint32_t(n)); };
                Ad({{0x4C, Frame(0, 2, 0, fbmsk)}, {0x18, Xyoffset(0, 0)}, {0x40, Scissor(0, 127, 0, 63)}, {0x46, 1}});
                for (int y = 0; y < 64; ++y)
                    for (int x = 0; x < 128; ++x) {
                        hw::gs::WritePixel(0, 0, 2, x, y, std::uint32_t(geo()));
                        hw::gs::WritePixel(zpsm | 0x30, 20 * 32, 2, x, y, std::uint32_t(geo()));
                    }
                for (int y = 0; y < (1 << th); ++y)
                    for (int x = 0; x < (1 << tw); ++x) hw::gs::WritePixel(kind.tpsm, tbp, tbw, x, y, std::uint32_t(geo()));
                for (int y = 0; y < 16; ++y)
                    for (int x = 0; x < 16; ++x) hw::gs::WritePixel(kind.cpsm, cbp, 1, x, y, std::uint32_t(geo()));
                Ad({{0x4E, Zbuf(20, zpsm, zmsk)},
                    {0x47, TestReg(1, atst, G(256), afail, 1, ztst)},
                    {0x06, Tex0(tbp, tbw, kind.tpsm, tw, th, tcc, tfx, cbp, kind.cpsm, 0, 0, 1)},
                    {0x14, Tex1(0, 0, filter, filter, 0, 0, 0)},
                    {0x08, Clamp(G(2), G(2), 0, 0, 0, 0)},
                    {0x42, Alpha(G(3), G(3), G(3), G(3), G(256))},
                    {0x4A, u64(fba)}});
                hw::gs::ResetPixelsWritten();
                for (int k = 0; k < 6; ++k) {
                    std::vector<std::pair<std::uint32_t, u64>> t = {{0x00, Prim(3, iip, kind.tex, 0, abe, fst, 0)}};
                    for (int v = 0; v < 3; ++v) {
                        const float q = float(1 + G(300)) / 100.0f;
                        if (fst)
                            t.push_back({0x03, Uv(G((16 << tw) * 3) - (16 << tw), G((16 << th) * 3) - (16 << th))});
                        else
                            t.push_back({0x02, St((float(G(400)) / 100.0f - 1.5f) * q, (float(G(400)) / 100.0f - 1.5f) * q)});
                        t.push_back({0x01, Rgbaq(G(256), G(256), G(256), G(256), q)});
                        t.push_back({0x05, Xyz(G(140 * 16) - 6 * 16, G(70 * 16) - 3 * 16, static_cast<std::uint32_t>(geo()))});
                    }
                    Ad(t);
                }
            };
            drawn += ExpectPassesMatchFirst(VectorWidthPasses(), what, scene) > 0;
        }
    EXPECT_GE(drawn, 96); // NEVER with KEEP or ZB_ONLY writes no frame pixel
}

// Bilinear sprites of a 32-bit texture on a 32-bit frame (a post-effect's
// scaling strips, a level's fade-in) leave the same bytes on every path:
// every texture function, blend, FBA and frame mask, every wrap mode
// (regions too), UV and STQ, widths off a multiple of 8, sprites cut by the
// scissor; every depth format and test (depths about the sprite's, around
// the top bit of the 32- and 24-bit ranges too) with the depth written or
// not, every alpha test and what its failure keeps; the texture apart from
// the frame, beside it in the same page rows (drawn eight pixels a step
// where their pages are apart) and in the frame's own memory (drawn pixel
// by pixel), a written depth buffer over the texture (per pixel too); and
// a quarter of them nearest.
TEST_F(Gfx, BilinearSpritesMatchEveryPath) {
    int drawn = 0;
    for (std::uint32_t seed = 0; seed < 160; ++seed) {
        std::mt19937 rng(seed * 977u + 5u);
        auto R = [&](int n) { return static_cast<int>(rng() % std::uint32_t(n)); };
        const int place = int(seed % 3); // 0 apart, 1 beside the frame, 2 inside it
        const int tw = 3 + R(5), th = 3 + R(4), tfx = R(4), tcc = R(2), fba = R(2), abe = R(4) != 0, fst = R(3) != 0;
        const int wms = R(4), wmt = R(4), zmsk = R(6) != 0;
        const std::uint32_t mask = (std::uint32_t[]){0, 0xFF000000u, 0x00FF00FFu, 0}[R(4)];
        // The tests, from their own numbers so that the cases above stay as they were.
        std::mt19937 tests(seed * 7919u + 3u);
        auto T = [&](int n) { return static_cast<int>(tests() % std::uint32_t(n)); };
        const int zpsm = (int[]){0, 1, 2, 0xA}[T(4)], ztst = T(8) == 0 ? 0 : 1 + T(3);
        const int ate = T(3) != 0, atst = T(8), aref = T(256), afail = T(4), mmag = T(4) != 0;
        const std::uint32_t zbase = (std::uint32_t[]){1000u, 0x7FFFFFFEu, 0xFFFFFEu, 0xFFFFFFF0u}[T(4)];
        const int zbp = place == 0 && T(2) == 0 ? 16 : 20; // over the texture, or apart
        const int zmask = zmsk && T(2) != 0;
        // The frame is 256 wide at page 0; sprites draw its left half. Beside
        // it: the texture's pixels are the frame's columns 128 on.
        const int tbp = place == 0 ? 16 * 32 : place == 1 ? 2 * 32 : 0;
        const int tbw = place == 0 ? std::max(1, (1 << tw) / 64) : 4;
        const std::string what = "seed " + std::to_string(seed);
        auto scene = [&] {
            std::mt19937 geo(seed * 3301u + 1u);
            auto G = [&](int n) { return static_cast<int>(geo() % std::uint32_t(n)); };
            Ad({{0x4C, Frame(0, 4, 0, mask)}, {0x18, Xyoffset(0, 0)}, {0x40, Scissor(0, 127, 0, 63)}, {0x46, 1}});
            for (int y = 0; y < 64; ++y)
                for (int x = 0; x < 256; ++x) hw::gs::WritePixel(0, 0, 4, x, y, std::uint32_t(geo()));
            if (place == 0)
                for (int y = 0; y < (1 << th); ++y)
                    for (int x = 0; x < (1 << tw); ++x) hw::gs::WritePixel(0, tbp, tbw, x, y, std::uint32_t(geo()));
            std::mt19937 depths(seed * 131u + 7u);
            if (zbp != 16)
                for (int y = 0; y < 64; ++y)
                    for (int x = 0; x < 128; ++x) {
                        // A 24-bit depth's top byte holds something else.
                        if (zpsm == 1) hw::gs::WritePixel(0x30, zbp * 32, 4, x, y, std::uint32_t(depths()));
                        hw::gs::WritePixel(0x30 | zpsm, zbp * 32, 4, x, y, zbase + depths() % 5 - 2);
                    }
            const int minu = G(1 << tw), minv = G(1 << th);
            Ad({{0x4E, Zbuf(zbp, zpsm, zmask)},
                {0x47, TestReg(ate, atst, aref, afail, 1, ztst)},
                {0x06, Tex0(tbp, tbw, 0, tw, th, tcc, tfx)},
                {0x14, Tex1(0, 0, mmag, mmag, 0, 0, 0)},
                {0x08, wms == 3 || wmt == 3 ? Clamp(wms, wmt, G(1 << tw), G(1 << tw), G(1 << th), G(1 << th))
                                            : Clamp(wms, wmt, minu, minu + G((1 << tw) - minu), minv,
                                                    minv + G((1 << th) - minv))},
                {0x42, Alpha(G(3), G(3), G(3), G(3), G(256))},
                {0x4A, u64(fba)}});
            hw::gs::ResetPixelsWritten();
            for (int k = 0; k < 6; ++k) {
                const int x0 = G(150 * 16) - 10 * 16, y0 = G(74 * 16) - 5 * 16;
                const int x1 = x0 + 16 + G(70 * 16), y1 = y0 + 16 + G(40 * 16);
                std::vector<std::pair<std::uint32_t, u64>> t = {{0x00, Prim(6, 0, 1, 0, abe, fst, 0)},
                                                                {0x01, Rgbaq(G(256), G(256), G(256), G(256))}};
                const int span = (16 << std::max(tw, th)) * 2;
                for (int x : {x0, x1}) {
                    if (fst)
                        t.push_back({0x03, Uv(G(span) - span / 4, G(span) - span / 4)});
                    else
                        t.push_back({0x02, St(float(G(300)) / 100.0f - 1.0f, float(G(300)) / 100.0f - 1.0f)});
                    t.push_back({0x05, Xyz(x, x == x0 ? y0 : y1, zbase + depths() % 5 - 2)});
                }
                Ad(t);
            }
        };
        drawn += ExpectPassesMatchFirst(VectorWidthPasses(), what, scene) > 0;
        ExpectPassesMatchFirst(ThreadPasses(), what, scene);
    }
    EXPECT_GE(drawn, 110); // NEVER, and KEEP or ZB_ONLY without the depth written, write no frame pixel
}

// Bilinear strips as a post-effect sends them to scale a picture down and
// add it back up: 32-pixel strips side by side sharing their rows, texel
// rows read by two pixel rows and by one, frame row pairs drawn whole, a
// first or last row alone, through the byte blends (A alone, A + D clamped
// and wrapping, D by A = B and by FIX 0, A by B = D) and the texture
// functions (MODULATE by a colour, HIGHLIGHT and HIGHLIGHT2, alpha from the
// texture or the fragment, FBA), under frame masks; and what draws them
// another way (a column or width off a multiple of 8, a blend by the source
// alpha). The same bytes as the plain path on every vector width and thread
// count.
TEST_F(Gfx, BilinearStripsMatchThePlainPath) {
    struct Case {
        const char* what;
        int x0, y0, w, h, strips;
        int du, v0, v1;  // U across a strip and V from the first to the last row, in 1/16 texels
        int abe, a, b, c, d, fix;
        int tfx = 0, tcc = 0, r = 128, g = 128, bl = 128, alpha = 128;
        int clamp = 1, fba = 0;
        std::uint32_t mask = 0xFF000000u;
        int wrap = 2; // region clamp over the whole texture, or repeat (0)
    } const cases[] = {
        {"2.5 times up, added", 0, 0, 32, 64, 4, 205, 8, 520, 1, 0, 2, 2, 1, 128},
        {"2.5 times down, A alone", 0, 0, 32, 24, 1, 1280, 16, 784, 1, 0, 2, 2, 2, 128},
        {"2 times down, A alone", 0, 0, 32, 24, 2, 1024, 0, 768, 1, 0, 2, 2, 2, 128},
        {"2 times up, added, wrapping", 0, 0, 32, 64, 4, 256, 8, 520, 1, 0, 2, 2, 1, 128, 0, 0, 128, 128, 128, 128, 0},
        {"odd first and last rows", 8, 1, 32, 60, 3, 205, 8, 488, 1, 0, 2, 2, 1, 128},
        {"rows upwards", 0, 0, 32, 40, 3, 205, 600, 8, 1, 0, 2, 2, 1, 128},
        {"D by A = B", 0, 0, 32, 32, 2, 205, 8, 264, 1, 1, 1, 0, 1, 17},
        {"D by FIX 0", 0, 0, 32, 32, 2, 205, 8, 264, 1, 0, 1, 2, 0, 0},
        {"A by B = D", 0, 0, 32, 32, 2, 205, 8, 264, 1, 1, 0, 2, 0, 128},
        {"no blend, MODULATE by a colour, texture alpha", 0, 0, 32, 32, 2, 205, 8, 264, 0, 0, 0, 0, 0, 0, 0, 1, 200, 64,
         255, 90, 1, 0, 0},
        {"HIGHLIGHT with texture alpha, FBA", 0, 0, 32, 32, 2, 205, 8, 264, 1, 0, 2, 2, 1, 128, 2, 1, 90, 140, 30, 100,
         1, 1, 0},
        {"HIGHLIGHT2, the fragment's alpha, colour masked", 0, 0, 32, 32, 2, 205, 8, 264, 1, 0, 2, 2, 1, 128, 3, 0, 90,
         140, 30, 100, 1, 0, 0x00FF00FFu},
        {"repeated texels", 0, 0, 32, 32, 2, 900, 8, 1800, 1, 0, 2, 2, 1, 128, 0, 0, 128, 128, 128, 128, 1, 0,
         0xFF000000u, 0},
        {"a column off a multiple of 8", 3, 0, 32, 32, 2, 205, 8, 264, 1, 0, 2, 2, 1, 128},
        {"a width off a multiple of 8", 0, 0, 20, 32, 3, 205, 8, 264, 1, 0, 2, 2, 1, 128},
        {"a blend by the source alpha", 0, 0, 32, 32, 2, 205, 8, 264, 1, 0, 1, 0, 1, 0, 0, 1},
    };
    for (const Case& c : cases) {
        auto scene = [&] {
            std::mt19937 geo(41u);
            // A 256 x 128 frame at page 0; a 128 x 64 texture at page 16.
            for (int y = 0; y < 128; ++y)
                for (int x = 0; x < 256; ++x) hw::gs::WritePixel(0, 0, 4, x, y, std::uint32_t(geo()));
            for (int y = 0; y < 64; ++y)
                for (int x = 0; x < 128; ++x) hw::gs::WritePixel(0, 16 * 32, 2, x, y, std::uint32_t(geo()));
            Ad({{0x4C, Frame(0, 4, 0, c.mask)},
                {0x4E, Zbuf(100, 0, 1)},
                {0x18, Xyoffset(0, 0)},
                {0x40, Scissor(0, 255, 0, 127)},
                {0x47, TestReg(0, 1, 0, 0, 0, 1)},
                {0x06, Tex0(16 * 32, 2, 0, 7, 6, c.tcc, c.tfx)},
                {0x14, Tex1(0, 0, 1, 1, 0, 0, 0)},
                {0x08, Clamp(c.wrap, c.wrap, 0, 127, 0, 63)},
                {0x42, Alpha(c.a, c.b, c.c, c.d, c.fix)},
                {0x46, u64(c.clamp)},
                {0x4A, u64(c.fba)}});
            hw::gs::ResetPixelsWritten();
            for (int k = 0; k < c.strips; ++k) {
                const int x = c.x0 + k * c.w;
                Ad({{0x00, Prim(6, 0, 1, 0, c.abe, 1, 0)},
                    {0x01, Rgbaq(c.r, c.g, c.bl, c.alpha)},
                    {0x03, Uv(8 + k * c.du, c.v0)},
                    {0x05, Xyz(x * 16, c.y0 * 16, 0)},
                    {0x03, Uv(8 + (k + 1) * c.du, c.v1)},
                    {0x05, Xyz((x + c.w) * 16, (c.y0 + c.h) * 16, 0)}});
            }
        };
        EXPECT_GT(ExpectPassesMatchFirst(VectorWidthPasses(), c.what, scene), 0u) << c.what;
        ExpectPassesMatchFirst(ThreadPasses(), c.what, scene);
    }
}

// Triangle spans drawn eight pixels a step from columns that are multiples
// of 8, the frame and depth read and written as their row pairs' 64-byte
// units, leave the bytes of the per-pixel paths: rows starting and ending
// at every column of a 16-pixel unit (a vertical edge at each, the other
// edges sloped), over every depth format (Z32, Z24, and the two 16-bit
// arrangements whose pixels x and x + 8 share a word), depth tests GEQUAL,
// GREATER and ALWAYS with the depth written or not; untextured blended
// Gouraud (a light buffer's), bilinear T8 modulated with an alpha test, and
// bilinear 32-bit blended under a frame mask; on 1-8 threads, every
// triangle split into bands.
TEST_F(Gfx, TriangleSpansInPairUnitsMatchEveryPath) {
    struct Kind {
        const char* name;
        bool tex;
        int tpsm;
        std::uint32_t fbmsk;
    } kinds[] = {{"untextured blended", false, 0, 0}, {"T8 bilinear", true, 19, 0}, {"CT32 bilinear masked", true, 0, 0xFF000000u}};
    struct Depth {
        int ztst, zmsk;
    } depths[] = {{2, 0}, {3, 0}, {1, 0}, {2, 1}};
    int drawn = 0;
    for (const Kind& kind : kinds)
        for (const int zpsm : {0, 1, 2, 0xA})
            for (const Depth& dz : depths) {
                const std::uint32_t seed = std::uint32_t(drawn * 7 + zpsm * 3 + dz.ztst + 1);
                const std::string what = std::string(kind.name) + " zpsm " + std::to_string(zpsm) + " ztst " +
                                         std::to_string(dz.ztst) + " zmsk " + std::to_string(dz.zmsk);
                const int tw = 5, th = 5, tbp = 40 * 32, cbp = 48 * 32, tbw = kind.tpsm == 19 ? 2 : 1;
                auto scene = [&] {
                    std::mt19937 geo(seed);
                    auto G = [&](int n) { return static_cast<int>(geo() % std::uint32_t(n)); };
                    Ad({{0x4C, Frame(0, 3, 0, kind.fbmsk)}, {0x18, Xyoffset(0, 0)}, {0x40, Scissor(0, 191, 0, 127)}, {0x46, 1}});
                    for (int y = 0; y < 128; ++y)
                        for (int x = 0; x < 192; ++x) {
                            hw::gs::WritePixel(0, 0, 3, x, y, std::uint32_t(geo()));
                            hw::gs::WritePixel(zpsm | 0x30, 20 * 32, 3, x, y, std::uint32_t(geo()));
                        }
                    for (int y = 0; y < (1 << th); ++y)
                        for (int x = 0; x < (1 << tw); ++x) hw::gs::WritePixel(kind.tpsm, tbp, tbw, x, y, std::uint32_t(geo()));
                    for (int y = 0; y < 16; ++y)
                        for (int x = 0; x < 16; ++x) hw::gs::WritePixel(0, cbp, 1, x, y, std::uint32_t(geo()));
                    Ad({{0x4E, Zbuf(20, zpsm, dz.zmsk)},
                        {0x47, TestReg(kind.tpsm == 19, 5, 60, 0, 1, dz.ztst)},
                        {0x06, Tex0(tbp, tbw, kind.tpsm, tw, th, 1, 0, cbp, 0, 0, 0, 1)},
                        {0x14, Tex1(0, 0, 1, 1, 0, 0, 0)},
                        {0x08, Clamp(0, 0, 0, 0, 0, 0)},
                        {0x42, kind.tex ? Alpha(0, 1, 0, 1, 0) : G(2) ? Alpha(0, 2, 2, 2, 96) : Alpha(0, 1, 0, 1, 0)},
                        {0x4A, 0}});
                    hw::gs::ResetPixelsWritten();
                    const u64 prim = Prim(3, 1, kind.tex, 0, kind.tpsm == 19 ? 0 : 1, 0, 0);
                    auto vertex = [&](std::vector<std::pair<std::uint32_t, u64>>& t, int x, int y) {
                        const float q = float(50 + G(200)) / 100.0f;
                        t.push_back({0x02, St((float(G(300)) / 100.0f - 1.0f) * q, (float(G(300)) / 100.0f - 1.0f) * q)});
                        t.push_back({0x01, Rgbaq(G(256), G(256), G(256), G(256), q)});
                        t.push_back({0x05, Xyz(x, y, static_cast<std::uint32_t>(geo()))});
                    };
                    // A vertical left edge at each column of a unit, then a
                    // vertical right edge at each: the rows start (end) there.
                    for (int j = 0; j < 32; ++j) {
                        const int col = 16 * (j % 12) + (j % 16), y0 = 16 * (4 * (j / 12) + 1);
                        const int x = col * 16 + (j < 16 ? 0 : 15), w = (1 + G(40)) * 16 + G(16), h = (8 + G(24)) * 16;
                        std::vector<std::pair<std::uint32_t, u64>> t = {{0x00, prim}};
                        vertex(t, x, y0 * 16);
                        vertex(t, j < 16 ? x + w : x - w, y0 * 16 + G(h));
                        vertex(t, x, y0 * 16 + h);
                        Ad(t);
                    }
                    for (int k = 0; k < 6; ++k) {
                        std::vector<std::pair<std::uint32_t, u64>> t = {{0x00, prim}};
                        for (int v = 0; v < 3; ++v) vertex(t, G(210 * 16) - 9 * 16, G(140 * 16) - 6 * 16);
                        Ad(t);
                    }
                };
                drawn += ExpectPassesMatchFirst(VectorWidthPasses(), what, scene) > 0;
                hw::gs::SetBandShareMinimum(0);
                ExpectPassesMatchFirst(ThreadPasses(), what, scene);
                hw::gs::SetBandShareMinimum(-1);
            }
    EXPECT_EQ(drawn, 48);
}

// A depth clear drawn as flat triangles whose alpha test fails into the
// depth only (the level's 32 x 32 squares, each two triangles) writes the
// depth of the per-pixel path: squares on and off the 16-pixel units, at
// odd sizes, and triangles of any shape, over every depth format; the frame
// is left as it was. On 1-8 threads too.
TEST_F(Gfx, DepthClearTrianglesMatchEveryPath) {
    for (const int zpsm : {0, 1, 2, 0xA}) {
        const std::string what = "zpsm " + std::to_string(zpsm);
        auto scene = [&] {
            std::mt19937 geo(std::uint32_t(zpsm) + 11u);
            auto G = [&](int n) { return static_cast<int>(geo() % std::uint32_t(n)); };
            Ad({{0x4C, Frame(0, 3, 0, 0)}, {0x18, Xyoffset(0, 0)}, {0x40, Scissor(0, 191, 0, 127)}, {0x46, 1}});
            for (int y = 0; y < 128; ++y)
                for (int x = 0; x < 192; ++x) {
                    hw::gs::WritePixel(0, 0, 3, x, y, std::uint32_t(geo()));
                    hw::gs::WritePixel(zpsm | 0x30, 20 * 32, 3, x, y, std::uint32_t(geo()));
                }
            Ad({{0x4E, Zbuf(20, zpsm, 0)}, {0x47, TestReg(1, 0, 0, 2, 1, 1)}, {0x42, Alpha(0, 1, 0, 1, 0)}});
            hw::gs::ResetPixelsWritten();
            auto triangle = [&](int x0, int y0, int x1, int y1, int x2, int y2, std::uint32_t z) {
                Ad({{0x00, Prim(3, 0, 0, 0, 0, 0, 0)},
                    {0x01, Rgbaq(G(256), G(256), G(256), G(256))},
                    {0x05, Xyz(x0, y0, z)},
                    {0x05, Xyz(x1, y1, z)},
                    {0x05, Xyz(x2, y2, z)}});
            };
            // Squares of 32 on the units, then shifted by 1-15 columns, then
            // of odd sizes; each as the two triangles of its diagonal.
            for (int k = 0; k < 18; ++k) {
                const int size = k < 12 ? 32 : 5 + G(40), x = 32 * (k % 6) + (k < 6 ? 0 : G(16)),
                          y = 32 * (k / 6) + (k < 6 ? 0 : G(8));
                const std::uint32_t z = static_cast<std::uint32_t>(geo());
                triangle(x * 16, y * 16, (x + size) * 16, y * 16, x * 16, (y + size) * 16, z);
                triangle((x + size) * 16, y * 16, (x + size) * 16, (y + size) * 16, x * 16, (y + size) * 16, z);
            }
            for (int k = 0; k < 8; ++k)
                triangle(G(200 * 16), G(130 * 16), G(200 * 16), G(130 * 16), G(200 * 16), G(130 * 16),
                         static_cast<std::uint32_t>(geo()));
        };
        ExpectPassesMatchFirst(VectorWidthPasses(), what, scene);
        hw::gs::SetBandShareMinimum(0);
        ExpectPassesMatchFirst(ThreadPasses(), what, scene);
        hw::gs::SetBandShareMinimum(-1);
    }
}

} // namespace
