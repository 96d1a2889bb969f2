// Triangle spans eight pixels a step (Spans.cpp), beside the
// per-pixel span path in Raster.cpp that they must match byte for byte.
#pragma once

#include <immintrin.h>

#include <cstdint>

#include "platform/hw/gs/Draw.h"

namespace platform::hw::gs::detail {

// Axis8 from the quotient S / Q (or T / Q) itself: scale by the size and by
// 16, floor, then SaturateCoord's limits (NaN reads as 0). Where Q is 1 the
// quotient is S as it is (a division by 1 is exact).
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i AxisOf8(__m256 x, int log2size) {
    const __m256 kMax = _mm256_set1_ps(1073741823.0f), kMin = _mm256_set1_ps(-1073741823.0f);
    x = _mm256_mul_ps(x, _mm256_set1_ps(float(1 << log2size)));
    x = _mm256_mul_ps(x, _mm256_set1_ps(16.0f));
    x = _mm256_round_ps(x, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
    __m256i i = _mm256_cvttps_epi32(x);
    i = _mm256_blendv_epi8(i, _mm256_set1_epi32((1 << 30) - 1), _mm256_castps_si256(_mm256_cmp_ps(x, kMax, _CMP_GE_OQ)));
    i = _mm256_blendv_epi8(i, _mm256_set1_epi32(-(1 << 30)), _mm256_castps_si256(_mm256_cmp_ps(x, kMin, _CMP_LE_OQ)));
    return _mm256_andnot_si256(_mm256_castps_si256(_mm256_cmp_ps(x, x, _CMP_UNORD_Q)), i);
}
// TexAxis of eight lanes of S (or T) over Q: divide, then AxisOf8.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i Axis8(__m256 st, __m256 qq, int log2size) {
    return AxisOf8(_mm256_div_ps(st, qq), log2size);
}

// The alpha test on eight alphas (0-255): all ones where it passes.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i AlphaPasses8(__m256i a, int atst, int aref) {
    const __m256i ref = _mm256_set1_epi32(aref), ones = _mm256_set1_epi32(-1);
    switch (atst) {
    case 0: return _mm256_setzero_si256();
    case 1: return ones;
    case 2: return _mm256_cmpgt_epi32(ref, a);                           // a < ref
    case 3: return _mm256_xor_si256(_mm256_cmpgt_epi32(a, ref), ones);   // a <= ref
    case 4: return _mm256_cmpeq_epi32(a, ref);                           // a == ref
    case 5: return _mm256_xor_si256(_mm256_cmpgt_epi32(ref, a), ones);   // a >= ref
    case 6: return _mm256_cmpgt_epi32(a, ref);                           // a > ref
    default: return _mm256_xor_si256(_mm256_cmpeq_epi32(a, ref), ones); // a != ref
    }
}

// A triangle span's attributes at its first pixel and their steps.
struct TexSpanStart {
    double z, zdx;
    double col[4], coldx[4];
    double u, v, udx, vdx;
    double s, t, q, sdx, tdx, qdx;
};

// Whether every eight pixels of a row from a column that is a multiple of 8
// lie in one 64-byte unit of a row pair, in the order of pairs: 32-bit
// formats one pixel a word, the first row's words 0, 1, 4, 5, 8, 9, 12, 13
// and the second row's the others; 16-bit formats the same words with
// pixel x and x + 8 in the low and high half of one word. Such a row's
// eight pixels are read and written as the unit's two 32-byte halves.
bool PairUnits(int psm);

// A row's eight words in its pair's 64-byte unit (PairUnits), the unit read
// as two 32-byte halves `lo` and `hi` (kept for the write): the first row's
// words 0, 1, 4, 5 of each half, the second row's 2, 3, 6, 7.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i UnitRowLoad(const std::uint8_t* unit, bool second,
                                                                       __m256i& lo, __m256i& hi) {
    const __m256i pick = second ? _mm256_setr_epi32(2, 3, 6, 7, 2, 3, 6, 7) : _mm256_setr_epi32(0, 1, 4, 5, 0, 1, 4, 5);
    lo = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(unit));
    hi = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(unit + 32));
    return _mm256_blend_epi32(_mm256_permutevar8x32_epi32(lo, pick), _mm256_permutevar8x32_epi32(hi, pick), 0xF0);
}

// Writes a row's eight words `v` back into the unit read by UnitRowLoad, the
// other row's words as they were read (a band draws both rows of a pair).
[[gnu::target("avx2"), gnu::always_inline]] inline void UnitRowStore(std::uint8_t* unit, bool second, __m256i v,
                                                                     __m256i lo, __m256i hi) {
    if (second) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(unit),
                            _mm256_blend_epi32(lo, _mm256_permutevar8x32_epi32(v, _mm256_setr_epi32(0, 0, 0, 1, 0, 0, 2, 3)), 0xCC));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(unit + 32),
                            _mm256_blend_epi32(hi, _mm256_permutevar8x32_epi32(v, _mm256_setr_epi32(0, 0, 4, 5, 0, 0, 6, 7)), 0xCC));
        return;
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(unit),
                        _mm256_blend_epi32(lo, _mm256_permutevar8x32_epi32(v, _mm256_setr_epi32(0, 1, 0, 0, 2, 3, 0, 0)), 0x33));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(unit + 32),
                        _mm256_blend_epi32(hi, _mm256_permutevar8x32_epi32(v, _mm256_setr_epi32(4, 5, 0, 0, 6, 7, 0, 0)), 0x33));
}

// Writes depth `z` to pixels xl-xr of row `zc` of a 16-bit depth buffer
// whose rows lie in pairs' units (PairUnits): sixteen pixels from a
// multiple of 16 as the row's four word pairs, 16 bytes apart; a unit the
// row covers in part as its two 32-byte halves with the row's covered
// halfwords replaced (with AVX2), else pixel by pixel.
void DepthRow16(std::uint8_t* m, const RowCursor& zc, int xl, int xr, std::uint16_t z);

// Whether a triangle's texture can be drawn eight pixels a step: through S,
// T, Q or UV from one level with repeat or clamp, sampled at its nearest
// texel or bilinearly, 32-bit (as DrawState::texFast) or 8-bit indexed (as
// DrawState::texSpan with T8), on a 32-bit frame without fog, under any
// frame mask.
bool WideTexture(const DrawState& d);

// Whether a triangle's spans (rows py0-py1, columns up to px1) can be drawn
// eight pixels a step by WideTexTriangle: textured as WideTexture says, or
// untextured on a 32-bit frame without fog (the caller's untextured span
// case); under any frame mask; blended or not; with any alpha test; on a
// processor with AVX2, and the frame, the depth buffer (where it is read or written) and
// the texture in memory apart, so reading eight pixels' depths, texels and
// frame colours before writing any of them leaves the bytes the per-pixel
// order would.
bool WideTexSpanFits(const DrawState& d, int py0, int py1, int px1);

// The texel coordinates a triangle's pixels may sample, in sixteenths of a
// texel as the spans work them out before the wrap mode (u, v: TexAxis of
// UV, or of S / Q and T / Q), inclusive, from the values at the four corners
// of the box holding its pixels: a plane's values over a box lie between
// its corners', and so do S / Q's where Q keeps one sign. A little wider
// than the corners' values for the rounding of the spans' steps. `known` is
// false where no such bound holds (Q zero or changing sign, values not
// finite): the whole texture may then be sampled.
struct SampledBox {
    bool known = false;
    std::int64_t u0 = 0, u1 = 0, v0 = 0, v1 = 0;
};
// From the corners' S, T, Q (or U, V in `s` and `t` where the state takes
// UV; `q` then unused).
SampledBox SampledBoxOf(const DrawState& d, const double s[4], const double t[4], const double q[4]);

// The texels of one axis a sampled box reaches after the wrap mode: one or
// two runs lo-hi (repeat wraps a run past the last texel round to the
// first).
struct AxisRuns {
    int lo[2] = {0, 0}, hi[2] = {-1, -1};
    int n = 0;
    std::int64_t Count() const { return std::int64_t(hi[0] - lo[0] + 1) + (n > 1 ? hi[1] - lo[1] + 1 : 0); }
    bool Holds(int x) const { return (x >= lo[0] && x <= hi[0]) || (n > 1 && x >= lo[1] && x <= hi[1]); }
};
// Texels a-b (unwrapped, inclusive) of an axis of `size` texels, clamped or
// repeated.
AxisRuns RunsOf(std::int64_t a, std::int64_t b, int size, bool clamp);

// An 8-bit indexed texture's addressing (its layout's in-page offsets, the
// page row and column steps) with the palette its indices go through
// (IndexedPalette) and its size and repeat or clamp per axis.
struct IndexedAddressing {
    const std::uint8_t* vram = nullptr;
    const std::uint32_t* off = nullptr;
    const std::uint32_t* palette = nullptr;
    std::uint32_t bp = 0, ppr32 = 0;
    int pwShift = 0, pwMask = 0, phShift = 0, phMask = 0;
    int w = 1, h = 1, twShift = 0;
    bool clampU = false, clampV = false;
    // Every texel already through the palette, row by row (texel x, y at
    // y x (w + 1) + x; entry w of a row holds the texel the wrap mode gives
    // after its last, so a bilinear pair is two neighbouring entries), where
    // Decode made it; else null.
    const std::uint32_t* decoded = nullptr;
    explicit IndexedAddressing(const DrawState& d);
    // Fills `decoded` (a table of this thread's, valid until its next
    // Decode) with the texels of columns `cols` in rows `rows` as the
    // eight-pixel fetches read them (with a row's entry after its last
    // column where that column is among them): worth it where a primitive
    // covers a few times as many pixels as it decodes texels (each bilinear
    // pixel otherwise works out four addresses and reads four bytes and
    // four palette words). The other entries are left as they were: only
    // the texels the primitive samples are read.
    void Decode(const AxisRuns& cols, const AxisRuns& rows);
};

// A triangle's spans drawn eight pixels a step (where WideTexSpanFits):
// what is the same for every row is worked out once per triangle (the
// depth and colour steps in 16.16 fixed point, the S, T, Q steps, the
// texture addressing and the form of span for the shading, filter, blend
// and depth size), so each row starts from its first pixel's values only.
struct WideTexTriangle {
    // A row's values at its first pixel.
    struct Row {
        double z;
        double col[4];
        double s, t, q;
        double u = 0, v = 0; // UV-addressed textures (FST)
    };
    // `pixels`: how many the triangle may cover (its box inside the
    // scissor), for the choice of IndexedAddressing::Decode against the
    // texels of `box` (the whole texture where it is not known).
    WideTexTriangle(const DrawState& d, double zdx, const double* coldx, double sdx, double tdx, double qdx,
                    double udx = 0, double vdx = 0, std::int64_t pixels = 0, const SampledBox& box = {});
    // One span, xl-xr of the rows `fc` (frame) and `zc` (depth): the same
    // per-pixel steps as the per-pixel span path (S, T, Q accumulated in
    // double pixel by pixel, divided per lane in single precision; depth and
    // colours in 16.16 fixed point), tested, shaded and written eight pixels
    // at a time. Returns the frame pixels written.
    std::uint64_t Span(const RowCursor& fc, const RowCursor& zc, int xl, int xr, const Frag& flat, const Row& r) const {
        // A span of a few pixels, or a short one that units would step in
        // one group more, goes lane by lane (its loads and stores are those
        // of its own pixels).
        const bool more = (xr >> 3) - (xl >> 3) != (xr - xl) >> 3;
        const bool lanes = xr - xl < kLanesBelow || (more && xr - xl < kUnitsAtLeast);
        return (units && lanes ? spanLanes : span)(*this, fc, zc, xl, xr, flat, r);
    }
    static constexpr int kLanesBelow = 8, kUnitsAtLeast = 24;

    const DrawState* d;
    // The spans step in groups from columns that are multiples of 8, each
    // group's frame (and depth) read and written as its row pair's unit
    // (PairUnits of both buffers).
    bool units = false;
    TexAddressing tx;
    // A 32-bit texture's texels read once into a table of this thread's,
    // row by row as IndexedAddressing::decoded (w + 1 entries a row), where
    // the triangle covers a few times as many pixels as the texture has
    // texels: a bilinear group then reads two neighbouring texels a row and
    // lane from the table instead of four texels through the layout's
    // column and row parts. Null where it is not made.
    const std::uint32_t* decoded32 = nullptr;
    IndexedAddressing ix; // 8-bit indexed textures
    std::int64_t zdf, cdf[4], udf, vdf;
    double sdx, tdx, qdx;
    // The span function, and where `units` holds, the same without units.
    std::uint64_t (*span)(const WideTexTriangle&, const RowCursor&, const RowCursor&, int, int, const Frag&,
                          const Row&);
    std::uint64_t (*spanLanes)(const WideTexTriangle&, const RowCursor&, const RowCursor&, int, int, const Frag&,
                               const Row&);
};

} // namespace platform::hw::gs::detail
