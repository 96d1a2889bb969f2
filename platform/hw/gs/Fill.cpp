// Textured sprites whose every pixel takes the same textured colour, drawn
// as untextured sprites of that colour: the untextured fill and blend paths
// do the tests, blending, dithering, masking and depth per pixel, so the
// bytes equal those of the per-pixel textured path.
#include <algorithm>
#include <cmath>

#include "platform/hw/gs/Draw.h"

namespace platform::hw::gs::detail {
namespace {

// Whether the texture function gives the same colour for any texel: modulate
// and highlight scale each colour channel by the vertex's, so a vertex colour
// of 0 leaves the vertex alpha (highlight) or 0 (modulate) in every channel;
// the alpha then depends on the texel only when TCC takes it from the texture
// (modulate with a vertex alpha of 0 gives 0 even so).
bool TexelIrrelevant(const DrawState& d, const Vertex& B) {
    if (d.tfx == 1 || B.r != 0 || B.g != 0 || B.b != 0) return false;
    if (!d.tcc) return true;
    return d.tfx == 0 && B.a == 0;
}

// The blocks [first, end) that rows y0-y1, columns 0-x1, of a buffer can
// reach; false when they run past the end of video memory.
bool BufferBlocks(const Layout& L, std::uint32_t bp, std::uint32_t bw, int y0, int y1, int x1, std::uint32_t& first,
                  std::uint32_t& end) {
    const std::uint32_t ppr = std::max<std::uint32_t>((bw * 64) >> L.pwShift, 1);
    first = bp + (static_cast<std::uint32_t>(y0) >> L.phShift) * ppr * 32;
    end = bp + ((static_cast<std::uint32_t>(y1) >> L.phShift) * ppr + (static_cast<std::uint32_t>(x1) >> L.pwShift) + 1) * 32;
    return end <= kVramBytes / 256;
}

// The one texel every pixel of the sprite samples, as the per-pixel path
// finds it column by column and row by row (a bilinear mix of four equal
// texels is that texel); false when pixels reach more than one.
bool OneTexel(const DrawState& d, const Vertex& B, const SpriteSpan& sp, int& tx, int& ty) {
    // One level, one filter: the sample does not depend on the level of detail.
    if (d.mxl != 0 || (d.mmag == 1) != (d.mmin == 1 || d.mmin == 4 || d.mmin == 5)) return false;
    const bool linear = d.mmag == 1;
    const float q = B.q;
    auto axis = [&](int p0, int p1, int a, double w, double c0, double c1, double st0, double st1, int log2size,
                    int mode, int mn, int mx, int& out) {
        const int size = 1 << log2size;
        bool first = true;
        // Equal end coordinates give every pixel the first one's sample: the
        // step (c1 - c0) * t is zero for any finite t, so one pixel stands
        // for the whole axis (the border fills sample one corner this way).
        const bool flat = d.fst ? c0 == c1 : st0 == st1;
        if (flat && p0 < p1) p1 = p0;
        for (int p = p0; p <= p1; ++p) {
            const double t = w > 0 ? (p * 16.0 - a) / w : 0;
            const int c = d.fst ? TexCoord(true, int(std::floor(c0 + (c1 - c0) * t)), 0, q, log2size)
                                : TexCoord(false, 0, float(st0 + (st1 - st0) * t), q, log2size);
            int k0, k1;
            if (linear) {
                const int cc = c - 8;
                k0 = WrapTexel(cc >> 4, size, mode, mn, mx);
                k1 = WrapTexel((cc >> 4) + 1, size, mode, mn, mx);
            } else {
                k0 = k1 = WrapTexel(c >> 4, size, mode, mn, mx);
            }
            if (k0 != k1 || (!first && k0 != out)) return false;
            out = k0;
            first = false;
        }
        return true;
    };
    return axis(sp.px0, sp.px1, sp.xa, sp.wx, sp.u0, sp.u1, sp.s0, sp.s1, d.tw, d.wms, d.minu, d.maxu, tx) &&
           axis(sp.py0, sp.py1, sp.ya, sp.wy, sp.v0, sp.v1, sp.t0, sp.t1, d.th, d.wmt, d.minv, d.maxv, ty);
}

// Whether the sprite's own writes can reach the texel it samples (the
// per-pixel path would then read a texel it has just written).
bool WritesTexel(const DrawState& d, const SpriteSpan& sp, int tx, int ty) {
    std::uint32_t in;
    const std::uint32_t page = PageAddr(*d.tl, d.tbp[0], d.tbw[0], tx, ty, &in);
    const std::uint32_t blocks = kVramBytes / 256;
    if (page + 32 > blocks) return true;
    auto hits = [&](const Layout& L, std::uint32_t bp) {
        std::uint32_t first, end;
        if (!BufferBlocks(L, bp, d.fbw, sp.py0, sp.py1, sp.px1, first, end)) return true;
        return page < end && first < page + 32;
    };
    if (hits(*d.fl, d.fbp)) return true;
    return !d.zmsk && hits(*d.zl, d.zbp);
}

} // namespace

bool ConstantSpriteOf(const DrawState& d, const Vertex& A, const Vertex& B, const SpriteSpan& sp, DrawState& e,
                      Vertex& a2, Vertex& b2, bool& nothing) {
    nothing = false;
    int r = B.r, g = B.g, b = B.b, a = B.a;
    if (TexelIrrelevant(d, B)) {
        TexFunction(d, Colour{0, 0, 0, 0}, r, g, b, a);
    } else {
        int tx = 0, ty = 0;
        if (!OneTexel(d, B, sp, tx, ty) || WritesTexel(d, sp, tx, ty)) return false;
        TexFunction(d, TexelOf(d, tx, ty), r, g, b, a);
    }
    e = d;
    e.tme = false;
    e.texSpan = e.texFast = false;
    // One alpha: the test passes or fails for the whole sprite, and a
    // failure's mode becomes masks (keep: nothing drawn; frame only: no
    // depth write; depth only: every frame bit kept, and nothing drawn where
    // the depth is not written either; colour only: no depth write and the
    // alpha kept).
    if (e.ate) {
        e.ate = false;
        if (!AlphaTestPasses(d, a)) switch (d.afail) {
            case 0: nothing = true; return true;
            case 1: e.zmsk = true; break;
            case 2:
                if (d.zmsk) {
                    nothing = true;
                    return true;
                }
                e.fbmsk = 0xFFFFFFFFu;
                break;
            default: e.zmsk = true; e.fbmsk |= 0xFF000000u; break;
            }
    }
    e.simple = !e.fge && !e.abe && e.fbmsk == 0 && e.fpsm == CT32;
    // Only where an untextured fill path takes it (no per-pixel depth test
    // or write, no fog): elsewhere the textured paths are as quick.
    if (!e.simple && (e.fge || !e.zmsk || e.ztst != 1)) return false;
    a2 = A;
    b2 = B;
    b2.r = a2.r = static_cast<std::uint8_t>(r);
    b2.g = a2.g = static_cast<std::uint8_t>(g);
    b2.b = a2.b = static_cast<std::uint8_t>(b);
    b2.a = a2.a = static_cast<std::uint8_t>(a);
    return true;
}

bool DrawConstantSprite(const DrawState& d, const Vertex& A, const Vertex& B, const SpriteSpan& sp) {
    DrawState e;
    Vertex a2, b2;
    bool nothing = false;
    if (!ConstantSpriteOf(d, A, B, sp, e, a2, b2, nothing)) return false;
    if (!nothing) DrawSprite(e, a2, b2);
    return true;
}

} // namespace platform::hw::gs::detail
