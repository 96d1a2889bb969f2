// The rasteriser's pixel write and its span forms: attribute planes, frame
// loads and stores, the per-pixel write at compile-time depth and mode, and
// the flat and textured spans over it.
#pragma once

#include "platform/hw/gs/RasterTexel.h"

// Internal to the rasteriser's sources: file-local helpers (each source
// that includes this gets its own copy).
namespace platform::hw::gs::detail {
namespace {

// Attribute planes over a triangle, evaluated at pixel centres.
struct Plane {
    double a0, dx, dy;
    double At(double x, double y) const { return a0 + dx * x + dy * y; }
};

inline Plane MakePlane(const Vertex* v[3], double a, double b, double c, double det) {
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
inline void SpanSimple(const DrawState& d, int y, int xl, int xr, double z, double zdx, const Frag& flat, const double* col,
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

inline bool Indexed(int psm) { return psm == T8 || psm == T4 || psm == T8H || psm == T4HL || psm == T4HH; }

// Every index of an indexed texture decoded as DecodeTexel decodes it, one
// word each, for the CLUT, its format and the texture's alpha settings it
// was made from; remade only when one of them changes (one table a drawing
// thread, so band workers never share one).
inline const std::uint32_t* PaletteOf(const DrawState& d) {
    struct Palette {
        bool made = false;
        int cpsm = 0, csa = 0, ta0 = 0, ta1 = 0;
        bool aem = false, four = false;
        std::uint16_t clut[512] = {};
        std::uint32_t word[256] = {};
    };
    thread_local Palette p;
    const std::uint16_t* const clut = ClutHalves();
    const bool four = d.tpsm == T4 || d.tpsm == T4HL || d.tpsm == T4HH;
    if (!p.made || p.cpsm != d.cpsm || p.csa != d.csa || p.ta0 != d.ta0 || p.ta1 != d.ta1 || p.aem != d.aem ||
        p.four != four || std::memcmp(p.clut, clut, sizeof p.clut) != 0) {
        p.made = true;
        p.cpsm = d.cpsm;
        p.csa = d.csa;
        p.ta0 = d.ta0;
        p.ta1 = d.ta1;
        p.aem = d.aem;
        p.four = four;
        std::memcpy(p.clut, clut, sizeof p.clut);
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
[[gnu::target("avx2")]] inline void PerspectiveCoords8(const float* s, const float* t, const float* q, int tw, int th, int* u,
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

} // namespace
} // namespace platform::hw::gs::detail
