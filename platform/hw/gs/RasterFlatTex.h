// The rasteriser's flat textured sprites: tables of the texture function and
// alpha test by texel byte, and their pixel loops.
#pragma once

#include "platform/hw/gs/RasterSmallIndexed.h"

// Internal to the rasteriser's sources: file-local helpers (each source
// that includes this gets its own copy).
namespace platform::hw::gs::detail {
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
inline const FlatTexTables& FlatTexTablesOf(const DrawState& d, const Frag& f) {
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
[[gnu::target("avx2")]] inline std::size_t SpriteRowCopyAvx2(std::uint8_t* m, const std::uint32_t* colA, std::uint32_t texRow,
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
[[gnu::target("avx2")]] inline std::uint64_t SpritePixelsAvx2(const DrawState& dIn, std::uint8_t* m, const std::uint32_t* fa,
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
inline std::uint64_t SpritePixels(const DrawState& d, std::uint8_t* m, const std::uint32_t* fa, const std::uint32_t* ta,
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

} // namespace
} // namespace platform::hw::gs::detail
