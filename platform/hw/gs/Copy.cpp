// Nearest-texel copies of a 32-bit texture into a 32-bit frame (see Copy.h).
#include "platform/hw/gs/Copy.h"

#include <immintrin.h>

#include <algorithm>

namespace platform::hw::gs::detail {

namespace {

// Where texel e of an 8-texel column group lands once the group's two
// 32-byte halves are interleaved by quadwords (see Texels8): texels 0, 1,
// 4, 5, 2, 3, 6, 7 in that order.
constexpr std::int32_t kLaneOf[8] = {0, 1, 4, 5, 2, 3, 6, 7};

// The eight texels of one row of a column group, from the group's 64-byte
// column: the row's pairs are every other quadword (odd rows 8 bytes on).
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i Texels8(const std::uint8_t* m, std::uint32_t at) {
    const std::uint8_t* col = m + (at & ~63u);
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(col));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(col + 32));
    return (at & 8) ? _mm256_unpackhi_epi64(a, b) : _mm256_unpacklo_epi64(a, b);
}

} // namespace

void CopyPlan::Make(const std::uint32_t* texColPart, const int* texCols, int px0, std::size_t n) {
    px0_ = px0;
    n_ = n;
    first_ = static_cast<std::size_t>((8 - (px0 & 7)) & 7);
    const std::size_t count = n > first_ ? (n - first_) / 8 : 0;
    groups_.resize(count);
    ok_.assign(count, 0);
    next_.assign(count + 1, static_cast<std::uint32_t>(count));
    for (std::size_t g = 0; g < count; ++g) {
        const int* c = texCols + first_ + 8 * g;
        const int lo = *std::min_element(c, c + 8), hi = *std::max_element(c, c + 8);
        const int base = lo & ~7;
        if (lo < 0 || hi >= base + 16 || base + 16 > 2048) continue;
        Group& G = groups_[g];
        G.srcA = texColPart[base];
        G.two = hi >= base + 8;
        G.srcB = G.two ? texColPart[base + 8] : G.srcA;
        for (int k = 0; k < 8; ++k) {
            const int t = c[k] - base;
            G.lane[k] = kLaneOf[t & 7];
            G.hi[k] = t >= 8 ? -1 : 0;
        }
        ok_[g] = 1;
    }
    for (std::size_t g = count; g-- > 0;) next_[g] = ok_[g] ? static_cast<std::uint32_t>(g) : next_[g + 1];
    whole_ = first_ == 0 && n % 8 == 0 && count > 0 &&
             std::all_of(ok_.begin(), ok_.end(), [](std::uint8_t o) { return o != 0; });
}

std::size_t CopyPlan::UntilNext(std::size_t i) const {
    std::size_t g = i <= first_ ? 0 : (i - first_ + 7) / 8;
    if (g >= ok_.size()) return n_ - i;
    const std::size_t start = first_ + 8 * std::size_t(next_[g]);
    return (next_[g] < ok_.size() ? start : n_) - i;
}

namespace {

// A planned group's eight texels of texture row texRow, in pixel order.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i GroupTexels(const std::uint8_t* m, std::uint32_t texRow,
                                                                      std::uint32_t srcA, std::uint32_t srcB, bool two,
                                                                      __m256i lane, __m256i hi) {
    constexpr std::uint32_t kMask = kVramBytes - 1;
    __m256i tex = _mm256_permutevar8x32_epi32(Texels8(m, (texRow + srcA) & kMask), lane);
    if (two) tex = _mm256_blendv_epi8(tex, _mm256_permutevar8x32_epi32(Texels8(m, (texRow + srcB) & kMask), lane), hi);
    return tex;
}

// The alpha test of a copy (see CopyColour), its constants made once a call
// so that they stay in registers across the groups.
struct FailTest {
    int mode; // 0: nothing fails, 1: one run of alphas, 2: per alpha
    __m256i below, above; // failLo - 1, failHi + 1
    const std::int32_t* fail32;
    [[gnu::target("avx2"), gnu::always_inline]] explicit FailTest(const CopyColour& c)
        : mode(c.failLo >= 256 ? 0 : c.failLo >= 0 ? 1 : 2), below(_mm256_set1_epi32(c.failLo - 1)),
          above(_mm256_set1_epi32(c.failHi + 1)), fail32(c.fail32) {}
    // The lanes whose alpha fails (non-zero).
    [[gnu::target("avx2"), gnu::always_inline]] __m256i Lanes(__m256i tex) const {
        const __m256i alpha = _mm256_srli_epi32(tex, 24);
        return mode == 1 ? _mm256_and_si256(_mm256_cmpgt_epi32(alpha, below), _mm256_cmpgt_epi32(above, alpha))
                         : _mm256_i32gather_epi32(fail32, alpha, 4);
    }
    // Whether a lane's alpha fails.
    [[gnu::target("avx2"), gnu::always_inline]] bool Any(__m256i tex) const {
        if (mode == 0) return false;
        const __m256i fails = Lanes(tex);
        return !_mm256_testz_si256(fails, fails);
    }
    // Whether a lane of either fails.
    [[gnu::target("avx2"), gnu::always_inline]] bool Any(__m256i a, __m256i b) const {
        if (mode == 0) return false;
        const __m256i fails = _mm256_or_si256(Lanes(a), Lanes(b));
        return !_mm256_testz_si256(fails, fails);
    }
};

// The group loop of the row-pair copies: groups from g on of one frame row
// pair (row bases rowBase and rowBase + 8), from texture rows texRowA and
// texRowB, while they are planned and every pixel passes the alpha test.
// Returns the groups copied. kAsIs: the colour leaves texels as they are.
template <bool kAsIs> struct PairCopy {
    __m256i kept, fix, fba;
    FailTest fails;
    [[gnu::target("avx2"), gnu::always_inline]] explicit PairCopy(const CopyColour& c)
        : kept(_mm256_set1_epi32(static_cast<int>(c.keep))), fix(_mm256_set1_epi32(static_cast<int>(c.fixed))),
          fba(_mm256_set1_epi32(static_cast<int>(c.fba))), fails(c) {}

    template <class Group>
    [[gnu::target("avx2"), gnu::always_inline]] std::size_t Run(std::uint8_t* m, const Group* groups,
                                                                const std::uint8_t* ok, std::size_t g,
                                                                std::size_t count, std::uint32_t texRowA,
                                                                std::uint32_t texRowB, const std::uint32_t* colPart,
                                                                int px, std::uint32_t rowBase) const {
        constexpr std::uint32_t kMask = kVramBytes - 1;
        const std::size_t from = g;
        // The last texel group read (its column part and its two rows'
        // texels): a shifted copy takes each group's second texel group as
        // the next group's first, which is then not read again. The frame
        // lies apart from the texture, so the stores below cannot change it.
        std::uint32_t lastSrc = ~0u;
        __m256i lastA = _mm256_setzero_si256(), lastB = _mm256_setzero_si256();
        for (; g < count && ok[g]; ++g) {
            const Group& G = groups[g];
            const __m256i lane = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(G.lane));
            const __m256i hi = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(G.hi));
            if (G.srcA != lastSrc) {
                lastA = Texels8(m, (texRowA + G.srcA) & kMask);
                lastB = Texels8(m, (texRowB + G.srcA) & kMask);
            }
            __m256i ta = _mm256_permutevar8x32_epi32(lastA, lane), tb = _mm256_permutevar8x32_epi32(lastB, lane);
            lastSrc = G.srcA;
            if (G.two) {
                lastA = Texels8(m, (texRowA + G.srcB) & kMask);
                lastB = Texels8(m, (texRowB + G.srcB) & kMask);
                lastSrc = G.srcB;
                ta = _mm256_blendv_epi8(ta, _mm256_permutevar8x32_epi32(lastA, lane), hi);
                tb = _mm256_blendv_epi8(tb, _mm256_permutevar8x32_epi32(lastB, lane), hi);
            }
            __m256i a = ta, b = tb;
            if constexpr (!kAsIs) {
                a = _mm256_or_si256(_mm256_and_si256(ta, kept), fix);
                b = _mm256_or_si256(_mm256_and_si256(tb, kept), fix);
            }
            if (fails.Any(a, b)) break;
            if constexpr (!kAsIs) {
                a = _mm256_or_si256(a, fba);
                b = _mm256_or_si256(b, fba);
            }
            // Pairs of the first row at 0, 16, 32, 48 bytes, the second's 8 bytes on.
            const __m256i lo = _mm256_unpacklo_epi64(a, b), up = _mm256_unpackhi_epi64(a, b);
            const std::uint32_t ux = static_cast<std::uint32_t>(px + static_cast<int>(8 * g)) & 2047;
            std::uint8_t* dst = m + ((rowBase + colPart[ux]) & kMask);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), _mm256_permute2x128_si256(lo, up, 0x20));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 32), _mm256_permute2x128_si256(lo, up, 0x31));
        }
        return g - from;
    }
};

} // namespace

template <bool kAsIs>
[[gnu::target("avx2"), gnu::always_inline]] inline std::size_t CopyPlan::RowPair(std::uint8_t* m, std::uint32_t texRowA,
                                                                                 std::uint32_t texRowB,
                                                                                 const RowCursor& fc, std::size_t i,
                                                                                 const CopyColour& c) const {
    // The plan and the row go by value: the stores could otherwise alias
    // them for the compiler, which would load them again every group.
    const PairCopy<kAsIs> copy(c);
    return 8 * copy.Run(m, groups_.data(), ok_.data(), (i - first_) >> 3, ok_.size(), texRowA, texRowB, fc.colPart,
                        px0_ + static_cast<int>(first_), fc.rowBase);
}

template <bool kAsIs>
[[gnu::target("avx2"), gnu::always_inline]] inline std::size_t CopyPlan::RowPairs(std::uint8_t* m,
                                                                                  const std::uint32_t* texRows,
                                                                                  const Layout& L, std::uint32_t bp,
                                                                                  std::uint32_t bw, int y0,
                                                                                  std::size_t pairs,
                                                                                  const CopyColour& c) const {
    const PairCopy<kAsIs> copy(c);
    const Group* const groups = groups_.data();
    const std::uint8_t* const ok = ok_.data();
    const std::size_t count = ok_.size();
    const int px = px0_ + static_cast<int>(first_);
    const std::uint32_t* const colPart = L.colPart.data();
    auto rowBase = [&](int y) { return RowCursor(L, bp, bw, y).rowBase; };
    for (std::size_t k = 0; k < pairs; ++k) {
        const int y = y0 + 2 * static_cast<int>(k);
        const std::uint32_t base = rowBase(y);
        if (rowBase(y + 1) != base + 8) return k;
        if (copy.Run(m, groups, ok, 0, count, texRows[2 * k], texRows[2 * k + 1], colPart, px, base) != count)
            return k;
    }
    return pairs;
}

[[gnu::target("avx2")]] std::size_t CopyPlan::CopyRowPair(std::uint8_t* m, std::uint32_t texRowA,
                                                          std::uint32_t texRowB, const RowCursor& fc, std::size_t i,
                                                          const CopyColour& c) const {
    // Texels copied as they are (the movie's strips) skip the colour step.
    return c.AsIs() ? RowPair<true>(m, texRowA, texRowB, fc, i, c) : RowPair<false>(m, texRowA, texRowB, fc, i, c);
}

[[gnu::target("avx2")]] std::size_t CopyPlan::CopyRowPairs(std::uint8_t* m, const std::uint32_t* texRows,
                                                           const Layout& L, std::uint32_t bp, std::uint32_t bw, int y0,
                                                           std::size_t pairs, const CopyColour& c) const {
    if (!whole_ || !L.separable) return 0;
    return c.AsIs() ? RowPairs<true>(m, texRows, L, bp, bw, y0, pairs, c)
                    : RowPairs<false>(m, texRows, L, bp, bw, y0, pairs, c);
}

[[gnu::target("avx2")]] std::size_t CopyPlan::CopyRow(std::uint8_t* m, std::uint32_t texRow, const RowCursor& fc,
                                                      std::size_t i, std::size_t to, const CopyColour& c) const {
    constexpr std::uint32_t kMask = kVramBytes - 1;
    const __m256i kept = _mm256_set1_epi32(static_cast<int>(c.keep)), fix = _mm256_set1_epi32(static_cast<int>(c.fixed));
    const __m256i fba = _mm256_set1_epi32(static_cast<int>(c.fba));
    const FailTest fails(c);
    std::size_t done = 0;
    for (std::size_t g = (i - first_) >> 3; g < ok_.size() && ok_[g] && i + done + 8 <= to; ++g, done += 8) {
        const Group& G = groups_[g];
        const __m256i lane = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(G.lane));
        const __m256i hiLanes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(G.hi));
        __m256i tex = GroupTexels(m, texRow, G.srcA, G.srcB, G.two, lane, hiLanes);
        tex = _mm256_or_si256(_mm256_and_si256(tex, kept), fix);
        if (fails.Any(tex)) break;
        const __m256i out = _mm256_or_si256(tex, fba);
        const std::uint32_t ux = static_cast<std::uint32_t>(px0_ + static_cast<int>(first_ + 8 * g)) & 2047;
        std::uint8_t* dst = m + ((fc.rowBase + fc.colPart[ux]) & kMask);
        const __m128i l = _mm256_castsi256_si128(out), h = _mm256_extracti128_si256(out, 1);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), l);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + 16), _mm_unpackhi_epi64(l, l));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + 32), h);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + 48), _mm_unpackhi_epi64(h, h));
    }
    return done;
}

} // namespace platform::hw::gs::detail
