// Image transfers both ways (host to local, local to host, local to local)
// and pixel access by format.
#include <immintrin.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/hw/gs/Draw.h"

namespace platform::hw::gs {
namespace detail {

// ---- image transfers -------------------------------------------------------------

void StartTransfer(int dir) {
    // Transfers read and write video memory queued primitives may touch: a
    // host-to-local one only when its data comes (ImageData waits then), the
    // others here.
    if (dir != 0) FinishQueued();
    GsState& s = S();
    std::uint64_t bb = s.bitbltbuf, tp = s.trxpos, tr = s.trxreg;
    int w = static_cast<int>(F(tr, 0, 12)), h = static_cast<int>(F(tr, 32, 12));
    if (dir == 0) {
        // Field by field: the pending bytes keep their buffer for the next
        // transfer (a movie picture starts one per macroblock).
        Transfer& t = s.in;
        t.psm = static_cast<int>(F(bb, 56, 6));
        t.bp = static_cast<std::uint32_t>(F(bb, 32, 14));
        t.bw = static_cast<std::uint32_t>(F(bb, 48, 6));
        t.x0 = static_cast<int>(F(tp, 32, 11));
        t.y0 = static_cast<int>(F(tp, 48, 11));
        t.w = w;
        t.h = h;
        t.x = t.y = 0;
        t.pending.clear();
        const bool known = KnownPsm(t.psm);
        t.active = w > 0 && h > 0 && known;
        if (!known) std::fprintf(stderr, "GS: image transfer in unknown format %d; dropped\n", t.psm);
    } else if (dir == 1) {
        int psm = static_cast<int>(F(bb, 24, 6));
        std::uint32_t bp = static_cast<std::uint32_t>(F(bb, 0, 14)), bw = static_cast<std::uint32_t>(F(bb, 16, 6));
        int x0 = static_cast<int>(F(tp, 0, 11)), y0 = static_cast<int>(F(tp, 16, 11));
        const int bpp = BitsPerPixel(psm);
        const Layout& L = LayoutOf(psm);
        // Pixels in rows, packed as they come: two 4-bit pixels a byte (low
        // nibble first; a last odd nibble is dropped), else their bytes low
        // first. Rows resolve their page row once (RowCursor); 4-bit
        // arrangements address nibbles, pixel by pixel.
        s.outAt = 0;
        s.out.resize(std::size_t(w) * h * bpp / 8);
        std::uint8_t* o = s.out.data();
        const std::uint8_t* m = s.vram;
        if (bpp == 4) {
            std::size_t k = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x, ++k) {
                    const std::uint32_t v = ReadL(L, psm, bp, bw, x0 + x, y0 + y) & 0xF;
                    if (k / 2 < s.out.size()) o[k / 2] = (k & 1) ? std::uint8_t(o[k / 2] | (v << 4)) : std::uint8_t(v);
                }
        } else {
            const int bytes = bpp / 8;
            for (int y = 0; y < h; ++y) {
                const RowCursor row(L, bp, bw, y0 + y);
                for (int x = 0; x < w; ++x, o += bytes) {
                    const std::uint32_t v = ReadAt(m, psm, row.At(x0 + x));
                    if (bytes == 4) std::memcpy(o, &v, 4);
                    else for (int k = 0; k < bytes; ++k) o[k] = static_cast<std::uint8_t>(v >> (8 * k));
                }
            }
        }
    } else if (dir == 2) {
        // SBP 0-13, SBW 16-21, SPSM 24-29, DBP 32-45, DBW 48-53, DPSM 56-61.
        std::uint32_t sbp = static_cast<std::uint32_t>(F(bb, 0, 14));
        int spsm = static_cast<int>(F(bb, 24, 6)), dpsm = static_cast<int>(F(bb, 56, 6));
        std::uint32_t sbw = static_cast<std::uint32_t>(F(bb, 16, 6));
        std::uint32_t dbp = static_cast<std::uint32_t>(F(bb, 32, 14)), dbw = static_cast<std::uint32_t>(F(bb, 48, 6));
        int sx = static_cast<int>(F(tp, 0, 11)), sy = static_cast<int>(F(tp, 16, 11));
        int dx = static_cast<int>(F(tp, 32, 11)), dy = static_cast<int>(F(tp, 48, 11));
        std::vector<std::uint32_t> tmp(std::size_t(w) * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) tmp[std::size_t(y) * w + x] = Read(spsm, sbp, sbw, sx + x, sy + y);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) Write(dpsm, dbp, dbw, dx + x, dy + y, tmp[std::size_t(y) * w + x]);
    }
}

namespace {

// 32-bit image data, `pairs` pairs of rows (1, or 4 for a whole block row)
// of `w` pixels from x0 (both multiples of 8): each pair of 8-pixel runs
// fills 64 bytes at its unit, the next pair 64 bytes on.
void Band32Sse2(std::uint8_t* m, const RowCursor& rc, int x0, int w, const std::uint8_t* src, std::size_t rowBytes,
                int pairs) {
    for (int x = 0; x < w; x += 8) {
        std::uint8_t* dst = m + rc.At(x0 + x);
        const std::uint8_t* s0 = src + std::size_t(x) * 4;
        for (int p = 0; p < pairs; ++p, dst += 64, s0 += 2 * rowBytes) {
            const std::uint8_t* s1 = s0 + rowBytes;
            __m128i a0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s0));
            __m128i a1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s0 + 16));
            __m128i b0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s1));
            __m128i b1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s1 + 16));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_unpacklo_epi64(a0, b0));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 16), _mm_unpackhi_epi64(a0, b0));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 32), _mm_unpacklo_epi64(a1, b1));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 48), _mm_unpackhi_epi64(a1, b1));
        }
    }
}

// The same in 32-byte moves, where the processor has them.
[[gnu::target("avx2"), gnu::always_inline]] inline void Pair32Avx2(std::uint8_t* dst, const std::uint8_t* s0,
                                                                   std::size_t rowBytes) {
    __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s0));
    __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s0 + rowBytes));
    __m256i lo = _mm256_unpacklo_epi64(a, b), hi = _mm256_unpackhi_epi64(a, b);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), _mm256_permute2x128_si256(lo, hi, 0x20));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 32), _mm256_permute2x128_si256(lo, hi, 0x31));
}

[[gnu::target("avx2")]] void Band32Avx2(std::uint8_t* m, const RowCursor& rc, int x0, int w, const std::uint8_t* src,
                                       std::size_t rowBytes, int pairs) {
    int x = 0;
    // Two units a step: each row of the data is read 64 bytes at a time.
    for (; x + 16 <= w; x += 16) {
        std::uint8_t* d0 = m + rc.At(x0 + x);
        std::uint8_t* d1 = m + rc.At(x0 + x + 8);
        const std::uint8_t* s0 = src + std::size_t(x) * 4;
        for (int p = 0; p < pairs; ++p, d0 += 64, d1 += 64, s0 += 2 * rowBytes) {
            Pair32Avx2(d0, s0, rowBytes);
            Pair32Avx2(d1, s0 + 32, rowBytes);
        }
    }
    for (; x < w; x += 8) {
        std::uint8_t* dst = m + rc.At(x0 + x);
        const std::uint8_t* s0 = src + std::size_t(x) * 4;
        for (int p = 0; p < pairs; ++p, dst += 64, s0 += 2 * rowBytes) Pair32Avx2(dst, s0, rowBytes);
    }
}

// WholeBlocks32's writes in 32-byte moves: each 8 x 8 block's 256 bytes from
// eight rows of the data, block by block along each block row, with no call
// or row-pair loop between blocks (a movie macroblock is four blocks).
[[gnu::target("avx2")]] void Blocks32Avx2(std::uint8_t* m, const Layout& L, const Transfer& t, const std::uint8_t* src,
                                         std::size_t rowBytes) {
    for (int y = 0; y < t.h; y += 8) {
        const RowCursor rc(L, t.bp, t.bw, t.y0 + y);
        const std::uint8_t* s = src + std::size_t(y) * rowBytes;
        for (int x = 0; x < t.w; x += 8, s += 32) {
            std::uint8_t* d = m + rc.At(t.x0 + x);
            Pair32Avx2(d, s, rowBytes);
            Pair32Avx2(d + 64, s + 2 * rowBytes, rowBytes);
            Pair32Avx2(d + 128, s + 4 * rowBytes, rowBytes);
            Pair32Avx2(d + 192, s + 6 * rowBytes, rowBytes);
        }
    }
}

// Whole bands of units (see Layout::units) of a host-to-local transfer,
// straight from the data: the transfer must stand at the start of a row on a
// unit boundary, with its left edge and width on unit boundaries too. N is
// the bytes a pixel takes in the data. Returns the bytes taken.
template <int N>
std::size_t WriteBands(Transfer& t, const Layout& L, const std::uint8_t* src, std::size_t len) {
    const int uw = L.unitW, uh = L.unitH;
    if (!L.units || t.x != 0 || (t.x0 & (uw - 1)) != 0 || (t.w & (uw - 1)) != 0 || ((t.y0 + t.y) & (uh - 1)) != 0)
        return 0;
    const std::size_t rowBytes = std::size_t(t.w) * N, bandBytes = rowBytes * std::size_t(uh);
    std::uint8_t* m = S().vram;
    const std::uint8_t* off = L.unitOff.data();
    std::size_t done = 0;
    if constexpr (N == 4) {
        if (L.pairs32) {
            auto band = UseAvx2() ? &Band32Avx2 : &Band32Sse2;
            while (t.y + 2 <= t.h && len - done >= 2 * rowBytes) {
                // A whole block row where eight rows are here, else a pair.
                bool block = L.blocks32 && ((t.y0 + t.y) & 7) == 0 && t.y + 8 <= t.h && len - done >= 8 * rowBytes;
                const RowCursor rc(L, t.bp, t.bw, t.y0 + t.y);
                band(m, rc, t.x0, t.w, src + done, rowBytes, block ? 4 : 1);
                t.y += block ? 8 : 2;
                done += (block ? 8 : 2) * rowBytes;
            }
            return done;
        }
    }
    while (t.y + uh <= t.h && len - done >= bandBytes) {
        const RowCursor rc(L, t.bp, t.bw, t.y0 + t.y);
        const std::uint8_t* band = src + done;
        for (int x = 0; x < t.w; x += uw) {
            std::uint8_t* dst = m + rc.At(t.x0 + x);
            const std::uint8_t* s0 = band + std::size_t(x) * N;
            for (int y = 0; y < uh; ++y)
                for (int k = 0; k < uw; ++k) std::memcpy(dst + off[y * uw + k], s0 + std::size_t(y) * rowBytes + std::size_t(k) * N, N);
        }
        t.y += uh;
        done += bandBytes;
    }
    return done;
}

// A whole 32-bit transfer of whole 8 x 8 blocks (corner and size multiples
// of 8, as the movie's 16 x 16 macroblocks are) whose data is all here, in
// an arrangement where a block's eight rows are four column pairs 64 bytes
// apart: each block row is written block by block, the column order made in
// registers, one read and one write per byte and one address per block.
// Returns the bytes taken (0 when the transfer does not qualify).
std::size_t WholeBlocks32(Transfer& t, const std::uint8_t* src, std::size_t len) {
    if (t.x != 0 || t.y != 0 || ((t.x0 | t.y0 | t.w | t.h) & 7) != 0) return 0;
    if (t.psm != CT32 && t.psm != Z32) return 0;
    const std::size_t rowBytes = std::size_t(t.w) * 4, bytes = rowBytes * std::size_t(t.h);
    if (len < bytes) return 0;
    // The two layouts kept at hand: this runs once a macroblock.
    static const Layout& ct32 = LayoutOf(CT32);
    static const Layout& z32 = LayoutOf(Z32);
    const Layout& L = t.psm == CT32 ? ct32 : z32;
    if (!L.blocks32) return 0;
    std::uint8_t* m = S().vram;
    if (UseAvx2()) {
        Blocks32Avx2(m, L, t, src, rowBytes);
    } else {
        for (int y = 0; y < t.h; y += 8)
            Band32Sse2(m, RowCursor(L, t.bp, t.bw, t.y0 + y), t.x0, t.w, src + std::size_t(y) * rowBytes, rowBytes, 4);
    }
    t.y = t.h;
    return bytes;
}

// The band writer for a transfer's format, if it has one.
std::size_t WriteBandsOf(Transfer& t, const std::uint8_t* src, std::size_t len) {
    switch (t.psm) {
    case CT32: case Z32: return WriteBands<4>(t, LayoutOf(t.psm), src, len);
    case CT24: case Z24: return WriteBands<3>(t, LayoutOf(t.psm), src, len);
    case CT16: case CT16S: case Z16: case Z16S: return WriteBands<2>(t, LayoutOf(t.psm), src, len);
    case T8: return WriteBands<1>(t, LayoutOf(t.psm), src, len);
    default: return 0;
    }
}

} // namespace
} // namespace detail

using namespace detail;

std::uint32_t ReadPixel(int psm, std::uint32_t bp, std::uint32_t bw, int x, int y) {
    FinishQueued();
    return Read(psm, bp, bw, x, y);
}
void WritePixel(int psm, std::uint32_t bp, std::uint32_t bw, int x, int y, std::uint32_t value) {
    if (gRecording) RecordPixel(psm, bp, bw, x, y, value);
    FinishQueued();
    Write(psm, bp, bw, x, y, value);
}
std::uint32_t PixelAddress(int psm, std::uint32_t bp, std::uint32_t bw, int x, int y) {
    return ByteAddr(LayoutOf(psm), bp, bw, x, y);
}

void WriteImage(const std::uint8_t* bytes, std::size_t len) {
    if (Posting()) {
        if (PostImage(bytes, len)) return;
        Drain();
    }
    if (gRecording) RecordImage(bytes, len);
    ImageData(bytes, len);
}

void WriteTransfer(std::uint64_t trxpos, std::uint64_t trxdir, const std::uint8_t* bytes, std::size_t len) {
    if (Posting()) {
        if (PostTransfer(trxpos, trxdir, bytes, len)) return;
        Drain();
    }
    if (gRecording || gPlain || (trxdir & 3) != 0) {
        WriteReg(0x51, trxpos);
        WriteReg(0x53, trxdir);
        WriteImage(bytes, len);
        return;
    }
    // A host-to-local transfer: what the two register writes do, then its
    // data, a whole transfer of whole 32-bit blocks in one step.
    GsState& s = S();
    s.regs[0x51] = s.trxpos = trxpos;
    s.regs[0x53] = trxdir;
    s.drawStateStale = true;
    StartTransfer(0);
    Transfer& t = s.in;
    if (t.active) {
        FinishQueued();
        if (WholeBlocks32(t, bytes, len) != 0) {
            t.active = false;
            return;
        }
    }
    ImageData(bytes, len);
}

void detail::ImageData(const std::uint8_t* bytes, std::size_t len) {
    // Primitives queued since the transfer started may read what it writes.
    FinishQueued();
    Transfer& t = S().in;
    if (!t.active) {
        if (len) WarnOnce("image data with no transfer open");
        return;
    }
    // The common whole transfer (a macroblock of a movie picture, a texture
    // of whole blocks sent at once) goes block by block in one step.
    if (!gPlain && t.pending.empty() && WholeBlocks32(t, bytes, len) != 0) {
        t.active = false;
        return;
    }
    int bpp = BitsPerPixel(t.psm);
    std::size_t i = 0;
    auto put = [&](std::uint32_t v) {
        if (t.y >= t.h) return false;
        Write(t.psm, t.bp, t.bw, t.x0 + t.x, t.y0 + t.y, v);
        if (++t.x == t.w) {
            t.x = 0;
            ++t.y;
        }
        return true;
    };
    if (bpp == 4) {
        for (; i < len; ++i) {
            if (!put(bytes[i] & 0xF) || !put(bytes[i] >> 4)) break;
        }
    } else {
        std::size_t n = static_cast<std::size_t>(bpp / 8);
        const Layout& L = LayoutOf(t.psm);
        // Rows of 32- or 16-bit pixels: addresses resolved once per row.
        if (!gPlain && t.pending.empty()) i += WriteBandsOf(t, bytes + i, len - i);
        if ((n == 4 || n == 2) && t.pending.empty() && !gPlain) {
            std::uint8_t* m = S().vram;
            while (t.y < t.h && len - i >= n) {
                if (t.x == 0) {
                    i += WriteBandsOf(t, bytes + i, len - i);
                    if (t.y >= t.h || len - i < n) break;
                }
                std::uint32_t ux = static_cast<std::uint32_t>(t.y0 + t.y) & 2047;
                std::uint32_t ppr = std::max<std::uint32_t>((t.bw * 64) >> L.pwShift, 1);
                std::uint32_t base = t.bp + (ux >> L.phShift) * ppr * 32;
                const std::uint32_t* off = &L.off[std::size_t(ux & (L.ph - 1)) << L.pwShift];
                int run = std::min<int>(t.w - t.x, static_cast<int>((len - i) / n));
                int k = 0;
                if (n == 4) {
                    // Eight 32-bit pixels from a multiple of 8 sit in one
                    // column row as four pairs, 16 bytes apart.
                    for (; k < run && ((t.x0 + t.x + k) & 7) != 0; ++k) {
                        std::uint32_t x = static_cast<std::uint32_t>(t.x0 + t.x + k) & 2047;
                        std::uint32_t a = ((base + (x >> L.pwShift) * 32) * 256u + off[x & (L.pw - 1)]) & (kVramBytes - 1);
                        std::memcpy(m + a, bytes + i, 4);
                        i += 4;
                    }
                    for (; k + 8 <= run; k += 8) {
                        std::uint32_t x = static_cast<std::uint32_t>(t.x0 + t.x + k) & 2047;
                        std::uint32_t a = ((base + (x >> L.pwShift) * 32) * 256u + off[x & (L.pw - 1)]) & (kVramBytes - 1);
                        std::memcpy(m + a, bytes + i, 8);
                        std::memcpy(m + a + 16, bytes + i + 8, 8);
                        std::memcpy(m + a + 32, bytes + i + 16, 8);
                        std::memcpy(m + a + 48, bytes + i + 24, 8);
                        i += 32;
                    }
                }
                for (; k < run; ++k) {
                    std::uint32_t x = static_cast<std::uint32_t>(t.x0 + t.x + k) & 2047;
                    std::uint32_t a = ((base + (x >> L.pwShift) * 32) * 256u + off[x & (L.pw - 1)]) & (kVramBytes - 1);
                    if (n == 4) std::memcpy(m + a, bytes + i, 4);
                    else std::memcpy(m + a, bytes + i, 2);
                    i += n;
                }
                t.x += run;
                if (t.x == t.w) {
                    t.x = 0;
                    ++t.y;
                }
            }
        }
        // Whole pixels straight from the data while nothing is pending.
        while (t.pending.empty() && len - i >= n && t.y < t.h) {
            std::uint32_t v = 0;
            std::memcpy(&v, bytes + i, n);
            i += n;
            WriteL(L, t.psm, t.bp, t.bw, t.x0 + t.x, t.y0 + t.y, v);
            if (++t.x == t.w) {
                t.x = 0;
                ++t.y;
                if (!gPlain) i += WriteBandsOf(t, bytes + i, len - i);
            }
        }
        while (i < len && t.y < t.h) {
            t.pending.push_back(bytes[i++]);
            if (t.pending.size() == n) {
                std::uint32_t v = 0;
                for (std::size_t k = 0; k < n; ++k) v |= std::uint32_t(t.pending[k]) << (8 * k);
                t.pending.clear();
                if (!put(v)) break;
            }
        }
    }
    if (t.y >= t.h) t.active = false;
}

std::size_t ReadImage(std::uint8_t* out, std::size_t len) {
    // The transfer's pixels were taken by the command that started it.
    Drain();
    if (gRecording) RecordRead(len);
    GsState& s = S();
    const std::size_t n = std::min(len, s.out.size() - s.outAt);
    if (n > 0) std::memcpy(out, s.out.data() + s.outAt, n);
    s.outAt += n;
    return n;
}

void ReadImageLater(std::uint8_t* out, std::size_t len) {
    if (Posting())
        PostReadLater(out, len);
    else
        ReadImage(out, len);
}

void WaitForImageReads() {
    WaitForPostedReads();
}

void detail::DepthIndexIntoAlpha(std::uint64_t v) {
    // Primitives queued before the write drew the depth it reads.
    FinishQueued();
    const auto fbp = static_cast<std::uint32_t>(F(v, 0, 9)), fbw = static_cast<std::uint32_t>(F(v, 9, 6));
    const auto zbp = static_cast<std::uint32_t>(F(v, 15, 9));
    const int zpsm = 0x30 | static_cast<int>(F(v, 24, 4));
    const int w = static_cast<int>(F(v, 28, 11)), h = static_cast<int>(F(v, 39, 11));
    int shift;
    switch (zpsm) {
    case 0x30: shift = 24; break;
    case 0x31: shift = 16; break;
    case 0x32: case 0x3A: shift = 8; break;
    default: WarnOnce("depth index: not a depth format"); return;
    }
    if (fbw == 0) return;
    const Layout& lz = LayoutOf(zpsm);
    const Layout& lf = LayoutOf(CT32);
    std::uint8_t* m = S().vram;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::uint32_t z = ReadL(lz, zpsm, zbp * 32, fbw, x, y);
            m[ByteAddr(lf, fbp * 32, fbw, x, y) + 3] = static_cast<std::uint8_t>(z >> shift);
        }
}

} // namespace platform::hw::gs
