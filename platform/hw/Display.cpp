// Stand-in for the GS display circuits: reads both read circuits from video
// memory and merges them as PMODE says, into a 640 x 448 picture.
#include "platform/hw/Display.h"

#include "platform/hw/Gs.h"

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
    return c;
}

// The circuit's pixel at screen position (sx, sy), or false when the
// circuit shows nothing there.
bool Pixel(const Circuit& c, bool field, int sx, int sy, std::uint32_t rgba[4]) {
    if (!c.on) return false;
    // Screen x in video clocks: 4 a pixel from the corner at 636.
    int clk = kOriginX + sx * 4 - c.dx;
    int line = kOriginY + sy - c.dy;
    if (clk < 0 || clk >= c.dw || line < 0 || line >= c.dh) return false;
    int bx = c.dbx + clk / c.magh;
    int by = c.dby + (field ? line / 2 : line) / c.magv;
    std::uint32_t v = gs::ReadPixel(c.psm, c.fbp, c.fbw, bx, by);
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

} // namespace

std::vector<std::uint8_t> ReadOut() {
    const gs::Privileged& p = gs::Priv();
    std::vector<std::uint8_t> out(std::size_t(kWidth) * kHeight * 4);
    bool en1 = F(p.pmode, 0, 1), en2 = F(p.pmode, 1, 1);
    bool mmod = F(p.pmode, 5, 1), slbg = F(p.pmode, 7, 1);
    std::uint32_t alp = static_cast<std::uint32_t>(F(p.pmode, 8, 8));
    bool field = F(p.smode2, 0, 1) && F(p.smode2, 1, 1);
    Circuit c1 = Decode(en1, p.dispfb1, p.display1), c2 = Decode(en2, p.dispfb2, p.display2);
    std::uint32_t bg[4] = {static_cast<std::uint32_t>(p.bgcolor & 0xFF), static_cast<std::uint32_t>((p.bgcolor >> 8) & 0xFF),
                           static_cast<std::uint32_t>((p.bgcolor >> 16) & 0xFF), 0};
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            std::uint32_t a[4], b[4];
            bool has1 = Pixel(c1, field, x, y, a);
            if (slbg || !Pixel(c2, field, x, y, b)) {
                b[0] = bg[0];
                b[1] = bg[1];
                b[2] = bg[2];
            }
            std::uint8_t* o = &out[(std::size_t(y) * kWidth + x) * 4];
            if (has1) {
                std::uint32_t al = mmod ? alp : std::min<std::uint32_t>(a[3] * 2, 255);
                for (int k = 0; k < 3; ++k) o[k] = static_cast<std::uint8_t>((a[k] * al + b[k] * (255 - al)) / 255);
            } else {
                for (int k = 0; k < 3; ++k) o[k] = static_cast<std::uint8_t>(b[k]);
            }
            o[3] = 255;
        }
    return out;
}

ReadBuffer DecodedBuffer(int circuit) {
    const gs::Privileged& p = gs::Priv();
    Circuit c = circuit == 1 ? Decode(true, p.dispfb1, p.display1) : Decode(true, p.dispfb2, p.display2);
    return ReadBuffer{c.fbp, c.fbw, c.psm};
}

int Field() { return gField; }
void NextField() { gField ^= 1; }

} // namespace platform::hw::display
