// The full-screen entries of the stddraw set (DO_FULL_RGB_BLEND and
// RGB_INTENSITY) and the point-sprite entry __CLIPPED_PARTICLE. The
// full-screen entries walk a control block at TOP: they send its GIF packets
// from VU1 memory, step the FRAME_2 and TEX0_2 words page by page with float
// additions, and build their vertex strips at offPartition from the
// MagicValues words; the GS does the page conversion itself.
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "backend/vu/stddraw.h"
#include "platform/host/GameWarnings.h"

namespace stddraw {

using platform::hw::vu::Unit;

namespace {

float F(std::uint32_t w) { return std::bit_cast<float>(w); }
std::uint32_t W(float f) { return std::bit_cast<std::uint32_t>(f); }

struct Q {
    std::uint32_t w[4];
};
Q Load(Unit& u, std::uint32_t qw) {
    Q q;
    u.LoadQ(qw, q.w);
    return q;
}
void Store(Unit& u, std::uint32_t qw, const Q& q) { u.StoreQ(qw, q.w); }
// Lane-wise float addition, as the unit's ADD does it.
Q AddF(const Q& a, const Q& b) {
    Q r;
    for (int i = 0; i < 4; ++i) r.w[i] = W(F(a.w[i]) + F(b.w[i]));
    return r;
}
// Adds a float step to lane 0 of a quadword in memory.
void StepLane0(Unit& u, std::uint32_t qw, std::uint32_t step) {
    Q q = Load(u, qw);
    q.w[0] = W(F(q.w[0]) + F(step));
    Store(u, qw, q);
}

// Signed counters read from upper words; a control block whose counts do not
// fit is refused once (a negative counter would run through every value).
bool Report(const char* what) {
    static int reported = 0;
    if (reported < 8) {
        ++reported;
        platform::ReportToUser(platform::LineKind::Error, "VU1: %s; nothing drawn\n", what);
    }
    return false;
}

// A strip set at offPartition: the tag at `tag`, then `loops` x `pairs`
// vertex pairs from the words at first and second, each pair stepped by the
// words at firstStep and secondStep. False when it would not fit the buffer.
bool BuildStrips(Unit& u, std::uint32_t top, std::uint32_t tag, std::uint32_t loops, std::uint32_t pairs,
                 std::uint32_t first, std::uint32_t second, std::uint32_t firstStep, std::uint32_t secondStep) {
    if (kPartition + 1 + 2 * loops * pairs > kDbuffSize) return Report("strip set past the buffer");
    const std::uint32_t out = top + kPartition;
    Store(u, out, Load(u, top + tag));
    Q a = Load(u, top + first), b = Load(u, top + second);
    const Q da = Load(u, top + firstStep), db = Load(u, top + secondStep);
    std::uint32_t at = out + 1;
    for (std::uint32_t i = 0; i < loops * pairs; ++i) {
        Store(u, at++, a);
        Store(u, at++, b);
        a = AddF(a, da);
        b = AddF(b, db);
    }
    return true;
}

constexpr std::uint32_t kBtoA = 40;

// One page loop of the colour blend: for each row and column sends the
// block at ba_base and the page-converting sprites, stepping ba_frame and
// ba_tex0; during the first row the strips are built by `strips`.
template <class Strips>
void PageLoop(Unit& u, std::uint32_t top, int rows, int columns, Strips strips) {
    const Q steps = Load(u, top + 10);
    for (int row = 0; row < rows; ++row) {
        for (int col = 0; col < columns; ++col) {
            u.XgKick(top + 11);
            u.XgKick(top + kBtoA);
            StepLane0(u, top + 12, steps.w[0]);
            StepLane0(u, top + 13, steps.w[2]);
        }
        if (row == 0) strips();
        StepLane0(u, top + 12, steps.w[1]);
        StepLane0(u, top + 13, steps.w[3]);
    }
}

// The most page columns (64 pixels) and rows (32 lines) a full-screen pass
// can cover: the GS's 2048 x 2048 drawing area.
constexpr std::int64_t kMaxPageColumns = 2048 / 64, kMaxPageRows = 2048 / 32;

// DO_FULL_RGB_BLEND.
std::uint32_t FullRgbBlend(Unit& u) {
    const std::uint32_t top = u.top;
    // The counts are read as signed words, widened so no count overflows.
    const std::int64_t wideColumns = std::int64_t(std::int32_t(Load(u, top + 7).w[1])) + 1; // ALPHA_2's upper word: C - 1
    const std::int64_t wideRows = std::int64_t(std::int32_t(Load(u, top + 9).w[1])) + 2;    // RGBAQ's upper word: R - 2
    if (wideColumns < 1 || wideRows < 2) {
        Report("full-screen colour blend with fewer than one column or two rows");
        return kStop;
    }
    if (wideColumns > kMaxPageColumns || wideRows > kMaxPageRows) {
        Report("full-screen colour blend larger than the screen");
        return kStop;
    }
    const int columns = int(wideColumns), rows = int(wideRows);
    const std::uint32_t c = std::uint32_t(columns);
    u.XgKick(top);
    // Blue pass; the first strip set (four pairs a column).
    bool ok = true;
    PageLoop(u, top, rows, columns, [&] { ok = BuildStrips(u, top, 18, c, 4, 19, 20, 21, 22); });
    if (!ok) return kStop;
    // Copy pass.
    u.XgKick(top + 23);
    u.XgKick(top + kPartition);
    // Red pass over the scratch buffer's blue bytes; the second strip set
    // (two pairs a column).
    Store(u, top + 12, Load(u, top + 16));
    Store(u, top + 13, Load(u, top + 17));
    PageLoop(u, top, rows, columns, [&] { ok = BuildStrips(u, top, 28, c, 2, 29, 30, 31, 32); });
    if (!ok) return kStop;
    // Green pass.
    u.XgKick(top + 33);
    u.XgKick(top + kPartition);
    return kStop;
}

// RGB_INTENSITY.
std::uint32_t RgbIntensity(Unit& u) {
    const std::uint32_t top = u.top;
    const std::int64_t wideColumns = std::int64_t(std::int32_t(Load(u, top + 33).w[3])) + 1;
    const std::int64_t wideRows = std::int64_t(std::int32_t(Load(u, top + 36).w[3])) + 1;
    if (wideColumns < 1 || wideRows < 1) {
        Report("full-screen intensity with fewer than one column or row");
        return kStop;
    }
    if (wideColumns > kMaxPageColumns || wideRows > kMaxPageRows) {
        Report("full-screen intensity larger than the screen");
        return kStop;
    }
    const int columns = int(wideColumns), rows = int(wideRows);
    u.XgKick(top);
    // Copy: red-green halves of page 0 into the blue-alpha halves of 280.
    if (!BuildStrips(u, top, 9, Load(u, top + 9).w[3], 1, 10, 11, 12, 13)) return kStop;
    u.XgKick(top + 14);
    u.XgKick(top + kPartition);
    // The two weighting passes over 32-pixel strips.
    if (!BuildStrips(u, top, 18, Load(u, top + 18).w[3], 1, 19, 20, 21, 22)) return kStop;
    u.XgKick(top + 23);
    u.XgKick(top + kPartition);
    u.XgKick(top + 29);
    u.XgKick(top + kPartition);
    // The luminance through the grey palette into page 0, page by page.
    u.XgKick(top + 33);
    const Q steps = Load(u, top + 39);
    for (int row = 0; row < rows; ++row) {
        for (int col = 0; col < columns; ++col) {
            u.XgKick(top + 36);
            u.XgKick(top + kBtoA);
            StepLane0(u, top + 37, steps.w[0]);
            StepLane0(u, top + 38, steps.w[2]);
        }
        StepLane0(u, top + 37, steps.w[1]);
        StepLane0(u, top + 38, steps.w[3]);
    }
    return kStop;
}

// The view matrix's transform of (x, y, z, 1).
void ViewTransform(Unit& u, const float p[3], float h[4]) {
    float m[4][4];
    for (std::uint32_t r = 0; r < 4; ++r) {
        const Q q = Load(u, kStdViewMatrix + r);
        for (int c = 0; c < 4; ++c) m[r][c] = F(q.w[c]);
    }
    for (int c = 0; c < 4; ++c) h[c] = p[0] * m[0][c] + p[1] * m[1][c] + p[2] * m[2][c] + m[3][c];
}

// A screen coordinate in 12.4 fixed point inside the GS's 0-4095.9375.
std::uint32_t Fixed(float v) {
    const std::int32_t f = Ftoi4(v);
    return f < 0 ? 0u : (f > 0xFFFF ? 0xFFFFu : std::uint32_t(f));
}

// __CLIPPED_PARTICLE.
std::uint32_t ClippedParticle(Unit& u) {
    const std::uint32_t top = u.top;
    Q tag = Load(u, top);
    const std::uint32_t n = tag.w[0] & 0x7FFF;
    if (n > kParticlesPerBatch) {
        Report("particle batch above 45 sprites");
        return kStop;
    }
    const float range = F(tag.w[3]);
    const Q rq = Load(u, top + 1), uq = Load(u, top + 2);
    float axis[3];
    for (int c = 0; c < 3; ++c) axis[c] = F(rq.w[c]) + F(uq.w[c]);
    const std::uint32_t out = top + kPartition;
    std::uint32_t emitted = 0;
    for (std::uint32_t i = 0; i < n; ++i) {
        const Q pos = Load(u, top + 3 + 5 * i);
        const Q col = Load(u, top + 4 + 5 * i);
        const float p[3] = {F(pos.w[0]), F(pos.w[1]), F(pos.w[2])};
        const float size = F(pos.w[3]);
        float h[4];
        ViewTransform(u, p, h);
        // Behind the camera (w at or below 0: the divide would flip or
        // blow up the sprite) or too far off the screen's centre.
        if (!(h[3] > 0.0f)) continue;
        const float q = 1.0f / h[3];
        const float sx = h[0] * q, sy = h[1] * q;
        if (!(std::fabs(sx - kScreenCentre) <= range) || !(std::fabs(sy - kScreenCentre) <= range)) continue;
        float c0[3], c1[3], h0[4], h1[4];
        for (int c = 0; c < 3; ++c) {
            c0[c] = p[c] - axis[c] * size;
            c1[c] = p[c] + axis[c] * size;
        }
        ViewTransform(u, c0, h0);
        ViewTransform(u, c1, h1);
        const std::uint32_t at = out + 1 + 5 * emitted;
        Store(u, at, Q{{W(0.0f), W(0.0f), W(1.0f), 0}});
        Store(u, at + 1, Q{{col.w[2], col.w[1], col.w[0], col.w[3]}});
        Store(u, at + 2, Q{{Fixed(h0[0] * q), Fixed(h0[1] * q), std::uint32_t(Ftoi4(h0[2] * q)), 0}});
        Store(u, at + 3, Q{{W(1.0f), W(1.0f), W(1.0f), 0}});
        Store(u, at + 4, Q{{Fixed(h1[0] * q), Fixed(h1[1] * q), std::uint32_t(Ftoi4(h1[2] * q)), 0}});
        ++emitted;
    }
    if (emitted == 0) return kStop;
    tag.w[0] = (tag.w[0] & ~0xFFFFu) | emitted | 0x8000u;
    Store(u, out, tag);
    u.XgKick(out);
    return kStop;
}

} // namespace

void RegisterFullScreenAndParticles() {
    Register(kEntryFullRgbBlend, [](Unit& u) { return FullRgbBlend(u); });
    Register(kEntryRgbIntensity, [](Unit& u) { return RgbIntensity(u); });
    Register(kEntryClippedParticle, [](Unit& u) { return ClippedParticle(u); });
}

} // namespace stddraw
