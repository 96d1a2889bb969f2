// The rasteriser's texels: frame-pixel and texel decoding, sampling and the
// texture function, the alpha test, texture axes and the plain per-pixel path.
#pragma once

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

// Internal to the rasteriser's sources: file-local helpers (each source
// that includes this gets its own copy).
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
    int psm = d.tpsm;
    if (psm == T8 || psm == T4 || psm == T8H || psm == T4HL || psm == T4HH) {
        std::uint32_t idx = v;
        bool four = psm == T4 || psm == T4HL || psm == T4HH;
        if (d.cpsm == CT32 || d.cpsm == CT24) {
            std::uint32_t e = four ? ((d.csa & 15) * 16 + idx) : idx;
            e &= 255;
            const std::uint16_t* const clut = ClutHalves();
            v = clut[e] | (std::uint32_t(clut[e + 256]) << 16);
            psm = d.cpsm == CT24 ? CT24 : CT32;
            if (psm == CT24) v &= 0xFFFFFF;
        } else {
            std::uint32_t e = four ? (d.csa * 16 + idx) : idx;
            v = ClutHalves()[e & 511];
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

inline int Wrap(int c, int size, int mode, int mn, int mx) {
    switch (mode) {
    case 0: return c & (size - 1);
    case 1: return c < 0 ? 0 : (c >= size ? size - 1 : c);
    case 2: return c < mn ? mn : (c > mx ? mx : c);
    default: return (c & mn) | mx;
    }
}

// Samples level `lv` at u, v in 1/16 texels of level 0.
inline Colour SampleLevel(const DrawState& d, int lv, int u, int v, bool linear) {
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

inline Colour Sample(const DrawState& d, int u, int v, float q) {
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

inline bool AlphaPass(const DrawState& d, int a) {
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
} // namespace platform::hw::gs::detail
