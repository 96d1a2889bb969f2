// The rasteriser's general span path: any frame format, blend, dither, mask,
// alpha test and fog, with a row's addresses resolved once.
#pragma once

#include "platform/hw/gs/RasterPixel.h"

// Internal to the rasteriser's sources: file-local helpers (each source
// that includes this gets its own copy).
namespace platform::hw::gs::detail {
namespace {

// ---- the general span path ----------------------------------------------------
// Any frame format of 32, 24 or 16 bits, any blend, dither, mask, alpha test
// and fog: the per-pixel path's own steps, with the frame and depth addresses
// of a row resolved once (RowCursor) and the frame's format fixed at compile
// time. Kind: 0 for 32-bit frames, 1 for 24-bit, 2 for 16-bit.

// The frame's kind for the general span path; -1 where it has none.
inline int FrameKind(int fpsm) {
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
inline bool OneLevel(const DrawState& d) {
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
[[gnu::target("avx2")]] inline void ColumnPartsAvx2(const LevelAddr& la, const int* cols, std::size_t n, std::uint32_t* tcb,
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

} // namespace
} // namespace platform::hw::gs::detail
