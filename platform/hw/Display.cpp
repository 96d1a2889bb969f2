// Stand-in for the GS display circuits: reads both read circuits from video
// memory and merges them as PMODE says, into a 640 x 448 picture.
#include "platform/hw/Display.h"

#include "platform/hw/Gs.h"
#include "platform/hw/gs/Memory.h"

#include <algorithm>
#include <cstring>

namespace platform::hw::display {
namespace {

int gField = 0;

inline std::uint64_t F(std::uint64_t v, int lo, int bits) { return (v >> lo) & ((1ull << bits) - 1); }

struct Circuit {
    bool on = false;
    int psm = 0;
    std::uint32_t fbp = 0, fbw = 0;
    int dbx = 0, dby = 0;
    int dx = 0, dy = 0, magh = 1, magv = 1, dw = 0, dh = 0;
    const gs::detail::Layout* layout = nullptr;
};

Circuit Decode(bool on, std::uint64_t dispfb, std::uint64_t display) {
    Circuit c;
    c.on = on;
    c.fbp = static_cast<std::uint32_t>(F(dispfb, 0, 9)) * 32;
    c.fbw = static_cast<std::uint32_t>(F(dispfb, 9, 6));
    c.psm = static_cast<int>(F(dispfb, 15, 5));
    c.dbx = static_cast<int>(F(dispfb, 32, 11));
    c.dby = static_cast<int>(F(dispfb, 43, 11));
    c.dx = static_cast<int>(F(display, 0, 12));
    c.dy = static_cast<int>(F(display, 12, 11));
    c.magh = static_cast<int>(F(display, 23, 4)) + 1;
    c.magv = static_cast<int>(F(display, 27, 2)) + 1;
    c.dw = static_cast<int>(F(display, 32, 12)) + 1;
    c.dh = static_cast<int>(F(display, 44, 11)) + 1;
    c.layout = &gs::detail::LayoutOf(c.psm);
    return c;
}

// The circuit's pixel at screen position (sx, sy), or false when the
// circuit shows nothing there.
// Video memory is read straight, the GS's queue having been drained once
// for the whole picture (as a pixel read would drain it for every pixel).
bool Pixel(const std::uint8_t* vram, const Circuit& c, bool field, int sx, int sy, std::uint32_t rgba[4]) {
    if (!c.on) return false;
    // Screen x in video clocks: 4 a pixel from the corner at 636.
    int clk = kOriginX + sx * 4 - c.dx;
    int line = kOriginY + sy - c.dy;
    if (clk < 0 || clk >= c.dw || line < 0 || line >= c.dh) return false;
    int bx = c.dbx + clk / c.magh;
    int by = c.dby + (field ? line / 2 : line) / c.magv;
    const std::uint32_t v = gs::detail::ReadAt(vram, c.psm, gs::detail::ByteAddr(*c.layout, c.fbp, c.fbw, bx, by));
    if (c.psm == 2 || c.psm == 10) {
        rgba[0] = (v & 0x1F) << 3;
        rgba[1] = ((v >> 5) & 0x1F) << 3;
        rgba[2] = ((v >> 10) & 0x1F) << 3;
        rgba[3] = (v & 0x8000) ? 0x80 : 0;
    } else {
        rgba[0] = v & 0xFF;
        rgba[1] = (v >> 8) & 0xFF;
        rgba[2] = (v >> 16) & 0xFF;
        rgba[3] = c.psm == 1 ? 0x80 : v >> 24;
    }
    return true;
}

// A circuit's reads along the picture, worked out once per picture: for
// each screen column the column part of its buffer address (or none), so
// that a pixel's address is its row's base plus its column's part, as the
// 32- and 16-bit arrangements split (the same address ByteAddr gives).
struct FastCircuit {
    bool ok = false;
    bool everyColumn = false;       // the circuit shows something in every column
    std::vector<std::int64_t> col;  // -1: the circuit shows nothing in that column
    std::vector<std::uint32_t> col32; // the same, every column shown
    // Every column shown, and each even column's pixel starts a 64-bit
    // word whose upper half is the next column's (32-bit pixels in pairs).
    bool pairs = false;
};

FastCircuit MakeFast(const Circuit& c) {
    FastCircuit f;
    if (!c.on || !c.layout->separable || c.layout->kind == gs::detail::Kind::Bits4) return f;
    f.ok = true;
    f.col.assign(kWidth, -1);
    for (int sx = 0; sx < kWidth; ++sx) {
        const int clk = kOriginX + sx * 4 - c.dx;
        if (clk < 0 || clk >= c.dw) continue;
        const std::uint32_t bx = static_cast<std::uint32_t>(c.dbx + clk / c.magh) & 2047;
        f.col[std::size_t(sx)] = c.layout->colPart[bx];
    }
    f.everyColumn = std::find(f.col.begin(), f.col.end(), -1) == f.col.end();
    if (f.everyColumn) {
        f.col32.assign(f.col.begin(), f.col.end());
        f.pairs = true;
        for (std::size_t x = 0; x + 1 < f.col32.size() && f.pairs; x += 2)
            f.pairs = f.col32[x] % 8 == 0 && f.col32[x + 1] == f.col32[x] + 4;
    }
    return f;
}

// The row base of screen row sy, or false when the circuit shows nothing on
// that row.
bool RowBase(const Circuit& c, bool field, int sy, std::uint32_t& base) {
    if (!c.on) return false;
    const int line = kOriginY + sy - c.dy;
    if (line < 0 || line >= c.dh) return false;
    const std::uint32_t uy = static_cast<std::uint32_t>(c.dby + (field ? line / 2 : line) / c.magv) & 2047;
    const gs::detail::Layout& L = *c.layout;
    std::uint32_t ppr = (c.fbw * 64) >> L.pwShift;
    if (ppr == 0) ppr = 1;
    base = c.fbp * 256u + (uy >> L.phShift) * ppr * 32u * 256u + L.rowOff[uy & std::uint32_t(L.ph - 1)];
    return true;
}

void ToRgba(int psm, std::uint32_t v, std::uint32_t rgba[4]) {
    if (psm == 2 || psm == 10) {
        rgba[0] = (v & 0x1F) << 3;
        rgba[1] = ((v >> 5) & 0x1F) << 3;
        rgba[2] = ((v >> 10) & 0x1F) << 3;
        rgba[3] = (v & 0x8000) ? 0x80 : 0;
    } else {
        rgba[0] = v & 0xFF;
        rgba[1] = (v >> 8) & 0xFF;
        rgba[2] = (v >> 16) & 0xFF;
        rgba[3] = psm == 1 ? 0x80 : v >> 24;
    }
}

} // namespace

std::vector<std::uint8_t> ReadOut() {
    std::vector<std::uint8_t> out;
    ReadOutInto(out);
    return out;
}

void ReadOutInto(std::vector<std::uint8_t>& out) {
    out.resize(std::size_t(kWidth) * kHeight * 4);
    ReadOutTo(out.data(), std::size_t(kWidth) * 4);
}

void ReadOutTo(std::uint8_t* out, std::size_t pitch) {
    const gs::Privileged& p = gs::Priv();
    const std::uint8_t* vram = gs::Vram();
    bool en1 = F(p.pmode, 0, 1), en2 = F(p.pmode, 1, 1);
    bool mmod = F(p.pmode, 5, 1), slbg = F(p.pmode, 7, 1);
    std::uint32_t alp = static_cast<std::uint32_t>(F(p.pmode, 8, 8));
    bool field = F(p.smode2, 0, 1) && F(p.smode2, 1, 1);
    Circuit c1 = Decode(en1, p.dispfb1, p.display1), c2 = Decode(en2, p.dispfb2, p.display2);
    std::uint32_t bg[4] = {static_cast<std::uint32_t>(p.bgcolor & 0xFF), static_cast<std::uint32_t>((p.bgcolor >> 8) & 0xFF),
                           static_cast<std::uint32_t>((p.bgcolor >> 16) & 0xFF), 0};
    const FastCircuit f1 = MakeFast(c1), f2 = MakeFast(c2);
    // A circuit the split addressing does not cover is read pixel by pixel.
    const bool fast = (!c1.on || f1.ok) && (!c2.on || f2.ok);
    const std::uint32_t mask = gs::kVramBytes - 1;
    // The usual case: one circuit of 32- or 24-bit pixels shown as they are
    // (the other off, or circuit 1 over it at full alpha), the background
    // elsewhere: whole words copied, as the general merge below would give.
    const bool direct1 = fast && c1.on && (c1.psm == 0 || c1.psm == 1) && mmod && alp == 255;
    const bool direct2 = fast && !c1.on && c2.on && !slbg && (c2.psm == 0 || c2.psm == 1);
    if (direct1 || direct2) {
        const Circuit& c = direct1 ? c1 : c2;
        const FastCircuit& f = direct1 ? f1 : f2;
        // Where circuit 1 shows nothing the picture is circuit 2 or the
        // background; that case keeps the general path.
        const bool needsUnder = direct1 && c2.on && !slbg;
        if (!needsUnder) {
            const std::uint32_t bgWord = bg[0] | bg[1] << 8 | bg[2] << 16 | 0xFF000000u;
            for (int y = 0; y < kHeight; ++y) {
                std::uint8_t* row = out + std::size_t(y) * pitch;
                std::uint32_t base = 0;
                if (!RowBase(c, field, y, base)) {
                    for (int x = 0; x < kWidth; ++x) std::memcpy(row + x * 4, &bgWord, 4);
                    continue;
                }
                if (f.pairs && base % 8 == 0) {
                    // Two pixels a load: an 8-aligned pair never crosses the
                    // end of video memory, so one wrap serves both.
                    const std::uint32_t* cols = f.col32.data();
                    for (int x = 0; x < kWidth; x += 2) {
                        std::uint64_t v;
                        std::memcpy(&v, vram + ((base + cols[x]) & mask), 8);
                        v |= 0xFF000000FF000000ull;
                        std::memcpy(row + x * 4, &v, 8);
                    }
                    continue;
                }
                if (f.everyColumn) {
                    const std::uint32_t* cols = f.col32.data();
                    for (int x = 0; x < kWidth; ++x) {
                        std::uint32_t v;
                        std::memcpy(&v, vram + ((base + cols[x]) & mask), 4);
                        const std::uint32_t word = (v & 0xFFFFFFu) | 0xFF000000u;
                        std::memcpy(row + x * 4, &word, 4);
                    }
                    continue;
                }
                for (int x = 0; x < kWidth; ++x) {
                    const std::int64_t col = f.col[std::size_t(x)];
                    std::uint32_t word = bgWord;
                    if (col >= 0) {
                        std::uint32_t v;
                        std::memcpy(&v, vram + ((base + static_cast<std::uint32_t>(col)) & mask), 4);
                        word = (v & 0xFFFFFFu) | 0xFF000000u;
                    }
                    std::memcpy(row + x * 4, &word, 4);
                }
            }
            return;
        }
    }
    // The general merge of one row: each pixel's circuits (or the
    // background) blended channel by channel.
    auto mergeRow = [&](int y) {
        std::uint32_t base1 = 0, base2 = 0;
        const bool row1 = fast && RowBase(c1, field, y, base1);
        const bool row2 = fast && !slbg && RowBase(c2, field, y, base2);
        for (int x = 0; x < kWidth; ++x) {
            std::uint32_t a[4], b[4];
            bool has1, has2;
            if (fast) {
                const std::int64_t col1 = row1 ? f1.col[std::size_t(x)] : -1;
                has1 = col1 >= 0;
                if (has1)
                    ToRgba(c1.psm, gs::detail::ReadAt(vram, c1.psm, (base1 + static_cast<std::uint32_t>(col1)) & mask), a);
                const std::int64_t col2 = row2 ? f2.col[std::size_t(x)] : -1;
                has2 = col2 >= 0;
                if (has2)
                    ToRgba(c2.psm, gs::detail::ReadAt(vram, c2.psm, (base2 + static_cast<std::uint32_t>(col2)) & mask), b);
            } else {
                has1 = Pixel(vram, c1, field, x, y, a);
                has2 = !slbg && Pixel(vram, c2, field, x, y, b);
            }
            if (!has2) {
                b[0] = bg[0];
                b[1] = bg[1];
                b[2] = bg[2];
            }
            std::uint8_t* o = out + std::size_t(y) * pitch + std::size_t(x) * 4;
            if (has1) {
                std::uint32_t al = mmod ? alp : std::min<std::uint32_t>(a[3] * 2, 255);
                for (int k = 0; k < 3; ++k) o[k] = static_cast<std::uint8_t>((a[k] * al + b[k] * (255 - al)) / 255);
            } else {
                for (int k = 0; k < 3; ++k) o[k] = static_cast<std::uint8_t>(b[k]);
            }
            o[3] = 255;
        }
    };
    // Both circuits of 16-bit pixels in every column, blended at a fixed
    // alpha (a level's display: the two buffers shown half and half): a
    // channel's blend of two 5-bit values is looked up in a table made once
    // a picture from the merge's own sum and division, and a pixel is
    // written as one word. A row where either circuit shows nothing takes
    // the general merge.
    const bool is16a = c1.psm == 2 || c1.psm == 10, is16b = c2.psm == 2 || c2.psm == 10;
    if (fast && mmod && !slbg && c1.on && c2.on && f1.everyColumn && f2.everyColumn && is16a && is16b) {
        std::uint32_t mix[32][32];
        for (std::uint32_t a = 0; a < 32; ++a)
            for (std::uint32_t b = 0; b < 32; ++b) mix[a][b] = ((a << 3) * alp + (b << 3) * (255 - alp)) / 255;
        const std::uint32_t* cols1 = f1.col32.data();
        const std::uint32_t* cols2 = f2.col32.data();
        for (int y = 0; y < kHeight; ++y) {
            std::uint32_t base1 = 0, base2 = 0;
            if (!RowBase(c1, field, y, base1) || !RowBase(c2, field, y, base2)) {
                mergeRow(y);
                continue;
            }
            std::uint8_t* row = out + std::size_t(y) * pitch;
            for (int x = 0; x < kWidth; ++x) {
                std::uint16_t a, b;
                std::memcpy(&a, vram + ((base1 + cols1[x]) & mask), 2);
                std::memcpy(&b, vram + ((base2 + cols2[x]) & mask), 2);
                const std::uint32_t word = mix[a & 31][b & 31] | mix[(a >> 5) & 31][(b >> 5) & 31] << 8 |
                                           mix[(a >> 10) & 31][(b >> 10) & 31] << 16 | 0xFF000000u;
                std::memcpy(row + std::size_t(x) * 4, &word, 4);
            }
        }
        return;
    }
    for (int y = 0; y < kHeight; ++y) mergeRow(y);
}

ReadBuffer DecodedBuffer(int circuit) {
    const gs::Privileged& p = gs::Priv();
    Circuit c = circuit == 1 ? Decode(true, p.dispfb1, p.display1) : Decode(true, p.dispfb2, p.display2);
    return ReadBuffer{c.fbp, c.fbw, c.psm};
}

int Field() { return gField; }
void NextField() { gField ^= 1; }

} // namespace platform::hw::display
