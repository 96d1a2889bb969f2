// The rasteriser: its entry points by primitive kind, the single points and
// lines, and the texel helpers other stand-in parts share. The pixel paths
// live in the Raster*.h/.cpp files beside this one.
#include "platform/hw/gs/RasterTexel.h"

namespace platform::hw::gs::detail {

void DrawPoint(const DrawState& d, int x, int y, const Frag& f) { Plot(d, x, y, f); }
Colour TexelOf(const DrawState& d, int x, int y) { return Texel(d, 0, x, y); }
void TexFunction(const DrawState& d, const Colour& t, int& r, int& g, int& b, int& a) {
    TextureFunction(d, t.r, t.g, t.b, t.a, r, g, b, a);
}
int TexCoord(bool fst, int uv, float st, float q, int log2size) { return TexAxis(fst, uv, st, q, log2size); }
int WrapTexel(int c, int size, int mode, int mn, int mx) { return Wrap(c, size, mode, mn, mx); }
bool AlphaTestPasses(const DrawState& d, int a) { return AlphaPass(d, a); }

thread_local DrawCounts tCounts;

void DrawPrimitive(int type, const DrawState& d, const Vertex* v) {
    switch (type) {
    case 0: DrawPoint(d, (v[0].x + 8) >> 4, (v[0].y + 8) >> 4, FragOf(v[0])); break;
    case 1: case 2: DrawLine(d, v[0], v[1]); break;
    case 3: case 4: case 5: DrawTriangle(d, v[0], v[1], v[2]); break;
    case 6: DrawSprite(d, v[0], v[1]); break;
    default: break;
    }
}

void DrawLine(const DrawState& d, const Vertex& A, const Vertex& B) {
    int x0 = A.x, y0 = A.y, x1 = B.x, y1 = B.y;
    int dx = x1 - x0, dy = y1 - y0;
    int steps = std::max(std::abs(dx), std::abs(dy)) / 16;
    if (steps == 0) steps = 1;
    auto pxAt = [&](int i) { return (x0 + int(dx * (double(i) / steps)) + 8) >> 4; };
    auto pyAt = [&](int i) { return (y0 + int(dy * (double(i) / steps)) + 8) >> 4; };
    // Each coordinate moves one way along the line, so the steps that land
    // inside the scissor form one run: find its ends by halving instead of
    // stepping through the (up to 4096) steps the scissor throws away.
    int first = 0, last = steps - 1;
    auto clip = [&](auto at, int lo, int hi) {
        const bool rising = at(steps - 1) >= at(0);
        auto before = [&](int i) { int v = at(i); return rising ? v < lo : v > hi; };
        auto past = [&](int i) { int v = at(i); return rising ? v > hi : v < lo; };
        int a = first, b = last + 1; // the first step not before the range
        while (a < b) { int m = a + (b - a) / 2; if (before(m)) a = m + 1; else b = m; }
        first = a;
        a = first - 1, b = last; // the last step not past it
        while (a < b) { int m = b - (b - a) / 2; if (past(m)) b = m - 1; else a = m; }
        last = a;
    };
    clip(pxAt, d.sx0, d.sx1);
    if (first <= last) clip(pyAt, d.sy0, d.sy1);
    for (int i = first; i <= last; ++i) {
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

} // namespace platform::hw::gs::detail
