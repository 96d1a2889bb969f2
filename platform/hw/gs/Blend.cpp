// The quick sprite path's whole blocks of a 16-bit frame in 16-bit lanes:
// a block's 256 bytes read and written sixteen pixels at a time, the state
// of the sprite turned into constants before the loop, texels of a 1:1
// copy fetched through offsets worked out once per sprite.
#include "platform/hw/gs/Blend.h"

#include <immintrin.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>

namespace platform::hw::gs::detail {
namespace {

// Where the pixels of a 16 x 8 rectangle lie in a 32-bit layout, from the
// rectangle's first pixel: the same for every such rectangle at a multiple
// of 16 x 8 of a page (`ok`), so a rectangle of texels is its first texel's
// address plus these offsets.
struct Rect32 {
    bool ok = false;
    std::int32_t off[8][16] = {};
};

Rect32 BuildRect32(const Layout& L) {
    Rect32 r;
    r.ok = L.kind == Kind::Bits32 && L.separable && L.pw % 16 == 0 && L.ph % 8 == 0 &&
           L.off.size() >= std::size_t(L.pw) * std::size_t(L.ph);
    for (int ry = 0; r.ok && ry < L.ph; ry += 8)
        for (int rx = 0; r.ok && rx < L.pw; rx += 16) {
            const std::int64_t base = L.off[std::size_t(ry << L.pwShift) | std::size_t(rx)];
            for (int j = 0; j < 8; ++j)
                for (int i = 0; i < 16; ++i) {
                    const std::int64_t o = std::int64_t(L.off[std::size_t((ry + j) << L.pwShift) | std::size_t(rx + i)]) - base;
                    if (rx == 0 && ry == 0) r.off[j][i] = static_cast<std::int32_t>(o);
                    else if (r.off[j][i] != o) r.ok = false;
                }
        }
    return r;
}

const Rect32& Rect32Of(const Layout& L) {
    static const Rect32 ct32 = BuildRect32(LayoutOf(CT32)), ct24 = BuildRect32(LayoutOf(CT24)), none{};
    return &L == &LayoutOf(CT32) ? ct32 : &L == &LayoutOf(CT24) ? ct24 : none;
}

// The sprite's state as vectors and plain values, loaded before the loop
// (stores through the frame's bytes cannot change them).
struct Lanes {
    __m256i fr, fg, fb, fa;  // fragment colour
    __m256i fr2, fg2, fb2;   // fragment colour x 2
    __m256i fa8;             // fragment alpha in every byte
    __m256i fix4, ta0, ta1;  // blend FIX x 4, TEXA's TA0 and TA1
    __m256i keep, put;       // bits of the old pixel kept, bits written
    // CopyDithered16: the texture function's factor x 2 (256 for DECAL),
    // the alpha it adds (HIGHLIGHT) in every byte, the alpha bit.
    __m256i cr2, cg2, cb2, cfa8, cabit;
    int tfx, tcc, ba, bb, bc, bd;
    bool ct24, aem, clampCol, fba;
    // Copy16: the alpha bit is the texel's own (TCC, no FBA, TA1's top bit
    // set and TA0's clear), so a 16-bit texel is its pixel as it is.
    bool asIs;
};

// The same as plain values, made before choosing the instance.
struct Params {
    int fr, fg, fb, fa, fix, ta0, ta1, mask16, tfx, tcc, ba, bb, bc, bd;
    bool ct24, aem, clampCol, fba;
};

[[gnu::target("avx2")]] Lanes LanesOf(const Params& p) {
    Lanes k{};
    k.fr = _mm256_set1_epi16(static_cast<short>(p.fr));
    k.fg = _mm256_set1_epi16(static_cast<short>(p.fg));
    k.fb = _mm256_set1_epi16(static_cast<short>(p.fb));
    k.fa = _mm256_set1_epi16(static_cast<short>(p.fa));
    k.fr2 = _mm256_set1_epi16(static_cast<short>(p.fr * 2));
    k.fg2 = _mm256_set1_epi16(static_cast<short>(p.fg * 2));
    k.fb2 = _mm256_set1_epi16(static_cast<short>(p.fb * 2));
    k.fa8 = _mm256_set1_epi8(static_cast<char>(p.fa));
    k.fix4 = _mm256_set1_epi16(static_cast<short>(p.fix * 4));
    const bool decal = p.tfx == 1;
    k.cr2 = _mm256_set1_epi16(static_cast<short>(decal ? 256 : p.fr * 2));
    k.cg2 = _mm256_set1_epi16(static_cast<short>(decal ? 256 : p.fg * 2));
    k.cb2 = _mm256_set1_epi16(static_cast<short>(decal ? 256 : p.fb * 2));
    k.cfa8 = _mm256_set1_epi8(static_cast<char>(p.tfx >= 2 ? p.fa : 0));
    // The alpha when it is one for every texel: the fragment's, or TA0
    // (24-bit texels without AEM) through the texture function.
    int alpha = p.fa;
    if (p.tcc) {
        const int ta = p.ta0;
        alpha = p.tfx == 0 ? std::min((ta * p.fa) >> 7, 255) : p.tfx == 2 ? std::min(ta + p.fa, 255) : ta;
    }
    k.cabit = _mm256_set1_epi16(static_cast<short>(p.fba || (alpha & 0x80) ? 0x8000 : 0));
    k.ta0 = _mm256_set1_epi16(static_cast<short>(p.ta0));
    k.ta1 = _mm256_set1_epi16(static_cast<short>(p.ta1));
    k.keep = _mm256_set1_epi16(static_cast<short>(p.mask16));
    k.put = _mm256_set1_epi16(static_cast<short>(~p.mask16 & 0xFFFF));
    k.tfx = p.tfx;
    k.tcc = p.tcc;
    k.ba = p.ba;
    k.bb = p.bb;
    k.bc = p.bc;
    k.bd = p.bd;
    k.ct24 = p.ct24;
    k.aem = p.aem;
    k.clampCol = p.clampCol;
    k.fba = p.fba;
    k.asIs = p.tcc && !p.fba && (p.ta1 & 0x80) && !(p.ta0 & 0x80);
    return k;
}

// What the blend leaves of a pixel's colour: the source colour (no blend,
// or one that gives it back), the old pixel's, or the full equation.
constexpr int kBlendSource = 0, kBlendFull = 1, kBlendDest = 2;
// The old colour dithered and clamped with no texture (DestDithered16): an
// instance of its own, so that its loop holds its constants in registers.
constexpr int kBlendDestDithered = 3;
// 32-bit texels by Pairs, no blend, dithered, clamped or wrapping, with an
// alpha bit the same for every pixel (CopyDithered16): instances of their
// own, their steps free of the sprite's other choices.
constexpr int kCopyClamped = 4, kCopyWrapped = 5;
// 16-bit texels through DECAL, no blend or dither (Copy16): the colour
// fields as they are, the alpha bit the texel's (TCC: TA0 or TA1 by its top
// bit), the fragment's or FBA's. Texels by Runs16 (TexKind 2), or half a
// block across in the frame's own arrangement (TexKind 4, HalvesPaired):
// each pixel's the other half of its word in a neighbouring texture block.
constexpr int kCopy16 = 6;

// The blend form of (A - B) x C >> 7 + D (selectors 0 source, 1
// destination, else zero): with A = B or C = FIX = 0 it is D; with
// C = FIX = 128 it is A - B + D exactly (A - B is a whole number of 128ths),
// so A when B = D. Only source and destination results are taken apart.
int BlendFormOf(bool abe, int a, int b, int c, int d, int fix) {
    if (!abe) return kBlendSource;
    int result = -1; // the selector the blend gives back, if any
    if (a == b || (c == 2 && fix == 0)) result = d;
    else if (c == 2 && fix == 128 && b == d) result = a;
    return result == 0 ? kBlendSource : result == 1 ? kBlendDest : kBlendFull;
}

// One blend selector's colour: source, destination or zero.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i Pick(int sel, __m256i cs, __m256i cd) {
    return sel == 0 ? cs : sel == 1 ? cd : _mm256_setzero_si256();
}

// (A - B) x C >> 7 + D on 16-bit lanes, cc4 = C x 4: A - B (-255 to 255)
// times 128 and C x 4 (at most 1020) fit 16 bits, and the high half of
// their product, (A - B) x C x 512 >> 16, is the 32-bit product >> 7.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i Blend(const Lanes& k, __m256i cs, __m256i cd, __m256i cc4) {
    const __m256i diff = _mm256_sub_epi16(Pick(k.ba, cs, cd), Pick(k.bb, cs, cd));
    return _mm256_add_epi16(_mm256_mulhi_epi16(_mm256_slli_epi16(diff, 7), cc4), Pick(k.bd, cs, cd));
}

// Lanes capped at 255, or left as they are.
template <bool Capped> [[gnu::target("avx2"), gnu::always_inline]] inline __m256i Cap255(__m256i x) {
    if constexpr (Capped) return _mm256_min_epi16(x, _mm256_set1_epi16(255));
    else return x;
}

// (t x c) >> 7 of lanes 0-255, capped at 255.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i Mod7(__m256i t, __m256i c) {
    return _mm256_min_epi16(_mm256_srli_epi16(_mm256_mullo_epi16(t, c), 7), _mm256_set1_epi16(255));
}

// (t x c) >> 7 of lanes 0-255 from t, or (Hi) from t << 8 and c x 2.
template <bool Hi>
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i Modulate(__m256i t, __m256i t8, __m256i c, __m256i c2) {
    if constexpr (Hi) return _mm256_mulhi_epu16(t8, c2);
    else return _mm256_srli_epi16(_mm256_mullo_epi16(t, c), 7);
}

// Sixteen pixels: texels (TexKind 1: t0 slots 0-3, 8-11 and t1 4-7, 12-15
// as 32-bit words; 2: t0 the sixteen 16-bit texels; 3: t0 the sixteen
// texels' red | green << 8, t1 their blue | alpha << 8), the old 16-bit
// pixels, dither offsets; the new 16-bit pixels. Bl: the blend's result
// (BlendFormOf).
template <int TexKind, int Bl, bool Dither>
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i Pixels16(const Lanes& k, __m256i t0, __m256i t1, __m256i old,
                                                                    __m256i dv, const std::uint8_t* d8) {
    const __m256i ff = _mm256_set1_epi16(0xFF), zero = _mm256_setzero_si256();
    __m256i r = k.fr, g = k.fg, b = k.fb, a = k.fa;
    constexpr bool Tex = TexKind != 0;
    // Without a blend, HIGHLIGHT's + alpha is added on the packed bytes
    // below (capped there as here: the colours are not negative).
    constexpr bool LateFa = Tex && Bl == kBlendSource;
    if constexpr (Tex) {
        __m256i tr, tg, tb, ta;
        // (t x f) >> 7: for texels whose channels are at hand as t << 8
        // (TexKind 3: red and blue one shift away, green one mask), the
        // high half of t << 8 times f x 2 (exact: both fit 16 bits).
        __m256i tr8 = _mm256_setzero_si256(), tg8 = tr8, tb8 = tr8;
        constexpr auto mod = &Modulate<TexKind == 3>;
        if constexpr (TexKind == 3) {
            tr8 = _mm256_slli_epi16(t0, 8);
            tg8 = _mm256_and_si256(t0, _mm256_set1_epi16(static_cast<short>(0xFF00)));
            tb8 = _mm256_slli_epi16(t1, 8);
            const __m256i ff16 = _mm256_set1_epi16(0xFF);
            tr = _mm256_and_si256(t0, ff16);
            tg = _mm256_srli_epi16(t0, 8);
            tb = _mm256_and_si256(t1, ff16);
            if (k.ct24) {
                ta = k.ta0;
                if (k.aem) ta = _mm256_andnot_si256(_mm256_cmpeq_epi16(_mm256_or_si256(t0, tb), zero), ta);
            } else {
                ta = _mm256_srli_epi16(t1, 8);
            }
        } else if constexpr (TexKind == 2) {
            // As DecodeTexel widens a 16-bit texel: channels << 3, alpha TA1
            // with the top bit, else TA0, or 0 for black under AEM.
            const __m256i c5 = _mm256_set1_epi16(0x1F);
            const __m256i f8 = _mm256_set1_epi16(0xF8);
            tr = _mm256_slli_epi16(_mm256_and_si256(t0, c5), 3);
            tg = _mm256_and_si256(_mm256_srli_epi16(t0, 2), f8);
            tb = _mm256_and_si256(_mm256_srli_epi16(t0, 7), f8);
            const __m256i hi = _mm256_srai_epi16(t0, 15);
            __m256i lo = k.ta0;
            if (k.aem) lo = _mm256_andnot_si256(_mm256_cmpeq_epi16(_mm256_and_si256(t0, _mm256_set1_epi16(0x7FFF)), zero), lo);
            ta = _mm256_blendv_epi8(lo, k.ta1, hi);
        } else {
        // Each half's four words to red and green (then blue and alpha)
        // 16-bit lanes, the halves of t0 and t1 joined: slots 0-3, 4-7 in
        // the low half and 8-11, 12-15 in the high one.
        const __m256i rgPick = _mm256_setr_epi8(0, -1, 4, -1, 8, -1, 12, -1, 1, -1, 5, -1, 9, -1, 13, -1,
                                                0, -1, 4, -1, 8, -1, 12, -1, 1, -1, 5, -1, 9, -1, 13, -1);
        const __m256i rg0 = _mm256_shuffle_epi8(t0, rgPick), rg1 = _mm256_shuffle_epi8(t1, rgPick);
        tr = _mm256_unpacklo_epi64(rg0, rg1);
        tg = _mm256_unpackhi_epi64(rg0, rg1);
        const __m256i baPick = _mm256_add_epi8(rgPick, _mm256_set1_epi16(2));
        const __m256i ba0 = _mm256_shuffle_epi8(t0, baPick), ba1 = _mm256_shuffle_epi8(t1, baPick);
        tb = _mm256_unpacklo_epi64(ba0, ba1);
        if (k.ct24) {
            ta = k.ta0;
            if (k.aem) {
                const __m256i rgb0 = _mm256_and_si256(t0, _mm256_set1_epi32(0xFFFFFF)),
                              rgb1 = _mm256_and_si256(t1, _mm256_set1_epi32(0xFFFFFF));
                const __m256i black = _mm256_packs_epi32(_mm256_cmpeq_epi32(rgb0, zero), _mm256_cmpeq_epi32(rgb1, zero));
                ta = _mm256_andnot_si256(black, ta);
            }
        } else {
            ta = _mm256_unpackhi_epi64(ba0, ba1);
        }
        }
        // Colours capped at 255 (without the blend the byte packing below
        // caps them: they are 0 to 763 here).
        constexpr auto cap = &Cap255<Bl != kBlendSource>;
        switch (k.tfx) {
        case 0:
            r = cap(mod(tr, tr8, k.fr, k.fr2));
            g = cap(mod(tg, tg8, k.fg, k.fg2));
            b = cap(mod(tb, tb8, k.fb, k.fb2));
            if (k.tcc) a = Mod7(ta, k.fa);
            break;
        case 1:
            r = tr; g = tg; b = tb;
            if (k.tcc) a = ta;
            break;
        default: {
            r = mod(tr, tr8, k.fr, k.fr2);
            g = mod(tg, tg8, k.fg, k.fg2);
            b = mod(tb, tb8, k.fb, k.fb2);
            if constexpr (!LateFa) {
                r = cap(_mm256_add_epi16(r, k.fa));
                g = cap(_mm256_add_epi16(g, k.fa));
                b = cap(_mm256_add_epi16(b, k.fa));
            }
            if (k.tcc) a = k.tfx == 2 ? _mm256_min_epi16(_mm256_add_epi16(ta, k.fa), _mm256_set1_epi16(255)) : ta;
            break;
        }
        }
    }
    if constexpr (Bl != kBlendSource) {
        // The old pixel's channels widened as a texel's: << 3.
        const __m256i f8 = _mm256_set1_epi16(0xF8);
        const __m256i dr = _mm256_slli_epi16(_mm256_and_si256(old, _mm256_set1_epi16(0x1F)), 3);
        const __m256i dg = _mm256_and_si256(_mm256_srli_epi16(old, 2), f8);
        const __m256i db = _mm256_and_si256(_mm256_srli_epi16(old, 7), f8);
        if constexpr (Bl == kBlendDest) {
            r = dr; g = dg; b = db;
        } else {
            // C x 4: the source alpha, the old pixel's alpha bit as 128, or FIX.
            const __m256i cc4 = k.bc == 0   ? _mm256_slli_epi16(a, 2)
                                : k.bc == 1 ? _mm256_slli_epi16(_mm256_srli_epi16(old, 15), 9)
                                            : k.fix4;
            r = Blend(k, r, dr, cc4);
            g = Blend(k, g, dg, cc4);
            b = Blend(k, b, db, cc4);
        }
    }
    // Channels 0-255 cut to five bits in place; alpha's top bit (a is
    // 0-255) to bit 15, or FBA's.
    const __m256i abit = k.fba ? _mm256_set1_epi16(-0x8000) : _mm256_slli_epi16(a, 8);
    if constexpr (Bl == kBlendSource) {
        // The colours (0 to 763) capped by packing them to bytes, red and
        // green of a half's eight pixels together, then dithered on bytes:
        // with saturation (clamping) or wrapping (d8: per step, the offsets
        // above 0, below 0 and as they are, in the packed order).
        // HIGHLIGHT's alpha (LateFa) is added with saturation: min(x, 255)
        // + a capped is x + a capped. With clamping it joins the dither's
        // positive offsets (all three added, capped once).
        __m256i rg = _mm256_packus_epi16(r, g), bb = _mm256_packus_epi16(b, b);
        const bool addFa = LateFa && k.tfx >= 2;
        if (Dither && k.clampCol) {
            __m256i up = _mm256_load_si256(reinterpret_cast<const __m256i*>(d8));
            const __m256i down = _mm256_load_si256(reinterpret_cast<const __m256i*>(d8 + 256));
            if (addFa) up = _mm256_adds_epu8(up, k.fa8);
            rg = _mm256_subs_epu8(_mm256_adds_epu8(rg, up), down);
            bb = _mm256_subs_epu8(_mm256_adds_epu8(bb, up), down);
        } else {
            if (addFa) {
                rg = _mm256_adds_epu8(rg, k.fa8);
                bb = _mm256_adds_epu8(bb, k.fa8);
            }
            if constexpr (Dither) {
                const __m256i by = _mm256_load_si256(reinterpret_cast<const __m256i*>(d8 + 512));
                rg = _mm256_add_epi8(rg, by);
                bb = _mm256_add_epi8(bb, by);
            }
        }
        const __m256i rb16 = _mm256_unpacklo_epi8(rg, bb), g16 = _mm256_unpackhi_epi8(rg, zero);
        return _mm256_or_si256(
            _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi16(rb16, 3), _mm256_set1_epi16(0x1F)),
                            _mm256_and_si256(_mm256_srli_epi16(rb16, 1), _mm256_set1_epi16(0x7C00))),
            _mm256_or_si256(_mm256_and_si256(_mm256_slli_epi16(g16, 2), _mm256_set1_epi16(0x3E0)),
                            _mm256_and_si256(abit, _mm256_set1_epi16(-0x8000))));
    }
    if constexpr (Dither) {
        r = _mm256_add_epi16(r, dv); g = _mm256_add_epi16(g, dv); b = _mm256_add_epi16(b, dv);
    }
    if (k.clampCol) {
        r = _mm256_max_epi16(_mm256_min_epi16(r, ff), zero);
        g = _mm256_max_epi16(_mm256_min_epi16(g, ff), zero);
        b = _mm256_max_epi16(_mm256_min_epi16(b, ff), zero);
    } else {
        r = _mm256_and_si256(r, ff); g = _mm256_and_si256(g, ff); b = _mm256_and_si256(b, ff);
    }
    return _mm256_or_si256(
        _mm256_or_si256(_mm256_srli_epi16(r, 3), _mm256_and_si256(_mm256_slli_epi16(g, 2), _mm256_set1_epi16(0x3E0))),
        _mm256_or_si256(_mm256_and_si256(_mm256_slli_epi16(b, 7), _mm256_set1_epi16(0x7C00)),
                        _mm256_and_si256(abit, _mm256_set1_epi16(-0x8000))));
}

// Sixteen pixels of 32-bit texels (t0 red | green << 8, t1 blue | alpha
// << 8) through the texture function, no blend, dithered (d8 as for
// Pixels16), clamped or wrapping; the alpha bit k.cabit. As Pixels16 with
// the function's choices turned into factors: (t x f) >> 7 is the high
// half of (t << 8) x 2f (DECAL: f x 2 = 256), HIGHLIGHT's alpha added on
// the packed bytes with saturation (0 for the other functions).
template <bool Clamp>
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i CopyDithered16(const Lanes& k, __m256i t0, __m256i t1,
                                                                          const std::uint8_t* d8) {
    const __m256i r = _mm256_mulhi_epu16(_mm256_slli_epi16(t0, 8), k.cr2);
    const __m256i g = _mm256_mulhi_epu16(_mm256_and_si256(t0, _mm256_set1_epi16(static_cast<short>(0xFF00))), k.cg2);
    const __m256i b = _mm256_mulhi_epu16(_mm256_slli_epi16(t1, 8), k.cb2);
    __m256i rg = _mm256_packus_epi16(r, g), bb = _mm256_packus_epi16(b, b);
    if constexpr (Clamp) {
        const __m256i up = _mm256_adds_epu8(_mm256_load_si256(reinterpret_cast<const __m256i*>(d8)), k.cfa8),
                      down = _mm256_load_si256(reinterpret_cast<const __m256i*>(d8 + 256));
        rg = _mm256_subs_epu8(_mm256_adds_epu8(rg, up), down);
        bb = _mm256_subs_epu8(_mm256_adds_epu8(bb, up), down);
    } else {
        const __m256i by = _mm256_load_si256(reinterpret_cast<const __m256i*>(d8 + 512));
        rg = _mm256_add_epi8(_mm256_adds_epu8(rg, k.cfa8), by);
        bb = _mm256_add_epi8(_mm256_adds_epu8(bb, k.cfa8), by);
    }
    const __m256i rb16 = _mm256_unpacklo_epi8(rg, bb), g16 = _mm256_unpackhi_epi8(rg, _mm256_setzero_si256());
    return _mm256_or_si256(
        _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi16(rb16, 3), _mm256_set1_epi16(0x1F)),
                        _mm256_and_si256(_mm256_srli_epi16(rb16, 1), _mm256_set1_epi16(0x7C00))),
        _mm256_or_si256(_mm256_and_si256(_mm256_slli_epi16(g16, 2), _mm256_set1_epi16(0x3E0)), k.cabit));
}

// Sixteen 16-bit texels `t` through DECAL without blend or dither: each
// colour field widened (<< 3) and cut back (>> 3) is itself, so only the
// alpha bit is made as Pixels16 makes it (none where it is the texel's own).
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i Copy16(const Lanes& k, __m256i t) {
    if (k.asIs) return t;
    const __m256i top = _mm256_set1_epi16(-0x8000);
    __m256i abit;
    if (k.fba) {
        abit = top;
    } else if (!k.tcc) {
        abit = _mm256_and_si256(_mm256_slli_epi16(k.fa, 8), top);
    } else {
        __m256i lo = _mm256_and_si256(_mm256_slli_epi16(k.ta0, 8), top);
        if (k.aem)
            lo = _mm256_andnot_si256(
                _mm256_cmpeq_epi16(_mm256_and_si256(t, _mm256_set1_epi16(0x7FFF)), _mm256_setzero_si256()), lo);
        abit = _mm256_blendv_epi8(lo, _mm256_and_si256(_mm256_slli_epi16(k.ta1, 8), top), _mm256_srai_epi16(t, 15));
    }
    return _mm256_or_si256(_mm256_and_si256(t, _mm256_set1_epi16(0x7FFF)), abit);
}

// Sixteen untextured pixels whose blend gives back the old colour, dithered
// and clamped: a channel v << 3 plus a dither offset d (-4 to 3), clamped
// and cut to five bits, is v - 1 where d < 0 and v > 0, else v. Each
// field's "not zero" is the carry out of adding 31 to it (the red and blue
// fields together, green apart), moved down to the field's lowest bit;
// `borrow` has those lowest bits (0x0421) where d < 0. The alpha bit is
// the fragment's (or FBA's).
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i DestDithered16(__m256i old, __m256i borrow, __m256i abit) {
    const __m256i rb = _mm256_and_si256(old, _mm256_set1_epi16(0x7C1F)),
                  g = _mm256_and_si256(old, _mm256_set1_epi16(0x03E0));
    const __m256i carries = _mm256_or_si256(
        _mm256_and_si256(_mm256_add_epi16(rb, _mm256_set1_epi16(0x7C1F)), _mm256_set1_epi16(static_cast<short>(0x8020))),
        _mm256_and_si256(_mm256_add_epi16(g, _mm256_set1_epi16(0x03E0)), _mm256_set1_epi16(0x0400)));
    const __m256i colour =
        _mm256_and_si256(_mm256_sub_epi16(old, _mm256_and_si256(_mm256_srli_epi16(carries, 5), borrow)),
                         _mm256_set1_epi16(0x7FFF));
    return _mm256_or_si256(colour, abit);
}

// Where a step's sixteen texels lie when they come from two runs of eight
// words: the runs' offsets from the rectangle's first texel, and for each
// of the two halves (slots 0-3 and 8-11, then 4-7 and 12-15) the word of
// the run and whether it is the second run.
struct Runs {
    bool ok = false;
    std::int32_t span = 0; // bytes from the first texel the runs reach
    std::int32_t first[8] = {}, second[8] = {};
    alignas(32) std::int32_t word[8][16] = {}, inSecond[8][16] = {};
};

Runs RunsOf(const std::int32_t* texOff) {
    Runs r;
    r.ok = true;
    for (int s = 0; s < 8 && r.ok; ++s) {
        const std::int32_t* o = texOff + 16 * s;
        std::int32_t a = o[0] & ~31, b = a;
        for (int q = 0; q < 16; ++q) {
            const std::int32_t c = o[q] & ~31;
            if (c != a && b == a) b = c;
            if ((c != a && c != b) || (o[q] & 3) != 0 || o[q] < 0) r.ok = false;
        }
        r.first[s] = a;
        r.second[s] = b;
        r.span = std::max({r.span, a + 32, b + 32});
        for (int q = 0; q < 16; ++q) {
            const bool second = (o[q] & ~31) != a;
            r.word[s][q] = (o[q] - (second ? b : a)) / 4;
            r.inSecond[s][q] = second ? -1 : 0;
        }
    }
    return r;
}

// Where a step's sixteen 16-bit texels lie: two runs of 32 bytes (each in
// the first or second texture block of the step's block, at a byte offset
// in it) and byte shuffles picking the texels from the runs: from each
// run's own 16-byte half and from its other half (swapped).
struct Runs16 {
    std::uint8_t block[8][2] = {};
    std::int32_t at[8][2] = {};
    alignas(32) std::uint8_t pick[8][4][32] = {}; // run 0 own, run 0 swapped, run 1 own, run 1 swapped
};

// Where a step's sixteen 32-bit texels lie when they come from two runs of
// eight words and every pixel's texel is in the same 16-byte half of its
// run as the pixel in the step (the frame's 16-bit columns over a 32-bit
// texture's, moved by whole blocks): the runs' offsets from the
// rectangle's first texel, and byte shuffles putting each texel's red and
// green (blue and alpha) bytes in its pixel's 16-bit lane, from the first
// run and from the second (zero lanes where the other run has it).
struct Pairs {
    bool ok = false;
    std::int32_t first[8] = {}, second[8] = {};
    alignas(32) std::uint8_t pick[8][4][32] = {}; // RG from run 0, RG from run 1, BA from run 0, BA from run 1
};

// Pairs from a step's texel offsets in slot order (each texel's offset from
// the rectangle's first one).
Pairs PairsOf(const std::int32_t (*nat)[16]) {
    Pairs r;
    for (int s = 0; s < 8; ++s) {
        const std::int32_t* o = nat[s];
        std::int32_t a = o[0] & ~31, b = a;
        for (int q = 0; q < 16; ++q) {
            const std::int32_t c = o[q] & ~31;
            if (c != a && b == a) b = c;
            if ((c != a && c != b) || (o[q] & 3) != 0 || o[q] < 0) return r;
        }
        r.first[s] = a;
        r.second[s] = b;
        for (int u = 0; u < 4; ++u)
            for (int pb = 0; pb < 32; ++pb) r.pick[s][u][pb] = 0x80;
        for (int q = 0; q < 16; ++q) {
            const int run = (o[q] & ~31) == a ? 0 : 1, word = (o[q] & 31) / 4;
            if ((word >= 4) != (q >= 8)) return r; // across the 16-byte halves
            for (int h = 0; h < 2; ++h) {
                r.pick[s][run][(2 * q + h)] = static_cast<std::uint8_t>(4 * (word & 3) + h);
                r.pick[s][2 + run][(2 * q + h)] = static_cast<std::uint8_t>(4 * (word & 3) + 2 + h);
            }
        }
    }
    r.ok = true;
    return r;
}

// The columns of a block drawn: a 16-bit lane mask a slot (-1 drawn).
// `low`, `high`: whether it draws any of columns 0-7, 8-15.
struct Window {
    alignas(32) std::int16_t on[128];
    bool low = false, high = false;
};

Window WindowOf(const std::int32_t* slotX, int lo, int hi) {
    Window w;
    for (int k = 0; k < 128; ++k) w.on[k] = static_cast<std::int16_t>(slotX[k] >= lo && slotX[k] <= hi ? -1 : 0);
    w.low = lo <= 7;
    w.high = hi >= 8;
    return w;
}

// Whether a 16-bit frame's blocks and its 16-bit texture's hold columns c
// and c + 8 of a row in the low and high halves of one word, in the same
// places: then texels half a block across (Blocks' TexKind 4) are their
// pixels' words' other halves, in the texture blocks before and after.
bool HalvesPaired(const std::int32_t* slotX, const std::int32_t* slotY, const std::int32_t* tsx,
                  const std::int32_t* tsy) {
    for (int k = 0; k < 128; k += 2)
        if (slotX[k] > 7 || slotX[k + 1] != slotX[k] + 8 || slotY[k + 1] != slotY[k] || tsx[k] != slotX[k] ||
            tsy[k] != slotY[k] || tsx[k + 1] != slotX[k + 1] || tsy[k + 1] != slotY[k + 1])
            return false;
    return true;
}

// What a block row of the sprite needs beside the frame: texels' first
// addresses by column parts of the texture.
struct Texels {
    int kind = 0;          // 0 none, 1 32-bit by Runs, 2 32-bit gathered, 3 16-bit by Runs16, 4 32-bit by Pairs
    int dx = 0, dy = 0;    // texel = pixel + (dx, dy)
    const std::int32_t* texOff = nullptr;
    const Runs* runs = nullptr;
    const Runs16* runs16 = nullptr;
    const Pairs* pairs = nullptr;
};

template <int TexKind, int Bl, bool Dither>
[[gnu::target("avx2")]] void Blocks(const Params& p, std::uint8_t* m, const DrawState& d, const std::int16_t* dith,
                                    const Texels& tx, const Window* first, const Window* last, int bx0, int bx1,
                                    int by0, int by1) {
    const Lanes k = LanesOf(p);
    // No blend: the old pixels are read only for masks and partial blocks.
    constexpr bool IsSource = Bl == kBlendSource || Bl == kCopyClamped || Bl == kCopyWrapped || Bl == kCopy16;
    // Held apart from the tables they point to: the stores below could
    // otherwise make every step load the pointer again.
    const Pairs* const pairs = tx.pairs;
    const Layout& fl = *d.fl;
    const Layout* const tl = d.tl;
    const std::uint32_t fbp = d.fbp, fbw = d.fbw, tbp = d.tbp[0], tbw = d.tbw[0];
    const int dx = tx.dx, dy = tx.dy;
    const bool gathered = tx.kind == 2;
    const __m256i vmask = _mm256_set1_epi32(static_cast<int>(kVramBytes - 1));
    const __m256i ones = _mm256_set1_epi32(-1);
    // DestDithered16's alpha bit: the fragment's or FBA's.
    const __m256i destAbit = k.fba ? _mm256_set1_epi16(-0x8000)
                                   : _mm256_and_si256(_mm256_slli_epi16(k.fa, 8), _mm256_set1_epi16(-0x8000));
    for (int by = by0; by < by1; ++by) {
        const int y = by * 8;
        const RowCursor fc(fl, fbp, fbw, y);
        std::uint32_t texRow = 0;
        const std::uint32_t* texCol = nullptr;
        if constexpr (TexKind != 0) {
            const RowCursor tc(*tl, tbp, tbw, y + dy);
            texRow = tc.rowBase;
            texCol = tc.colPart;
        }
        for (int bx = bx0; bx < bx1; ++bx) {
            const int x = bx * 16;
            std::uint8_t* const blk = m + ((fc.rowBase + fc.colPart[std::uint32_t(x) & 2047]) & (kVramBytes - 1));
            const Window* const win = bx == bx0 ? first : bx == bx1 - 1 ? last : nullptr;
            const bool whole = !win && p.mask16 == 0; // every bit of the block's pixels written
            __m256i base = _mm256_setzero_si256();
            std::uint32_t at0 = 0, at1 = 0;
            bool byRuns = false, lowOn = true, highOn = true;
            if constexpr (TexKind == 1) {
                at0 = (texRow + texCol[std::uint32_t(x + dx) & 2047]) & (kVramBytes - 1);
                base = _mm256_set1_epi32(static_cast<int>(at0));
                byRuns = !gathered && at0 + std::uint32_t(tx.runs->span) <= kVramBytes;
            } else if constexpr (TexKind == 3) {
                at0 = texRow + texCol[std::uint32_t(x + dx) & 2047];
            } else if constexpr (TexKind == 2) {
                // The two texture blocks the block's texel columns reach.
                const std::uint32_t c0 = std::uint32_t(x + dx) & ~15u;
                at0 = (texRow + texCol[c0 & 2047]) & (kVramBytes - 1);
                at1 = (texRow + texCol[(c0 + 16) & 2047]) & (kVramBytes - 1);
            } else if constexpr (TexKind == 4) {
                // Columns 0-7 take the high halves of the texture block
                // before, 8-15 the low halves of the one after (read only
                // where the block draws such columns).
                at0 = (texRow + texCol[std::uint32_t(x + dx - 8) & 2047]) & (kVramBytes - 1);
                at1 = (texRow + texCol[std::uint32_t(x + dx + 8) & 2047]) & (kVramBytes - 1);
                lowOn = !win || win->low;
                highOn = !win || win->high;
            }
            // The next block's pixels and texels: blocks side by side do not
            // follow each other in memory, so the processor does not fetch
            // them ahead by itself.
            if (bx + 1 < bx1) {
                const std::uint8_t* const nf =
                    m + ((fc.rowBase + fc.colPart[std::uint32_t(x + 16) & 2047]) & (kVramBytes - 1));
                for (int c = 0; c < 256; c += 64) _mm_prefetch(reinterpret_cast<const char*>(nf + c), _MM_HINT_T0);
                if constexpr (TexKind != 0) {
                    constexpr bool OneBlock = TexKind == 2 || TexKind == 4;
                    const std::uint32_t c0 =
                        std::uint32_t(x + 16 + dx + (TexKind == 4 ? 8 : 0)) & (OneBlock ? ~15u : ~0u);
                    const std::uint8_t* const nt = m + ((texRow + texCol[c0 & 2047]) & (kVramBytes - 1));
                    for (int c = 0; c < (OneBlock ? 256 : 512); c += 64)
                        _mm_prefetch(reinterpret_cast<const char*>(nt + c), _MM_HINT_T0);
                }
            }
            for (int s = 0; s < 8; ++s) {
                __m256i* const atp = reinterpret_cast<__m256i*>(blk + 32 * s);
                // The old pixels: read where the blend or the masks need them.
                const __m256i old =
                    !IsSource || !whole ? _mm256_loadu_si256(atp) : _mm256_setzero_si256();
                __m256i t0 = _mm256_setzero_si256(), t1 = _mm256_setzero_si256();
                if constexpr (TexKind == 1) {
                    if (byRuns) {
                        // Two loads of eight words and a pick from them.
                        const Runs& runs = *tx.runs;
                        const __m256i ra = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(m + at0 + runs.first[s]));
                        const __m256i rb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(m + at0 + runs.second[s]));
                        const __m256i w0 = _mm256_load_si256(reinterpret_cast<const __m256i*>(runs.word[s]));
                        const __m256i w1 = _mm256_load_si256(reinterpret_cast<const __m256i*>(runs.word[s] + 8));
                        t0 = _mm256_blendv_epi8(_mm256_permutevar8x32_epi32(ra, w0), _mm256_permutevar8x32_epi32(rb, w0),
                                                _mm256_load_si256(reinterpret_cast<const __m256i*>(runs.inSecond[s])));
                        t1 = _mm256_blendv_epi8(_mm256_permutevar8x32_epi32(ra, w1), _mm256_permutevar8x32_epi32(rb, w1),
                                                _mm256_load_si256(reinterpret_cast<const __m256i*>(runs.inSecond[s] + 8)));
                    } else {
                        const __m256i o0 = _mm256_load_si256(reinterpret_cast<const __m256i*>(tx.texOff + 16 * s));
                        const __m256i o1 = _mm256_load_si256(reinterpret_cast<const __m256i*>(tx.texOff + 16 * s + 8));
                        const int* const mi = reinterpret_cast<const int*>(m);
                        t0 = _mm256_i32gather_epi32(mi, _mm256_and_si256(_mm256_add_epi32(base, o0), vmask), 1);
                        t1 = _mm256_i32gather_epi32(mi, _mm256_and_si256(_mm256_add_epi32(base, o1), vmask), 1);
                    }
                } else if constexpr (TexKind == 3) {
                    // Two runs (32 bytes at a multiple of 32: wrapping at the
                    // end of memory keeps them whole), their bytes moved
                    // within halves.
                    const Pairs& pr = *pairs;
                    const __m256i ra = _mm256_loadu_si256(
                        reinterpret_cast<const __m256i*>(m + ((at0 + std::uint32_t(pr.first[s])) & (kVramBytes - 1))));
                    const __m256i rb = _mm256_loadu_si256(
                        reinterpret_cast<const __m256i*>(m + ((at0 + std::uint32_t(pr.second[s])) & (kVramBytes - 1))));
                    const __m256i* const pk = reinterpret_cast<const __m256i*>(pr.pick[s]);
                    t0 = _mm256_or_si256(_mm256_shuffle_epi8(ra, _mm256_load_si256(pk)),
                                         _mm256_shuffle_epi8(rb, _mm256_load_si256(pk + 1)));
                    t1 = _mm256_or_si256(_mm256_shuffle_epi8(ra, _mm256_load_si256(pk + 2)),
                                         _mm256_shuffle_epi8(rb, _mm256_load_si256(pk + 3)));
                } else if constexpr (TexKind == 4) {
                    const __m256i lo = lowOn ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(m + at0 + 32 * s))
                                             : _mm256_setzero_si256();
                    const __m256i hi = highOn ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(m + at1 + 32 * s))
                                              : _mm256_setzero_si256();
                    t0 = _mm256_or_si256(_mm256_srli_epi32(lo, 16), _mm256_slli_epi32(hi, 16));
                } else if constexpr (TexKind == 2) {
                    const Runs16& r = *tx.runs16;
                    const __m256i ra = _mm256_loadu_si256(
                        reinterpret_cast<const __m256i*>(m + (r.block[s][0] ? at1 : at0) + r.at[s][0]));
                    const __m256i rb = _mm256_loadu_si256(
                        reinterpret_cast<const __m256i*>(m + (r.block[s][1] ? at1 : at0) + r.at[s][1]));
                    const __m256i* const pk = reinterpret_cast<const __m256i*>(r.pick[s]);
                    t0 = _mm256_or_si256(
                        _mm256_or_si256(_mm256_shuffle_epi8(ra, _mm256_load_si256(pk)),
                                        _mm256_shuffle_epi8(_mm256_permute2x128_si256(ra, ra, 1), _mm256_load_si256(pk + 1))),
                        _mm256_or_si256(_mm256_shuffle_epi8(rb, _mm256_load_si256(pk + 2)),
                                        _mm256_shuffle_epi8(_mm256_permute2x128_si256(rb, rb, 1), _mm256_load_si256(pk + 3))));
                }
                __m256i dv = _mm256_setzero_si256();
                if constexpr (Dither) dv = _mm256_load_si256(reinterpret_cast<const __m256i*>(dith + 16 * s));
                __m256i v;
                if constexpr (Bl == kCopy16)
                    v = Copy16(k, t0);
                else if constexpr (Bl == kCopyClamped || Bl == kCopyWrapped)
                    v = CopyDithered16<Bl == kCopyClamped>(k, t0, t1, reinterpret_cast<const std::uint8_t*>(dith + 256) + 32 * s);
                else if constexpr (Bl == kBlendDestDithered)
                    v = DestDithered16(old, _mm256_load_si256(reinterpret_cast<const __m256i*>(dith + 128 + 16 * s)),
                                       destAbit);
                else
                    v = Pixels16<TexKind, Bl, Dither>(k, t0, t1, old, dv,
                                                      reinterpret_cast<const std::uint8_t*>(dith + 256) + 32 * s);
                if (!whole && p.mask16 == 0) {
                    // Every bit of the window's pixels written.
                    v = _mm256_blendv_epi8(old, v, _mm256_load_si256(reinterpret_cast<const __m256i*>(win->on + 16 * s)));
                } else if (!whole) {
                    // The new bits where `put` has them, the old ones where `keep` has.
                    __m256i keep = k.keep, put = k.put;
                    if (win) {
                        const __m256i on = _mm256_load_si256(reinterpret_cast<const __m256i*>(win->on + 16 * s));
                        put = _mm256_and_si256(put, on);
                        keep = _mm256_or_si256(keep, _mm256_xor_si256(on, ones));
                    }
                    v = _mm256_or_si256(_mm256_and_si256(v, put), _mm256_and_si256(old, keep));
                }
                _mm256_storeu_si256(atp, v);
            }
        }
    }
}

// Runs16 of a sprite whose texel columns are its pixel columns moved by dx
// (a multiple of 8) on a 16-bit texture of slot map tsx, tsy; false when a
// step needs more than two runs.
bool Runs16Of(const std::int32_t* slotX, const std::int32_t* slotY, const std::int32_t* tsx, const std::int32_t* tsy,
              int dx, Runs16& r) {
    int inv[8][16];
    for (int k = 0; k < 128; ++k) inv[tsy[k] & 7][tsx[k] & 15] = k;
    const int shift = dx & 15; // 0 or 8
    for (int s = 0; s < 8; ++s) {
        int runs = 0;
        int rb[2] = {0, 0}, ra[2] = {0, 0};
        std::uint8_t src[16][2];
        for (int q = 0; q < 16; ++q) {
            const int slot = 16 * s + q, c = slotX[slot] + shift;
            const int blockSel = c >> 4, byte = 2 * inv[slotY[slot]][c & 15];
            const int run = byte & ~31;
            int which = -1;
            for (int u = 0; u < runs; ++u)
                if (rb[u] == blockSel && ra[u] == run) which = u;
            if (which < 0) {
                if (runs == 2) return false;
                rb[runs] = blockSel;
                ra[runs] = run;
                which = runs++;
            }
            src[q][0] = static_cast<std::uint8_t>(which);
            src[q][1] = static_cast<std::uint8_t>(byte & 31);
        }
        if (runs == 1) {
            rb[1] = rb[0];
            ra[1] = ra[0];
        }
        for (int u = 0; u < 2; ++u) {
            r.block[s][u] = static_cast<std::uint8_t>(rb[u]);
            r.at[s][u] = ra[u];
        }
        for (int q4 = 0; q4 < 4; ++q4)
            for (int pb = 0; pb < 32; ++pb) r.pick[s][q4][pb] = 0x80;
        for (int q = 0; q < 16; ++q)
            for (int h = 0; h < 2; ++h) {
                const int pb = 2 * q + h, sb = src[q][1] + h, run = src[q][0];
                const bool same = (pb >> 4) == (sb >> 4);
                r.pick[s][2 * run + (same ? 0 : 1)][pb] = static_cast<std::uint8_t>(sb & 15);
            }
    }
    return true;
}

} // namespace

// What Blocks16Prepare works out for a sprite's whole blocks: the
// instance, its constants, the texels' offsets and the dither offsets (held
// here when the plan is shared, else in the preparing thread's tables).
struct Blocks16Plan::Impl {
    using Fn = void (*)(const Params&, std::uint8_t*, const DrawState&, const std::int16_t*, const Texels&,
                        const Window*, const Window*, int, int, int, int);
    Fn fn = nullptr;
    Params p{};
    Texels tx;
    const std::int16_t* dith = nullptr;
    bool firstWhole = true, lastWhole = true;
    int bx0 = 0, bx1 = 0;
    Window first, last;
    alignas(32) std::int32_t texOff[128];
    Runs runs;
    Runs16 runs16;
    // Copies of the thread's tables for a shared plan.
    Pairs pairs;
    alignas(32) std::int16_t dithCopy[256 + 384];
};

Blocks16Plan::Blocks16Plan() = default;
Blocks16Plan::~Blocks16Plan() = default;
Blocks16Plan::Blocks16Plan(Blocks16Plan&&) noexcept = default;
Blocks16Plan& Blocks16Plan::operator=(Blocks16Plan&&) noexcept = default;

bool Blocks16Prepare(const DrawState& d, const std::int32_t* slotX, const std::int32_t* slotY,
                     const std::int32_t* texSlotX, const std::int32_t* texSlotY, int px0, int px1, int by0, int by1,
                     int py0, const int* cols, const int* rows, const Frag& f, std::uint32_t mask16, bool shared,
                     Blocks16Plan& plan) {
    plan.ok = false;
    if (!UseAvx2() || d.pabe || px0 > px1 || by0 >= by1 || px0 < 0 || px1 > 2047) return false;
    if (!plan.impl) plan.impl = std::make_unique<Blocks16Plan::Impl>();
    Blocks16Plan::Impl& pl = *plan.impl;
    Texels& tx = pl.tx;
    tx = Texels{};
    if (d.tme) {
        const bool t32 = d.tpsm == CT32 || d.tpsm == CT24, t16 = d.tpsm == CT16 || d.tpsm == CT16S;
        if ((!t32 && !t16) || !d.tl->separable) return false;
        // Texels must be the pixels' positions moved by whole blocks (32-bit
        // textures: whole 16 x 8 rectangles; 16-bit: half blocks across).
        const int n = px1 - px0 + 1, j0 = by0 * 8 - py0, j1 = by1 * 8 - py0;
        tx.dx = cols[0] - px0;
        tx.dy = rows[j0] - (py0 + j0);
        if ((tx.dy & 7) != 0 || (tx.dx & (t32 ? 15 : 7)) != 0) return false;
        for (int i = 0; i < n; ++i)
            if (cols[i] != px0 + i + tx.dx || cols[i] < 0 || cols[i] > 2047 - 16) return false;
        for (int j = j0; j < j1; ++j)
            if (rows[j] != py0 + j + tx.dy) return false;
        if (t32) {
            const Rect32& rect = Rect32Of(*d.tl);
            if (!rect.ok) return false;
            // Sixteen texels a step by byte shuffles where each lies in its
            // pixel's half of the step; else by word permutes or gathers.
            // The shuffles depend only on the two layouts' slot maps: each
            // thread keeps the last ones made.
            struct PairsMemo {
                const std::int32_t* slotX = nullptr;
                const std::int32_t* slotY = nullptr;
                const Rect32* rect = nullptr;
                Pairs pairs;
            };
            thread_local PairsMemo memo;
            if (memo.slotX != slotX || memo.slotY != slotY || memo.rect != &rect) {
                std::int32_t nat[8][16];
                for (int s = 0; s < 128; ++s) nat[s / 16][s % 16] = rect.off[slotY[s]][slotX[s]];
                memo.pairs = PairsOf(nat);
                memo.slotX = slotX;
                memo.slotY = slotY;
                memo.rect = &rect;
            }
            if (memo.pairs.ok) {
                tx.kind = 4;
                if (shared) {
                    pl.pairs = memo.pairs;
                    tx.pairs = &pl.pairs;
                } else {
                    tx.pairs = &memo.pairs;
                }
            } else {
                // Slot order of the two gathers a step: 0-3 and 8-11, then
                // 4-7 and 12-15 (the packs' order).
                for (int s = 0; s < 8; ++s)
                    for (int q = 0; q < 16; ++q) {
                        const int slot = 16 * s + (q < 8 ? (q & 3) | ((q & 4) << 1) : ((q & 3) | 4 | ((q & 4) << 1)));
                        pl.texOff[16 * s + q] = rect.off[slotY[slot]][slotX[slot]];
                    }
                pl.runs = RunsOf(pl.texOff);
                tx.kind = pl.runs.ok ? 1 : 2;
                tx.texOff = pl.texOff;
                tx.runs = &pl.runs;
            }
        } else {
            if (!texSlotX || !texSlotY || !Runs16Of(slotX, slotY, texSlotX, texSlotY, tx.dx, pl.runs16)) return false;
            tx.kind = 3;
            tx.runs16 = &pl.runs16;
        }
    }
    // Each slot's dither offset, then the fields' lowest bits where it is
    // negative (DestDithered16), then as bytes in the order Pixels16 packs
    // red and green (a half's eight pixels twice): the offsets above 0,
    // below 0, and as they are.
    // They depend only on the frame's slot maps and the dither matrix: each
    // thread keeps the last ones made.
    struct DitherMemo {
        const std::int32_t* slotX = nullptr;
        const std::int32_t* slotY = nullptr;
        int dm[4][4] = {};
        bool dither = false;
        alignas(32) std::int16_t dith[256 + 384];
    };
    thread_local DitherMemo dmemo;
    if (dmemo.slotX != slotX || dmemo.slotY != slotY || dmemo.dither != d.dither ||
        std::memcmp(dmemo.dm, d.dm, sizeof dmemo.dm) != 0) {
        std::int16_t* const dt = dmemo.dith;
        auto* const d8 = reinterpret_cast<std::uint8_t*>(dt + 256);
        for (int s = 0; s < 128; ++s) {
            dt[s] = static_cast<std::int16_t>(d.dither ? d.dm[slotY[s] & 3][slotX[s] & 3] : 0);
            dt[128 + s] = static_cast<std::int16_t>(dt[s] < 0 ? 0x0421 : 0);
        }
        for (int b = 0; b < 256; ++b) {
            const int dv = dt[16 * (b / 32) + 8 * ((b / 16) & 1) + (b & 7)];
            d8[b] = static_cast<std::uint8_t>(std::max(dv, 0));
            d8[256 + b] = static_cast<std::uint8_t>(std::max(-dv, 0));
            d8[512 + b] = static_cast<std::uint8_t>(dv & 0xFF);
        }
        dmemo.slotX = slotX;
        dmemo.slotY = slotY;
        std::memcpy(dmemo.dm, d.dm, sizeof dmemo.dm);
        dmemo.dither = d.dither;
    }
    if (shared) std::memcpy(pl.dithCopy, dmemo.dith, sizeof pl.dithCopy);
    pl.dith = shared ? pl.dithCopy : dmemo.dith;
    // Columns of the first and last blocks drawn.
    const int bx0 = px0 / 16, bx1 = px1 / 16 + 1;
    pl.bx0 = bx0;
    pl.bx1 = bx1;
    pl.firstWhole = px0 == bx0 * 16 && (bx0 != bx1 - 1 || px1 == bx0 * 16 + 15);
    pl.lastWhole = px1 == (bx1 - 1) * 16 + 15;
    if (!pl.firstWhole) pl.first = WindowOf(slotX, px0 - bx0 * 16, bx0 == bx1 - 1 ? px1 - bx0 * 16 : 15);
    if (!pl.lastWhole) pl.last = WindowOf(slotX, 0, px1 - (bx1 - 1) * 16);
    pl.p = Params{f.r, f.g, f.b, f.a, d.fix, d.ta0, d.ta1, static_cast<int>(mask16 & 0xFFFF), d.tfx, d.tcc, d.ba, d.bb,
                  d.bc, d.bd, d.tpsm == CT24, d.aem, d.clampCol, d.fba};
    using Fn = Blocks16Plan::Impl::Fn;
    // By texels (none, 32-bit, 16-bit, 32-bit by Pairs), blend form, dither.
#define BLOCKS_FORMS(T)                                                                                             \
    {{&Blocks<T, kBlendSource, false>, &Blocks<T, kBlendSource, true>},                                            \
     {&Blocks<T, kBlendFull, false>, &Blocks<T, kBlendFull, true>},                                                \
     {&Blocks<T, kBlendDest, false>, &Blocks<T, kBlendDest, true>}}
    static constexpr Fn kFns[4][3][2] = {BLOCKS_FORMS(0), BLOCKS_FORMS(1), BLOCKS_FORMS(2), BLOCKS_FORMS(3)};
#undef BLOCKS_FORMS
    const int kind = tx.kind == 0 ? 0 : tx.kind == 3 ? 2 : tx.kind == 4 ? 3 : 1;
    const int form = BlendFormOf(d.abe, d.ba, d.bb, d.bc, d.bd, d.fix);
    // Instances of their own for the passes of the frame's post-effect (a
    // dithered copy through the texture function, the old colour dithered
    // and clamped, 16-bit texels moved as they are).
    const bool oneAlpha = d.fba || !d.tcc || (d.tpsm == CT24 && !d.aem);
    pl.fn = kind == 0 && form == kBlendDest && d.dither && d.clampCol ? &Blocks<0, kBlendDestDithered, true>
            : kind == 2 && form == kBlendSource && !d.dither && d.tfx == 1
                ? ((tx.dx & 15) == 8 && HalvesPaired(slotX, slotY, texSlotX, texSlotY) ? &Blocks<4, kCopy16, false>
                                                                                      : &Blocks<2, kCopy16, false>)
            : tx.kind == 4 && form == kBlendSource && d.dither && oneAlpha
                ? (d.clampCol ? &Blocks<3, kCopyClamped, true> : &Blocks<3, kCopyWrapped, true>)
                : kFns[kind][form][d.dither ? 1 : 0];
    plan.ok = true;
    return true;
}

void Blocks16Draw(const Blocks16Plan& plan, const DrawState& d, std::uint8_t* m, int by0, int by1) {
    if (!plan.ok || by0 >= by1) return;
    const Blocks16Plan::Impl& pl = *plan.impl;
    pl.fn(pl.p, m, d, pl.dith, pl.tx, pl.firstWhole ? nullptr : &pl.first, pl.lastWhole ? nullptr : &pl.last, pl.bx0,
          pl.bx1, by0, by1);
}

} // namespace platform::hw::gs::detail

namespace platform::hw::gs::detail {
namespace {

bool BuildWholeBlocks32(const Layout& L) {
    if (L.kind != Kind::Bits32 || !L.separable || L.pw % 8 != 0 || L.ph % 8 != 0 ||
        L.off.size() < std::size_t(L.pw) * std::size_t(L.ph))
        return false;
    for (int sy = 0; sy < L.ph; sy += 8)
        for (int sx = 0; sx < L.pw; sx += 8) {
            const std::uint32_t base = L.off[std::size_t(sy << L.pwShift) | std::size_t(sx)];
            if (base % 32 != 0) return false;
            bool seen[64] = {};
            for (int j = 0; j < 8; ++j)
                for (int i = 0; i < 8; ++i) {
                    const std::uint32_t o = L.off[std::size_t((sy + j) << L.pwShift) | std::size_t(sx + i)];
                    if (o < base || o - base >= 256 || (o - base) % 4 != 0 || seen[(o - base) / 4]) return false;
                    seen[(o - base) / 4] = true;
                }
        }
    return true;
}

} // namespace

bool WholeBlocks32(const Layout& L) {
    static const bool ct32 = BuildWholeBlocks32(LayoutOf(CT32)), ct24 = BuildWholeBlocks32(LayoutOf(CT24));
    return &L == &LayoutOf(CT32) ? ct32 : &L == &LayoutOf(CT24) ? ct24 : false;
}

namespace {

// FillBlocks32 with the value in one register: eight 32-byte stores a block.
[[gnu::target("avx2")]] void FillBlocks32Avx2(const DrawState& d, std::uint8_t* m, int bx0, int bx1, int by0, int by1,
                                              std::uint32_t value) {
    const __m256i v = _mm256_set1_epi32(static_cast<int>(value));
    for (int by = by0; by < by1; ++by) {
        const RowCursor fc(*d.fl, d.fbp, d.fbw, by * 8);
        for (int bx = bx0; bx < bx1; ++bx) {
            std::uint8_t* const blk = m + ((fc.rowBase + fc.colPart[std::uint32_t(bx * 8) & 2047]) & (kVramBytes - 1));
            for (int c = 0; c < 256; c += 32) _mm256_storeu_si256(reinterpret_cast<__m256i*>(blk + c), v);
        }
    }
}

} // namespace

void FillBlocks32(const DrawState& d, std::uint8_t* m, int bx0, int bx1, int by0, int by1, std::uint32_t value) {
    if (UseAvx2()) {
        FillBlocks32Avx2(d, m, bx0, bx1, by0, by1, value);
        return;
    }
    std::uint32_t run[64];
    std::fill(std::begin(run), std::end(run), value);
    for (int by = by0; by < by1; ++by) {
        const RowCursor fc(*d.fl, d.fbp, d.fbw, by * 8);
        for (int bx = bx0; bx < bx1; ++bx)
            std::memcpy(m + ((fc.rowBase + fc.colPart[std::uint32_t(bx * 8) & 2047]) & (kVramBytes - 1)), run, 256);
    }
}

} // namespace platform::hw::gs::detail
