// The stddraw program set on this host: the jump table, the matrix entries,
// Draw_Float, Draw_Float_Clipped and the clipper __SIMPCLIP. Programs read
// their batch from VU1 data memory at TOP as the VIF unpacked it and write
// GIF packets into the same memory, which XGKICK sends on path 1.
#include "backend/vu/stddraw.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "backend/vu1setup.h"
#include "platform/host/GameWarnings.h"

namespace stddraw {

using platform::hw::vu::Unit;

namespace {

constexpr std::uint32_t kEntries = 256;

struct Table {
    std::array<Routine, kEntries> routines;
    std::array<bool, kEntries> reported{};
};

Table& T() {
    static Table t;
    return t;
}

ClipStats lastStats;

float F(std::uint32_t w) {
    float f;
    std::memcpy(&f, &w, 4);
    return f;
}
std::uint32_t W(float f) {
    std::uint32_t w;
    std::memcpy(&w, &f, 4);
    return w;
}

void Load(Unit& u, std::uint32_t qw, std::uint32_t out[4]) { u.LoadQ(qw, out); }
void Store(Unit& u, std::uint32_t qw, const std::uint32_t in[4]) { u.StoreQ(qw, in); }

// The combined matrix the matrix entry left in vf1-vf4 (rows).
void Transform(const Unit& u, float x, float y, float z, float out[4]) {
    for (int c = 0; c < 4; ++c) out[c] = x * u.vf[1][c] + y * u.vf[2][c] + z * u.vf[3][c] + u.vf[4][c];
}

std::int32_t Ftoi0(float v) {
    if (!(v == v)) return 0;
    if (v >= 2147483520.0f) return 2147483647;
    if (v <= -2147483648.0f) return -2147483647 - 1;
    return std::int32_t(v);
}

// One vertex of the batch as the programs see it.
struct Vertex {
    float pos[3];
    std::int32_t s, t, flag;
    std::uint32_t rgba[4];
};

Vertex ReadVertex(Unit& u, std::uint32_t top, std::uint32_t i) {
    Vertex v;
    std::uint32_t q[4];
    Load(u, top + 1 + 3 * i, q);
    for (int c = 0; c < 3; ++c) v.pos[c] = F(q[c]);
    Load(u, top + 2 + 3 * i, q);
    v.s = std::int32_t(q[0]);
    v.t = std::int32_t(q[1]);
    v.flag = std::int32_t(q[2]);
    Load(u, top + 3 + 3 * i, v.rgba);
    return v;
}

// Colour of a vertex: RGB x the first colour at absolute address 0 / 255,
// truncated; alpha from lane 3 of the batch's GIF tag.
void Colour(const std::uint32_t rgb[4], const std::uint32_t c0[4], std::uint32_t alpha, std::uint32_t out[4]) {
    for (int c = 0; c < 3; ++c) out[c] = std::uint32_t(Ftoi0(float(rgb[c]) * float(c0[c]) / 255.0f));
    out[3] = alpha;
}

// The output vertex from a homogeneous position, S and T (already / 4096),
// colour words and the ADC bit.
void WriteOut(Unit& u, std::uint32_t at, const float h[4], float s, float t, const std::uint32_t rgba[4],
              bool adc) {
    const float q = 1.0f / h[3];
    const std::uint32_t stq[4] = {W(s * q), W(t * q), W(q), 0};
    const std::uint32_t xyz[4] = {std::uint32_t(Ftoi4(h[0] * q)), std::uint32_t(Ftoi4(h[1] * q)),
                                  std::uint32_t(Ftoi4(h[2] * q)), adc ? 0x8000u : 0u};
    Store(u, at + kOffSTQ, stq);
    Store(u, at + kOffRGBA, rgba);
    Store(u, at + kOffXYZF, xyz);
}

bool Fits(std::uint32_t n) {
    // Input 1 + 3n quadwords below offPartition, output 1 + 3n from it
    // inside the 469-quadword buffer.
    if (1 + 3 * n <= kPartition && kPartition + 1 + 3 * n <= kDbuffSize) return true;
    static std::uint32_t reported = 0;
    if (reported < 8) {
        ++reported;
        platform::ReportToUser(platform::LineKind::Error, "VU1: batch of %u vertices does not fit\n", n);
    }
    return false;
}

// A vertex in the clipper's buffers: homogeneous position, S, T (/ 4096)
// and the colour before truncation.
struct ClipVertex {
    float h[4];
    float s, t;
    float rgb[3];
};

ClipVertex Lerp(const ClipVertex& a, const ClipVertex& b, float k) {
    ClipVertex r;
    for (int c = 0; c < 4; ++c) r.h[c] = a.h[c] + (b.h[c] - a.h[c]) * k;
    r.s = a.s + (b.s - a.s) * k;
    r.t = a.t + (b.t - a.t) * k;
    for (int c = 0; c < 3; ++c) r.rgb[c] = a.rgb[c] + (b.rgb[c] - a.rgb[c]) * k;
    return r;
}

// Signed distance of a vertex to clip plane p (inside when >= 0): the near
// limit, then the four sides of the guard band.
float PlaneDistance(int p, const ClipVertex& v) {
    const float lo = kScreenCentre - kGuardBand, hi = kScreenCentre + kGuardBand;
    switch (p) {
    case 0: return v.h[3] - kNearW;
    case 1: return v.h[0] - lo * v.h[3];
    case 2: return hi * v.h[3] - v.h[0];
    case 3: return v.h[1] - lo * v.h[3];
    default: return hi * v.h[3] - v.h[1];
    }
}

constexpr int kMaxClipVerts = 8; // a triangle cut by five planes

// Sutherland-Hodgman against one plane, from `in` to `out`.
int ClipPolygon(int p, const ClipVertex* in, int n, ClipVertex* out) {
    int m = 0;
    for (int i = 0; i < n; ++i) {
        const ClipVertex& a = in[i];
        const ClipVertex& b = in[(i + 1) % n];
        const float da = PlaneDistance(p, a), db = PlaneDistance(p, b);
        if (da >= 0.0f && m < kMaxClipVerts) out[m++] = a;
        if ((da >= 0.0f) != (db >= 0.0f) && m < kMaxClipVerts) out[m++] = Lerp(a, b, da / (da - db));
    }
    return m;
}

// __SIMPCLIP: cuts the flagged triangles against the near limit and the
// guard band and sends each visible piece as a triangle fan built in
// CLIP_BUF_A and CLIP_BUF_B in turn.
std::uint32_t SimpClip(Unit& u, const ClipVertex* verts, const std::uint32_t* closing, std::uint32_t count,
                       std::uint64_t tagLo, const std::uint32_t tagHi[2], std::uint32_t alpha) {
    std::uint32_t pieces = 0;
    for (std::uint32_t k = 0; k < count; ++k) {
        const std::uint32_t i = closing[k];
        ClipVertex a[kMaxClipVerts], b[kMaxClipVerts];
        a[0] = verts[i - 2];
        a[1] = verts[i - 1];
        a[2] = verts[i];
        int n = 3;
        ClipVertex* cur = a;
        ClipVertex* next = b;
        for (int p = 0; p < 5 && n > 0; ++p) {
            n = ClipPolygon(p, cur, n, next);
            ClipVertex* swap = cur;
            cur = next;
            next = swap;
        }
        if (n < 3) continue;
        const std::uint32_t buf = (pieces & 1) ? kClipBufB : kClipBufA;
        // The batch's tag with NLOOP = piece size and the primitive made a fan.
        std::uint64_t prim = (tagLo >> 47) & 0x7FF;
        prim = (prim & ~std::uint64_t(7)) | 5;
        std::uint64_t lo = (tagLo & ~((std::uint64_t(0x7FF) << 47) | 0x7FFFu)) | std::uint64_t(n) |
                           (std::uint64_t(1) << 15) | (std::uint64_t(1) << 46) | (prim << 47);
        const std::uint32_t tag[4] = {std::uint32_t(lo), std::uint32_t(lo >> 32), tagHi[0], tagHi[1]};
        Store(u, buf, tag);
        for (int v = 0; v < n; ++v) {
            std::uint32_t rgba[4];
            for (int c = 0; c < 3; ++c) rgba[c] = std::uint32_t(Ftoi0(cur[v].rgb[c]));
            rgba[3] = alpha;
            WriteOut(u, buf + 1 + 3 * std::uint32_t(v), cur[v].h, cur[v].s, cur[v].t, rgba, false);
        }
        u.XgKick(buf);
        ++pieces;
    }
    return pieces;
}

// What a drawing program makes of the batch besides the plain transform.
enum class Pass {
    kPlain,    // Draw_Float: RGB x the first colour / 255
    kLit,      // Draw_Float_LIT: the batch carries signed normals, lit by three lights
    kLightMap, // light-map pass into the light buffer
    kOmni,     // dynamic omni light into the light buffer
    kShadowXZ, // shadow receiver, buffer mapped on the mesh's x-z plane
    kShadowYZ, // shadow receiver, buffer mapped on the mesh's y-z plane
};

std::uint32_t Byte(float v) {
    if (!(v > 0.0f)) return 0;
    if (v >= 255.0f) return 255;
    return std::uint32_t(v);
}

// The batch's GIF tag with the primitive a pass draws: the lighting passes
// draw untextured, alpha-blended primitives in context 2 (the light buffer
// as the light-buffer set-up leaves that context: additive blending); the
// shadow receivers draw textured and alpha-blended in context 1.
void PassTag(Pass pass, std::uint32_t tag[4]) {
    std::uint32_t prim = (tag[1] >> 15) & 0x7FF;
    switch (pass) {
    case Pass::kPlain:
    case Pass::kLit: return;
    case Pass::kLightMap:
    case Pass::kOmni: prim = (prim & ~0x30u) | 0x40u | 0x200u; break; // TME, FGE off; ABE; CTXT 2
    case Pass::kShadowXZ:
    case Pass::kShadowYZ: prim = (prim & ~0x220u) | 0x10u | 0x40u; break; // TME, ABE; FGE off, CTXT 1
    }
    tag[1] = (tag[1] & ~(0x7FFu << 15)) | (prim << 15) | (1u << 14); // PRE
}

// Registers the lit programs keep between batches: the object-space light
// directions (one register per light) and the colour matrix's four rows.
constexpr int kLitDirections = 5; // vf5-vf7
constexpr int kLitColours = 8;    // vf8-vf11

// The lit colour of a vertex before truncation: the three light intensities
// (normal . object-space direction, not below 0) weight the light colours,
// the ambient row counts 127 times; the sum is scaled by the first colour /
// 256, offset by the second colour and limited to 255.
void LitColour(const Unit& u, const std::int32_t normal[3], const std::uint32_t c0[4], const std::uint32_t c1[4],
               float out[3]) {
    float intensity[3];
    for (int l = 0; l < 3; ++l) {
        const float* d = u.vf[kLitDirections + l];
        const float i = float(normal[0]) * d[0] + float(normal[1]) * d[1] + float(normal[2]) * d[2];
        intensity[l] = i > 0.0f ? i : 0.0f;
    }
    for (int c = 0; c < 3; ++c) {
        const float sum = intensity[0] * u.vf[kLitColours][c] + intensity[1] * u.vf[kLitColours + 1][c] +
                          intensity[2] * u.vf[kLitColours + 2][c] + 127.0f * u.vf[kLitColours + 3][c];
        const float v = sum * float(c0[c]) / 256.0f + float(c1[c]);
        out[c] = v < 255.0f ? v : 255.0f;
    }
}

// Draw_Float and Draw_Float_Clipped on the batch at TOP, and the passes
// built on them: Draw_Float_LIT and its clipped form, the lighting passes and
// the shadow receivers.
//
// Formulas of the passes, per vertex (p its position as unpacked, rgb its
// colour bytes, C the colour word unpacked at address 0):
//   lit:       RGB = the lit colour above, truncated; A = the first
//              colour's alpha;
//   light map: RGB = trunc(rgb x C / 255), the vertex bytes being the
//              mesh's light-map intensities; A = 0x80;
//   omni:      with the light at address 1 (x, y, z, 1 / range), p taken as
//              a world position (map meshes are stored in world space),
//              f = max(0, 1 - |p - light| / range), RGB = trunc(C x f),
//              A = 0x80;
//   shadow:    S = 0.5 + 0.5 p.x (or p.y), T = 0.5 + 0.5 p.z: the mesh's
//              unit square in that plane covers the off-screen image;
//              RGB as Draw_Float.
std::uint32_t DrawFloat(Unit& u, bool clipped, Pass pass = Pass::kPlain) {
    const std::uint32_t top = u.top;
    std::uint32_t tag[4];
    Load(u, top, tag);
    const std::uint32_t n = tag[0] & 0x7FFF;
    if (!Fits(n)) return kJmpVec;
    PassTag(pass, tag);
    std::uint32_t c0[4], c1[4];
    Load(u, 0, c0);
    Load(u, 1, c1); // the lit programs' second colour, the omni pass's light
    const bool lighting = pass == Pass::kLightMap || pass == Pass::kOmni;
    const std::uint32_t alpha = lighting ? 0x80u : pass == Pass::kLit ? c0[3] : tag[3];
    const std::uint32_t out = top + kPartition;
    Store(u, out, tag);
    ClipVertex verts[78];
    bool outside[78] = {};
    std::uint32_t closing[78];
    std::uint32_t flagged = 0;
    for (std::uint32_t i = 0; i < n; ++i) {
        const Vertex v = ReadVertex(u, top, i);
        float h[4];
        Transform(u, v.pos[0], v.pos[1], v.pos[2], h);
        float s = float(v.s) / 4096.0f, t = float(v.t) / 4096.0f;
        std::uint32_t rgba[4];
        float lit[3]; // the colour before truncation, kept for the clipper
        Colour(v.rgba, c0, alpha, rgba);
        for (int c = 0; c < 3; ++c) lit[c] = float(v.rgba[c]) * float(c0[c]) / 255.0f;
        if (pass == Pass::kLit) {
            // The batch carries a signed normal in place of the colour.
            const std::int32_t normal[3] = {std::int32_t(v.rgba[0]), std::int32_t(v.rgba[1]),
                                            std::int32_t(v.rgba[2])};
            LitColour(u, normal, c0, c1, lit);
            for (int c = 0; c < 3; ++c) rgba[c] = std::uint32_t(Ftoi0(lit[c]));
            rgba[3] = alpha;
        } else if (pass == Pass::kLightMap) {
            for (int c = 0; c < 3; ++c) rgba[c] = Byte(lit[c]);
        } else if (pass == Pass::kOmni) {
            const float dx = v.pos[0] - F(c1[0]), dy = v.pos[1] - F(c1[1]), dz = v.pos[2] - F(c1[2]);
            float f = 1.0f - std::sqrt(dx * dx + dy * dy + dz * dz) * F(c1[3]);
            if (!(f > 0.0f)) f = 0.0f;
            for (int c = 0; c < 3; ++c) lit[c] = float(c0[c]) * f;
            for (int c = 0; c < 3; ++c) rgba[c] = Byte(lit[c]);
        } else if (pass == Pass::kShadowXZ || pass == Pass::kShadowYZ) {
            s = 0.5f + 0.5f * (pass == Pass::kShadowXZ ? v.pos[0] : v.pos[1]);
            t = 0.5f + 0.5f * v.pos[2];
        }
        bool adc = (v.flag & 0x8000) != 0;
        if (clipped) {
            ClipVertex& cv = verts[i];
            std::memcpy(cv.h, h, sizeof h);
            cv.s = s;
            cv.t = t;
            for (int c = 0; c < 3; ++c) cv.rgb[c] = lit[c];
            if (h[3] < kNearW) {
                outside[i] = true;
            } else {
                const float q = 1.0f / h[3];
                outside[i] = std::fabs(h[0] * q - kScreenCentre) > kGuardBand ||
                             std::fabs(h[1] * q - kScreenCentre) > kGuardBand;
            }
            // The vertex that closes a triangle: skipped by the GS and kept
            // for the clipper when any of the three is outside.
            if (i >= 2 && !adc && (outside[i] || outside[i - 1] || outside[i - 2])) {
                adc = true;
                closing[flagged++] = i;
            }
        }
        WriteOut(u, out + 1 + 3 * i, h, s, t, rgba, adc);
    }
    u.XgKick(out);
    lastStats = ClipStats{flagged, 0};
    if (flagged) {
        const std::uint64_t lo = std::uint64_t(tag[0]) | (std::uint64_t(tag[1]) << 32);
        lastStats.pieces = SimpClip(u, verts, closing, flagged, lo, tag + 2, alpha);
    }
    return kJmpVec;
}

} // namespace

std::int32_t Ftoi4(float v) { return Ftoi0(v * 16.0f); }

ClipStats LastClipStats() { return lastStats; }

void Register(std::uint32_t entry, Routine routine) {
    if (entry >= kEntries) {
        platform::ReportToUser(platform::LineKind::Error, "VU1: entry %u is outside the jump table; not registered\n",
                               entry);
        return;
    }
    T().routines[entry] = std::move(routine);
    T().reported[entry] = false;
}

Routine MatrixEntry(std::uint32_t follow) {
    return [follow](Unit& u) {
        float obj[4][4], view[4][4];
        for (std::uint32_t r = 0; r < 4; ++r) {
            std::uint32_t q[4];
            Load(u, u.top + kRotMat + r, q);
            for (int c = 0; c < 4; ++c) obj[r][c] = F(q[c]);
            Load(u, kStdViewMatrix + r, q);
            for (int c = 0; c < 4; ++c) view[r][c] = F(q[c]);
        }
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                u.vf[1 + r][c] = obj[r][0] * view[0][c] + obj[r][1] * view[1][c] + obj[r][2] * view[2][c] +
                                 obj[r][3] * view[3][c];
        std::uint32_t jv[4];
        Load(u, kJumpVec, jv);
        jv[2] = follow;
        Store(u, kJumpVec, jv);
        return kJmpVec;
    };
}

Routine LitMatrixEntry(std::uint32_t follow) {
    Routine matrix = MatrixEntry(follow);
    return [matrix](Unit& u) {
        const std::uint32_t result = matrix(u);
        // Object rotation (rows 0-2 of the object matrix) times the light
        // directions (columns 0-2 of the matrix at relative address 8): the
        // directions in object space, where the normals are.
        float rot[3][3], dir[3][4];
        for (std::uint32_t r = 0; r < 3; ++r) {
            std::uint32_t q[4];
            Load(u, u.top + kRotMat + r, q);
            for (int c = 0; c < 3; ++c) rot[r][c] = F(q[c]);
            Load(u, u.top + kLightDirections + r, q);
            for (int c = 0; c < 4; ++c) dir[r][c] = F(q[c]);
        }
        for (int l = 0; l < 3; ++l)
            for (int r = 0; r < 3; ++r)
                u.vf[kLitDirections + l][r] = rot[r][0] * dir[0][l] + rot[r][1] * dir[1][l] + rot[r][2] * dir[2][l];
        for (std::uint32_t r = 0; r < 4; ++r) {
            std::uint32_t q[4];
            Load(u, u.top + kLightColours + r, q);
            for (int c = 0; c < 4; ++c) u.vf[kLitColours + r][c] = F(q[c]);
        }
        return result;
    };
}

std::uint32_t Run(Unit& u, std::uint32_t entry) {
    if (entry == kStop) return kStop;
    if (entry == kJmpVec) {
        std::uint32_t jv[4];
        Load(u, kJumpVec, jv);
        entry = jv[2];
    }
    Table& t = T();
    if (entry >= kEntries || !t.routines[entry]) {
        const std::uint32_t slot = entry < kEntries ? entry : kEntries - 1;
        if (!t.reported[slot])
            platform::ReportToUser(platform::LineKind::Error, "VU1: entry %u has no program\n", entry);
        t.reported[slot] = true;
        return kStop;
    }
    return t.routines[entry](u);
}

void Install() {
    static bool installed = [] {
        auto stop = [](Unit&) { return kStop; };
        Register(4, stop); // XYZS_RGBT: not implemented
        Register(6, stop); // XYZ_ST_RGBA: not implemented
        auto unclipped = [](Unit& u) { return DrawFloat(u, false); };
        auto clipped = [](Unit& u) { return DrawFloat(u, true); };
        Register(8, MatrixEntry(12));
        Register(10, MatrixEntry(14));
        Register(12, unclipped);
        Register(14, clipped);
        Register(16, MatrixEntry(20));
        Register(18, MatrixEntry(22));
        Register(20, unclipped);
        Register(22, clipped);
        Register(24, LitMatrixEntry(28));
        Register(26, LitMatrixEntry(30));
        Register(28, [](Unit& u) { return DrawFloat(u, false, Pass::kLit); });
        Register(30, [](Unit& u) { return DrawFloat(u, true, Pass::kLit); });
        // The lighting passes start without a matrix of their own: they
        // keep the one the mesh's geometry left in the unit and continue
        // at their drawing entry when the mesh's batches arrive.
        auto follow = [](std::uint32_t next) {
            return [next](Unit& u) {
                std::uint32_t jv[4];
                Load(u, kJumpVec, jv);
                jv[2] = next;
                Store(u, kJumpVec, jv);
                return kJmpVec;
            };
        };
        Register(50, follow(51)); // Draw_LightingPass
        Register(52, follow(53)); // Draw_LightingPass, clipped
        Register(51, [](Unit& u) { return DrawFloat(u, false, Pass::kLightMap); });
        Register(53, [](Unit& u) { return DrawFloat(u, true, Pass::kLightMap); });
        Register(54, follow(55)); // dynamic omni light
        Register(56, follow(57)); // dynamic omni light, clipped
        Register(55, [](Unit& u) { return DrawFloat(u, false, Pass::kOmni); });
        Register(57, [](Unit& u) { return DrawFloat(u, true, Pass::kOmni); });
        // Shadow receivers: the object matrix, then the mapping onto the
        // off-screen image (x-z plane for shadow axis 0, y-z otherwise).
        Register(74, MatrixEntry(75));
        Register(76, MatrixEntry(77));
        Register(78, MatrixEntry(79));
        Register(80, MatrixEntry(81));
        Register(75, [](Unit& u) { return DrawFloat(u, false, Pass::kShadowXZ); });
        Register(77, [](Unit& u) { return DrawFloat(u, true, Pass::kShadowXZ); });
        Register(79, [](Unit& u) { return DrawFloat(u, false, Pass::kShadowYZ); });
        Register(81, [](Unit& u) { return DrawFloat(u, true, Pass::kShadowYZ); });
        RegisterFullScreenAndParticles();
        platform::hw::vu::RegisterProgram(kStddrawSignature, [](Unit& u, std::uint32_t entry) { return Run(u, entry); });
        return true;
    }();
    (void)installed;
}

} // namespace stddraw
