// Triangle spans eight pixels a step: every lane does the float and
// integer operations the per-pixel span path does for its pixel, in the same
// order, so the bytes written are the same (a lane's divide is correctly
// rounded as the scalar one is; no contraction into fused operations).
#include "platform/hw/gs/Spans.h"

#include <immintrin.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <vector>

namespace platform::hw::gs::detail {
namespace {

// The blocks [first, end) that rows y0-y1 of a buffer, columns 0-x1, can
// reach (every address of a page lies within its 32 blocks).
struct Blocks {
    std::uint32_t first, end;
};

Blocks BlocksOf(const Layout& L, std::uint32_t bp, std::uint32_t bw, int y0, int y1, int x1) {
    const std::uint32_t ppr = std::max<std::uint32_t>((bw * 64) >> L.pwShift, 1);
    return {bp + (static_cast<std::uint32_t>(y0) >> L.phShift) * ppr * 32,
            bp + ((static_cast<std::uint32_t>(y1) >> L.phShift) * ppr + (static_cast<std::uint32_t>(x1) >> L.pwShift) + 1) *
                     32};
}

bool Apart(const Blocks& a, const Blocks& b) { return a.end <= b.first || b.end <= a.first; }

// The depth format's size in bytes, as LoadAt and StoreAt read and write it.
int DepthBytes(int zpsm) {
    if (zpsm == Z16 || zpsm == Z16S || zpsm == CT16 || zpsm == CT16S) return 2;
    if (zpsm == Z24 || zpsm == CT24) return 3;
    return 4;
}

// A texel coordinate wrapped (repeat) or clamped to 0-(size - 1).
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i Wrap8(__m256i c, int size, bool clamp) {
    if (clamp)
        return _mm256_max_epi32(_mm256_min_epi32(c, _mm256_set1_epi32(size - 1)), _mm256_setzero_si256());
    return _mm256_and_si256(c, _mm256_set1_epi32(size - 1));
}

// The products of lanes whose values lie in their low 16 bits, a signed
// one by one in 0-2^15 (the high halves zero or, for `a`, the sign): one
// multiply-add of 16-bit halves, the high halves' product 0.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i Mul16(__m256i a, __m256i b) { return _mm256_madd_epi16(a, b); }

// (t x c) >> 7 of lanes 0-255, and lanes capped at 255.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i Mod7(__m256i t, __m256i c) {
    return _mm256_srli_epi32(Mul16(t, c), 7);
}
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i Cap255(__m256i v) {
    return _mm256_min_epi32(v, _mm256_set1_epi32(0xFF));
}

// Eight byte addresses of a row from column x, as RowCursor::At gives them:
// one load of the column parts (split layouts) or in-page offsets (eight
// columns inside one page), else each lane's own page and offset.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i Addr8(const RowCursor& c, int x) {
    const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i mask = _mm256_set1_epi32(static_cast<int>(kVramBytes - 1));
    const std::uint32_t ux = static_cast<std::uint32_t>(x) & 2047;
    if (c.colPart) {
        const __m256i row = _mm256_set1_epi32(static_cast<int>(c.rowBase));
        const __m256i cols =
            ux <= 2040 ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(c.colPart + ux))
                       : _mm256_i32gather_epi32(
                             reinterpret_cast<const int*>(c.colPart),
                             _mm256_and_si256(_mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(ux)), lane),
                                              _mm256_set1_epi32(2047)),
                             4);
        return _mm256_and_si256(_mm256_add_epi32(cols, row), mask);
    }
    const std::uint32_t in = ux & static_cast<std::uint32_t>(c.pwMask);
    if (in + 7 <= static_cast<std::uint32_t>(c.pwMask)) {
        const std::uint32_t page = (c.base + (ux >> c.pwShift) * 32) * 256u;
        const __m256i offs = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(c.off + in));
        return _mm256_and_si256(_mm256_add_epi32(offs, _mm256_set1_epi32(static_cast<int>(page))), mask);
    }
    const __m256i xs =
        _mm256_and_si256(_mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(ux)), lane), _mm256_set1_epi32(2047));
    const __m256i pages = _mm256_slli_epi32(
        _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(c.base)),
                         _mm256_slli_epi32(_mm256_srl_epi32(xs, _mm_cvtsi32_si128(c.pwShift)), 5)),
        8);
    const __m256i offs = _mm256_i32gather_epi32(reinterpret_cast<const int*>(c.off),
                                                _mm256_and_si256(xs, _mm256_set1_epi32(c.pwMask)), 4);
    return _mm256_and_si256(_mm256_add_epi32(pages, offs), mask);
}

// Eight loads of `Bytes` (4 or 2) bytes at byte addresses `at`,
// zero-extended (video memory has room past its end for a load at any
// address), through scalar loads: quicker here than the gather instruction.
// A 16-bit depth buffer is read two bytes a pixel: the two bytes past a
// pixel's depth can be another row's, drawn by another band's thread.
template <int Bytes = 4>
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i Load8(const std::uint8_t* m, __m256i at) {
    using Word = std::conditional_t<Bytes == 2, std::uint16_t, std::int32_t>;
    const __m128i lo = _mm256_castsi256_si128(at), hi = _mm256_extracti128_si256(at, 1);
    auto load = [&](std::uint32_t a) {
        Word v;
        std::memcpy(&v, m + a, sizeof v);
        return static_cast<std::int32_t>(v);
    };
    return _mm256_setr_epi32(load(static_cast<std::uint32_t>(_mm_extract_epi32(lo, 0))),
                             load(static_cast<std::uint32_t>(_mm_extract_epi32(lo, 1))),
                             load(static_cast<std::uint32_t>(_mm_extract_epi32(lo, 2))),
                             load(static_cast<std::uint32_t>(_mm_extract_epi32(lo, 3))),
                             load(static_cast<std::uint32_t>(_mm_extract_epi32(hi, 0))),
                             load(static_cast<std::uint32_t>(_mm_extract_epi32(hi, 1))),
                             load(static_cast<std::uint32_t>(_mm_extract_epi32(hi, 2))),
                             load(static_cast<std::uint32_t>(_mm_extract_epi32(hi, 3))));
}

// Addresses of eight pixels with the lanes outside `live` moved onto lane
// 0's: a lane past a span's end reaches past the buffer's right edge, whose
// addresses wrap into rows that another band's thread may be drawing. Only
// reads take these; the writes are of live lanes.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i LiveAddresses(__m256i at, __m256i live) {
    return _mm256_blendv_epi8(_mm256_permutevar8x32_epi32(at, _mm256_setzero_si256()), at, live);
}

// Four 16.16 values base + k x step (k = 0-3) cut to 32 bits as the span
// path's depth is: 0 at or below 0, all ones from 2^32 up, else the integer
// part. The sums wrap as the per-pixel path's repeated additions do.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i Depth4(__m256i f) {
    const __m256i top = _mm256_set1_epi64x(std::int64_t(0xFFFFFFFF) << 16);
    __m256i z = _mm256_srli_epi64(f, 16);
    z = _mm256_andnot_si256(_mm256_cmpgt_epi64(_mm256_set1_epi64x(1), f), z); // f <= 0
    const __m256i over = _mm256_cmpgt_epi64(f, _mm256_sub_epi64(top, _mm256_set1_epi64x(1))); // f >= top
    return _mm256_or_si256(_mm256_andnot_si256(over, z), _mm256_and_si256(over, _mm256_set1_epi64x(0xFFFFFFFF)));
}

// Four 16.16 colour channels cut to 0-255 as the span path's are.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i Channel4(__m256i f) {
    __m256i c = _mm256_srli_epi64(f, 16);
    c = _mm256_andnot_si256(_mm256_cmpgt_epi64(_mm256_setzero_si256(), f), c); // f < 0
    const __m256i over = _mm256_cmpgt_epi64(f, _mm256_set1_epi64x((255 << 16) - 1)); // f >= 255 << 16
    return _mm256_or_si256(_mm256_andnot_si256(over, c), _mm256_and_si256(over, _mm256_set1_epi64x(255)));
}

// Lanes k = 0-3 of base + k x step, wrapping as repeated additions do.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i Steps4(std::int64_t step) {
    const std::uint64_t s = static_cast<std::uint64_t>(step);
    return _mm256_setr_epi64x(0, static_cast<std::int64_t>(s), static_cast<std::int64_t>(2 * s),
                              static_cast<std::int64_t>(3 * s));
}

// Eight pixels' S (or T, Q) as the per-pixel path reaches them, one double
// step a pixel, each then rounded to single precision.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256 StepLanes(double& x, double dx) {
    // Written out so the values stay in registers (a store of each and a
    // vector load stalls on store forwarding).
    const double v0 = x, v1 = v0 + dx, v2 = v1 + dx, v3 = v2 + dx, v4 = v3 + dx, v5 = v4 + dx, v6 = v5 + dx,
                 v7 = v6 + dx;
    x = v7 + dx;
    return _mm256_set_m128(_mm256_cvtpd_ps(_mm256_setr_pd(v4, v5, v6, v7)),
                           _mm256_cvtpd_ps(_mm256_setr_pd(v0, v1, v2, v3)));
}

// StepLanes for a group whose first `j0` lanes lie before the span: lane
// j0 takes x, the next ones one step each; the lanes before it repeat it.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256 StepLanesFrom(double& x, double dx, int j0) {
    double v[8];
    v[j0] = x;
    for (int k = j0 + 1; k < 8; ++k) v[k] = v[k - 1] + dx;
    x = v[7] + dx;
    for (int k = 0; k < j0; ++k) v[k] = v[j0];
    return _mm256_set_m128(_mm256_cvtpd_ps(_mm256_loadu_pd(v + 4)), _mm256_cvtpd_ps(_mm256_loadu_pd(v)));
}

// All ones in the lanes whose bit is set in `bits` (lane k: bit k).
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i LanesOf(unsigned bits) {
    const __m256i bit = _mm256_setr_epi32(1, 2, 4, 8, 16, 32, 64, 128);
    return _mm256_cmpeq_epi32(_mm256_and_si256(_mm256_set1_epi32(static_cast<int>(bits)), bit), bit);
}

// One channel of the blend, ((A - B) x C >> 7) + D, of source channel `cs`
// and frame channel `cd` (A, B, D: 0 the source, 1 the frame, 2 zero),
// clamped to 0-255 or wrapped to its low byte.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i BlendChannel(__m256i cs, __m256i cd, int ba, int bb, int bd,
                                                                        __m256i cc, bool clampCol) {
    const __m256i zero = _mm256_setzero_si256(), ff = _mm256_set1_epi32(0xFF);
    const __m256i va = ba == 0 ? cs : ba == 1 ? cd : zero;
    const __m256i vb = bb == 0 ? cs : bb == 1 ? cd : zero;
    const __m256i vd = bd == 0 ? cs : bd == 1 ? cd : zero;
    const __m256i o = _mm256_add_epi32(_mm256_srai_epi32(Mul16(_mm256_sub_epi32(va, vb), cc), 7), vd);
    return clampCol ? _mm256_max_epi32(_mm256_min_epi32(o, ff), zero) : _mm256_and_si256(o, ff);
}

// The low halves of two vectors of four 64-bit lanes as eight 32-bit lanes.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i Low32(__m256i lo, __m256i hi) {
    const __m256i pick = _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6);
    return _mm256_blend_epi32(_mm256_permutevar8x32_epi32(lo, pick), _mm256_permutevar8x32_epi32(hi, pick), 0xF0);
}

// The row part of eight texel rows' addresses (wrapped rows ty8), as
// TexFetch::Row gives it.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i RowPart8(const TexAddressing& tx, __m256i ty8) {
    return _mm256_add_epi32(
        _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(tx.base)),
                         _mm256_mullo_epi32(_mm256_srli_epi32(ty8, tx.phShift),
                                            _mm256_set1_epi32(static_cast<int>(tx.pprBytes)))),
        _mm256_i32gather_epi32(reinterpret_cast<const int*>(tx.rowOff),
                               _mm256_and_si256(ty8, _mm256_set1_epi32(tx.phMask)), 4));
}

// The column part of eight texel columns' addresses (wrapped columns tx8).
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i ColPart8(const TexAddressing& tx, __m256i tx8) {
    return _mm256_i32gather_epi32(reinterpret_cast<const int*>(tx.colPart), tx8, 4);
}

// Eight texels at row part + column part.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i Texel8(const TexAddressing& tx, __m256i row, __m256i col) {
    return _mm256_i32gather_epi32(
        reinterpret_cast<const int*>(tx.vram),
        _mm256_and_si256(_mm256_add_epi32(row, col), _mm256_set1_epi32(static_cast<int>(kVramBytes - 1))), 1);
}

// The row part of eight 8-bit indexed texel rows (wrapped rows ty8), as
// LevelAddr::RowOf gives it: the block of the row's first page, and the
// row's first entry in the in-page offsets.
struct IndexedRows8 {
    __m256i block, entry;
};
[[gnu::target("avx2"), gnu::always_inline]] inline IndexedRows8 IndexedRow8(const IndexedAddressing& ix, __m256i ty8) {
    const __m256i uy = _mm256_and_si256(ty8, _mm256_set1_epi32(2047));
    return {_mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(ix.bp)),
                             _mm256_mullo_epi32(_mm256_srl_epi32(uy, _mm_cvtsi32_si128(ix.phShift)),
                                                _mm256_set1_epi32(static_cast<int>(ix.ppr32)))),
            _mm256_sll_epi32(_mm256_and_si256(uy, _mm256_set1_epi32(ix.phMask)), _mm_cvtsi32_si128(ix.pwShift))};
}

// Eight 8-bit indexed texels at wrapped columns tx8 of rows `r`, through the
// palette: LevelAddr::At's byte address, its byte, its palette word.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i IndexedTexel8(const IndexedAddressing& ix,
                                                                         const IndexedRows8& r, __m256i tx8) {
    const __m256i ux = _mm256_and_si256(tx8, _mm256_set1_epi32(2047));
    const __m256i block =
        _mm256_add_epi32(r.block, _mm256_slli_epi32(_mm256_srl_epi32(ux, _mm_cvtsi32_si128(ix.pwShift)), 5));
    const __m256i inPage = _mm256_i32gather_epi32(
        reinterpret_cast<const int*>(ix.off), _mm256_or_si256(r.entry, _mm256_and_si256(ux, _mm256_set1_epi32(ix.pwMask))),
        4);
    const __m256i at = _mm256_and_si256(_mm256_add_epi32(_mm256_slli_epi32(block, 8), inPage),
                                        _mm256_set1_epi32(static_cast<int>(kVramBytes - 1)));
    const __m256i index =
        _mm256_and_si256(_mm256_i32gather_epi32(reinterpret_cast<const int*>(ix.vram), at, 1), _mm256_set1_epi32(0xFF));
    return _mm256_i32gather_epi32(reinterpret_cast<const int*>(ix.palette), index, 4);
}

// The entries of texels at wrapped columns tx8 and rows ty8 in a decoded
// texture's table of 2^twShift + 1 entries a row (DecodedRows).
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i DecodedEntry8(int twShift, __m256i tx8, __m256i ty8) {
    return _mm256_add_epi32(_mm256_add_epi32(_mm256_sll_epi32(ty8, _mm_cvtsi32_si128(twShift)), ty8), tx8);
}

// Eight texels of a decoded 8-bit indexed texture (IndexedAddressing::Decode)
// at wrapped columns tx8 and rows ty8.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i DecodedTexel8(const IndexedAddressing& ix, __m256i tx8,
                                                                         __m256i ty8) {
    return _mm256_i32gather_epi32(reinterpret_cast<const int*>(ix.decoded), DecodedEntry8(ix.twShift, tx8, ty8), 4);
}

// Eight texels of a decoded 32-bit texture (WideTexTriangle::decoded32) at
// wrapped columns tx8 and rows ty8.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i Decoded32Texel8(const std::uint32_t* decoded, int twShift,
                                                                           __m256i tx8, __m256i ty8) {
    return _mm256_i32gather_epi32(reinterpret_cast<const int*>(decoded), DecodedEntry8(twShift, tx8, ty8), 4);
}

// A bilinear group's two texels of a row from a decoded table: the texels
// at wrapped columns xa and the column after each (the row's extra entry
// holding what the wrap mode gives after its last column), both from one
// 8-byte load a lane, into c0 and c1. Where clamping takes a column before
// the first (x0 below 0: both columns the first), c1 is c0.
[[gnu::target("avx2"), gnu::always_inline]] inline void DecodedPairs8(const std::uint32_t* decoded, int twShift,
                                                                      __m256i xa, __m256i ya, __m256i before,
                                                                      __m256i& c0, __m256i& c1) {
    const __m256i entry = DecodedEntry8(twShift, xa, ya);
    const long long* const base = reinterpret_cast<const long long*>(decoded);
    const __m256i lo = _mm256_i32gather_epi64(base, _mm256_castsi256_si128(entry), 4);
    const __m256i hi = _mm256_i32gather_epi64(base, _mm256_extracti128_si256(entry, 1), 4);
    // Each pair's first texel to the low half, its second to the high.
    const __m256i split = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
    const __m256i a = _mm256_permutevar8x32_epi32(lo, split), b = _mm256_permutevar8x32_epi32(hi, split);
    c0 = _mm256_permute2x128_si256(a, b, 0x20);
    c1 = _mm256_blendv_epi8(_mm256_permute2x128_si256(a, b, 0x31), c0, before);
}

// Both 16-bit halves of a lane set to its low half.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i Both16(__m256i w) {
    return _mm256_or_si256(w, _mm256_slli_epi32(w, 16));
}

// One byte of each 16-bit half (R and B at shift 0, G and A at 8) of the
// four texels, weighted and summed, then >> 8.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i MixBytes(__m256i c00, __m256i c10, __m256i c01, __m256i c11,
                                                                    __m256i w00, __m256i w10, __m256i w01, __m256i w11,
                                                                    int shift) {
    const __m256i even = _mm256_set1_epi32(0x00FF00FF);
    const __m128i sh = _mm_cvtsi32_si128(shift);
    const __m256i p00 = _mm256_mullo_epi16(_mm256_and_si256(_mm256_srl_epi32(c00, sh), even), w00),
                  p10 = _mm256_mullo_epi16(_mm256_and_si256(_mm256_srl_epi32(c10, sh), even), w10),
                  p01 = _mm256_mullo_epi16(_mm256_and_si256(_mm256_srl_epi32(c01, sh), even), w01),
                  p11 = _mm256_mullo_epi16(_mm256_and_si256(_mm256_srl_epi32(c11, sh), even), w11);
    return _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(p00, p10), _mm256_add_epi16(p01, p11)), 8);
}

// TexFetch::Mix on eight pixels: the four texels around each (c00 at the
// lower column and row, c10 the next column, c01 the next row) weighted in
// sixteenths by the low four bits of uu and vv. Each channel's four
// products lie in a 16-bit half (the weights sum to 256, so the sums stay
// below 2^16) as in Mix's 16-bit lanes.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i Mix8(__m256i c00, __m256i c10, __m256i c01, __m256i c11,
                                                                __m256i uu, __m256i vv) {
    const __m256i s16 = _mm256_set1_epi32(16), m15 = _mm256_set1_epi32(15);
    const __m256i fu = _mm256_and_si256(uu, m15), fv = _mm256_and_si256(vv, m15);
    const __m256i gu = _mm256_sub_epi32(s16, fu), gv = _mm256_sub_epi32(s16, fv);
    const __m256i w00 = Both16(Mul16(gu, gv)), w10 = Both16(Mul16(fu, gv)),
                  w01 = Both16(Mul16(gu, fv)), w11 = Both16(Mul16(fu, fv));
    return _mm256_or_si256(MixBytes(c00, c10, c01, c11, w00, w10, w01, w11, 0),
                           _mm256_slli_epi32(MixBytes(c00, c10, c01, c11, w00, w10, w01, w11, 8), 8));
}

// 16.16 fixed point of a span value or step, as the per-pixel span path
// forms it.
std::int64_t Fix(double v) {
    return static_cast<std::int64_t>(std::floor(std::clamp(v, -1099511627776.0, 1099511627776.0) * 65536.0));
}

// Tex: 0 untextured, 1 a 32-bit texture (TexAddressing), 2 an 8-bit
// indexed one (IndexedAddressing).
// v less k steps, wrapping as repeated additions do.
inline std::int64_t StepsBack(std::int64_t v, std::int64_t step, int k) {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(v) -
                                     static_cast<std::uint64_t>(step) * static_cast<std::uint64_t>(k));
}

// Units: groups from columns that are multiples of 8, the frame and depth
// read and written through their row pairs' units (WideTexTriangle::units).
template <bool Gouraud, int ZBytes, bool Linear, int Tex, bool Blend, bool Fst, bool Units>
[[gnu::target("avx2")]] std::uint64_t Wide(const WideTexTriangle& w, const RowCursor& fc, const RowCursor& zc, int xl,
                                          int xr, const Frag& flat, const WideTexTriangle::Row& st) {
    std::uint8_t* const m = S().vram;
    const DrawState& d = *w.d;
    const TexAddressing& tx = w.tx;
    const IndexedAddressing& ix = w.ix;
    // Depth and colours: base + k x step per lane, the base moving eight
    // steps a group (the same wrapping sums as one step a pixel).
    const std::int64_t zdf = w.zdf;
    const std::int64_t z0 = Fix(st.z);
    // With units the first group starts j0 lanes before the span: its lane 0
    // holds the value j0 steps back (the same wrapping sums).
    const int j0 = Units ? (xl & 7) : 0;
    const auto back = [&](std::int64_t v, std::int64_t step) { return StepsBack(v, step, j0); };
    __m256i zlo = _mm256_add_epi64(_mm256_set1_epi64x(back(z0, zdf)), Steps4(zdf));
    // Depths inside (0, 2^32) at every lane the span steps through (its
    // start and its last group's end: a straight line; with units its live
    // lanes alone) need no cut.
    bool zInside = false;
    if (zdf > -(std::int64_t(1) << 48) && zdf < (std::int64_t(1) << 48)) {
        const std::int64_t zEnd = z0 + zdf * (Units ? xr - xl : ((xr - xl) / 8 + 1) * 8),
                           top = std::int64_t(0xFFFFFFFF) << 16;
        zInside = std::min(z0, zEnd) > 0 && std::max(z0, zEnd) < top;
    }
    const __m256i z4 = _mm256_set1_epi64x(static_cast<std::int64_t>(static_cast<std::uint64_t>(zdf) * 4));
    const __m256i z8 = _mm256_add_epi64(z4, z4);
    __m256i clo[4], c4[4];
    // Colours whose 16.16 values stay inside 32 bits over every lane the
    // span steps through (its start and its last group's end: the values
    // move in a straight line) step in 32-bit lanes, the same sums.
    bool narrow = true;
    __m256i n0 = _mm256_setzero_si256(), n1 = n0, n2 = n0, n3 = n0, n8[4];
    if constexpr (Gouraud) {
        const std::int64_t steps = Units ? xr - xl : ((xr - xl) / 8 + 1) * 8;
        for (int k = 0; k < 4; ++k) {
            const std::int64_t cdf = w.cdf[k], c0 = Fix(st.col[k]);
            clo[k] = _mm256_add_epi64(_mm256_set1_epi64x(back(c0, cdf)), Steps4(cdf));
            c4[k] = _mm256_set1_epi64x(static_cast<std::int64_t>(static_cast<std::uint64_t>(cdf) * 4));
            narrow = narrow && cdf >= -(1 << 24) && cdf <= (1 << 24) && c0 >= INT32_MIN && c0 <= INT32_MAX &&
                     c0 + cdf * steps >= INT32_MIN && c0 + cdf * steps <= INT32_MAX;
            if (narrow) {
                // Lanes before the span may wrap in 32 bits; the live ones stay inside.
                const int b = static_cast<int>(static_cast<std::uint32_t>(back(c0, cdf))), d1 = static_cast<int>(cdf);
                n8[k] = _mm256_set1_epi32(8 * d1);
                const __m256i v = _mm256_add_epi32(_mm256_set1_epi32(b),
                                                   _mm256_mullo_epi32(_mm256_set1_epi32(d1), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7)));
                (k == 0 ? n0 : k == 1 ? n1 : k == 2 ? n2 : n3) = v;
            }
        }
    }
    double ss = st.s, tt = st.t, qq = st.q;
    // A span whose Q is the same at every pixel (its step 0: a quad laid on
    // the screen, a particle's billboard) does not step it (Q + 0 is Q, Q
    // not 0); where Q is 1, the division by it leaves S and T as they are
    // and is not made. Where T's step is 0 too, every pixel's texel row is
    // the first pixel's (T + 0 is T; a zero's sign gives the same row).
    const bool qFlat = Tex != 0 && !Fst && w.qdx == 0.0 && qq != 0.0 && std::isfinite(qq);
    const bool qOne = qFlat && qq == 1.0;
    const bool tFlat = qFlat && w.tdx == 0.0;
    const __m256 qFlatLanes = _mm256_set1_ps(static_cast<float>(qq));
    const __m256 qFlatN = _mm256_blendv_ps(qFlatLanes, _mm256_set1_ps(1e-30f),
                                           _mm256_cmp_ps(qFlatLanes, _mm256_setzero_ps(), _CMP_EQ_OQ));
    const __m256 tFlatLanes = _mm256_set1_ps(static_cast<float>(tt));
    const __m256i vFlat = !tFlat ? _mm256_setzero_si256() : qOne ? AxisOf8(tFlatLanes, d.th) : Axis8(tFlatLanes, qFlatN, d.th);
    // UV in 16.16 fixed point, base + k x step per lane as the depth.
    __m256i ulo = _mm256_setzero_si256(), vlo = ulo, u4 = ulo, v4 = ulo;
    if constexpr (Fst) {
        ulo = _mm256_add_epi64(_mm256_set1_epi64x(back(Fix(st.u), w.udf)), Steps4(w.udf));
        vlo = _mm256_add_epi64(_mm256_set1_epi64x(back(Fix(st.v), w.vdf)), Steps4(w.vdf));
        u4 = _mm256_set1_epi64x(static_cast<std::int64_t>(static_cast<std::uint64_t>(w.udf) * 4));
        v4 = _mm256_set1_epi64x(static_cast<std::int64_t>(static_cast<std::uint64_t>(w.vdf) * 4));
    }
    // Locals: pixel stores may alias anything reached through a pointer.
    const int ztst = d.ztst, tfx = d.tfx, tw = d.tw, th = d.th;
    const bool zwrite = !d.zmsk, tcc = d.tcc != 0;
    const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i sign = _mm256_set1_epi32(static_cast<int>(0x80000000u));
    const __m256i ff = _mm256_set1_epi32(0xFF);
    const __m256i zmax = _mm256_set1_epi32(static_cast<int>(d.zmax));
    const __m256i zmask = _mm256_set1_epi32(ZBytes == 2 ? 0xFFFF : ZBytes == 3 ? 0xFFFFFF : -1);
    const __m256i fbaBits = _mm256_set1_epi32(d.fba ? 0x80 : 0);
    const int ba = d.ba, bb = d.bb, bc = d.bc, bd = d.bd;
    const bool pabe = d.pabe, clampCol = d.clampCol;
    // The frame mask: its bits keep the frame's old bits.
    const __m256i fmask = _mm256_set1_epi32(static_cast<int>(d.fbmsk));
    const bool masked = d.fbmsk != 0;
    // Whether a pixel's colour depends on the frame's (the blend reads it
    // or the mask keeps bits of it).
    const bool frameRead = masked || (Blend && (d.ba == 1 || d.bb == 1 || d.bd == 1 || d.bc == 1));
    // The alpha test where it can fail: what a failing pixel still writes
    // (KEEP nothing, FB_ONLY the frame, ZB_ONLY the depth, RGB_ONLY the
    // frame's colour bytes).
    const bool ate = d.ate && d.atst != 1;
    const int atst = d.atst, aref = d.aref, afail = d.afail;
    const bool failFrame = afail == 1 || afail == 3, failDepth = afail == 2;
    const __m256i fixC = _mm256_set1_epi32(d.fix);
    __m256i fr = _mm256_set1_epi32(flat.r), fg = _mm256_set1_epi32(flat.g), fb = _mm256_set1_epi32(flat.b),
            fal = _mm256_set1_epi32(flat.a);
    std::uint64_t written = 0;
    // Eight lanes a group; past the span's end (the last group) lanes step
    // on but stay out of every write.
    // Units: the depth unit being drawn, its row's words as drawn so far
    // (`zDirty` once changed) and the unit's halves as read.
    const bool zTouch = ztst >= 2 || zwrite;
    std::uint8_t* zunit = nullptr;
    bool zsecond = false, zDirty = false;
    __m256i zlo2 = _mm256_setzero_si256(), zhi2 = zlo2, zwords = zlo2;
    for (int cx = xl - j0; cx <= xr; cx += 8) {
        const int cn = std::min(8, xr - cx + 1);
        __m256 fs = _mm256_setzero_ps(), ft = fs, fq = fs;
        __m256i fu = _mm256_setzero_si256(), fv = fu;
        if constexpr (Fst) {
            // The integer part of each lane's 16.16 UV, cut to 32 bits as
            // the per-pixel path's shift and conversion do.
            const __m256i uhi = _mm256_add_epi64(ulo, u4), vhi = _mm256_add_epi64(vlo, v4);
            fu = Low32(_mm256_srli_epi64(ulo, 16), _mm256_srli_epi64(uhi, 16));
            fv = Low32(_mm256_srli_epi64(vlo, 16), _mm256_srli_epi64(vhi, 16));
            ulo = _mm256_add_epi64(uhi, u4);
            vlo = _mm256_add_epi64(vhi, v4);
        } else if (Units && cx < xl) {
            fs = StepLanesFrom(ss, w.sdx, j0);
            if (!tFlat) ft = StepLanesFrom(tt, w.tdx, j0);
            if (!qFlat) fq = StepLanesFrom(qq, w.qdx, j0);
        } else {
            fs = StepLanes(ss, w.sdx);
            if (!tFlat) ft = StepLanes(tt, w.tdx);
            if (!qFlat) fq = StepLanes(qq, w.qdx);
        }
        const __m256i zhi = _mm256_add_epi64(zlo, z4);
        const __m256i zv = _mm256_min_epu32(zInside ? Low32(_mm256_srli_epi64(zlo, 16), _mm256_srli_epi64(zhi, 16))
                                                    : Low32(Depth4(zlo), Depth4(zhi)),
                                            zmax);
        zlo = _mm256_add_epi64(zlo, z8);
        if constexpr (Gouraud) {
            if (narrow) {
                // Channel4's cut on 32-bit lanes: below 0 to 0, from 255 up to 255.
                const __m256i zero = _mm256_setzero_si256();
                fr = _mm256_min_epi32(_mm256_max_epi32(_mm256_srai_epi32(n0, 16), zero), ff);
                fg = _mm256_min_epi32(_mm256_max_epi32(_mm256_srai_epi32(n1, 16), zero), ff);
                fb = _mm256_min_epi32(_mm256_max_epi32(_mm256_srai_epi32(n2, 16), zero), ff);
                fal = _mm256_min_epi32(_mm256_max_epi32(_mm256_srai_epi32(n3, 16), zero), ff);
                n0 = _mm256_add_epi32(n0, n8[0]);
                n1 = _mm256_add_epi32(n1, n8[1]);
                n2 = _mm256_add_epi32(n2, n8[2]);
                n3 = _mm256_add_epi32(n3, n8[3]);
            } else {
                __m256i* const out[4] = {&fr, &fg, &fb, &fal};
                for (int k = 0; k < 4; ++k) {
                    const __m256i hi = _mm256_add_epi64(clo[k], c4[k]);
                    *out[k] = Low32(Channel4(clo[k]), Channel4(hi));
                    clo[k] = _mm256_add_epi64(hi, c4[k]);
                }
            }
        }
        __m256i live = _mm256_cmpgt_epi32(_mm256_set1_epi32(cn), lane);
        if (Units && cx < xl) live = _mm256_andnot_si256(_mm256_cmpgt_epi32(_mm256_set1_epi32(xl - cx), lane), live);
        const __m256i inSpan = live;
        // Units: the depth's row words (a 16-bit depth in the low half of
        // each from a multiple of 16, in the high half 8 columns on: two
        // groups share a unit, read at the first and written after the
        // second).
        const bool zhigh = ZBytes == 2 && (cx & 8) != 0;
        __m256i za = _mm256_setzero_si256();
        if constexpr (Units) {
            if (zTouch && (ZBytes != 2 || !zhigh || cx == xl - j0)) {
                if (zDirty) UnitRowStore(zunit, zsecond, zwords, zlo2, zhi2);
                zDirty = false;
                const std::uint32_t at = zc.At(cx);
                zunit = m + (at & ~63u);
                zsecond = (at & 8) != 0;
                zwords = UnitRowLoad(zunit, zsecond, zlo2, zhi2);
            }
        } else {
            za = LiveAddresses(Addr8(zc, cx), inSpan);
        }
        if (ztst != 1) {
            if (ztst == 0) continue;
            __m256i old;
            if constexpr (Units)
                old = ZBytes == 2 ? (zhigh ? _mm256_srli_epi32(zwords, 16) : _mm256_and_si256(zwords, zmask)) : zwords;
            else
                old = ZBytes == 2 ? Load8<2>(m, za) : _mm256_and_si256(Load8(m, za), zmask);
            // Unsigned comparisons through the sign bit: GEQUAL passes unless
            // z < old, GREATER unless z <= old.
            const __m256i zs_ = _mm256_xor_si256(zv, sign), os = _mm256_xor_si256(old, sign);
            const __m256i fail = ztst == 2 ? _mm256_cmpgt_epi32(os, zs_)
                                           : _mm256_or_si256(_mm256_cmpgt_epi32(os, zs_), _mm256_cmpeq_epi32(os, zs_));
            live = _mm256_andnot_si256(fail, live);
        }
        unsigned bits = static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(live)));
        if (!bits) continue;
        // Texels at the nearest texel of S / Q and T / Q, or the four
        // around it weighted in sixteenths (bilinear).
        __m256i u = fu, v = fv;
        if constexpr (Tex != 0 && !Fst) {
            if (qOne) {
                u = AxisOf8(fs, tw);
                v = tFlat ? vFlat : AxisOf8(ft, th);
            } else if (qFlat) {
                u = Axis8(fs, qFlatN, tw);
                v = tFlat ? vFlat : Axis8(ft, qFlatN, th);
            } else {
                const __m256 qn =
                    _mm256_blendv_ps(fq, _mm256_set1_ps(1e-30f), _mm256_cmp_ps(fq, _mm256_setzero_ps(), _CMP_EQ_OQ));
                u = Axis8(fs, qn, tw);
                v = Axis8(ft, qn, th);
            }
        }
        __m256i r = fr, g = fg, b = fb, a = fal;
        if constexpr (Tex != 0) {
        __m256i texel;
        if constexpr (Tex == 2 && Linear) {
            const __m256i uu = _mm256_sub_epi32(u, _mm256_set1_epi32(8)), vv = _mm256_sub_epi32(v, _mm256_set1_epi32(8));
            const __m256i x0 = _mm256_srai_epi32(uu, 4), y0 = _mm256_srai_epi32(vv, 4), one = _mm256_set1_epi32(1);
            const __m256i xa = Wrap8(x0, ix.w, ix.clampU), xb = Wrap8(_mm256_add_epi32(x0, one), ix.w, ix.clampU);
            const __m256i ya = Wrap8(y0, ix.h, ix.clampV), yb = Wrap8(_mm256_add_epi32(y0, one), ix.h, ix.clampV);
            if (ix.decoded) {
                const __m256i before = ix.clampU ? _mm256_cmpgt_epi32(_mm256_setzero_si256(), x0) : _mm256_setzero_si256();
                __m256i c00, c10, c01, c11;
                DecodedPairs8(ix.decoded, ix.twShift, xa, ya, before, c00, c10);
                DecodedPairs8(ix.decoded, ix.twShift, xa, yb, before, c01, c11);
                texel = Mix8(c00, c10, c01, c11, uu, vv);
            } else {
                const IndexedRows8 ra = IndexedRow8(ix, ya), rb = IndexedRow8(ix, yb);
                texel = Mix8(IndexedTexel8(ix, ra, xa), IndexedTexel8(ix, ra, xb), IndexedTexel8(ix, rb, xa),
                             IndexedTexel8(ix, rb, xb), uu, vv);
            }
        } else if constexpr (Tex == 2) {
            const __m256i ty = Wrap8(_mm256_srai_epi32(v, 4), ix.h, ix.clampV),
                          tx8 = Wrap8(_mm256_srai_epi32(u, 4), ix.w, ix.clampU);
            texel = ix.decoded ? DecodedTexel8(ix, tx8, ty) : IndexedTexel8(ix, IndexedRow8(ix, ty), tx8);
        } else if constexpr (Linear) {
            const __m256i uu = _mm256_sub_epi32(u, _mm256_set1_epi32(8)), vv = _mm256_sub_epi32(v, _mm256_set1_epi32(8));
            const __m256i x0 = _mm256_srai_epi32(uu, 4), y0 = _mm256_srai_epi32(vv, 4), one = _mm256_set1_epi32(1);
            const __m256i xa = Wrap8(x0, tx.w, tx.clampU), xb = Wrap8(_mm256_add_epi32(x0, one), tx.w, tx.clampU);
            const __m256i ya = Wrap8(y0, tx.h, tx.clampV), yb = Wrap8(_mm256_add_epi32(y0, one), tx.h, tx.clampV);
            if (w.decoded32) {
                const __m256i before = tx.clampU ? _mm256_cmpgt_epi32(_mm256_setzero_si256(), x0) : _mm256_setzero_si256();
                __m256i c00, c10, c01, c11;
                DecodedPairs8(w.decoded32, tw, xa, ya, before, c00, c10);
                DecodedPairs8(w.decoded32, tw, xa, yb, before, c01, c11);
                texel = Mix8(c00, c10, c01, c11, uu, vv);
            } else {
                const __m256i ca = ColPart8(tx, xa), cb = ColPart8(tx, xb), ra = RowPart8(tx, ya), rb = RowPart8(tx, yb);
                texel = Mix8(Texel8(tx, ra, ca), Texel8(tx, ra, cb), Texel8(tx, rb, ca), Texel8(tx, rb, cb), uu, vv);
            }
        } else {
            const __m256i ty = Wrap8(_mm256_srai_epi32(v, 4), tx.h, tx.clampV),
                          tx8 = Wrap8(_mm256_srai_epi32(u, 4), tx.w, tx.clampU);
            texel = w.decoded32 ? Decoded32Texel8(w.decoded32, tw, tx8, ty) : Texel8(tx, RowPart8(tx, ty), ColPart8(tx, tx8));
        }
        // The texture function.
        const __m256i tr = _mm256_and_si256(texel, ff), tg = _mm256_and_si256(_mm256_srli_epi32(texel, 8), ff),
                      tb = _mm256_and_si256(_mm256_srli_epi32(texel, 16), ff), tal = _mm256_srli_epi32(texel, 24);
        switch (tfx) {
        case 0:
            r = Cap255(Mod7(tr, fr));
            g = Cap255(Mod7(tg, fg));
            b = Cap255(Mod7(tb, fb));
            if (tcc) a = Cap255(Mod7(tal, fal));
            break;
        case 1:
            r = tr;
            g = tg;
            b = tb;
            if (tcc) a = tal;
            break;
        default:
            r = Cap255(_mm256_add_epi32(Mod7(tr, fr), fal));
            g = Cap255(_mm256_add_epi32(Mod7(tg, fg), fal));
            b = Cap255(_mm256_add_epi32(Mod7(tb, fb), fal));
            if (tcc) a = tfx == 2 ? Cap255(_mm256_add_epi32(tal, fal)) : tal;
            break;
        }
        }
        // Which lanes write the depth and which the frame; failing lanes
        // of RGB_ONLY keep the frame's alpha byte.
        unsigned zbits = zwrite ? bits : 0, fbits = bits, keepA = 0;
        if (ate) {
            const unsigned fail =
                bits & ~static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(AlphaPasses8(a, atst, aref))));
            if (!failDepth) zbits &= ~fail;
            if (!failFrame) fbits &= ~fail;
            if (afail == 3) keepA = fail;
        }
        __m256i fa = _mm256_setzero_si256(), old = fa, flo = fa, fhi = fa;
        std::uint8_t* funit = nullptr;
        bool fsecond = false;
        std::uint32_t fat = 0;
        if constexpr (Units) {
            fat = fc.At(cx);
            funit = m + (fat & ~63u);
            fsecond = (fat & 8) != 0;
            if (frameRead || keepA) old = UnitRowLoad(funit, fsecond, flo, fhi);
        } else {
            fa = LiveAddresses(Addr8(fc, cx), inSpan);
            if (Blend || keepA || masked) old = Load8(m, fa);
        }
        if constexpr (Blend) {
            // ((A - B) x C >> 7) + D per channel, as the per-pixel path
            // does in 16-bit lanes (the products and sums fit 32 bits);
            // with PABE only where the source alpha has its top bit.
            const __m256i cc = bc == 0 ? a : bc == 1 ? _mm256_srli_epi32(old, 24) : fixC;
            const __m256i out[3] = {
                BlendChannel(r, _mm256_and_si256(old, ff), ba, bb, bd, cc, clampCol),
                BlendChannel(g, _mm256_and_si256(_mm256_srli_epi32(old, 8), ff), ba, bb, bd, cc, clampCol),
                BlendChannel(b, _mm256_and_si256(_mm256_srli_epi32(old, 16), ff), ba, bb, bd, cc, clampCol)};
            if (pabe) {
                const __m256i on = _mm256_cmpeq_epi32(_mm256_and_si256(a, _mm256_set1_epi32(0x80)), _mm256_set1_epi32(0x80));
                r = _mm256_blendv_epi8(r, out[0], on);
                g = _mm256_blendv_epi8(g, out[1], on);
                b = _mm256_blendv_epi8(b, out[2], on);
            } else {
                r = out[0];
                g = out[1];
                b = out[2];
            }
        }
        a = _mm256_or_si256(a, fbaBits);
        __m256i px = _mm256_or_si256(_mm256_or_si256(r, _mm256_slli_epi32(g, 8)),
                                     _mm256_or_si256(_mm256_slli_epi32(b, 16), _mm256_slli_epi32(a, 24)));
        if (keepA) {
            const __m256i keep = _mm256_and_si256(
                _mm256_cmpgt_epi32(_mm256_and_si256(_mm256_srlv_epi32(_mm256_set1_epi32(static_cast<int>(keepA)), lane),
                                                    _mm256_set1_epi32(1)),
                                   _mm256_setzero_si256()),
                _mm256_set1_epi32(static_cast<int>(0xFF000000u)));
            px = _mm256_or_si256(_mm256_andnot_si256(keep, px), _mm256_and_si256(keep, old));
        }
        if (masked) px = _mm256_or_si256(_mm256_andnot_si256(fmask, px), _mm256_and_si256(fmask, old));
        written += static_cast<std::uint64_t>(std::popcount(fbits));
        if constexpr (Units) {
            // Lanes that write take their new value, the others keep what
            // was read; the row's words go back whole.
            if (zbits) {
                __m256i nz = zv;
                if constexpr (ZBytes == 2)
                    nz = zhigh ? _mm256_or_si256(_mm256_and_si256(zwords, zmask), _mm256_slli_epi32(zv, 16))
                               : _mm256_or_si256(_mm256_andnot_si256(zmask, zwords), _mm256_and_si256(zv, zmask));
                if (zbits != 0xFF) nz = _mm256_blendv_epi8(zwords, nz, LanesOf(zbits));
                zwords = nz;
                zDirty = true;
            }
            if (fbits == 0xFF && !frameRead && !keepA) {
                // The row's whole eight words, nothing of the frame read:
                // its four word pairs, 16 bytes apart.
                std::uint8_t* const at = m + fat;
                const __m128i lo = _mm256_castsi256_si128(px), hi = _mm256_extracti128_si256(px, 1);
                _mm_storel_epi64(reinterpret_cast<__m128i*>(at), lo);
                _mm_storel_epi64(reinterpret_cast<__m128i*>(at + 16), _mm_unpackhi_epi64(lo, lo));
                _mm_storel_epi64(reinterpret_cast<__m128i*>(at + 32), hi);
                _mm_storel_epi64(reinterpret_cast<__m128i*>(at + 48), _mm_unpackhi_epi64(hi, hi));
            } else if (fbits) {
                if (!frameRead && !keepA) old = UnitRowLoad(funit, fsecond, flo, fhi);
                if (fbits != 0xFF) px = _mm256_blendv_epi8(old, px, LanesOf(fbits));
                UnitRowStore(funit, fsecond, px, flo, fhi);
            }
            continue;
        }
        // The writes, pixel by pixel in order: depth, then frame.
        alignas(32) std::uint32_t pv[8], fav[8], zav[8], zs[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(pv), px);
        _mm256_store_si256(reinterpret_cast<__m256i*>(zs), zv);
        _mm256_store_si256(reinterpret_cast<__m256i*>(fav), fa);
        _mm256_store_si256(reinterpret_cast<__m256i*>(zav), za);
        // Lane k's depth, in the buffer's width.
        auto storeDepth = [&](int k) {
            if constexpr (ZBytes == 2) {
                const std::uint16_t h = static_cast<std::uint16_t>(zs[k]);
                std::memcpy(m + zav[k], &h, 2);
            } else if constexpr (ZBytes == 3) {
                m[zav[k]] = zs[k] & 0xFF;
                m[zav[k] + 1] = (zs[k] >> 8) & 0xFF;
                m[zav[k] + 2] = (zs[k] >> 16) & 0xFF;
            } else {
                std::memcpy(m + zav[k], &zs[k], 4);
            }
        };
        // Every lane writes (the frame, and the depth where it is written):
        // straight stores, depth then frame (their memory lies apart).
        if (fbits == 0xFF && zbits == (zwrite ? 0xFFu : 0u)) {
            if (zwrite)
                for (int k = 0; k < 8; ++k) storeDepth(k);
            for (int k = 0; k < 8; ++k) std::memcpy(m + fav[k], &pv[k], 4);
            continue;
        }
        for (bits = zbits | fbits; bits; bits &= bits - 1) {
            const int k = std::countr_zero(bits);
            if (zbits >> k & 1) storeDepth(k);
            if (fbits >> k & 1) std::memcpy(m + fav[k], &pv[k], 4);
        }
    }
    if (zDirty) UnitRowStore(zunit, zsecond, zwords, zlo2, zhi2);
    return written;
}

} // namespace

namespace {
// PairUnits worked out from a layout's in-page offsets.
bool PairUnitsOf(const Layout& L) {
    const bool b32 = L.kind == Kind::Bits32;
    if (!b32 && L.kind != Kind::Bits16) return false;
    const auto at = [&](int x, int y) { return L.off[std::size_t(y) * std::size_t(L.pw) + std::size_t(x)]; };
    for (int y = 0; y < L.ph; ++y)
        for (int x = 0; x < L.pw; x += 8) {
            const std::uint32_t half = b32 ? 0 : std::uint32_t(x >> 3 & 1) * 2;
            const std::uint32_t unit = at(x, y) - std::uint32_t(y & 1) * 8 - half;
            if (unit % 64 != 0) return false;
            for (int k = 0; k < 8; ++k)
                if (at(x + k, y) != unit + std::uint32_t((k >> 1) * 4 + (y & 1) * 2 + (k & 1)) * 4 + half) return false;
        }
    return true;
}
} // namespace

bool PairUnits(int psm) {
    static const bool ct32 = PairUnitsOf(LayoutOf(CT32)), z32 = PairUnitsOf(LayoutOf(Z32)),
                      ct16 = PairUnitsOf(LayoutOf(CT16)), ct16s = PairUnitsOf(LayoutOf(CT16S)),
                      z16 = PairUnitsOf(LayoutOf(Z16)), z16s = PairUnitsOf(LayoutOf(Z16S));
    switch (psm) {
    case CT32: return ct32;
    case Z32: return z32;
    case CT16: return ct16;
    case CT16S: return ct16s;
    case Z16: return z16;
    case Z16S: return z16s;
    default: return false;
    }
}

namespace {
// DepthRow16's unit covered from column `a` to `b` (0-15) of its 16.
[[gnu::target("avx2")]] void DepthUnitPart(std::uint8_t* unit, bool second, int a, int b, std::uint16_t z) {
    // The row's words hold pixel k in the low half of word k, pixel k + 8 in
    // the high half: the halfwords' pixels in memory order.
    const __m256i pixel = _mm256_setr_epi16(0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15);
    const __m256i in = _mm256_andnot_si256(
        _mm256_or_si256(_mm256_cmpgt_epi16(_mm256_set1_epi16(static_cast<short>(a)), pixel),
                        _mm256_cmpgt_epi16(pixel, _mm256_set1_epi16(static_cast<short>(b)))),
        _mm256_set1_epi32(-1));
    __m256i lo, hi;
    const __m256i words = UnitRowLoad(unit, second, lo, hi);
    UnitRowStore(unit, second, _mm256_blendv_epi8(words, _mm256_set1_epi16(static_cast<short>(z)), in), lo, hi);
}
} // namespace

void DepthRow16(std::uint8_t* m, const RowCursor& zc, int xl, int xr, std::uint16_t z) {
    const std::uint64_t four = std::uint64_t(z) * 0x0001000100010001ull;
    const bool avx2 = UseAvx2();
    for (int x16 = xl & ~15; x16 <= xr; x16 += 16) {
        const int a = std::max(xl - x16, 0), b = std::min(xr - x16, 15);
        const std::uint32_t at = zc.At(x16);
        if (a == 0 && b == 15) {
            for (int k = 0; k < 4; ++k) std::memcpy(m + at + 16 * k, &four, 8);
        } else if (avx2) {
            DepthUnitPart(m + (at & ~63u), (at & 8) != 0, a, b, z);
        } else {
            for (int x = x16 + a; x <= x16 + b; ++x) std::memcpy(m + zc.At(x), &z, 2);
        }
    }
}

bool WideTexture(const DrawState& d) {
    return !gPlain && d.tme && !d.fge && d.fpsm == CT32 && d.wms < 2 && d.wmt < 2 && d.mxl == 0 &&
           (d.mmag == 1) == (d.mmin == 1 || d.mmin == 4 || d.mmin == 5) &&
           ((d.tpsm == CT32 && d.tl->separable) || d.tpsm == T8);
}

bool WideTexSpanFits(const DrawState& d, int py0, int py1, int px1) {
    if (!UseAvx2() || (d.tme && !WideTexture(d))) return false;
    const std::uint32_t blocks = kVramBytes / 256;
    const Blocks fb = BlocksOf(*d.fl, d.fbp, d.fbw, py0, py1, px1);
    if (fb.end > blocks) return false;
    Blocks tb{0, 0};
    if (d.tme) {
        tb = BlocksOf(*d.tl, d.tbp[0], d.tbw[0], 0, (1 << d.th) - 1, (1 << d.tw) - 1);
        if (tb.end > blocks || !Apart(fb, tb)) return false;
    }
    if (d.ztst >= 2 || !d.zmsk) {
        const Blocks zb = BlocksOf(*d.zl, d.zbp, d.fbw, py0, py1, px1);
        if (zb.end > blocks || !Apart(zb, fb) || (d.tme && !Apart(zb, tb))) return false;
    }
    return true;
}

IndexedAddressing::IndexedAddressing(const DrawState& d) {
    if (!d.tme || d.tpsm != T8) return;
    const Layout& L = *d.tl;
    vram = S().vram;
    off = L.off.data();
    palette = IndexedPalette(d);
    bp = d.tbp[0];
    ppr32 = std::max<std::uint32_t>((d.tbw[0] * 64) >> L.pwShift, 1) * 32;
    pwShift = L.pwShift;
    pwMask = L.pw - 1;
    phShift = L.phShift;
    phMask = L.ph - 1;
    w = 1 << d.tw;
    h = 1 << d.th;
    twShift = d.tw;
    clampU = d.wms == 1;
    clampV = d.wmt == 1;
}

SampledBox SampledBoxOf(const DrawState& d, const double s[4], const double t[4], const double q[4]) {
    SampledBox box;
    double u[4], v[4];
    if (d.fst) {
        for (int i = 0; i < 4; ++i) u[i] = s[i], v[i] = t[i];
    } else {
        // Q of one sign at the corners holds it over the box; far enough
        // from 0 that its single-precision value is not 0 either.
        constexpr double kLeastQ = 1e-30;
        const bool above = q[0] > 0;
        for (int i = 0; i < 4; ++i)
            if (!(std::fabs(q[i]) >= kLeastQ) || (q[i] > 0) != above) return box;
        for (int i = 0; i < 4; ++i) {
            u[i] = s[i] / q[i] * double(1 << d.tw) * 16.0;
            v[i] = t[i] / q[i] * double(1 << d.th) * 16.0;
        }
    }
    // The spans' values stray from the plane's by their steps' rounding:
    // single-precision S, T, Q and their quotient (a few parts in 10^7),
    // UV's 16.16 steps (under 1/32 over a row). SaturateCoord's limits
    // bound what lies beyond them.
    constexpr double kLimit = 1073741824.0;
    auto bound = [&](const double* x, std::int64_t& lo, std::int64_t& hi) {
        double a = x[0], b = x[0];
        for (int i = 1; i < 4; ++i) a = std::min(a, x[i]), b = std::max(b, x[i]);
        if (!std::isfinite(a) || !std::isfinite(b)) return false;
        a -= 1.0 + std::fabs(a) * 0x1p-18;
        b += 1.0 + std::fabs(b) * 0x1p-18;
        lo = std::int64_t(std::floor(std::clamp(a, -kLimit, kLimit)));
        hi = std::int64_t(std::floor(std::clamp(b, -kLimit, kLimit)));
        return true;
    };
    box.known = bound(u, box.u0, box.u1) && bound(v, box.v0, box.v1);
    return box;
}

AxisRuns RunsOf(std::int64_t a, std::int64_t b, int size, bool clamp) {
    AxisRuns r;
    r.n = 1;
    if (clamp) {
        r.lo[0] = int(std::clamp<std::int64_t>(a, 0, size - 1));
        r.hi[0] = int(std::clamp<std::int64_t>(b, 0, size - 1));
        return r;
    }
    if (b - a + 1 >= size) {
        r.lo[0] = 0;
        r.hi[0] = size - 1;
        return r;
    }
    // Repeat: from a's texel on, round past the last to the first.
    const std::int64_t first = a & (size - 1), last = first + (b - a);
    r.lo[0] = int(first);
    if (last < size) {
        r.hi[0] = int(last);
        return r;
    }
    r.hi[0] = size - 1;
    r.lo[1] = 0;
    r.hi[1] = int(last - size);
    r.n = 2;
    return r;
}

void IndexedAddressing::Decode(const AxisRuns& cols, const AxisRuns& rows) {
    thread_local std::vector<std::uint32_t> table;
    table.resize(std::size_t(w + 1) * std::size_t(h));
    const bool lastColumn = cols.Holds(w - 1);
    for (int ry = 0; ry < rows.n; ++ry)
        for (int y = rows.lo[ry]; y <= rows.hi[ry]; ++y) {
            // IndexedRow8 and IndexedTexel8 for one texel at a time.
            const std::uint32_t uy = std::uint32_t(y) & 2047;
            const std::uint32_t rowBlock = bp + (uy >> phShift) * ppr32, entry = (uy & std::uint32_t(phMask)) << pwShift;
            auto texel = [&](int x) {
                const std::uint32_t ux = std::uint32_t(x) & 2047;
                const std::uint32_t block = rowBlock + ((ux >> pwShift) << 5);
                const std::uint32_t at = ((block << 8) + off[entry | (ux & std::uint32_t(pwMask))]) & (kVramBytes - 1);
                return palette[vram[at]];
            };
            std::uint32_t* const out = table.data() + std::size_t(y) * std::size_t(w + 1);
            for (int rx = 0; rx < cols.n; ++rx)
                for (int x = cols.lo[rx]; x <= cols.hi[rx]; ++x) out[x] = texel(x);
            // The column after the last, as the wrap mode gives it (read
            // with the last as a bilinear pair).
            if (lastColumn) out[w] = clampU ? out[w - 1] : texel(0);
        }
    decoded = table.data();
}

namespace {
// A 32-bit texture's texels into `table` (w + 1 entries a row: the last the
// texel the wrap mode gives after the row's last), each word as Texel8 reads
// it: at the row part plus the column part, within video memory. With
// `units` (a layout in pairs, at least 8 texels wide) eight columns from a
// multiple of 8 whose first word is the first or second row of its line are
// that line's row of a pair (UnitRowLoad); other columns one by one.
[[gnu::target("avx2")]] void DecodeTexels32(const TexAddressing& tx, bool units, std::uint32_t* table) {
    for (int y = 0; y < tx.h; ++y) {
        const std::uint32_t row = tx.base + std::uint32_t(y >> tx.phShift) * tx.pprBytes + tx.rowOff[y & tx.phMask];
        std::uint32_t* const out = table + std::size_t(y) * std::size_t(tx.w + 1);
        for (int x = 0; x < tx.w; x += 8) {
            const std::uint32_t at = (row + tx.colPart[x]) & (kVramBytes - 1);
            if (units && x + 8 <= tx.w && (at & 0x37) == 0) {
                __m256i lo, hi;
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x),
                                    UnitRowLoad(tx.vram + (at & ~63u), (at & 8) != 0, lo, hi));
                continue;
            }
            for (int k = x; k < std::min(x + 8, tx.w); ++k)
                std::memcpy(&out[k], tx.vram + ((row + tx.colPart[k]) & (kVramBytes - 1)), 4);
        }
        // The column after the last, as the wrap mode gives it.
        out[tx.w] = tx.clampU ? out[tx.w - 1] : out[0];
    }
}
} // namespace

WideTexTriangle::WideTexTriangle(const DrawState& ds, double zdx, const double* coldx, double sdx_, double tdx_,
                                 double qdx_, double udx, double vdx, std::int64_t pixels, const SampledBox& box)
    : d(&ds), tx(ds), ix(ds), zdf(Fix(zdx)), cdf{Fix(coldx[0]), Fix(coldx[1]), Fix(coldx[2]), Fix(coldx[3])},
      udf(Fix(udx)), vdf(Fix(vdx)), sdx(sdx_), tdx(tdx_), qdx(qdx_) {
    // A box of at least four times the texels it decodes: the texture
    // decoded once (a 32-bit one in a layout in pairs eight texels at a
    // time); an 8-bit one only where the triangle samples it (a glow band
    // reads a small part of a tall strip), its nearest texels or bilinear
    // pairs' first and next.
    constexpr std::int64_t kDecodeAtPixelsPerTexel = 4, kDecodeMaxTexels = 1 << 16;
    const std::int64_t texels = std::int64_t(ix.w) * ix.h;
    if (ds.tme && ds.tpsm == T8 && texels <= kDecodeMaxTexels) {
        AxisRuns cols = RunsOf(0, ix.w - 1, ix.w, false), rows = RunsOf(0, ix.h - 1, ix.h, false);
        if (box.known) {
            const int back = ds.mmag == 1 ? 8 : 0, next = ds.mmag == 1 ? 1 : 0;
            cols = RunsOf((box.u0 - back) >> 4, ((box.u1 - back) >> 4) + next, ix.w, ix.clampU);
            rows = RunsOf((box.v0 - back) >> 4, ((box.v1 - back) >> 4) + next, ix.h, ix.clampV);
        }
        if (pixels >= kDecodeAtPixelsPerTexel * cols.Count() * rows.Count()) ix.Decode(cols, rows);
    }
    if (ds.tme && ds.tpsm == CT32 && ds.tl->separable) {
        const std::int64_t texels32 = std::int64_t(tx.w) * tx.h;
        if (texels32 <= kDecodeMaxTexels && pixels >= kDecodeAtPixelsPerTexel * texels32) {
            thread_local std::vector<std::uint32_t> table;
            table.resize(std::size_t(tx.w + 1) * std::size_t(tx.h));
            DecodeTexels32(tx, ds.tl->pairs32 && tx.w >= 8, table.data());
            decoded32 = table.data();
        }
    }
    const int zb = DepthBytes(ds.zpsm);
    // Units where the frame's rows and the depth's (where it is read or
    // written; not 24-bit) lie in pairs' units. A depth neither read nor
    // written takes the 32-bit form (its size is then never used).
    units = PairUnits(ds.fpsm) && ((ds.ztst < 2 && ds.zmsk) || (zb != 3 && PairUnits(ds.zpsm)));
    auto pick = [&](auto gouraud, auto linear, auto tex, auto blend) {
        constexpr bool G = decltype(gouraud)::value, L = decltype(linear)::value, B = decltype(blend)::value;
        constexpr int X = decltype(tex)::value;
        // UV coordinates only where there is a texture: the untextured
        // spans are never made in their UV form.
        if constexpr (X != 0) {
            if (ds.fst) {
                spanLanes = zb == 2 ? Wide<G, 2, L, X, B, true, false>
                            : zb == 3 ? Wide<G, 3, L, X, B, true, false> : Wide<G, 4, L, X, B, true, false>;
                span = !units ? spanLanes : zb == 2 ? Wide<G, 2, L, X, B, true, true> : Wide<G, 4, L, X, B, true, true>;
                return;
            }
        }
        spanLanes = zb == 2 ? Wide<G, 2, L, X, B, false, false>
                    : zb == 3 ? Wide<G, 3, L, X, B, false, false> : Wide<G, 4, L, X, B, false, false>;
        span = !units ? spanLanes : zb == 2 ? Wide<G, 2, L, X, B, false, true> : Wide<G, 4, L, X, B, false, true>;
    };
    using T = std::true_type;
    using N = std::false_type;
    auto shaded = [&](auto linear, auto tex, auto blend) {
        ds.gouraud ? pick(T{}, linear, tex, blend) : pick(N{}, linear, tex, blend);
    };
    auto blended = [&](auto linear, auto tex) { ds.abe ? shaded(linear, tex, T{}) : shaded(linear, tex, N{}); };
    using Tex0 = std::integral_constant<int, 0>;
    using Tex32 = std::integral_constant<int, 1>;
    using Tex8 = std::integral_constant<int, 2>;
    if (!ds.tme) blended(N{}, Tex0{});
    else if (ds.tpsm == T8) ds.mmag == 1 ? blended(T{}, Tex8{}) : blended(N{}, Tex8{});
    else if (ds.mmag == 1) blended(T{}, Tex32{});
    else blended(N{}, Tex32{});
}

} // namespace platform::hw::gs::detail
