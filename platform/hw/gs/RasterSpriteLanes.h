// The rasteriser's linear sprites: buffer rectangles apart, byte blends and
// the eight- and sixteen-pixel lanes.
#pragma once

#include "platform/hw/gs/RasterFlatTex.h"

// Internal to the rasteriser's sources: file-local helpers (each source
// that includes this gets its own copy).
namespace platform::hw::gs::detail {
namespace {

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

inline bool RectsApart(const BufferRect& a, const BufferRect& b) {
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
inline bool LinearSprite32(const DrawState& d) {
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
[[gnu::target("avx2")]] inline void LinearRowTexels(const std::uint8_t* m, std::uint32_t ra, std::uint32_t rb, int fv,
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

inline ByteBlend ByteBlendOf(const DrawState& d) {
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
[[gnu::target("avx2")]] inline void LinearMixRow(const std::uint8_t* m, std::uint32_t trow, const std::uint32_t* ca,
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
[[gnu::target("avx2")]] inline bool LinearPairs32(const DrawState& d, const Frag& f, int px0, std::size_t n, int py0,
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
[[gnu::target("avx2")]] inline bool LinearSpriteRows32(const DrawState& dIn, const Frag& f, int px0, int px1, int py0,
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
[[gnu::target("avx2")]] inline void SpriteAxisAvx2(bool fst, double c0, double c1, int p0, std::size_t n, int a, double w,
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
[[gnu::target("avx2")]] inline void RowAddresses(const RowCursor& rc, int px0, std::size_t n, std::uint32_t* out) {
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
inline bool SpriteLanes(const DrawState& d, int px1, int py0, int py1, bool linear) {
    if (!UseAvx2() || !d.fl->separable || d.ztst == 0) return false;
    if (!linear && (!d.zmsk || (d.ate && d.atst != 1))) return false;
    const Footprint fp = FootprintOf(*d.fl, d.fbp, d.fbw, py0, py1, px1);
    const Footprint tp = FootprintOf(*d.tl, d.tbp[0], d.tbw[0], 0, (1 << d.th) - 1, (1 << d.tw) - 1);
    if (!Apart(fp, tp)) return false;
    if (d.ztst == 1 && d.zmsk) return true;
    const Footprint zp = FootprintOf(*d.zl, d.zbp, d.fbw, py0, py1, px1);
    return Apart(fp, zp) && (d.zmsk || Apart(zp, tp));
}

} // namespace
} // namespace platform::hw::gs::detail
