// Mesh packets and procedural shapes.
#include "tools/lib/MeshWriter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tools {

namespace {

void Put32(Bytes& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
// Copies the float's bit pattern without converting it, so 1.0f goes out as the bytes 00 00 80 3F.
void PutF(Bytes& b, float f) {
    std::uint32_t v;
    std::memcpy(&v, &f, 4);
    Put32(b, v);
}
// Zero bytes read as VIF NOPs, so the fill can follow the last code in a packet harmlessly.
// Measuring the whole buffer works because each packet starts on a multiple of 16.
void Pad(Bytes& b) {
    while (b.size() % 16) b.push_back(0);
}
// Clamping before scaling keeps an overlong normal from wrapping to the opposite sign. Results run
// from -127 to 127, and halves round away from zero: 0.5 gives 64.
std::int8_t Normal127(float v) {
    const float c = std::clamp(v, -1.0f, 1.0f) * 127.0f;
    return static_cast<std::int8_t>(std::lround(c));
}
std::uint16_t Coordinate(float v) {
    const float c = std::clamp(v, -7.99f, 7.99f) * 4095.99f;
    return static_cast<std::uint16_t>(static_cast<std::int16_t>(c));
}

// Takes red from the lowest byte and alpha from the highest: 0x80206020 gives r 0x20, g 0x60, b
// 0x20, a 0x80.
MeshVertex V(float x, float y, float z, float s, float t, std::uint32_t rgba, float nx, float ny, float nz) {
    MeshVertex v;
    v.x = x;
    v.y = y;
    v.z = z;
    v.s = s;
    v.t = t;
    v.r = std::uint8_t(rgba);
    v.g = std::uint8_t(rgba >> 8);
    v.b = std::uint8_t(rgba >> 16);
    v.a = std::uint8_t(rgba >> 24);
    v.nx = nx;
    v.ny = ny;
    v.nz = nz;
    return v;
}

// Two triangles of a quad a b c d (in that order around it).
void Quad(std::vector<MeshVertex>& out, const MeshVertex& a, const MeshVertex& b, const MeshVertex& c,
          const MeshVertex& d) {
    // Splits along the diagonal a-c, and both halves keep the quad's winding. Shared corners are
    // copied because MeshPacket reads plain vertex triples, with no indices.
    for (const MeshVertex* v : {&a, &b, &c, &a, &c, &d}) out.push_back(*v);
}

// Blends each byte separately: 0x20 to 0x80 at k = 0.5 gives 0x50. k must stay within 0 to 1, or a
// channel's result could spill into its neighbour.
std::uint32_t Mix(std::uint32_t a, std::uint32_t b, float k) {
    std::uint32_t out = 0;
    for (int i = 0; i < 4; ++i) {
        const float x = float((a >> (8 * i)) & 0xFF), y = float((b >> (8 * i)) & 0xFF);
        out |= std::uint32_t(std::lround(x + (y - x) * k)) << (8 * i);
    }
    return out;
}

} // namespace

Bytes MeshPacket(const std::vector<MeshVertex>& triangles, bool lit, std::uint32_t prim, std::uint32_t alpha) {
    Bytes out;
    // Drops a trailing partial triangle: 7 vertices count as 6. An empty list skips the loop and
    // leaves just the RET tag.
    const std::size_t total = triangles.size() / 3 * 3;
    for (std::size_t first = 0; first < total; first += 3 * kMeshBatchTriangles) {
        // Counts vertices, not triangles: 30 triangles make batches of 72 and 18. The same number
        // fills the GIF tag's loop count and the UNPACK counts.
        const std::uint32_t n = std::uint32_t(std::min<std::size_t>(total - first, 3 * kMeshBatchTriangles));
        // An offset rather than a pointer, since the buffer may reallocate as it grows before the
        // tag is patched.
        const std::size_t tagAt = out.size();
        // CNT tag (QWC filled below); its VIF codes unpack the GIF tag.
        Put32(out, 0);
        Put32(out, 0);
        Put32(out, 0x01000404u);
        Put32(out, 0x6C018000u);
        // Loop count, end-of-packet bit, PRIM enable, the 11-bit primitive and three registers per
        // vertex. The mask keeps prim out of the format bits above it.
        const std::uint64_t gif = std::uint64_t(n) | (1ull << 15) | (1ull << 46) | (std::uint64_t(prim & 0x7FF) << 47) |
                                  (3ull << 60);
        Put32(out, std::uint32_t(gif));
        Put32(out, std::uint32_t(gif >> 32));
        Put32(out, 0x412u); // ST, RGBAQ, XYZF2
        // With three registers per loop the GIF never reads the upper half of the register list,
        // so this word is free to carry alpha.
        Put32(out, alpha);
        // Sets the write cycle to one quadword in every three. The three unpacks starting at 1, 2
        // and 3 therefore interleave, putting vertex i at 1 + 3i, 2 + 3i and 3 + 3i.
        Put32(out, 0x01000103u);
        Put32(out, 0x68008001u | (n << 16)); // V3-32 positions at 1
        for (std::uint32_t i = 0; i < n; ++i) {
            const MeshVertex& v = triangles[first + i];
            PutF(out, v.x);
            PutF(out, v.y);
            PutF(out, v.z);
        }
        Put32(out, 0x69008002u | (n << 16)); // V3-16 signed coordinates at 2
        std::vector<std::uint16_t> h;
        for (std::uint32_t i = 0; i < n; ++i) {
            const MeshVertex& v = triangles[first + i];
            h.push_back(Coordinate(v.s));
            h.push_back(Coordinate(v.t));
            // i restarts with each batch, so this test relies on the batch size being a multiple
            // of three vertices.
            h.push_back(i % 3 == 2 ? 0 : 0x8000); // the third vertex closes the triangle
        }
        // Unpack data must end on a whole word. Three vertices give 9 halfwords, padded to 10.
        if (h.size() % 2) h.push_back(0);
        for (std::size_t i = 0; i < h.size(); i += 2) Put32(out, std::uint32_t(h[i]) | (std::uint32_t(h[i + 1]) << 16));
        // V4-8 at 3: unsigned colours, or signed normals for the lit programs.
        Put32(out, (lit ? 0x6E008003u : 0x6E00C003u) | (n << 16));
        for (std::uint32_t i = 0; i < n; ++i) {
            const MeshVertex& v = triangles[first + i];
            // Each normal component is narrowed to 8 bits before widening, so a negative one (-127
            // is 0x81) doesn't sign-extend over the other lanes.
            if (lit)
                Put32(out, std::uint32_t(std::uint8_t(Normal127(v.nx))) | std::uint32_t(std::uint8_t(Normal127(v.ny))) << 8 |
                               std::uint32_t(std::uint8_t(Normal127(v.nz))) << 16);
            else
                Put32(out, std::uint32_t(v.r) | std::uint32_t(v.g) << 8 | std::uint32_t(v.b) << 16 |
                               std::uint32_t(v.a) << 24);
        }
        // Starts the VU program on this batch, so it has to follow all the unpacks.
        Put32(out, 0x17000000u); // MSCNT
        Pad(out);
        // The count leaves out the tag's own 16 bytes and is exact only after Pad. One triangle
        // takes 120 bytes, padded to 128, so the count is 7.
        const std::uint32_t qwc = std::uint32_t((out.size() - tagAt - 16) / 16);
        const std::uint32_t tag = qwc | (1u << 28); // CNT
        std::memcpy(&out[tagAt], &tag, 4);
    }
    // RET with nothing of its own.
    Put32(out, 6u << 28);
    Put32(out, 0);
    Put32(out, 0);
    Put32(out, 0);
    return out;
}

std::vector<MeshVertex> BoxMesh(float hx, float hy, float hz, std::uint32_t rgba) {
    std::vector<MeshVertex> out;
    struct Face {
        float n[3], u[3], v[3];
    };
    // In all six rows u cross v points opposite to n, which gives the faces one winding. Keep that
    // relation when changing a row.
    const Face faces[6] = {
        {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}},  {{-1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
        {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}},  {{0, -1, 0}, {1, 0, 0}, {0, 0, -1}},
        {{0, 0, 1}, {-1, 0, 0}, {0, 1, 0}}, {{0, 0, -1}, {1, 0, 0}, {0, 1, 0}},
    };
    const float h[3] = {hx, hy, hz};
    for (const Face& f : faces) {
        MeshVertex c[4];
        const float su[4] = {-1, 1, 1, -1}, sv[4] = {-1, -1, 1, 1};
        for (int k = 0; k < 4; ++k) {
            float p[3];
            // Builds a corner of the unit cube, then scales it per axis: the first face's corner 0
            // is (1, -1, -1), giving (hx, -hy, -hz).
            for (int a = 0; a < 3; ++a) p[a] = (f.n[a] + f.u[a] * su[k] + f.v[a] * sv[k]) * h[a];
            c[k] = V(p[0], p[1], p[2], (su[k] + 1) / 2, (sv[k] + 1) / 2, rgba, f.n[0], f.n[1], f.n[2]);
        }
        Quad(out, c[0], c[1], c[2], c[3]);
    }
    return out;
}

// Each segment adds 12 vertices: six for the side and three for each cap. Eight segments make 96.
std::vector<MeshVertex> CylinderMesh(float radius, float hh, int segments, std::uint32_t rgba) {
    std::vector<MeshVertex> out;
    segments = std::max(segments, 3);
    const float step = 6.28318531f / float(segments);
    for (int i = 0; i < segments; ++i) {
        const float a0 = step * float(i), a1 = step * float(i + 1);
        const float c0 = std::cos(a0), s0 = std::sin(a0), c1 = std::cos(a1), s1 = std::sin(a1);
        // The last segment ends at u = 1 instead of wrapping to 0, so the texture runs once around
        // without folding back at the seam.
        const float u0 = float(i) / float(segments), u1 = float(i + 1) / float(segments);
        Quad(out, V(radius * c0, -hh, radius * s0, u0, 0, rgba, c0, 0, s0),
             V(radius * c0, hh, radius * s0, u0, 1, rgba, c0, 0, s0),
             V(radius * c1, hh, radius * s1, u1, 1, rgba, c1, 0, s1),
             V(radius * c1, -hh, radius * s1, u1, 0, rgba, c1, 0, s1));
        // Caps as fans from the centre.
        for (float y : {hh, -hh}) {
            // The sign of y tells the caps apart, so hh must be above zero. The caps face opposite
            // ways, hence the swapped order of p0 and p1 below.
            const float ny = y > 0 ? 1.0f : -1.0f;
            const MeshVertex centre = V(0, y, 0, 0.5f, 0.5f, rgba, 0, ny, 0);
            const MeshVertex p0 = V(radius * c0, y, radius * s0, (c0 + 1) / 2, (s0 + 1) / 2, rgba, 0, ny, 0);
            const MeshVertex p1 = V(radius * c1, y, radius * s1, (c1 + 1) / 2, (s1 + 1) / 2, rgba, 0, ny, 0);
            out.push_back(centre);
            out.push_back(y > 0 ? p1 : p0);
            out.push_back(y > 0 ? p0 : p1);
        }
    }
    return out;
}

std::vector<MeshVertex> SphereMesh(float radius, int rings, int segments, std::uint32_t rgba) {
    std::vector<MeshVertex> out;
    // With a single ring both edges would sit at the poles and enclose no surface.
    rings = std::max(rings, 2);
    segments = std::max(segments, 3);
    const float seg = 6.28318531f / float(segments), ring = 3.14159265f / float(rings);
    // Ring 0 is the bottom pole and the last ring the top. The normal is the unit direction from
    // the centre, and radius scales just the position.
    auto P = [&](int r, int s) {
        const float e = -1.57079633f + ring * float(r), a = seg * float(s);
        const float nx = std::cos(e) * std::cos(a), nz = std::cos(e) * std::sin(a), ny = std::sin(e);
        return V(radius * nx, radius * ny, radius * nz, float(s) / float(segments), float(r) / float(rings), rgba, nx,
                 ny, nz);
    };
    // At each pole two corners of a quad meet, so one of its triangles has practically no area.
    // The vertex count stays rings x segments x 6.
    for (int r = 0; r < rings; ++r)
        for (int s = 0; s < segments; ++s) Quad(out, P(r, s), P(r, s + 1), P(r + 1, s + 1), P(r + 1, s));
    return out;
}

std::vector<MeshVertex> DomeMesh(float radius, int rings, int segments, std::uint32_t horizon, std::uint32_t top) {
    std::vector<MeshVertex> out;
    rings = std::max(rings, 1);
    segments = std::max(segments, 3);
    // A quarter turn split over the rings: elevation runs from the horizon at ring 0 to the zenith
    // at the last.
    const float seg = 6.28318531f / float(segments), ring = 1.57079633f / float(rings);
    auto P = [&](int r, int s) {
        const float e = ring * float(r), a = seg * float(s);
        const float x = radius * std::cos(e) * std::cos(a), y = radius * std::cos(e) * std::sin(a);
        const float z = radius * std::sin(e);
        // The blend follows the ring number, so four rings give steps of 0, 0.25, 0.5, 0.75 and 1.
        const std::uint32_t c = Mix(horizon, top, float(r) / float(rings));
        // Normals point inwards: the dome is seen from its centre.
        return V(x, y, z, float(s) / float(segments), float(r) / float(rings), c, -x / radius, -y / radius,
                 -z / radius);
    };
    for (int r = 0; r < rings; ++r)
        for (int s = 0; s < segments; ++s) Quad(out, P(r, s), P(r + 1, s), P(r + 1, s + 1), P(r, s + 1));
    return out;
}

QibWriter::ModelContent ShapeModel(const std::vector<MeshVertex>& triangles, bool lit) {
    QibWriter::ModelContent c;
    float lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
    for (std::size_t i = 0; i < triangles.size(); ++i) {
        const float p[3] = {triangles[i].x, triangles[i].y, triangles[i].z};
        for (int a = 0; a < 3; ++a) {
            // The first vertex replaces the initial zeros, so the bounds don't take in the origin
            // unless the shape does. With no vertices they stay zero.
            lo[a] = i ? std::min(lo[a], p[a]) : p[a];
            hi[a] = i ? std::max(hi[a], p[a]) : p[a];
        }
    }
    float r2 = 0;
    for (int a = 0; a < 3; ++a) c.sphere[a] = (lo[a] + hi[a]) / 2;
    for (const MeshVertex& v : triangles) {
        const float dx = v.x - c.sphere[0], dy = v.y - c.sphere[1], dz = v.z - c.sphere[2];
        r2 = std::max(r2, dx * dx + dy * dy + dz * dz);
    }
    // Centred on the box's middle and reaching the farthest vertex: a box with half sizes 3, 4 and
    // 12 gets radius 13.
    c.sphere[3] = std::sqrt(r2);
    for (int a = 0; a < 3; ++a) {
        // Three groups at a stride of four: minimum, maximum and size. Elements 3, 7 and 11 are
        // not written here.
        c.box[a] = lo[a];
        c.box[4 + a] = hi[a];
        c.box[8 + a] = hi[a] - lo[a];
    }
    QibWriter::MeshContent mesh;
    mesh.colour = 0x80808080u;
    mesh.materialFlags = 1; // opaque
    // The entry and the packet must take the same lit flag, because it decides whether the third
    // lane holds normals or colours.
    mesh.entry = lit ? 24 : 16;
    mesh.packet = MeshPacket(triangles, lit);
    c.immediate.push_back(mesh);
    return c;
}

std::uint32_t AddSkydome(QibWriter& w, std::uint32_t model) {
    const std::uint32_t rec = w.Alloc(432, 16);
    const float one = 1.0f;
    std::uint32_t bits;
    std::memcpy(&bits, &one, 4);
    // A step of 20 bytes is one 16-byte row plus one float, so the ones land on the diagonal at
    // offsets 16, 36, 56 and 76.
    for (int i = 0; i < 4; ++i) w.Put32(rec + 16 + 20 * std::uint32_t(i), bits); // identity mMatrix
    w.Put32(rec + 304, bits);                                                 // mDepthScale
    w.Put8(rec + 320, 1);                                                     // mVisible
    w.Pointer(rec + 324, model);
    w.Bind(4, rec);
    w.SetBackground(rec);
    return rec;
}

} // namespace tools
