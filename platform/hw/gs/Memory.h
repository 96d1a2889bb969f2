// The GS stand-in's video memory: pixel formats, the page/block/column
// arrangement of each, the state every part of the stand-in shares, and
// pixel access by address.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "platform/hw/Gs.h"

namespace platform::hw::gs::detail {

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

const Layout& LayoutOf(int psm);
bool KnownPsm(int psm);
int BitsPerPixel(int psm);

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
    bool operator==(const Vertex&) const = default;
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
    // A local-to-host transfer's bytes; the host has read those before
    // `outAt`.
    std::vector<std::uint8_t> out;
    std::size_t outAt = 0;
    // CLUT buffer: 512 16-bit entries (CT32 entries split: low at e, high at e + 256).
    std::uint16_t clut[512] = {};
    // The 32-bit colour each index gives through a CT32 CLUT, clut[e] |
    // clut[e + 256] << 16, one word an entry: the indexed paths read one
    // load a texel. Written only by SetClutHalf, SetClutWord and
    // SetClutFromHalves.
    std::uint32_t clut32[256] = {};
    // Counts every change of the CLUT buffer (SetClutHalf, SetClutWord): the
    // band queue copies the buffer for its items when it has moved.
    std::uint64_t clutGeneration = 0;
    std::uint32_t cbp0 = 0, cbp1 = 0;
    std::uint64_t pixels = 0;
    std::set<std::string> warned;
    // Frame statistics (TakeFrameStats): the pixel count when they were last
    // taken, primitives by type, pixels of the plain and block paths, time,
    // primitives that waited for queued ones, sprites drawn as passes.
    std::uint64_t pixelsTaken = 0;
    std::uint64_t prims[8] = {};
    std::uint64_t plainPixels = 0, blockPixels = 0, drawNs = 0, queueWaits = 0;
    // Sprites drawn as passes (WriteUvXyzRun).
    std::uint64_t passSprites = 0;
    bool timeDraw = false;
    // Set by every change that can alter a primitive's decoded state (any
    // register but the vertex attributes and kicks, a restored recording):
    // the next kick decodes again instead of reusing the last decoding.
    bool drawStateStale = true;
};


// Writes one 16-bit entry of the CLUT buffer and the 32-bit word it is half of.
inline void SetClutHalf(GsState& s, unsigned e, std::uint16_t v) {
    e &= 511;
    ++s.clutGeneration;
    s.clut[e] = v;
    std::uint32_t& w = s.clut32[e & 255];
    w = e < 256 ? (w & 0xFFFF0000u) | v : (w & 0xFFFFu) | (std::uint32_t(v) << 16);
}

// Writes both 16-bit halves of 32-bit entry e (0-255) and its word.
inline void SetClutWord(GsState& s, unsigned e, std::uint32_t v) {
    e &= 255;
    ++s.clutGeneration;
    s.clut[e] = static_cast<std::uint16_t>(v);
    s.clut[e + 256] = static_cast<std::uint16_t>(v >> 16);
    s.clut32[e] = v;
}

// Replaces the whole CLUT buffer, its 32-bit words with it.
inline void SetClutFromHalves(GsState& s, const std::uint16_t (&halves)[512]) {
    for (unsigned e = 0; e < 512; ++e) SetClutHalf(s, e, halves[e]);
}

extern GsState* gState;
extern bool gPlain; // UsePlainPaths
extern bool gSkipPixels; // SkipPixels

GsState& InitState();

// Every pixel reaches the state: keep the common path a load.
inline GsState& S() { return gState ? *gState : InitState(); }

// A copy of the CLUT buffer, both forms.
struct ClutCopy {
    std::uint16_t halves[512];
    std::uint32_t words[256];
};
// The CLUT buffer this thread draws with: a band drawing a queued item reads
// the copy the item was queued with (the queue's owner goes on loading
// CLUTs for later primitives meanwhile); null, the state's own. Every
// drawing path reads the buffer through ClutHalves and ClutWords.
inline thread_local const ClutCopy* tClut = nullptr;
inline const std::uint16_t* ClutHalves() { return tClut ? tClut->halves : S().clut; }
inline const std::uint32_t* ClutWords() { return tClut ? tClut->words : S().clut32; }

void WarnOnce(const char* what);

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

// The raw bits of a pixel of format psm at byte address a (nibble address
// for T4) of memory m.
[[gnu::always_inline]] inline std::uint32_t ReadAt(const std::uint8_t* m, int psm, std::uint32_t a) {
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

[[gnu::always_inline]] inline void WriteAt(std::uint8_t* m, int psm, std::uint32_t a, std::uint32_t v) {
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

inline std::uint32_t ReadL(const Layout& L, int psm, std::uint32_t bp, std::uint32_t bw, int x, int y) {
    return ReadAt(S().vram, psm, ByteAddr(L, bp, bw, x, y));
}

inline void WriteL(const Layout& L, int psm, std::uint32_t bp, std::uint32_t bw, int x, int y, std::uint32_t v) {
    WriteAt(S().vram, psm, ByteAddr(L, bp, bw, x, y), v);
}

std::uint32_t Read(int psm, std::uint32_t bp, std::uint32_t bw, int x, int y);
void Write(int psm, std::uint32_t bp, std::uint32_t bw, int x, int y, std::uint32_t v);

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

// Starts an image transfer in direction 0 (host to local), 1 (local to
// host) or 2 (local to local) from BITBLTBUF, TRXPOS and TRXREG.
void StartTransfer(int dir);
// The host-only depth-index register's write (see kRegHostDepthIndex).
void DepthIndexIntoAlpha(std::uint64_t v);

// Recording (Record.cpp): while a recording runs, every call reaching the
// stand-in from outside is written to it.
extern bool gRecording;
void RecordReg(std::uint32_t reg, std::uint64_t v);
// kind 0: PACKED RGBAQ (a-d); 1: PACKED ST (a-c).
void RecordWords(int kind, std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d);
void RecordImage(const std::uint8_t* bytes, std::size_t len);
void RecordRead(std::size_t len);
void RecordPixel(int psm, std::uint32_t bp, std::uint32_t bw, int x, int y, std::uint32_t v);
void RecordReset(bool drawingOnly);

// Host-to-local image data (WriteImage without the recording).
void ImageData(const std::uint8_t* bytes, std::size_t len);

// Vector widths: whether 32-byte moves may be used (the processor has them
// and LimitVectorBytes allows them).
extern int gVectorBytes;
bool UseAvx2();

} // namespace platform::hw::gs::detail
