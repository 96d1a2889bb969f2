// The rasteriser's sprite footprints and block paths: buffers apart, quick
// axes, whole-block copies and the indexed decal sprites.
#pragma once

#include "platform/hw/gs/RasterSpanPath.h"

// Internal to the rasteriser's sources: file-local helpers (each source
// that includes this gets its own copy).
namespace platform::hw::gs::detail {
namespace {

// Whether a sprite can take the quick span path: no fog, alpha test or depth
// work (the test always passes and the depth is not written), and texels, if
// any, of one level, nearest, in any format.
inline bool QuickSprite(const DrawState& d) {
    if (d.fge || (d.ate && d.atst != 1) || !d.zmsk || d.ztst != 1) return false;
    if (!d.tme) return true;
    return OneLevel(d) && d.mmag == 0;
}

// The blocks [first, end) that rows y0-y1 of a buffer, columns 0-x1, can
// reach (every address of a page lies within its 32 blocks).
struct Footprint {
    std::uint32_t first, end;
};

inline Footprint FootprintOf(const Layout& L, std::uint32_t bp, std::uint32_t bw, int y0, int y1, int x1) {
    const std::uint32_t ppr = std::max<std::uint32_t>((bw * 64) >> L.pwShift, 1);
    return {bp + (static_cast<std::uint32_t>(y0) >> L.phShift) * ppr * 32,
            bp + ((static_cast<std::uint32_t>(y1) >> L.phShift) * ppr + (static_cast<std::uint32_t>(x1) >> L.pwShift) + 1) * 32};
}

// Whether two footprints share no block, both within video memory (one
// reaching past its end wraps onto blocks the other may hold).
inline bool Apart(const Footprint& a, const Footprint& b) {
    const std::uint32_t blocks = kVramBytes / 256;
    return a.end <= blocks && b.end <= blocks && (a.end <= b.first || b.end <= a.first);
}

// The least and greatest of n > 0 texel columns or rows: a sprite's set-up
// asks for them over every column and row of a full-screen pass, in front of
// the band workers, so eight at a time (only the paths that need AVX2 ask).
struct IntRange {
    int lo, hi;
};

[[gnu::target("avx2")]] inline IntRange RangeOf(const int* a, std::size_t n) {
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
inline SelfCopy SelfCopyOf(const DrawState& d, int px0, int px1, int py0, int py1, const int* cols, const int* rows,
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
[[gnu::target("avx2")]] inline std::size_t QuickRow16Avx2(const DrawState& d, std::uint8_t* m, const RowCursor& fc, int px0,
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
[[gnu::target("avx2")]] inline std::size_t QuickRow32IndexedAvx2(const DrawState& d, std::uint8_t* m, const RowCursor& fc,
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
[[gnu::target("avx2")]] inline std::size_t QuickRow32FlatAvx2(const DrawState& d, std::uint8_t* m, const RowCursor& fc, int px0,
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

inline Block16Map BuildBlock16Map(const Layout& L) {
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
inline const Block16Map& Block16MapOf(const Layout& L) {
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
[[gnu::target("avx2")]] inline void QuickBlocks16Avx2(const DrawState& d, std::uint8_t* m, const Block16Map& bm, int bx0,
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

inline const int* QuickColumns(const DrawState& d, int px0, std::size_t n, int xa, double wx, double u0, double u1,
                        double s0, double s1, double q) {
    return QuickAxis<1>(px0, n, xa, wx, u0, u1, s0, s1, q, d.fst, d.tw, d.wms, d.minu, d.maxu);
}

// QuickColumns with the columns' parts through `la` (see ColumnParts).
inline const int* QuickColumnParts(const DrawState& d, const LevelAddr& la, int px0, std::size_t n, int xa, double wx,
                            double u0, double u1, double s0, double s1, double q, const std::uint32_t*& tcb,
                            const std::uint32_t*& tci) {
    return QuickAxis<1>(px0, n, xa, wx, u0, u1, s0, s1, q, d.fst, d.tw, d.wms, d.minu, d.maxu, &la, &tcb, &tci);
}

inline const int* QuickRows(const DrawState& d, int py0, std::size_t n, int ya, double wy, double v0, double v1, double t0,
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
inline bool IndexedDecal32(const DrawState& d) {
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
    const std::uint32_t* const clut = ClutWords();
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

} // namespace
} // namespace platform::hw::gs::detail
