// The rasteriser's small indexed sprites.
#pragma once

#include <immintrin.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/hw/gs/RasterBlocks.h"

// Internal to the rasteriser's sources: file-local helpers (each source
// that includes this gets its own copy).
namespace platform::hw::gs::detail {
namespace {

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

// The byte offsets of a row's eight words from its first in a pair's
// 64-byte unit (PairUnits: the first row's words 0, 1, 4, 5, 8, 9, 12, 13,
// the second row's the same 8 bytes on).
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i UnitRowOffsets() {
    return _mm256_setr_epi32(0, 4, 16, 20, 32, 36, 48, 52);
}

// The eight texel indices of a step whose texel addresses are one row of a
// pair's unit in its order, the first at byte address a0 (T8H: the index is
// the word's high byte), each index at the same byte of its word: read as
// the unit's row (two 32-byte loads from one line), the byte shifted down.
// False, reading nothing, where a0 is not the first or second row's first
// word (or its byte). The per-pixel path reads the same bytes: every address
// lies in the unit's line, so none wraps past the end of video memory.
template <bool High>
[[gnu::target("avx2"), gnu::always_inline]] inline bool UnitIndicesAt(const std::uint8_t* m, std::uint32_t a0,
                                                                      __m256i& indices) {
    const std::uint32_t byte = (a0 & 3) + (High ? 3 : 0);
    // The first word at word 0 or 2 of its line (bits 2, 4 and 5 clear).
    if (byte > 3 || (a0 & 0x34) != 0) return false;
    __m256i lo, hi;
    const __m256i words = UnitRowLoad(m + (a0 & ~63u), (a0 & 8) != 0, lo, hi);
    indices = _mm256_and_si256(_mm256_srl_epi32(words, _mm_cvtsi32_si128(static_cast<int>(byte * 8))),
                               _mm256_set1_epi32(0xFF));
    return true;
}
// The same for plan entries `rt` (texel offsets from base `tb` in bytes),
// where their offsets are one row of a unit in its order; false elsewhere.
template <bool High>
[[gnu::target("avx2"), gnu::always_inline]] inline bool UnitTexelIndices(const std::uint8_t* m, const std::uint32_t* rt,
                                                                         std::uint32_t tb, __m256i& indices) {
    const __m256i t = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rt));
    const __m256i rel = _mm256_sub_epi32(t, _mm256_set1_epi32(static_cast<int>(rt[0])));
    if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(rel, UnitRowOffsets())) != -1) return false;
    return UnitIndicesAt<High>(m, (tb + rt[0]) & (kVramBytes - 1), indices);
}

// Eight indices 0-255 through the CLUT, as the small indexed sprites' texels
// are: a 32-bit CLUT's words, a 24-bit one's with TA0 (0 for black under
// AEM), a 16-bit one's entries widened.
template <int Clut>
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i ClutLanes(const DrawState& d, __m256i indices) {
    if constexpr (Clut == 2) {
        // Each entry's halfword (the next one, read with it, is dropped:
        // index 255's lies inside the 512 entries).
        const __m256i h = _mm256_i32gather_epi32(reinterpret_cast<const int*>(ClutHalves()), indices, 2);
        return Widen16Lanes(d, _mm256_and_si256(h, _mm256_set1_epi32(0xFFFF)));
    } else {
        __m256i t = _mm256_i32gather_epi32(reinterpret_cast<const int*>(ClutWords()), indices, 4);
        if constexpr (Clut == 1) {
            const __m256i rgb = _mm256_and_si256(t, _mm256_set1_epi32(0xFFFFFF));
            __m256i al = _mm256_set1_epi32(d.ta0 << 24);
            if (d.aem) al = _mm256_andnot_si256(_mm256_cmpeq_epi32(rgb, _mm256_setzero_si256()), al);
            t = _mm256_or_si256(rgb, al);
        }
        return t;
    }
}

// The state part of SmallIndexedSprite32's choice: an 8-bit indexed texture
// (T8 through its own layout, T8H through the high byte of 32-bit words)
// addressed by UV, nearest, one level, on a 32-bit frame of split addresses,
// no fog, alpha test, depth work or PABE.
inline bool SmallIndexedState(const DrawState& d) {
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
// and rows, as OneToOneAxis makes them), eight pixels a step where its
// texels' memory lies apart from the frame rows it writes or (`self`:
// checked here first) each texel is its own pixel's word, so every pixel
// depends only on its own texel and old value and any order leaves the
// per-pixel path's bytes; mode 0 with `self` goes pixel by pixel in the
// per-pixel path's order instead. High: T8H.
// Clut: 0 a 32-bit CLUT, 1 a 24-bit one, 2 a 16-bit one. Mode: as
// SmallIndexedLanes. Returns the pixels written.
// What SmallIndexedSprite32 returns, drawing nothing, when a texel in the
// frame's rows is not its own pixel's word.
constexpr std::uint64_t kNotInPlace = ~std::uint64_t(0);

template <bool High, int Clut, int Mode>
[[gnu::target("avx2")]] inline std::uint64_t SmallIndexedSprite32(const DrawState& dIn, const Frag& f, const SpriteSpan& sp,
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
    // Groups whose texel columns are eight from a multiple of 8 in one page
    // column of a layout in pairs: in every texel row, one row of a pair's
    // unit in its order (UnitIndicesAt).
    unsigned unitGroups = 0;
    if (d.tl->pairs32)
        for (int g = 0; g < groups && 8 * g + 8 <= n; ++g) {
            bool unit = (ci[8 * g] & 7) == 0;
            for (int k = 1; k < 8 && unit; ++k) unit = ci[8 * g + k] == ci[8 * g] + k && cs[8 * g + k] == cs[8 * g];
            if (unit) unitGroups |= 1u << g;
        }
    const std::uint16_t* const clutHalves = ClutHalves();
    const std::uint32_t* const clutWords = ClutWords();
    // Eight texels of group g in texel row `row`, through the CLUT, as R,
    // G, B, A bytes: a unit's row where the group reads one; else each
    // texel's address, index and CLUT entry loaded alone (eight loads in
    // flight, none waiting on a gather).
    auto texels = [&](const LevelAddr::Row& row, int g) __attribute__((target("avx2"), always_inline)) {
        const std::uint32_t rb = row.base << 8;
        const std::uint32_t* const off = row.off;
        const std::uint32_t* const s = cs + 8 * g;
        const std::int32_t* const c = ci + 8 * g;
        if (unitGroups >> g & 1) {
            __m256i unitIndex;
            if (UnitIndicesAt<High>(m, (rb + s[0] + off[c[0]]) & (kVramBytes - 1), unitIndex))
                return ClutLanes<Clut>(d, unitIndex);
        }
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
    // DECAL as is where the texels may lie in the frame's rows (`self`):
    // pixel by pixel in the per-pixel path's order (a texel read after a
    // pixel of the sprite wrote its memory sees the new value). Scalar
    // loads: eight at a time would wait on the texel and CLUT loads of each
    // step in turn. Elsewhere eight pixels a step as the other modes.
    if (Mode == 0 && self) {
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
    if (Mode != 0 && self) {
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

// ---- small indexed sprites from a kept plan ---------------------------------------
// The passes that convert a buffer page by page draw the same few dozen
// sprites over every page, only FRAME's and TEX0's bases moving. A pixel's
// frame address and its texel's address are each its buffer's base (in
// bytes) plus an offset that the base does not change, within the 4 MB: so
// a sprite's texel columns and rows and every pixel's two offsets are
// worked out the first time and kept (per drawing thread), and the sprite
// is drawn again from them over any base.
constexpr int kPlanMaxPixels = 1024;
constexpr int kPlanWords = 12;
struct SmallPlan {
    std::uint64_t key[kPlanWords] = {};
    bool made = false;
    int n = 0, rows = 0, stride = 0;
    // The texel columns and rows the sprite reaches.
    IntRange cols{0, 0}, rows_{0, 0};
    // Per row (stride entries each, in the per-pixel path's order), each
    // pixel's frame offset and texel offset; the entries past the row's
    // pixels repeat its last group's first frame offset and its first texel
    // offset (reads only: the lanes past a sprite's end write nothing).
    std::vector<std::uint32_t> frame, texel;
};
// A plan's rows as the drawing reads them: a SmallPlan's, or a sprite's
// share of a kept pass (DrawSpritePass).
struct PlanRows {
    int n = 0, rows = 0, stride = 0;
    const std::uint32_t* frame = nullptr;
    const std::uint32_t* texel = nullptr;
    PlanRows() = default;
    PlanRows(int n_, int rows_, int stride_, const std::uint32_t* frame_, const std::uint32_t* texel_)
        : n(n_), rows(rows_), stride(stride_), frame(frame_), texel(texel_) {}
    explicit PlanRows(const SmallPlan& p) : PlanRows(p.n, p.rows, p.stride, p.frame.data(), p.texel.data()) {}
};
constexpr std::size_t kPlans = 4096, kPlanWays = 4;

// What a plan is worked out from: the sprite's pixels and texture extent
// (SpanOf) and the state's buffer widths, layouts, texture size and wrap
// modes; doubles by their bits.
inline void PlanKeyOf(const DrawState& d, const SpriteSpan& sp, std::uint64_t (&k)[kPlanWords]) {
    auto u16 = [](int v) { return std::uint64_t(std::uint16_t(v)); };
    auto u32 = [](int v) { return std::uint64_t(std::uint32_t(v)); };
    k[0] = u16(sp.px0) | u16(sp.px1) << 16 | u16(sp.py0) << 32 | u16(sp.py1) << 48;
    k[1] = u32(sp.xa) | u32(sp.ya) << 32;
    k[2] = std::bit_cast<std::uint64_t>(sp.wx);
    k[3] = std::bit_cast<std::uint64_t>(sp.wy);
    k[4] = std::bit_cast<std::uint64_t>(sp.u0);
    k[5] = std::bit_cast<std::uint64_t>(sp.u1);
    k[6] = std::bit_cast<std::uint64_t>(sp.v0);
    k[7] = std::bit_cast<std::uint64_t>(sp.v1);
    k[8] = reinterpret_cast<std::uintptr_t>(d.fl);
    k[9] = reinterpret_cast<std::uintptr_t>(d.tl);
    k[10] = std::uint64_t(d.fbw) | std::uint64_t(d.tbw[0]) << 16 | u16(d.tw) << 32 | std::uint64_t(d.th & 0xFF) << 40 |
            std::uint64_t(d.wms & 0xFF) << 48 | std::uint64_t(d.wmt & 0xFF) << 56;
    k[11] = u16(d.minu) | u16(d.maxu) << 16 | u16(d.minv) << 32 | u16(d.maxv) << 48;
}

// The kept plan of a sprite of at most kSmallIndexedMax columns and rows
// and kPlanMaxPixels pixels, made now where none is kept.
[[gnu::target("avx2")]] inline const SmallPlan& PlanOf(const DrawState& d, const SpriteSpan& sp) {
    // Four places a key may take; a new plan replaces the least recently
    // used of them.
    struct Plans {
        std::vector<SmallPlan> plan = std::vector<SmallPlan>(kPlans);
        std::vector<std::uint64_t> used = std::vector<std::uint64_t>(kPlans, 0);
        std::uint64_t clock = 0;
    };
    thread_local Plans plans;
    std::uint64_t key[kPlanWords];
    PlanKeyOf(d, sp, key);
    // The place by the words that tell a pass's sprites apart (pixels,
    // first texels, buffer widths); the whole key is compared.
    const std::uint64_t h = ((((key[0] * 0x9E3779B97F4A7C15ull) ^ key[4]) * 0x9E3779B97F4A7C15ull ^ key[6]) *
                                 0x9E3779B97F4A7C15ull ^
                             key[10]) *
                            0x9E3779B97F4A7C15ull;
    const std::size_t first = std::size_t(h >> 40) & (kPlans - kPlanWays);
    std::size_t slot = first;
    for (std::size_t i = first; i < first + kPlanWays; ++i) {
        if (plans.plan[i].made && std::memcmp(plans.plan[i].key, key, sizeof key) == 0) {
            plans.used[i] = ++plans.clock;
            return plans.plan[i];
        }
        if (plans.used[i] < plans.used[slot]) slot = i;
    }
    plans.used[slot] = ++plans.clock;
    SmallPlan& p = plans.plan[slot];
    std::memcpy(p.key, key, sizeof key);
    const int n = sp.px1 - sp.px0 + 1, nRows = sp.py1 - sp.py0 + 1, groups = (n + 7) / 8;
    alignas(32) int cols[kSmallIndexedMax], rows[kSmallIndexedMax];
    OneToOneAxis(sp.px0, n, sp.xa, sp.wx, sp.u0, sp.u1, d.tw, d.wms, d.minu, d.maxu, cols);
    OneToOneAxis(sp.py0, nRows, sp.ya, sp.wy, sp.v0, sp.v1, d.th, d.wmt, d.minv, d.maxv, rows);
    p.n = n;
    p.rows = nRows;
    p.stride = groups * 8;
    p.cols = RangeOf(cols, std::size_t(n));
    p.rows_ = RangeOf(rows, std::size_t(nRows));
    p.frame.resize(std::size_t(p.stride) * std::size_t(nRows));
    p.texel.resize(p.frame.size());
    // Offsets from base 0: an address is (base x 256 + offset) & (4 MB - 1).
    const LevelAddr la(*d.tl, 0, d.tbw[0]);
    for (int j = 0; j < nRows; ++j) {
        const RowCursor fc(*d.fl, 0, d.fbw, sp.py0 + j);
        const LevelAddr::Row tr = la.RowOf(rows[j]);
        std::uint32_t* const fo = p.frame.data() + std::size_t(j) * std::size_t(p.stride);
        std::uint32_t* const to = p.texel.data() + std::size_t(j) * std::size_t(p.stride);
        for (int i = 0; i < n; ++i) {
            fo[i] = fc.At(sp.px0 + i);
            to[i] = la.At(tr, cols[i]);
        }
        for (int i = n; i < p.stride; ++i) {
            fo[i] = fo[8 * (groups - 1)];
            to[i] = to[0];
        }
    }
    p.made = true;
    return p;
}

// Whether every pixel of a plan over bases fb and tb (in bytes) reads its
// texel from its own frame word: no pixel then reads what another writes,
// and any order of them leaves the per-pixel order's bytes.
[[gnu::target("avx2")]] inline bool PlannedInPlace(const PlanRows& p, std::uint32_t fb, std::uint32_t tb) {
    const __m256i vmask = _mm256_set1_epi32(static_cast<int>(kVramBytes - 1)), words = _mm256_set1_epi32(~3);
    const __m256i vfb = _mm256_set1_epi32(static_cast<int>(fb)), vtb = _mm256_set1_epi32(static_cast<int>(tb));
    const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    for (int j = 0; j < p.rows; ++j)
        for (int g = 0; 8 * g < p.n; ++g) {
            const std::size_t k = std::size_t(j) * std::size_t(p.stride) + std::size_t(8 * g);
            const __m256i f = _mm256_and_si256(
                _mm256_add_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p.frame + k)), vfb), vmask);
            const __m256i t = _mm256_and_si256(
                _mm256_and_si256(_mm256_add_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p.texel + k)), vtb),
                                 vmask),
                words);
            const __m256i live = _mm256_cmpgt_epi32(_mm256_set1_epi32(p.n - 8 * g), lane);
            if (_mm256_movemask_epi8(_mm256_andnot_si256(_mm256_cmpeq_epi32(f, t), live)) != 0) return false;
        }
    return true;
}

// SmallIndexedSprite32 drawn from a plan: the same pixels and bytes (mode 0
// pixel by pixel in the per-pixel path's order unless the state's texels lie
// apart from its frame rows or each is its own pixel's word; the others
// eight pixels a step where the texels lie apart from the frame rows or,
// `self`, each is its own pixel's word, checked first), with every address
// its base plus the plan's offset.
template <bool High, int Clut, int Mode>
[[gnu::target("avx2")]] inline std::uint64_t SmallIndexedPlanned(const DrawState& d, const Frag& f, const SpriteSpan& sp,
                                                                 const PlanRows& p, bool self) {
    std::uint8_t* const m = S().vram;
    constexpr std::uint32_t kMask = kVramBytes - 1;
    const int n = p.n, nRows = p.rows, stride = p.stride, groups = stride / 8;
    const std::uint32_t fb = d.fbp << 8, tb = d.tbp[0] << 8;
    const std::uint32_t* const rf = p.frame;
    const std::uint32_t* const rt = p.texel;
    const std::uint16_t* const clutHalves = ClutHalves();
    const std::uint32_t* const clutWords = ClutWords();
    const std::uint64_t pixels = std::uint64_t(n) * std::uint64_t(nRows);
    auto index = [&](std::uint32_t at) { return std::uint32_t(m[High ? at + 3 : at]); };
    // DECAL as is draws eight pixels a step where the order cannot show: the
    // state's texels lie apart from its frame rows, or every texel is its own
    // pixel's word (the passes converting a page in place), checked first.
    if (Mode == 0 && !d.smallApart && !PlannedInPlace(p, fb, tb)) {
        const std::uint32_t keepBits = d.fbmsk, putBits = ~d.fbmsk, ta0Bits = static_cast<std::uint32_t>(d.ta0) << 24;
        const bool aem = d.aem;
        for (int j = 0; j < nRows; ++j) {
            const std::uint32_t* const fo = rf + std::size_t(j) * std::size_t(stride);
            const std::uint32_t* const to = rt + std::size_t(j) * std::size_t(stride);
            for (int i = 0; i < n; ++i) {
                std::uint32_t t = clutWords[index((tb + to[i]) & kMask)];
                if constexpr (Clut == 1) {
                    t &= 0xFFFFFF;
                    t |= (aem && t == 0) ? 0 : ta0Bits;
                }
                const std::uint32_t at = (fb + fo[i]) & kMask;
                std::uint32_t old;
                std::memcpy(&old, m + at, 4);
                const std::uint32_t out = (t & putBits) | (old & keepBits);
                std::memcpy(m + at, &out, 4);
            }
        }
        return pixels;
    }
    {
        if (Mode != 0 && self) {
            for (int j = 0; j < nRows; ++j)
                for (int i = 0; i < n; ++i) {
                    const std::size_t k = std::size_t(j) * std::size_t(stride) + std::size_t(i);
                    if ((((tb + rt[k]) & kMask) & ~3u) != ((fb + rf[k]) & kMask)) return kNotInPlace;
                }
        }
        const __m256i vmask = _mm256_set1_epi32(static_cast<int>(kMask));
        const __m256i vfb = _mm256_set1_epi32(static_cast<int>(fb)), vtb = _mm256_set1_epi32(static_cast<int>(tb));
        const __m256i fr = _mm256_set1_epi32(f.r), fg = _mm256_set1_epi32(f.g), fbl = _mm256_set1_epi32(f.b),
                      fa = _mm256_set1_epi32(f.a);
        const __m256i keep = _mm256_set1_epi32(static_cast<int>(d.fbmsk));
        const __m256i ta0 = _mm256_set1_epi32(d.ta0 << 24);
        const bool aem = d.aem;
        const unsigned put = ((d.fbmsk & 0xFFu) != 0xFFu ? 1u : 0u) | ((d.fbmsk & 0xFF00u) != 0xFF00u ? 2u : 0u) |
                             ((d.fbmsk & 0xFF0000u) != 0xFF0000u ? 4u : 0u);
        // Eight texels from plan entry k on, through the CLUT, as R, G, B, A
        // bytes: where their indices are one row of a pair's 64-byte unit
        // (UnitTexelIndices), read as that row; else each address, index and
        // CLUT entry loaded alone.
        auto texels = [&](std::size_t k) __attribute__((target("avx2"), always_inline)) {
            __m256i unitIndex;
            if (UnitTexelIndices<High>(m, rt + k, tb, unitIndex)) return ClutLanes<Clut>(d, unitIndex);
            alignas(32) std::uint32_t at[8];
            _mm256_store_si256(reinterpret_cast<__m256i*>(at),
                               _mm256_and_si256(_mm256_add_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(rt + k)), vtb),
                                                vmask));
            if constexpr (Clut == 2) {
                return Widen16Lanes(d, _mm256_setr_epi32(clutHalves[index(at[0])], clutHalves[index(at[1])],
                                                         clutHalves[index(at[2])], clutHalves[index(at[3])],
                                                         clutHalves[index(at[4])], clutHalves[index(at[5])],
                                                         clutHalves[index(at[6])], clutHalves[index(at[7])]));
            } else {
                __m256i t = _mm256_setr_epi32(
                    static_cast<int>(clutWords[index(at[0])]), static_cast<int>(clutWords[index(at[1])]),
                    static_cast<int>(clutWords[index(at[2])]), static_cast<int>(clutWords[index(at[3])]),
                    static_cast<int>(clutWords[index(at[4])]), static_cast<int>(clutWords[index(at[5])]),
                    static_cast<int>(clutWords[index(at[6])]), static_cast<int>(clutWords[index(at[7])]));
                if constexpr (Clut == 1) {
                    const __m256i rgb = _mm256_and_si256(t, _mm256_set1_epi32(0xFFFFFF));
                    __m256i al = ta0;
                    if (aem) al = _mm256_andnot_si256(_mm256_cmpeq_epi32(rgb, _mm256_setzero_si256()), al);
                    t = _mm256_or_si256(rgb, al);
                }
                return t;
            }
        };
        // Groups g0 on of row j: each pixel's frame word read and the
        // sprite's own pixels written one by one.
        auto rowGroups = [&](int j, int g0) __attribute__((target("avx2"), always_inline)) {
            for (int g = g0; g < groups; ++g) {
                const std::size_t k = std::size_t(j) * std::size_t(stride) + std::size_t(8 * g);
                const __m256i addr =
                    _mm256_and_si256(_mm256_add_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(rf + k)), vfb), vmask);
                const __m256i old = Load8(reinterpret_cast<const int*>(m), addr, 1);
                const __m256i out = SmallIndexedLanes<Mode>(d, texels(k), old, fr, fg, fbl, fa, keep, put);
                Store8(m, addr, out, std::min(8, n - 8 * g));
            }
        };
        // Whole groups from a multiple of 8 in a layout of pairs read and
        // write both rows of a pair at once (see PairRowLoad8).
        const bool pairs = d.fl->pairs32 && (sp.px0 & 7) == 0;
        const int whole = n / 8;
        for (int j = 0; j < nRows;) {
            const int py = sp.py0 + j;
            if (!pairs || (py & 1) || j == nRows - 1 || whole == 0) {
                rowGroups(j, 0);
                ++j;
                continue;
            }
            for (int g = 0; g < whole; ++g) {
                const std::size_t k0 = std::size_t(j) * std::size_t(stride) + std::size_t(8 * g);
                std::uint8_t* const q = m + ((fb + rf[k0]) & kMask);
                const __m256i lo = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q));
                const __m256i hi = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q + 32));
                const __m256i l2 = _mm256_permute4x64_epi64(lo, 0xD8), h2 = _mm256_permute4x64_epi64(hi, 0xD8);
                const __m256i old0 = _mm256_permute2x128_si256(l2, h2, 0x20), old1 = _mm256_permute2x128_si256(l2, h2, 0x31);
                const __m256i out0 = SmallIndexedLanes<Mode>(d, texels(k0), old0, fr, fg, fbl, fa, keep, put);
                const __m256i out1 = SmallIndexedLanes<Mode>(d, texels(k0 + std::size_t(stride)), old1, fr, fg, fbl, fa, keep, put);
                const __m256i a = _mm256_unpacklo_epi64(out0, out1), b = _mm256_unpackhi_epi64(out0, out1);
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(q), _mm256_permute2x128_si256(a, b, 0x20));
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(q + 32), _mm256_permute2x128_si256(a, b, 0x31));
            }
            if (whole < groups) {
                rowGroups(j, whole);
                rowGroups(j + 1, whole);
            }
            j += 2;
        }
        return pixels;
    }
}

// SmallIndexedPlanned's kernel by its index (SmallKernelOf).
using PlannedDraw = std::uint64_t (*)(const DrawState&, const Frag&, const SpriteSpan&, const PlanRows&, bool);
inline PlannedDraw PlannedDrawOf(int kernel) {
    static constexpr PlannedDraw kPlannedDraws[18] = {
        &SmallIndexedPlanned<false, 0, 0>, &SmallIndexedPlanned<false, 0, 1>, &SmallIndexedPlanned<false, 0, 2>,
        &SmallIndexedPlanned<false, 1, 0>, &SmallIndexedPlanned<false, 1, 1>, &SmallIndexedPlanned<false, 1, 2>,
        &SmallIndexedPlanned<false, 2, 0>, &SmallIndexedPlanned<false, 2, 1>, &SmallIndexedPlanned<false, 2, 2>,
        &SmallIndexedPlanned<true, 0, 0>,  &SmallIndexedPlanned<true, 0, 1>,  &SmallIndexedPlanned<true, 0, 2>,
        &SmallIndexedPlanned<true, 1, 0>,  &SmallIndexedPlanned<true, 1, 1>,  &SmallIndexedPlanned<true, 1, 2>,
        &SmallIndexedPlanned<true, 2, 0>,  &SmallIndexedPlanned<true, 2, 1>,  &SmallIndexedPlanned<true, 2, 2>};
    return kPlannedDraws[kernel];
}

// Whether state d takes the small indexed sprites: as planned where it was
// decoded (PlanSmallIndexed), else (a state made without decoding, or an
// untextured one made from a textured state) worked out here.
inline bool SmallIndexedOf(const DrawState& d) {
    return d.smallKernel == kSmallUnplanned || !d.tme ? SmallIndexedState(d) : d.smallKernel >= 0;
}

// The kernel of SmallIndexedSprite32 for a SmallIndexedState state, as an
// index of DrawSmallIndexedSprite's table: T8H, the CLUT's format, the mode.
inline int SmallKernelOf(const DrawState& d) {
    const int clut = d.cpsm == CT32 ? 0 : d.cpsm == CT24 ? 1 : 2;
    const int mode = d.abe ? 2 : (d.tfx == 1 && d.tcc && !d.fba && clut != 2) ? 0 : 1;
    return (d.tpsm == T8H ? 9 : 0) + clut * 3 + mode;
}

// The greatest texel column (or row) a wrap mode gives (see Wrap): the
// texture's last one, or the region's bound.
inline int WrapBound(int log2size, int mode, int mn, int mx) {
    return mode < 2 ? (1 << log2size) - 1 : mode == 2 ? std::max(mn, mx) : (mn | mx);
}

// Draws a sprite through SmallIndexedSprite32 where it is such a sprite
// and, unless it copies its CLUT entries as they are, its texels lie apart
// from the frame rows it writes or each is its own pixel's word; false,
// drawing nothing, otherwise. `written`: the frame pixels written.
[[gnu::target("avx2")]] inline bool DrawSmallIndexedSprite(const DrawState& d, const Frag& f, const SpriteSpan& sp,
                                                    std::uint64_t& written) {
    const int n = sp.px1 - sp.px0 + 1, nRows = sp.py1 - sp.py0 + 1;
    if (n > kSmallIndexedMax) return false;
    const bool planned = d.smallKernel >= 0;
    const int kernel = planned ? d.smallKernel : SmallKernelOf(d);
    if (nRows <= kSmallIndexedMax && n * nRows <= kPlanMaxPixels) {
        const SmallPlan& p = PlanOf(d, sp);
        const PlannedDraw draw = PlannedDrawOf(kernel);
        if (kernel % 3 == 0 || (planned && d.smallApart)) {
            written = draw(d, f, sp, PlanRows(p), false);
            return true;
        }
        const Footprint fp = FootprintOf(*d.fl, d.fbp, d.fbw, sp.py0, sp.py1, sp.px1);
        const Footprint tp = FootprintOf(*d.tl, d.tbp[0], d.tbw[0], p.rows_.lo, p.rows_.hi, p.cols.hi);
        written = draw(d, f, sp, PlanRows(p), !Apart(fp, tp));
        return written != kNotInPlace;
    }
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
    const Draw draw = kDraws[kernel];
    // Where the state's texels lie apart from its frame rows
    // (PlanSmallIndexed) no sprite needs a check of its own.
    if (planned && d.smallApart) {
        written = draw(d, f, sp, cols, rows, false);
        return true;
    }
    // The blocks of the texel columns and rows reached against the frame
    // rows' blocks. Texels in the frame's own rows are drawn only where each
    // is its own pixel's word (the passes that convert a buffer in place),
    // checked before any pixel is written; DECAL as is draws them in the
    // per-pixel order instead.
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
} // namespace platform::hw::gs::detail
