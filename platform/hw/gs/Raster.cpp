// The rasteriser: texturing, tests, blending and the pixel write, the plain
// per-pixel path and the span paths that must leave the same bytes.
#include <immintrin.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <optional>
#include <type_traits>
#include <vector>

#include "platform/hw/gs/Blend.h"
#include "platform/hw/gs/Copy.h"
#include "platform/hw/gs/Draw.h"
#include "platform/hw/gs/Spans.h"


namespace platform::hw::gs::detail {
namespace {

// A frame-buffer pixel as R, G, B, A (16-bit: c << 3, alpha 0x80 or 0).
[[gnu::always_inline]] inline Colour Unpack(int psm, std::uint32_t v) {
    if (Is16(psm))
        return {int((v & 0x1F) << 3), int(((v >> 5) & 0x1F) << 3), int(((v >> 10) & 0x1F) << 3), (v & 0x8000) ? 0x80 : 0};
    if (psm == CT24 || psm == Z24) return {int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF), 0x80};
    return {int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF), int(v >> 24)};
}

inline Colour DecodeTexel(const DrawState& d, std::uint32_t v);

// A texel in its format, through the CLUT for indexed formats, as R, G, B, A.
[[gnu::always_inline]] inline Colour Texel(const DrawState& d, int level, int x, int y) {
    GsState& s = S();
    if (d.tpsm == CT32) {
        std::uint32_t a = ByteAddr(*d.tl, d.tbp[level], d.tbw[level], x, y);
        std::uint32_t v;
        std::memcpy(&v, s.vram + a, 4);
        return {int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF), int(v >> 24)};
    }
    return DecodeTexel(d, ReadL(*d.tl, d.tpsm, d.tbp[level], d.tbw[level], x, y));
}

// A texel's raw bits in the texture's format as R, G, B, A.
[[gnu::always_inline]] inline Colour DecodeTexel(const DrawState& d, std::uint32_t v) {
    GsState& s = S();
    int psm = d.tpsm;
    if (psm == T8 || psm == T4 || psm == T8H || psm == T4HL || psm == T4HH) {
        std::uint32_t idx = v;
        bool four = psm == T4 || psm == T4HL || psm == T4HH;
        if (d.cpsm == CT32 || d.cpsm == CT24) {
            std::uint32_t e = four ? ((d.csa & 15) * 16 + idx) : idx;
            e &= 255;
            v = s.clut[e] | (std::uint32_t(s.clut[e + 256]) << 16);
            psm = d.cpsm == CT24 ? CT24 : CT32;
            if (psm == CT24) v &= 0xFFFFFF;
        } else {
            std::uint32_t e = four ? (d.csa * 16 + idx) : idx;
            v = s.clut[e & 511];
            psm = CT16;
        }
    }
    Colour c;
    if (Is16(psm)) {
        c = {int((v & 0x1F) << 3), int(((v >> 5) & 0x1F) << 3), int(((v >> 10) & 0x1F) << 3), 0};
        if (v & 0x8000) c.a = d.ta1;
        else c.a = (d.aem && (v & 0x7FFF) == 0) ? 0 : d.ta0;
    } else if (psm == CT24) {
        c = {int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF), 0};
        c.a = (d.aem && (v & 0xFFFFFF) == 0) ? 0 : d.ta0;
    } else {
        c = {int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF), int(v >> 24)};
    }
    return c;
}

int Wrap(int c, int size, int mode, int mn, int mx) {
    switch (mode) {
    case 0: return c & (size - 1);
    case 1: return c < 0 ? 0 : (c >= size ? size - 1 : c);
    case 2: return c < mn ? mn : (c > mx ? mx : c);
    default: return (c & mn) | mx;
    }
}

// Samples level `lv` at u, v in 1/16 texels of level 0.
Colour SampleLevel(const DrawState& d, int lv, int u, int v, bool linear) {
    int tw = std::max(d.tw - lv, 0), th = std::max(d.th - lv, 0);
    int w = 1 << tw, h = 1 << th;
    u >>= lv;
    v >>= lv;
    int mnu = d.minu >> (d.wms == 2 ? lv : 0), mxu = d.maxu >> (d.wms == 2 ? lv : 0);
    int mnv = d.minv >> (d.wmt == 2 ? lv : 0), mxv = d.maxv >> (d.wmt == 2 ? lv : 0);
    if (!linear) {
        int x = Wrap(u >> 4, w, d.wms, mnu, mxu), y = Wrap(v >> 4, h, d.wmt, mnv, mxv);
        return Texel(d, lv, x, y);
    }
    int uu = u - 8, vv = v - 8;
    int x0 = uu >> 4, y0 = vv >> 4;
    int fu = uu & 15, fv = vv & 15;
    int xa = Wrap(x0, w, d.wms, mnu, mxu), xb = Wrap(x0 + 1, w, d.wms, mnu, mxu);
    int ya = Wrap(y0, h, d.wmt, mnv, mxv), yb = Wrap(y0 + 1, h, d.wmt, mnv, mxv);
    Colour c00 = Texel(d, lv, xa, ya), c10 = Texel(d, lv, xb, ya), c01 = Texel(d, lv, xa, yb), c11 = Texel(d, lv, xb, yb);
    auto mix = [&](int a, int b, int c, int e) {
        return ((a * (16 - fu) + b * fu) * (16 - fv) + (c * (16 - fu) + e * fu) * fv) >> 8;
    };
    return {mix(c00.r, c10.r, c01.r, c11.r), mix(c00.g, c10.g, c01.g, c11.g), mix(c00.b, c10.b, c01.b, c11.b),
            mix(c00.a, c10.a, c01.a, c11.a)};
}

// The texture function: the texel (t0-t3 = R, G, B, A) combined with the
// fragment's colour by TFX (modulate, decal, highlight, highlight 2), the
// alpha taken from the texture only when TCC asks.
inline void TextureFunction(const DrawState& d, int t0, int t1, int t2, int t3, int& r, int& g, int& b, int& a) {
    switch (d.tfx) {
    case 0:
        r = std::min((t0 * r) >> 7, 255);
        g = std::min((t1 * g) >> 7, 255);
        b = std::min((t2 * b) >> 7, 255);
        a = d.tcc ? std::min((t3 * a) >> 7, 255) : a;
        break;
    case 1:
        r = t0; g = t1; b = t2;
        a = d.tcc ? t3 : a;
        break;
    default:
        r = std::min(((t0 * r) >> 7) + a, 255);
        g = std::min(((t1 * g) >> 7) + a, 255);
        b = std::min(((t2 * b) >> 7) + a, 255);
        a = d.tcc ? (d.tfx == 2 ? std::min(t3 + a, 255) : t3) : a;
        break;
    }
}

Colour Sample(const DrawState& d, int u, int v, float q) {
    if (d.mxl == 0 && (d.mmag == 1) == (d.mmin == 1 || d.mmin == 4 || d.mmin == 5))
        return SampleLevel(d, 0, u, v, d.mmag == 1); // one level, one filter: no LOD needed
    float lod;
    if (d.lcm) lod = d.k;
    else lod = std::log2(1.0f / std::fabs(q == 0 ? 1e-30f : q)) * float(1 << d.l) + d.k;
    if (!(lod == lod)) lod = 0; // a NaN Q: magnified, as a Q of 1 would be
    if (lod <= 0 || d.mxl == 0) {
        bool linear = lod <= 0 ? d.mmag == 1 : (d.mmin == 1 || d.mmin == 4 || d.mmin == 5);
        return SampleLevel(d, 0, u, v, linear);
    }
    int filt = d.mmin;
    if (filt <= 1) return SampleLevel(d, 0, u, v, filt == 1);
    bool linearTex = filt == 4 || filt == 5;
    bool linearMip = filt == 3 || filt == 5;
    if (lod > d.mxl) lod = float(d.mxl);
    if (!linearMip) {
        int lv = std::min(int(lod + 0.5f), d.mxl);
        return SampleLevel(d, lv, u, v, linearTex);
    }
    int l0 = int(lod), l1 = std::min(l0 + 1, d.mxl);
    int fw = int((lod - float(l0)) * 16.0f);
    Colour a = SampleLevel(d, l0, u, v, linearTex), b = SampleLevel(d, l1, u, v, linearTex);
    return {(a.r * (16 - fw) + b.r * fw) >> 4, (a.g * (16 - fw) + b.g * fw) >> 4, (a.b * (16 - fw) + b.b * fw) >> 4,
            (a.a * (16 - fw) + b.a * fw) >> 4};
}

bool AlphaPass(const DrawState& d, int a) {
    switch (d.atst) {
    case 0: return false;
    case 1: return true;
    case 2: return a < d.aref;
    case 3: return a <= d.aref;
    case 4: return a == d.aref;
    case 5: return a >= d.aref;
    case 6: return a > d.aref;
    default: return a != d.aref;
    }
}


// The fixed-point conversion of a texture coordinate: values past the range
// saturate (an S or T over a Q of 0 is infinite) and NaN reads as 0. The
// range reaches far past any texture (2^26 texels) and leaves room for the
// sampler's offsets (half a texel back, one texel on).
inline int SaturateCoord(float v) {
    constexpr float kMax = 1073741823.0f; // 2^30 - 1: rounds to 2^30 as a float
    if (!(v == v)) return 0;
    if (v >= kMax) return (1 << 30) - 1;
    if (v <= -kMax) return -(1 << 30);
    return int(v);
}

// A texture coordinate in sixteenths of a texel: UV as given, or S (T)
// over Q scaled to the texture's width (height).
inline int TexAxis(bool fst, int uv, float st, float q, int log2size) {
    if (fst) return uv;
    float qq = q == 0 ? 1e-30f : q;
    return SaturateCoord(std::floor(st / qq * float(1 << log2size) * 16.0f));
}

// Shades, tests, blends and writes one pixel.
[[gnu::always_inline]] inline void Plot(const DrawState& d, int x, int y, const Frag& f) {
    if (x < d.sx0 || x > d.sx1 || y < d.sy0 || y > d.sy1) return;
    const std::uint32_t fz = f.z > d.zmax ? d.zmax : f.z;
    if (d.simple) {
        if (d.ztst >= 2) {
            std::uint32_t old = ReadL(*d.zl, d.zpsm, d.zbp, d.fbw, x, y);
            if (d.ztst == 2 ? fz < old : fz <= old) return;
        } else if (d.ztst == 0) {
            return;
        }
        if (!d.zmsk) WriteL(*d.zl, d.zpsm, d.zbp, d.fbw, x, y, fz);
        int a = d.fba ? (f.a | 0x80) : f.a;
        WriteL(*d.fl, CT32, d.fbp, d.fbw, x, y,
               std::uint32_t(f.r) | std::uint32_t(f.g) << 8 | std::uint32_t(f.b) << 16 | std::uint32_t(a) << 24);
        ++tCounts.pixels;
        ++tCounts.plain;
        return;
    }
    // Depth test.
    bool writeZ = !d.zmsk;
    if (d.zte) {
        switch (d.ztst) {
        case 0: return;
        case 1: break;
        default: {
            std::uint32_t old = ReadL(*d.zl, d.zpsm, d.zbp, d.fbw, x, y);
            if (d.ztst == 2 ? fz < old : fz <= old) return;
        }
        }
    }
    // Texture.
    int r = f.r, g = f.g, b = f.b, a = f.a;
    if (d.tme) {
        int u, v;
        float q = f.q;
        u = TexAxis(d.fst, f.u, f.s, q, d.tw);
        v = TexAxis(d.fst, f.v, f.t, q, d.th);
        Colour t = Sample(d, u, v, q);
        TextureFunction(d, t.r, t.g, t.b, t.a, r, g, b, a);
    }
    if (d.fge) {
        r = (f.fog * r + (255 - f.fog) * d.fogR) >> 8;
        g = (f.fog * g + (255 - f.fog) * d.fogG) >> 8;
        b = (f.fog * b + (255 - f.fog) * d.fogB) >> 8;
    }
    // Alpha test.
    bool writeFb = true, writeA = true;
    if (d.ate && !AlphaPass(d, a)) {
        switch (d.afail) {
        case 0: return;
        case 1: writeZ = false; break;
        case 2: writeFb = false; break;
        default: writeZ = false; writeA = false; break;
        }
    }
    if (writeZ) WriteL(*d.zl, d.zpsm, d.zbp, d.fbw, x, y, fz);
    if (!writeFb) return;
    std::uint32_t old = ReadL(*d.fl, d.fpsm, d.fbp, d.fbw, x, y);
    if (d.abe && (!d.pabe || (a & 0x80))) {
        Colour dc = Unpack(d.fpsm, old);
        int cs[3] = {r, g, b}, cd[3] = {dc.r, dc.g, dc.b};
        int cc = d.bc == 0 ? a : d.bc == 1 ? dc.a : d.fix;
        int out[3];
        for (int i = 0; i < 3; ++i) {
            int A = d.ba == 0 ? cs[i] : d.ba == 1 ? cd[i] : 0;
            int B = d.bb == 0 ? cs[i] : d.bb == 1 ? cd[i] : 0;
            int D = d.bd == 0 ? cs[i] : d.bd == 1 ? cd[i] : 0;
            out[i] = (((A - B) * cc) >> 7) + D;
        }
        r = out[0]; g = out[1]; b = out[2];
    }
    bool is16 = Is16(d.fpsm);
    if (d.dither && is16) {
        int dv = d.dm[y & 3][x & 3];
        r += dv; g += dv; b += dv;
    }
    if (d.clampCol) {
        r = std::clamp(r, 0, 255); g = std::clamp(g, 0, 255); b = std::clamp(b, 0, 255);
    } else {
        r &= 0xFF; g &= 0xFF; b &= 0xFF;
    }
    if (d.fba) a |= 0x80;
    std::uint32_t v;
    std::uint32_t mask = d.fbmsk;
    if (is16) {
        v = std::uint32_t(r >> 3) | (std::uint32_t(g >> 3) << 5) | (std::uint32_t(b >> 3) << 10) | ((a & 0x80) ? 0x8000u : 0u);
        mask = ((mask >> 3) & 0x1F) | (((mask >> 11) & 0x1F) << 5) | (((mask >> 19) & 0x1F) << 10) | (((mask >> 31) & 1) << 15);
        if (!writeA) mask |= 0x8000;
    } else {
        v = std::uint32_t(r) | (std::uint32_t(g) << 8) | (std::uint32_t(b) << 16) | (std::uint32_t(a & 0xFF) << 24);
        if (!writeA) mask |= 0xFF000000u;
        if (d.fpsm == CT24) mask |= 0xFF000000u;
    }
    v = (v & ~mask) | (old & mask);
    WriteL(*d.fl, d.fpsm, d.fbp, d.fbw, x, y, v);
    ++tCounts.pixels;
    ++tCounts.plain;
}

} // namespace

void DrawPoint(const DrawState& d, int x, int y, const Frag& f) { Plot(d, x, y, f); }
Colour TexelOf(const DrawState& d, int x, int y) { return Texel(d, 0, x, y); }
void TexFunction(const DrawState& d, const Colour& t, int& r, int& g, int& b, int& a) {
    TextureFunction(d, t.r, t.g, t.b, t.a, r, g, b, a);
}
int TexCoord(bool fst, int uv, float st, float q, int log2size) { return TexAxis(fst, uv, st, q, log2size); }
int WrapTexel(int c, int size, int mode, int mn, int mx) { return Wrap(c, size, mode, mn, mx); }
bool AlphaTestPasses(const DrawState& d, int a) { return AlphaPass(d, a); }

namespace {

// Attribute planes over a triangle, evaluated at pixel centres.
struct Plane {
    double a0, dx, dy;
    double At(double x, double y) const { return a0 + dx * x + dy * y; }
};

Plane MakePlane(const Vertex* v[3], double a, double b, double c, double det) {
    // Vertices in pixels, attribute values a, b, c at them.
    double x0 = v[0]->x / 16.0, y0 = v[0]->y / 16.0, x1 = v[1]->x / 16.0, y1 = v[1]->y / 16.0, x2 = v[2]->x / 16.0,
           y2 = v[2]->y / 16.0;
    double dx = ((b - a) * (y2 - y0) - (c - a) * (y1 - y0)) / det;
    double dy = ((c - a) * (x1 - x0) - (b - a) * (x2 - x0)) / det;
    return {a - dx * x0 - dy * y0, dx, dy};
}


// A 16-, 24- or 32-bit value of format psm at byte address a of memory m.
inline std::uint32_t LoadAt(const std::uint8_t* m, int psm, std::uint32_t a) {
    if (psm == Z16 || psm == Z16S || psm == CT16 || psm == CT16S) {
        std::uint16_t h;
        std::memcpy(&h, m + a, 2);
        return h;
    }
    std::uint32_t v;
    std::memcpy(&v, m + a, 4);
    return (psm == Z24 || psm == CT24) ? (v & 0xFFFFFF) : v;
}

inline void StoreAt(std::uint8_t* m, int psm, std::uint32_t a, std::uint32_t v) {
    if (psm == Z16 || psm == Z16S || psm == CT16 || psm == CT16S) {
        std::uint16_t h = static_cast<std::uint16_t>(v);
        std::memcpy(m + a, &h, 2);
    } else if (psm == Z24 || psm == CT24) {
        m[a] = v & 0xFF;
        m[a + 1] = (v >> 8) & 0xFF;
        m[a + 2] = (v >> 16) & 0xFF;
    } else {
        std::memcpy(m + a, &v, 4);
    }
}

// The pixels of SpanSimple for one colour mode (0 flat, 1 stepped inside
// 0-255, 2 stepped with clamping) and depth size in bytes. Returns the
// pixels written.
template <int Mode, int ZBytes>
std::uint64_t SpanSimpleLoop(const DrawState& d, const RowCursor& fc, const RowCursor& zc, int xl, int xr,
                             std::int64_t zf, std::int64_t zdf, std::uint32_t flatv, std::int64_t* c,
                             const std::int64_t* cdx) {
    std::uint8_t* m = S().vram;
    const std::int64_t zmaxf = std::int64_t(d.zmax) << 16;
    const std::uint32_t fbaBit = d.fba ? 0x80u : 0u;
    const int ztst = d.ztst;
    const bool zwrite = !d.zmsk;
    std::uint64_t n = 0;
    for (int x = xl; x <= xr; ++x, zf += zdf) {
        std::uint32_t zi = zf <= 0 ? 0u : zf >= zmaxf ? d.zmax : static_cast<std::uint32_t>(zf >> 16);
        std::uint32_t v = flatv;
        if constexpr (Mode == 1) {
            v = std::uint32_t(c[0] >> 16) | std::uint32_t(c[1] >> 16) << 8 | std::uint32_t(c[2] >> 16) << 16 |
                (std::uint32_t(c[3] >> 16) | fbaBit) << 24;
            for (int k = 0; k < 4; ++k) c[k] += cdx[k];
        } else if constexpr (Mode == 2) {
            auto ch = [](std::int64_t f) { return std::uint32_t(f < 0 ? 0 : f >= (255 << 16) ? 255 : f >> 16); };
            v = ch(c[0]) | ch(c[1]) << 8 | ch(c[2]) << 16 | (ch(c[3]) | fbaBit) << 24;
            for (int k = 0; k < 4; ++k) c[k] += cdx[k];
        }
        const std::uint32_t za = zc.At(x);
        if (ztst != 1) {
            if (ztst == 0) continue;
            std::uint32_t old = 0;
            std::memcpy(&old, m + za, ZBytes);
            if (ztst == 2 ? zi < old : zi <= old) continue;
        }
        if (zwrite) std::memcpy(m + za, &zi, ZBytes);
        std::memcpy(m + fc.At(x), &v, 4);
        ++n;
    }
    return n;
}

// The simple case (no texture, fog, blend, alpha test or mask; 32-bit
// frame) over a clipped span: colour flat or stepped per pixel.
void SpanSimple(const DrawState& d, int y, int xl, int xr, double z, double zdx, const Frag& flat, const double* col,
                const double* coldx) {
    RowCursor fc(*d.fl, d.fbp, d.fbw, y), zc(*d.zl, d.zbp, d.fbw, y);
    // Colours step in 16.16 fixed point along the span.
    std::int64_t c[4] = {0, 0, 0, 0}, cdx[4] = {0, 0, 0, 0};
    if (col)
        for (int k = 0; k < 4; ++k) {
            c[k] = static_cast<std::int64_t>(std::floor(col[k] * 65536.0));
            cdx[k] = static_cast<std::int64_t>(std::floor(coldx[k] * 65536.0));
        }
    std::uint32_t flatv = std::uint32_t(flat.r) | std::uint32_t(flat.g) << 8 | std::uint32_t(flat.b) << 16 |
                          std::uint32_t(d.fba ? (flat.a | 0x80) : flat.a) << 24;
    std::uint64_t n = 0;
    // A flat colour with no depth work (the test always passes, the depth is
    // not written) fills the row: eight pixels from a multiple of 8 lie in
    // four pairs, 16 bytes apart, where the layout has units of pairs.
    if (!col && d.ztst == 1 && d.zmsk) {
        std::uint8_t* m = S().vram;
        const std::uint64_t pair = std::uint64_t(flatv) | std::uint64_t(flatv) << 32;
        for (int x = xl; x <= xr;) {
            const std::uint32_t ux = static_cast<std::uint32_t>(x) & 2047;
            if (d.fl->pairs32 && (ux & 7) == 0 && x + 7 <= xr && ux + 8 <= 2048) {
                std::uint8_t* dst = m + fc.At(x);
                for (int k = 0; k < 4; ++k) std::memcpy(dst + 16 * k, &pair, 8);
                x += 8;
            } else {
                std::memcpy(m + fc.At(x), &flatv, 4);
                ++x;
            }
        }
        tCounts.pixels += static_cast<std::uint64_t>(xr - xl + 1);
        return;
    }
    // Colours that stay inside 0-255 along the whole span need no clamp.
    bool inRange = true;
    if (col)
        for (int k = 0; k < 4; ++k) {
            std::int64_t last = c[k] + cdx[k] * (xr - xl);
            if (c[k] < 0 || last < 0 || c[k] >= (256 << 16) || last >= (256 << 16)) inRange = false;
        }
    // Depth steps in 16.16 fixed point too (depths reach 2^32).
    std::int64_t zf = static_cast<std::int64_t>(std::floor(std::clamp(z, -1.0, 4294967296.0) * 65536.0));
    std::int64_t zdf = static_cast<std::int64_t>(std::floor(std::clamp(zdx, -4294967296.0, 4294967296.0) * 65536.0));
    const int mode = !col ? 0 : inRange ? 1 : 2;
    const int zbytes = Is16(d.zpsm) ? 2 : (d.zpsm == Z24) ? 3 : 4;
    auto run = [&](auto modeC, auto zbytesC) {
        n = SpanSimpleLoop<decltype(modeC)::value, decltype(zbytesC)::value>(d, fc, zc, xl, xr, zf, zdf, flatv, c, cdx);
    };
    using M0 = std::integral_constant<int, 0>;
    using M1 = std::integral_constant<int, 1>;
    using M2 = std::integral_constant<int, 2>;
    using Z2 = std::integral_constant<int, 2>;
    using Z3 = std::integral_constant<int, 3>;
    using Z4 = std::integral_constant<int, 4>;
    switch (mode * 3 + (zbytes - 2)) {
    case 0: run(M0{}, Z2{}); break;
    case 1: run(M0{}, Z3{}); break;
    case 2: run(M0{}, Z4{}); break;
    case 3: run(M1{}, Z2{}); break;
    case 4: run(M1{}, Z3{}); break;
    case 5: run(M1{}, Z4{}); break;
    case 6: run(M2{}, Z2{}); break;
    case 7: run(M2{}, Z3{}); break;
    default: run(M2{}, Z4{}); break;
    }
    tCounts.pixels += n;
}

// Texel fetches of a one-level 32-bit texture with repeat or clamp, through
// the split (column part + row part) form of its layout.
struct TexFetch : TexAddressing {
    using TexAddressing::TexAddressing;
    int WrapU(int x) const { return clampU ? (x < 0 ? 0 : x >= w ? w - 1 : x) : (x & (w - 1)); }
    int WrapV(int y) const { return clampV ? (y < 0 ? 0 : y >= h ? h - 1 : y) : (y & (h - 1)); }
    // The address part of texel row y (wrapped).
    std::uint32_t Row(int y) const {
        return base + (static_cast<std::uint32_t>(y) >> phShift) * pprBytes + rowOff[y & phMask];
    }
    std::uint32_t Load(std::uint32_t row, int x) const {
        std::uint32_t v;
        std::memcpy(&v, vram + ((row + colPart[x]) & (kVramBytes - 1)), 4);
        return v;
    }
    [[gnu::always_inline]] std::uint32_t Nearest(int u, int v) const { return Load(Row(WrapV(v >> 4)), WrapU(u >> 4)); }
    [[gnu::always_inline]] std::uint32_t Bilinear(int u, int v) const {
        int uu = u - 8, vv = v - 8, x0 = uu >> 4, y0 = vv >> 4;
        int xa = WrapU(x0), xb = WrapU(x0 + 1);
        std::uint32_t ra = Row(WrapV(y0)), rb = Row(WrapV(y0 + 1));
        return Mix(Load(ra, xa), Load(ra, xb), Load(rb, xa), Load(rb, xb), uu & 15, vv & 15);
    }
    // The four texels weighted in sixteenths, per byte: sums stay below 2^16,
    // so 16-bit lanes hold them exactly.
    [[gnu::always_inline]] static std::uint32_t Mix(std::uint32_t c00, std::uint32_t c10, std::uint32_t c01, std::uint32_t c11, int fu, int fv) {
        const __m128i zero = _mm_setzero_si128();
        auto lanes = [&](std::uint32_t c) { return _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(c)), zero); };
        auto wt = [](int w) { return _mm_set1_epi16(static_cast<short>(w)); };
        __m128i sum = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(lanes(c00), wt((16 - fu) * (16 - fv))),
                                                  _mm_mullo_epi16(lanes(c10), wt(fu * (16 - fv)))),
                                    _mm_add_epi16(_mm_mullo_epi16(lanes(c01), wt((16 - fu) * fv)),
                                                  _mm_mullo_epi16(lanes(c11), wt(fu * fv))));
        sum = _mm_srli_epi16(sum, 8);
        return static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(sum, sum)));
    }
};

// A colour as one word: R, G, B, A in bytes 0-3 (every channel 0-255).
[[gnu::always_inline]] inline std::uint32_t PackColour(const Colour& c) {
    return std::uint32_t(c.r) | std::uint32_t(c.g) << 8 | std::uint32_t(c.b) << 16 | std::uint32_t(c.a) << 24;
}

// Texel addresses of one level of a texture in any format, as ByteAddr
// gives them, with the part of a texel row (its first page's block and its
// in-page offsets) resolved once per row.
struct LevelAddr {
    const std::uint32_t* off;
    std::uint32_t bp, ppr, mask;
    int pwShift, pwMask, phShift, phMask, unitShift;
    struct Row {
        std::uint32_t base; // block of the row's first page
        const std::uint32_t* off;
    };
    LevelAddr(const Layout& L, std::uint32_t tbp, std::uint32_t tbw) {
        off = L.off.data();
        bp = tbp;
        ppr = std::max<std::uint32_t>((tbw * 64) >> L.pwShift, 1);
        pwShift = L.pwShift;
        pwMask = L.pw - 1;
        phShift = L.phShift;
        phMask = L.ph - 1;
        const bool four = L.kind == Kind::Bits4;
        unitShift = four ? 9 : 8; // a block's size in address units (nibbles for 4-bit)
        mask = four ? kVramBytes * 2 - 1 : kVramBytes - 1;
    }
    Row RowOf(int y) const {
        const std::uint32_t uy = static_cast<std::uint32_t>(y) & 2047;
        return {bp + (uy >> phShift) * ppr * 32, off + (std::size_t(uy & phMask) << pwShift)};
    }
    std::uint32_t At(const Row& r, int x) const {
        const std::uint32_t ux = static_cast<std::uint32_t>(x) & 2047;
        return (((r.base + (ux >> pwShift) * 32) << unitShift) + r.off[ux & pwMask]) & mask;
    }
};

bool Indexed(int psm) { return psm == T8 || psm == T4 || psm == T8H || psm == T4HL || psm == T4HH; }

// Every index of an indexed texture decoded as DecodeTexel decodes it, one
// word each, for the CLUT, its format and the texture's alpha settings it
// was made from; remade only when one of them changes (one table a drawing
// thread, so band workers never share one).
const std::uint32_t* PaletteOf(const DrawState& d) {
    struct Palette {
        bool made = false;
        int cpsm = 0, csa = 0, ta0 = 0, ta1 = 0;
        bool aem = false, four = false;
        std::uint16_t clut[512] = {};
        std::uint32_t word[256] = {};
    };
    thread_local Palette p;
    const GsState& s = S();
    const bool four = d.tpsm == T4 || d.tpsm == T4HL || d.tpsm == T4HH;
    if (!p.made || p.cpsm != d.cpsm || p.csa != d.csa || p.ta0 != d.ta0 || p.ta1 != d.ta1 || p.aem != d.aem ||
        p.four != four || std::memcmp(p.clut, s.clut, sizeof p.clut) != 0) {
        p.made = true;
        p.cpsm = d.cpsm;
        p.csa = d.csa;
        p.ta0 = d.ta0;
        p.ta1 = d.ta1;
        p.aem = d.aem;
        p.four = four;
        std::memcpy(p.clut, s.clut, sizeof p.clut);
        for (std::uint32_t i = 0; i < 256; ++i) p.word[i] = PackColour(DecodeTexel(d, i));
    }
    return p.word;
}

// Texel fetches of a one-level texture of any format with repeat or clamp:
// raw bits read at their layout's address and decoded as DecodeTexel does
// (indexed formats through PaletteOf's table), as one word. The same
// interface as TexFetch.
struct LevelFetch {
    const DrawState* d;
    std::uint8_t* vram;
    const std::uint32_t* palette; // indexed formats, else null
    LevelAddr la;
    int psm, w, h;
    bool clampU, clampV;
    explicit LevelFetch(const DrawState& ds)
        : d(&ds), vram(S().vram), palette(Indexed(ds.tpsm) ? PaletteOf(ds) : nullptr),
          la(*ds.tl, ds.tbp[0], ds.tbw[0]), psm(ds.tpsm), w(1 << ds.tw), h(1 << ds.th), clampU(ds.wms == 1),
          clampV(ds.wmt == 1) {}
    int WrapU(int x) const { return clampU ? (x < 0 ? 0 : x >= w ? w - 1 : x) : (x & (w - 1)); }
    int WrapV(int y) const { return clampV ? (y < 0 ? 0 : y >= h ? h - 1 : y) : (y & (h - 1)); }
    [[gnu::always_inline]] std::uint32_t Load(const LevelAddr::Row& r, int x) const {
        const std::uint32_t a = la.At(r, x);
        if (psm == T8) return palette[vram[a]];
        if (palette) return palette[ReadAt(vram, psm, a)];
        return PackColour(DecodeTexel(*d, ReadAt(vram, psm, a)));
    }
    [[gnu::always_inline]] std::uint32_t Nearest(int u, int v) const {
        return Load(la.RowOf(WrapV(v >> 4)), WrapU(u >> 4));
    }
    [[gnu::always_inline]] std::uint32_t Bilinear(int u, int v) const {
        int uu = u - 8, vv = v - 8, x0 = uu >> 4, y0 = vv >> 4;
        int xa = WrapU(x0), xb = WrapU(x0 + 1);
        const LevelAddr::Row ra = la.RowOf(WrapV(y0)), rb = la.RowOf(WrapV(y0 + 1));
        return TexFetch::Mix(Load(ra, xa), Load(ra, xb), Load(rb, xa), Load(rb, xb), uu & 15, vv & 15);
    }
};

// The rest of one textured pixel (see DrawState::texFast) once its texel is
// known: depth test, texture function, alpha test, blend, write. `fetch`
// gives the filtered texel and runs only for pixels that pass the depth
// test. Returns whether the frame pixel was written.
template <bool Tex = true, class Fetch>
[[gnu::always_inline]] inline bool ShadeTex(const DrawState& d, std::uint8_t* m, std::uint32_t fa, std::uint32_t za,
                                            std::uint32_t fz, int r, int g, int b, int a, Fetch fetch) {
    if (d.ztst != 1) {
        if (d.ztst == 0) return false;
        std::uint32_t old = LoadAt(m, d.zpsm, za);
        if (d.ztst == 2 ? fz < old : fz <= old) return false;
    }
    if constexpr (Tex) {
        std::uint32_t tx = fetch();
        int t0 = int(tx & 0xFF), t1 = int((tx >> 8) & 0xFF), t2 = int((tx >> 16) & 0xFF), t3 = int(tx >> 24);
        TextureFunction(d, t0, t1, t2, t3, r, g, b, a);
    }
    bool writeZ = !d.zmsk, writeA = true;
    if (d.ate && !AlphaPass(d, a)) {
        switch (d.afail) {
        case 0: return false;
        case 1: writeZ = false; break;
        case 2:
            if (writeZ) StoreAt(m, d.zpsm, za, fz);
            return false;
        default: writeZ = false; writeA = false; break;
        }
    }
    if (writeZ) StoreAt(m, d.zpsm, za, fz);
    std::uint32_t old = 0;
    bool blend = d.abe && (!d.pabe || (a & 0x80));
    if (blend || !writeA) std::memcpy(&old, m + fa, 4);
    std::uint32_t rgb;
    if (blend) {
        // ((A - B) x C >> 7) + D on the three channels in 16-bit lanes: the
        // products need 17 bits, so their halves are joined into 32 bits.
        const __m128i zero = _mm_setzero_si128();
        const __m128i cs = _mm_setr_epi16(static_cast<short>(r), static_cast<short>(g), static_cast<short>(b), 0, 0, 0, 0, 0);
        const __m128i cd = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(old & 0x00FFFFFFu)), zero);
        auto pick = [&](int sel) { return sel == 0 ? cs : sel == 1 ? cd : zero; };
        const short cc = static_cast<short>(d.bc == 0 ? a : d.bc == 1 ? int(old >> 24) : d.fix);
        const __m128i diff = _mm_sub_epi16(pick(d.ba), pick(d.bb)), c16 = _mm_set1_epi16(cc);
        __m128i prod = _mm_unpacklo_epi16(_mm_mullo_epi16(diff, c16), _mm_mulhi_epi16(diff, c16));
        __m128i o = _mm_add_epi32(_mm_srai_epi32(prod, 7), _mm_unpacklo_epi16(pick(d.bd), zero));
        if (!d.clampCol) o = _mm_and_si128(o, _mm_set1_epi32(0xFF));
        o = _mm_packs_epi32(o, o); // the sums fit 16 bits: saturation then clamps to 0-255 below
        rgb = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(o, o))) & 0x00FFFFFFu;
    } else {
        rgb = std::uint32_t(r) | std::uint32_t(g) << 8 | std::uint32_t(b) << 16;
    }
    if (d.fba) a |= 0x80;
    std::uint32_t v = rgb | std::uint32_t(a & 0xFF) << 24;
    if (!writeA) v = (v & 0x00FFFFFFu) | (old & 0xFF000000u);
    std::memcpy(m + fa, &v, 4);
    return true;
}

// The fetch of an untextured span (SpanTex without texels): no texture
// function, the fragment's colour as it is.
struct NoFetch {
    std::uint8_t* vram;
    std::uint32_t Nearest(int, int) const { return 0; }
    std::uint32_t Bilinear(int, int) const { return 0; }
};

// One axis of PerspectiveCoords8.
[[gnu::target("avx2"), gnu::always_inline]] inline void PerspectiveAxis8(const float* st, __m256 qq, int log2size,
                                                                          int* out) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), Axis8(_mm256_loadu_ps(st), qq, log2size));
}

// TexAxis of S over Q and of T over Q for eight pixels at once: the same
// float operations in the same order (divide, scale by the size, by 16,
// floor), then SaturateCoord's limits, so every lane equals the scalar one.
[[gnu::target("avx2")]] void PerspectiveCoords8(const float* s, const float* t, const float* q, int tw, int th, int* u,
                                                int* v) {
    const __m256 qv = _mm256_loadu_ps(q);
    const __m256 qq =
        _mm256_blendv_ps(qv, _mm256_set1_ps(1e-30f), _mm256_cmp_ps(qv, _mm256_setzero_ps(), _CMP_EQ_OQ));
    PerspectiveAxis8(s, qq, tw, u);
    PerspectiveAxis8(t, qq, th, v);
}

// A textured triangle span (see DrawState::texFast and texSpan). Depth,
// colour and UV step in 16.16 fixed point, S, T, Q in floating point, as in
// the per-pixel path. Perspective coordinates are worked out eight pixels
// at a time (with AVX2 where the processor has it). Returns the frame
// pixels written.
template <bool Linear, bool Gouraud, bool Fst, class Fetch>
std::uint64_t SpanTex(const DrawState& dIn, const Fetch& tfIn, const RowCursor& fcIn, const RowCursor& zcIn, int xl,
                      int xr, const Frag& flat, const TexSpanStart& st) {
    // Local copies: pixel stores cannot touch them, so their fields stay in
    // registers across the loop.
    const DrawState d = dIn;
    Fetch tf = tfIn;
    if constexpr (std::is_same_v<Fetch, LevelFetch>) tf.d = &d;
    const RowCursor fc = fcIn, zc = zcIn;
    auto fix = [](double v) {
        return static_cast<std::int64_t>(std::floor(std::clamp(v, -1099511627776.0, 1099511627776.0) * 65536.0));
    };
    auto ch = [](std::int64_t v) { return v < 0 ? 0 : v >= (255 << 16) ? 255 : int(v >> 16); };
    std::int64_t zf = fix(st.z), zdf = fix(st.zdx);
    std::int64_t cf[4], cdf[4];
    for (int k = 0; k < 4; ++k) {
        cf[k] = fix(st.col[k]);
        cdf[k] = fix(st.coldx[k]);
    }
    std::int64_t uf = fix(st.u), vf = fix(st.v), udf = fix(st.udx), vdf = fix(st.vdx);
    double ss = st.s, tt = st.t, qq = st.q;
    constexpr bool Tex = !std::is_same_v<Fetch, NoFetch>;
    const bool avx2 = Tex && !Fst && UseAvx2();
    std::uint64_t written = 0;
    int r = flat.r, g = flat.g, b = flat.b, a = flat.a;
    for (int cx = xl; cx <= xr; cx += 8) {
        const int cn = std::min(8, xr - cx + 1);
        alignas(32) int us[8], vs[8];
        if constexpr (Tex && !Fst) {
            alignas(32) float fs[8] = {}, ft[8] = {}, fq[8] = {};
            for (int k = 0; k < cn; ++k) {
                fs[k] = float(ss);
                ft[k] = float(tt);
                fq[k] = float(qq);
                ss += st.sdx; tt += st.tdx; qq += st.qdx;
            }
            if (avx2) PerspectiveCoords8(fs, ft, fq, d.tw, d.th, us, vs);
            else
                for (int k = 0; k < cn; ++k) {
                    us[k] = TexAxis(false, 0, fs[k], fq[k], d.tw);
                    vs[k] = TexAxis(false, 0, ft[k], fq[k], d.th);
                }
        }
        for (int k = 0; k < cn; ++k) {
            const int px = cx + k;
            std::uint32_t z = zf <= 0 ? 0u : zf >= (std::int64_t(0xFFFFFFFF) << 16) ? 0xFFFFFFFFu : static_cast<std::uint32_t>(zf >> 16);
            zf += zdf;
            if (z > d.zmax) z = d.zmax;
            if constexpr (Gouraud) {
                r = ch(cf[0]);
                g = ch(cf[1]);
                b = ch(cf[2]);
                a = ch(cf[3]);
                for (int j = 0; j < 4; ++j) cf[j] += cdf[j];
            }
            int u, v;
            if constexpr (Fst) {
                u = static_cast<int>(uf >> 16);
                v = static_cast<int>(vf >> 16);
                uf += udf;
                vf += vdf;
            } else {
                u = us[k];
                v = vs[k];
            }
            written += ShadeTex<Tex>(
                d, tf.vram, fc.At(px), zc.At(px), z, r, g, b, a,
                [&] { return Linear ? tf.Bilinear(u, v) : tf.Nearest(u, v); });
        }
    }
    return written;
}

// ---- the general span path ----------------------------------------------------
// Any frame format of 32, 24 or 16 bits, any blend, dither, mask, alpha test
// and fog: the per-pixel path's own steps, with the frame and depth addresses
// of a row resolved once (RowCursor) and the frame's format fixed at compile
// time. Kind: 0 for 32-bit frames, 1 for 24-bit, 2 for 16-bit.

// The frame's kind for the general span path; -1 where it has none.
int FrameKind(int fpsm) {
    switch (fpsm) {
    case CT32: case Z32: return 0;
    case CT24: case Z24: return 1;
    case CT16: case CT16S: case Z16: case Z16S: return 2;
    default: return -1;
    }
}

// One pixel from its depth test on, as Plot does it, at frame address fa and
// depth address za. `texel()` gives the sampled texel (called only when
// texturing and the depth test passes). Returns whether the frame was written.
template <int Kind, class TexelFn>
[[gnu::always_inline]] inline bool ShadeAt(const DrawState& d, std::uint8_t* m, std::uint32_t fa, std::uint32_t za,
                                           int x, int y, std::uint32_t fz, int r, int g, int b, int a, int fog,
                                           TexelFn texel) {
    constexpr int FPsm = Kind == 0 ? CT32 : Kind == 1 ? CT24 : CT16;
    bool writeZ = !d.zmsk;
    if (d.zte) {
        switch (d.ztst) {
        case 0: return false;
        case 1: break;
        default: {
            std::uint32_t old = ReadAt(m, d.zpsm, za);
            if (d.ztst == 2 ? fz < old : fz <= old) return false;
        }
        }
    }
    if (d.tme) {
        Colour t = texel();
        TextureFunction(d, t.r, t.g, t.b, t.a, r, g, b, a);
    }
    if (d.fge) {
        r = (fog * r + (255 - fog) * d.fogR) >> 8;
        g = (fog * g + (255 - fog) * d.fogG) >> 8;
        b = (fog * b + (255 - fog) * d.fogB) >> 8;
    }
    bool writeFb = true, writeA = true;
    if (d.ate && !AlphaPass(d, a)) {
        switch (d.afail) {
        case 0: return false;
        case 1: writeZ = false; break;
        case 2: writeFb = false; break;
        default: writeZ = false; writeA = false; break;
        }
    }
    if (writeZ) WriteAt(m, d.zpsm, za, fz);
    if (!writeFb) return false;
    std::uint32_t old = ReadAt(m, FPsm, fa);
    if (d.abe && (!d.pabe || (a & 0x80))) {
        Colour dc = Unpack(FPsm, old);
        int cs[3] = {r, g, b}, cd[3] = {dc.r, dc.g, dc.b};
        int cc = d.bc == 0 ? a : d.bc == 1 ? dc.a : d.fix;
        int out[3];
        for (int i = 0; i < 3; ++i) {
            int A = d.ba == 0 ? cs[i] : d.ba == 1 ? cd[i] : 0;
            int B = d.bb == 0 ? cs[i] : d.bb == 1 ? cd[i] : 0;
            int D = d.bd == 0 ? cs[i] : d.bd == 1 ? cd[i] : 0;
            out[i] = (((A - B) * cc) >> 7) + D;
        }
        r = out[0]; g = out[1]; b = out[2];
    }
    if constexpr (Kind == 2) {
        if (d.dither) {
            int dv = d.dm[y & 3][x & 3];
            r += dv; g += dv; b += dv;
        }
    }
    if (d.clampCol) {
        r = std::clamp(r, 0, 255); g = std::clamp(g, 0, 255); b = std::clamp(b, 0, 255);
    } else {
        r &= 0xFF; g &= 0xFF; b &= 0xFF;
    }
    if (d.fba) a |= 0x80;
    std::uint32_t v;
    std::uint32_t mask = d.fbmsk;
    if constexpr (Kind == 2) {
        v = std::uint32_t(r >> 3) | (std::uint32_t(g >> 3) << 5) | (std::uint32_t(b >> 3) << 10) | ((a & 0x80) ? 0x8000u : 0u);
        mask = ((mask >> 3) & 0x1F) | (((mask >> 11) & 0x1F) << 5) | (((mask >> 19) & 0x1F) << 10) | (((mask >> 31) & 1) << 15);
        if (!writeA) mask |= 0x8000;
    } else {
        v = std::uint32_t(r) | (std::uint32_t(g) << 8) | (std::uint32_t(b) << 16) | (std::uint32_t(a & 0xFF) << 24);
        if (!writeA) mask |= 0xFF000000u;
        if (Kind == 1) mask |= 0xFF000000u;
    }
    v = (v & ~mask) | (old & mask);
    WriteAt(m, FPsm, fa, v);
    return true;
}

// Whether a primitive's texels come from one level with one filter (Sample's
// first case), so their coordinates can be worked out per row and column.
bool OneLevel(const DrawState& d) {
    return d.mxl == 0 && (d.mmag == 1) == (d.mmin == 1 || d.mmin == 4 || d.mmin == 5);
}

// Texel coordinates of level 0 along one axis, wrapped as SampleLevel wraps
// them: the nearest texel (a), or the two bilinear neighbours (a, b) and the
// weight of b in sixteenths.
struct AxisTexel {
    int a, b, frac;
};

inline AxisTexel AxisOf(int c, int log2size, int mode, int mn, int mx, bool linear) {
    const int size = 1 << log2size;
    if (!linear) {
        int a = Wrap(c >> 4, size, mode, mn, mx);
        return {a, a, 0};
    }
    int cc = c - 8, c0 = cc >> 4;
    return {Wrap(c0, size, mode, mn, mx), Wrap(c0 + 1, size, mode, mn, mx), cc & 15};
}

// Per-thread scratch arrays for a primitive's columns and rows (Slot tells
// apart the arrays of one type that a path uses at once): they keep their
// memory from one primitive to the next, so small primitives allocate nothing.
template <class T, int Slot>
T* Scratch(std::size_t n) {
    thread_local std::vector<T> v;
    if (v.size() < n) v.resize(n);
    return v.data();
}

// The column parts of an indexed texture's texel addresses for columns
// `cols`: each column's page step in address units (`tcb`) and its column
// in the page (`tci`), which a row's offsets index. Eight at a time where
// the processor has 32-byte integer vectors: small sprites work them out
// on every sprite.
template <class Index>
[[gnu::target("avx2")]] void ColumnPartsAvx2(const LevelAddr& la, const int* cols, std::size_t n, std::uint32_t* tcb,
                                             Index* tci, std::size_t& i) {
    static_assert(sizeof(Index) == 4, "the in-page columns are stored eight 32-bit lanes at a time");
    const __m256i wrap = _mm256_set1_epi32(2047), inPage = _mm256_set1_epi32(la.pwMask);
    const __m128i page = _mm_cvtsi32_si128(la.pwShift), unit = _mm_cvtsi32_si128(la.unitShift + 5);
    for (; i + 8 <= n; i += 8) {
        const __m256i ux = _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(cols + i)), wrap);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(tcb + i), _mm256_sll_epi32(_mm256_srl_epi32(ux, page), unit));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(tci + i), _mm256_and_si256(ux, inPage));
    }
}

// What ColumnParts's results depend on besides the columns: the layout's
// page width and address unit, as one word that is never 0.
inline std::uint32_t PartsKey(const LevelAddr& la) {
    return std::uint32_t(la.pwShift + 1) | std::uint32_t(la.pwMask) << 8 | std::uint32_t(la.unitShift) << 24;
}

template <class Index>
void ColumnParts(const LevelAddr& la, const int* cols, std::size_t n, std::uint32_t* tcb, Index* tci) {
    std::size_t i = 0;
    if (UseAvx2()) ColumnPartsAvx2(la, cols, n, tcb, tci, i);
    for (; i < n; ++i) {
        const std::uint32_t ux = static_cast<std::uint32_t>(cols[i]) & 2047;
        tcb[i] = ((ux >> la.pwShift) * 32) << la.unitShift;
        tci[i] = static_cast<Index>(ux & static_cast<std::uint32_t>(la.pwMask));
    }
}

// A sprite through the general span path: the per-pixel path's arithmetic
// for every coordinate (S, T per column and row), texels of one level fetched
// through precomputed columns and rows. Returns the frame pixels written.
template <int Kind>
std::uint64_t SpriteRows(const DrawState& dIn, const Frag& f, int px0, int px1, int py0, int py1, int xa, int ya,
                         double wx, double wy, double u0, double u1, double v0, double v1, double s0, double s1,
                         double t0, double t1, double q) {
    // A local copy: pixel stores cannot touch it, so its fields stay in
    // registers across the loop.
    const DrawState d = dIn;
    std::uint8_t* m = S().vram;
    const std::size_t n = static_cast<std::size_t>(px1 - px0 + 1);
    const std::uint32_t fz = f.z > d.zmax ? d.zmax : f.z;
    const bool linear = d.mmag == 1;
    // Texel columns (and their weights) of every pixel column.
    const bool tex = d.tme;
    const bool oneLevel = tex && OneLevel(d);
    std::optional<LevelAddr> la;
    if (oneLevel) la.emplace(*d.tl, d.tbp[0], d.tbw[0]);
    AxisTexel* const cols = Scratch<AxisTexel, 0>(tex ? n : 0);
    int* const us = Scratch<int, 0>(tex ? n : 0);
    for (std::size_t i = 0; tex && i < n; ++i) {
        int px = px0 + static_cast<int>(i);
        double tx = wx > 0 ? (px * 16.0 - xa) / wx : 0;
        int fu = int(std::floor(u0 + (u1 - u0) * tx));
        float fs = float(s0 + (s1 - s0) * tx);
        us[i] = TexAxis(d.fst, fu, fs, float(q), d.tw);
        if (oneLevel) cols[i] = AxisOf(us[i], d.tw, d.wms, d.minu, d.maxu, linear);
    }
    std::uint64_t written = 0;
    for (int py = py0; py <= py1; ++py) {
        RowCursor fc(*d.fl, d.fbp, d.fbw, py), zc(*d.zl, d.zbp, d.fbw, py);
        double ty = wy > 0 ? (py * 16.0 - ya) / wy : 0;
        int vc = 0;
        AxisTexel row{};
        LevelAddr::Row ra{}, rb{};
        if (tex) {
            int fv = int(std::floor(v0 + (v1 - v0) * ty));
            float ft = float(t0 + (t1 - t0) * ty);
            vc = TexAxis(d.fst, fv, ft, float(q), d.th);
            if (oneLevel) {
                row = AxisOf(vc, d.th, d.wmt, d.minv, d.maxv, linear);
                ra = la->RowOf(row.a);
                rb = la->RowOf(row.b);
            }
        }
        for (std::size_t i = 0; i < n; ++i) {
            const int px = px0 + static_cast<int>(i);
            written += ShadeAt<Kind>(d, m, fc.At(px), zc.At(px), px, py, fz, f.r, f.g, f.b, f.a, f.fog, [&] {
                if (!oneLevel) return Sample(d, us[i], vc, float(q));
                const AxisTexel& c = cols[i];
                auto at = [&](const LevelAddr::Row& r, int x) { return DecodeTexel(d, ReadAt(m, d.tpsm, la->At(r, x))); };
                if (!linear) return at(ra, c.a);
                Colour c00 = at(ra, c.a), c10 = at(ra, c.b), c01 = at(rb, c.a), c11 = at(rb, c.b);
                const int fu = c.frac, fv = row.frac;
                auto mix = [&](int p, int q1, int r1, int e) {
                    return ((p * (16 - fu) + q1 * fu) * (16 - fv) + (r1 * (16 - fu) + e * fu) * fv) >> 8;
                };
                return Colour{mix(c00.r, c10.r, c01.r, c11.r), mix(c00.g, c10.g, c01.g, c11.g),
                              mix(c00.b, c10.b, c01.b, c11.b), mix(c00.a, c10.a, c01.a, c11.a)};
            });
        }
    }
    return written;
}

// Whether a sprite can take the quick span path: no fog, alpha test or depth
// work (the test always passes and the depth is not written), and texels, if
// any, of one level, nearest, in any format.
bool QuickSprite(const DrawState& d) {
    if (d.fge || (d.ate && d.atst != 1) || !d.zmsk || d.ztst != 1) return false;
    if (!d.tme) return true;
    return OneLevel(d) && d.mmag == 0;
}

// The blocks [first, end) that rows y0-y1 of a buffer, columns 0-x1, can
// reach (every address of a page lies within its 32 blocks).
struct Footprint {
    std::uint32_t first, end;
};

Footprint FootprintOf(const Layout& L, std::uint32_t bp, std::uint32_t bw, int y0, int y1, int x1) {
    const std::uint32_t ppr = std::max<std::uint32_t>((bw * 64) >> L.pwShift, 1);
    return {bp + (static_cast<std::uint32_t>(y0) >> L.phShift) * ppr * 32,
            bp + ((static_cast<std::uint32_t>(y1) >> L.phShift) * ppr + (static_cast<std::uint32_t>(x1) >> L.pwShift) + 1) * 32};
}

// Whether two footprints share no block, both within video memory (one
// reaching past its end wraps onto blocks the other may hold).
bool Apart(const Footprint& a, const Footprint& b) {
    const std::uint32_t blocks = kVramBytes / 256;
    return a.end <= blocks && b.end <= blocks && (a.end <= b.first || b.end <= a.first);
}

// The least and greatest of n > 0 texel columns or rows: a sprite's set-up
// asks for them over every column and row of a full-screen pass, in front of
// the band workers, so eight at a time (only the paths that need AVX2 ask).
struct IntRange {
    int lo, hi;
};

[[gnu::target("avx2")]] IntRange RangeOf(const int* a, std::size_t n) {
    IntRange r{a[0], a[0]};
    if (n < 8) {
        for (std::size_t i = 1; i < n; ++i) {
            r.lo = std::min(r.lo, a[i]);
            r.hi = std::max(r.hi, a[i]);
        }
        return r;
    }
    // Eight at a time, the last eight overlapping the step before.
    __m256i lo = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a)), hi = lo;
    for (std::size_t i = 8; i < n; i += 8) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + std::min(i, n - 8)));
        lo = _mm256_min_epi32(lo, v);
        hi = _mm256_max_epi32(hi, v);
    }
    alignas(32) int l[8], h[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(l), lo);
    _mm256_store_si256(reinterpret_cast<__m256i*>(h), hi);
    for (int k = 0; k < 8; ++k) {
        r.lo = std::min(r.lo, l[k]);
        r.hi = std::max(r.hi, h[k]);
    }
    return r;
}

// How a sprite whose texels lie in the buffer it draws (the same layout,
// base and width) may be drawn other than pixel by pixel. Within the
// buffer's width and video memory a position has one address, so a texel
// can be changed before its pixel reads it only by a pixel drawn earlier at
// that position. kSelfAnyOrder: no texel lies at a position the sprite
// draws (the strips that copy a buffer's columns onto their neighbours), or
// every texel is its pixel's own position, which only that pixel writes,
// after reading it: any order of pixels gives the same bytes. kSelfAhead:
// every texel lies at or after its pixel in scan order, where no pixel drawn
// before it (rows top to bottom, each left to right, eight pixels read
// before they are written) has been. kSelfNo: neither, or not the same
// buffer.
enum SelfCopy { kSelfNo, kSelfAhead, kSelfAnyOrder };

// `colRange` and `rowRange`: the least and greatest of `cols` and `rows`.
SelfCopy SelfCopyOf(const DrawState& d, int px0, int px1, int py0, int py1, const int* cols, const int* rows,
                    IntRange colRange, IntRange rowRange) {
    if (d.tl != d.fl || d.tbp[0] != d.fbp || d.tbw[0] != d.fbw || !d.fl->separable) return kSelfNo;
    const Layout& L = *d.fl;
    const std::size_t n = std::size_t(px1 - px0 + 1), nRows = std::size_t(py1 - py0 + 1);
    const int width = int(std::max<std::uint32_t>((d.fbw * 64) >> L.pwShift, 1)) << L.pwShift;
    const int minCol = colRange.lo, maxCol = colRange.hi, minRow = rowRange.lo, maxRow = rowRange.hi;
    if (px0 < 0 || py0 < 0 || minCol < 0 || minRow < 0 || std::max(px1, maxCol) >= width ||
        std::max(py1, maxRow) > 2047 ||
        FootprintOf(L, d.fbp, d.fbw, 0, std::max(py1, maxRow), std::max(px1, maxCol)).end > kVramBytes / 256)
        return kSelfNo;
    if (maxCol < px0 || minCol > px1 || maxRow < py0 || minRow > py1) return kSelfAnyOrder;
    bool colsAhead = true, colsSame = true;
    for (std::size_t i = 0; i < n; ++i) {
        colsAhead &= cols[i] >= px0 + int(i);
        colsSame &= cols[i] == px0 + int(i);
    }
    bool inPlace = colsSame;
    for (std::size_t j = 0; j < nRows; ++j) {
        const int y = py0 + int(j);
        if (rows[j] < y || (rows[j] == y && !colsAhead)) return kSelfNo;
        inPlace &= rows[j] == y;
    }
    return inPlace ? kSelfAnyOrder : kSelfAhead;
}

// Eight pixels a step of the quick path on a 16-bit frame: no texture or a
// 32-, 24- or 16-bit one (texels gathered through their column parts `tcol` and
// the row part `texRow`), any texture function, any blend without PABE,
// dither (`dv`: the row's offsets for eight pixels from px0), clamp or wrap,
// FBA and the frame mask. The frame must not share memory with the texture
// (all eight texels are read before any pixel is written), unless SelfCopyOf
// allows it. Same bytes as
// QuickSpriteRows; returns the pixels done (the caller does the rest).
// Eight 32-bit loads at byte offsets `at` (times `scale`) from `base`, as
// a gather does, through scalar loads (faster than the gather instruction
// on many processors).
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i Load8(const int* base, __m256i at, int scale) {
    alignas(32) std::uint32_t o[8];
    alignas(32) std::int32_t v[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(o), at);
    const std::uint8_t* b = reinterpret_cast<const std::uint8_t*>(base);
    for (int k = 0; k < 8; ++k) std::memcpy(&v[k], b + std::size_t(o[k]) * std::size_t(scale), 4);
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(v));
}

// The first `n` (at most 8) of eight 32-bit values `v` stored at byte
// offsets `at` of memory m, in lane order.
[[gnu::target("avx2"), gnu::always_inline]] inline void Store8(std::uint8_t* m, __m256i at, __m256i v, int n = 8) {
    alignas(32) std::uint32_t o[8], w[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(o), at);
    _mm256_store_si256(reinterpret_cast<__m256i*>(w), v);
    for (int k = 0; k < n; ++k) std::memcpy(m + o[k], &w[k], 4);
}

// Eight 16-bit loads at byte offsets `at` from `base`, zero-extended: a
// 16-bit pixel or texel read alone (a 32-bit load would also read the
// next halfword, which may be a pixel another band's thread is writing).
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i Load8Half(const std::uint8_t* base, __m256i at) {
    alignas(32) std::uint32_t o[8];
    alignas(32) std::int32_t v[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(o), at);
    for (int k = 0; k < 8; ++k) {
        std::uint16_t h;
        std::memcpy(&h, base + o[k], 2);
        v[k] = h;
    }
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(v));
}

// A texel of the quick paths' 16-bit frames: 16-bit formats read alone.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i LoadTexels(const DrawState& d, const std::uint8_t* m,
                                                                      __m256i at) {
    return d.tpsm == CT16 || d.tpsm == CT16S ? Load8Half(m, at) : Load8(reinterpret_cast<const int*>(m), at, 1);
}

// (t x c) >> 7 of non-negative lanes; the lanes capped at 255; a blend
// selector's choice (0 source, 1 destination, 2 zero); one channel's blend.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i Mod7(__m256i t, __m256i c) {
    return _mm256_srli_epi32(_mm256_mullo_epi32(t, c), 7);
}
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i Cap255(__m256i v) {
    return _mm256_min_epi32(v, _mm256_set1_epi32(0xFF));
}
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i Pick(int sel, __m256i cs, __m256i cd) {
    return sel == 0 ? cs : sel == 1 ? cd : _mm256_setzero_si256();
}
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i BlendLanes(const DrawState& d, __m256i cs, __m256i cd,
                                                                      __m256i cc) {
    return _mm256_add_epi32(
        _mm256_srai_epi32(_mm256_mullo_epi32(_mm256_sub_epi32(Pick(d.ba, cs, cd), Pick(d.bb, cs, cd)), cc), 7),
        Pick(d.bd, cs, cd));
}

// A 16-bit texel or CLUT entry (the low half of each lane) as DecodeTexel
// widens it, as R, G, B, A bytes: channels << 3, alpha TA1 with the top
// bit, else TA0, or 0 for black under AEM.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i Widen16Lanes(const DrawState& d, __m256i tx) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i c5 = _mm256_set1_epi32(0x1F), top = _mm256_set1_epi32(0x8000);
    const __m256i hi = _mm256_cmpeq_epi32(_mm256_and_si256(tx, top), top);
    __m256i al = _mm256_blendv_epi8(_mm256_set1_epi32(d.ta0), _mm256_set1_epi32(d.ta1), hi);
    if (d.aem) {
        const __m256i black = _mm256_cmpeq_epi32(_mm256_and_si256(tx, _mm256_set1_epi32(0x7FFF)), zero);
        al = _mm256_andnot_si256(_mm256_andnot_si256(hi, black), al);
    }
    return _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi32(_mm256_and_si256(tx, c5), 3),
                                           _mm256_slli_epi32(_mm256_and_si256(_mm256_srli_epi32(tx, 5), c5), 11)),
                           _mm256_or_si256(_mm256_slli_epi32(_mm256_and_si256(_mm256_srli_epi32(tx, 10), c5), 19),
                                           _mm256_slli_epi32(al, 24)));
}

// TextureFunction on eight lanes: texels `tx` as R, G, B, A bytes and the
// fragment's colour; r, g, b, a in and out (a kept unless TCC).
[[gnu::target("avx2"), gnu::always_inline]] inline void TexFnLanes(const DrawState& d, __m256i tx, __m256i fr,
                                                                   __m256i fg, __m256i fb, __m256i fa, __m256i& r,
                                                                   __m256i& g, __m256i& b, __m256i& a) {
    const __m256i ff = _mm256_set1_epi32(0xFF);
    const __m256i tr = _mm256_and_si256(tx, ff), tg = _mm256_and_si256(_mm256_srli_epi32(tx, 8), ff),
                  tb = _mm256_and_si256(_mm256_srli_epi32(tx, 16), ff), tal = _mm256_srli_epi32(tx, 24);
    a = fa;
    switch (d.tfx) {
    case 0:
        r = Cap255(Mod7(tr, fr)); g = Cap255(Mod7(tg, fg)); b = Cap255(Mod7(tb, fb));
        if (d.tcc) a = Cap255(Mod7(tal, fa));
        break;
    case 1:
        r = tr; g = tg; b = tb;
        if (d.tcc) a = tal;
        break;
    default:
        r = Cap255(_mm256_add_epi32(Mod7(tr, fr), fa));
        g = Cap255(_mm256_add_epi32(Mod7(tg, fg), fa));
        b = Cap255(_mm256_add_epi32(Mod7(tb, fb), fa));
        if (d.tcc) a = d.tfx == 2 ? Cap255(_mm256_add_epi32(tal, fa)) : tal;
        break;
    }
}

// The colours of eight pixels of the quick path on a 16-bit frame: texels
// `tx` (when textured), the frame's old 16-bit values `old`, dither offsets
// `dv`; the 16-bit results (in the low half of each lane) with the frame
// mask applied (`keep`: bits of the old value kept, `put`: bits written).
template <bool Tex, bool Abe, bool Dither>
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i Quick16Lanes(const DrawState& d, __m256i tx, __m256i old,
                                                                        __m256i fr, __m256i fg, __m256i fb,
                                                                        __m256i fa, __m256i dv, __m256i keep,
                                                                        __m256i put) {
    const __m256i ff = _mm256_set1_epi32(0xFF), zero = _mm256_setzero_si256();
    __m256i r = fr, g = fg, b = fb, a = fa;
    if constexpr (Tex) {
        if (d.tpsm == CT16 || d.tpsm == CT16S) tx = Widen16Lanes(d, tx);
        if (d.tpsm == CT24) {
            // The format's alpha: TA0, or 0 for black under AEM.
            __m256i tal = _mm256_set1_epi32(d.ta0);
            if (d.aem) {
                const __m256i black = _mm256_cmpeq_epi32(_mm256_and_si256(tx, _mm256_set1_epi32(0xFFFFFF)), zero);
                tal = _mm256_andnot_si256(black, tal);
            }
            tx = _mm256_or_si256(_mm256_and_si256(tx, _mm256_set1_epi32(0xFFFFFF)), _mm256_slli_epi32(tal, 24));
        }
        TexFnLanes(d, tx, fr, fg, fb, fa, r, g, b, a);
    }
    if constexpr (Abe) {
        const __m256i dr = _mm256_slli_epi32(_mm256_and_si256(old, _mm256_set1_epi32(0x1F)), 3);
        const __m256i dg = _mm256_slli_epi32(_mm256_and_si256(_mm256_srli_epi32(old, 5), _mm256_set1_epi32(0x1F)), 3);
        const __m256i db = _mm256_slli_epi32(_mm256_and_si256(_mm256_srli_epi32(old, 10), _mm256_set1_epi32(0x1F)), 3);
        const __m256i da = _mm256_srli_epi32(_mm256_and_si256(old, _mm256_set1_epi32(0x8000)), 8);
        const __m256i cc = d.bc == 0 ? a : d.bc == 1 ? da : _mm256_set1_epi32(d.fix);
        r = BlendLanes(d, r, dr, cc);
        g = BlendLanes(d, g, dg, cc);
        b = BlendLanes(d, b, db, cc);
    }
    if constexpr (Dither) {
        r = _mm256_add_epi32(r, dv); g = _mm256_add_epi32(g, dv); b = _mm256_add_epi32(b, dv);
    }
    if (d.clampCol) {
        r = _mm256_max_epi32(Cap255(r), zero); g = _mm256_max_epi32(Cap255(g), zero); b = _mm256_max_epi32(Cap255(b), zero);
    } else {
        r = _mm256_and_si256(r, ff); g = _mm256_and_si256(g, ff); b = _mm256_and_si256(b, ff);
    }
    if (d.fba) a = _mm256_or_si256(a, _mm256_set1_epi32(0x80));
    const __m256i v = _mm256_or_si256(
        _mm256_or_si256(_mm256_srli_epi32(r, 3), _mm256_slli_epi32(_mm256_srli_epi32(g, 3), 5)),
        _mm256_or_si256(_mm256_slli_epi32(_mm256_srli_epi32(b, 3), 10),
                        _mm256_slli_epi32(_mm256_and_si256(a, _mm256_set1_epi32(0x80)), 8)));
    return _mm256_or_si256(_mm256_and_si256(v, put), _mm256_and_si256(old, keep));
}

template <bool Tex, bool Abe, bool Dither>
[[gnu::target("avx2")]] std::size_t QuickRow16Avx2(const DrawState& d, std::uint8_t* m, const RowCursor& fc, int px0,
                                                  std::size_t n, std::uint32_t texRow, const std::uint32_t* tcol,
                                                  const Frag& f, std::uint32_t mask, const std::int32_t* dither) {
    const __m256i dv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dither));
    const __m256i vmask = _mm256_set1_epi32(static_cast<int>(kVramBytes - 1));
    const __m256i frow = _mm256_set1_epi32(static_cast<int>(fc.rowBase));
    const __m256i trow = _mm256_set1_epi32(static_cast<int>(texRow));
    const __m256i fr = _mm256_set1_epi32(f.r), fg = _mm256_set1_epi32(f.g), fb = _mm256_set1_epi32(f.b),
                  fa = _mm256_set1_epi32(f.a);
    const __m256i keep = _mm256_set1_epi32(static_cast<int>(mask)), put = _mm256_set1_epi32(static_cast<int>(~mask & 0xFFFFu));
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const std::uint32_t ux = static_cast<std::uint32_t>(px0 + static_cast<int>(i)) & 2047;
        if (ux + 8 > 2048) break;
        const __m256i addr = _mm256_and_si256(
            _mm256_add_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(fc.colPart + ux)), frow), vmask);
        const __m256i old = Load8Half(m, addr);
        __m256i tx = _mm256_setzero_si256();
        if constexpr (Tex) {
            const __m256i ta = _mm256_and_si256(
                _mm256_add_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(tcol + i)), trow), vmask);
            tx = LoadTexels(d, m, ta);
        }
        const __m256i v = Quick16Lanes<Tex, Abe, Dither>(d, tx, old, fr, fg, fb, fa, dv, keep, put);
        alignas(32) std::uint32_t at[8], out[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(at), addr);
        _mm256_store_si256(reinterpret_cast<__m256i*>(out), v);
        for (int k = 0; k < 8; ++k) {
            const std::uint16_t h = static_cast<std::uint16_t>(out[k]);
            std::memcpy(m + at[k], &h, 2);
        }
    }
    return i;
}

// Eight pixels of a 32-bit row from a column that is a multiple of 8 in a
// layout of pairs (Layout::pairs32), the first at byte `at` of memory m:
// four pairs 16 bytes apart in the 64-byte unit of its two rows (from `at`
// for the pair's first row, 8 bytes before it for the second), read as two
// 32-byte loads (`lo`, `hi`, kept for the write) and written back as the
// same two 32-byte stores, the other row's pairs between them as they were
// read. A masked store in their place cost its own time, and the next
// row's loads of the same lines waited for it (a masked store passes no
// bytes on to a load). The other row's pixels are the calling thread's: a
// band holds both rows of a pair, and the unit no other row.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i PairRowLoad8(const std::uint8_t* m, std::uint32_t at,
                                                                        __m256i& lo, __m256i& hi) {
    return UnitRowLoad(m + (at & ~8u), (at & 8) != 0, lo, hi);
}
[[gnu::target("avx2"), gnu::always_inline]] inline void PairRowStore8(std::uint8_t* m, std::uint32_t at, __m256i v,
                                                                      __m256i lo, __m256i hi) {
    UnitRowStore(m + (at & ~8u), (at & 8) != 0, v, lo, hi);
}

// The lanes' texture function, blend, clamp, FBA and frame mask for eight
// pixels of the indexed paths (quick rows, small sprites): texels `tx` (R, G, B, A bytes), old
// frame values `old`. Mode 0: DECAL with TCC and no FBA or blend (the texel
// is the pixel); 1: any texture function, no blend; 2: any blend. `put`:
// bit k set where the frame mask writes a bit of colour channel k (R, G,
// B); a channel it keeps whole is not blended (the mask keeps its old
// bytes whatever the lanes hold).
template <int Mode>
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i SmallIndexedLanes(const DrawState& d, __m256i tx, __m256i old,
                                                                           __m256i fr, __m256i fg, __m256i fb,
                                                                           __m256i fa, __m256i keep, unsigned put = 7) {
    if constexpr (Mode == 0) {
        return _mm256_or_si256(_mm256_andnot_si256(keep, tx), _mm256_and_si256(old, keep));
    } else {
        const __m256i zero = _mm256_setzero_si256(), ff = _mm256_set1_epi32(0xFF);
        __m256i r, g, b, a;
        TexFnLanes(d, tx, fr, fg, fb, fa, r, g, b, a);
        if constexpr (Mode == 2) {
            const __m256i da = _mm256_srli_epi32(old, 24);
            const __m256i cc = d.bc == 0 ? a : d.bc == 1 ? da : _mm256_set1_epi32(d.fix);
            if (put & 1) r = BlendLanes(d, r, _mm256_and_si256(old, ff), cc);
            if (put & 2) g = BlendLanes(d, g, _mm256_and_si256(_mm256_srli_epi32(old, 8), ff), cc);
            if (put & 4) b = BlendLanes(d, b, _mm256_and_si256(_mm256_srli_epi32(old, 16), ff), cc);
        }
        if (d.clampCol) {
            r = _mm256_max_epi32(Cap255(r), zero); g = _mm256_max_epi32(Cap255(g), zero); b = _mm256_max_epi32(Cap255(b), zero);
        } else {
            r = _mm256_and_si256(r, ff); g = _mm256_and_si256(g, ff); b = _mm256_and_si256(b, ff);
        }
        if (d.fba) a = _mm256_or_si256(a, _mm256_set1_epi32(0x80));
        const __m256i v = _mm256_or_si256(_mm256_or_si256(r, _mm256_slli_epi32(g, 8)),
                                          _mm256_or_si256(_mm256_slli_epi32(b, 16),
                                                          _mm256_slli_epi32(_mm256_and_si256(a, ff), 24)));
        return _mm256_or_si256(_mm256_andnot_si256(keep, v), _mm256_and_si256(old, keep));
    }
}

// Eight pixels a step of the quick path on a 32-bit frame for 8-bit indexed
// textures (T8, T8H) through any CLUT: texel addresses from the row's block
// `texBase` (in bytes), the column parts `tcb` and in-page columns `tci`
// through the row's offsets `rowOff`; the CLUT entries (32-bit ones from
// `clutWords`, 16-bit ones from `clut`) decoded as
// DecodeTexel does; any texture function, any blend without PABE, clamp or
// wrap, FBA and the frame mask. A step where a pixel's texel lies in another
// pixel of the same step is left to the per-pixel loop (the per-pixel order
// would let it see that pixel's new value); `apart` says the texture's
// memory and the frame's lie apart, so no step needs that check. Same bytes
// as QuickSpriteRows; returns the pixels done (the caller does the rest).
template <bool Abe>
[[gnu::target("avx2")]] std::size_t QuickRow32IndexedAvx2(const DrawState& d, std::uint8_t* m, const RowCursor& fc,
                                                         int px0, std::size_t n, std::uint32_t texBase,
                                                         const std::uint32_t* rowOff, const std::uint32_t* tcb,
                                                         const std::int32_t* tci, const std::uint16_t* clut,
                                                         const std::uint32_t* clutWords,
                                                         const Frag& f, std::uint32_t mask, bool apart) {
    const __m256i zero = _mm256_setzero_si256(), ff = _mm256_set1_epi32(0xFF);
    const __m256i vmask = _mm256_set1_epi32(static_cast<int>(kVramBytes - 1));
    const __m256i frow = _mm256_set1_epi32(static_cast<int>(fc.rowBase));
    const __m256i tbase = _mm256_set1_epi32(static_cast<int>(texBase));
    const __m256i fr = _mm256_set1_epi32(f.r), fg = _mm256_set1_epi32(f.g), fb = _mm256_set1_epi32(f.b),
                  fa = _mm256_set1_epi32(f.a);
    const __m256i keep = _mm256_set1_epi32(static_cast<int>(mask));
    const bool high = d.tpsm == T8H;
    const bool clut32 = d.cpsm == CT32 || d.cpsm == CT24, clut24 = d.cpsm == CT24;
    const __m256i rotate = _mm256_setr_epi32(1, 2, 3, 4, 5, 6, 7, 0);
    const int* cl = reinterpret_cast<const int*>(clut);
    // Steps from a multiple of 8 in a layout of pairs read and write the
    // frame's eight pixels as whole pairs.
    const bool pairs = d.fl->pairs32 && (px0 & 7) == 0;
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const std::uint32_t ux = static_cast<std::uint32_t>(px0 + static_cast<int>(i)) & 2047;
        if (ux + 8 > 2048) break;
        const __m256i addr = _mm256_and_si256(
            _mm256_add_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(fc.colPart + ux)), frow), vmask);
        const std::uint32_t first = (fc.rowBase + fc.colPart[ux]) & (kVramBytes - 1);
        // Texel byte addresses, the words holding them, and the indices.
        const __m256i in = Load8(reinterpret_cast<const int*>(rowOff),
                                                  _mm256_loadu_si256(reinterpret_cast<const __m256i*>(tci + i)), 4);
        const __m256i ta = _mm256_and_si256(
            _mm256_add_epi32(_mm256_add_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(tcb + i)), tbase), in),
            vmask);
        const __m256i tw = _mm256_andnot_si256(_mm256_set1_epi32(3), ta);
        // A texel in another pixel of this step: the per-pixel loop takes over.
        if (!apart) {
            __m256i other = zero, fr8 = addr;
            for (int k = 1; k < 8; ++k) {
                fr8 = _mm256_permutevar8x32_epi32(fr8, rotate);
                other = _mm256_or_si256(other, _mm256_cmpeq_epi32(tw, fr8));
            }
            if (!_mm256_testz_si256(other, other)) break;
        }
        const __m256i word = Load8(reinterpret_cast<const int*>(m), tw, 1);
        const __m256i idx = high ? _mm256_srli_epi32(word, 24)
                                 : _mm256_and_si256(_mm256_srlv_epi32(word, _mm256_slli_epi32(
                                                                               _mm256_and_si256(ta, _mm256_set1_epi32(3)), 3)),
                                                    ff);
        __m256i tx;
        if (clut32) {
            tx = Load8(reinterpret_cast<const int*>(clutWords), idx, 4);
            if (clut24) {
                const __m256i rgb = _mm256_and_si256(tx, _mm256_set1_epi32(0xFFFFFF));
                __m256i al = _mm256_set1_epi32(d.ta0);
                if (d.aem) al = _mm256_andnot_si256(_mm256_cmpeq_epi32(rgb, zero), al);
                tx = _mm256_or_si256(rgb, _mm256_slli_epi32(al, 24));
            }
        } else {
            const __m256i v = _mm256_and_si256(Load8(cl, _mm256_slli_epi32(idx, 1), 1),
                                               _mm256_set1_epi32(0xFFFF));
            tx = Widen16Lanes(d, v);
        }
        __m256i lo = zero, hi = zero;
        const __m256i old = pairs ? PairRowLoad8(m, first, lo, hi) : Load8(reinterpret_cast<const int*>(m), addr, 1);
        const __m256i out = SmallIndexedLanes<Abe ? 2 : 1>(d, tx, old, fr, fg, fb, fa, keep);
        if (pairs) {
            PairRowStore8(m, first, out, lo, hi);
            continue;
        }
        Store8(m, addr, out);
    }
    return i;
}

// Eight pixels a step of the quick path on a 32-bit frame without texture:
// the fragment's colour, any blend without PABE, clamp or wrap, FBA and the
// frame mask. Each pixel depends only on its own old value. Steps from a
// multiple of 8 in a layout of pairs read and write whole pairs
// (PairRowLoad8). Same bytes as QuickSpriteRows; returns the pixels done
// (the caller does the rest).
template <bool Abe>
[[gnu::target("avx2")]] std::size_t QuickRow32FlatAvx2(const DrawState& d, std::uint8_t* m, const RowCursor& fc, int px0,
                                                      std::size_t n, const Frag& f, std::uint32_t mask) {
    const __m256i zero = _mm256_setzero_si256(), ff = _mm256_set1_epi32(0xFF);
    const __m256i vmask = _mm256_set1_epi32(static_cast<int>(kVramBytes - 1));
    const __m256i frow = _mm256_set1_epi32(static_cast<int>(fc.rowBase));
    const __m256i fr = _mm256_set1_epi32(f.r), fg = _mm256_set1_epi32(f.g), fb = _mm256_set1_epi32(f.b);
    const __m256i keep = _mm256_set1_epi32(static_cast<int>(mask)), put = _mm256_set1_epi32(static_cast<int>(~mask));
    // The source alpha, with FBA's bit, as the word's top byte.
    const __m256i alpha = _mm256_set1_epi32(static_cast<int>(static_cast<std::uint32_t>((d.fba ? (f.a | 0x80) : f.a) & 0xFF) << 24));
    const __m256i cs = d.bc == 0 ? _mm256_set1_epi32(f.a) : _mm256_set1_epi32(d.fix);
    const bool pairs = d.fl->pairs32 && (px0 & 7) == 0;
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const std::uint32_t ux = static_cast<std::uint32_t>(px0 + static_cast<int>(i)) & 2047;
        if (ux + 8 > 2048) break;
        const __m256i addr = _mm256_and_si256(
            _mm256_add_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(fc.colPart + ux)), frow), vmask);
        const std::uint32_t first = (fc.rowBase + fc.colPart[ux]) & (kVramBytes - 1);
        __m256i lo = zero, hi = zero;
        const __m256i old = pairs ? PairRowLoad8(m, first, lo, hi) : Load8(reinterpret_cast<const int*>(m), addr, 1);
        __m256i r = fr, g = fg, b = fb;
        if constexpr (Abe) {
            const __m256i dr = _mm256_and_si256(old, ff), dg = _mm256_and_si256(_mm256_srli_epi32(old, 8), ff),
                          db = _mm256_and_si256(_mm256_srli_epi32(old, 16), ff);
            const __m256i cc = d.bc == 1 ? _mm256_srli_epi32(old, 24) : cs;
            r = BlendLanes(d, r, dr, cc);
            g = BlendLanes(d, g, dg, cc);
            b = BlendLanes(d, b, db, cc);
        }
        if (d.clampCol) {
            r = _mm256_max_epi32(Cap255(r), zero); g = _mm256_max_epi32(Cap255(g), zero); b = _mm256_max_epi32(Cap255(b), zero);
        } else {
            r = _mm256_and_si256(r, ff); g = _mm256_and_si256(g, ff); b = _mm256_and_si256(b, ff);
        }
        const __m256i v = _mm256_or_si256(_mm256_or_si256(r, _mm256_slli_epi32(g, 8)),
                                          _mm256_or_si256(_mm256_slli_epi32(b, 16), alpha));
        const __m256i out = _mm256_or_si256(_mm256_and_si256(v, put), _mm256_and_si256(old, keep));
        if (pairs) {
            PairRowStore8(m, first, out, lo, hi);
            continue;
        }
        Store8(m, addr, out);
    }
    return i;
}

// Where each 16-bit pixel of a block lies: a block of a 16-bit frame is
// 16 x 8 pixels in 256 contiguous bytes, in the same arrangement in every
// block of every page. x[k], y[k] is the pixel at bytes 2k, 2k + 1 of its
// block. `ok` is false when the layout is not such (checked over a page).
struct Block16Map {
    bool ok = false;
    alignas(32) std::int32_t x[128], y[128];
};

Block16Map BuildBlock16Map(const Layout& L) {
    Block16Map bm;
    bm.ok = L.kind == Kind::Bits16 && L.pw % 16 == 0 && L.ph % 8 == 0 && L.off.size() >= std::size_t(L.pw * L.ph);
    bool seen[128] = {};
    for (int by = 0; bm.ok && by < L.ph; by += 8)
        for (int bx = 0; bm.ok && bx < L.pw; bx += 16) {
            const std::uint32_t base = L.off[std::size_t(by << L.pwShift) | std::size_t(bx)];
            for (int dy = 0; bm.ok && dy < 8; ++dy)
                for (int dx = 0; bm.ok && dx < 16; ++dx) {
                    const std::uint32_t o = L.off[std::size_t((by + dy) << L.pwShift) | std::size_t(bx + dx)];
                    if (o < base || o - base >= 256 || ((o - base) & 1)) {
                        bm.ok = false;
                        break;
                    }
                    const std::uint32_t k = (o - base) / 2;
                    if (bx == 0 && by == 0) {
                        if (seen[k]) bm.ok = false;
                        seen[k] = true;
                        bm.x[k] = dx;
                        bm.y[k] = dy;
                    } else if (bm.x[k] != dx || bm.y[k] != dy) {
                        bm.ok = false;
                    }
                }
        }
    return bm;
}

// The maps of the 16-bit frame layouts, built once (band workers share them).
const Block16Map& Block16MapOf(const Layout& L) {
    static const Block16Map ct16 = BuildBlock16Map(LayoutOf(CT16)), ct16s = BuildBlock16Map(LayoutOf(CT16S)),
                            z16 = BuildBlock16Map(LayoutOf(Z16)), z16s = BuildBlock16Map(LayoutOf(Z16S)), none{};
    return &L == &LayoutOf(CT16)    ? ct16
           : &L == &LayoutOf(CT16S) ? ct16s
           : &L == &LayoutOf(Z16)   ? z16
           : &L == &LayoutOf(Z16S)  ? z16s
                                    : none;
}

// The quick path's pixels in whole blocks of a 16-bit frame: blocks bx0-bx1
// (exclusive, in blocks of 16 columns from pixel column 0) and rows of blocks
// by0-by1 (in blocks of 8 rows). Each block's 256 bytes are read and written
// in place, eight pixels at a time; texels are gathered through the per-row
// texel row parts `trow` and per-column parts `tcol` (indexed from the
// sprite's px0, py0). The frame must not share memory with the texture,
// unless the sprite draws none of its texels' positions, or each pixel only
// its own (kSelfAnyOrder).
template <bool Tex, bool Abe, bool Dither>
[[gnu::target("avx2")]] void QuickBlocks16Avx2(const DrawState& d, std::uint8_t* m, const Block16Map& bm, int bx0,
                                               int bx1, int by0, int by1, int px0, int py0,
                                               const std::uint32_t* trow, const std::uint32_t* tcol, const Frag& f,
                                               std::uint32_t mask) {
    const __m256i vmask = _mm256_set1_epi32(static_cast<int>(kVramBytes - 1));
    const __m256i fr = _mm256_set1_epi32(f.r), fg = _mm256_set1_epi32(f.g), fb = _mm256_set1_epi32(f.b),
                  fa = _mm256_set1_epi32(f.a);
    const __m256i keep = _mm256_set1_epi32(static_cast<int>(mask)), put = _mm256_set1_epi32(static_cast<int>(~mask & 0xFFFFu));
    // Dither offsets by slot: blocks start at multiples of 16 x 8, so a
    // slot's place in the 4 x 4 matrix is the same in every block.
    alignas(32) std::int32_t dith[128];
    for (int k = 0; k < 128; ++k) dith[k] = Dither ? d.dm[bm.y[k] & 3][bm.x[k] & 3] : 0;
    const __m256i seven = _mm256_set1_epi32(7);
    for (int by = by0; by < by1; ++by) {
        const int y = by * 8;
        const RowCursor fc(*d.fl, d.fbp, d.fbw, y);
        __m256i rows = _mm256_setzero_si256();
        if constexpr (Tex) rows = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(trow + (y - py0)));
        for (int bx = bx0; bx < bx1; ++bx) {
            const int x = bx * 16;
            std::uint8_t* blk = m + ((fc.rowBase + fc.colPart[std::uint32_t(x) & 2047]) & (kVramBytes - 1));
            __m256i c0 = _mm256_setzero_si256(), c1 = _mm256_setzero_si256();
            if constexpr (Tex) {
                c0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(tcol + (x - px0)));
                c1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(tcol + (x - px0) + 8));
            }
            for (int k = 0; k < 128; k += 8) {
                __m128i* at = reinterpret_cast<__m128i*>(blk + 2 * k);
                const __m256i old = _mm256_cvtepu16_epi32(_mm_loadu_si128(at));
                __m256i tx = _mm256_setzero_si256();
                if constexpr (Tex) {
                    const __m256i sx = _mm256_load_si256(reinterpret_cast<const __m256i*>(bm.x + k));
                    const __m256i sy = _mm256_load_si256(reinterpret_cast<const __m256i*>(bm.y + k));
                    const __m256i lo = _mm256_and_si256(sx, seven);
                    // Columns 0-7 of the block from c0, 8-15 from c1.
                    const __m256i col = _mm256_blendv_epi8(_mm256_permutevar8x32_epi32(c0, lo),
                                                           _mm256_permutevar8x32_epi32(c1, lo),
                                                           _mm256_cmpgt_epi32(sx, seven));
                    const __m256i ta =
                        _mm256_and_si256(_mm256_add_epi32(_mm256_permutevar8x32_epi32(rows, sy), col), vmask);
                    tx = LoadTexels(d, m, ta);
                }
                const __m256i dv = _mm256_load_si256(reinterpret_cast<const __m256i*>(dith + k));
                const __m256i v = Quick16Lanes<Tex, Abe, Dither>(d, tx, old, fr, fg, fb, fa, dv, keep, put);
                _mm_storeu_si128(at, _mm_packus_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1)));
            }
        }
    }
}

// QuickAxis's columns or rows worked out (out of line: the kept runs are
// found far more often than made).
[[gnu::noinline]] void FillAxis(int* out, int p0, std::size_t n, int a, double w, double c0, double c1, double st0,
                                double st1, double q, bool fst, int log2size, int mode, int mn, int mx) {
    for (std::size_t i = 0; i < n; ++i) {
        const int p = p0 + static_cast<int>(i);
        const double t = w > 0 ? (p * 16.0 - a) / w : 0;
        const int c = TexAxis(fst, int(std::floor(c0 + (c1 - c0) * t)), float(st0 + (st1 - st0) * t), float(q), log2size);
        out[i] = AxisOf(c, log2size, mode, mn, mx, false).a;
    }
}

// The quick path's texel coordinates along one axis of a sprite: for pixels
// p0 + i (i < n) of a sprite from a (12.4) over w, the nearest texel of
// level 0 between c0 and c1 (UV) or st0 and st1 over q (STQ), wrapped, with
// the per-pixel path's arithmetic. Short runs are kept per thread by
// everything they depend on: passes that send one list of small sprites for
// every page of a buffer meet the same columns and rows again and again.
// Slot tells apart the tables of the two axes. With `parts`, the run's
// column parts through that texture addressing (see ColumnParts) go to
// `tcb` and `tci` too, kept beside a short run for the addressing's layout
// (a pass's sprites differ in their texture's first block, not its layout).
template <int Slot>
const int* QuickAxis(int p0, std::size_t n, int a, double w, double c0, double c1, double st0, double st1, double q,
                     bool fst, int log2size, int mode, int mn, int mx, const LevelAddr* parts = nullptr,
                     const std::uint32_t** tcb = nullptr, const std::uint32_t** tci = nullptr) {
    // Short runs (small sprites) in a larger table of entries holding their
    // columns in place (plain arrays: a thread's table needs no start-up
    // check on each call), long ones (strips over a whole buffer) in entries
    // of their own size. A band worker draws every queued sprite's rows in
    // its bands: a frame's full-screen sprites give it each one's columns and
    // its bands' rows of each, a few dozen long runs, which must all stay
    // kept (with 8 entries they pushed each other out and every band worked
    // out its columns again for every sprite).
    constexpr std::size_t kShortRun = 32, kShortEntries = 512, kLongEntries = 64, kWords = 9;
    struct ShortEntry {
        std::uint64_t key[kWords]; // all zero while unused: no run has n = 0
        int at[kShortRun];
        // The column parts of `at` and the layout they are for (PartsKey;
        // 0: none).
        std::uint32_t partsOf;
        std::uint32_t tcb[kShortRun], tci[kShortRun];
    };
    struct LongEntry {
        std::uint64_t key[kWords];
        bool used = false;
        std::vector<int> at;
    };
    thread_local ShortEntry shortTable[kShortEntries];
    auto bits = [](double v) { return std::bit_cast<std::uint64_t>(v); };
    const std::uint64_t key[kWords] = {
        std::uint64_t(std::uint32_t(p0)) | std::uint64_t(std::uint32_t(a)) << 32,
        std::uint64_t(n) | std::uint64_t(fst) << 32 | std::uint64_t(std::uint32_t(log2size) & 0xFF) << 40 |
            std::uint64_t(std::uint32_t(mode) & 0xFF) << 48,
        std::uint64_t(std::uint32_t(mn)) | std::uint64_t(std::uint32_t(mx)) << 32,
        bits(w), bits(c0), bits(c1), bits(st0), bits(st1), bits(q)};
    // Products side by side, not chained: the words that tell apart a pass's
    // sprites (start, edge, texel range) spread over the table.
    const std::uint64_t h = key[0] * 0x9E3779B97F4A7C15ull + key[4] * 0xC2B2AE3D27D4EB4Full +
                            key[5] * 0x165667B19E3779F9ull + (key[1] ^ key[3] ^ key[2]) * 0x27D4EB2F165667C5ull;
    const auto equal = [&](const std::uint64_t* k) {
        // Every word at once, no loop: this runs on every sprite.
        const std::uint64_t diff = (k[0] ^ key[0]) | (k[1] ^ key[1]) | (k[2] ^ key[2]) | (k[3] ^ key[3]) |
                                   (k[4] ^ key[4]) | (k[5] ^ key[5]) | (k[6] ^ key[6]) | (k[7] ^ key[7]) |
                                   (k[8] ^ key[8]);
        return diff == 0;
    };
    static_assert(kWords == 9, "equal compares nine words");
    const auto fill = [=](int* out) { FillAxis(out, p0, n, a, w, c0, c1, st0, st1, q, fst, log2size, mode, mn, mx); };
    if (n <= kShortRun) {
        ShortEntry& memo = shortTable[(h >> 40) & (kShortEntries - 1)];
        if (!equal(memo.key)) {
            fill(memo.at);
            std::memcpy(memo.key, key, sizeof key);
            memo.partsOf = 0;
        }
        if (parts) {
            const std::uint32_t of = PartsKey(*parts);
            if (memo.partsOf != of) {
                ColumnParts(*parts, memo.at, n, memo.tcb, memo.tci);
                memo.partsOf = of;
            }
            *tcb = memo.tcb;
            *tci = memo.tci;
        }
        return memo.at;
    }
    thread_local std::vector<LongEntry> longTable(kLongEntries);
    LongEntry& memo = longTable[(h >> 40) & (kLongEntries - 1)];
    if (!memo.used || !equal(memo.key)) {
        std::copy(std::begin(key), std::end(key), memo.key);
        memo.used = false;
        if (memo.at.size() < n) memo.at.resize(n);
        fill(memo.at.data());
        memo.used = true;
    }
    if (parts) {
        std::uint32_t* const b = Scratch<std::uint32_t, 4>(n);
        std::uint32_t* const c = Scratch<std::uint32_t, 0>(n);
        ColumnParts(*parts, memo.at.data(), n, b, c);
        *tcb = b;
        *tci = c;
    }
    return memo.at.data();
}

const int* QuickColumns(const DrawState& d, int px0, std::size_t n, int xa, double wx, double u0, double u1,
                        double s0, double s1, double q) {
    return QuickAxis<1>(px0, n, xa, wx, u0, u1, s0, s1, q, d.fst, d.tw, d.wms, d.minu, d.maxu);
}

// QuickColumns with the columns' parts through `la` (see ColumnParts).
const int* QuickColumnParts(const DrawState& d, const LevelAddr& la, int px0, std::size_t n, int xa, double wx,
                            double u0, double u1, double s0, double s1, double q, const std::uint32_t*& tcb,
                            const std::uint32_t*& tci) {
    return QuickAxis<1>(px0, n, xa, wx, u0, u1, s0, s1, q, d.fst, d.tw, d.wms, d.minu, d.maxu, &la, &tcb, &tci);
}

const int* QuickRows(const DrawState& d, int py0, std::size_t n, int ya, double wy, double v0, double v1, double t0,
                     double t1, double q) {
    return QuickAxis<2>(py0, n, ya, wy, v0, v1, t0, t1, q, d.fst, d.th, d.wmt, d.minv, d.maxv);
}

// Passes that convert a buffer page by page (the full-screen colour blend,
// the light buffer's multiply) send the same list of small sprites for every
// page, and each sprite's first touch of its texel and frame lines waits on
// memory. A row of such a sprite (at most kNextPageRow pixels) asks for the
// lines at the same place one page (8 KB) on, which the next page's sprites
// read a few microseconds later. Only a hint: no byte depends on it.
constexpr std::size_t kNextPageRow = 32;
constexpr std::uint32_t kPageBytes = 8192;

inline void PrefetchNextPage(const std::uint8_t* m, std::uint32_t a) {
    _mm_prefetch(reinterpret_cast<const char*>(m + ((a + kPageBytes) & (kVramBytes - 1))), _MM_HINT_T0);
}

// PrefetchNextPage for a row of n pixels of an 8-bit indexed sprite: texel
// byte addresses through the row's block `texBase`, column parts `tcb` and
// in-page columns `tci` through the row's offsets `toff`; frame addresses
// through `fc`. Every eighth pixel and the last: eight pixels of a 32-bit
// frame row, and sixteen texels of an 8-bit one, share a line.
template <class Index>
inline void PrefetchIndexedRowNextPage(const std::uint8_t* m, const RowCursor& fc, int px0, std::size_t n,
                                       std::uint32_t texBase, const std::uint32_t* toff, const std::uint32_t* tcb,
                                       const Index* tci) {
    if (n > kNextPageRow) return;
    for (std::size_t i = 0;; i = std::min(i + 8, n - 1)) {
        PrefetchNextPage(m, texBase + tcb[i] + toff[tci[i]]);
        PrefetchNextPage(m, fc.At(px0 + static_cast<int>(i)));
        if (i == n - 1) break;
    }
}

// Whether a quick sprite (see QuickSprite) on a 32-bit frame copies an
// 8-bit indexed texture's CLUT colours as they are: T8 or T8H through a 32-
// or 24-bit CLUT, DECAL, no blend. Such a pixel is its CLUT entry under the
// frame mask, which QuickIndexedDecal32 writes pixel by pixel.
bool IndexedDecal32(const DrawState& d) {
    return d.tme && !d.abe && d.tfx == 1 && (d.tpsm == T8 || d.tpsm == T8H) && (d.cpsm == CT32 || d.cpsm == CT24) &&
           d.fpsm == CT32 && d.fl->separable;
}

// The pixels of an IndexedDecal32 sprite in the per-pixel path's order (a
// texel read after a pixel of the sprite wrote its memory sees the new
// value), with the texel and frame addresses split into row and column
// parts resolved once. Same bytes as QuickSpriteRows; returns the pixels
// written. AsIs: TCC on and FBA off, so the entry (after CT24's alpha) is
// the pixel as it is, and the loop keeps two registers free.
template <bool High, bool Clut24, bool AsIs>
std::uint64_t QuickIndexedDecal32(const DrawState& d, const Frag& f, const SpriteSpan& sp) {
    const int px0 = sp.px0, px1 = sp.px1, py0 = sp.py0, py1 = sp.py1;
    std::uint8_t* const m = S().vram;
    const std::uint32_t* const clut = S().clut32;
    const std::size_t n = static_cast<std::size_t>(px1 - px0 + 1);
    const LevelAddr la(*d.tl, d.tbp[0], d.tbw[0]);
    const std::uint32_t* tcb = nullptr;
    const std::uint32_t* tci = nullptr;
    QuickColumnParts(d, la, px0, n, sp.xa, sp.wx, sp.u0, sp.u1, sp.s0, sp.s1, sp.q, tcb, tci);
    const std::uint32_t mask = d.fbmsk, put = ~d.fbmsk, texMask = la.mask;
    const bool aem = d.aem;
    const std::uint32_t ta0 = static_cast<std::uint32_t>(d.ta0) << 24;
    // The entry's bits kept, and the bits set: the fragment's alpha where
    // TCC leaves it, and FBA's bit.
    const std::uint32_t keepT = d.tcc ? 0xFFFFFFFFu : 0xFFFFFFu;
    const std::uint32_t setT = (d.tcc ? 0u : static_cast<std::uint32_t>(f.a & 0xFF) << 24) | (d.fba ? 0x80000000u : 0u);
    const Layout& fl = *d.fl;
    const int* const rows = QuickRows(d, py0, std::size_t(py1 - py0 + 1), sp.ya, sp.wy, sp.v0, sp.v1, sp.t0, sp.t1, sp.q);
    for (int py = py0; py <= py1; ++py) {
        const RowCursor fc(fl, d.fbp, d.fbw, py);
        const LevelAddr::Row tr = la.RowOf(rows[py - py0]);
        const std::uint32_t texBase = tr.base << la.unitShift;
        const std::uint32_t* const toff = tr.off;
        PrefetchIndexedRowNextPage(m, fc, px0, n, texBase, toff, tcb, tci);
        // The row's column parts from px0 on (px0 to px1 lie within 0-2047:
        // the scissor's 11 bits bound them).
        const std::uint32_t* const fcol = fc.colPart + px0;
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint32_t ta = (texBase + tcb[i] + toff[tci[i]]) & texMask;
            const std::uint32_t e = m[ta + (High ? 3 : 0)];
            std::uint32_t t = clut[e];
            if constexpr (Clut24) {
                t &= 0xFFFFFF;
                t |= (aem && t == 0) ? 0 : ta0;
            }
            if constexpr (!AsIs) t = (t & keepT) | setT;
            const std::uint32_t fa = (fc.rowBase + fcol[i]) & (kVramBytes - 1);
            std::uint32_t old;
            std::memcpy(&old, m + fa, 4);
            const std::uint32_t out = (t & put) | (old & mask);
            std::memcpy(m + fa, &out, 4);
        }
    }
    return std::uint64_t(n) * std::uint64_t(py1 - py0 + 1);
}

// ---- small indexed sprites ------------------------------------------------------
// Passes that convert a buffer page by page (the full-screen colour blend,
// the light buffer's multiply) send tens of thousands of sprites of 8 x 2
// and 16 x 2 pixels a frame, each reading an 8-bit indexed view of another
// buffer one texel a pixel, and strips 32 pixels wide and a screen tall
// reading the high bytes of 32-bit words. Such sprites are worked out
// whole on each call, with no table kept between sprites (their texel
// columns and rows without division where they run one to one), and drawn
// eight pixels a step, two rows a step where the frame's pairs hold both.

// A sprite's texel columns (or rows) for pixels p0 to p0 + n - 1 as the
// per-pixel path works them out (nearest, after the wrap mode), into out
// (room for n rounded up to 8; the lanes past n repeat the first). Where
// its UV run as far as its pixels (in 1/16 of each) over a power of two,
// pixel p's coordinate is c0 + p x 16 - edge exactly (the per-pixel path's
// t = (p x 16 - edge) / w is exact, and so is its product with w), so the
// columns are the first one and the next ones, wrapped eight at a time: no
// division.
[[gnu::target("avx2"), gnu::always_inline]] inline void OneToOneAxis(int p0, int n, int a, double w, double c0,
                                                                     double c1, int log2size, int mode, int mn, int mx,
                                                                     int* out) {
    const int wi = static_cast<int>(w), groups = (n + 7) / 8;
    if (!(wi > 0 && (wi & (wi - 1)) == 0 && c1 - c0 == w)) {
        FillAxis(out, p0, std::size_t(n), a, w, c0, c1, 0, 0, 1, true, log2size, mode, mn, mx);
        for (int i = n; i < groups * 8; ++i) out[i] = out[0];
        return;
    }
    const int first = (static_cast<int>(c0) + p0 * 16 - a) >> 4;
    const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), count = _mm256_set1_epi32(n);
    const __m256i vmn = _mm256_set1_epi32(mn), vmx = _mm256_set1_epi32(mx), top = _mm256_set1_epi32((1 << log2size) - 1);
    __m256i head = _mm256_setzero_si256();
    for (int g = 0; g < groups; ++g) {
        const __m256i k = _mm256_add_epi32(_mm256_set1_epi32(8 * g), lane);
        const __m256i c = _mm256_add_epi32(_mm256_set1_epi32(first), k);
        __m256i v;
        switch (mode) { // Wrap's four modes
        case 0: v = _mm256_and_si256(c, top); break;
        case 1: v = _mm256_max_epi32(_mm256_min_epi32(c, top), _mm256_setzero_si256()); break;
        case 2: v = _mm256_blendv_epi8(_mm256_min_epi32(c, vmx), vmn, _mm256_cmpgt_epi32(vmn, c)); break;
        default: v = _mm256_or_si256(_mm256_and_si256(c, vmn), vmx); break;
        }
        if (g == 0) head = _mm256_permutevar8x32_epi32(v, _mm256_setzero_si256());
        // Lanes past n repeat the first.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 8 * g), _mm256_blendv_epi8(head, v, _mm256_cmpgt_epi32(count, k)));
    }
}

// The state part of SmallIndexedSprite32's choice: an 8-bit indexed texture
// (T8 through its own layout, T8H through the high byte of 32-bit words)
// addressed by UV, nearest, one level, on a 32-bit frame of split addresses,
// no fog, alpha test, depth work or PABE.
bool SmallIndexedState(const DrawState& d) {
    return d.tme && d.fst && (d.tpsm == T8 || d.tpsm == T8H) && d.fpsm == CT32 && d.fl->separable && !d.pabe &&
           QuickSprite(d) && UseAvx2();
}

// The widest sprite SmallIndexedSprite32 draws (it holds each column's
// texel parts): wider ones take the quick path, which keeps their columns
// for the next sprite. Rows need nothing kept: the passes' strips 32
// pixels wide and a screen tall draw two rows a step too.
constexpr int kSmallIndexedMax = 64;


// A small indexed sprite (SmallIndexedState, at most kSmallIndexedMax
// pixels wide; texel columns `cols` and rows `rows` of its pixel columns
// and rows, as OneToOneAxis makes them). Mode 0 goes pixel by pixel in the
// per-pixel path's order; the others eight pixels a step, where its texels'
// memory lies apart from the frame rows it writes or (`self`: checked here
// first) each texel is its own pixel's word, so every pixel depends only on
// its own texel and old value and any order leaves the per-pixel path's
// bytes. High: T8H.
// Clut: 0 a 32-bit CLUT, 1 a 24-bit one, 2 a 16-bit one. Mode: as
// SmallIndexedLanes. Returns the pixels written.
// What SmallIndexedSprite32 returns, drawing nothing, when a texel in the
// frame's rows is not its own pixel's word.
constexpr std::uint64_t kNotInPlace = ~std::uint64_t(0);

template <bool High, int Clut, int Mode>
[[gnu::target("avx2")]] std::uint64_t SmallIndexedSprite32(const DrawState& dIn, const Frag& f, const SpriteSpan& sp,
                                                          const int* cols, const int* rows, bool self) {
    const DrawState& d = dIn;
    std::uint8_t* const m = S().vram;
    const int px0 = sp.px0, px1 = sp.px1, py0 = sp.py0, py1 = sp.py1;
    const int n = px1 - px0 + 1, groups = (n + 7) / 8;
    const LevelAddr la(*d.tl, d.tbp[0], d.tbw[0]);
    const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i vmask = _mm256_set1_epi32(static_cast<int>(kVramBytes - 1));
    const __m256i fr = _mm256_set1_epi32(f.r), fg = _mm256_set1_epi32(f.g), fb = _mm256_set1_epi32(f.b),
                  fa = _mm256_set1_epi32(f.a);
    const __m256i keep = _mm256_set1_epi32(static_cast<int>(d.fbmsk));
    const __m256i ta0 = _mm256_set1_epi32(d.ta0 << 24);
    const bool aem = d.aem;
    const unsigned put = ((d.fbmsk & 0xFFu) != 0xFFu ? 1u : 0u) | ((d.fbmsk & 0xFF00u) != 0xFF00u ? 2u : 0u) |
                         ((d.fbmsk & 0xFF0000u) != 0xFF0000u ? 4u : 0u);
    // Each column's page step and column in the page as words, for the
    // texel loads below.
    alignas(32) std::uint32_t cs[kSmallIndexedMax];
    alignas(32) std::int32_t ci[kSmallIndexedMax];
    // Whether the columns run one after another in one page column: a
    // texel's address is then the row's first one and the column's offset.
    bool run = true;
    for (int g = 0; g < groups; ++g) {
        const __m256i ux = _mm256_and_si256(_mm256_load_si256(reinterpret_cast<const __m256i*>(cols + 8 * g)),
                                            _mm256_set1_epi32(2047));
        _mm256_store_si256(reinterpret_cast<__m256i*>(cs + 8 * g),
                           _mm256_slli_epi32(_mm256_srl_epi32(ux, _mm_cvtsi32_si128(la.pwShift)), 13));
        const __m256i in = _mm256_and_si256(ux, _mm256_set1_epi32(la.pwMask));
        _mm256_store_si256(reinterpret_cast<__m256i*>(ci + 8 * g), in);
        // Lanes of a run (DECAL's pixel loop): the first column's page
        // column, the columns one after another from it.
        if constexpr (Mode == 0) {
            const __m256i live = _mm256_cmpgt_epi32(_mm256_set1_epi32(n - 8 * g), lane);
            const __m256i inRun = _mm256_and_si256(
                _mm256_cmpeq_epi32(in, _mm256_add_epi32(_mm256_set1_epi32(ci[0] + 8 * g), lane)),
                _mm256_cmpeq_epi32(_mm256_load_si256(reinterpret_cast<const __m256i*>(cs + 8 * g)),
                                   _mm256_set1_epi32(static_cast<int>(cs[0]))));
            run = run && _mm256_movemask_epi8(_mm256_or_si256(inRun, _mm256_andnot_si256(live, _mm256_set1_epi32(-1)))) == -1;
        }
    }
    const std::uint16_t* const clutHalves = S().clut;
    const std::uint32_t* const clutWords = S().clut32;
    // Eight texels of group g in texel row `row`, through the CLUT, as R,
    // G, B, A bytes: each texel's address, index and CLUT entry loaded
    // alone (eight loads in flight, none waiting on a gather).
    auto texels = [&](const LevelAddr::Row& row, int g) __attribute__((target("avx2"), always_inline)) {
        const std::uint32_t rb = row.base << 8;
        const std::uint32_t* const off = row.off;
        const std::uint32_t* const s = cs + 8 * g;
        const std::int32_t* const c = ci + 8 * g;
        auto index = [&](int k) {
            const std::uint32_t a = (rb + s[k] + off[c[k]]) & (kVramBytes - 1);
            return std::uint32_t(m[High ? a + 3 : a]);
        };
        if constexpr (Clut == 2) {
            return Widen16Lanes(d, _mm256_setr_epi32(clutHalves[index(0)], clutHalves[index(1)], clutHalves[index(2)],
                                                     clutHalves[index(3)], clutHalves[index(4)], clutHalves[index(5)],
                                                     clutHalves[index(6)], clutHalves[index(7)]));
        } else {
            __m256i t = _mm256_setr_epi32(
                static_cast<int>(clutWords[index(0)]), static_cast<int>(clutWords[index(1)]),
                static_cast<int>(clutWords[index(2)]), static_cast<int>(clutWords[index(3)]),
                static_cast<int>(clutWords[index(4)]), static_cast<int>(clutWords[index(5)]),
                static_cast<int>(clutWords[index(6)]), static_cast<int>(clutWords[index(7)]));
            if constexpr (Clut == 1) {
                const __m256i rgb = _mm256_and_si256(t, _mm256_set1_epi32(0xFFFFFF));
                __m256i al = ta0;
                if (aem) al = _mm256_andnot_si256(_mm256_cmpeq_epi32(rgb, _mm256_setzero_si256()), al);
                t = _mm256_or_si256(rgb, al);
            }
            return t;
        }
    };
    const auto rowOf = [&](int py) { return la.RowOf(rows[py - py0]); };
    // DECAL as is: pixel by pixel in the per-pixel path's order (a texel
    // read after a pixel of the sprite wrote its memory sees the new value),
    // so wherever the texels lie. Scalar loads: eight at a time would wait
    // on the texel and CLUT loads of each step in turn.
    if constexpr (Mode == 0) {
        const std::uint32_t keepBits = d.fbmsk, putBits = ~d.fbmsk, ta0Bits = static_cast<std::uint32_t>(d.ta0) << 24;
        for (int py = py0; py <= py1; ++py) {
            const RowCursor fc(*d.fl, d.fbp, d.fbw, py);
            const LevelAddr::Row tr = rowOf(py);
            const std::uint32_t rb = tr.base << 8;
            const std::uint32_t* const fcol = fc.colPart + px0;
            const auto pixels = [&](auto texelAt) __attribute__((always_inline)) {
                for (int i = 0; i < n; ++i) {
                    const std::uint32_t a = texelAt(i) & (kVramBytes - 1);
                    std::uint32_t t = clutWords[m[High ? a + 3 : a]];
                    if constexpr (Clut == 1) {
                        t &= 0xFFFFFF;
                        t |= (aem && t == 0) ? 0 : ta0Bits;
                    }
                    const std::uint32_t at = (fc.rowBase + fcol[i]) & (kVramBytes - 1);
                    std::uint32_t old;
                    std::memcpy(&old, m + at, 4);
                    const std::uint32_t out = (t & putBits) | (old & keepBits);
                    std::memcpy(m + at, &out, 4);
                }
            };
            if (run) {
                const std::uint32_t runBase = rb + cs[0];
                const std::uint32_t* const runOff = tr.off + ci[0];
                pixels([&](int i) { return runBase + runOff[i]; });
            } else {
                pixels([&](int i) { return rb + cs[i] + tr.off[ci[i]]; });
            }
        }
        return std::uint64_t(n) * std::uint64_t(py1 - py0 + 1);
    }
    // Texels that may lie in the frame's rows: each must be its own pixel's
    // word (which only that pixel writes, after reading it), so that any
    // order of the pixels leaves the per-pixel order's bytes.
    if (self) {
        for (int py = py0; py <= py1; ++py) {
            const RowCursor fc(*d.fl, d.fbp, d.fbw, py);
            const LevelAddr::Row tr = rowOf(py);
            const std::uint32_t rb = tr.base << 8;
            for (int i = 0; i < n; ++i) {
                const std::uint32_t a = (rb + cs[i] + tr.off[ci[i]]) & (kVramBytes - 1);
                if ((a & ~3u) != fc.At(px0 + i)) return kNotInPlace;
            }
        }
    }
    // Groups g0 on of row py: each pixel's frame word read and the sprite's
    // own pixels written one by one.
    auto rowGroups = [&](int py, int g0) __attribute__((target("avx2"), noinline)) {
        const RowCursor fc(*d.fl, d.fbp, d.fbw, py);
        const LevelAddr::Row tr = rowOf(py);
        const __m256i frow = _mm256_set1_epi32(static_cast<int>(fc.rowBase));
        for (int g = g0; g < groups; ++g) {
            const int x = px0 + 8 * g;
            const std::uint32_t ux = static_cast<std::uint32_t>(x) & 2047;
            const __m256i cols =
                ux <= 2040 ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(fc.colPart + ux))
                           : _mm256_i32gather_epi32(
                                 reinterpret_cast<const int*>(fc.colPart),
                                 _mm256_and_si256(_mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(ux)), lane),
                                                  _mm256_set1_epi32(2047)),
                                 4);
            const __m256i addr = _mm256_and_si256(_mm256_add_epi32(cols, frow), vmask);
            const __m256i old = Load8(reinterpret_cast<const int*>(m), addr, 1);
            const __m256i out = SmallIndexedLanes<Mode>(d, texels(tr, g), old, fr, fg, fb, fa, keep, put);
            Store8(m, addr, out, std::min(8, px1 - x + 1));
        }
    };
    // Whole groups from a multiple of 8 in a layout of pairs read and
    // write both rows of a pair at once (see PairRowLoad8): the pair's 64
    // bytes hold row y's eight pixels two by two between row y + 1's.
    const bool pairs = d.fl->pairs32 && (px0 & 7) == 0;
    const int whole = n / 8;
    for (int py = py0; py <= py1;) {
        if (!pairs || (py & 1) || py == py1 || whole == 0) {
            rowGroups(py, 0);
            ++py;
            continue;
        }
        const RowCursor fc(*d.fl, d.fbp, d.fbw, py);
        const LevelAddr::Row tr0 = rowOf(py), tr1 = rowOf(py + 1);
        for (int g = 0; g < whole; ++g) {
            const std::uint32_t at = fc.At(px0 + 8 * g);
            std::uint8_t* const p = m + at;
            const __m256i lo = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
            const __m256i hi = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
            // Pairs (0-1 of row y, 0-1 of row y + 1, 2-3 of row y, ...) to
            // one row a vector and back.
            const __m256i l2 = _mm256_permute4x64_epi64(lo, 0xD8), h2 = _mm256_permute4x64_epi64(hi, 0xD8);
            const __m256i old0 = _mm256_permute2x128_si256(l2, h2, 0x20), old1 = _mm256_permute2x128_si256(l2, h2, 0x31);
            const __m256i out0 = SmallIndexedLanes<Mode>(d, texels(tr0, g), old0, fr, fg, fb, fa, keep, put);
            const __m256i out1 = SmallIndexedLanes<Mode>(d, texels(tr1, g), old1, fr, fg, fb, fa, keep, put);
            const __m256i a = _mm256_unpacklo_epi64(out0, out1), b = _mm256_unpackhi_epi64(out0, out1);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), _mm256_permute2x128_si256(a, b, 0x20));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + 32), _mm256_permute2x128_si256(a, b, 0x31));
        }
        if (whole < groups) {
            rowGroups(py, whole);
            rowGroups(py + 1, whole);
        }
        py += 2;
    }
    return std::uint64_t(n) * std::uint64_t(py1 - py0 + 1);
}

// Whether state d takes the small indexed sprites: as planned where it was
// decoded (PlanSmallIndexed), else (a state made without decoding, or an
// untextured one made from a textured state) worked out here.
bool SmallIndexedOf(const DrawState& d) {
    return d.smallKernel == kSmallUnplanned || !d.tme ? SmallIndexedState(d) : d.smallKernel >= 0;
}

// The kernel of SmallIndexedSprite32 for a SmallIndexedState state, as an
// index of DrawSmallIndexedSprite's table: T8H, the CLUT's format, the mode.
int SmallKernelOf(const DrawState& d) {
    const int clut = d.cpsm == CT32 ? 0 : d.cpsm == CT24 ? 1 : 2;
    const int mode = d.abe ? 2 : (d.tfx == 1 && d.tcc && !d.fba && clut != 2) ? 0 : 1;
    return (d.tpsm == T8H ? 9 : 0) + clut * 3 + mode;
}

// The greatest texel column (or row) a wrap mode gives (see Wrap): the
// texture's last one, or the region's bound.
int WrapBound(int log2size, int mode, int mn, int mx) {
    return mode < 2 ? (1 << log2size) - 1 : mode == 2 ? std::max(mn, mx) : (mn | mx);
}

// Draws a sprite through SmallIndexedSprite32 where it is such a sprite
// and, unless it copies its CLUT entries as they are, its texels lie apart
// from the frame rows it writes or each is its own pixel's word; false,
// drawing nothing, otherwise. `written`: the frame pixels written.
[[gnu::target("avx2")]] bool DrawSmallIndexedSprite(const DrawState& d, const Frag& f, const SpriteSpan& sp,
                                                    std::uint64_t& written) {
    const int n = sp.px1 - sp.px0 + 1, nRows = sp.py1 - sp.py0 + 1;
    if (n > kSmallIndexedMax) return false;
    // The texel columns and rows of every pixel column and row; a strip's
    // many rows as the quick path keeps them (found again next frame).
    alignas(32) int cols[kSmallIndexedMax], fewRows[kSmallIndexedMax];
    OneToOneAxis(sp.px0, n, sp.xa, sp.wx, sp.u0, sp.u1, d.tw, d.wms, d.minu, d.maxu, cols);
    const int* rows = fewRows;
    if (nRows <= kSmallIndexedMax)
        OneToOneAxis(sp.py0, nRows, sp.ya, sp.wy, sp.v0, sp.v1, d.th, d.wmt, d.minv, d.maxv, fewRows);
    else
        rows = QuickRows(d, sp.py0, std::size_t(nRows), sp.ya, sp.wy, sp.v0, sp.v1, sp.t0, sp.t1, sp.q);
    using Draw = std::uint64_t (*)(const DrawState&, const Frag&, const SpriteSpan&, const int*, const int*, bool);
    static constexpr Draw kDraws[18] = {
        &SmallIndexedSprite32<false, 0, 0>, &SmallIndexedSprite32<false, 0, 1>, &SmallIndexedSprite32<false, 0, 2>,
        &SmallIndexedSprite32<false, 1, 0>, &SmallIndexedSprite32<false, 1, 1>, &SmallIndexedSprite32<false, 1, 2>,
        &SmallIndexedSprite32<false, 2, 0>, &SmallIndexedSprite32<false, 2, 1>, &SmallIndexedSprite32<false, 2, 2>,
        &SmallIndexedSprite32<true, 0, 0>,  &SmallIndexedSprite32<true, 0, 1>,  &SmallIndexedSprite32<true, 0, 2>,
        &SmallIndexedSprite32<true, 1, 0>,  &SmallIndexedSprite32<true, 1, 1>,  &SmallIndexedSprite32<true, 1, 2>,
        &SmallIndexedSprite32<true, 2, 0>,  &SmallIndexedSprite32<true, 2, 1>,  &SmallIndexedSprite32<true, 2, 2>};
    const bool planned = d.smallKernel >= 0;
    const int kernel = planned ? d.smallKernel : SmallKernelOf(d);
    const Draw draw = kDraws[kernel];
    // DECAL as is keeps the per-pixel order wherever its texels lie; the
    // others where the state's texels lie apart from its frame rows
    // (PlanSmallIndexed) need no check of their own.
    if (kernel % 3 == 0 || (planned && d.smallApart)) {
        written = draw(d, f, sp, cols, rows, false);
        return true;
    }
    // The blocks of the texel columns and rows reached against the frame
    // rows' blocks. Texels in the frame's own rows are drawn only where each
    // is its own pixel's word (the passes that convert a buffer in place),
    // checked before any pixel is written.
    const IntRange colRange = RangeOf(cols, std::size_t(n)), rowRange = RangeOf(rows, std::size_t(nRows));
    const Footprint fp = FootprintOf(*d.fl, d.fbp, d.fbw, sp.py0, sp.py1, sp.px1);
    const Footprint tp = FootprintOf(*d.tl, d.tbp[0], d.tbw[0], rowRange.lo, rowRange.hi, colRange.hi);
    const bool self = !Apart(fp, tp);
    written = draw(d, f, sp, cols, rows, self);
    return written != kNotInPlace;
}

// Sizes `own` to n and returns its memory: a shared set-up's arrays live in
// the set-up itself.
template <class T>
T* Owned(std::vector<T>& own, std::size_t n) {
    if (own.size() < n) own.resize(n);
    return own.data();
}

} // namespace

void PlanSmallIndexed(DrawState& d) {
    d.smallKernel = -1;
    d.smallApart = false;
    if (!SmallIndexedState(d)) return;
    d.smallKernel = SmallKernelOf(d);
    // Every frame row and column the scissor lets a sprite write, against
    // every texel row and column the wrap modes let it read: a sprite's own
    // blocks lie inside both.
    if (d.sx0 > d.sx1 || d.sy0 > d.sy1) return;
    const Footprint fp = FootprintOf(*d.fl, d.fbp, d.fbw, d.sy0, d.sy1, d.sx1);
    const Footprint tp = FootprintOf(*d.tl, d.tbp[0], d.tbw[0], 0, WrapBound(d.th, d.wmt, d.minv, d.maxv),
                                     WrapBound(d.tw, d.wms, d.minu, d.maxu));
    d.smallApart = Apart(fp, tp);
}

// The quick span path's set-up of one sprite (QuickSpritePrepare): its texel
// columns and rows, which of the eight-pixel and whole-block paths it takes,
// and their tables; its rows step (QuickSpriteRows) reads it and draws any
// range of the sprite's rows.
struct SpriteSetup::Quick {
    using Rows = std::uint64_t (*)(const DrawState&, const Frag&, const SpriteSpan&, const Quick&, int, int);
    Rows rows = nullptr; // null: the sprite cannot be drawn a range of rows at a time from one set-up
    const int* cols = nullptr;
    const int* trows = nullptr; // texel rows of every pixel row from py0
    std::uint32_t mask = 0;
    bool wide = false, wide32 = false, apart32 = false;
    std::uint32_t* tcol = nullptr;
    // Whole blocks bx0-bx1, by0-by1 of the sprite (`blocks`), drawn sixteen
    // pixels a step (`lanes`, by `plan`) or eight (`steps`, through `bm` and
    // the texel rows' parts `trow`): columns cx0 to cx1 - 1 of their rows.
    bool blocks = false, lanes = false, steps = false;
    int bx0 = 0, bx1 = 0, by0 = 0, by1 = 0, cx0 = 0, cx1 = 0;
    Blocks16Plan plan;
    const Block16Map* bm = nullptr;
    std::uint32_t* trow = nullptr;
    std::uint32_t* tcb = nullptr;
    std::int32_t* tci = nullptr;
    // A shared set-up's own copies of the arrays above.
    std::vector<int> colsOwn, rowsOwn;
    std::vector<std::uint32_t> tcolOwn, trowOwn, tcbOwn;
    std::vector<std::int32_t> tciOwn;
};

SpriteSetup::SpriteSetup() = default;
SpriteSetup::~SpriteSetup() = default;
SpriteSetup::SpriteSetup(SpriteSetup&&) noexcept = default;
SpriteSetup& SpriteSetup::operator=(SpriteSetup&&) noexcept = default;

namespace {

// The quick span path (see QuickSprite): ShadeAt's steps for the pixels
// such a sprite can have, with texturing, blending and dither fixed at
// compile time. Rows y0-y1 (within the sprite's) of a sprite set up by
// QuickSpritePrepare; returns the frame pixels written.
template <int Kind, bool Tex, bool Abe, bool Dither>
std::uint64_t QuickSpriteRows(const DrawState& dIn, const Frag& f, const SpriteSpan& sp, const SpriteSetup::Quick& q,
                              int y0, int y1) {
    constexpr int FPsm = Kind == 0 ? CT32 : Kind == 1 ? CT24 : CT16;
    std::uint8_t* m = S().vram;
    const int px0 = sp.px0, px1 = sp.px1, py0 = sp.py0;
    const std::size_t n = static_cast<std::size_t>(px1 - px0 + 1);
    const int* const cols = q.cols;
    const int* const rows = q.trows;
    const std::uint32_t mask = q.mask;
    // The sprite's whole block rows among these rows, drawn block by block.
    const int by0 = std::max(q.by0, (y0 + 7) / 8), by1 = std::min(q.by1, (y1 + 1) / 8);
    if (q.blocks && by0 < by1) {
        if (q.lanes) Blocks16Draw(q.plan, dIn, m, by0, by1);
        else if (q.steps)
            QuickBlocks16Avx2<Tex, Abe, Dither>(dIn, m, *q.bm, q.bx0, q.bx1, by0, by1, px0, py0, q.trow, q.tcol, f, mask);
        // Pixels of whole blocks count as the block path's.
        if (q.bx0 < q.bx1) tCounts.block += std::uint64_t(q.bx1 - q.bx0) * 16 * std::uint64_t(by1 - by0) * 8;
    }
    const int cx0 = by0 < by1 ? q.cx0 : 0, cx1 = by0 < by1 ? q.cx1 : 0;
    // Every row drawn whole by the block path.
    if (cx0 == px0 && cx1 == px1 + 1 && y0 >= by0 * 8 && y1 < by1 * 8) return n * std::size_t(y1 - y0 + 1);
    const DrawState d = dIn; // a local copy: pixel stores cannot touch it
    const LevelAddr la(*d.tl, d.tbp[0], d.tbw[0]);
    const bool wide = q.wide, wide32 = q.wide32;
    const std::uint32_t* const tcol = q.tcol;
    int r = f.r, g = f.g, b = f.b, a = f.a;
    std::uint64_t written = 0;
    for (int py = y0; py <= y1; ++py) {
        // The row's pixels outside the blocks drawn above: the columns before
        // them and after them (by index from px0), or the whole row.
        const bool inBlocks = cx0 < cx1 && py >= by0 * 8 && py < by1 * 8;
        if (inBlocks && cx0 == px0 && cx1 == px1 + 1) {
            written += n; // drawn whole by the block path
            continue;
        }
        const RowCursor fc(*d.fl, d.fbp, d.fbw, py);
        std::optional<RowCursor> tr;
        LevelAddr::Row texRow{};
        if constexpr (Tex) {
            if (wide) tr.emplace(*d.tl, d.tbp[0], d.tbw[0], rows[std::size_t(py - py0)]);
            texRow = la.RowOf(rows[std::size_t(py - py0)]);
        }
        if constexpr (Kind == 0 && Tex) {
            if (wide32) PrefetchIndexedRowNextPage(m, fc, px0, n, texRow.base << la.unitShift, texRow.off, q.tcb, q.tci);
        }
        const int* drow = d.dm[py & 3];
        const std::size_t segs[2][2] = {{0, inBlocks ? std::size_t(cx0 - px0) : n},
                                        {inBlocks ? std::size_t(cx1 - px0) : n, n}};
        for (const auto& seg : segs) {
            std::size_t start = seg[0];
            const std::size_t end = seg[1];
            if constexpr (Kind == 2) {
                if (wide && start < end) {
                    alignas(32) std::int32_t dv[8];
                    const int sx = px0 + static_cast<int>(start);
                    for (int k = 0; k < 8; ++k) dv[k] = drow[(sx + k) & 3];
                    start += QuickRow16Avx2<Tex, Abe, Dither>(d, m, fc, sx, end - start, Tex ? tr->rowBase : 0,
                                                              Tex ? tcol + start : nullptr, f, mask, dv);
                }
            }
            if constexpr (Kind == 0 && !Tex) {
                if (start < end && UseAvx2() && !d.pabe && d.fl->separable)
                    start += QuickRow32FlatAvx2<Abe>(d, m, fc, px0 + static_cast<int>(start), end - start, f, mask);
            }
            if constexpr (Kind == 0 && Tex) {
                if (wide32 && start < end)
                    start += QuickRow32IndexedAvx2<Abe>(d, m, fc, px0 + static_cast<int>(start), end - start,
                                                        texRow.base << la.unitShift, texRow.off, q.tcb + start,
                                                        q.tci + start, S().clut, S().clut32, f, mask, q.apart32);
            }
            for (std::size_t i = start; i < end; ++i) {
                const int px = px0 + static_cast<int>(i);
                if constexpr (Tex) {
                    const Colour t = DecodeTexel(d, ReadAt(m, d.tpsm, la.At(texRow, cols[i])));
                    r = f.r; g = f.g; b = f.b; a = f.a;
                    TextureFunction(d, t.r, t.g, t.b, t.a, r, g, b, a);
                }
                const std::uint32_t fa = fc.At(px);
                const std::uint32_t old = ReadAt(m, FPsm, fa);
                int rr = r, gg = g, bb = b;
                if constexpr (Abe) {
                    if (!d.pabe || (a & 0x80)) {
                        const Colour dc = Unpack(FPsm, old);
                        const int cs[3] = {r, g, b}, cd[3] = {dc.r, dc.g, dc.b};
                        const int cc = d.bc == 0 ? a : d.bc == 1 ? dc.a : d.fix;
                        int out[3];
                        for (int k = 0; k < 3; ++k) {
                            const int A = d.ba == 0 ? cs[k] : d.ba == 1 ? cd[k] : 0;
                            const int B = d.bb == 0 ? cs[k] : d.bb == 1 ? cd[k] : 0;
                            const int D = d.bd == 0 ? cs[k] : d.bd == 1 ? cd[k] : 0;
                            out[k] = (((A - B) * cc) >> 7) + D;
                        }
                        rr = out[0]; gg = out[1]; bb = out[2];
                    }
                }
                if constexpr (Dither) {
                    const int dv = drow[px & 3];
                    rr += dv; gg += dv; bb += dv;
                }
                if (d.clampCol) {
                    rr = std::clamp(rr, 0, 255); gg = std::clamp(gg, 0, 255); bb = std::clamp(bb, 0, 255);
                } else {
                    rr &= 0xFF; gg &= 0xFF; bb &= 0xFF;
                }
                const int aa = d.fba ? (a | 0x80) : a;
                std::uint32_t v;
                if constexpr (Kind == 2)
                    v = std::uint32_t(rr >> 3) | (std::uint32_t(gg >> 3) << 5) | (std::uint32_t(bb >> 3) << 10) |
                        ((aa & 0x80) ? 0x8000u : 0u);
                else
                    v = std::uint32_t(rr) | (std::uint32_t(gg) << 8) | (std::uint32_t(bb) << 16) | (std::uint32_t(aa & 0xFF) << 24);
                WriteAt(m, FPsm, fa, (v & ~mask) | (old & mask));
            }
        }
        written += n;
    }
    return written;
}

// The set-up of a quick sprite for QuickSpriteRows: its texel columns and
// rows, and where the eight-pixel steps and the whole-block paths may be
// used. `shared`: band workers will draw its rows side by side, so the
// set-up keeps its own copies of everything it points to, and a sprite
// that must be drawn in scan order (its texels lie ahead of its pixels in
// its own buffer) is left without a rows step.
template <int Kind, bool Tex, bool Abe, bool Dither>
void QuickSpritePrepare(const DrawState& d, const Frag& f, const SpriteSpan& sp, bool shared, SpriteSetup::Quick& q) {
    const int px0 = sp.px0, px1 = sp.px1, py0 = sp.py0, py1 = sp.py1;
    const std::size_t n = static_cast<std::size_t>(px1 - px0 + 1);
    q.rows = &QuickSpriteRows<Kind, Tex, Abe, Dither>;
    const int* cols = Tex ? QuickColumns(d, px0, n, sp.xa, sp.wx, sp.u0, sp.u1, sp.s0, sp.s1, sp.q) : nullptr;
    const std::uint32_t mask16 = ((d.fbmsk >> 3) & 0x1F) | (((d.fbmsk >> 11) & 0x1F) << 5) |
                                 (((d.fbmsk >> 19) & 0x1F) << 10) | (((d.fbmsk >> 31) & 1) << 15);
    q.mask = Kind == 2 ? mask16 : Kind == 1 ? (d.fbmsk | 0xFF000000u) : d.fbmsk;
    // Texel rows of every pixel row.
    const std::size_t nRows = Tex ? std::size_t(py1 - py0 + 1) : 0;
    const int* rows = Tex ? QuickRows(d, py0, nRows, sp.ya, sp.wy, sp.v0, sp.v1, sp.t0, sp.t1, sp.q) : nullptr;
    if (shared && Tex) {
        // The thread's kept runs change with its next sprite.
        cols = std::copy(cols, cols + n, Owned(q.colsOwn, n)) - n;
        rows = std::copy(rows, rows + nRows, Owned(q.rowsOwn, nRows)) - nRows;
    }
    q.cols = cols;
    q.trows = rows;
    q.wide = q.wide32 = q.apart32 = false;
    q.blocks = q.lanes = q.steps = false;
    q.bx0 = q.bx1 = q.by0 = q.by1 = q.cx0 = q.cx1 = 0;
    q.tcol = q.trow = q.tcb = nullptr;
    q.tci = nullptr;
    // Eight pixels a step on 16-bit frames where the processor has AVX2 (see
    // QuickRow16Avx2): texels through their column parts, and only where the
    // frame cannot reach the texture's memory or reaches it in an order that
    // keeps the bytes (SelfCopyOf).
    if constexpr (Kind == 2) {
        SelfCopy self = kSelfNo;
        bool wide = UseAvx2() && !d.pabe && d.fl->separable &&
                    (!Tex || d.tpsm == CT32 || d.tpsm == CT24 || d.tpsm == CT16 || d.tpsm == CT16S);
        std::uint32_t* tcol = nullptr;
        if (wide && Tex) {
            const IntRange colRange = RangeOf(cols, n), rowRange = RangeOf(rows, nRows);
            const Footprint fp = FootprintOf(*d.fl, d.fbp, d.fbw, py0, py1, px1);
            const Footprint tp = FootprintOf(*d.tl, d.tbp[0], d.tbw[0], rowRange.lo, rowRange.hi, colRange.hi);
            wide = Apart(fp, tp);
            // Texels in the frame's own buffer: rows in order where they lie
            // at or after their pixels, blocks too where they are in place.
            if (!wide) {
                self = SelfCopyOf(d, px0, px1, py0, py1, cols, rows, colRange, rowRange);
                wide = self != kSelfNo;
                // Rows drawn apart must not depend on one another's order.
                if (shared && self == kSelfAhead) {
                    q.rows = nullptr;
                    return;
                }
            }
            // Texel column parts: filled below for the columns the eight-
            // pixel steps draw (the block path over whole block rows needs
            // none of them).
            tcol = shared ? Owned(q.tcolOwn, n) : Scratch<std::uint32_t, 0>(n);
        }
        q.wide = wide;
        q.tcol = tcol;
        const auto fillCols = [&](std::size_t lo, std::size_t hi) {
            for (std::size_t i = lo; i < hi; ++i) tcol[i] = d.tl->colPart[std::size_t(cols[i])];
        };
        // Whole blocks of the frame (16 x 8 pixels) go block by block where the
        // eight-pixel steps can be used: blocks bx0-bx1 of block rows by0-by1,
        // the rest row by row. Every pixel depends only on its own texel and old
        // value, so the order does not change the bytes.
        const Block16Map& bm = Block16MapOf(*d.fl);
        if (wide && bm.ok && self != kSelfAhead) {
            q.blocks = true;
            q.bx0 = (px0 + 15) / 16;
            q.bx1 = (px1 + 1) / 16;
            q.by0 = (py0 + 7) / 8;
            q.by1 = (py1 + 1) / 8;
            // Sixteen pixels a step over every column of the whole block rows
            // where the texels are a 1:1 copy (or there are none).
            const Block16Map* const tm = Tex ? &Block16MapOf(*d.tl) : nullptr;
            if (q.by0 < q.by1 &&
                Blocks16Prepare(d, bm.x, bm.y, tm && tm->ok ? tm->x : nullptr, tm && tm->ok ? tm->y : nullptr, px0,
                                px1, q.by0, q.by1, py0, cols, rows, f, q.mask, shared, q.plan)) {
                q.lanes = true;
                q.cx0 = px0;
                q.cx1 = px1 + 1;
            } else if (q.bx0 < q.bx1 && q.by0 < q.by1) {
                // Else whole blocks eight pixels a step with gathered texels.
                q.steps = true;
                q.bm = &bm;
                std::uint32_t* const trow = shared ? Owned(q.trowOwn, nRows) : Scratch<std::uint32_t, 1>(nRows);
                if constexpr (Tex) {
                    for (std::size_t j = 0; j < nRows; ++j)
                        trow[j] = RowCursor(*d.tl, d.tbp[0], d.tbw[0], rows[j]).rowBase;
                    fillCols(std::size_t(q.bx0 * 16 - px0), std::size_t(q.bx1 * 16 - px0));
                }
                q.trow = trow;
                q.cx0 = q.bx0 * 16;
                q.cx1 = q.bx1 * 16;
            }
        }
        // Texel column parts of the pixels left to the rows: whole rows where
        // any row lies outside the block rows (or, shared, rows may be drawn
        // apart from their block rows), else the columns before and after
        // the blocks.
        if (Tex && wide) {
            if (shared || q.cx0 >= q.cx1 || py0 < q.by0 * 8 || py1 >= q.by1 * 8) {
                fillCols(0, n);
            } else {
                fillCols(0, std::size_t(q.cx0 - px0));
                fillCols(std::size_t(q.cx1 - px0), n);
            }
        }
    }
    // Eight pixels a step on 32-bit frames for 8-bit indexed textures (see
    // QuickRow32IndexedAvx2): each column's page part and in-page column.
    if constexpr (Kind == 0 && Tex) {
        q.wide32 = UseAvx2() && !d.pabe && d.fl->separable && (d.tpsm == T8 || d.tpsm == T8H);
        if (q.wide32) {
            // Whether the texture's blocks and the frame's lie apart.
            const IntRange colRange = RangeOf(cols, n), rowRange = RangeOf(rows, nRows);
            const Footprint fp = FootprintOf(*d.fl, d.fbp, d.fbw, py0, py1, px1);
            const Footprint tp = FootprintOf(*d.tl, d.tbp[0], d.tbw[0], rowRange.lo, rowRange.hi, colRange.hi);
            q.apart32 = Apart(fp, tp);
            q.tcb = shared ? Owned(q.tcbOwn, n) : Scratch<std::uint32_t, 4>(n);
            q.tci = shared ? Owned(q.tciOwn, n) : Scratch<std::int32_t, 0>(n);
            ColumnParts(LevelAddr(*d.tl, d.tbp[0], d.tbw[0]), cols, n, q.tcb, q.tci);
        }
    }
}

// QuickSpritePrepare's instance for a sprite's frame kind, texturing, blend
// and dither.
template <int Kind>
void QuickSpritePrepareOf(const DrawState& d, const Frag& f, const SpriteSpan& sp, bool shared, SpriteSetup::Quick& q) {
    const bool dither = Kind == 2 && d.dither;
    switch ((d.tme ? 4 : 0) | (d.abe ? 2 : 0) | (dither ? 1 : 0)) {
    case 0: QuickSpritePrepare<Kind, false, false, false>(d, f, sp, shared, q); break;
    case 1: QuickSpritePrepare<Kind, false, false, true>(d, f, sp, shared, q); break;
    case 2: QuickSpritePrepare<Kind, false, true, false>(d, f, sp, shared, q); break;
    case 3: QuickSpritePrepare<Kind, false, true, true>(d, f, sp, shared, q); break;
    case 4: QuickSpritePrepare<Kind, true, false, false>(d, f, sp, shared, q); break;
    case 5: QuickSpritePrepare<Kind, true, false, true>(d, f, sp, shared, q); break;
    case 6: QuickSpritePrepare<Kind, true, true, false>(d, f, sp, shared, q); break;
    default: QuickSpritePrepare<Kind, true, true, true>(d, f, sp, shared, q); break;
    }
}

// The quick path's instance for a sprite's frame kind, texturing, blend and
// dither, set up and drawn whole on this thread.
template <int Kind>
std::uint64_t QuickSpriteOf(const DrawState& d, const Frag& f, const SpriteSpan& sp) {
    if (Kind == 0 && IndexedDecal32(d)) {
        using Draw = std::uint64_t (*)(const DrawState&, const Frag&, const SpriteSpan&);
        // By T8H, CT24, and TCC on with FBA off.
        static constexpr Draw kDraws[8] = {
            &QuickIndexedDecal32<false, false, false>, &QuickIndexedDecal32<false, false, true>,
            &QuickIndexedDecal32<false, true, false>,  &QuickIndexedDecal32<false, true, true>,
            &QuickIndexedDecal32<true, false, false>,  &QuickIndexedDecal32<true, false, true>,
            &QuickIndexedDecal32<true, true, false>,   &QuickIndexedDecal32<true, true, true>};
        const Draw draw = kDraws[(d.tpsm == T8H ? 4 : 0) | (d.cpsm == CT24 ? 2 : 0) | (d.tcc && !d.fba ? 1 : 0)];
        return draw(d, f, sp);
    }
    thread_local SpriteSetup::Quick q;
    QuickSpritePrepareOf<Kind>(d, f, sp, false, q);
    return q.rows(d, f, sp, q, sp.py0, sp.py1);
}

} // namespace

const std::uint32_t* IndexedPalette(const DrawState& d) { return PaletteOf(d); }

void DrawTriangle(const DrawState& d, const Vertex& A, const Vertex& B, const Vertex& C) {
    const Vertex* v[3] = {&A, &B, &C};
    std::int64_t x0 = A.x, y0 = A.y, x1 = B.x, y1 = B.y, x2 = C.x, y2 = C.y;
    std::int64_t area = (x1 - x0) * (y2 - y0) - (x2 - x0) * (y1 - y0);
    if (area == 0) return;
    if (area < 0) {
        std::swap(v[1], v[2]);
        std::swap(x1, x2);
        std::swap(y1, y2);
        area = -area;
    }
    double det = double(area) / 256.0;
    // Edges: inside when e >= 0 (top-left edges) or e > 0 (others).
    struct Edge {
        std::int64_t a, b, c;
        bool inclusive;
    } e[3];
    std::int64_t xs[3] = {x0, x1, x2}, ys[3] = {y0, y1, y2};
    for (int i = 0; i < 3; ++i) {
        int j = (i + 1) % 3;
        std::int64_t ea = ys[i] - ys[j], eb = xs[j] - xs[i];
        e[i] = {ea, eb, -(ea * xs[i] + eb * ys[i]), (ea > 0) || (ea == 0 && eb > 0)};
    }
    std::int64_t minx = std::min({x0, x1, x2}), maxx = std::max({x0, x1, x2});
    std::int64_t miny = std::min({y0, y1, y2}), maxy = std::max({y0, y1, y2});
    int px0 = static_cast<int>(std::max<std::int64_t>((minx + 15) >> 4, d.sx0));
    int px1 = static_cast<int>(std::min<std::int64_t>(maxx >> 4, d.sx1));
    int py0 = static_cast<int>(std::max<std::int64_t>((miny + 15) >> 4, d.sy0));
    int py1 = static_cast<int>(std::min<std::int64_t>(maxy >> 4, d.sy1));
    if (px0 > px1 || py0 > py1) return;
    const Vertex& last = C;
    bool g = d.gouraud;
    Plane pr{}, pg{}, pb{}, pa{}, pf{}, pz, ps{}, pt{}, pq{}, pu{}, pv{};
    pz = MakePlane(v, v[0]->z, v[1]->z, v[2]->z, det);
    if (g) {
        pr = MakePlane(v, v[0]->r, v[1]->r, v[2]->r, det);
        pg = MakePlane(v, v[0]->g, v[1]->g, v[2]->g, det);
        pb = MakePlane(v, v[0]->b, v[1]->b, v[2]->b, det);
        pa = MakePlane(v, v[0]->a, v[1]->a, v[2]->a, det);
        pf = MakePlane(v, v[0]->f, v[1]->f, v[2]->f, det);
    }
    if (d.tme) {
        if (d.fst) {
            pu = MakePlane(v, v[0]->u, v[1]->u, v[2]->u, det);
            pv = MakePlane(v, v[0]->v, v[1]->v, v[2]->v, det);
        } else {
            ps = MakePlane(v, v[0]->s, v[1]->s, v[2]->s, det);
            pt = MakePlane(v, v[0]->t, v[1]->t, v[2]->t, det);
            pq = MakePlane(v, v[0]->q, v[1]->q, v[2]->q, det);
        }
    }
    Frag f = FragOf(last);
    // A flat untextured triangle whose alpha test fails with ZB_ONLY and
    // whose depth is one value writes only that depth (the depth buffer's
    // clear): its rows are stored as they are, in any order.
    const bool depthOnly = !gPlain && !d.tme && !g && d.ate && d.afail == 2 && !AlphaPass(d, f.a) &&
                           (!d.zte || d.ztst == 1) && !d.zmsk && pz.dx == 0 && pz.dy == 0;
    std::uint32_t depthValue = 0;
    // A 16-bit depth whose rows lie in pairs' units (see PairUnits).
    const bool depthUnits = depthOnly && Is16(d.zpsm) && PairUnits(d.zpsm);
    if (depthOnly) {
        // The per-pixel path's depth at any pixel (its steps are 0).
        const std::int64_t zf =
            static_cast<std::int64_t>(std::floor(std::clamp(pz.At(px0, py0), -1099511627776.0, 1099511627776.0) * 65536.0));
        const std::uint32_t z =
            zf <= 0 ? 0u : zf >= (std::int64_t(0xFFFFFFFF) << 16) ? 0xFFFFFFFFu : static_cast<std::uint32_t>(zf >> 16);
        depthValue = z > d.zmax ? d.zmax : z;
    }
    std::optional<TexFetch> tf;
    std::optional<LevelFetch> lf;
    std::optional<NoFetch> nf;
    if (d.texFast) tf.emplace(d);
    else if (d.texSpan) lf.emplace(d);
    else if (!gPlain && !depthOnly && !d.tme && !d.fge && d.fbmsk == 0 && d.fpsm == CT32) nf.emplace(NoFetch{S().vram});
    const bool linear = d.mmag == 1;
    // Eight pixels a step where the span allows it (see WideTexSpanFits),
    // under a frame mask too (the per-pixel spans take none).
    std::optional<WideTexTriangle> wide;
    const bool masked = !gPlain && !depthOnly && d.fbmsk != 0 && d.fpsm == CT32 && !d.fge && (!d.tme || WideTexture(d));
    if ((tf || nf || (lf && d.tpsm == T8) || masked) && WideTexSpanFits(d, py0, py1, px1)) {
        const double coldx[4] = {pr.dx, pg.dx, pb.dx, pa.dx};
        // SpanSimple's depth step, clamped as it clamps it (simple triangles).
        const double zdx = d.simple ? std::clamp(pz.dx, -4294967296.0, 4294967296.0) : pz.dx;
        wide.emplace(d, zdx, coldx, ps.dx, pt.dx, pq.dx, pu.dx, pv.dx,
                     std::int64_t(px1 - px0 + 1) * std::int64_t(py1 - py0 + 1));
    }
    const int kind = gPlain ? -1 : FrameKind(d.fpsm);
    std::uint8_t* m = S().vram;
    std::uint64_t written = 0;
    // Each edge's first or last pixel of a row (the smallest px with
    // base + step x px >= need, or the largest with <=) as a quotient and
    // remainder of the division, carried from row to row: the numerator
    // moves by the same amount every row, so one division per edge finds
    // the quotient's and remainder's change and the rows only add. Edges
    // bounding rows from the left and from the right are walked apart (one
    // or two each, a second that binds nothing where there is one); a
    // horizontal edge only limits the rows.
    struct EdgeWalk {
        std::int64_t q = 0, r = 0, dq = 0, dr = 0, div = 1;
    };
    auto floorDiv = [](std::int64_t n, std::int64_t m) { return n >= 0 ? n / m : -((-n + m - 1) / m); };
    for (int i = 0; i < 3; ++i) {
        const Edge& ed = e[i];
        if (ed.a != 0) continue;
        // Inside where b x 16 x py + c >= need.
        const std::int64_t need = ed.inclusive ? 0 : 1, perRow = ed.b * 16;
        if (perRow > 0)
            py0 = static_cast<int>(std::max<std::int64_t>(py0, -floorDiv(ed.c - need, perRow)));
        else
            py1 = static_cast<int>(std::min<std::int64_t>(py1, floorDiv(ed.c - need, -perRow)));
    }
    if (py0 > py1) return;
    EdgeWalk left[2], right[2];
    left[1].q = px0;  // binds nothing: xl starts at px0
    right[1].q = px1; // nor here: xr starts at px1
    int nl = 0, nr = 0;
    for (int i = 0; i < 3; ++i) {
        const Edge& ed = e[i];
        const std::int64_t step = ed.a * 16, need = ed.inclusive ? 0 : 1;
        const std::int64_t base = ed.b * (std::int64_t(py0) * 16) + ed.c, perRow = ed.b * 16;
        if (step == 0) continue;
        if (step > 0) {
            // q = ceil(num / step) with num = need - base; r = q x step - num.
            EdgeWalk& w = left[nl++];
            const std::int64_t num = need - base;
            w.div = step;
            w.q = -floorDiv(-num, step);
            w.r = w.q * step - num;
            w.dq = floorDiv(-perRow, step); // num moves by -perRow a row
            w.dr = -perRow - w.dq * step;
        } else {
            // q = floor(num / m) with num = base - need, m = -step; r = num - q x m.
            EdgeWalk& w = right[nr++];
            const std::int64_t num = base - need, m = -step;
            w.div = m;
            w.q = floorDiv(num, m);
            w.r = num - w.q * m;
            w.dq = floorDiv(perRow, m);
            w.dr = perRow - w.dq * m;
        }
    }
    // The frame and depth lines of the rows ahead are fetched while the
    // rows before them are drawn: a small triangle's first rows over its
    // whole box, then each row kAhead rows below the span being drawn
    // (widened by a group each side, as the edges move). Memory is only
    // read early; the pixels are unchanged.
    constexpr int kAhead = 4;
    const bool ahead = tf || lf || wide;
    auto fetchRow = [&](int py, int xa, int xb) {
        const RowCursor fr(*d.fl, d.fbp, d.fbw, py), zr(*d.zl, d.zbp, d.fbw, py);
        const bool z = d.ztst >= 2 || !d.zmsk;
        for (int x = std::max(xa, px0) & ~7; x <= xb; x += 8) {
            _mm_prefetch(reinterpret_cast<const char*>(m + fr.At(x)), _MM_HINT_T0);
            if (z) _mm_prefetch(reinterpret_cast<const char*>(m + zr.At(x)), _MM_HINT_T0);
        }
    };
    if (ahead && px1 - px0 < 64)
        for (int py = py0; py <= std::min(py1, py0 + kAhead - 1); ++py) fetchRow(py, px0, px1);
    for (int py = py0; py <= py1; ++py) {
        // The row's span: where all three edges hold.
        if (py > py0)
            for (int i = 0; i < 2; ++i) {
                // Without branches: which way the remainder goes changes
                // from row to row.
                // num + D = (q + dq) x div - (r - dr); a borrow takes one more.
                EdgeWalk& l = left[i];
                l.r -= l.dr;
                const std::int64_t borrow = l.r >> 63; // -1 when r < 0
                l.r += l.div & borrow;
                l.q += l.dq - borrow;
                // num + D = (q + dq) x div + (r + dr); a carry gives one more.
                EdgeWalk& w = right[i];
                w.r += w.dr - w.div;
                const std::int64_t keep = w.r >> 63; // -1 when r + dr < div
                w.r += w.div & keep;
                w.q += w.dq + 1 + keep;
            }
        const int xl = static_cast<int>(std::min<std::int64_t>(std::max({left[0].q, left[1].q, std::int64_t(px0)}), px1 + 1));
        const int xr = static_cast<int>(std::max<std::int64_t>(std::min({right[0].q, right[1].q, std::int64_t(px1)}), px0 - 1));
        if (xl > xr) continue;
        if (depthOnly) {
            const RowCursor zc(*d.zl, d.zbp, d.fbw, py);
            if (depthUnits) {
                DepthRow16(m, zc, xl, xr, static_cast<std::uint16_t>(depthValue));
            } else if (zc.colPart && Is16(d.zpsm)) {
                const std::uint16_t z16 = static_cast<std::uint16_t>(depthValue);
                for (int x = xl; x <= xr; ++x)
                    std::memcpy(m + ((zc.rowBase + zc.colPart[std::uint32_t(x) & 2047]) & (kVramBytes - 1)), &z16, 2);
            } else {
                for (int x = xl; x <= xr; ++x) StoreAt(m, d.zpsm, zc.At(x), depthValue);
            }
            continue;
        }
        if (ahead && py + kAhead <= py1) fetchRow(py + kAhead, xl - 8, std::min(xr + 8, px1));
        double fy = py, fx = xl;
        if (d.simple && !d.fge) {
            // Gouraud spans of 16 pixels or more: SpanSimple's steps eight
            // pixels at a time, its depth at the row's start clamped as it
            // clamps it (shorter spans and flat colours go faster its own way).
            if (wide && g && xr - xl >= 15) {
                const RowCursor fc(*d.fl, d.fbp, d.fbw, py), zc(*d.zl, d.zbp, d.fbw, py);
                const double z0 = std::clamp(pz.At(fx, fy), -1.0, 4294967296.0);
                const WideTexTriangle::Row row{z0, {pr.At(fx, fy), pg.At(fx, fy), pb.At(fx, fy), pa.At(fx, fy)}, 0, 0, 0};
                written += wide->Span(fc, zc, xl, xr, f, row);
                continue;
            }
            if (g) {
                double col[4] = {pr.At(fx, fy), pg.At(fx, fy), pb.At(fx, fy), pa.At(fx, fy)};
                double dx[4] = {pr.dx, pg.dx, pb.dx, pa.dx};
                SpanSimple(d, py, xl, xr, pz.At(fx, fy), pz.dx, f, col, dx);
            } else {
                SpanSimple(d, py, xl, xr, pz.At(fx, fy), pz.dx, f, nullptr, nullptr);
            }
            continue;
        }
        double z = pz.At(fx, fy), r = 0, gg = 0, b = 0, a = 0, fo = 0, u = 0, vv = 0, ss = 0, tt = 0, qq = 0;
        if (g) {
            r = pr.At(fx, fy); gg = pg.At(fx, fy); b = pb.At(fx, fy); a = pa.At(fx, fy); fo = pf.At(fx, fy);
        }
        if (d.tme) {
            if (d.fst) { u = pu.At(fx, fy); vv = pv.At(fx, fy); }
            else { ss = ps.At(fx, fy); tt = pt.At(fx, fy); qq = pq.At(fx, fy); }
        }
        if (masked && wide) {
            const RowCursor fc(*d.fl, d.fbp, d.fbw, py), zc(*d.zl, d.zbp, d.fbw, py);
            written += wide->Span(fc, zc, xl, xr, f, {z, {r, gg, b, a}, ss, tt, qq, u, vv});
            continue;
        }
        if (nf) {
            RowCursor fc(*d.fl, d.fbp, d.fbw, py), zc(*d.zl, d.zbp, d.fbw, py);
            if (wide) {
                written += wide->Span(fc, zc, xl, xr, f, {z, {r, gg, b, a}, 0, 0, 0});
                continue;
            }
            TexSpanStart st{z, pz.dx, {r, gg, b, a}, {pr.dx, pg.dx, pb.dx, pa.dx}, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
            written += g ? SpanTex<false, true, true>(d, *nf, fc, zc, xl, xr, f, st)
                         : SpanTex<false, false, true>(d, *nf, fc, zc, xl, xr, f, st);
            continue;
        }
        if (tf || lf) {
            RowCursor fc(*d.fl, d.fbp, d.fbw, py), zc(*d.zl, d.zbp, d.fbw, py);
            if (wide) {
                written += wide->Span(fc, zc, xl, xr, f, {z, {r, gg, b, a}, ss, tt, qq, u, vv});
                continue;
            }
            TexSpanStart st{z, pz.dx, {r, gg, b, a}, {pr.dx, pg.dx, pb.dx, pa.dx}, u, vv, pu.dx, pv.dx, ss, tt, qq,
                            ps.dx, pt.dx, pq.dx};
            auto run = [&](auto lin, auto gou, auto fst) {
                constexpr bool L = decltype(lin)::value, G = decltype(gou)::value, F = decltype(fst)::value;
                written += tf ? SpanTex<L, G, F>(d, *tf, fc, zc, xl, xr, f, st)
                              : SpanTex<L, G, F>(d, *lf, fc, zc, xl, xr, f, st);
            };
            using T = std::true_type;
            using N = std::false_type;
            if (linear) {
                if (g) d.fst ? run(T{}, T{}, T{}) : run(T{}, T{}, N{});
                else d.fst ? run(T{}, N{}, T{}) : run(T{}, N{}, N{});
            } else {
                if (g) d.fst ? run(N{}, T{}, T{}) : run(N{}, T{}, N{});
                else d.fst ? run(N{}, N{}, T{}) : run(N{}, N{}, N{});
            }
            continue;
        }
        // Attributes step along the row in 16.16 fixed point (perspective
        // S, T, Q in floating point).
        auto fix = [](double v) {
            return static_cast<std::int64_t>(std::floor(std::clamp(v, -1099511627776.0, 1099511627776.0) * 65536.0));
        };
        auto ch = [](std::int64_t v) { return v < 0 ? 0 : v >= (255 << 16) ? 255 : int(v >> 16); };
        std::int64_t zf = fix(z), zdf = fix(pz.dx);
        std::int64_t cf[5] = {fix(r), fix(gg), fix(b), fix(a), fix(fo)};
        std::int64_t cdf[5] = {fix(pr.dx), fix(pg.dx), fix(pb.dx), fix(pa.dx), fix(pf.dx)};
        std::int64_t uf = fix(u), vf = fix(vv), udf = fix(pu.dx), vdf = fix(pv.dx);
        // The general span path where the frame's format has one (Plot's
        // steps with the row's addresses resolved once).
        std::optional<RowCursor> fc, zc;
        if (kind >= 0) {
            fc.emplace(*d.fl, d.fbp, d.fbw, py);
            zc.emplace(*d.zl, d.zbp, d.fbw, py);
        }
        for (int px = xl; px <= xr; ++px) {
            f.z = zf <= 0 ? 0u : zf >= (std::int64_t(0xFFFFFFFF) << 16) ? 0xFFFFFFFFu : static_cast<std::uint32_t>(zf >> 16);
            zf += zdf;
            if (g) {
                f.r = ch(cf[0]);
                f.g = ch(cf[1]);
                f.b = ch(cf[2]);
                f.a = ch(cf[3]);
                f.fog = ch(cf[4]);
                for (int k = 0; k < 5; ++k) cf[k] += cdf[k];
            }
            if (d.tme) {
                if (d.fst) {
                    f.u = static_cast<int>(uf >> 16);
                    f.v = static_cast<int>(vf >> 16);
                    uf += udf;
                    vf += vdf;
                } else {
                    f.s = float(ss);
                    f.t = float(tt);
                    f.q = float(qq);
                    ss += ps.dx; tt += pt.dx; qq += pq.dx;
                }
            }
            if (kind < 0) {
                Plot(d, px, py, f);
                continue;
            }
            auto texel = [&] {
                return Sample(d, TexAxis(d.fst, f.u, f.s, f.q, d.tw), TexAxis(d.fst, f.v, f.t, f.q, d.th), f.q);
            };
            const std::uint32_t fz = f.z > d.zmax ? d.zmax : f.z;
            const std::uint32_t fa = fc->At(px), za = zc->At(px);
            written += kind == 0   ? ShadeAt<0>(d, m, fa, za, px, py, fz, f.r, f.g, f.b, f.a, f.fog, texel)
                       : kind == 1 ? ShadeAt<1>(d, m, fa, za, px, py, fz, f.r, f.g, f.b, f.a, f.fog, texel)
                                   : ShadeAt<2>(d, m, fa, za, px, py, fz, f.r, f.g, f.b, f.a, f.fog, texel);
        }
    }
    tCounts.pixels += written;
}

namespace {

// A flat-coloured textured pixel's texture function and alpha test depend
// on the texel's bytes alone: tables of them for one primitive.
struct FlatTexTables {
    std::uint8_t out[4][256]; // R, G, B, A out by texel byte
    std::uint8_t fail[256];   // by alpha out: 0 passes, else the fail mode + 1
    // Every channel either passes the texel's byte (bits in `keep`) or is
    // one value (in `fixed`): out = (texel & keep) | fixed.
    bool affine = true;
    std::uint32_t keep = 0, fixed = 0;
    FlatTexTables(const DrawState& d, int r, int g, int b, int a) {
        const int col[3] = {r, g, b};
        for (int t = 0; t < 256; ++t) {
            for (int c = 0; c < 3; ++c) {
                int o = d.tfx == 0 ? std::min((t * col[c]) >> 7, 255)
                        : d.tfx == 1 ? t
                                     : std::min(((t * col[c]) >> 7) + a, 255);
                out[c][t] = static_cast<std::uint8_t>(o);
            }
            int oa = !d.tcc ? a : d.tfx == 0 ? std::min((t * a) >> 7, 255) : d.tfx == 2 ? std::min(t + a, 255) : t;
            out[3][t] = static_cast<std::uint8_t>(oa);
        }
        for (int c = 0; c < 4; ++c) {
            bool same = true, constant = true;
            for (int t = 0; t < 256; ++t) {
                same = same && out[c][t] == t;
                constant = constant && out[c][t] == out[c][0];
            }
            if (same) keep |= 0xFFu << (8 * c);
            else if (constant) fixed |= std::uint32_t(out[c][0]) << (8 * c);
            else affine = false;
        }
        for (int v = 0; v < 256; ++v) fail[v] = d.ate && !AlphaPass(d, v) ? static_cast<std::uint8_t>(d.afail + 1) : 0;
        for (int k = 0; k < 256; ++k) fail32[k] = fail[k];
        for (int k = 0, runs = 0; k < 256; ++k)
            if (fail32[k] && (k == 0 || !fail32[k - 1])) {
                if (++runs > 1) failLo = -1;
                else failLo = k;
            }
        if (failLo >= 0 && failLo < 256) {
            failHi = failLo;
            while (failHi < 255 && fail32[failHi + 1]) ++failHi;
        }
    }
    // The same outcomes a word each (the eight-pixel copies gather them),
    // and the failing alphas where they form one run: failLo-failHi (none:
    // an empty run past 255); failLo -1 otherwise.
    std::int32_t fail32[256];
    int failLo = 256, failHi = 256;
};

// The tables of the last state and flat colour asked for, kept per thread:
// sprites drawn one after another in the same state (the movie's ten strips
// a picture) build them once.
const FlatTexTables& FlatTexTablesOf(const DrawState& d, const Frag& f) {
    thread_local std::optional<FlatTexTables> last;
    thread_local std::array<int, 10> lastKey{};
    const std::array<int, 10> key = {d.tfx, d.tcc, d.ate, d.atst, d.aref, d.afail, f.r, f.g, f.b, f.a};
    if (!last || key != lastKey) {
        last.emplace(d, f.r, f.g, f.b, f.a);
        lastKey = key;
    }
    return *last;
}

// Pixels of a textured sprite without blending through the tables above;
// `fetch(i)` gives the filtered texel of column i. Same bytes as ShadeTex.
template <bool ZAlways, bool Affine, class Fetch>
std::uint64_t SpriteRowFlat(const DrawState& d, const FlatTexTables& ft, std::uint8_t* m, const RowCursor& fc,
                            const RowCursor& zc, int px0, std::size_t n, std::uint32_t fz, Fetch fetch) {
    std::uint64_t written = 0;
    const std::uint32_t fbaBit = d.fba ? 0x80000000u : 0u;
    for (std::size_t i = 0; i < n; ++i) {
        const int px = px0 + static_cast<int>(i);
        const std::uint32_t za = zc.At(px);
        if constexpr (!ZAlways) {
            std::uint32_t old = LoadAt(m, d.zpsm, za);
            if (d.ztst == 2 ? fz < old : fz <= old) continue;
        }
        const std::uint32_t tx = fetch(i);
        std::uint32_t v;
        if constexpr (Affine) v = (tx & ft.keep) | ft.fixed;
        else
            v = std::uint32_t(ft.out[0][tx & 0xFF]) | std::uint32_t(ft.out[1][(tx >> 8) & 0xFF]) << 8 |
                std::uint32_t(ft.out[2][(tx >> 16) & 0xFF]) << 16 | std::uint32_t(ft.out[3][tx >> 24]) << 24;
        bool writeZ = !d.zmsk, writeA = true;
        switch (ft.fail[v >> 24]) {
        case 0: break;
        case 1: continue;
        case 2: writeZ = false; break;
        case 3:
            if (writeZ) StoreAt(m, d.zpsm, za, fz);
            continue;
        default: writeZ = false; writeA = false; break;
        }
        if (writeZ) StoreAt(m, d.zpsm, za, fz);
        const std::uint32_t fa = fc.At(px);
        v |= fbaBit;
        if (!writeA) {
            std::uint32_t old;
            std::memcpy(&old, m + fa, 4);
            v = (v & 0x00FFFFFFu) | (old & 0xFF000000u);
        }
        std::memcpy(m + fa, &v, 4);
        ++written;
    }
    return written;
}

// The commonest movie cases of the above in eight-pixel steps: nearest
// texels whose channels pass unchanged or take one value, depth always
// passing and not written.
// Texels and alpha-test outcomes are gathered; a step where any pixel fails
// the alpha test is left to the per-pixel loop. Returns the pixels done.
[[gnu::target("avx2")]] std::size_t SpriteRowCopyAvx2(std::uint8_t* m, const std::uint32_t* colA, std::uint32_t texRow,
                                                     const RowCursor& fc, int px0, std::size_t n,
                                                     const std::int32_t* fail32, int failLo, int failHi,
                                                     std::uint32_t keep,
                                                     std::uint32_t fixed, std::uint32_t fbaBit, bool framePairs) {
    const __m256i mask = _mm256_set1_epi32(static_cast<int>(kVramBytes - 1));
    const __m256i trow = _mm256_set1_epi32(static_cast<int>(texRow));
    const __m256i frow = _mm256_set1_epi32(static_cast<int>(fc.rowBase));
    const __m256i fba = _mm256_set1_epi32(static_cast<int>(fbaBit));
    const __m256i kept = _mm256_set1_epi32(static_cast<int>(keep)), fix = _mm256_set1_epi32(static_cast<int>(fixed));
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint32_t ux = static_cast<std::uint32_t>(px0 + static_cast<int>(i)) & 2047;
        if (ux + 8 > 2048) break;
        __m256i ta = _mm256_and_si256(
            _mm256_add_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(colA + i)), trow), mask);
        __m256i tex = Load8(reinterpret_cast<const int*>(m), ta, 1);
        tex = _mm256_or_si256(_mm256_and_si256(tex, kept), fix);
        __m256i alpha = _mm256_srli_epi32(tex, 24), fails;
        if (failLo >= 0) // the failing alphas are failLo-failHi: compare
            fails = _mm256_and_si256(_mm256_cmpgt_epi32(alpha, _mm256_set1_epi32(failLo - 1)),
                                     _mm256_cmpgt_epi32(_mm256_set1_epi32(failHi + 1), alpha));
        else
            fails = Load8(fail32, alpha, 4);
        if (!_mm256_testz_si256(fails, fails)) break;
        const __m256i out = _mm256_or_si256(tex, fba);
        if (framePairs && (ux & 7) == 0) {
            // Eight pixels from a multiple of 8 lie in four pairs, 16 bytes apart.
            std::uint8_t* dst = m + ((fc.rowBase + fc.colPart[ux]) & (kVramBytes - 1));
            const __m128i lo = _mm256_castsi256_si128(out), hi = _mm256_extracti128_si256(out, 1);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), lo);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + 16), _mm_unpackhi_epi64(lo, lo));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + 32), hi);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + 48), _mm_unpackhi_epi64(hi, hi));
            continue;
        }
        const __m256i fa = _mm256_and_si256(
            _mm256_add_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(fc.colPart + ux)), frow), mask);
        Store8(m, fa, out);
    }
    return i;
}

// Pixels of a textured sprite eight a step, in row order across its rows
// (a small sprite fills the lanes with several rows): the frame, texel and
// depth addresses `fa`, `ta`, `za` of `count` pixels, or in place of the
// texel addresses the texels themselves (`texels`, filtered already, eight
// past the last readable); any depth test with the depth written or not, any
// texture function, any alpha test and what its failure keeps, blend with or
// without PABE, clamp or wrap, FBA. Each pixel depends only on its own
// texel, depth and old value, so the caller makes sure the frame shares no
// memory with the texture or (tested or written) the depth buffer, nor a
// written depth buffer with the texture. Same bytes as ShadeTex; returns the
// frame pixels written.
// Eight words read(i + j) for lanes j of a step of k (lanes past k read
// i again), put into the lanes one by one: stored to memory and read back
// as a vector they would wait for the stores.
template <class Read>
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i Lanes8(std::size_t i, std::size_t k, Read read) {
    auto at = [&](std::size_t j) { return i + (j < k ? j : 0); };
    return _mm256_setr_epi32(static_cast<int>(read(at(0))), static_cast<int>(read(at(1))),
                             static_cast<int>(read(at(2))), static_cast<int>(read(at(3))),
                             static_cast<int>(read(at(4))), static_cast<int>(read(at(5))),
                             static_cast<int>(read(at(6))), static_cast<int>(read(at(7))));
}

template <bool Abe, int ZBytes>
[[gnu::target("avx2")]] std::uint64_t SpritePixelsAvx2(const DrawState& dIn, std::uint8_t* m, const std::uint32_t* fa,
                                                      const std::uint32_t* ta, const std::uint32_t* za,
                                                      std::size_t count, const Frag& f, std::uint32_t fz,
                                                      const std::uint32_t* texels) {
    const DrawState d = dIn; // a local copy: pixel stores cannot touch it
    const __m256i zero = _mm256_setzero_si256(), ff = _mm256_set1_epi32(0xFF), top = _mm256_set1_epi32(0x80);
    const __m256i fr = _mm256_set1_epi32(f.r), fg = _mm256_set1_epi32(f.g), fb = _mm256_set1_epi32(f.b),
                  fA = _mm256_set1_epi32(f.a);
    const bool depth = d.ztst != 1, greater = d.ztst == 3;
    const bool zwrite = !d.zmsk, ate = d.ate && d.atst != 1;
    // What a pixel failing the alpha test still writes: the frame (FB_ONLY,
    // RGB_ONLY with the old alpha), the depth (ZB_ONLY).
    const bool failFrame = d.afail == 1 || d.afail == 3, failDepth = d.afail == 2;
    // Depths compared unsigned as signed lanes with their top bits flipped;
    // a pixel passes where fz > old (GREATER) or fz >= old (GEQUAL).
    const __m256i flip = _mm256_set1_epi32(static_cast<int>(0x80000000u));
    const __m256i fzs = _mm256_xor_si256(_mm256_set1_epi32(static_cast<int>(fz)), flip);
    // A frame of pairs (Layout::pairs32): eight pixels of one row from a
    // column that is a multiple of 8 lie at these offsets from the first
    // (byte 0 or 8 of a 64-byte unit), one row of their pair's unit, read
    // and written as its two 32-byte lines (PairRowLoad8).
    const bool pairs = d.fl->pairs32;
    const __m256i unitRow = _mm256_setr_epi32(0, 4, 16, 20, 32, 36, 48, 52);
    const __m256i lane = _mm256_setr_epi32(1, 2, 4, 8, 16, 32, 64, 128);
    std::uint64_t written = 0;
    for (std::size_t i = 0; i < count; i += 8) {
        const std::size_t k = std::min<std::size_t>(8, count - i);
        // Lanes past the end read the first pixel again and are not written.
        auto word = [&](std::uint32_t addr) {
            std::uint32_t v;
            std::memcpy(&v, m + addr, 4);
            return v;
        };
        const std::uint32_t first = fa[i];
        const __m256i fat = k == 8 ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(fa + i))
                                   : Lanes8(i, k, [&](std::size_t j) { return fa[j]; });
        const bool unit = pairs && k == 8 && (first & 55u) == 0 &&
                          _mm256_movemask_epi8(_mm256_cmpeq_epi32(
                              _mm256_sub_epi32(fat, _mm256_set1_epi32(static_cast<int>(first))), unitRow)) == -1;
        unsigned pass = (1u << k) - 1;
        if (depth) {
            const __m256i zold = Lanes8(i, k, [&](std::size_t j) {
                if constexpr (ZBytes == 2) {
                    std::uint16_t h;
                    std::memcpy(&h, m + za[j], 2);
                    return std::uint32_t(h);
                } else {
                    return ZBytes == 3 ? word(za[j]) & 0xFFFFFFu : word(za[j]);
                }
            });
            const __m256i olds = _mm256_xor_si256(zold, flip);
            const __m256i fails = greater ? _mm256_xor_si256(_mm256_cmpgt_epi32(fzs, olds), _mm256_set1_epi32(-1))
                                          : _mm256_cmpgt_epi32(olds, fzs);
            pass &= ~static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(fails)));
        }
        if (pass == 0) continue;
        const __m256i tx = texels ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(texels + i))
                                  : Lanes8(i, k, [&](std::size_t j) { return word(ta[j]); });
        __m256i lo = zero, hi = zero;
        const __m256i old = unit ? PairRowLoad8(m, first, lo, hi) : Lanes8(i, k, [&](std::size_t j) { return word(fa[j]); });
        __m256i r, g, b, a;
        TexFnLanes(d, tx, fr, fg, fb, fA, r, g, b, a);
        // Which lanes write the depth and which the frame; failing lanes of
        // RGB_ONLY keep the frame's alpha byte.
        unsigned zbits = zwrite ? pass : 0, fbits = pass, keepA = 0;
        if (ate) {
            const unsigned fail = pass & ~static_cast<unsigned>(_mm256_movemask_ps(
                                              _mm256_castsi256_ps(AlphaPasses8(a, d.atst, d.aref))));
            if (!failDepth) zbits &= ~fail;
            if (!failFrame) fbits &= ~fail;
            if (d.afail == 3) keepA = fail;
        }
        for (unsigned z = zbits; z; z &= z - 1) {
            std::uint8_t* const zp = m + za[i + static_cast<unsigned>(std::countr_zero(z))];
            if constexpr (ZBytes == 3) {
                zp[0] = static_cast<std::uint8_t>(fz);
                zp[1] = static_cast<std::uint8_t>(fz >> 8);
                zp[2] = static_cast<std::uint8_t>(fz >> 16);
            } else if constexpr (ZBytes == 2) {
                const std::uint16_t h = static_cast<std::uint16_t>(fz);
                std::memcpy(zp, &h, 2);
            } else {
                std::memcpy(zp, &fz, 4);
            }
        }
        if (fbits == 0) continue;
        if constexpr (Abe) {
            const __m256i dr = _mm256_and_si256(old, ff), dg = _mm256_and_si256(_mm256_srli_epi32(old, 8), ff),
                          db = _mm256_and_si256(_mm256_srli_epi32(old, 16), ff);
            const __m256i cc = d.bc == 0 ? a : d.bc == 1 ? _mm256_srli_epi32(old, 24) : _mm256_set1_epi32(d.fix);
            __m256i br = BlendLanes(d, r, dr, cc), bg = BlendLanes(d, g, dg, cc), bb = BlendLanes(d, b, db, cc);
            if (d.clampCol) {
                br = _mm256_max_epi32(Cap255(br), zero);
                bg = _mm256_max_epi32(Cap255(bg), zero);
                bb = _mm256_max_epi32(Cap255(bb), zero);
            } else {
                br = _mm256_and_si256(br, ff);
                bg = _mm256_and_si256(bg, ff);
                bb = _mm256_and_si256(bb, ff);
            }
            if (d.pabe) {
                // Only pixels whose alpha has its top bit blend.
                const __m256i on = _mm256_cmpeq_epi32(_mm256_and_si256(a, top), top);
                r = _mm256_blendv_epi8(r, br, on);
                g = _mm256_blendv_epi8(g, bg, on);
                b = _mm256_blendv_epi8(b, bb, on);
            } else {
                r = br;
                g = bg;
                b = bb;
            }
        }
        if (d.fba) a = _mm256_or_si256(a, top);
        __m256i v = _mm256_or_si256(_mm256_or_si256(r, _mm256_slli_epi32(g, 8)),
                                    _mm256_or_si256(_mm256_slli_epi32(b, 16),
                                                    _mm256_slli_epi32(_mm256_and_si256(a, ff), 24)));
        if (keepA) {
            const __m256i keep = _mm256_cmpeq_epi32(_mm256_and_si256(_mm256_set1_epi32(static_cast<int>(keepA)), lane), lane);
            v = _mm256_blendv_epi8(v, old, _mm256_and_si256(keep, _mm256_set1_epi32(static_cast<int>(0xFF000000u))));
        }
        written += static_cast<unsigned>(std::popcount(fbits));
        if (unit) {
            // Lanes not written keep their old words.
            const __m256i put = _mm256_cmpeq_epi32(_mm256_and_si256(_mm256_set1_epi32(static_cast<int>(fbits)), lane), lane);
            PairRowStore8(m, first, _mm256_blendv_epi8(old, v, put), lo, hi);
            continue;
        }
        alignas(32) std::uint32_t out[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(out), v);
        for (unsigned w = fbits; w; w &= w - 1) {
            const std::size_t j = static_cast<unsigned>(std::countr_zero(w));
            std::memcpy(m + fa[i + j], &out[j], 4);
        }
    }
    return written;
}

// SpritePixelsAvx2 for the state's blend and depth size.
std::uint64_t SpritePixels(const DrawState& d, std::uint8_t* m, const std::uint32_t* fa, const std::uint32_t* ta,
                           const std::uint32_t* za, std::size_t count, const Frag& f, std::uint32_t fz,
                           const std::uint32_t* texels = nullptr) {
    const int zbytes = Is16(d.zpsm) ? 2 : d.zpsm == Z24 ? 3 : 4;
    if (d.abe)
        return zbytes == 2 ? SpritePixelsAvx2<true, 2>(d, m, fa, ta, za, count, f, fz, texels)
               : zbytes == 3 ? SpritePixelsAvx2<true, 3>(d, m, fa, ta, za, count, f, fz, texels)
                             : SpritePixelsAvx2<true, 4>(d, m, fa, ta, za, count, f, fz, texels);
    return zbytes == 2 ? SpritePixelsAvx2<false, 2>(d, m, fa, ta, za, count, f, fz, texels)
           : zbytes == 3 ? SpritePixelsAvx2<false, 3>(d, m, fa, ta, za, count, f, fz, texels)
                         : SpritePixelsAvx2<false, 4>(d, m, fa, ta, za, count, f, fz, texels);
}

// Whether two rectangles of buffers share no memory: pixels x0-x1, y0-y1
// of each, every page they reach taken whole (every address of a page
// lies within its 32 blocks), page row by page row, and none past the end
// of video memory. Buffers side by side in one page row (a half-size
// picture beside another) are apart where their pages are.
struct BufferRect {
    const Layout* L;
    std::uint32_t bp, bw;
    int x0, x1, y0, y1;
};

bool RectsApart(const BufferRect& a, const BufferRect& b) {
    const std::uint32_t blocks = kVramBytes / 256;
    auto rowSpan = [](const BufferRect& r, int pageRow) {
        const std::uint32_t ppr = std::max<std::uint32_t>((r.bw * 64) >> r.L->pwShift, 1);
        const std::uint32_t first = r.bp + (std::uint32_t(pageRow) * ppr + (std::uint32_t(r.x0) >> r.L->pwShift)) * 32;
        const std::uint32_t end = r.bp + (std::uint32_t(pageRow) * ppr + (std::uint32_t(r.x1) >> r.L->pwShift) + 1) * 32;
        return std::pair<std::uint32_t, std::uint32_t>{first, end};
    };
    if (a.x0 < 0 || a.y0 < 0 || b.x0 < 0 || b.y0 < 0 || a.x1 > 2047 || a.y1 > 2047 || b.x1 > 2047 || b.y1 > 2047)
        return false;
    const int ar0 = a.y0 >> a.L->phShift, ar1 = a.y1 >> a.L->phShift;
    const int br0 = b.y0 >> b.L->phShift, br1 = b.y1 >> b.L->phShift;
    if (rowSpan(a, ar1).second > blocks || rowSpan(b, br1).second > blocks) return false;
    for (int i = ar0; i <= ar1; ++i) {
        const auto sa = rowSpan(a, i);
        for (int j = br0; j <= br1; ++j) {
            const auto sb = rowSpan(b, j);
            if (sa.first < sb.second && sb.first < sa.second) return false;
        }
    }
    return true;
}

// Bilinear sprites of a one-level 32-bit texture on a 32-bit frame (the
// post-effect's strips that scale the picture down and add it back):
// whether LinearSpriteRows32 may draw one. No fog, depth write, depth test
// or alpha test that can fail, and no PABE: every pixel is written, from
// its four texels and its old value alone.
bool LinearSprite32(const DrawState& d) {
    return UseAvx2() && d.tme && d.mmag == 1 && OneLevel(d) && d.tpsm == CT32 && d.tl->separable &&
           d.fl->separable && !d.fge && !(d.ate && d.atst != 1) && d.zmsk && (!d.zte || d.ztst == 1) && !d.pabe;
}

// The four texels of eight pixels weighted in sixteenths as SampleLevel
// weights them: (c00 w00 + c10 w10 + c01 w01 + c11 w11) >> 8 per channel,
// with w00 = (16 - fu)(16 - fv) and so on (the same integers as its nested
// form). `fu` holds each pixel's column weight in both halves of its lane;
// the sums stay below 2^16, so 16-bit lanes hold them exactly.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i LinearTexels8(__m256i c00, __m256i c10, __m256i c01,
                                                                         __m256i c11, __m256i fu, int fv) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i gu = _mm256_sub_epi16(_mm256_set1_epi16(16), fu);
    const __m256i fv16 = _mm256_set1_epi16(static_cast<short>(fv)), gv16 = _mm256_set1_epi16(static_cast<short>(16 - fv));
    const __m256i w00 = _mm256_mullo_epi16(gu, gv16), w10 = _mm256_mullo_epi16(fu, gv16),
                  w01 = _mm256_mullo_epi16(gu, fv16), w11 = _mm256_mullo_epi16(fu, fv16);
    // Pixels 0, 1 (4, 5) in the low halves, 2, 3 (6, 7) in the high ones,
    // as the texels' bytes unpack.
    const __m256i lo = _mm256_add_epi16(
        _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(c00, zero), _mm256_unpacklo_epi32(w00, w00)),
                         _mm256_mullo_epi16(_mm256_unpacklo_epi8(c10, zero), _mm256_unpacklo_epi32(w10, w10))),
        _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(c01, zero), _mm256_unpacklo_epi32(w01, w01)),
                         _mm256_mullo_epi16(_mm256_unpacklo_epi8(c11, zero), _mm256_unpacklo_epi32(w11, w11))));
    const __m256i hi = _mm256_add_epi16(
        _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(c00, zero), _mm256_unpackhi_epi32(w00, w00)),
                         _mm256_mullo_epi16(_mm256_unpackhi_epi8(c10, zero), _mm256_unpackhi_epi32(w10, w10))),
        _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(c01, zero), _mm256_unpackhi_epi32(w01, w01)),
                         _mm256_mullo_epi16(_mm256_unpackhi_epi8(c11, zero), _mm256_unpackhi_epi32(w11, w11))));
    return _mm256_packus_epi16(_mm256_srli_epi16(lo, 8), _mm256_srli_epi16(hi, 8));
}

// Eight addresses: a row part and eight column parts, wrapped to memory.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i LinearSpriteAt(const std::uint32_t* cols, __m256i row) {
    return _mm256_and_si256(_mm256_add_epi32(row, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(cols))),
                            _mm256_set1_epi32(static_cast<int>(kVramBytes - 1)));
}

// The bilinear texels of a sprite row's n pixels, eight a step, into `out`
// (n rounded up to 8 written): texel rows `ra`, `rb` (row parts) with the
// second's weight fv, each pixel's texel columns `colA`, `colB` (column
// parts) and column weight `fus` (LinearTexels8), padded to whole steps.
[[gnu::target("avx2")]] void LinearRowTexels(const std::uint8_t* m, std::uint32_t ra, std::uint32_t rb, int fv,
                                             const std::uint32_t* colA, const std::uint32_t* colB,
                                             const std::uint32_t* fus, std::size_t n, std::uint32_t* out) {
    const int* const base = reinterpret_cast<const int*>(m);
    const __m256i a = _mm256_set1_epi32(static_cast<int>(ra)), b = _mm256_set1_epi32(static_cast<int>(rb));
    for (std::size_t i = 0; i < n; i += 8) {
        const __m256i c00 = _mm256_i32gather_epi32(base, LinearSpriteAt(colA + i, a), 1);
        const __m256i c10 = _mm256_i32gather_epi32(base, LinearSpriteAt(colB + i, a), 1);
        const __m256i c01 = ra == rb ? c00 : _mm256_i32gather_epi32(base, LinearSpriteAt(colA + i, b), 1);
        const __m256i c11 = ra == rb ? c10 : _mm256_i32gather_epi32(base, LinearSpriteAt(colB + i, b), 1);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i),
                            LinearTexels8(c00, c10, c01, c11, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(fus + i)), fv));
    }
}

// How a blend leaves the colour of a pixel that LinearPairs32 draws, where
// it can be worked on bytes: x + y per byte (capped at 255 when clamping,
// else wrapping), x and y each the source colour (0), the old one (1) or
// zero (2). A blend by C = FIX = 128 with B zero is A + D exactly ((A x 128)
// >> 7 is A), with B = D it is A; with A = B or FIX = 0 it is D. Others
// (C the source or old alpha, other FIX values) are not such (ok false).
struct ByteBlend {
    bool ok;
    int x, y;
};

ByteBlend ByteBlendOf(const DrawState& d) {
    auto sel = [](int s) { return s == 0 || s == 1 ? s : 2; };
    if (!d.abe) return {true, 0, 2};
    if (d.ba == d.bb || (d.bc >= 2 && d.fix == 0)) return {true, sel(d.bd), 2};
    if (d.bc >= 2 && d.fix == 128) {
        if (sel(d.bb) == 2) return {true, sel(d.ba), sel(d.bd)};
        if (d.bb == d.bd) return {true, sel(d.ba), 2};
    }
    return {false, 0, 0};
}

// The constants of LinearFinish: the byte blend's x and y as masks of the
// source and old colours, the colour bytes, the alpha taken from the source
// and the alpha (and FBA) set, the frame mask's kept bits.
struct ByteLanes {
    __m256i xs, xo, ys, yo, rgb, alphaOwn, alphaSet, keep;
};

// Eight pixels' words from their source colours (after the texture
// function, as bytes) and old values: the byte blend, the alpha, FBA and the
// frame mask.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i LinearFinish(const ByteLanes& k, bool clamp, __m256i src,
                                                                        __m256i old) {
    const __m256i x = _mm256_or_si256(_mm256_and_si256(src, k.xs), _mm256_and_si256(old, k.xo));
    const __m256i y = _mm256_or_si256(_mm256_and_si256(src, k.ys), _mm256_and_si256(old, k.yo));
    const __m256i rgb = clamp ? _mm256_adds_epu8(x, y) : _mm256_add_epi8(x, y);
    const __m256i v = _mm256_or_si256(_mm256_and_si256(rgb, k.rgb),
                                      _mm256_or_si256(_mm256_and_si256(src, k.alphaOwn), k.alphaSet));
    return _mm256_or_si256(_mm256_andnot_si256(k.keep, v), _mm256_and_si256(old, k.keep));
}

// Four pixels of a pixel row from the horizontal mixes of its two texel
// rows (ha, hb; weights 16 - fv and fv in every lane): 16-bit channels,
// through the texture function unless it gives the texels back (`same`).
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i LinearPixels4(const std::uint64_t* ha, const std::uint64_t* hb,
                                                                         __m256i wa, __m256i wb, bool same,
                                                                         __m256i tfMul, __m256i tfAdd) {
    __m256i v = _mm256_srli_epi16(
        _mm256_add_epi16(_mm256_mullo_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(ha)), wa),
                         _mm256_mullo_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(hb)), wb)),
        8);
    if (!same) v = _mm256_add_epi16(_mm256_srli_epi16(_mm256_mullo_epi16(v, tfMul), 7), tfAdd);
    return v;
}

// A texel row's horizontal mix for n pixels (see LinearPairs32): its row
// part `trow`, each group's texel column parts `ca`, `cb` in unpacking
// order and the pixels' column weights `wu`; into h, four 16-bit channels
// a pixel.
[[gnu::target("avx2")]] void LinearMixRow(const std::uint8_t* m, std::uint32_t trow, const std::uint32_t* ca,
                                          const std::uint32_t* cb, const std::uint64_t* wu, std::size_t n,
                                          std::uint64_t* h) {
    const int* const base = reinterpret_cast<const int*>(m);
    const __m256i vmask = _mm256_set1_epi32(static_cast<int>(kVramBytes - 1));
    const __m256i row = _mm256_set1_epi32(static_cast<int>(trow));
    for (std::size_t g = 0; g < n; g += 8) {
        const __m256i a = _mm256_i32gather_epi32(
            base, _mm256_and_si256(_mm256_add_epi32(row, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(ca + g))), vmask), 1);
        const __m256i b = _mm256_i32gather_epi32(
            base, _mm256_and_si256(_mm256_add_epi32(row, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(cb + g))), vmask), 1);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(h + g),
                            _mm256_maddubs_epi16(_mm256_unpacklo_epi8(a, b),
                                                 _mm256_loadu_si256(reinterpret_cast<const __m256i*>(wu + g))));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(h + g + 4),
                            _mm256_maddubs_epi16(_mm256_unpackhi_epi8(a, b),
                                                 _mm256_loadu_si256(reinterpret_cast<const __m256i*>(wu + g + 4))));
    }
}

// LinearSpriteRows32's sprites of whole eight-pixel groups from a column
// that is a multiple of 8 on a frame of pairs (Layout::pairs32), where the
// blend can be worked on bytes (ByteBlendOf). The four texels' weighted sum
// is taken apart as SampleLevel's nested form has it: each texel row's
// horizontal mix h = c(a) (16 - fu) + c(b) fu (at most 4,080 a channel) is
// made once for the sprite's columns and kept while the pixel rows that
// read it are drawn (a scaled-up picture's rows share their texel rows),
// then a pixel is (h(ra) (16 - fv) + h(rb) fv) >> 8, the same integers.
// The texture function works on the 16-bit channels (the products fit 16
// bits, the sums stay below 764, and packing to bytes caps them at 255).
// Both rows of a frame pair are made together and written as their
// 64-byte unit's two 32-byte lines, whose old pixels they blend with. Every
// texel is read before the pixels it makes are written, so as
// LinearSpriteRows32 it needs the frame apart from the texture. `colA`,
// `colB`: texture column parts of each pixel's two texel columns, `fus`:
// each one's column weight (in both halves), `fcols`: the frame's column
// parts, `rows`: the texel rows of each pixel row. False (nothing drawn)
// where the sprite is not such.
[[gnu::target("avx2")]] bool LinearPairs32(const DrawState& d, const Frag& f, int px0, std::size_t n, int py0,
                                           std::size_t nRows, const std::uint32_t* colA, const std::uint32_t* colB,
                                           const std::uint32_t* fus, const std::uint32_t* fcols, const AxisTexel* rows) {
    if (!d.fl->pairs32 || (px0 & 7) != 0 || (n & 7) != 0) return false;
    const ByteBlend bl = ByteBlendOf(d);
    if (!bl.ok) return false;
    // The texture function as a factor and an addend a channel (red, green,
    // blue, alpha): (t x factor) >> 7 + addend; TCC off leaves the
    // fragment's alpha, put in after the blend.
    const int hl = d.tfx >= 2 ? f.a : 0;
    const int mul[4] = {d.tfx == 1 ? 128 : f.r, d.tfx == 1 ? 128 : f.g, d.tfx == 1 ? 128 : f.b,
                        d.tfx == 0 ? f.a : 128};
    const int add[4] = {hl, hl, hl, d.tfx == 2 ? f.a : 0};
    // Whether it gives the texels back (the alpha only where it is kept).
    bool same = true;
    for (int c = 0; c < (d.tcc ? 4 : 3); ++c) same = same && mul[c] == 128 && add[c] == 0;
    const __m256i tfMul = _mm256_setr_epi16(
        static_cast<short>(mul[0]), static_cast<short>(mul[1]), static_cast<short>(mul[2]), static_cast<short>(mul[3]),
        static_cast<short>(mul[0]), static_cast<short>(mul[1]), static_cast<short>(mul[2]), static_cast<short>(mul[3]),
        static_cast<short>(mul[0]), static_cast<short>(mul[1]), static_cast<short>(mul[2]), static_cast<short>(mul[3]),
        static_cast<short>(mul[0]), static_cast<short>(mul[1]), static_cast<short>(mul[2]), static_cast<short>(mul[3]));
    const __m256i tfAdd = _mm256_setr_epi16(
        static_cast<short>(add[0]), static_cast<short>(add[1]), static_cast<short>(add[2]), static_cast<short>(add[3]),
        static_cast<short>(add[0]), static_cast<short>(add[1]), static_cast<short>(add[2]), static_cast<short>(add[3]),
        static_cast<short>(add[0]), static_cast<short>(add[1]), static_cast<short>(add[2]), static_cast<short>(add[3]),
        static_cast<short>(add[0]), static_cast<short>(add[1]), static_cast<short>(add[2]), static_cast<short>(add[3]));
    // The alpha byte: the texture function's (TCC) or the fragment's, and FBA.
    const __m256i rgbBytes = _mm256_set1_epi32(0x00FFFFFF);
    const __m256i alphaOwn = _mm256_set1_epi32(d.tcc ? static_cast<int>(0xFF000000u) : 0);
    const __m256i alphaSet = _mm256_set1_epi32(
        static_cast<int>((d.tcc ? 0u : std::uint32_t(f.a & 0xFF) << 24) | (d.fba ? 0x80000000u : 0u)));
    const __m256i keep = _mm256_set1_epi32(static_cast<int>(d.fbmsk));
    // x and y of the byte blend as masks of the source and the old colour.
    const __m256i ones = _mm256_set1_epi32(-1), none = _mm256_setzero_si256();
    const __m256i xs = bl.x == 0 ? ones : none, xo = bl.x == 1 ? ones : none;
    const __m256i ys = bl.y == 0 ? ones : none, yo = bl.y == 1 ? ones : none;
    const ByteLanes k{xs, xo, ys, yo, rgbBytes, alphaOwn, alphaSet, keep};
    const bool clamp = d.clampCol;
    // Each group's texel columns in the order that the byte unpacking below
    // turns into pixels 0-3 and 4-7, and each pixel's column weights as
    // bytes (16 - fu, fu) for its four channels.
    static constexpr int kOrder[8] = {0, 1, 4, 5, 2, 3, 6, 7};
    std::uint32_t* const ca = Scratch<std::uint32_t, 10>(n);
    std::uint32_t* const cb = Scratch<std::uint32_t, 11>(n);
    std::uint64_t* const wu = Scratch<std::uint64_t, 0>(n);
    for (std::size_t g = 0; g < n; g += 8)
        for (int k = 0; k < 8; ++k) {
            ca[g + std::size_t(k)] = colA[g + std::size_t(kOrder[k])];
            cb[g + std::size_t(k)] = colB[g + std::size_t(kOrder[k])];
            const std::uint64_t fu = fus[g + std::size_t(k)] & 0xFFFF;
            wu[g + std::size_t(k)] = ((16 - fu) | fu << 8) * 0x0001000100010001ull;
        }
    // Texel rows' horizontal mixes, four kept at a time (a pixel row pair
    // reads at most four).
    std::uint64_t* const hbuf = Scratch<std::uint64_t, 1>(4 * n);
    int keys[4] = {-1, -1, -1, -1};
    int victim = 0;
    std::uint8_t* const m = S().vram;
    // The mix of texel row t, made unless kept, never in place of the rows
    // in `pinned`.
    auto rowMix = [&](int t, const int* pinned) -> const std::uint64_t* {
        for (int s = 0; s < 4; ++s)
            if (keys[s] == t) return hbuf + std::size_t(s) * n;
        for (;;) {
            const int s = victim;
            victim = (victim + 1) & 3;
            if (keys[s] == pinned[0] || keys[s] == pinned[1] || keys[s] == pinned[2] || keys[s] == pinned[3]) continue;
            keys[s] = t;
            LinearMixRow(m, RowCursor(*d.tl, d.tbp[0], d.tbw[0], t).rowBase, ca, cb, wu, n, hbuf + std::size_t(s) * n);
            return hbuf + std::size_t(s) * n;
        }
    };
    struct RowMix {
        const std::uint64_t* a;
        const std::uint64_t* b;
        __m256i wa, wb;
    };
    std::size_t j = 0;
    while (j < nRows) {
        const int py = py0 + static_cast<int>(j);
        const std::uint32_t frow = RowCursor(*d.fl, d.fbp, d.fbw, py).rowBase;
        const bool pair = j + 1 < nRows && RowCursor(*d.fl, d.fbp, d.fbw, py + 1).rowBase == frow + 8;
        const std::size_t count = pair ? 2 : 1;
        // The texel rows the row (pair) reads: rb only where its weight is not 0.
        int pinned[4] = {-2, -2, -2, -2}; // no texel row: never a kept one's
        for (std::size_t r = 0; r < count; ++r) {
            pinned[2 * r] = rows[j + r].a & 2047;
            pinned[2 * r + 1] = rows[j + r].frac ? rows[j + r].b & 2047 : pinned[2 * r];
        }
        RowMix mix[2];
        for (std::size_t r = 0; r < count; ++r) {
            const int fv = rows[j + r].frac;
            mix[r].a = rowMix(pinned[2 * r], pinned);
            mix[r].b = fv ? rowMix(pinned[2 * r + 1], pinned) : mix[r].a;
            mix[r].wa = _mm256_set1_epi16(static_cast<short>(16 - fv));
            mix[r].wb = _mm256_set1_epi16(static_cast<short>(fv));
        }
        for (std::size_t g = 0; g < n; g += 8) {
            const std::uint32_t at = (frow + fcols[g]) & (kVramBytes - 1);
            const __m256i lo0 = LinearPixels4(mix[0].a + g, mix[0].b + g, mix[0].wa, mix[0].wb, same, tfMul, tfAdd);
            const __m256i hi0 = LinearPixels4(mix[0].a + g + 4, mix[0].b + g + 4, mix[0].wa, mix[0].wb, same, tfMul, tfAdd);
            if (pair && (at & 8) == 0) {
                // Pixels 0-3 of both rows fill the unit's first line, 4-7 its second.
                const __m256i lo1 = LinearPixels4(mix[1].a + g, mix[1].b + g, mix[1].wa, mix[1].wb, same, tfMul, tfAdd);
                const __m256i hi1 = LinearPixels4(mix[1].a + g + 4, mix[1].b + g + 4, mix[1].wa, mix[1].wb, same, tfMul, tfAdd);
                __m256i* const line = reinterpret_cast<__m256i*>(m + at);
                const __m256i oldLo = _mm256_loadu_si256(line), oldHi = _mm256_loadu_si256(line + 1);
                _mm256_storeu_si256(line, LinearFinish(k, clamp, _mm256_packus_epi16(lo0, lo1), oldLo));
                _mm256_storeu_si256(line + 1, LinearFinish(k, clamp, _mm256_packus_epi16(hi0, hi1), oldHi));
                continue;
            }
            // One row: its eight pixels in order, then through the pair lines.
            for (std::size_t r = 0; r < count; ++r) {
                const __m256i lo = r ? LinearPixels4(mix[1].a + g, mix[1].b + g, mix[1].wa, mix[1].wb, same, tfMul, tfAdd) : lo0;
                const __m256i hi = r ? LinearPixels4(mix[1].a + g + 4, mix[1].b + g + 4, mix[1].wa, mix[1].wb, same, tfMul, tfAdd) : hi0;
                const std::uint32_t atRow = r ? (frow + 8 + fcols[g]) & (kVramBytes - 1) : at;
                __m256i l, h;
                const __m256i old = PairRowLoad8(m, atRow, l, h);
                const __m256i src = _mm256_permute4x64_epi64(_mm256_packus_epi16(lo, hi), 0xD8);
                PairRowStore8(m, atRow, LinearFinish(k, clamp, src, old), l, h);
            }
        }
        j += count;
    }
    return true;
}

// A sprite LinearSprite32 takes, eight pixels a step: SpriteRows's texel
// coordinates per column and row, the four texels of each pixel through the
// texture's column and row parts, then ShadeAt's texture function, blend,
// FBA and frame mask. All eight pixels' texels are read before any is
// written, so it draws only where the frame's rows share no memory with the
// texels the sprite reads, and returns false (drawing nothing) otherwise.
// `written`: the frame pixels written.
template <bool Abe>
[[gnu::target("avx2")]] bool LinearSpriteRows32(const DrawState& dIn, const Frag& f, int px0, int px1, int py0,
                                                int py1, int xa, int ya, double wx, double wy, double u0, double u1,
                                                double v0, double v1, double s0, double s1, double t0, double t1,
                                                double q, std::uint64_t& written) {
    const DrawState d = dIn; // a local copy: pixel stores cannot touch it
    const std::size_t n = static_cast<std::size_t>(px1 - px0 + 1), nRows = static_cast<std::size_t>(py1 - py0 + 1);
    const std::size_t padded = (n + 7) & ~std::size_t(7);
    // Texel columns and rows as SpriteRows works them out (both neighbours
    // and the second one's weight), and the least and greatest read.
    std::uint32_t* const colA = Scratch<std::uint32_t, 3>(padded);
    std::uint32_t* const colB = Scratch<std::uint32_t, 4>(padded);
    std::uint32_t* const fus = Scratch<std::uint32_t, 8>(padded);
    std::uint32_t* const fcols = Scratch<std::uint32_t, 9>(padded);
    const std::uint32_t* const tcol = d.tl->colPart.data();
    const std::uint32_t* const fcol = d.fl->colPart.data();
    int colLo = 2047, colHi = 0, rowLo = 2047, rowHi = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const int px = px0 + static_cast<int>(i);
        const double tx = wx > 0 ? (px * 16.0 - xa) / wx : 0;
        const int us = d.fst ? int(std::floor(u0 + (u1 - u0) * tx))
                             : TexAxis(false, 0, float(s0 + (s1 - s0) * tx), float(q), d.tw);
        const AxisTexel c = AxisOf(us, d.tw, d.wms, d.minu, d.maxu, true);
        const int a = c.a & 2047, b = c.b & 2047;
        colLo = std::min(colLo, std::min(a, b));
        colHi = std::max(colHi, std::max(a, b));
        colA[i] = tcol[a];
        colB[i] = tcol[b];
        fus[i] = std::uint32_t(c.frac) * 0x10001u;
        fcols[i] = fcol[static_cast<std::uint32_t>(px) & 2047];
    }
    for (std::size_t i = n; i < padded; ++i) {
        colA[i] = colA[n - 1];
        colB[i] = colB[n - 1];
        fus[i] = fus[n - 1];
        fcols[i] = fcols[n - 1];
    }
    // The rows of the sprite before, where they are the same rows (every
    // strip of a pass shares them: a screen's height of divisions each).
    struct RowsMemo {
        bool used = false;
        std::uint64_t key[10] = {};
        std::vector<AxisTexel> rows;
        int lo = 0, hi = 0;
    };
    thread_local RowsMemo memo;
    auto bits = [](double v) { return std::bit_cast<std::uint64_t>(v); };
    const std::uint64_t key[10] = {std::uint64_t(std::uint32_t(py0)) | std::uint64_t(nRows) << 32,
                                   std::uint64_t(std::uint32_t(ya)) | std::uint64_t(d.fst) << 32,
                                   bits(wy), bits(v0), bits(v1), bits(t0), bits(t1), bits(q),
                                   std::uint64_t(std::uint32_t(d.th)) | std::uint64_t(std::uint32_t(d.wmt)) << 32,
                                   std::uint64_t(std::uint32_t(d.minv)) | std::uint64_t(std::uint32_t(d.maxv)) << 32};
    if (!memo.used || std::memcmp(memo.key, key, sizeof key) != 0) {
        memo.used = false;
        memo.rows.resize(nRows);
        memo.lo = 2047;
        memo.hi = 0;
        for (std::size_t j = 0; j < nRows; ++j) {
            const int py = py0 + static_cast<int>(j);
            const double ty = wy > 0 ? (py * 16.0 - ya) / wy : 0;
            const int vc = d.fst ? int(std::floor(v0 + (v1 - v0) * ty))
                                 : TexAxis(false, 0, float(t0 + (t1 - t0) * ty), float(q), d.th);
            memo.rows[j] = AxisOf(vc, d.th, d.wmt, d.minv, d.maxv, true);
            const int a = memo.rows[j].a & 2047, b = memo.rows[j].b & 2047;
            memo.lo = std::min(memo.lo, std::min(a, b));
            memo.hi = std::max(memo.hi, std::max(a, b));
        }
        std::memcpy(memo.key, key, sizeof key);
        memo.used = true;
    }
    const AxisTexel* const rows = memo.rows.data();
    rowLo = memo.lo;
    rowHi = memo.hi;
    if (!RectsApart({d.fl, d.fbp, d.fbw, px0, px1, py0, py1}, {d.tl, d.tbp[0], d.tbw[0], colLo, colHi, rowLo, rowHi}))
        return false;
    if (LinearPairs32(d, f, px0, n, py0, nRows, colA, colB, fus, fcols, rows)) {
        written += std::uint64_t(n) * nRows;
        return true;
    }
    std::uint8_t* const m = S().vram;
    const int* const base = reinterpret_cast<const int*>(m);
    const __m256i ff = _mm256_set1_epi32(0xFF), top = _mm256_set1_epi32(0x80), zero = _mm256_setzero_si256();
    const __m256i fr = _mm256_set1_epi32(f.r), fg = _mm256_set1_epi32(f.g), fb = _mm256_set1_epi32(f.b),
                  fA = _mm256_set1_epi32(f.a);
    const __m256i keep = _mm256_set1_epi32(static_cast<int>(d.fbmsk)), cfix = _mm256_set1_epi32(d.fix);
    // Steps from a multiple of 8 in a layout of pairs read and write the
    // frame's eight pixels as a pair row's two lines (PairRowLoad8).
    const bool pairs = d.fl->pairs32 && (px0 & 7) == 0;
    for (std::size_t j = 0; j < nRows; ++j) {
        const int py = py0 + static_cast<int>(j);
        const std::uint32_t frowBase = RowCursor(*d.fl, d.fbp, d.fbw, py).rowBase;
        const __m256i frow = _mm256_set1_epi32(static_cast<int>(frowBase));
        const __m256i ra = _mm256_set1_epi32(
            static_cast<int>(RowCursor(*d.tl, d.tbp[0], d.tbw[0], rows[j].a & 2047).rowBase));
        const __m256i rb = _mm256_set1_epi32(
            static_cast<int>(RowCursor(*d.tl, d.tbp[0], d.tbw[0], rows[j].b & 2047).rowBase));
        const int fv = rows[j].frac;
        for (std::size_t i = 0; i < n; i += 8) {
            const __m256i fa = LinearSpriteAt(fcols + i, frow);
            const __m256i tx = LinearTexels8(_mm256_i32gather_epi32(base, LinearSpriteAt(colA + i, ra), 1),
                                             _mm256_i32gather_epi32(base, LinearSpriteAt(colB + i, ra), 1),
                                             _mm256_i32gather_epi32(base, LinearSpriteAt(colA + i, rb), 1),
                                             _mm256_i32gather_epi32(base, LinearSpriteAt(colB + i, rb), 1),
                                             _mm256_loadu_si256(reinterpret_cast<const __m256i*>(fus + i)), fv);
            const std::size_t k = std::min<std::size_t>(8, n - i);
            const bool pair = pairs && k == 8;
            const std::uint32_t first = (frowBase + fcols[i]) & (kVramBytes - 1);
            __m256i lo = zero, hi = zero;
            const __m256i old = pair ? PairRowLoad8(m, first, lo, hi) : Load8(base, fa, 1);
            __m256i r, g, b, a;
            TexFnLanes(d, tx, fr, fg, fb, fA, r, g, b, a);
            if constexpr (Abe) {
                const __m256i dr = _mm256_and_si256(old, ff), dg = _mm256_and_si256(_mm256_srli_epi32(old, 8), ff),
                              db = _mm256_and_si256(_mm256_srli_epi32(old, 16), ff);
                const __m256i cc = d.bc == 0 ? a : d.bc == 1 ? _mm256_srli_epi32(old, 24) : cfix;
                r = BlendLanes(d, r, dr, cc);
                g = BlendLanes(d, g, dg, cc);
                b = BlendLanes(d, b, db, cc);
                if (d.clampCol) {
                    r = _mm256_max_epi32(Cap255(r), zero);
                    g = _mm256_max_epi32(Cap255(g), zero);
                    b = _mm256_max_epi32(Cap255(b), zero);
                } else {
                    r = _mm256_and_si256(r, ff);
                    g = _mm256_and_si256(g, ff);
                    b = _mm256_and_si256(b, ff);
                }
            }
            if (d.fba) a = _mm256_or_si256(a, top);
            __m256i v = _mm256_or_si256(_mm256_or_si256(r, _mm256_slli_epi32(g, 8)),
                                        _mm256_or_si256(_mm256_slli_epi32(b, 16),
                                                        _mm256_slli_epi32(_mm256_and_si256(a, ff), 24)));
            v = _mm256_or_si256(_mm256_andnot_si256(keep, v), _mm256_and_si256(old, keep));
            if (pair) {
                PairRowStore8(m, first, v, lo, hi);
                continue;
            }
            alignas(32) std::uint32_t out[8], addr[8];
            _mm256_store_si256(reinterpret_cast<__m256i*>(out), v);
            _mm256_store_si256(reinterpret_cast<__m256i*>(addr), fa);
            for (std::size_t e = 0; e < k; ++e) std::memcpy(m + addr[e], &out[e], 4);
        }
    }
    written += std::uint64_t(n) * nRows;
    return true;
}

// Texture coordinates in 1/16 texels of pixels p0 to p0 + n - 1 along one
// axis of a sprite, as DrawSprite's per-pixel path works them out: from c0
// to c1 (UV, or ST over q) across w sixteenths of a pixel from a; the STQ
// division eight coordinates a step. `st` holds n rounded up to 8 floats.
[[gnu::target("avx2")]] void SpriteAxisAvx2(bool fst, double c0, double c1, int p0, std::size_t n, int a, double w,
                                           float q, int log2size, int* out, float* st) {
    for (std::size_t i = 0; i < n; ++i) {
        const double t = w > 0 ? ((p0 + static_cast<int>(i)) * 16.0 - a) / w : 0;
        if (fst) out[i] = int(std::floor(c0 + (c1 - c0) * t));
        else st[i] = float(c0 + (c1 - c0) * t);
    }
    if (fst) return;
    const std::size_t padded = (n + 7) & ~std::size_t(7);
    for (std::size_t i = n; i < padded; ++i) st[i] = 0;
    const __m256 qq = _mm256_set1_ps(q == 0 ? 1e-30f : q);
    for (std::size_t i = 0; i < n; i += 8) PerspectiveAxis8(st + i, qq, log2size, out + i);
}

// The addresses of pixels px0 to px0 + n - 1 of row `rc` (RowCursor::At),
// eight at a time.
[[gnu::target("avx2")]] void RowAddresses(const RowCursor& rc, int px0, std::size_t n, std::uint32_t* out) {
    const __m256i vmask = _mm256_set1_epi32(static_cast<int>(kVramBytes - 1)), wrap = _mm256_set1_epi32(2047);
    const __m256i step = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i ux = _mm256_and_si256(_mm256_add_epi32(_mm256_set1_epi32(px0 + static_cast<int>(i)), step), wrap);
        __m256i a;
        if (rc.colPart) {
            a = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(rc.rowBase)),
                                 _mm256_i32gather_epi32(reinterpret_cast<const int*>(rc.colPart), ux, 4));
        } else {
            const __m256i page = _mm256_srl_epi32(ux, _mm_cvtsi32_si128(rc.pwShift));
            const __m256i block = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(rc.base)), _mm256_slli_epi32(page, 5));
            const __m256i in = _mm256_and_si256(ux, _mm256_set1_epi32(rc.pwMask));
            a = _mm256_add_epi32(_mm256_slli_epi32(block, 8),
                                 _mm256_i32gather_epi32(reinterpret_cast<const int*>(rc.off), in, 4));
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_and_si256(a, vmask));
    }
    for (; i < n; ++i) out[i] = rc.At(px0 + static_cast<int>(i));
}

// Whether DrawSpriteTex may draw a sprite's pixels through SpritePixelsAvx2:
// AVX2, a frame of split addresses, a depth test that can pass, and a frame
// that shares no memory with the texture or (when tested or written) the
// depth buffer, nor a written depth buffer with the texture. Nearest texels
// only without a depth write or an alpha test that can fail (those go
// through the flat tables); bilinear ones with either.
bool SpriteLanes(const DrawState& d, int px1, int py0, int py1, bool linear) {
    if (!UseAvx2() || !d.fl->separable || d.ztst == 0) return false;
    if (!linear && (!d.zmsk || (d.ate && d.atst != 1))) return false;
    const Footprint fp = FootprintOf(*d.fl, d.fbp, d.fbw, py0, py1, px1);
    const Footprint tp = FootprintOf(*d.tl, d.tbp[0], d.tbw[0], 0, (1 << d.th) - 1, (1 << d.tw) - 1);
    if (!Apart(fp, tp)) return false;
    if (d.ztst == 1 && d.zmsk) return true;
    const Footprint zp = FootprintOf(*d.zl, d.zbp, d.fbw, py0, py1, px1);
    return Apart(fp, zp) && (d.zmsk || Apart(zp, tp));
}

// The texture coordinates (before wrapping) of a sprite's columns or rows,
// kept from the sprite before: sprites drawn side by side, as a movie's
// strips are, repeat them. A pixel's coordinate depends only on its
// distance from the sprite's edge in 1/16 pixels (p * 16 - edge, exact in
// doubles), the edge's coordinates, Q and the texture's size, so those make
// the key, bit for bit.
class AxisMemo {
public:
    using Key = std::array<std::uint64_t, 10>;
    // Coordinate i of n (the pixel at p0 + i), made by make(p) unless kept.
    template <class Make>
    const int* Get(int p0, int edge, std::size_t n, double w, double c0, double c1, double st0, double st1, float q,
                   bool fst, int log2size, Make make) {
        const Key key{static_cast<std::uint64_t>(std::int64_t(p0) * 16 - edge),
                      n,
                      std::bit_cast<std::uint64_t>(w),
                      std::bit_cast<std::uint64_t>(c0),
                      std::bit_cast<std::uint64_t>(c1),
                      std::bit_cast<std::uint64_t>(st0),
                      std::bit_cast<std::uint64_t>(st1),
                      std::bit_cast<std::uint32_t>(q),
                      fst,
                      static_cast<std::uint64_t>(log2size)};
        if (!valid_ || key != key_) {
            coords_.resize(n);
            for (std::size_t i = 0; i < n; ++i) coords_[i] = make(p0 + static_cast<int>(i));
            key_ = key;
            valid_ = true;
            ++made_;
        }
        return coords_.data();
    }
    // How many times the coordinates were made (a key for what is made from them).
    std::uint64_t Made() const { return made_; }

private:
    Key key_{};
    bool valid_ = false;
    std::uint64_t made_ = 0;
    std::vector<int> coords_;
};

// The texture rows of a sprite's rows (nearest texels), kept for the next
// sprite with the same texel rows (the same making of an AxisMemo's) and
// the same texture addressing: the ten strips of a movie picture.
class TexRowMemo {
public:
    const std::uint32_t* Get(const TexFetch& tf, const int* vs, std::size_t n, std::uint64_t made) {
        const std::array<std::uint64_t, 8> key{made,
                                               n,
                                               reinterpret_cast<std::uintptr_t>(tf.rowOff),
                                               tf.base,
                                               tf.pprBytes,
                                               static_cast<std::uint64_t>(tf.phShift) << 32 | std::uint32_t(tf.phMask),
                                               static_cast<std::uint64_t>(tf.h),
                                               tf.clampV};
        if (!valid_ || key != key_) {
            rows_.resize(n);
            for (std::size_t r = 0; r < n; ++r) rows_[r] = tf.Row(tf.WrapV(vs[r] >> 4));
            key_ = key;
            valid_ = true;
        }
        return rows_.data();
    }

private:
    std::array<std::uint64_t, 8> key_{};
    bool valid_ = false;
    std::vector<std::uint32_t> rows_;
};

// A textured sprite (see DrawState::texFast): U and the texel columns are
// worked out once per column, V and the texel rows once per row, by the same
// expressions as the per-pixel path.
void DrawSpriteTex(const DrawState& d, const Frag& f, int px0, int px1, int py0, int py1, int xa, int ya, double wx,
                   double wy, double u0, double u1, double v0, double v1, double s0, double s1, double t0, double t1,
                   float q) {
    const TexFetch tf(d);
    const bool linear = d.mmag == 1;
    const std::size_t n = static_cast<std::size_t>(px1 - px0 + 1);
    const std::size_t nRows = static_cast<std::size_t>(py1 - py0 + 1);
    if ((linear || d.abe || n * nRows < 256) && SpriteLanes(d, px1, py0, py1, linear)) {
        // Eight pixels a step (see SpritePixelsAvx2), a few rows at a time;
        // bilinear texels filtered eight at a time a row before its pixels.
        std::uint8_t* const m = tf.vram;
        const std::uint32_t fz = f.z > d.zmax ? d.zmax : f.z;
        const std::size_t padded = (n + 7) & ~std::size_t(7);
        int* const cols = Scratch<int, 5>(n + 8);
        int* const rows = Scratch<int, 6>(nRows + 8);
        float* const st = Scratch<float, 0>(std::max(n, nRows) + 8);
        SpriteAxisAvx2(d.fst, d.fst ? u0 : s0, d.fst ? u1 : s1, px0, n, xa, wx, q, d.tw, cols, st);
        SpriteAxisAvx2(d.fst, d.fst ? v0 : t0, d.fst ? v1 : t1, py0, nRows, ya, wy, q, d.th, rows, st);
        std::uint32_t* const colA = Scratch<std::uint32_t, 2>(padded);
        // Bilinear: each column's second texel column and its weight in
        // both halves of a word (LinearTexels8), padded to whole steps.
        std::uint32_t* const colB = Scratch<std::uint32_t, 3>(linear ? padded : 0);
        std::uint32_t* const fus = Scratch<std::uint32_t, 4>(linear ? padded : 0);
        for (std::size_t i = 0; i < n; ++i) {
            if (linear) {
                const int uu = cols[i] - 8;
                colA[i] = tf.colPart[tf.WrapU(uu >> 4)];
                colB[i] = tf.colPart[tf.WrapU((uu >> 4) + 1)];
                fus[i] = static_cast<std::uint32_t>(uu & 15) * 0x10001u;
            } else {
                colA[i] = tf.colPart[tf.WrapU(cols[i] >> 4)];
            }
        }
        if (linear)
            for (std::size_t i = n; i < padded; ++i) {
                colA[i] = colA[n - 1];
                colB[i] = colB[n - 1];
                fus[i] = fus[n - 1];
            }
        const std::size_t rowsAtOnce = std::max<std::size_t>(1, 1024 / n), cap = rowsAtOnce * n;
        const bool depth = d.ztst != 1 || !d.zmsk;
        std::uint32_t* const fa = Scratch<std::uint32_t, 5>(cap);
        std::uint32_t* const ta = Scratch<std::uint32_t, 6>(linear ? 0 : cap);
        std::uint32_t* const za = Scratch<std::uint32_t, 7>(depth ? cap : 0);
        std::uint32_t* const texels = Scratch<std::uint32_t, 12>(linear ? cap + 8 : 0);
        std::size_t filled = 0;
        std::uint64_t written = 0;
        auto flush = [&] {
            const std::uint32_t* const tv = linear ? texels : nullptr;
            written += SpritePixels(d, m, fa, ta, za, filled, f, fz, tv);
            filled = 0;
        };
        const std::uint32_t* const fcol = d.fl->colPart.data();
        for (int py = py0; py <= py1; ++py) {
            const std::uint32_t frow = RowCursor(*d.fl, d.fbp, d.fbw, py).rowBase;
            // The frame and depth lines are asked for as their addresses are
            // known, so they arrive while the rest of the addresses are made.
            for (std::size_t i = 0; i < n; ++i) {
                fa[filled + i] = (frow + fcol[static_cast<std::uint32_t>(px0 + static_cast<int>(i)) & 2047]) &
                                 (kVramBytes - 1);
                _mm_prefetch(reinterpret_cast<const char*>(m + fa[filled + i]), _MM_HINT_T0);
            }
            if (linear) {
                const int vv = rows[py - py0] - 8, fv = vv & 15;
                const std::uint32_t ra = tf.Row(tf.WrapV(vv >> 4));
                // A weight of 0 leaves the second row out of every sum.
                const std::uint32_t rb = fv ? tf.Row(tf.WrapV((vv >> 4) + 1)) : ra;
                LinearRowTexels(m, ra, rb, fv, colA, colB, fus, n, texels + filled);
            } else {
                const std::uint32_t row = tf.Row(tf.WrapV(rows[py - py0] >> 4));
                for (std::size_t i = 0; i < n; ++i) ta[filled + i] = (row + colA[i]) & (kVramBytes - 1);
            }
            if (depth) {
                const RowCursor zc(*d.zl, d.zbp, d.fbw, py);
                RowAddresses(zc, px0, n, za + filled);
                for (std::size_t i = 0; i < n; ++i)
                    _mm_prefetch(reinterpret_cast<const char*>(m + za[filled + i]), _MM_HINT_T0);
            }
            filled += n;
            if (filled + n > cap) flush();
        }
        if (filled) flush();
        tCounts.pixels += written;
        return;
    }
    std::uint32_t* const colA = Scratch<std::uint32_t, 2>(n);
    std::uint32_t* const colB = Scratch<std::uint32_t, 3>(linear ? n : 0);
    std::uint8_t* const fus = Scratch<std::uint8_t, 0>(linear ? n : 0);
    int* const texCols = Scratch<int, 8>(linear ? 0 : n);
    thread_local AxisMemo colMemo, rowMemo;
    const int* const us = colMemo.Get(px0, xa, n, wx, u0, u1, s0, s1, q, d.fst, d.tw, [&](int px) {
        const double tx = wx > 0 ? (px * 16.0 - xa) / wx : 0;
        return d.fst ? int(std::floor(u0 + (u1 - u0) * tx)) : TexAxis(false, 0, float(s0 + (s1 - s0) * tx), q, d.tw);
    });
    for (std::size_t i = 0; i < n; ++i) {
        const int u = us[i];
        if (linear) {
            int uu = u - 8;
            colA[i] = tf.colPart[tf.WrapU(uu >> 4)];
            colB[i] = tf.colPart[tf.WrapU((uu >> 4) + 1)];
            fus[i] = static_cast<std::uint8_t>(uu & 15);
        } else {
            texCols[i] = tf.WrapU(u >> 4);
            colA[i] = tf.colPart[texCols[i]];
        }
    }
    std::uint8_t* m = tf.vram;
    const std::uint32_t fz = f.z > d.zmax ? d.zmax : f.z;
    std::uint64_t written = 0;
    auto load = [m](std::uint32_t a) {
        std::uint32_t v;
        std::memcpy(&v, m + (a & (kVramBytes - 1)), 4);
        return v;
    };
    // Without blending, a flat colour makes the rest of each pixel a table
    // look-up.
    const FlatTexTables* ft = nullptr;
    if (!d.abe && n * std::size_t(py1 - py0 + 1) >= 256) {
        if (d.ztst == 0) return; // nothing passes
        ft = &FlatTexTablesOf(d, f);
    }
    const bool copyAvx2 = ft && UseAvx2() && !linear && ft->affine && d.ztst == 1 && d.zmsk &&
                          RowCursor(*d.fl, d.fbp, d.fbw, py0).colPart != nullptr;
    // The alpha test's outcomes as the tables hold them (kept with them for
    // the next sprite in the same state).
    const std::int32_t* const fail32 = copyAvx2 ? ft->fail32 : nullptr;
    const int failLo = copyAvx2 ? ft->failLo : 256, failHi = copyAvx2 ? ft->failHi : 256;
    // Groups of eight pixels whose texels lie in two neighbouring texel
    // column groups are copied from whole columns (see CopyPlan), where the
    // frame and the texture share no memory.
    thread_local CopyPlan plan;
    bool planned = false;
    if (copyAvx2 && d.fl->pairs32 && d.tl->pairs32) {
        const Footprint fp = FootprintOf(*d.fl, d.fbp, d.fbw, py0, py1, px1);
        const Footprint tp = FootprintOf(*d.tl, d.tbp[0], d.tbw[0], 0, (1 << d.th) - 1, (1 << d.tw) - 1);
        planned = Apart(fp, tp);
        if (planned) plan.Make(tf.colPart, texCols, px0, n);
    }
    CopyColour colour;
    if (ft) colour = {ft->keep, ft->fixed, d.fba ? 0x80000000u : 0u, fail32, failLo, failHi};
    const int* const vs = rowMemo.Get(py0, ya, nRows, wy, v0, v1, t0, t1, q, d.fst, d.th, [&](int py) {
        const double ty = wy > 0 ? (py * 16.0 - ya) / wy : 0;
        return d.fst ? int(std::floor(v0 + (v1 - v0) * ty)) : TexAxis(false, 0, float(t0 + (t1 - t0) * ty), q, d.th);
    });
    // Nearest texels: every frame row's texture row.
    thread_local TexRowMemo texRowMemo;
    const std::uint32_t* const texRows = linear ? nullptr : texRowMemo.Get(tf, vs, nRows, rowMemo.Made());
    for (int py = py0; py <= py1; ++py) {
        // Where every group of a row is planned (the movie's strips), row
        // pairs go in one loop; the pair it stops before (rows that do not
        // share their columns, a pixel failing the alpha test) goes below.
        if (planned && py < py1) {
            const std::size_t pairs = static_cast<std::size_t>(py1 - py + 1) / 2;
            const std::size_t k = plan.CopyRowPairs(m, texRows + (py - py0), *d.fl, d.fbp, d.fbw, py, pairs, colour);
            if (k) {
                written += 2 * n * k;
                tCounts.block += 2 * n * k;
                py += 2 * static_cast<int>(k) - 1;
                continue;
            }
        }
        // The copies neither test nor write depth (ZTST always, ZMSK): their
        // rows take the frame's cursor for the depth's, unused (a reference:
        // a copy of the cursor just made would wait for its stores).
        const RowCursor fc(*d.fl, d.fbp, d.fbw, py);
        std::optional<RowCursor> depth;
        if (!copyAvx2) depth.emplace(*d.zl, d.zbp, d.fbw, py);
        const RowCursor& zc = copyAvx2 ? fc : *depth;
        const int v = vs[py - py0];
        if (ft) {
            auto rowWith = [&](auto fetch) {
                const bool za = d.ztst == 1, id = ft->affine;
                written += za ? (id ? SpriteRowFlat<true, true>(d, *ft, m, fc, zc, px0, n, fz, fetch)
                                    : SpriteRowFlat<true, false>(d, *ft, m, fc, zc, px0, n, fz, fetch))
                              : (id ? SpriteRowFlat<false, true>(d, *ft, m, fc, zc, px0, n, fz, fetch)
                                    : SpriteRowFlat<false, false>(d, *ft, m, fc, zc, px0, n, fz, fetch));
            };
            if (linear) {
                int vv = v - 8;
                std::uint32_t ra = tf.Row(tf.WrapV(vv >> 4)), rb = tf.Row(tf.WrapV((vv >> 4) + 1));
                int fv = vv & 15;
                rowWith([&](std::size_t i) {
                    return TexFetch::Mix(load(ra + colA[i]), load(ra + colB[i]), load(rb + colA[i]),
                                         load(rb + colB[i]), fus[i], fv);
                });
            } else {
                const std::uint32_t row = texRows[py - py0];
                if (copyAvx2) {
                    // Pixels from-to of one row: planned groups from whole
                    // texel columns, the rest in steps of eight while every
                    // pixel passes, else per pixel.
                    auto copyRow = [&](const RowCursor& rc, const RowCursor& rz, std::uint32_t tr, std::size_t from,
                                       std::size_t to) {
                        std::size_t done = from;
                        while (done < to) {
                            std::size_t part = to - done;
                            if (planned) {
                                if (plan.Starts(done)) {
                                    const std::size_t k = plan.CopyRow(m, tr, rc, done, to, colour);
                                    done += k;
                                    written += k;
                                    tCounts.block += k;
                                    if (k) continue;
                                    part = 8; // a pixel fails the alpha test: this group below
                                } else {
                                    part = std::min(part, plan.UntilNext(done));
                                }
                            }
                            const std::size_t end = done + part;
                            std::size_t k = SpriteRowCopyAvx2(m, colA + done, tr, rc, px0 + static_cast<int>(done),
                                                              part, fail32, failLo, failHi, ft->keep, ft->fixed,
                                                              d.fba ? 0x80000000u : 0u, d.fl->pairs32);
                            done += k;
                            written += k;
                            tCounts.block += k;
                            if (done == end) continue;
                            std::size_t step = std::min<std::size_t>(8, end - done);
                            written += SpriteRowFlat<true, true>(d, *ft, m, rc, rz, px0 + static_cast<int>(done), step,
                                                                 fz, [&](std::size_t j) { return load(tr + colA[done + j]); });
                            done += step;
                        }
                    };
                    // A row and the next that shares its column pairs go
                    // together: their planned groups fill whole 64-byte
                    // columns (a group where a pixel fails the alpha test
                    // goes row by row).
                    if (planned && py < py1) {
                        const RowCursor fcB(*d.fl, d.fbp, d.fbw, py + 1);
                        if (fcB.colPart == fc.colPart && fcB.rowBase == fc.rowBase + 8) {
                            const RowCursor& zcB = fcB; // no depth: see zc
                            const std::uint32_t rowB = texRows[py + 1 - py0];
                            std::size_t done = 0;
                            while (done < n) {
                                if (plan.Starts(done)) {
                                    const std::size_t k = plan.CopyRowPair(m, row, rowB, fc, done, colour);
                                    done += k;
                                    written += 2 * k;
                                    tCounts.block += 2 * k;
                                    if (k) continue;
                                    copyRow(fc, zc, row, done, done + 8);
                                    copyRow(fcB, zcB, rowB, done, done + 8);
                                    done += 8;
                                    continue;
                                }
                                const std::size_t to = done + plan.UntilNext(done);
                                copyRow(fc, zc, row, done, to);
                                copyRow(fcB, zcB, rowB, done, to);
                                done = to;
                            }
                            ++py;
                            continue;
                        }
                    }
                    copyRow(fc, zc, row, 0, n);
                    continue;
                }
                rowWith([&](std::size_t i) { return load(row + colA[i]); });
            }
            continue;
        }
        if (linear) {
            int vv = v - 8;
            std::uint32_t ra = tf.Row(tf.WrapV(vv >> 4)), rb = tf.Row(tf.WrapV((vv >> 4) + 1));
            int fv = vv & 15;
            for (std::size_t i = 0; i < n; ++i) {
                int px = px0 + static_cast<int>(i);
                written += ShadeTex(d, m, fc.At(px), zc.At(px), fz, f.r, f.g, f.b, f.a, [&] {
                    return TexFetch::Mix(load(ra + colA[i]), load(ra + colB[i]), load(rb + colA[i]),
                                         load(rb + colB[i]), fus[i], fv);
                });
            }
        } else {
            const std::uint32_t row = texRows[py - py0];
            for (std::size_t i = 0; i < n; ++i) {
                int px = px0 + static_cast<int>(i);
                written += ShadeTex(d, m, fc.At(px), zc.At(px), fz, f.r, f.g, f.b, f.a,
                                    [&] { return load(row + colA[i]); });
            }
        }
    }
    tCounts.pixels += written;
}

} // namespace

// See DrawSprite.
constexpr std::uint64_t kFewPixels = 32;
namespace {
bool FewPixels(const SpriteSpan& sp) {
    return std::uint64_t(sp.px1 - sp.px0 + 1) * std::uint64_t(sp.py1 - sp.py0 + 1) <= kFewPixels;
}
} // namespace

bool SpanOf(const DrawState& d, const Vertex& A, const Vertex& B, SpriteSpan& sp) {
    int xa = A.x, xb = B.x, ya = A.y, yb = B.y;
    // Texture coordinates run from the first to the second vertex.
    double u0 = A.u, u1 = B.u, v0 = A.v, v1 = B.v;
    double s0 = A.s, s1 = B.s, t0 = A.t, t1 = B.t;
    if (xa > xb) {
        std::swap(xa, xb);
        std::swap(u0, u1);
        std::swap(s0, s1);
    }
    if (ya > yb) {
        std::swap(ya, yb);
        std::swap(v0, v1);
        std::swap(t0, t1);
    }
    const int px0 = std::max((xa + 15) >> 4, d.sx0), px1 = std::min(((xb + 15) >> 4) - 1, d.sx1);
    const int py0 = std::max((ya + 15) >> 4, d.sy0), py1 = std::min(((yb + 15) >> 4) - 1, d.sy1);
    if (px0 > px1 || py0 > py1) return false;
    sp = SpriteSpan{px0, px1, py0, py1, xa, ya, double(xb - xa), double(yb - ya), u0, u1, v0, v1, s0, s1, t0, t1,
                    double(B.q)};
    return true;
}

namespace {

// A flat fill with no depth work writes whole 8 x 8 blocks of a 32-bit
// frame as 256 bytes each; the rest goes span by span. With the depth
// written (the test always passing, a sprite's one depth), the depth's
// whole blocks too, where it has 16 bits a pixel in blocks of 16 x 8 pixels
// (the levels' depth) and its memory lies apart from the frame's.
SpriteSetup::Fill FillOf(const DrawState& d, const SpriteSpan& sp, const Frag& f, double z) {
    SpriteSetup::Fill fill;
    if (gPlain || d.ztst != 1 || !WholeBlocks32(*d.fl)) return fill;
    if (!d.zmsk) {
        if (!Is16(d.zpsm) || !Block16MapOf(*d.zl).ok) return fill;
        const Footprint fp = FootprintOf(*d.fl, d.fbp, d.fbw, sp.py0, sp.py1, sp.px1);
        const Footprint zp = FootprintOf(*d.zl, d.zbp, d.fbw, sp.py0, sp.py1, sp.px1);
        if (!Apart(fp, zp)) return fill;
        // The depth as SpanSimple steps it (no step along a sprite's row).
        const std::int64_t zf = static_cast<std::int64_t>(std::floor(std::clamp(z, -1.0, 4294967296.0) * 65536.0));
        const std::uint32_t zi =
            zf <= 0 ? 0u : zf >= (std::int64_t(d.zmax) << 16) ? d.zmax : static_cast<std::uint32_t>(zf >> 16);
        fill.depth = true;
        fill.zbw = 16;
        fill.zbytes = 2;
        fill.zi = zi;
        fill.zword = (zi & 0xFFFF) * 0x10001u;
        fill.zbx0 = (sp.px0 + fill.zbw - 1) / fill.zbw;
        fill.zbx1 = (sp.px1 + 1) / fill.zbw;
        fill.zby0 = (sp.py0 + 7) / 8;
        fill.zby1 = (sp.py1 + 1) / 8;
    }
    const int bx0 = (sp.px0 + 7) / 8, bx1 = (sp.px1 + 1) / 8, by0 = (sp.py0 + 7) / 8, by1 = (sp.py1 + 1) / 8;
    if (bx0 >= bx1 || by0 >= by1) return fill;
    fill.bx0 = bx0;
    fill.bx1 = bx1;
    fill.by0 = by0;
    fill.by1 = by1;
    fill.value = std::uint32_t(f.r) | std::uint32_t(f.g) << 8 | std::uint32_t(f.b) << 16 |
                 std::uint32_t(d.fba ? (f.a | 0x80) : f.a) << 24;
    return fill;
}

// Rows y0-y1 of a fill's depth (FillOf): its whole block rows among them
// block by block, the rest pixel by pixel.
void FillDepthRows(const DrawState& d, const SpriteSetup::Fill& fill, const SpriteSpan& sp, int y0, int y1) {
    std::uint8_t* const m = S().vram;
    const int bx0 = fill.zbx0, bx1 = fill.zbx1, w = fill.zbw;
    const int by0 = std::max(fill.zby0, (y0 + 7) / 8), by1 = std::min(fill.zby1, (y1 + 1) / 8);
    const bool blocks = bx0 < bx1 && by0 < by1;
    if (blocks) {
        std::uint32_t run[64];
        std::fill(std::begin(run), std::end(run), fill.zword);
        for (int by = by0; by < by1; ++by) {
            const RowCursor zc(*d.zl, d.zbp, d.fbw, by * 8);
            for (int bx = bx0; bx < bx1; ++bx) std::memcpy(m + zc.At(bx * w), run, 256);
        }
    }
    const auto pixels = [&](const RowCursor& zc, int xl, int xr) {
        for (int x = xl; x <= xr; ++x) std::memcpy(m + zc.At(x), &fill.zi, std::size_t(fill.zbytes));
    };
    for (int py = y0; py <= y1; ++py) {
        const RowCursor zc(*d.zl, d.zbp, d.fbw, py);
        if (blocks && py >= by0 * 8 && py < by1 * 8) {
            pixels(zc, sp.px0, bx0 * w - 1);
            pixels(zc, bx1 * w, sp.px1);
        } else {
            pixels(zc, sp.px0, sp.px1);
        }
    }
}

// Rows y0-y1 of a flat fill: its whole block rows among them block by
// block, the rest span by span; with the depth (FillOf), the frame as
// without depth, then the depth.
void FillRows(const DrawState& dIn, const SpriteSetup::Fill& fill, const SpriteSpan& sp, const Frag& f, double z,
              int y0, int y1) {
    DrawState frameOnly;
    if (fill.depth) {
        frameOnly = dIn;
        frameOnly.zmsk = true;
    }
    const DrawState& d = fill.depth ? frameOnly : dIn;
    const int bx0 = fill.bx0, bx1 = fill.bx1;
    const int by0 = std::max(fill.by0, (y0 + 7) / 8), by1 = std::min(fill.by1, (y1 + 1) / 8);
    const bool blocks = bx0 < bx1 && by0 < by1;
    if (blocks) {
        FillBlocks32(d, S().vram, bx0, bx1, by0, by1, fill.value);
        tCounts.pixels += std::uint64_t(bx1 - bx0) * 8 * std::uint64_t(by1 - by0) * 8;
    }
    for (int py = y0; py <= y1; ++py) {
        if (blocks && py >= by0 * 8 && py < by1 * 8) {
            if (sp.px0 < bx0 * 8) SpanSimple(d, py, sp.px0, bx0 * 8 - 1, z, 0.0, f, nullptr, nullptr);
            if (bx1 * 8 <= sp.px1) SpanSimple(d, py, bx1 * 8, sp.px1, z, 0.0, f, nullptr, nullptr);
        } else {
            SpanSimple(d, py, sp.px0, sp.px1, z, 0.0, f, nullptr, nullptr);
        }
    }
    if (fill.depth) FillDepthRows(dIn, fill, sp, y0, y1);
}

} // namespace

void DrawSprite(const DrawState& d, const Vertex& A, const Vertex& B) {
    SpriteSpan sp;
    if (!SpanOf(d, A, B, sp)) return;
    const int px0 = sp.px0, px1 = sp.px1, py0 = sp.py0, py1 = sp.py1, xa = sp.xa, ya = sp.ya;
    const double wx = sp.wx, wy = sp.wy, u0 = sp.u0, u1 = sp.u1, v0 = sp.v0, v1 = sp.v1, s0 = sp.s0, s1 = sp.s1,
                 t0 = sp.t0, t1 = sp.t1, q = sp.q;
    Frag f = FragOf(B);
    if (d.simple) {
        FillRows(d, FillOf(d, sp, f, double(B.z)), sp, f, double(B.z), py0, py1);
        return;
    }
    // Sprites of a few pixels that the quick path takes skip the check for
    // one texel over the whole sprite: drawing them textured costs about
    // what the check does (passes of many small sprites tried it on every
    // one, and such sprites seldom sample one texel).
    if (!gPlain && SmallIndexedOf(d)) {
        std::uint64_t n = 0;
        if (DrawSmallIndexedSprite(d, f, sp, n)) {
            tCounts.pixels += n;
            return;
        }
    }
    const int kind = FrameKind(d.fpsm);
    const bool quick = kind >= 0 && QuickSprite(d);
    const bool few = quick && FewPixels(sp);
    if (d.tme && !gPlain && !few && DrawConstantSprite(d, A, B, sp)) return;
    if (d.texFast) {
        DrawSpriteTex(d, f, px0, px1, py0, py1, xa, ya, wx, wy, u0, u1, v0, v1, s0, s1, t0, t1, float(q));
        return;
    }
    if (!gPlain) {
        std::uint64_t n = 0;
        if (quick) {
            n = kind == 0 ? QuickSpriteOf<0>(d, f, sp) : kind == 1 ? QuickSpriteOf<1>(d, f, sp) : QuickSpriteOf<2>(d, f, sp);
        } else if (kind == 0) {
            const bool lanes = LinearSprite32(d) && (d.abe ? LinearSpriteRows32<true>(d, f, px0, px1, py0, py1, xa, ya, wx, wy, u0, u1, v0, v1, s0, s1, t0, t1, q, n)
                                                           : LinearSpriteRows32<false>(d, f, px0, px1, py0, py1, xa, ya, wx, wy, u0, u1, v0, v1, s0, s1, t0, t1, q, n));
            if (!lanes) n = SpriteRows<0>(d, f, px0, px1, py0, py1, xa, ya, wx, wy, u0, u1, v0, v1, s0, s1, t0, t1, q);
        }
        else if (kind == 1) n = SpriteRows<1>(d, f, px0, px1, py0, py1, xa, ya, wx, wy, u0, u1, v0, v1, s0, s1, t0, t1, q);
        else if (kind == 2) n = SpriteRows<2>(d, f, px0, px1, py0, py1, xa, ya, wx, wy, u0, u1, v0, v1, s0, s1, t0, t1, q);
        if (kind >= 0) {
            tCounts.pixels += n;
            return;
        }
    }
    for (int py = py0; py <= py1; ++py) {
        double ty = wy > 0 ? (py * 16.0 - ya) / wy : 0;
        if (d.tme) {
            if (d.fst) f.v = int(std::floor(v0 + (v1 - v0) * ty));
            else f.t = float(t0 + (t1 - t0) * ty);
        }
        for (int px = px0; px <= px1; ++px) {
            if (d.tme) {
                double tx = wx > 0 ? (px * 16.0 - xa) / wx : 0;
                if (d.fst) f.u = int(std::floor(u0 + (u1 - u0) * tx));
                else {
                    f.s = float(s0 + (s1 - s0) * tx);
                    f.q = float(q);
                }
            }
            Plot(d, px, py, f);
        }
    }
}

void PrepareSprite(const DrawState& d, const Vertex& A, const Vertex& B, SpriteSetup& s) {
    s.path = SpriteSetup::kNothing;
    if (!SpanOf(d, A, B, s.sp)) return;
    const SpriteSpan& sp = s.sp;
    s.f = FragOf(B);
    if (d.simple) {
        s.path = SpriteSetup::kFill;
        s.fill = FillOf(d, sp, s.f, double(B.z));
        return;
    }
    // The quick path as DrawSprite takes it (not for a sprite of one
    // textured colour); the others are set up again for every range.
    s.path = SpriteSetup::kWhole;
    const int kind = FrameKind(d.fpsm);
    if (gPlain || kind < 0 || !QuickSprite(d) || d.texFast || (kind == 0 && IndexedDecal32(d))) return;
    // Small indexed sprites draw whole faster than from a kept set-up.
    if (SmallIndexedOf(d) && sp.px1 - sp.px0 < kSmallIndexedMax) return;
    if (d.tme && !FewPixels(sp)) {
        DrawState e;
        Vertex a2, b2;
        bool nothing = false;
        if (ConstantSpriteOf(d, A, B, sp, e, a2, b2, nothing)) return;
    }
    if (!s.quick) s.quick = std::make_unique<SpriteSetup::Quick>();
    SpriteSetup::Quick& q = *s.quick;
    if (kind == 0) QuickSpritePrepareOf<0>(d, s.f, sp, true, q);
    else if (kind == 1) QuickSpritePrepareOf<1>(d, s.f, sp, true, q);
    else QuickSpritePrepareOf<2>(d, s.f, sp, true, q);
    if (q.rows) s.path = SpriteSetup::kQuick;
}

void DrawSpriteRows(const DrawState& d, const Vertex& A, const Vertex& B, const SpriteSetup& s, int y0, int y1) {
    if (s.path == SpriteSetup::kNothing) return;
    y0 = std::max(y0, s.sp.py0);
    y1 = std::min(y1, s.sp.py1);
    if (y0 > y1) return;
    switch (s.path) {
    case SpriteSetup::kFill: FillRows(d, s.fill, s.sp, s.f, double(B.z), y0, y1); break;
    case SpriteSetup::kQuick: tCounts.pixels += s.quick->rows(d, s.f, s.sp, *s.quick, y0, y1); break;
    default: {
        DrawState e = d;
        e.sy0 = y0;
        e.sy1 = y1;
        DrawSprite(e, A, B);
        break;
    }
    }
}

thread_local DrawCounts tCounts;

void DrawPrimitive(int type, const DrawState& d, const Vertex* v) {
    switch (type) {
    case 0: DrawPoint(d, (v[0].x + 8) >> 4, (v[0].y + 8) >> 4, FragOf(v[0])); break;
    case 1: case 2: DrawLine(d, v[0], v[1]); break;
    case 3: case 4: case 5: DrawTriangle(d, v[0], v[1], v[2]); break;
    case 6: DrawSprite(d, v[0], v[1]); break;
    default: break;
    }
}

void DrawLine(const DrawState& d, const Vertex& A, const Vertex& B) {
    int x0 = A.x, y0 = A.y, x1 = B.x, y1 = B.y;
    int dx = x1 - x0, dy = y1 - y0;
    int steps = std::max(std::abs(dx), std::abs(dy)) / 16;
    if (steps == 0) steps = 1;
    auto pxAt = [&](int i) { return (x0 + int(dx * (double(i) / steps)) + 8) >> 4; };
    auto pyAt = [&](int i) { return (y0 + int(dy * (double(i) / steps)) + 8) >> 4; };
    // Each coordinate moves one way along the line, so the steps that land
    // inside the scissor form one run: find its ends by halving instead of
    // stepping through the (up to 4096) steps the scissor throws away.
    int first = 0, last = steps - 1;
    auto clip = [&](auto at, int lo, int hi) {
        const bool rising = at(steps - 1) >= at(0);
        auto before = [&](int i) { int v = at(i); return rising ? v < lo : v > hi; };
        auto past = [&](int i) { int v = at(i); return rising ? v > hi : v < lo; };
        int a = first, b = last + 1; // the first step not before the range
        while (a < b) { int m = a + (b - a) / 2; if (before(m)) a = m + 1; else b = m; }
        first = a;
        a = first - 1, b = last; // the last step not past it
        while (a < b) { int m = b - (b - a) / 2; if (past(m)) b = m - 1; else a = m; }
        last = a;
    };
    clip(pxAt, d.sx0, d.sx1);
    if (first <= last) clip(pyAt, d.sy0, d.sy1);
    for (int i = first; i <= last; ++i) {
        double t = double(i) / steps;
        int px = (x0 + int(dx * t) + 8) >> 4, py = (y0 + int(dy * t) + 8) >> 4;
        Frag f = FragOf(B);
        if (d.gouraud) {
            f.r = int(A.r + (B.r - A.r) * t);
            f.g = int(A.g + (B.g - A.g) * t);
            f.b = int(A.b + (B.b - A.b) * t);
            f.a = int(A.a + (B.a - A.a) * t);
            f.fog = int(A.f + (B.f - A.f) * t);
        }
        f.z = static_cast<std::uint32_t>(A.z + (double(B.z) - A.z) * t);
        f.u = int(A.u + (B.u - A.u) * t);
        f.v = int(A.v + (B.v - A.v) * t);
        f.s = float(A.s + (B.s - A.s) * t);
        f.t = float(A.t + (B.t - A.t) * t);
        f.q = float(A.q + (B.q - A.q) * t);
        Plot(d, px, py, f);
    }
}

} // namespace platform::hw::gs::detail
