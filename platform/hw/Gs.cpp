// Stand-in for the Graphics Synthesizer: general registers in two contexts,
// video memory in the page/block/column arrangement of every pixel format,
// image transfers both ways and a software rasteriser (points, lines,
// triangles, strips, fans, sprites; flat and Gouraud; textures with CLUTs,
// filtering and mip levels; fog; alpha and depth tests; blending; dither).
#include "platform/hw/Gs.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <immintrin.h>
#include <deque>
#include <optional>
#include <set>
#include <string>
#include <type_traits>

namespace platform::hw::gs {
namespace {

// ---- formats and the video-memory arrangement ------------------------------

enum Psm {
    CT32 = 0, CT24 = 1, CT16 = 2, CT16S = 10, T8 = 19, T4 = 20, T8H = 27, T4HL = 36, T4HH = 44,
    Z32 = 48, Z24 = 49, Z16 = 50, Z16S = 58,
};

constexpr int kBlk32[4][8] = {{0, 1, 4, 5, 16, 17, 20, 21},
                              {2, 3, 6, 7, 18, 19, 22, 23},
                              {8, 9, 12, 13, 24, 25, 28, 29},
                              {10, 11, 14, 15, 26, 27, 30, 31}};
constexpr int kBlk16[8][4] = {{0, 2, 8, 10},   {1, 3, 9, 11},   {4, 6, 12, 14},   {5, 7, 13, 15},
                              {16, 18, 24, 26}, {17, 19, 25, 27}, {20, 22, 28, 30}, {21, 23, 29, 31}};
constexpr int kBlk16S[8][4] = {{0, 2, 16, 18}, {1, 3, 17, 19}, {8, 10, 24, 26}, {9, 11, 25, 27},
                               {4, 6, 20, 22}, {5, 7, 21, 23}, {12, 14, 28, 30}, {13, 15, 29, 31}};
// Word order inside a column of 8 x 2 32-bit pixels.
constexpr int kCol32[2][8] = {{0, 1, 4, 5, 8, 9, 12, 13}, {2, 3, 6, 7, 10, 11, 14, 15}};

enum class Kind { Bits32, Bits16, Bits8, Bits4 };

struct Layout {
    Kind kind = Kind::Bits32;
    int pw = 64, ph = 32;           // page size in pixels
    int pwShift = 6, phShift = 5;
    std::vector<std::uint32_t> off; // offset in a page: bytes (nibbles for 4-bit)
    // Where every in-page offset is a column part plus a row part (true of
    // the 32- and 16-bit arrangements), a byte address splits the same way:
    // colPart[x] = page step of x + offset of (x, 0) for x in 0-2047, and
    // rowOff[y] = offset of (0, y) in a page.
    bool separable = false;
    std::vector<std::uint32_t> colPart, rowOff;
    // Units: aligned runs of unitW x unitH pixels that fill contiguous bytes
    // of one block (one column, two for 8-bit) in the same arrangement all
    // over a page; unitOff holds each pixel's byte offset from the unit's start.
    bool units = false;
    int unitW = 0, unitH = 0;
    std::vector<std::uint8_t> unitOff;
    // 32-bit units in the column order of pairs: rows y and y + 1 alternate
    // every two pixels; blocks32: rows y + 2k (y a multiple of 8) lie 64k
    // bytes after row y, so eight rows fill a whole block.
    bool pairs32 = false, blocks32 = false;
};

Layout MakeLayout(int psm) {
    Layout L;
    bool z = psm >= Z32;
    switch (psm) {
    case CT16: case CT16S: case Z16: case Z16S: L.kind = Kind::Bits16; L.pw = 64; L.ph = 64; break;
    case T8: L.kind = Kind::Bits8; L.pw = 128; L.ph = 64; break;
    case T4: L.kind = Kind::Bits4; L.pw = 128; L.ph = 128; break;
    default: L.kind = Kind::Bits32; L.pw = 64; L.ph = 32; break;
    }
    L.pwShift = L.pw == 128 ? 7 : 6;
    L.phShift = L.ph == 128 ? 7 : L.ph == 64 ? 6 : 5;
    L.off.resize(std::size_t(L.pw) * L.ph);
    // The 8- and 4-bit formats share one column arrangement: the column of
    // the block pixel (x, y) lies in, its row in the column and the 32-bit
    // word it falls in.
    auto narrowWord = [](int x, int y, int& col, int& r) {
        col = (y % 16) / 4;
        r = y % 4;
        int shift = ((r >= 2) != (col & 1)) ? 4 : 0;
        return kCol32[r % 2][(x % 8 + shift) % 8];
    };
    for (int y = 0; y < L.ph; ++y)
        for (int x = 0; x < L.pw; ++x) {
            std::uint32_t o = 0;
            switch (L.kind) {
            case Kind::Bits32: {
                int blk = kBlk32[y / 8][x / 8] ^ (z ? 24 : 0);
                o = blk * 256 + ((y % 8) / 2) * 64 + kCol32[y % 2][x % 8] * 4;
                break;
            }
            case Kind::Bits16: {
                int blk = (psm == CT16S || psm == Z16S) ? kBlk16S[y / 8][x / 16] : kBlk16[y / 8][x / 16];
                blk ^= z ? 24 : 0;
                o = blk * 256 + ((y % 8) / 2) * 64 + (2 * kCol32[y % 2][x % 8] + (x % 16) / 8) * 2;
                break;
            }
            case Kind::Bits8: {
                int blk = kBlk32[y / 16][x / 16];
                int col, r;
                int word = narrowWord(x, y, col, r);
                o = blk * 256 + col * 64 + 4 * word + 2 * ((x % 16) / 8) + (r >= 2 ? 1 : 0);
                break;
            }
            case Kind::Bits4: {
                int blk = kBlk16[y / 16][x / 32];
                int col, r;
                int word = narrowWord(x, y, col, r);
                o = (blk * 256 + col * 64) * 2 + 8 * word + 2 * ((x % 32) / 8) + (r >= 2 ? 1 : 0);
                break;
            }
            }
            L.off[std::size_t(y) * L.pw + x] = o;
        }
    if (L.kind != Kind::Bits4) {
        L.separable = true;
        for (int y = 0; y < L.ph; ++y)
            for (int x = 0; x < L.pw; ++x)
                if (L.off[std::size_t(y) * L.pw + x] != L.off[std::size_t(x)] + L.off[std::size_t(y) * L.pw])
                    L.separable = false;
        L.rowOff.resize(std::size_t(L.ph));
        for (int y = 0; y < L.ph; ++y) L.rowOff[std::size_t(y)] = L.off[std::size_t(y) * L.pw];
        L.colPart.resize(2048);
        for (std::uint32_t x = 0; x < 2048; ++x)
            L.colPart[x] = (x >> L.pwShift) * 32 * 256 + L.off[x & std::uint32_t(L.pw - 1)];
        L.unitW = L.kind == Kind::Bits32 ? 8 : 16;
        L.unitH = L.kind == Kind::Bits8 ? 8 : 2; // 8-bit columns alternate in pairs
        auto at = [&](int x, int y) { return L.off[std::size_t(y) * L.pw + x]; };
        L.unitOff.resize(std::size_t(L.unitW) * L.unitH);
        for (int y = 0; y < L.unitH; ++y)
            for (int x = 0; x < L.unitW; ++x) L.unitOff[std::size_t(y * L.unitW + x)] = static_cast<std::uint8_t>(at(x, y) - at(0, 0));
        L.units = true;
        for (int uy = 0; uy < L.ph; uy += L.unitH)
            for (int ux = 0; ux < L.pw; ux += L.unitW) {
                // A unit stays inside one block, so it never crosses the end of memory.
                std::uint32_t base = at(ux, uy), slot = L.kind == Kind::Bits32 ? 4 : L.kind == Kind::Bits16 ? 2 : 1;
                for (std::uint8_t o : L.unitOff)
                    if ((base & 255) + o + slot > 256) L.units = false;
                for (int y = 0; y < L.unitH; ++y)
                    for (int x = 0; x < L.unitW; ++x)
                        if (at(ux + x, uy + y) - base != L.unitOff[std::size_t(y * L.unitW + x)] ||
                            at(ux + x, uy + y) < base)
                            L.units = false;
            }
        L.pairs32 = L.units && L.kind == Kind::Bits32;
        for (int y = 0; y < 2 && L.pairs32; ++y)
            for (int x = 0; x < 8; ++x)
                if (L.unitOff[std::size_t(y * 8 + x)] != ((x >> 1) * 4 + y * 2 + (x & 1)) * 4) L.pairs32 = false;
        L.blocks32 = L.pairs32;
        for (int y = 0; y < L.ph; y += 8)
            for (int x = 0; x < L.pw; ++x)
                for (int k = 0; k < 4; ++k)
                    if (at(x, y + 2 * k) != at(x, y) + 64u * std::uint32_t(k)) L.blocks32 = false;
    }
    return L;
}

const Layout& LayoutOf(int psm) {
    static const Layout ct32 = MakeLayout(CT32), ct16 = MakeLayout(CT16), ct16s = MakeLayout(CT16S),
                        t8 = MakeLayout(T8), t4 = MakeLayout(T4), z32 = MakeLayout(Z32), z16 = MakeLayout(Z16),
                        z16s = MakeLayout(Z16S);
    switch (psm) {
    case CT16: return ct16;
    case CT16S: return ct16s;
    case T8: return t8;
    case T4: return t4;
    case Z32: case Z24: return z32;
    case Z16: return z16;
    case Z16S: return z16s;
    default: return ct32;
    }
}

bool KnownPsm(int psm) {
    switch (psm) {
    case CT32: case CT24: case CT16: case CT16S: case T8: case T4: case T8H: case T4HL: case T4HH:
    case Z32: case Z24: case Z16: case Z16S: return true;
    default: return false;
    }
}

// ---- state ---------------------------------------------------------------------

struct Context {
    std::uint64_t tex0 = 0, tex1 = 0, tex2 = 0, clamp = 0, xyoffset = 0, miptbp1 = 0, miptbp2 = 0;
    std::uint64_t scissor = 0, alpha = 0, test = 0, fba = 0, frame = 0, zbuf = 0;
};

struct Vertex {
    int x = 0, y = 0; // 12.4, offset applied
    std::uint32_t z = 0;
    std::uint8_t r = 0, g = 0, b = 0, a = 0, f = 0;
    float s = 0, t = 0, q = 1;
    int u = 0, v = 0;
};

struct Transfer {
    bool active = false;
    int psm = 0;
    std::uint32_t bp = 0, bw = 0;
    int x0 = 0, y0 = 0, w = 0, h = 0, x = 0, y = 0;
    std::vector<std::uint8_t> pending; // bytes short of a whole pixel
};

struct GsState {
    std::uint8_t* vram = nullptr;
    Privileged priv;
    std::uint64_t regs[256] = {};
    Context ctx[2];
    // Current vertex attributes.
    std::uint8_t r = 0, g = 0, b = 0, a = 0x80;
    float q = 1.0f, s = 0, t = 0;
    int u = 0, v = 0;
    std::uint8_t fog = 0;
    // Primitive.
    std::uint64_t prim = 0, prmode = 0;
    bool prmodecont = true;
    Vertex verts[3];
    int nverts = 0;
    int stripParity = 0;
    // Globals.
    std::uint64_t texclut = 0, texa = 0, fogcol = 0, dimx = 0, dthe = 0, colclamp = 1, pabe = 0, scanmsk = 0;
    std::uint64_t bitbltbuf = 0, trxpos = 0, trxreg = 0;
    Transfer in;
    std::deque<std::uint8_t> out;
    // CLUT buffer: 512 16-bit entries (CT32 entries split: low at e, high at e + 256).
    std::uint16_t clut[512] = {};
    std::uint32_t cbp0 = 0, cbp1 = 0;
    std::uint64_t pixels = 0;
    std::set<std::string> warned;
};

GsState* gState = nullptr;
bool gPlain = false; // UsePlainPaths

[[gnu::noinline]] GsState& InitState() {
    static GsState s = [] {
        GsState g;
        g.vram = static_cast<std::uint8_t*>(std::aligned_alloc(64, kVramBytes));
        std::memset(g.vram, 0, kVramBytes);
        return g;
    }();
    gState = &s;
    return s;
}

// Every pixel reaches the state: keep the common path a load.
inline GsState& S() { return gState ? *gState : InitState(); }

void WarnOnce(const char* what) {
    GsState& s = S();
    if (s.warned.insert(what).second) std::fprintf(stderr, "GS: %s is not served; ignored\n", what);
}

inline std::uint64_t F(std::uint64_t v, int lo, int bits) { return (v >> lo) & ((1ull << bits) - 1); }

// ---- pixel access --------------------------------------------------------------

inline std::uint32_t PageAddr(const Layout& L, std::uint32_t bp, std::uint32_t bw, int x, int y, std::uint32_t* inPage) {
    std::uint32_t ux = static_cast<std::uint32_t>(x) & 2047, uy = static_cast<std::uint32_t>(y) & 2047;
    std::uint32_t ppr = (bw * 64) >> L.pwShift;
    if (ppr == 0) ppr = 1;
    std::uint32_t page = (uy >> L.phShift) * ppr + (ux >> L.pwShift);
    *inPage = L.off[((uy & (L.ph - 1)) << L.pwShift) | (ux & (L.pw - 1))];
    return bp + page * 32;
}

inline std::uint32_t ByteAddr(const Layout& L, std::uint32_t bp, std::uint32_t bw, int x, int y) {
    std::uint32_t in;
    std::uint32_t blk = PageAddr(L, bp, bw, x, y, &in);
    if (L.kind == Kind::Bits4) return ((blk * 512u) + in) & (kVramBytes * 2 - 1);
    return (blk * 256u + in) & (kVramBytes - 1);
}

inline std::uint32_t ReadL(const Layout& L, int psm, std::uint32_t bp, std::uint32_t bw, int x, int y) {
    std::uint8_t* m = S().vram;
    std::uint32_t a = ByteAddr(L, bp, bw, x, y);
    switch (psm) {
    case CT32: case Z32: { std::uint32_t v; std::memcpy(&v, m + a, 4); return v; }
    case CT24: case Z24: { std::uint32_t v; std::memcpy(&v, m + a, 4); return v & 0xFFFFFF; }
    case CT16: case CT16S: case Z16: case Z16S: { std::uint16_t v; std::memcpy(&v, m + a, 2); return v; }
    case T8: return m[a];
    case T4: return (m[a >> 1] >> ((a & 1) * 4)) & 0xF;
    case T8H: return m[a + 3];
    case T4HL: return m[a + 3] & 0xF;
    case T4HH: return m[a + 3] >> 4;
    default: return 0;
    }
}

inline void WriteL(const Layout& L, int psm, std::uint32_t bp, std::uint32_t bw, int x, int y, std::uint32_t v) {
    std::uint8_t* m = S().vram;
    std::uint32_t a = ByteAddr(L, bp, bw, x, y);
    switch (psm) {
    case CT32: case Z32: std::memcpy(m + a, &v, 4); break;
    case CT24: case Z24: m[a] = v & 0xFF; m[a + 1] = (v >> 8) & 0xFF; m[a + 2] = (v >> 16) & 0xFF; break;
    case CT16: case CT16S: case Z16: case Z16S: { std::uint16_t h = v & 0xFFFF; std::memcpy(m + a, &h, 2); break; }
    case T8: m[a] = v & 0xFF; break;
    case T4: { std::uint8_t& b = m[a >> 1]; b = (a & 1) ? ((b & 0x0F) | ((v & 0xF) << 4)) : ((b & 0xF0) | (v & 0xF)); break; }
    case T8H: m[a + 3] = v & 0xFF; break;
    case T4HL: m[a + 3] = (m[a + 3] & 0xF0) | (v & 0xF); break;
    case T4HH: m[a + 3] = (m[a + 3] & 0x0F) | ((v & 0xF) << 4); break;
    default: break;
    }
}

std::uint32_t Read(int psm, std::uint32_t bp, std::uint32_t bw, int x, int y) {
    return ReadL(LayoutOf(psm), psm, bp, bw, x, y);
}

void Write(int psm, std::uint32_t bp, std::uint32_t bw, int x, int y, std::uint32_t v) {
    WriteL(LayoutOf(psm), psm, bp, bw, x, y, v);
}

int BitsPerPixel(int psm) {
    switch (psm) {
    case CT24: case Z24: return 24;
    case CT16: case CT16S: case Z16: case Z16S: return 16;
    case T8: return 8;
    case T4: return 4;
    case T4HL: case T4HH: return 4;
    case T8H: return 8;
    default: return 32;
    }
}

// A row of a buffer: page row and in-page offsets resolved once per row.
struct RowCursor {
    const std::uint32_t* off;
    std::uint32_t base; // block of the row's first page
    int pwShift, pwMask;
    bool four;
    // Split layouts: the row's part of every address, and the column parts.
    const std::uint32_t* colPart = nullptr;
    std::uint32_t rowBase = 0;
    RowCursor(const Layout& L, std::uint32_t bp, std::uint32_t bw, int y) {
        std::uint32_t uy = static_cast<std::uint32_t>(y) & 2047;
        std::uint32_t ppr = (bw * 64) >> L.pwShift;
        if (ppr == 0) ppr = 1;
        base = bp + (uy >> L.phShift) * ppr * 32;
        off = &L.off[std::size_t(uy & (L.ph - 1)) << L.pwShift];
        pwShift = L.pwShift;
        pwMask = L.pw - 1;
        four = L.kind == Kind::Bits4;
        if (L.separable) {
            colPart = L.colPart.data();
            rowBase = base * 256u + off[0];
        }
    }
    std::uint32_t At(int x) const {
        std::uint32_t ux = static_cast<std::uint32_t>(x) & 2047;
        if (colPart) return (rowBase + colPart[ux]) & (kVramBytes - 1);
        return ((base + (ux >> pwShift) * 32) * 256u + off[ux & pwMask]) & (kVramBytes - 1);
    }
};

// ---- image transfers -------------------------------------------------------------

void StartTransfer(int dir) {
    GsState& s = S();
    std::uint64_t bb = s.bitbltbuf, tp = s.trxpos, tr = s.trxreg;
    int w = static_cast<int>(F(tr, 0, 12)), h = static_cast<int>(F(tr, 32, 12));
    if (dir == 0) {
        Transfer& t = s.in;
        t = Transfer{};
        t.psm = static_cast<int>(F(bb, 56, 6));
        t.bp = static_cast<std::uint32_t>(F(bb, 32, 14));
        t.bw = static_cast<std::uint32_t>(F(bb, 48, 6));
        t.x0 = static_cast<int>(F(tp, 32, 11));
        t.y0 = static_cast<int>(F(tp, 48, 11));
        t.w = w;
        t.h = h;
        t.active = w > 0 && h > 0 && KnownPsm(t.psm);
        if (!KnownPsm(t.psm)) std::fprintf(stderr, "GS: image transfer in unknown format %d; dropped\n", t.psm);
    } else if (dir == 1) {
        int psm = static_cast<int>(F(bb, 24, 6));
        std::uint32_t bp = static_cast<std::uint32_t>(F(bb, 0, 14)), bw = static_cast<std::uint32_t>(F(bb, 16, 6));
        int x0 = static_cast<int>(F(tp, 0, 11)), y0 = static_cast<int>(F(tp, 16, 11));
        int bpp = BitsPerPixel(psm);
        s.out.clear();
        std::uint32_t acc = 0;
        int accBits = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                std::uint32_t v = Read(psm, bp, bw, x0 + x, y0 + y);
                if (bpp == 4) {
                    acc |= (v & 0xF) << accBits;
                    accBits += 4;
                    if (accBits == 8) { s.out.push_back(acc & 0xFF); acc = 0; accBits = 0; }
                } else {
                    for (int k = 0; k < bpp / 8; ++k) s.out.push_back((v >> (8 * k)) & 0xFF);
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

const bool kAvx2 = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
int gVectorBytes = 32; // LimitVectorBytes
bool UseAvx2() { return kAvx2 && gVectorBytes >= 32; }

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

// ---- public: memory and transfers ---------------------------------------------------

Privileged& Priv() { return S().priv; }
std::uint8_t* Vram() { return S().vram; }

std::uint32_t ReadPixel(int psm, std::uint32_t bp, std::uint32_t bw, int x, int y) { return Read(psm, bp, bw, x, y); }
void WritePixel(int psm, std::uint32_t bp, std::uint32_t bw, int x, int y, std::uint32_t value) {
    Write(psm, bp, bw, x, y, value);
}
std::uint32_t PixelAddress(int psm, std::uint32_t bp, std::uint32_t bw, int x, int y) {
    return ByteAddr(LayoutOf(psm), bp, bw, x, y);
}

void WriteImage(const std::uint8_t* bytes, std::size_t len) {
    Transfer& t = S().in;
    if (!t.active) {
        if (len) WarnOnce("image data with no transfer open");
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
    auto& q = S().out;
    std::size_t n = std::min(len, q.size());
    for (std::size_t i = 0; i < n; ++i) {
        out[i] = q.front();
        q.pop_front();
    }
    return n;
}

void UsePlainPaths(bool on) { gPlain = on; }
void LimitVectorBytes(int bytes) { gVectorBytes = bytes; }

std::uint64_t PixelsWritten() { return S().pixels; }
void ResetPixelsWritten() { S().pixels = 0; }
int WarningsPrinted() { return static_cast<int>(S().warned.size()); }

void ResetDrawing() {
    GsState& s = S();
    std::uint8_t* vram = s.vram;
    Privileged priv = s.priv;
    std::uint64_t pixels = s.pixels;
    std::set<std::string> warned = std::move(s.warned);
    s.~GsState();
    new (&s) GsState();
    s.vram = vram;
    s.priv = priv;
    s.pixels = pixels;
    s.warned = std::move(warned);
}

void Reset() {
    GsState& s = S();
    ResetDrawing();
    s.priv = Privileged{};
    std::memset(s.vram, 0, kVramBytes);
    s.warned.clear();
}

} // namespace platform::hw::gs


// ---- drawing -----------------------------------------------------------------------

namespace platform::hw::gs {
namespace {

// A perspective texture coordinate in 1/16 texels, floored. A q near zero
// gives values beyond int's range (or NaN): they saturate (NaN gives 0), so
// the sampler's wrap or clamp sees a large coordinate instead of an
// undefined conversion.
int TexelCoord(float x) {
    if (!(x == x)) return 0;
    if (x >= 1e9f) return 1000000000;
    if (x <= -1e9f) return -1000000000;
    return static_cast<int>(std::floor(x));
}

// Everything a primitive's pixels need, decoded once per primitive.
struct DrawState {
    const Context* c = nullptr;
    // Frame and depth buffers.
    int fpsm = 0, zpsm = 0;
    std::uint32_t fbp = 0, fbw = 0, fbmsk = 0, zbp = 0;
    bool zmsk = false;
    std::uint32_t zmax = 0xFFFFFFFF;
    // Scissor (window pixels, inclusive).
    int sx0 = 0, sx1 = 0, sy0 = 0, sy1 = 0;
    // Tests.
    bool ate = false, zte = false;
    int atst = 1, aref = 0, afail = 0, ztst = 1;
    // Blending.
    bool abe = false, pabe = false, fba = false, clampCol = true;
    int ba = 0, bb = 0, bc = 0, bd = 0, fix = 0;
    bool dither = false;
    int dm[4][4] = {};
    // Shading and texturing.
    bool gouraud = false, tme = false, fge = false, fst = false;
    int fogR = 0, fogG = 0, fogB = 0;
    // Texture.
    int tpsm = 0, tw = 0, th = 0, tcc = 0, tfx = 0, cpsm = 0, csa = 0;
    std::uint32_t tbp[7] = {}, tbw[7] = {};
    int wms = 0, wmt = 0, minu = 0, maxu = 0, minv = 0, maxv = 0;
    int lcm = 0, mxl = 0, mmag = 0, mmin = 0, l = 0;
    float k = 0;
    int ta0 = 0, ta1 = 0x80;
    bool aem = false;
    const Layout* fl = nullptr;
    const Layout* zl = nullptr;
    const Layout* tl = nullptr;
    // No texture, fog, blend, alpha test, dither or mask on a 32-bit frame.
    bool simple = false;
    // A 32-bit texture of one level with repeat or clamp, no fog, alpha
    // test or mask, on a 32-bit frame.
    bool texFast = false;
};

struct Colour {
    int r, g, b, a;
};

std::uint64_t& Reg64(std::uint32_t r) { return S().regs[r & 0xFF]; }

bool Is16(int psm) { return psm == CT16 || psm == CT16S || psm == Z16 || psm == Z16S; }

// A frame-buffer pixel as R, G, B, A (16-bit: c << 3, alpha 0x80 or 0).
Colour Unpack(int psm, std::uint32_t v) {
    if (Is16(psm))
        return {int((v & 0x1F) << 3), int(((v >> 5) & 0x1F) << 3), int(((v >> 10) & 0x1F) << 3), (v & 0x8000) ? 0x80 : 0};
    if (psm == CT24 || psm == Z24) return {int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF), 0x80};
    return {int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF), int(v >> 24)};
}

// A texel in its format, through the CLUT for indexed formats, as R, G, B, A.
[[gnu::always_inline]] inline Colour Texel(const DrawState& d, int level, int x, int y) {
    GsState& s = S();
    if (d.tpsm == CT32) {
        std::uint32_t a = ByteAddr(*d.tl, d.tbp[level], d.tbw[level], x, y);
        std::uint32_t v;
        std::memcpy(&v, s.vram + a, 4);
        return {int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF), int(v >> 24)};
    }
    std::uint32_t v = ReadL(*d.tl, d.tpsm, d.tbp[level], d.tbw[level], x, y);
    int psm = d.tpsm;
    if (psm == T8 || psm == T4 || psm == T8H || psm == T4HL || psm == T4HH) {
        std::uint32_t idx = v;
        bool four = psm == T4 || psm == T4HL || psm == T4HH;
        if (d.cpsm == CT32 || d.cpsm == CT24) {
            std::uint32_t e = four ? ((d.csa & 15) * 16 + idx) : idx;
            e &= 255;
            v = s.clut[e] | (std::uint32_t(s.clut[e + 256]) << 16);
            psm = d.cpsm == CT24 ? CT24 : CT32;
            if (psm == CT24) v &= 0xFFFFFF;
        } else {
            std::uint32_t e = four ? (d.csa * 16 + idx) : idx;
            v = s.clut[e & 511];
            psm = CT16;
        }
    }
    Colour c;
    if (Is16(psm)) {
        c = {int((v & 0x1F) << 3), int(((v >> 5) & 0x1F) << 3), int(((v >> 10) & 0x1F) << 3), 0};
        if (v & 0x8000) c.a = d.ta1;
        else c.a = (d.aem && (v & 0x7FFF) == 0) ? 0 : d.ta0;
    } else if (psm == CT24) {
        c = {int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF), 0};
        c.a = (d.aem && (v & 0xFFFFFF) == 0) ? 0 : d.ta0;
    } else {
        c = {int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF), int(v >> 24)};
    }
    return c;
}

int Wrap(int c, int size, int mode, int mn, int mx) {
    switch (mode) {
    case 0: return c & (size - 1);
    case 1: return c < 0 ? 0 : (c >= size ? size - 1 : c);
    case 2: return c < mn ? mn : (c > mx ? mx : c);
    default: return (c & mn) | mx;
    }
}

// Samples level `lv` at u, v in 1/16 texels of level 0.
Colour SampleLevel(const DrawState& d, int lv, int u, int v, bool linear) {
    int tw = std::max(d.tw - lv, 0), th = std::max(d.th - lv, 0);
    int w = 1 << tw, h = 1 << th;
    u >>= lv;
    v >>= lv;
    int mnu = d.minu >> (d.wms == 2 ? lv : 0), mxu = d.maxu >> (d.wms == 2 ? lv : 0);
    int mnv = d.minv >> (d.wmt == 2 ? lv : 0), mxv = d.maxv >> (d.wmt == 2 ? lv : 0);
    if (!linear) {
        int x = Wrap(u >> 4, w, d.wms, mnu, mxu), y = Wrap(v >> 4, h, d.wmt, mnv, mxv);
        return Texel(d, lv, x, y);
    }
    int uu = u - 8, vv = v - 8;
    int x0 = uu >> 4, y0 = vv >> 4;
    int fu = uu & 15, fv = vv & 15;
    int xa = Wrap(x0, w, d.wms, mnu, mxu), xb = Wrap(x0 + 1, w, d.wms, mnu, mxu);
    int ya = Wrap(y0, h, d.wmt, mnv, mxv), yb = Wrap(y0 + 1, h, d.wmt, mnv, mxv);
    Colour c00 = Texel(d, lv, xa, ya), c10 = Texel(d, lv, xb, ya), c01 = Texel(d, lv, xa, yb), c11 = Texel(d, lv, xb, yb);
    auto mix = [&](int a, int b, int c, int e) {
        return ((a * (16 - fu) + b * fu) * (16 - fv) + (c * (16 - fu) + e * fu) * fv) >> 8;
    };
    return {mix(c00.r, c10.r, c01.r, c11.r), mix(c00.g, c10.g, c01.g, c11.g), mix(c00.b, c10.b, c01.b, c11.b),
            mix(c00.a, c10.a, c01.a, c11.a)};
}

Colour Sample(const DrawState& d, int u, int v, float q) {
    if (d.mxl == 0 && (d.mmag == 1) == (d.mmin == 1 || d.mmin == 4 || d.mmin == 5))
        return SampleLevel(d, 0, u, v, d.mmag == 1); // one level, one filter: no LOD needed
    float lod;
    if (d.lcm) lod = d.k;
    else lod = std::log2(1.0f / std::fabs(q == 0 ? 1e-30f : q)) * float(1 << d.l) + d.k;
    if (lod <= 0 || d.mxl == 0) {
        bool linear = lod <= 0 ? d.mmag == 1 : (d.mmin == 1 || d.mmin == 4 || d.mmin == 5);
        return SampleLevel(d, 0, u, v, linear);
    }
    int filt = d.mmin;
    if (filt <= 1) return SampleLevel(d, 0, u, v, filt == 1);
    bool linearTex = filt == 4 || filt == 5;
    bool linearMip = filt == 3 || filt == 5;
    if (lod > d.mxl) lod = float(d.mxl);
    if (!linearMip) {
        int lv = std::min(int(lod + 0.5f), d.mxl);
        return SampleLevel(d, lv, u, v, linearTex);
    }
    int l0 = int(lod), l1 = std::min(l0 + 1, d.mxl);
    int fw = int((lod - float(l0)) * 16.0f);
    Colour a = SampleLevel(d, l0, u, v, linearTex), b = SampleLevel(d, l1, u, v, linearTex);
    return {(a.r * (16 - fw) + b.r * fw) >> 4, (a.g * (16 - fw) + b.g * fw) >> 4, (a.b * (16 - fw) + b.b * fw) >> 4,
            (a.a * (16 - fw) + b.a * fw) >> 4};
}

bool AlphaPass(const DrawState& d, int a) {
    switch (d.atst) {
    case 0: return false;
    case 1: return true;
    case 2: return a < d.aref;
    case 3: return a <= d.aref;
    case 4: return a == d.aref;
    case 5: return a >= d.aref;
    case 6: return a > d.aref;
    default: return a != d.aref;
    }
}

// Shades, tests, blends and writes one pixel. Colour and alpha 0-255;
// texture coordinates in 1/16 texels (u, v) or STQ.
struct Frag {
    int r, g, b, a;
    std::uint32_t z;
    int fog;
    float s, t, q;
    int u, v;
};

[[gnu::always_inline]] inline void Plot(const DrawState& d, int x, int y, const Frag& f) {
    GsState& gs = S();
    if (x < d.sx0 || x > d.sx1 || y < d.sy0 || y > d.sy1) return;
    const std::uint32_t fz = f.z > d.zmax ? d.zmax : f.z;
    if (d.simple) {
        if (d.ztst >= 2) {
            std::uint32_t old = ReadL(*d.zl, d.zpsm, d.zbp, d.fbw, x, y);
            if (d.ztst == 2 ? fz < old : fz <= old) return;
        } else if (d.ztst == 0) {
            return;
        }
        if (!d.zmsk) WriteL(*d.zl, d.zpsm, d.zbp, d.fbw, x, y, fz);
        int a = d.fba ? (f.a | 0x80) : f.a;
        WriteL(*d.fl, CT32, d.fbp, d.fbw, x, y,
               std::uint32_t(f.r) | std::uint32_t(f.g) << 8 | std::uint32_t(f.b) << 16 | std::uint32_t(a) << 24);
        ++gs.pixels;
        return;
    }
    // Depth test.
    bool writeZ = !d.zmsk;
    if (d.zte) {
        switch (d.ztst) {
        case 0: return;
        case 1: break;
        default: {
            std::uint32_t old = ReadL(*d.zl, d.zpsm, d.zbp, d.fbw, x, y);
            if (d.ztst == 2 ? fz < old : fz <= old) return;
        }
        }
    }
    // Texture.
    int r = f.r, g = f.g, b = f.b, a = f.a;
    if (d.tme) {
        int u, v;
        float q = f.q;
        if (d.fst) {
            u = f.u;
            v = f.v;
        } else {
            float qq = q == 0 ? 1e-30f : q;
            u = TexelCoord(f.s / qq * float(1 << d.tw) * 16.0f);
            v = TexelCoord(f.t / qq * float(1 << d.th) * 16.0f);
        }
        Colour t = Sample(d, u, v, q);
        switch (d.tfx) {
        case 0:
            r = std::min((t.r * r) >> 7, 255);
            g = std::min((t.g * g) >> 7, 255);
            b = std::min((t.b * b) >> 7, 255);
            a = d.tcc ? std::min((t.a * a) >> 7, 255) : a;
            break;
        case 1:
            r = t.r; g = t.g; b = t.b;
            a = d.tcc ? t.a : a;
            break;
        case 2:
            r = std::min(((t.r * r) >> 7) + a, 255);
            g = std::min(((t.g * g) >> 7) + a, 255);
            b = std::min(((t.b * b) >> 7) + a, 255);
            a = d.tcc ? std::min(t.a + a, 255) : a;
            break;
        default:
            r = std::min(((t.r * r) >> 7) + a, 255);
            g = std::min(((t.g * g) >> 7) + a, 255);
            b = std::min(((t.b * b) >> 7) + a, 255);
            a = d.tcc ? t.a : a;
            break;
        }
    }
    if (d.fge) {
        r = (f.fog * r + (255 - f.fog) * d.fogR) >> 8;
        g = (f.fog * g + (255 - f.fog) * d.fogG) >> 8;
        b = (f.fog * b + (255 - f.fog) * d.fogB) >> 8;
    }
    // Alpha test.
    bool writeFb = true, writeA = true;
    if (d.ate && !AlphaPass(d, a)) {
        switch (d.afail) {
        case 0: return;
        case 1: writeZ = false; break;
        case 2: writeFb = false; break;
        default: writeZ = false; writeA = false; break;
        }
    }
    if (writeZ) WriteL(*d.zl, d.zpsm, d.zbp, d.fbw, x, y, fz);
    if (!writeFb) return;
    std::uint32_t old = ReadL(*d.fl, d.fpsm, d.fbp, d.fbw, x, y);
    if (d.abe && (!d.pabe || (a & 0x80))) {
        Colour dc = Unpack(d.fpsm, old);
        int cs[3] = {r, g, b}, cd[3] = {dc.r, dc.g, dc.b};
        int cc = d.bc == 0 ? a : d.bc == 1 ? dc.a : d.fix;
        int out[3];
        for (int i = 0; i < 3; ++i) {
            int A = d.ba == 0 ? cs[i] : d.ba == 1 ? cd[i] : 0;
            int B = d.bb == 0 ? cs[i] : d.bb == 1 ? cd[i] : 0;
            int D = d.bd == 0 ? cs[i] : d.bd == 1 ? cd[i] : 0;
            out[i] = (((A - B) * cc) >> 7) + D;
        }
        r = out[0]; g = out[1]; b = out[2];
    }
    bool is16 = Is16(d.fpsm);
    if (d.dither && is16) {
        int dv = d.dm[y & 3][x & 3];
        r += dv; g += dv; b += dv;
    }
    if (d.clampCol) {
        r = std::clamp(r, 0, 255); g = std::clamp(g, 0, 255); b = std::clamp(b, 0, 255);
    } else {
        r &= 0xFF; g &= 0xFF; b &= 0xFF;
    }
    if (d.fba) a |= 0x80;
    std::uint32_t v;
    std::uint32_t mask = d.fbmsk;
    if (is16) {
        v = std::uint32_t(r >> 3) | (std::uint32_t(g >> 3) << 5) | (std::uint32_t(b >> 3) << 10) | ((a & 0x80) ? 0x8000u : 0u);
        mask = ((mask >> 3) & 0x1F) | (((mask >> 11) & 0x1F) << 5) | (((mask >> 19) & 0x1F) << 10) | (((mask >> 31) & 1) << 15);
        if (!writeA) mask |= 0x8000;
    } else {
        v = std::uint32_t(r) | (std::uint32_t(g) << 8) | (std::uint32_t(b) << 16) | (std::uint32_t(a & 0xFF) << 24);
        if (!writeA) mask |= 0xFF000000u;
        if (d.fpsm == CT24) mask |= 0xFF000000u;
    }
    v = (v & ~mask) | (old & mask);
    WriteL(*d.fl, d.fpsm, d.fbp, d.fbw, x, y, v);
    ++gs.pixels;
}

DrawState Decode() {
    GsState& s = S();
    DrawState d;
    std::uint64_t prim = s.prim;
    std::uint64_t attr = s.prmodecont ? prim : s.prmode;
    d.gouraud = F(attr, 3, 1);
    d.tme = F(attr, 4, 1);
    d.fge = F(attr, 5, 1);
    d.abe = F(attr, 6, 1);
    d.fst = F(attr, 8, 1);
    const Context& c = s.ctx[F(attr, 9, 1)];
    d.c = &c;
    d.fbp = static_cast<std::uint32_t>(F(c.frame, 0, 9)) * 32;
    d.fbw = static_cast<std::uint32_t>(F(c.frame, 16, 6));
    d.fpsm = static_cast<int>(F(c.frame, 24, 6));
    d.fbmsk = static_cast<std::uint32_t>(c.frame >> 32);
    d.zbp = static_cast<std::uint32_t>(F(c.zbuf, 0, 9)) * 32;
    d.zpsm = static_cast<int>(F(c.zbuf, 24, 4)) | 0x30;
    d.zmsk = F(c.zbuf, 32, 1);
    d.zmax = d.zpsm == Z32 ? 0xFFFFFFFFu : d.zpsm == Z24 ? 0xFFFFFFu : 0xFFFFu;
    d.sx0 = static_cast<int>(F(c.scissor, 0, 11));
    d.sx1 = static_cast<int>(F(c.scissor, 16, 11));
    d.sy0 = static_cast<int>(F(c.scissor, 32, 11));
    d.sy1 = static_cast<int>(F(c.scissor, 48, 11));
    d.ate = F(c.test, 0, 1);
    d.atst = static_cast<int>(F(c.test, 1, 3));
    d.aref = static_cast<int>(F(c.test, 4, 8));
    d.afail = static_cast<int>(F(c.test, 12, 2));
    if (F(c.test, 14, 1)) WarnOnce("destination alpha test (DATE)");
    d.zte = F(c.test, 16, 1);
    d.ztst = static_cast<int>(F(c.test, 17, 2));
    if (!d.zte) d.ztst = 1;
    d.ba = static_cast<int>(F(c.alpha, 0, 2));
    d.bb = static_cast<int>(F(c.alpha, 2, 2));
    d.bc = static_cast<int>(F(c.alpha, 4, 2));
    d.bd = static_cast<int>(F(c.alpha, 6, 2));
    d.fix = static_cast<int>(F(c.alpha, 32, 8));
    d.pabe = F(s.pabe, 0, 1);
    d.fba = F(c.fba, 0, 1);
    d.clampCol = F(s.colclamp, 0, 1);
    d.dither = F(s.dthe, 0, 1);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            int v = static_cast<int>(F(s.dimx, y * 16 + x * 4, 3));
            d.dm[y][x] = v >= 4 ? v - 8 : v;
        }
    d.fogR = static_cast<int>(F(s.fogcol, 0, 8));
    d.fogG = static_cast<int>(F(s.fogcol, 8, 8));
    d.fogB = static_cast<int>(F(s.fogcol, 16, 8));
    if (d.tme) {
        std::uint64_t t0 = c.tex0;
        d.tbp[0] = static_cast<std::uint32_t>(F(t0, 0, 14));
        d.tbw[0] = static_cast<std::uint32_t>(F(t0, 14, 6));
        d.tpsm = static_cast<int>(F(t0, 20, 6));
        d.tw = std::min(static_cast<int>(F(t0, 26, 4)), 10);
        d.th = std::min(static_cast<int>(F(t0, 30, 4)), 10);
        d.tcc = static_cast<int>(F(t0, 34, 1));
        d.tfx = static_cast<int>(F(t0, 35, 2));
        d.cpsm = static_cast<int>(F(t0, 51, 4));
        d.csa = static_cast<int>(F(t0, 56, 5));
        if (d.tpsm == T4HL || d.tpsm == T4HH) WarnOnce("4-bit texture in the upper bits (T4HL/T4HH)");
        d.wms = static_cast<int>(F(c.clamp, 0, 2));
        d.wmt = static_cast<int>(F(c.clamp, 2, 2));
        d.minu = static_cast<int>(F(c.clamp, 4, 10));
        d.maxu = static_cast<int>(F(c.clamp, 14, 10));
        d.minv = static_cast<int>(F(c.clamp, 24, 10));
        d.maxv = static_cast<int>(F(c.clamp, 34, 10));
        std::uint64_t t1 = c.tex1;
        d.lcm = static_cast<int>(F(t1, 0, 1));
        d.mxl = std::min(static_cast<int>(F(t1, 2, 3)), 6);
        d.mmag = static_cast<int>(F(t1, 5, 1));
        d.mmin = static_cast<int>(F(t1, 6, 3));
        bool mtba = F(t1, 9, 1);
        d.l = static_cast<int>(F(t1, 19, 2));
        int k = static_cast<int>(F(t1, 32, 12));
        if (k & 0x800) k -= 0x1000;
        d.k = float(k) / 16.0f;
        for (int i = 0; i < 3; ++i) {
            d.tbp[1 + i] = static_cast<std::uint32_t>(F(c.miptbp1, 20 * i, 14));
            d.tbw[1 + i] = static_cast<std::uint32_t>(F(c.miptbp1, 20 * i + 14, 6));
            d.tbp[4 + i] = static_cast<std::uint32_t>(F(c.miptbp2, 20 * i, 14));
            d.tbw[4 + i] = static_cast<std::uint32_t>(F(c.miptbp2, 20 * i + 14, 6));
        }
        if (mtba && d.mxl > 0) {
            // Levels 1-3 follow level 0 in memory.
            for (int lv = 1; lv <= 3; ++lv) {
                std::uint32_t w = std::max(1u, (1u << d.tw) >> (lv - 1)), h = std::max(1u, (1u << d.th) >> (lv - 1));
                std::uint32_t bits = static_cast<std::uint32_t>(BitsPerPixel(d.tpsm));
                d.tbp[lv] = d.tbp[lv - 1] + std::max(1u, (w * h * bits / 8) / 256);
                d.tbw[lv] = std::max(1u, d.tbw[lv - 1] / 2);
            }
        }
        std::uint64_t texa = s.texa;
        d.ta0 = static_cast<int>(F(texa, 0, 8));
        d.aem = F(texa, 15, 1);
        d.ta1 = static_cast<int>(F(texa, 32, 8));
    }
    d.fl = &LayoutOf(d.fpsm);
    d.zl = &LayoutOf(d.zpsm);
    d.tl = &LayoutOf(d.tpsm);
    d.simple = !gPlain && !d.tme && !d.fge && !d.abe && !d.ate && d.fbmsk == 0 && d.fpsm == CT32;
    d.texFast = !gPlain && d.tme && !d.fge && d.fbmsk == 0 && d.fpsm == CT32 && d.tpsm == CT32 && d.wms < 2 &&
                d.wmt < 2 && d.mxl == 0 && (d.mmag == 1) == (d.mmin == 1 || d.mmin == 4 || d.mmin == 5) &&
                d.tl->separable;
    return d;
}

Frag FragOf(const Vertex& v) {
    return {v.r, v.g, v.b, v.a, v.z, v.f, v.s, v.t, v.q, v.u, v.v};
}

// Attribute planes over a triangle, evaluated at pixel centres.
struct Plane {
    double a0, dx, dy;
    double At(double x, double y) const { return a0 + dx * x + dy * y; }
};

Plane MakePlane(const Vertex* v[3], double a, double b, double c, double det) {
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
void SpanSimple(const DrawState& d, int y, int xl, int xr, double z, double zdx, const Frag& flat, const double* col,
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
    S().pixels += n;
}

// Texel fetches of a one-level 32-bit texture with repeat or clamp, through
// the split (column part + row part) form of its layout.
struct TexFetch {
    std::uint8_t* vram;
    const std::uint32_t* colPart;
    const std::uint32_t* rowOff;
    std::uint32_t base, pprBytes;
    int phShift, phMask;
    int w, h;
    bool clampU, clampV;
    explicit TexFetch(const DrawState& d) {
        const Layout& L = *d.tl;
        vram = S().vram;
        colPart = L.colPart.data();
        rowOff = L.rowOff.data();
        base = d.tbp[0] * 256u;
        pprBytes = std::max<std::uint32_t>((d.tbw[0] * 64) >> L.pwShift, 1) * 32 * 256;
        phShift = L.phShift;
        phMask = L.ph - 1;
        w = 1 << d.tw;
        h = 1 << d.th;
        clampU = d.wms == 1;
        clampV = d.wmt == 1;
    }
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

// The rest of one textured pixel (see DrawState::texFast) once its texel is
// known: depth test, texture function, alpha test, blend, write. `fetch`
// gives the filtered texel and runs only for pixels that pass the depth
// test. Returns whether the frame pixel was written.
template <class Fetch>
[[gnu::always_inline]] inline bool ShadeTex(const DrawState& d, std::uint8_t* m, std::uint32_t fa, std::uint32_t za,
                                            std::uint32_t fz, int r, int g, int b, int a, Fetch fetch) {
    if (d.ztst != 1) {
        if (d.ztst == 0) return false;
        std::uint32_t old = LoadAt(m, d.zpsm, za);
        if (d.ztst == 2 ? fz < old : fz <= old) return false;
    }
    std::uint32_t tx = fetch();
    int t0 = int(tx & 0xFF), t1 = int((tx >> 8) & 0xFF), t2 = int((tx >> 16) & 0xFF), t3 = int(tx >> 24);
    switch (d.tfx) {
    case 0:
        r = std::min((t0 * r) >> 7, 255); g = std::min((t1 * g) >> 7, 255); b = std::min((t2 * b) >> 7, 255);
        a = d.tcc ? std::min((t3 * a) >> 7, 255) : a;
        break;
    case 1:
        r = t0; g = t1; b = t2;
        a = d.tcc ? t3 : a;
        break;
    default:
        r = std::min(((t0 * r) >> 7) + a, 255); g = std::min(((t1 * g) >> 7) + a, 255);
        b = std::min(((t2 * b) >> 7) + a, 255);
        a = d.tcc ? (d.tfx == 2 ? std::min(t3 + a, 255) : t3) : a;
        break;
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

// A texture coordinate in sixteenths of a texel: UV as given, or S (T)
// over Q scaled to the texture's width (height).
inline int TexAxis(bool fst, int uv, float st, float q, int log2size) {
    if (fst) return uv;
    float qq = q == 0 ? 1e-30f : q;
    return int(std::floor(st / qq * float(1 << log2size) * 16.0f));
}

// A triangle span's attributes at its first pixel and their steps.
struct TexSpanStart {
    double z, zdx;
    double col[4], coldx[4];
    double u, v, udx, vdx;
    double s, t, q, sdx, tdx, qdx;
};

// A textured triangle span (see DrawState::texFast). Depth, colour and UV
// step in 16.16 fixed point, S, T, Q in floating point, as in the per-pixel
// path. Returns the frame pixels written.
template <bool Linear, bool Gouraud, bool Fst>
std::uint64_t SpanTex(const DrawState& dIn, const TexFetch& tfIn, const RowCursor& fcIn, const RowCursor& zcIn, int xl,
                      int xr, const Frag& flat, const TexSpanStart& st) {
    // Local copies: pixel stores cannot touch them, so their fields stay in
    // registers across the loop.
    const DrawState d = dIn;
    const TexFetch tf = tfIn;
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
    std::uint64_t written = 0;
    int r = flat.r, g = flat.g, b = flat.b, a = flat.a;
    for (int px = xl; px <= xr; ++px) {
        std::uint32_t z = zf <= 0 ? 0u : zf >= (std::int64_t(0xFFFFFFFF) << 16) ? 0xFFFFFFFFu : static_cast<std::uint32_t>(zf >> 16);
        zf += zdf;
        if (z > d.zmax) z = d.zmax;
        if constexpr (Gouraud) {
            r = ch(cf[0]);
            g = ch(cf[1]);
            b = ch(cf[2]);
            a = ch(cf[3]);
            for (int k = 0; k < 4; ++k) cf[k] += cdf[k];
        }
        int u, v;
        if constexpr (Fst) {
            u = static_cast<int>(uf >> 16);
            v = static_cast<int>(vf >> 16);
            uf += udf;
            vf += vdf;
        } else {
            float fs = float(ss), ft = float(tt), fq = float(qq);
            ss += st.sdx; tt += st.tdx; qq += st.qdx;
            u = TexAxis(false, 0, fs, fq, d.tw);
            v = TexAxis(false, 0, ft, fq, d.th);
        }
        written += ShadeTex(d, tf.vram, fc.At(px), zc.At(px), z, r, g, b, a,
                            [&] { return Linear ? tf.Bilinear(u, v) : tf.Nearest(u, v); });
    }
    return written;
}

void DrawTriangle(const DrawState& d, const Vertex& A, const Vertex& B, const Vertex& C) {
    const Vertex* v[3] = {&A, &B, &C};
    std::int64_t x0 = A.x, y0 = A.y, x1 = B.x, y1 = B.y, x2 = C.x, y2 = C.y;
    std::int64_t area = (x1 - x0) * (y2 - y0) - (x2 - x0) * (y1 - y0);
    if (area == 0) return;
    if (area < 0) {
        std::swap(v[1], v[2]);
        std::swap(x1, x2);
        std::swap(y1, y2);
        area = -area;
    }
    double det = double(area) / 256.0;
    // Edges: inside when e >= 0 (top-left edges) or e > 0 (others).
    struct Edge {
        std::int64_t a, b, c;
        bool inclusive;
    } e[3];
    std::int64_t xs[3] = {x0, x1, x2}, ys[3] = {y0, y1, y2};
    for (int i = 0; i < 3; ++i) {
        int j = (i + 1) % 3;
        std::int64_t ea = ys[i] - ys[j], eb = xs[j] - xs[i];
        e[i] = {ea, eb, -(ea * xs[i] + eb * ys[i]), (ea > 0) || (ea == 0 && eb > 0)};
    }
    std::int64_t minx = std::min({x0, x1, x2}), maxx = std::max({x0, x1, x2});
    std::int64_t miny = std::min({y0, y1, y2}), maxy = std::max({y0, y1, y2});
    int px0 = static_cast<int>(std::max<std::int64_t>((minx + 15) >> 4, d.sx0));
    int px1 = static_cast<int>(std::min<std::int64_t>(maxx >> 4, d.sx1));
    int py0 = static_cast<int>(std::max<std::int64_t>((miny + 15) >> 4, d.sy0));
    int py1 = static_cast<int>(std::min<std::int64_t>(maxy >> 4, d.sy1));
    if (px0 > px1 || py0 > py1) return;
    const Vertex& last = C;
    bool g = d.gouraud;
    Plane pr{}, pg{}, pb{}, pa{}, pf{}, pz, ps{}, pt{}, pq{}, pu{}, pv{};
    pz = MakePlane(v, v[0]->z, v[1]->z, v[2]->z, det);
    if (g) {
        pr = MakePlane(v, v[0]->r, v[1]->r, v[2]->r, det);
        pg = MakePlane(v, v[0]->g, v[1]->g, v[2]->g, det);
        pb = MakePlane(v, v[0]->b, v[1]->b, v[2]->b, det);
        pa = MakePlane(v, v[0]->a, v[1]->a, v[2]->a, det);
        pf = MakePlane(v, v[0]->f, v[1]->f, v[2]->f, det);
    }
    if (d.tme) {
        if (d.fst) {
            pu = MakePlane(v, v[0]->u, v[1]->u, v[2]->u, det);
            pv = MakePlane(v, v[0]->v, v[1]->v, v[2]->v, det);
        } else {
            ps = MakePlane(v, v[0]->s, v[1]->s, v[2]->s, det);
            pt = MakePlane(v, v[0]->t, v[1]->t, v[2]->t, det);
            pq = MakePlane(v, v[0]->q, v[1]->q, v[2]->q, det);
        }
    }
    Frag f = FragOf(last);
    std::optional<TexFetch> tf;
    if (d.texFast) tf.emplace(d);
    const bool linear = d.mmag == 1;
    std::uint64_t written = 0;
    for (int py = py0; py <= py1; ++py) {
        std::int64_t Y = std::int64_t(py) * 16;
        // The row's span: where all three edges hold. Each edge's value
        // grows by 16 a per pixel.
        int xl = px0, xr = px1;
        for (const Edge& ed : e) {
            std::int64_t base = ed.b * Y + ed.c; // value at X = 0
            std::int64_t step = ed.a * 16;
            if (step == 0) {
                if (base < 0 || (base == 0 && !ed.inclusive)) {
                    xl = 1;
                    xr = 0;
                }
                continue;
            }
            // Smallest/largest px with base + step * px >= 0 (> 0 when exclusive).
            std::int64_t need = ed.inclusive ? 0 : 1;
            if (step > 0) {
                std::int64_t num = need - base; // step * px >= num
                std::int64_t q = num >= 0 ? (num + step - 1) / step : -((-num) / step);
                if (q > xl) xl = static_cast<int>(std::min<std::int64_t>(q, px1 + 1));
            } else {
                std::int64_t num = base - need; // (-step) * px <= num
                std::int64_t m = -step;
                std::int64_t q = num >= 0 ? num / m : -((-num + m - 1) / m);
                if (q < xr) xr = static_cast<int>(std::max<std::int64_t>(q, px0 - 1));
            }
        }
        if (xl > xr) continue;
        double fy = py, fx = xl;
        if (d.simple && !d.fge) {
            if (g) {
                double col[4] = {pr.At(fx, fy), pg.At(fx, fy), pb.At(fx, fy), pa.At(fx, fy)};
                double dx[4] = {pr.dx, pg.dx, pb.dx, pa.dx};
                SpanSimple(d, py, xl, xr, pz.At(fx, fy), pz.dx, f, col, dx);
            } else {
                SpanSimple(d, py, xl, xr, pz.At(fx, fy), pz.dx, f, nullptr, nullptr);
            }
            continue;
        }
        double z = pz.At(fx, fy), r = 0, gg = 0, b = 0, a = 0, fo = 0, u = 0, vv = 0, ss = 0, tt = 0, qq = 0;
        if (g) {
            r = pr.At(fx, fy); gg = pg.At(fx, fy); b = pb.At(fx, fy); a = pa.At(fx, fy); fo = pf.At(fx, fy);
        }
        if (d.tme) {
            if (d.fst) { u = pu.At(fx, fy); vv = pv.At(fx, fy); }
            else { ss = ps.At(fx, fy); tt = pt.At(fx, fy); qq = pq.At(fx, fy); }
        }
        if (tf) {
            RowCursor fc(*d.fl, d.fbp, d.fbw, py), zc(*d.zl, d.zbp, d.fbw, py);
            TexSpanStart st{z, pz.dx, {r, gg, b, a}, {pr.dx, pg.dx, pb.dx, pa.dx}, u, vv, pu.dx, pv.dx, ss, tt, qq,
                            ps.dx, pt.dx, pq.dx};
            auto run = [&](auto lin, auto gou, auto fst) {
                written += SpanTex<decltype(lin)::value, decltype(gou)::value, decltype(fst)::value>(d, *tf, fc, zc, xl,
                                                                                                     xr, f, st);
            };
            using T = std::true_type;
            using N = std::false_type;
            if (linear) {
                if (g) d.fst ? run(T{}, T{}, T{}) : run(T{}, T{}, N{});
                else d.fst ? run(T{}, N{}, T{}) : run(T{}, N{}, N{});
            } else {
                if (g) d.fst ? run(N{}, T{}, T{}) : run(N{}, T{}, N{});
                else d.fst ? run(N{}, N{}, T{}) : run(N{}, N{}, N{});
            }
            continue;
        }
        // Attributes step along the row in 16.16 fixed point (perspective
        // S, T, Q in floating point).
        auto fix = [](double v) {
            return static_cast<std::int64_t>(std::floor(std::clamp(v, -1099511627776.0, 1099511627776.0) * 65536.0));
        };
        auto ch = [](std::int64_t v) { return v < 0 ? 0 : v >= (255 << 16) ? 255 : int(v >> 16); };
        std::int64_t zf = fix(z), zdf = fix(pz.dx);
        std::int64_t cf[5] = {fix(r), fix(gg), fix(b), fix(a), fix(fo)};
        std::int64_t cdf[5] = {fix(pr.dx), fix(pg.dx), fix(pb.dx), fix(pa.dx), fix(pf.dx)};
        std::int64_t uf = fix(u), vf = fix(vv), udf = fix(pu.dx), vdf = fix(pv.dx);
        for (int px = xl; px <= xr; ++px) {
            f.z = zf <= 0 ? 0u : zf >= (std::int64_t(0xFFFFFFFF) << 16) ? 0xFFFFFFFFu : static_cast<std::uint32_t>(zf >> 16);
            zf += zdf;
            if (g) {
                f.r = ch(cf[0]);
                f.g = ch(cf[1]);
                f.b = ch(cf[2]);
                f.a = ch(cf[3]);
                f.fog = ch(cf[4]);
                for (int k = 0; k < 5; ++k) cf[k] += cdf[k];
            }
            if (d.tme) {
                if (d.fst) {
                    f.u = static_cast<int>(uf >> 16);
                    f.v = static_cast<int>(vf >> 16);
                    uf += udf;
                    vf += vdf;
                } else {
                    f.s = float(ss);
                    f.t = float(tt);
                    f.q = float(qq);
                    ss += ps.dx; tt += pt.dx; qq += pq.dx;
                }
            }
            Plot(d, px, py, f);
        }
    }
    S().pixels += written;
}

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
    }
};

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
[[gnu::target("avx2")]] std::size_t SpriteRowCopyAvx2(std::uint8_t* m, const std::uint32_t* colA, std::uint32_t texRow,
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
        __m256i tex = _mm256_i32gather_epi32(reinterpret_cast<const int*>(m), ta, 1);
        tex = _mm256_or_si256(_mm256_and_si256(tex, kept), fix);
        __m256i alpha = _mm256_srli_epi32(tex, 24), fails;
        if (failLo >= 0) // the failing alphas are failLo-failHi: compare
            fails = _mm256_and_si256(_mm256_cmpgt_epi32(alpha, _mm256_set1_epi32(failLo - 1)),
                                     _mm256_cmpgt_epi32(_mm256_set1_epi32(failHi + 1), alpha));
        else
            fails = _mm256_i32gather_epi32(fail32, alpha, 4);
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
        __m256i fa = _mm256_and_si256(
            _mm256_add_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(fc.colPart + ux)), frow), mask);
        alignas(32) std::uint32_t at[8], v[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(at), fa);
        _mm256_store_si256(reinterpret_cast<__m256i*>(v), out);
        for (int k = 0; k < 8; ++k) std::memcpy(m + at[k], &v[k], 4);
    }
    return i;
}

// A textured sprite (see DrawState::texFast): U and the texel columns are
// worked out once per column, V and the texel rows once per row, by the same
// expressions as the per-pixel path.
void DrawSpriteTex(const DrawState& d, const Frag& f, int px0, int px1, int py0, int py1, int xa, int ya, double wx,
                   double wy, double u0, double u1, double v0, double v1, double s0, double s1, double t0, double t1,
                   float q) {
    const TexFetch tf(d);
    const bool linear = d.mmag == 1;
    const std::size_t n = static_cast<std::size_t>(px1 - px0 + 1);
    std::vector<std::uint32_t> colA(n), colB(linear ? n : 0);
    std::vector<std::uint8_t> fus(linear ? n : 0);
    for (std::size_t i = 0; i < n; ++i) {
        int px = px0 + static_cast<int>(i);
        double tx = wx > 0 ? (px * 16.0 - xa) / wx : 0;
        int u = d.fst ? int(std::floor(u0 + (u1 - u0) * tx)) : TexAxis(false, 0, float(s0 + (s1 - s0) * tx), q, d.tw);
        if (linear) {
            int uu = u - 8;
            colA[i] = tf.colPart[tf.WrapU(uu >> 4)];
            colB[i] = tf.colPart[tf.WrapU((uu >> 4) + 1)];
            fus[i] = static_cast<std::uint8_t>(uu & 15);
        } else {
            colA[i] = tf.colPart[tf.WrapU(u >> 4)];
        }
    }
    std::uint8_t* m = tf.vram;
    const std::uint32_t fz = f.z > d.zmax ? d.zmax : f.z;
    std::uint64_t written = 0;
    auto load = [m](std::uint32_t a) {
        std::uint32_t v;
        std::memcpy(&v, m + (a & (kVramBytes - 1)), 4);
        return v;
    };
    // Without blending, a flat colour makes the rest of each pixel a table
    // look-up.
    std::optional<FlatTexTables> ft;
    if (!d.abe && n * std::size_t(py1 - py0 + 1) >= 256) {
        if (d.ztst == 0) return; // nothing passes
        ft.emplace(d, f.r, f.g, f.b, f.a);
    }
    std::int32_t fail32[256];
    const bool copyAvx2 = ft && UseAvx2() && !linear && ft->affine && d.ztst == 1 && d.zmsk &&
                          RowCursor(*d.fl, d.fbp, d.fbw, py0).colPart != nullptr;
    if (copyAvx2)
        for (int k = 0; k < 256; ++k) fail32[k] = ft->fail[k];
    // Alphas that fail the test, where they form one run (none: an empty run
    // past 255); -1 otherwise.
    int failLo = 256, failHi = 256;
    for (int k = 0, runs = 0; k < 256 && copyAvx2; ++k)
        if (fail32[k] && (k == 0 || !fail32[k - 1])) {
            if (++runs > 1) failLo = -1;
            else failLo = k;
        }
    if (failLo >= 0 && failLo < 256) {
        failHi = failLo;
        while (failHi < 255 && fail32[failHi + 1]) ++failHi;
    }
    for (int py = py0; py <= py1; ++py) {
        RowCursor fc(*d.fl, d.fbp, d.fbw, py), zc(*d.zl, d.zbp, d.fbw, py);
        double ty = wy > 0 ? (py * 16.0 - ya) / wy : 0;
        int v = d.fst ? int(std::floor(v0 + (v1 - v0) * ty)) : TexAxis(false, 0, float(t0 + (t1 - t0) * ty), q, d.th);
        if (ft) {
            auto rowWith = [&](auto fetch) {
                const bool za = d.ztst == 1, id = ft->affine;
                written += za ? (id ? SpriteRowFlat<true, true>(d, *ft, m, fc, zc, px0, n, fz, fetch)
                                    : SpriteRowFlat<true, false>(d, *ft, m, fc, zc, px0, n, fz, fetch))
                              : (id ? SpriteRowFlat<false, true>(d, *ft, m, fc, zc, px0, n, fz, fetch)
                                    : SpriteRowFlat<false, false>(d, *ft, m, fc, zc, px0, n, fz, fetch));
            };
            if (linear) {
                int vv = v - 8;
                std::uint32_t ra = tf.Row(tf.WrapV(vv >> 4)), rb = tf.Row(tf.WrapV((vv >> 4) + 1));
                int fv = vv & 15;
                rowWith([&](std::size_t i) {
                    return TexFetch::Mix(load(ra + colA[i]), load(ra + colB[i]), load(rb + colA[i]),
                                         load(rb + colB[i]), fus[i], fv);
                });
            } else {
                std::uint32_t row = tf.Row(tf.WrapV(v >> 4));
                std::size_t done = 0;
                if (copyAvx2) {
                    // In steps of eight while every pixel passes; the rest per pixel.
                    while (done < n) {
                        std::size_t k = SpriteRowCopyAvx2(m, colA.data() + done, row, fc, px0 + static_cast<int>(done),
                                                          n - done, fail32, failLo, failHi, ft->keep, ft->fixed,
                                                          d.fba ? 0x80000000u : 0u, d.fl->pairs32);
                        done += k;
                        written += k;
                        if (done == n) break;
                        std::size_t step = std::min<std::size_t>(8, n - done);
                        written += SpriteRowFlat<true, true>(d, *ft, m, fc, zc, px0 + static_cast<int>(done), step, fz,
                                                             [&](std::size_t j) { return load(row + colA[done + j]); });
                        done += step;
                    }
                    continue;
                }
                rowWith([&](std::size_t i) { return load(row + colA[i]); });
            }
            continue;
        }
        if (linear) {
            int vv = v - 8;
            std::uint32_t ra = tf.Row(tf.WrapV(vv >> 4)), rb = tf.Row(tf.WrapV((vv >> 4) + 1));
            int fv = vv & 15;
            for (std::size_t i = 0; i < n; ++i) {
                int px = px0 + static_cast<int>(i);
                written += ShadeTex(d, m, fc.At(px), zc.At(px), fz, f.r, f.g, f.b, f.a, [&] {
                    return TexFetch::Mix(load(ra + colA[i]), load(ra + colB[i]), load(rb + colA[i]),
                                         load(rb + colB[i]), fus[i], fv);
                });
            }
        } else {
            std::uint32_t row = tf.Row(tf.WrapV(v >> 4));
            for (std::size_t i = 0; i < n; ++i) {
                int px = px0 + static_cast<int>(i);
                written += ShadeTex(d, m, fc.At(px), zc.At(px), fz, f.r, f.g, f.b, f.a,
                                    [&] { return load(row + colA[i]); });
            }
        }
    }
    S().pixels += written;
}

void DrawSprite(const DrawState& d, const Vertex& A, const Vertex& B) {
    const Vertex* a = &A;
    const Vertex* b = &B;
    int xa = a->x, xb = b->x, ya = a->y, yb = b->y;
    // Texture coordinates run from the first to the second vertex.
    double u0 = a->u, u1 = b->u, v0 = a->v, v1 = b->v;
    double s0 = a->s, s1 = b->s, t0 = a->t, t1 = b->t;
    if (xa > xb) {
        std::swap(xa, xb);
        std::swap(u0, u1);
        std::swap(s0, s1);
    }
    if (ya > yb) {
        std::swap(ya, yb);
        std::swap(v0, v1);
        std::swap(t0, t1);
    }
    int px0 = std::max((xa + 15) >> 4, d.sx0), px1 = std::min(((xb + 15) >> 4) - 1, d.sx1);
    int py0 = std::max((ya + 15) >> 4, d.sy0), py1 = std::min(((yb + 15) >> 4) - 1, d.sy1);
    if (px0 > px1 || py0 > py1) return;
    Frag f = FragOf(B);
    if (d.simple) {
        for (int py = py0; py <= py1; ++py) SpanSimple(d, py, px0, px1, double(B.z), 0.0, f, nullptr, nullptr);
        return;
    }
    double wx = xb - xa, wy = yb - ya;
    double q = B.q;
    if (d.texFast) {
        DrawSpriteTex(d, f, px0, px1, py0, py1, xa, ya, wx, wy, u0, u1, v0, v1, s0, s1, t0, t1, float(q));
        return;
    }
    for (int py = py0; py <= py1; ++py) {
        double ty = wy > 0 ? (py * 16.0 - ya) / wy : 0;
        if (d.tme) {
            if (d.fst) f.v = int(std::floor(v0 + (v1 - v0) * ty));
            else f.t = float(t0 + (t1 - t0) * ty);
        }
        for (int px = px0; px <= px1; ++px) {
            if (d.tme) {
                double tx = wx > 0 ? (px * 16.0 - xa) / wx : 0;
                if (d.fst) f.u = int(std::floor(u0 + (u1 - u0) * tx));
                else {
                    f.s = float(s0 + (s1 - s0) * tx);
                    f.q = float(q);
                }
            }
            Plot(d, px, py, f);
        }
    }
}

void DrawLine(const DrawState& d, const Vertex& A, const Vertex& B) {
    int x0 = A.x, y0 = A.y, x1 = B.x, y1 = B.y;
    int dx = x1 - x0, dy = y1 - y0;
    int steps = std::max(std::abs(dx), std::abs(dy)) / 16;
    if (steps == 0) steps = 1;
    for (int i = 0; i < steps; ++i) {
        double t = double(i) / steps;
        int px = (x0 + int(dx * t) + 8) >> 4, py = (y0 + int(dy * t) + 8) >> 4;
        Frag f = FragOf(B);
        if (d.gouraud) {
            f.r = int(A.r + (B.r - A.r) * t);
            f.g = int(A.g + (B.g - A.g) * t);
            f.b = int(A.b + (B.b - A.b) * t);
            f.a = int(A.a + (B.a - A.a) * t);
            f.fog = int(A.f + (B.f - A.f) * t);
        }
        f.z = static_cast<std::uint32_t>(A.z + (double(B.z) - A.z) * t);
        f.u = int(A.u + (B.u - A.u) * t);
        f.v = int(A.v + (B.v - A.v) * t);
        f.s = float(A.s + (B.s - A.s) * t);
        f.t = float(A.t + (B.t - A.t) * t);
        f.q = float(A.q + (B.q - A.q) * t);
        Plot(d, px, py, f);
    }
}

void Kick(bool draw, std::uint64_t xyz, bool withFog) {
    GsState& s = S();
    std::uint64_t attr = s.prmodecont ? s.prim : s.prmode;
    const Context& c = s.ctx[F(attr, 9, 1)];
    Vertex v;
    v.x = static_cast<int>(F(xyz, 0, 16)) - static_cast<int>(F(c.xyoffset, 0, 16));
    v.y = static_cast<int>(F(xyz, 16, 16)) - static_cast<int>(F(c.xyoffset, 32, 16));
    v.z = withFog ? static_cast<std::uint32_t>(F(xyz, 32, 24)) : static_cast<std::uint32_t>(xyz >> 32);
    v.f = withFog ? static_cast<std::uint8_t>(xyz >> 56) : s.fog;
    v.r = s.r; v.g = s.g; v.b = s.b; v.a = s.a;
    v.s = s.s; v.t = s.t; v.q = s.q;
    v.u = s.u; v.v = s.v;
    int type = static_cast<int>(F(s.prim, 0, 3));
    int need = type == 0 ? 1 : (type == 1 || type == 2 || type == 6) ? 2 : type == 7 ? 1 : 3;
    if (s.nverts < 3) s.verts[s.nverts++] = v;
    if (s.nverts < need) return;
    DrawState d;
    if (draw) d = Decode();
    switch (type) {
    case 0:
        if (draw) Plot(d, (s.verts[0].x + 8) >> 4, (s.verts[0].y + 8) >> 4, FragOf(s.verts[0]));
        s.nverts = 0;
        break;
    case 1:
        if (draw) DrawLine(d, s.verts[0], s.verts[1]);
        s.nverts = 0;
        break;
    case 2:
        if (draw) DrawLine(d, s.verts[0], s.verts[1]);
        s.verts[0] = s.verts[1];
        s.nverts = 1;
        break;
    case 3:
        if (draw) DrawTriangle(d, s.verts[0], s.verts[1], s.verts[2]);
        s.nverts = 0;
        break;
    case 4:
        if (draw) DrawTriangle(d, s.verts[0], s.verts[1], s.verts[2]);
        s.verts[0] = s.verts[1];
        s.verts[1] = s.verts[2];
        s.nverts = 2;
        break;
    case 5:
        if (draw) DrawTriangle(d, s.verts[0], s.verts[1], s.verts[2]);
        s.verts[1] = s.verts[2];
        s.nverts = 2;
        break;
    case 6:
        if (draw) DrawSprite(d, s.verts[0], s.verts[1]);
        s.nverts = 0;
        break;
    default:
        s.nverts = 0;
        break;
    }
}

// Copies a CLUT from video memory into the CLUT buffer (CSM1 order).
void LoadClut(std::uint64_t tex0) {
    GsState& s = S();
    int psm = static_cast<int>(F(tex0, 20, 6));
    std::uint32_t cbp = static_cast<std::uint32_t>(F(tex0, 37, 14));
    int cpsm = static_cast<int>(F(tex0, 51, 4));
    int csm = static_cast<int>(F(tex0, 55, 1));
    int csa = static_cast<int>(F(tex0, 56, 5));
    if (csm) WarnOnce("CLUT storage mode 2 (CSM2)");
    bool four = psm == T4 || psm == T4HL || psm == T4HH;
    int n = four ? 16 : 256;
    for (int i = 0; i < n; ++i) {
        int x, y;
        if (four) {
            x = i & 7;
            y = i >> 3;
        } else {
            int j = (i & 0xE7) | ((i & 0x08) << 1) | ((i & 0x10) >> 1);
            x = j & 15;
            y = j >> 4;
        }
        if (cpsm == CT32 || cpsm == CT24) {
            std::uint32_t v = Read(CT32, cbp, 1, x, y);
            int e = (four ? (csa & 15) * 16 : 0) + i;
            s.clut[e & 255] = v & 0xFFFF;
            s.clut[(e & 255) + 256] = v >> 16;
        } else {
            std::uint32_t v = Read(cpsm == CT16S ? CT16S : CT16, cbp, 1, x, y);
            int e = (four ? csa * 16 : 0) + i;
            s.clut[e & 511] = static_cast<std::uint16_t>(v);
        }
    }
}

void MaybeLoadClut(std::uint64_t tex0) {
    GsState& s = S();
    int psm = static_cast<int>(F(tex0, 20, 6));
    if (psm != T8 && psm != T4 && psm != T8H && psm != T4HL && psm != T4HH) return;
    std::uint32_t cbp = static_cast<std::uint32_t>(F(tex0, 37, 14));
    switch (F(tex0, 61, 3)) {
    case 1: LoadClut(tex0); break;
    case 2: LoadClut(tex0); s.cbp0 = cbp; break;
    case 3: LoadClut(tex0); s.cbp1 = cbp; break;
    case 4: if (cbp != s.cbp0) { LoadClut(tex0); s.cbp0 = cbp; } break;
    case 5: if (cbp != s.cbp1) { LoadClut(tex0); s.cbp1 = cbp; } break;
    default: break;
    }
}

} // namespace

void WritePackedRgbaq(std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a) {
    GsState& s = S();
    s.r = static_cast<std::uint8_t>(r);
    s.g = static_cast<std::uint8_t>(g);
    s.b = static_cast<std::uint8_t>(b);
    s.a = static_cast<std::uint8_t>(a);
    std::uint32_t qb;
    std::memcpy(&qb, &s.q, 4);
    Reg64(0x01) = r | (g << 8) | (b << 16) | (std::uint64_t(a) << 24) | (std::uint64_t(qb) << 32);
}

void WritePackedSt(std::uint32_t sBits, std::uint32_t tBits, std::uint32_t qBits) {
    GsState& s = S();
    std::memcpy(&s.s, &sBits, 4);
    std::memcpy(&s.t, &tBits, 4);
    std::memcpy(&s.q, &qBits, 4);
    Reg64(0x02) = sBits | (std::uint64_t(tBits) << 32);
}

std::uint64_t Reg(std::uint32_t reg) { return Reg64(reg); }

void WriteReg(std::uint32_t reg, std::uint64_t v) {
    GsState& s = S();
    reg &= 0xFF;
    s.regs[reg] = v;
    auto ctx = [&](std::uint32_t r1) -> Context& { return s.ctx[reg - r1]; };
    switch (reg) {
    case 0x00: s.prim = v; s.nverts = 0; break;
    case 0x01: {
        s.r = v & 0xFF; s.g = (v >> 8) & 0xFF; s.b = (v >> 16) & 0xFF; s.a = (v >> 24) & 0xFF;
        std::uint32_t qb = static_cast<std::uint32_t>(v >> 32);
        std::memcpy(&s.q, &qb, 4);
        break;
    }
    case 0x02: {
        std::uint32_t sb = static_cast<std::uint32_t>(v), tb = static_cast<std::uint32_t>(v >> 32);
        std::memcpy(&s.s, &sb, 4);
        std::memcpy(&s.t, &tb, 4);
        break;
    }
    case 0x03: s.u = static_cast<int>(F(v, 0, 14)); s.v = static_cast<int>(F(v, 16, 14)); break;
    case 0x04: Kick(true, v, true); break;
    case 0x05: Kick(true, v, false); break;
    case 0x0C: Kick(false, v, true); break;
    case 0x0D: Kick(false, v, false); break;
    case 0x06: case 0x07: ctx(0x06).tex0 = v; MaybeLoadClut(v); break;
    case 0x08: case 0x09: ctx(0x08).clamp = v; break;
    case 0x0A: s.fog = static_cast<std::uint8_t>(v >> 56); break;
    case 0x14: case 0x15: ctx(0x14).tex1 = v; break;
    case 0x16: case 0x17: {
        // TEX2: the format and CLUT fields of TEX0 only.
        Context& c = ctx(0x16);
        std::uint64_t keep = 0x1FFFFFFFFFull & ~(0x3Full << 20);
        c.tex0 = (c.tex0 & keep) | (v & ~keep);
        MaybeLoadClut(c.tex0);
        break;
    }
    case 0x18: case 0x19: ctx(0x18).xyoffset = v; break;
    case 0x1A: s.prmodecont = v & 1; break;
    case 0x1B: s.prmode = v; break;
    case 0x1C: break;
    case 0x22: s.scanmsk = v; break;
    case 0x34: case 0x35: ctx(0x34).miptbp1 = v; break;
    case 0x36: case 0x37: ctx(0x36).miptbp2 = v; break;
    case 0x3B: s.texa = v; break;
    case 0x3D: s.fogcol = v; break;
    case 0x3F: break;
    case 0x40: case 0x41: ctx(0x40).scissor = v; break;
    case 0x42: case 0x43: ctx(0x42).alpha = v; break;
    case 0x44: s.dimx = v; break;
    case 0x45: s.dthe = v; break;
    case 0x46: s.colclamp = v; break;
    case 0x47: case 0x48: ctx(0x47).test = v; break;
    case 0x49: s.pabe = v; break;
    case 0x4A: case 0x4B: ctx(0x4A).fba = v; break;
    case 0x4C: case 0x4D: ctx(0x4C).frame = v; break;
    case 0x4E: case 0x4F: ctx(0x4E).zbuf = v; break;
    case 0x50: s.bitbltbuf = v; break;
    case 0x51: s.trxpos = v; break;
    case 0x52: s.trxreg = v; break;
    case 0x53: StartTransfer(static_cast<int>(v & 3)); break;
    case 0x54: WriteImage(reinterpret_cast<const std::uint8_t*>(&v), 8); break;
    default: break;
    }
}

} // namespace platform::hw::gs
