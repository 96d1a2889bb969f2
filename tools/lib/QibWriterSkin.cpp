// Skinned model records and the demo's skinned bodies.
#include "tools/lib/QibWriterSkin.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "tools/lib/ZuldWriter.h"

namespace tools {

namespace {

constexpr int kMaxBatchBones = 64;     // the bone matrices of one batch fill VU0's data memory
// A record holds the local matrix at 0, the inverse rest matrix at 64, three 16-bit links at 128
// and up to 16 name bytes from 134. AddSkinnedModel writes these offsets as literals, so a change
// of size or order must be made there too.
constexpr std::uint32_t kBoneRecordBytes = 160;
constexpr std::uint32_t kVertexRecordBytes = 32;

// Shifting byte by byte gives little-endian output whatever the host's byte order.
void Append32(Bytes& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void AppendF(Bytes& b, float f) {
    std::uint32_t v;
    std::memcpy(&v, &f, 4);
    Append32(b, v);
}
// The padding counts from the start of b, so it gives real alignment only if the block itself is
// later placed on such a boundary, as the packet is with AddBytes(..., 16).
void PadTo(Bytes& b, std::size_t n) {
    while (b.size() % n) b.push_back(0);
}
std::uint32_t Bits(float f) {
    std::uint32_t v;
    std::memcpy(&v, &f, 4);
    return v;
}
// The clamp comes before the scaling so that an overlong normal cannot wrap in 8 bits. 0.5 gives
// 63.5, which lround takes away from zero to 64.
std::int8_t Normal127(float v) { return static_cast<std::int8_t>(std::lround(std::clamp(v, -1.0f, 1.0f) * 127.0f)); }
// The cast truncates towards zero: 1.0 becomes 4095. At the clamp 7.99 x 4095.99 is 32726, still
// inside 16 signed bits; the outer cast just keeps the two's complement pattern.
std::uint16_t Coordinate(float v) {
    return static_cast<std::uint16_t>(static_cast<std::int16_t>(std::clamp(v, -7.99f, 7.99f) * 4095.99f));
}
// A fixed-point value (x 4096) in 16 bits.
std::uint16_t Fixed12(float v) {
    // 1.0 becomes 4096. The clamp saturates at 32767, a little under 8.0, where a plain cast would
    // wrap to a negative value.
    return static_cast<std::uint16_t>(
        static_cast<std::int16_t>(std::lround(std::clamp(v * 4096.0f, -32768.0f, 32767.0f))));
}

const Matrix16 kIdentity16 = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Where the skin writes one packet batch: byte offsets in the packet of its
// positions and normals, and its vertex count.
struct BatchStreams {
    std::uint32_t positions = 0, normals = 0, count = 0;
};

// The lit packet of a skinned mesh: per batch of at most 24 triangles a CNT
// packet with the GIF tag, positions (V3-32), texture coordinates with the
// closing-vertex flags (V3-16) and normals x 127 (V3-8, the three bytes the
// skin writes per vertex), then MSCNT; a RET tag ends the chain.
Bytes SkinnedPacket(const std::vector<SkinnedVertex>& tris, std::uint32_t prim, std::vector<BatchStreams>& streams) {
    Bytes out;
    // One or two vertices left after the last whole triangle are dropped, so every batch count n
    // below is a multiple of 3.
    const std::size_t total = tris.size() / 3 * 3;
    for (std::size_t first = 0; first < total; first += 3 * kMeshBatchTriangles) {
        const std::uint32_t n = std::uint32_t(std::min<std::size_t>(total - first, 3 * kMeshBatchTriangles));
        // The DMA tag's first word depends on the batch's final size, so its place is kept here
        // and filled in once the batch is padded.
        const std::size_t tagAt = out.size();
        Append32(out, 0);
        Append32(out, 0);
        Append32(out, 0x01000404u);
        Append32(out, 0x6C018000u);
        // The GIF tag loops n times over three registers per vertex. Bit 46 makes the tag's own
        // primitive field count, which is where prim goes.
        const std::uint64_t gif = std::uint64_t(n) | (1ull << 15) | (1ull << 46) |
                                  (std::uint64_t(prim & 0x7FF) << 47) | (3ull << 60);
        Append32(out, std::uint32_t(gif));
        Append32(out, std::uint32_t(gif >> 32));
        Append32(out, 0x412u);
        Append32(out, 0x80u);
        // Sets the unpack stride to three quadwords with one written, so the three unpacks below
        // interleave: positions land at 1, 4, 7, coordinates at 2, 5, 8 and normals at 3, 6, 9.
        Append32(out, 0x01000103u);
        Append32(out, 0x68008001u | (n << 16)); // V3-32 positions at 1
        BatchStreams s;
        s.count = n;
        // Taken after the unpack code, so the offset names the first float itself. In the first
        // batch that is byte 40: 16 for the tag, 16 for the GIF tag and 8 for two codes.
        s.positions = std::uint32_t(out.size());
        for (std::uint32_t i = 0; i < n; ++i) {
            const MeshVertex& v = tris[first + i].v;
            AppendF(out, v.x);
            AppendF(out, v.y);
            AppendF(out, v.z);
        }
        Append32(out, 0x69008002u | (n << 16)); // V3-16 coordinates at 2
        std::vector<std::uint16_t> h;
        for (std::uint32_t i = 0; i < n; ++i) {
            const MeshVertex& v = tris[first + i].v;
            h.push_back(Coordinate(v.s));
            h.push_back(Coordinate(v.t));
            // The third vertex of each triangle gets 0 and the two before it 0x8000. This relies
            // on each batch starting on a triangle boundary.
            h.push_back(i % 3 == 2 ? 0 : 0x8000);
        }
        // Unpack data must fill whole 32-bit words. A batch of 3 vertices has 9 halfwords and gets
        // a tenth; one of 72 has 216 and needs none.
        if (h.size() % 2) h.push_back(0);
        for (std::size_t i = 0; i < h.size(); i += 2) Append32(out, std::uint32_t(h[i]) | (std::uint32_t(h[i + 1]) << 16));
        Append32(out, 0x6A008003u | (n << 16)); // V3-8 signed normals at 3
        s.normals = std::uint32_t(out.size());
        for (std::uint32_t i = 0; i < n; ++i) {
            const MeshVertex& v = tris[first + i].v;
            for (float c : {v.nx, v.ny, v.nz}) out.push_back(static_cast<std::uint8_t>(Normal127(c)));
        }
        PadTo(out, 4);
        Append32(out, 0x17000000u); // MSCNT
        // The zero words added after MSCNT read as VIF NOPs, so the padding is harmless to the
        // chain.
        PadTo(out, 16);
        // The count leaves out the tag's own quadword. A batch of 72 vertices ends at byte 1568
        // from its tag, giving (1568 - 16) / 16 = 97.
        const std::uint32_t qwc = std::uint32_t((out.size() - tagAt - 16) / 16);
        const std::uint32_t tag = qwc | (1u << 28); // CNT
        std::memcpy(&out[tagAt], &tag, 4);
        streams.push_back(s);
    }
    Append32(out, 6u << 28); // RET
    Append32(out, 0);
    Append32(out, 0);
    Append32(out, 0);
    return out;
}

// Gives every failure path one form: the reason in w.error and ~0u as the offset. It does not take
// back what was already allocated in w.
std::uint32_t Fail(QibWriter& w, const std::string& why) {
    w.error = why;
    return ~0u;
}

} // namespace

// With row vectors the product applies a first and then b, so a bone's model matrix is local x
// parent. The result is built in its own array, so it may be assigned over either operand.
Matrix16 MultiplyMatrix16(const Matrix16& a, const Matrix16& b) {
    Matrix16 c{};
    for (int r = 0; r < 4; ++r)
        for (int k = 0; k < 4; ++k) {
            float s = 0;
            for (int i = 0; i < 4; ++i) s += a[std::size_t(4 * r + i)] * b[std::size_t(4 * i + k)];
            c[std::size_t(4 * r + k)] = s;
        }
    return c;
}

// Elements 3, 7, 11 and 15 are never read: the last column is taken to be 0, 0, 0, 1. A matrix
// with a zero determinant gives k = 0, hence a zero 3 x 3 part and zero translation instead of
// infinities.
Matrix16 InvertAffine16(const Matrix16& m) {
    // The 3 x 3 part by its adjugate, then the translation.
    const float a = m[0], b = m[1], c = m[2], d = m[4], e = m[5], f = m[6], g = m[8], h = m[9], i = m[10];
    const float A = e * i - f * h, B = -(d * i - f * g), C = d * h - e * g;
    const float det = a * A + b * B + c * C;
    const float k = det != 0.0f ? 1.0f / det : 0.0f;
    Matrix16 r = kIdentity16;
    r[0] = A * k;
    r[1] = -(b * i - c * h) * k;
    r[2] = (b * f - c * e) * k;
    r[4] = B * k;
    r[5] = (a * i - c * g) * k;
    r[6] = -(a * f - c * d) * k;
    r[8] = C * k;
    r[9] = -(a * h - b * g) * k;
    r[10] = (a * e - b * d) * k;
    // The translation is the negated old one carried through the inverted 3 x 3 part, so that part
    // must be complete first. A scale of 2 with a translation of 10 in x gives -10 x 0.5 = -5.
    for (int col = 0; col < 3; ++col)
        r[std::size_t(12 + col)] = -(m[12] * r[std::size_t(col)] + m[13] * r[std::size_t(4 + col)] +
                                     m[14] * r[std::size_t(8 + col)]);
    return r;
}

std::vector<Matrix16> SkinnedRestMatrices(const std::vector<SkinnedBone>& bones) {
    std::vector<Matrix16> out(bones.size(), kIdentity16);
    // One forward pass is enough because a parent's matrix is finished before its children need
    // it. A parent index that is negative or not earlier makes the bone a root here, so no
    // unfinished entry is read.
    for (std::size_t i = 0; i < bones.size(); ++i) {
        const int p = bones[i].parent;
        out[i] = p >= 0 && std::size_t(p) < i ? MultiplyMatrix16(bones[i].local, out[std::size_t(p)]) : bones[i].local;
    }
    return out;
}

// Checks the content before it allocates anything, then writes the block an instance copies, the
// material, the skeleton tables, the skin and the run table. SkinnedPacket fixes the split into
// batches, and the skin and runs follow its streams, so all three agree on which vertices belong
// to which batch.
std::uint32_t AddSkinnedModel(QibWriter& w, const std::string& name, const SkinnedModelContent& c) {
    const std::size_t nb = c.bones.size();
    if (nb == 0 || nb > 0xFFFF) return Fail(w, "a skinned model needs 1 to 65535 bones");
    // Only bone 0 may be the root. Parents lying strictly earlier rule out cycles, let
    // SkinnedRestMatrices work in one pass and leave index 0 free to mean "none" in the child and
    // sibling links.
    for (std::size_t i = 0; i < nb; ++i)
        if (i == 0 ? c.bones[i].parent != -1 : (c.bones[i].parent < 0 || std::size_t(c.bones[i].parent) >= i))
            return Fail(w, "bone " + std::to_string(i) + "'s parent is not an earlier bone");
    // Bones with zero weight are checked as well, so even an unused slot must hold a valid index.
    for (const SkinnedVertex& v : c.triangles)
        for (int b : v.bones)
            if (b < 0 || std::size_t(b) >= nb) return Fail(w, "a vertex names bone " + std::to_string(b));
    // Three vertices guarantee at least one batch, which streams.front() below depends on.
    if (c.triangles.size() < 3) return Fail(w, "a skinned model needs a triangle");

    // Bounds at rest.
    float lo[3] = {c.triangles[0].v.x, c.triangles[0].v.y, c.triangles[0].v.z}, hi[3] = {lo[0], lo[1], lo[2]};
    for (const SkinnedVertex& sv : c.triangles) {
        const float p[3] = {sv.v.x, sv.v.y, sv.v.z};
        for (int a = 0; a < 3; ++a) {
            lo[a] = std::min(lo[a], p[a]);
            hi[a] = std::max(hi[a], p[a]);
        }
    }
    float centre[3], r2 = 0;
    for (int a = 0; a < 3; ++a) centre[a] = (lo[a] + hi[a]) / 2;
    // The radius needs the finished box centre, hence a second pass. Squared distances are
    // compared and the one square root is taken when the radius is stored.
    for (const SkinnedVertex& sv : c.triangles) {
        const float dx = sv.v.x - centre[0], dy = sv.v.y - centre[1], dz = sv.v.z - centre[2];
        r2 = std::max(r2, dx * dx + dy * dy + dz * dz);
    }

    // The two values differ in bit 4 alone, the GS primitive's texture-mapping bit.
    const std::uint32_t prim = c.texture == ~0u ? 0x4Bu : 0x5Bu;
    std::vector<BatchStreams> streams;
    const Bytes packetBytes = SkinnedPacket(c.triangles, prim, streams);

    // The record, its mesh list and the mesh's packet: the block an instance copies.
    const std::uint32_t rec = w.Alloc(144, 16);
    for (int a = 0; a < 3; ++a) {
        w.Put32(rec + 4 * std::uint32_t(a), Bits(centre[a]));
        w.Put32(rec + 32 + 4 * std::uint32_t(a), Bits(lo[a]));
        w.Put32(rec + 48 + 4 * std::uint32_t(a), Bits(hi[a]));
        w.Put32(rec + 64 + 4 * std::uint32_t(a), Bits(hi[a] - lo[a]));
    }
    w.Put32(rec + 12, Bits(std::sqrt(r2)));
    const std::uint32_t list = w.Alloc(16, 16);
    w.Pointer(rec + 80, list);
    // The list has a single 16-byte entry, so the end pointer and the two after it all stand just
    // past that entry.
    w.Pointer(rec + 84, list + 16);
    w.Pointer(rec + 88, list + 16);
    w.Pointer(rec + 92, list + 16);
    const std::uint32_t packet = w.AddBytes(packetBytes, 16);
    const std::uint32_t copyEnd = packet + std::uint32_t(packetBytes.size());
    w.Put32(rec + 104, copyEnd - rec);
    // The first run is placed from the record, each later one from the run
    // before, in 16 bits.
    if (packet + streams.front().positions - rec > 0xFFFF)
        return Fail(w, "the packet lies beyond the run table's reach");

    // From here on allocations lie past copyEnd, outside the block an instance copies, and are
    // reached through pointers.
    const std::uint32_t mat = w.Alloc(36, 16);
    w.Put32(mat, c.colour);
    if (c.texture != ~0u) w.Pointer(mat + 16, c.texture);
    w.Put32(mat + 24, 1); // opaque
    w.Pointer(list, mat);
    w.Pointer(list + 4, packet);
    w.Put16(list + 8, 24); // lit
    // 0xFFFF is -1 in 16 bits: the mesh as a whole follows the instance's matrix, since the bones
    // act through the skin and not through this field.
    w.Put16(list + 10, 0xFFFF);
    w.Put32(list + 12, Bits(3.40282347e38f));

    // The skeleton: its name, the bone table, the bone records, the base
    // matrices and the bone boxes.
    if (!c.skeleton.empty()) w.Pointer(rec + 108, w.AddString(c.skeleton));
    const std::vector<Matrix16> rest = SkinnedRestMatrices(c.bones);
    const std::uint32_t table = w.Alloc(20, 16);
    const std::uint32_t records = w.Alloc(kBoneRecordBytes * nb, 16);
    w.Pointer(table + 4, records);
    // The bone count is stored in the table and again in the model record; both must change
    // together.
    w.Put32(table + 16, std::uint32_t(nb));
    w.Pointer(rec + 116, table);
    w.Put32(rec + 128, std::uint32_t(nb));
    for (std::size_t i = 0; i < nb; ++i) {
        const std::uint32_t at = records + kBoneRecordBytes * std::uint32_t(i);
        // The inverse of the model-space rest matrix takes a rest vertex into the bone's own
        // space. Multiplied by that same rest matrix it gives the identity, so an unposed skeleton
        // leaves the mesh as it was.
        const Matrix16 offset = InvertAffine16(rest[i]);
        for (int k = 0; k < 16; ++k) {
            w.Put32(at + 4 * std::uint32_t(k), Bits(c.bones[i].local[std::size_t(k)]));
            w.Put32(at + 64 + 4 * std::uint32_t(k), Bits(offset[std::size_t(k)]));
        }
        // The links are the first child and the next later bone with the same parent, 0 for none.
        // Parents -1, 0, 0, 1 give bone 0 child 1, bone 1 child 3 and sibling 2, and bones 2 and 3
        // no links.
        std::uint16_t child = 0, sibling = 0;
        for (std::size_t j = i + 1; j < nb; ++j) {
            if (!child && c.bones[j].parent == int(i)) child = std::uint16_t(j);
            if (!sibling && i > 0 && c.bones[j].parent == c.bones[i].parent) sibling = std::uint16_t(j);
        }
        // The root stores parent 0, just as a child of bone 0 does, so it can be told apart by its
        // index but not by this field.
        w.Put16(at + 128, std::uint16_t(i == 0 ? 0 : c.bones[i].parent));
        w.Put16(at + 130, child);
        w.Put16(at + 132, sibling);
        const std::string& n = c.bones[i].name;
        // A name of 16 characters or more fills the field with no terminating zero; longer ones
        // are cut.
        for (std::size_t k = 0; k < n.size() && k < 16; ++k) w.Put8(at + 134 + std::uint32_t(k), std::uint8_t(n[k]));
    }
    // A second copy of the local matrices, packed 64 bytes apart. It holds the same values as the
    // start of each bone record.
    const std::uint32_t base = w.Alloc(64 * nb, 16);
    for (std::size_t i = 0; i < nb; ++i)
        for (int k = 0; k < 16; ++k)
            w.Put32(base + 64 * std::uint32_t(i) + 4 * std::uint32_t(k), Bits(c.bones[i].local[std::size_t(k)]));
    w.Pointer(rec + 132, base);
    // Each bone's box holds the vertices it moves most, at rest in model
    // space; a bone that moves none has an empty box.
    std::vector<std::array<float, 6>> boxes(nb, {0, 0, 0, 0, 0, 0});
    // Marks the bones that already have a vertex. Without it each box would grow from its zero
    // start and so always take in the model's origin.
    std::vector<bool> used(nb, false);
    for (const SkinnedVertex& sv : c.triangles) {
        // The comparison is strict, so equal weights go to the earlier slot: 0.5, 0.5, 0 counts
        // for the first bone.
        int best = 0;
        for (int k = 1; k < 3; ++k)
            if (sv.weights[std::size_t(k)] > sv.weights[std::size_t(best)]) best = k;
        const std::size_t b = std::size_t(sv.bones[std::size_t(best)]);
        const float p[3] = {sv.v.x, sv.v.y, sv.v.z};
        for (int a = 0; a < 3; ++a) {
            boxes[b][std::size_t(a)] = used[b] ? std::min(boxes[b][std::size_t(a)], p[a]) : p[a];
            boxes[b][std::size_t(3 + a)] = used[b] ? std::max(boxes[b][std::size_t(3 + a)], p[a]) : p[a];
        }
        used[b] = true;
    }
    const std::uint32_t boxAt = w.Alloc(32 * nb, 16);
    for (std::size_t i = 0; i < nb; ++i)
        for (int a = 0; a < 3; ++a) {
            w.Put32(boxAt + 32 * std::uint32_t(i) + 4 * std::uint32_t(a), Bits(boxes[i][std::size_t(a)]));
            w.Put32(boxAt + 32 * std::uint32_t(i) + 16 + 4 * std::uint32_t(a), Bits(boxes[i][std::size_t(3 + a)]));
        }
    w.Pointer(rec + 136, boxAt);

    // The skin: one batch per packet batch, its bones listed once each.
    const std::uint32_t batches = std::uint32_t(streams.size());
    const std::uint32_t skin = w.Alloc(8, 16);
    const std::uint32_t batchTable = w.Alloc(16 * batches, 16);
    w.Put32(skin, batches);
    w.Pointer(skin + 4, batchTable);
    w.Pointer(rec + 112, skin);
    // Walks c.triangles by the packet's own batch counts, so vertex i of a skin batch is vertex i
    // of the matching packet batch.
    std::size_t first = 0;
    for (std::uint32_t b = 0; b < batches; ++b) {
        const std::uint32_t n = streams[b].count;
        // Inside this loop the name list means the batch's bones, not the mesh list offset above.
        // A bone's place in it is its matrix slot, given out in order of first use.
        std::vector<int> list;
        auto slot = [&list](int bone) {
            auto it = std::find(list.begin(), list.end(), bone);
            if (it != list.end()) return int(it - list.begin());
            list.push_back(bone);
            return int(list.size()) - 1;
        };
        // All slots are found before any record is written, because record i holds the slots of
        // vertex i + 1 and the last one wraps round to vertex 0.
        std::vector<std::array<int, 3>> slots(n);
        for (std::uint32_t i = 0; i < n; ++i)
            for (int k = 0; k < 3; ++k) {
                const SkinnedVertex& sv = c.triangles[first + i];
                // An unweighted bone repeats the first, so its matrix is loaded anyway.
                slots[i][std::size_t(k)] = slot(sv.weights[std::size_t(k)] != 0.0f || k == 0 ? sv.bones[std::size_t(k)]
                                                                                              : sv.bones[0]);
            }
        if (list.size() > std::size_t(kMaxBatchBones))
            return Fail(w, "a skin batch moves more than 64 bones");
        const std::uint32_t indices = w.Alloc(2 * list.size(), 4);
        for (std::size_t k = 0; k < list.size(); ++k) w.Put16(indices + 2 * std::uint32_t(k), std::uint16_t(list[k]));
        const std::uint32_t verts = w.Alloc(kVertexRecordBytes * n, 16);
        for (std::uint32_t i = 0; i < n; ++i) {
            const SkinnedVertex& sv = c.triangles[first + i];
            const std::uint32_t at = verts + kVertexRecordBytes * i;
            // Each record carries the bone addresses of the next vertex; the
            // last record those of the first.
            const std::array<int, 3>& next = slots[(i + 1) % n];
            w.Put32(at, Bits(sv.v.x));
            w.Put32(at + 4, Bits(sv.v.y));
            w.Put32(at + 8, Bits(sv.v.z));
            // A matrix takes four quadwords, so slot times 4 is its quadword address: slot 2 gives
            // 8, and the last possible slot, 63, gives 252.
            w.Put32(at + 12, std::uint32_t(4 * next[0]));
            // The factor 127 / 16 keeps a unit normal inside Fixed12's range: 1.0 gives 7.9375 x
            // 4096 = 32512, whose high byte is 127, the value Normal127 puts in the packet.
            w.Put16(at + 16, Fixed12(sv.v.nx * 127.0f / 16.0f));
            w.Put16(at + 18, Fixed12(sv.v.ny * 127.0f / 16.0f));
            w.Put16(at + 20, Fixed12(sv.v.nz * 127.0f / 16.0f));
            w.Put16(at + 22, std::uint16_t(4 * next[1]));
            // Each weight is rounded by itself, so the stored sum can miss 4096 slightly: three
            // weights of one third give 1365 each, 4095 in all.
            for (int k = 0; k < 3; ++k) w.Put16(at + 24 + 2 * std::uint32_t(k), Fixed12(sv.weights[std::size_t(k)]));
            w.Put16(at + 30, std::uint16_t(4 * next[2]));
        }
        const std::uint32_t rb = batchTable + 16 * b;
        w.Put32(rb, std::uint32_t(list.size()));
        w.Pointer(rb + 4, indices);
        w.Pointer(rb + 8, verts);
        w.Put32(rb + 12, n);
        first += n;
    }
    // The runs: one per packet batch; the first position offset from the
    // record, later ones from the run before.
    const std::uint32_t runs = w.Alloc(6 * batches, 4);
    for (std::uint32_t b = 0; b < batches; ++b) {
        const std::uint32_t pos = packet + streams[b].positions;
        // Chaining keeps the differences small however long the packet grows: with 24-triangle
        // batches a full one adds 1568 to the next start. The consumer must therefore walk the
        // runs in order from the first.
        const std::uint32_t from = b == 0 ? rec : packet + streams[b - 1].positions;
        w.Put16(runs + 6 * b, std::uint16_t(pos - from));
        w.Put16(runs + 6 * b + 2, std::uint16_t(std::int16_t(streams[b].normals - streams[b].positions)));
        w.Put16(runs + 6 * b + 4, std::uint16_t(streams[b].count));
    }
    // The batch count is also the first word of the skin; the two must match.
    w.Put32(rec + 120, batches);
    w.Pointer(rec + 124, runs);
    // The name is entered last, so a model that failed above is not listed in the catalog.
    w.NameModel(name, rec);
    return rec;
}

void AddSkinned(SkinnedModelContent& c, const std::vector<MeshVertex>& mesh, int bone) {
    // Vertices are appended three to a triangle, so a mesh whose size is not a multiple of 3 would
    // shift the triangles of whatever is added after it. The bone index is not checked until
    // AddSkinnedModel.
    for (const MeshVertex& m : mesh) {
        SkinnedVertex v;
        v.v = m;
        // The exchanged values are read from m, not from v.v, whose y has already been overwritten
        // when z is set.
        v.v.y = m.z;
        v.v.z = m.y;
        v.v.ny = m.nz;
        v.v.nz = m.ny;
        v.bones = {bone, bone, bone};
        c.triangles.push_back(v);
    }
}

SkinnedModelContent BoneBoxBody(const std::string& skeleton, const std::vector<SkinnedBone>& bones, float half,
                                std::uint32_t rgba) {
    SkinnedModelContent c;
    c.skeleton = skeleton;
    c.bones = bones;
    c.colour = rgba;
    const std::vector<Matrix16> rest = SkinnedRestMatrices(bones);
    // With the translation in the last row, elements 12 to 14 are the bone's origin in model
    // space.
    auto origin = [&rest](std::size_t i) { return std::array<float, 3>{rest[i][12], rest[i][13], rest[i][14]}; };
    auto box = [&](std::array<float, 3> from, std::array<float, 3> to, int bone) {
        float d[3] = {to[0] - from[0], to[1] - from[1], to[2] - from[2]};
        float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        // The root passes the same point twice, and a bone may sit on its parent's origin. Either
        // would divide by zero below, so the ends are moved apart along y and d and len are set to
        // match: with half = 2 the prism is 4 long.
        if (len < 1e-4f) {
            // A point: a cube round it.
            for (int a = 0; a < 3; ++a) {
                from[std::size_t(a)] -= a == 1 ? half : 0.0f;
                to[std::size_t(a)] += a == 1 ? half : 0.0f;
            }
            d[0] = 0, d[1] = 2 * half, d[2] = 0;
            len = 2 * half;
        }
        const float u[3] = {d[0] / len, d[1] / len, d[2] / len};
        // Two axes across the bone.
        float v[3] = {0, 0, 0};
        // Starts from the x axis unless the bone runs nearly along it, then from y. Too parallel a
        // start would leave almost nothing after the projection below, and the division by vl
        // would blow up.
        v[std::fabs(u[0]) < 0.9f ? 0 : 1] = 1.0f;
        const float dot = v[0] * u[0] + v[1] * u[1] + v[2] * u[2];
        for (int a = 0; a < 3; ++a) v[a] -= dot * u[a];
        const float vl = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        for (float& x : v) x /= vl;
        // The cross product of two perpendicular unit vectors already has length 1, so it needs no
        // scaling. For a bone along y, v is (1, 0, 0) and s is (0, 0, -1).
        const float s[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
        // A three-sided prism round the bone: corners at 0, 120 and 240
        // degrees about it, each side a quad with its outward normal.
        auto corner = [&](int end, int k) {
            const float a = 2.0943951f * float(k), cv = std::cos(a), cs = std::sin(a);
            const std::array<float, 3>& p = end ? to : from;
            return std::array<float, 3>{p[0] + half * (cv * v[0] + cs * s[0]), p[1] + half * (cv * v[1] + cs * s[1]),
                                        p[2] + half * (cv * v[2] + cs * s[2])};
        };
        for (int k = 0; k < 3; ++k) {
            // The half step puts the normal at 60, 180 or 300 degrees, midway between the side's
            // two corners. The corners lie at distance half from the axis, the middle of each side
            // at half of that.
            const float a = 2.0943951f * (float(k) + 0.5f), cv = std::cos(a), cs = std::sin(a);
            const float n[3] = {cv * v[0] + cs * s[0], cv * v[1] + cs * s[1], cv * v[2] + cs * s[2]};
            const std::array<float, 3> q[4] = {corner(0, k), corner(1, k), corner(1, k + 1), corner(0, k + 1)};
            // Two triangles share the diagonal from corner 0 to corner 2. The ends stay open, so a
            // limb has 3 x 6 = 18 vertices and a batch of 72 holds four limbs, far below the bone
            // limit.
            for (int idx : {0, 1, 2, 0, 2, 3}) {
                SkinnedVertex sv;
                sv.v.x = q[idx][0];
                sv.v.y = q[idx][1];
                sv.v.z = q[idx][2];
                sv.v.nx = n[0];
                sv.v.ny = n[1];
                sv.v.nz = n[2];
                // Red is the lowest byte: 0x80406090 gives r 0x90, g 0x60 and b 0x40. The top byte
                // goes no further than c.colour.
                sv.v.r = std::uint8_t(rgba);
                sv.v.g = std::uint8_t(rgba >> 8);
                sv.v.b = std::uint8_t(rgba >> 16);
                sv.bones = {bone, bone, bone};
                sv.weights = {1.0f, 0.0f, 0.0f};
                c.triangles.push_back(sv);
            }
        }
    };
    // A limb follows the parent bone because turning the parent is what swings the child's origin
    // about. A bone without children therefore moves no vertices, unless it is the root.
    for (std::size_t i = 0; i < bones.size(); ++i) {
        if (bones[i].parent < 0)
            box(origin(i), origin(i), int(i));
        else
            box(origin(std::size_t(bones[i].parent)), origin(i), bones[i].parent);
    }
    return c;
}

SkinnedModelContent WalkerSkinnedModel() {
    const ZSkeleton rig = WalkerRig::Skeleton();
    const auto rest = WalkerRig::RestMatrices();
    const auto parents = WalkerRig::Parents();
    std::vector<SkinnedBone> bones;
    for (int i = 0; i < WalkerRig::kBones; ++i) {
        SkinnedBone b;
        b.name = rig.boneNames[std::size_t(i)];
        b.parent = parents[std::size_t(i)];
        // The rig's matrices are taken as relative to the parent, since BoneBoxBody chains them
        // through SkinnedRestMatrices.
        std::copy(rest[std::size_t(i)].begin(), rest[std::size_t(i)].end(), b.local.begin());
        bones.push_back(b);
    }
    return BoneBoxBody("Walker.skt", bones, 2.0f, 0x80406090u);
}

} // namespace tools
