/*
 * Turns plain triangles into the byte stream of a collision tree, writes the container around such
 * streams, and reads tested triangles back out of a parsed tree. WriteTriTree checks the input,
 * finds edge neighbours, then lets one Builder split the set recursively into three growing blocks
 * (nodes, strip entries, vertex records), which are appended to the output behind a fixed header
 * once the whole tree has been built. Leaves refer to strips and strips to vertex records by
 * index, so what is already in a block must not move. The box and quad helpers produce input
 * triangles, and MakeBTree sends them through the same writer and the stream reader into a loaded
 * tree.
 */
#include "tools/lib/CollisionWriter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>

#include "collision/Collision.h"
#include "collision/TriTree.h"
#include "tools/lib/ByteWriter.h"

namespace tools {

namespace {

using P3 = std::array<float, 3>;

P3 Pt(const float v[3]) {
    return {v[0], v[1], v[2]};
}
P3 Sub(const P3& a, const P3& b) {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
// The operand order matters: Normal depends on it to follow the triangle's winding.
P3 Crs(const P3& a, const P3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
// Widened to double before multiplying, because EdgeBits multiplies two of these results together
// and compares the quotient with a limit very close to 1.
double Dt(const P3& a, const P3& b) {
    return double(a[0]) * b[0] + double(a[1]) * b[1] + double(a[2]) * b[2];
}

// The two step sizes of the vertex encoding. At scale 100, gridation is 10.24, so quantum is
// 0.09765625 units and offset is 6400 / 32 = 200 units. A 16-bit vertex coordinate thus reaches
// about 3200 units either side of its group origin, and origins sit on multiples of 200.
struct Grid {
    float quantum, offset;
    explicit Grid(double scale) {
        const float gridation = static_cast<float>(1024.0 / scale);
        quantum = 1.0f / gridation;
        offset = (65536.0f / gridation) * (1.0f / 32.0f);
    }
};

// Edge neighbours over all triangles of one tree, by exact end points.
struct EdgeInfo {
    std::vector<std::array<int, 3>> other; // triangle across each edge, -1 none
};
// Two triangles are neighbours only if both end points of an edge compare equal as floats; there
// is no tolerance, so vertices that differ by rounding leave a boundary edge.
EdgeInfo FindNeighbours(const std::vector<ColTri>& t) {
    std::map<std::pair<P3, P3>, std::vector<int>> edges;
    // Orders the two end points so that both triangles find the same key although they run along
    // the shared edge in opposite directions.
    auto key = [](const P3& a, const P3& b) { return a < b ? std::make_pair(a, b) : std::make_pair(b, a); };
    for (size_t i = 0; i < t.size(); ++i)
        for (int e = 0; e < 3; ++e) edges[key(Pt(t[i].v[e]), Pt(t[i].v[(e + 1) % 3]))].push_back(int(i));
    EdgeInfo info;
    info.other.assign(t.size(), {-1, -1, -1});
    for (size_t i = 0; i < t.size(); ++i)
        for (int e = 0; e < 3; ++e)
            for (int j : edges[key(Pt(t[i].v[e]), Pt(t[i].v[(e + 1) % 3]))])
                if (j != int(i)) {
                    info.other[i][e] = j;
                    break;
                }
    return info;
}

// Not normalised: the length is twice the triangle's area, and zero for a degenerate triangle, so
// callers must divide by it with care.
P3 Normal(const ColTri& t) {
    const P3 a = Pt(t.v[0]), b = Pt(t.v[1]), c = Pt(t.v[2]);
    return Crs(Sub(b, a), Sub(c, b));
}

// Holds the state of one tree while it is built. It keeps references to the triangles and the
// neighbour table, so both must outlive it, and after a false return its blocks are half written
// and must be dropped.
struct Builder {
    const std::vector<ColTri>& tris;
    const EdgeInfo& nb;
    Grid grid;
    // The size at which splitting stops, at least 1; a leaf may still hold more when no axis
    // separates its triangles.
    unsigned leafTris;
    // Each block is a row of 8-byte items, and all cross references are item indices, not byte
    // offsets.
    Bytes nodes, strips, verts;
    std::string error;

    std::uint32_t entries() const { return static_cast<std::uint32_t>(strips.size() / 8); }
    std::uint32_t records() const { return static_cast<std::uint32_t>(verts.size() / 8); }

    float Lo(int t, int a) const { return std::min({tris[t].v[0][a], tris[t].v[1][a], tris[t].v[2][a]}); }
    float Hi(int t, int a) const { return std::max({tris[t].v[0][a], tris[t].v[1][a], tris[t].v[2][a]}); }
    float Mid(int t, int a) const { return (tris[t].v[0][a] + tris[t].v[1][a] + tris[t].v[2][a]) / 3.0f; }

    // Overwrites bytes that already exist, for nodes reserved before their contents are known. It
    // takes a byte offset, since the vector may reallocate as children are added.
    static void Put32At(Bytes& b, size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
    static void Put16At(Bytes& b, size_t at, unsigned v) {
        b[at] = static_cast<std::uint8_t>(v);
        b[at + 1] = static_cast<std::uint8_t>(v >> 8);
    }

    // Bit e is set when edge e counts as active: it has no neighbour, one of the two triangles has
    // no area, or the normals differ by more than about 0.8 degrees (cosine 0.9999). A coplanar
    // neighbour wound the other way gives a cosine of -1, so that edge is active too.
    std::uint16_t EdgeBits(int t) const {
        std::uint16_t bits = 0;
        const P3 n = Normal(tris[t]);
        for (int e = 0; e < 3; ++e) {
            const int o = nb.other[t][e];
            bool active = true;
            if (o >= 0) {
                const P3 m = Normal(tris[o]);
                const double ln = std::sqrt(Dt(n, n) * Dt(m, m));
                active = !(ln > 0.0 && Dt(n, m) / ln > 0.9999);
            }
            if (active) bits = static_cast<std::uint16_t>(bits | (1u << e));
        }
        return bits;
    }

    // Writes one leaf: a vertex group, then a strip over it, then the node that points at the
    // strip. lo and hi bound the leaf's triangles and only serve to place the group origin.
    bool Leaf(const std::vector<int>& set, std::uint32_t node, const float lo[3], const float hi[3]) {
        // Each triangle takes three strip entries and the node keeps the entry count in 8 bits, so
        // 85 triangles (255 entries) is the most a leaf can hold.
        if (set.size() * 3 > 255) {
            error = "a leaf of " + std::to_string(set.size()) + " triangles that no split separates";
            return false;
        }
        // The group's origin, on the group grid at the middle of the leaf.
        int origin[3];
        for (int a = 0; a < 3; ++a) origin[a] = int(std::lround((lo[a] + hi[a]) * 0.5f / grid.offset));
        // Uses the same rounding and limits as the encoding loop below, so a far vertex accepted
        // here cannot make that loop fail; only the leaf's own vertices can.
        auto reachable = [&](const P3& p) {
            for (int a = 0; a < 3; ++a) {
                const double q = std::nearbyint((double(p[a]) - double(origin[a]) * grid.offset) / grid.quantum);
                if (q < -32768.0 || q > 32767.0) return false;
            }
            return true;
        };
        // The group: the leaf's vertices and the far vertices across its edges
        // (one the group cannot reach is replaced by the triangle's own).
        std::vector<P3> gv;
        // Returns the vertex's place in the group, adding it if new. Shared vertices are stored
        // once, which helps the group stay within 256; the linear search is affordable at that
        // size.
        auto index = [&](const P3& p) -> int {
            for (size_t i = 0; i < gv.size(); ++i)
                if (gv[i] == p) return int(i);
            gv.push_back(p);
            return int(gv.size() - 1);
        };
        struct T {
            int v[3], n[3];
            std::uint16_t id, surface;
        };
        std::vector<T> out;
        for (int t : set) {
            T r;
            for (int e = 0; e < 3; ++e) r.v[e] = index(Pt(tris[t].v[e]));
            for (int e = 0; e < 3; ++e) {
                const int o = nb.other[t][e];
                // Vertex e + 2 is the one opposite edge e. It stands in as the far vertex when
                // there is no neighbour or the neighbour's vertex is out of reach.
                int far = r.v[(e + 2) % 3];
                if (o >= 0) {
                    const P3 a = Pt(tris[t].v[e]), b = Pt(tris[t].v[(e + 1) % 3]);
                    for (int k = 0; k < 3; ++k) {
                        const P3 p = Pt(tris[o].v[k]);
                        // The neighbour's vertex that is not on the shared edge is its far vertex.
                        if (p != a && p != b && reachable(p)) far = index(p);
                    }
                }
                r.n[e] = far;
            }
            r.id = tris[t].id;
            // The caller's low three bits are discarded and replaced by the computed edge bits;
            // the higher bits pass through.
            r.surface = static_cast<std::uint16_t>((tris[t].surface & ~7u) | EdgeBits(t));
            out.push_back(r);
        }
        // Strip entries name group vertices with a single byte.
        if (gv.size() > 256) {
            error = "a leaf needs " + std::to_string(gv.size()) + " vertices, more than a group holds";
            return false;
        }
        std::uint16_t groupBits = 0;
        for (const T& r : out) groupBits = static_cast<std::uint16_t>(groupBits | r.surface);
        // Must be taken before anything is appended: it is the index of the origin record, and
        // group vertex i becomes record base + 1 + i.
        const std::uint32_t base = records();
        // The origin is stored in multiples of grid.offset, and the fourth field holds the union
        // of the surface bits of the leaf's triangles.
        for (int a = 0; a < 3; ++a) PutLe16(verts, static_cast<unsigned>(origin[a]) & 0xFFFFu);
        PutLe16(verts, groupBits);
        for (const P3& p : gv) {
            for (int a = 0; a < 3; ++a) {
                // With scale 100 and an origin of 1 (200 units), coordinate 123.4 becomes -76.6 /
                // 0.09765625, rounded to -784, which decodes to 123.4375.
                const double q = std::nearbyint((double(p[a]) - double(origin[a]) * grid.offset) / grid.quantum);
                if (q < -32768.0 || q > 32767.0) {
                    error = "a vertex lies too far from its group origin";
                    return false;
                }
                PutLe16(verts, static_cast<unsigned>(static_cast<int>(q)) & 0xFFFFu);
            }
            PutLe16(verts, 0);
        }
        // One strip: each later triangle is joined by two untested triangles.
        const std::uint32_t first = entries();
        // One 8-byte entry: a vertex index, three far-vertex indices and a 32-bit word. From the
        // third entry on, each entry closes a triangle with the two before it, so its word carries
        // that triangle's id and surface.
        auto entry = [&](int v, const int* n, std::uint32_t word) {
            strips.push_back(static_cast<std::uint8_t>(v));
            for (int e = 0; e < 3; ++e) strips.push_back(static_cast<std::uint8_t>(n ? n[e] : 0));
            PutLe32(strips, word);
        };
        for (size_t i = 0; i < out.size(); ++i) {
            const T& r = out[i];
            if (i == 0) {
                // The first two entries close no triangle, so the first one's word is free to
                // carry the group's base record, which the decoder reads from there.
                entry(r.v[0], nullptr, base);
                entry(r.v[1], nullptr, 0);
            } else {
                // A zero word leaves surface bit 3 clear, which keeps the two joining triangles
                // out of tests. Real triangles therefore sit on entries 2, 5, 8 and so on of the
                // strip.
                entry(r.v[0], nullptr, 0);
                entry(r.v[1], nullptr, 0);
            }
            entry(r.v[2], r.n, static_cast<std::uint32_t>(r.id) | (static_cast<std::uint32_t>(r.surface) << 16));
        }
        const std::uint32_t n = entries() - first;
        Put32At(nodes, node * 8, kLeafKind);
        // The low 8 bits hold the entry count and the rest the first entry. A leaf of two
        // triangles starting at entry 30 gives (30 << 8) | 6.
        Put32At(nodes, node * 8 + 4, (first << 8) | n);
        return true;
    }
    // Takes the place of the axis number 0 to 2 that a split node keeps in its low bits, which is
    // how a reader tells the two kinds apart.
    static constexpr std::uint32_t kLeafKind = 3;

    // cell: the region of space the node stands for (lo, hi per axis).
    bool Build(const std::vector<int>& set, unsigned depth, float cellLo[3], float cellHi[3]) {
        // The node is reserved before its children are built, so a parent always has a lower index
        // than its children and the root is node 0.
        const std::uint32_t node = static_cast<std::uint32_t>(nodes.size() / 8);
        nodes.resize(nodes.size() + 8, 0);
        // At most 65535 nodes, so the largest index is 0xFFFE and 0xFFFF stays free to mean no
        // child.
        if (nodes.size() / 8 > 0xFFFF) {
            error = "too many tree nodes";
            return false;
        }
        // Cut off a large empty slab of the cell first, so that rays passing
        // through empty space never reach the leaves.
        float lo[3], hi[3];
        // These are the bounds of whole triangles. One that crosses an earlier split plane can
        // stick out of the cell, so lo and hi may lie outside cellLo and cellHi.
        for (int a = 0; a < 3; ++a) {
            lo[a] = Lo(set[0], a);
            hi[a] = Hi(set[0], a);
            for (int t : set) {
                lo[a] = std::min(lo[a], Lo(t, a));
                hi[a] = std::max(hi[a], Hi(t, a));
            }
        }
        // Only gaps wider than a quarter of the cell are worth a node. The cut lands next to the
        // triangles, so the gap on that side is then all but gone and the recursion goes on to
        // other sides or to a real split.
        for (int a = 0; a < 3 && depth < 60; ++a) {
            const float extent = cellHi[a] - cellLo[a];
            if (!(extent > 0)) continue;
            if (cellHi[a] - hi[a] > 0.25f * extent) {
                // Planes are whole multiples of 1/1024 unit. Rounding down and adding one puts the
                // plane just above the triangles: a bound of 10.5 gives 10753, a plane at about
                // 10.501.
                const std::int32_t q = static_cast<std::int32_t>(std::floor(double(hi[a]) * 1024.0)) + 1;
                const float p = static_cast<float>(q) * (1.0f / 1024.0f);
                if (p < cellHi[a]) {
                    Put32At(nodes, node * 8, (static_cast<std::uint32_t>(q) << 3) | static_cast<std::uint32_t>(a));
                    Put16At(nodes, node * 8 + 4, 0xFFFF);
                    // Bytes 4 and 5 of a split node name the child above the plane, bytes 6 and 7
                    // the child below. The next free index is right here only because the Build
                    // call below starts by reserving exactly that node.
                    Put16At(nodes, node * 8 + 6, static_cast<unsigned>(nodes.size() / 8));
                    const float keep = cellHi[a];
                    cellHi[a] = p;
                    const bool ok = Build(set, depth + 1, cellLo, cellHi);
                    // The cell arrays are shared with the callers, which still need the old edge
                    // for the other side of their own split.
                    cellHi[a] = keep;
                    return ok;
                }
            }
            if (lo[a] - cellLo[a] > 0.25f * extent) {
                // Rounded down without adding one, so the plane does not rise above the lowest
                // triangle. In a cell from 0 to 100 with triangles starting at 40, the gap of 40
                // exceeds 25 and the plane is 40960 / 1024 = 40.
                const std::int32_t q = static_cast<std::int32_t>(std::floor(double(lo[a]) * 1024.0));
                const float p = static_cast<float>(q) * (1.0f / 1024.0f);
                if (p > cellLo[a]) {
                    Put32At(nodes, node * 8, (static_cast<std::uint32_t>(q) << 3) | static_cast<std::uint32_t>(a));
                    Put16At(nodes, node * 8 + 4, static_cast<unsigned>(nodes.size() / 8));
                    Put16At(nodes, node * 8 + 6, 0xFFFF);
                    const float keep = cellLo[a];
                    cellLo[a] = p;
                    const bool ok = Build(set, depth + 1, cellLo, cellHi);
                    cellLo[a] = keep;
                    return ok;
                }
            }
        }
        // A leaf's vertices, with the far vertices across its edges, must fit
        // one group's 16-bit range around its origin.
        float glo[3] = {lo[0], lo[1], lo[2]}, ghi[3] = {hi[0], hi[1], hi[2]};
        for (int t : set)
            for (int e = 0; e < 3; ++e)
                if (nb.other[t][e] >= 0)
                    for (int a = 0; a < 3; ++a) {
                        glo[a] = std::min(glo[a], Lo(nb.other[t][e], a));
                        ghi[a] = std::max(ghi[a], Hi(nb.other[t][e], a));
                    }
        // The full range spans twice 32767 quanta; 1.9 leaves room for the origin being rounded to
        // the group grid. At scale 100 this is about 6080 units: half of it, 3040, plus a rounding
        // of up to 100 stays below the reach of 3200.
        const float reach = 32767.0f * grid.quantum * 1.9f;
        const bool tooWide = ghi[0] - glo[0] > reach || ghi[1] - glo[1] > reach || ghi[2] - glo[2] > reach;
        // A single triangle becomes a leaf however wide it is, since splitting cannot shrink it;
        // Leaf then reports an error if its own vertices do not fit. The depth limit ends the
        // recursion where splits keep duplicating triangles, and Leaf rejects the set if it is
        // still too large.
        if ((set.size() <= leafTris && !(tooWide && set.size() > 1)) || depth > 60) return Leaf(set, node, lo, hi);
        // Longest axis of the centres, tried first; the others if it does not separate.
        float mn[3], mx[3];
        for (int a = 0; a < 3; ++a) {
            mn[a] = mx[a] = Mid(set[0], a);
            for (int t : set) {
                mn[a] = std::min(mn[a], Mid(t, a));
                mx[a] = std::max(mx[a], Mid(t, a));
            }
        }
        int order[3] = {0, 1, 2};
        // Orders the axes by the spread of the triangle centres, widest first.
        std::sort(order, order + 3, [&](int x, int y) { return mx[x] - mn[x] > mx[y] - mn[y]; });
        for (int a : order) {
            // A triangle that only touches the plane from below stays below:
            // rays near a plane visit both sides.
            // Candidate planes at triangle bounds (so that neighbouring
            // triangles need not be split across both children) and at the
            // median centre; the one with the least work on its larger side
            // and the fewest triangles in both wins.
            std::vector<float> mids;
            for (int t : set) mids.push_back(Mid(t, a));
            std::nth_element(mids.begin(), mids.begin() + long(mids.size() / 2), mids.end());
            // The median is always candidate 0, so q has a value even when no candidate turns out
            // to be usable.
            std::vector<std::int32_t> cands{
                static_cast<std::int32_t>(std::floor(double(mids[mids.size() / 2]) * 1024.0))};
            std::vector<float> bounds;
            for (int t : set) bounds.push_back(Lo(t, a));
            std::sort(bounds.begin(), bounds.end());
            // Samples roughly every sixteenth bound in a large set, which keeps the cost loop from
            // growing with the square of the set size.
            const size_t step = std::max<size_t>(1, bounds.size() / 16);
            // Starts past the smallest lower bound, as a plane there would leave every triangle
            // above it. Rounding down lets the triangle that starts at the bound count as above.
            for (size_t i = step; i < bounds.size(); i += step)
                cands.push_back(static_cast<std::int32_t>(std::floor(double(bounds[i]) * 1024.0)));
            bounds.clear();
            for (int t : set) bounds.push_back(Hi(t, a));
            std::sort(bounds.begin(), bounds.end());
            // The largest upper bound is left out, since every triangle would lie below it. Adding
            // one after rounding down lets the triangle that ends at the bound count as below.
            for (size_t i = step; i + 1 < bounds.size(); i += step)
                cands.push_back(static_cast<std::int32_t>(std::floor(double(bounds[i]) * 1024.0)) + 1);
            std::int32_t q = cands[0];
            size_t bestCost = ~size_t(0);
            for (std::int32_t c : cands) {
                const float pc = static_cast<float>(c) * (1.0f / 1024.0f);
                size_t nl = 0, nu = 0;
                for (int t : set) {
                    if (Lo(t, a) >= pc)
                        ++nu;
                    else if (Hi(t, a) <= pc)
                        ++nl;
                    else
                        ++nl, ++nu;
                }
                // A child holding the whole set would make no progress, so such planes are never
                // chosen.
                if (nl == set.size() || nu == set.size()) continue;
                // Ten triangles split 5 and 5 cost 10 + 10 = 20; split 4 and 8 with two crossing
                // they cost 16 + 12 = 28, so the even split without duplicates wins.
                const size_t cost = std::max(nl, nu) * 2 + nl + nu;
                if (cost < bestCost) {
                    bestCost = cost;
                    q = c;
                }
            }
            const float p = static_cast<float>(q) * (1.0f / 1024.0f);
            std::vector<int> lower, upper;
            for (int t : set) {
                if (Lo(t, a) >= p)
                    upper.push_back(t);
                else if (Hi(t, a) <= p)
                    lower.push_back(t);
                else {
                    lower.push_back(t);
                    upper.push_back(t);
                }
            }
            // Reached when no candidate on this axis was usable and q is still the median.
            // Otherwise both parts are smaller than the set, which is what makes the recursion
            // shrink.
            if (lower.size() == set.size() || upper.size() == set.size()) continue;
            Put32At(nodes, node * 8, (static_cast<std::uint32_t>(q) << 3) | static_cast<std::uint32_t>(a));
            std::uint16_t upChild = 0xFFFF, loChild = 0xFFFF;
            // One side's child, built with the cell edge the plane moves set
            // to clipped for as long as the child is built.
            auto buildChild = [&](const std::vector<int>& part, float& edge, float clipped, std::uint16_t& child) {
                if (part.empty()) return true;
                child = static_cast<std::uint16_t>(nodes.size() / 8);
                const float keep = edge;
                edge = clipped;
                const bool ok = Build(part, depth + 1, cellLo, cellHi);
                edge = keep;
                return ok;
            };
            // The clamp stops a plane outside the cell from enlarging it. If the cell ends up
            // inverted, its extent is negative and the slab step skips that axis.
            if (!buildChild(upper, cellLo[a], std::max(cellLo[a], p), upChild)) return false;
            if (!buildChild(lower, cellHi[a], std::min(cellHi[a], p), loChild)) return false;
            Put16At(nodes, node * 8 + 4, upChild);
            Put16At(nodes, node * 8 + 6, loChild);
            // The first axis that separates the set is used; its cost is not compared with that of
            // the other axes.
            return true;
        }
        // No axis separates the triangles, for instance when they all overlap, so they share one
        // leaf even above leafTris, up to the 85 that Leaf accepts.
        return Leaf(set, node, lo, hi);
    }
};

} // namespace

// Nothing is appended to out until the whole tree has been built, so a false return leaves out as
// it was. An empty list is valid and gives zero bounds and three empty blocks.
bool WriteTriTree(const std::vector<ColTri>& tris, Bytes& out, std::string& error, const TriTreeOptions& opt) {
    if (tris.size() > kMaxColTriangles) {
        error = "collision tree of " + std::to_string(tris.size()) + " triangles: more than the " +
                std::to_string(kMaxColTriangles) + " a tree may hold";
        return false;
    }
    for (size_t i = 0; i < tris.size(); ++i)
        for (int v = 0; v < 3; ++v)
            for (int a = 0; a < 3; ++a) {
                const float c = tris[i].v[v][a];
                // Written as a negated comparison so that NaN is rejected too. The limit keeps a
                // plane within a signed 32-bit integer: 2097151 * 1024 + 1 is 2147482625.
                if (!(std::fabs(c) <= kMaxColCoordinate)) {
                    error = "collision triangle " + std::to_string(i) + ": coordinate " + std::to_string(c) +
                            " is not a number within +-" + std::to_string(long(kMaxColCoordinate));
                    return false;
                }
            }
    const EdgeInfo nb = FindNeighbours(tris);
    Builder b{tris, nb, Grid(opt.scale), std::max(1u, opt.leafTriangles), {}, {}, {}, {}};
    float mn[3] = {0, 0, 0}, mx[3] = {0, 0, 0};
    std::uint16_t all = 0;
    if (!tris.empty()) {
        // Bounds start from a real vertex, since starting from zero would stretch them to the
        // world origin.
        for (int a = 0; a < 3; ++a) mn[a] = mx[a] = tris[0].v[0][a];
        std::vector<int> set;
        for (size_t i = 0; i < tris.size(); ++i) {
            set.push_back(int(i));
            for (int v = 0; v < 3; ++v)
                for (int a = 0; a < 3; ++a) {
                    mn[a] = std::min(mn[a], tris[i].v[v][a]);
                    mx[a] = std::max(mx[a], tris[i].v[v][a]);
                }
            // Must use the same masking and edge bits as Leaf, so that the header's union covers
            // the surface bits stored in the leaves.
            all = static_cast<std::uint16_t>(all | (tris[i].surface & ~7u) | b.EdgeBits(int(i)));
        }
        if (!b.Build(set, 0, mn, mx)) {
            error = b.error;
            return false;
        }
    }
    // The header takes 46 bytes: a zero word, the minimum and maximum corners padded to four
    // floats each, two zero words and the 16-bit surface union.
    PutLe32(out, 0);
    for (int a = 0; a < 3; ++a) PutLeFloat(out, mn[a]);
    PutLeFloat(out, 0.0f);
    for (int a = 0; a < 3; ++a) PutLeFloat(out, mx[a]);
    PutLeFloat(out, 0.0f);
    PutLe32(out, 0);
    PutLe32(out, 0);
    PutLe16(out, all);
    // Each block is preceded by its length in bytes, in the fixed order nodes, strips, vertices.
    for (const Bytes* block : {&b.nodes, &b.strips, &b.verts}) {
        PutLe32(out, static_cast<std::uint32_t>(block->size()));
        out.insert(out.end(), block->begin(), block->end());
    }
    return true;
}

// Writes the same 46-byte header layout as WriteTriTree with the bounds left at zero; a change to
// one layout must be made in both.
void WriteTriTreeRaw(const Bytes& nodes, const Bytes& tris, const Bytes& verts, std::uint16_t surfaceUnion,
                     Bytes& out) {
    PutLe32(out, 0);
    for (int i = 0; i < 8; ++i) PutLeFloat(out, 0.0f);
    PutLe32(out, 0);
    PutLe32(out, 0);
    PutLe16(out, surfaceUnion);
    for (const Bytes* block : {&nodes, &tris, &verts}) {
        PutLe32(out, static_cast<std::uint32_t>(block->size()));
        out.insert(out.end(), block->begin(), block->end());
    }
}

// No node count is written, so a reader has to know the fixed number of nodes in a record.
void WriteSphereTree(const Collision::SphereTreeRec& rec, Bytes& out) {
    for (const auto& n : rec.nodes) {
        for (float f : n.sphere) PutLeFloat(out, f);
        PutLe16(out, n.id);
        PutLe16(out, n.state);
        PutLe16(out, n.lookFor);
        PutLe16(out, n.iAm);
        PutLe16(out, static_cast<std::uint16_t>(n.bone));
        PutLe16(out, n.reserved0);
        PutLe32(out, n.reserved1);
    }
    PutLe16(out, rec.enabled);
    PutLe16(out, rec.last);
    out.insert(out.end(), std::begin(rec.tail), std::end(rec.tail));
}

// Copies field by field, with the sphere's w as the fourth float. The node arrays must both hold
// kNodes entries, and the record's tail must be at least as long as the tree's reserved bytes.
Collision::SphereTreeRec SphereRecOf(const Collision::STree& t) {
    Collision::SphereTreeRec r;
    for (unsigned i = 0; i < Collision::SphereTreeRec::kNodes; ++i) {
        const Collision::STreeNode& n = t.nodes[i];
        auto& o = r.nodes[i];
        o.sphere[0] = n.sphere.v.x, o.sphere[1] = n.sphere.v.y, o.sphere[2] = n.sphere.v.z, o.sphere[3] = n.sphere.v.w;
        o.id = n.id, o.state = n.state, o.lookFor = n.lookFor, o.iAm = n.iAm, o.bone = n.bone;
        o.reserved0 = n.reserved0, o.reserved1 = n.reserved1;
    }
    r.enabled = t.enabled;
    r.last = t.lastIndex;
    std::copy(std::begin(t.reserved), std::end(t.reserved), r.tail);
    return r;
}

void WriteCapsuleList(const std::vector<Collision::CapsuleRec>& list, Bytes& out) {
    PutLe32(out, static_cast<std::uint32_t>(list.size()));
    // The total size follows the count, so kBytes has to match exactly what the loop below writes
    // for one capsule.
    PutLe32(out, static_cast<std::uint32_t>(list.size() * Collision::CapsuleRec::kBytes));
    for (const auto& c : list) {
        for (float f : c.a) PutLeFloat(out, f);
        for (float f : c.b) PutLeFloat(out, f);
        PutLeFloat(out, c.radius);
        PutLe16(out, c.lookFor);
        PutLe16(out, c.iAm);
        PutLe16(out, c.id);
        PutLe16(out, static_cast<std::uint16_t>(c.bone));
        PutLe32(out, c.reserved);
    }
}

// Each entry is four optional parts in fixed order, each led by a word of 1 or 0; an absent part
// is just the 0. A part that is present but empty still writes its 1 and an empty body. On failure
// out keeps everything written before the failing tree, so the caller must discard it.
bool WriteCollisionFile(const std::vector<ColSetDesc>& sets, Bytes& out, std::string& error,
                        const TriTreeOptions& opt) {
    PutLe32(out, static_cast<std::uint32_t>(sets.size()));
    for (const ColSetDesc& set : sets) {
        PutLe32(out, static_cast<std::uint32_t>(set.size()));
        for (const ColEntryDesc& e : set) {
            PutLe32(out, e.tris ? 1 : 0);
            if (e.tris && !WriteTriTree(*e.tris, out, error, opt)) return false;
            PutLe32(out, e.sphere ? 1 : 0);
            if (e.sphere) WriteSphereTree(*e.sphere, out);
            PutLe32(out, e.capsules ? 1 : 0);
            if (e.capsules) WriteCapsuleList(*e.capsules, out);
            PutLe32(out, e.boxes ? 1 : 0);
            if (e.boxes) {
                PutLe32(out, static_cast<std::uint32_t>(e.boxes->size()));
                for (const auto& box : *e.boxes) {
                    // The signed number is stored as its 16-bit pattern, so -1 becomes 0xFFFF.
                    PutLe16(out, static_cast<std::uint16_t>(box.first));
                    if (!WriteTriTree(box.second, out, error, opt)) return false;
                }
            }
        }
    }
    return true;
}

namespace {
// Tiles along a side of the given length: at least one, counted in double
// (a tiny tile gives a count past any int), at most 2^31 - 1.
std::uint64_t TileCount(const float* a, const float* b, float tile) {
    const double length = std::sqrt(double(a[0] - b[0]) * (a[0] - b[0]) + double(a[1] - b[1]) * (a[1] - b[1]) +
                                    double(a[2] - b[2]) * (a[2] - b[2]));
    // Zero, negative and NaN tile sizes all mean one tile.
    if (!(tile > 0)) return 1;
    // Rounding up keeps tiles no longer than asked: a side of 1000 with tile 300 gives 4 tiles of
    // 250.
    const double n = std::ceil(length / double(tile));
    if (!(n >= 1.0)) return 1;
    return n >= 2147483647.0 ? 2147483647u : std::uint64_t(n);
}
} // namespace

// Measures the three edges that leave the minimum corner. Each pair of axes has two faces with two
// triangles per tile, hence the 4: a 10 by 20 by 30 box with tile 10 gives 4 * (2 + 6 + 3) = 44.
std::uint64_t BoxTriCount(const float mn[3], const float mx[3], float tile) {
    const float o[3] = {mn[0], mn[1], mn[2]};
    const float x[3] = {mx[0], mn[1], mn[2]}, y[3] = {mn[0], mx[1], mn[2]}, z[3] = {mn[0], mn[1], mx[2]};
    const std::uint64_t nx = TileCount(o, x, tile), ny = TileCount(o, y, tile), nz = TileCount(o, z, tile);
    return 4 * (nx * ny + ny * nz + nx * nz);
}

void AddQuadTris(std::vector<ColTri>& out, const float p0[3], const float p1[3], const float p2[3], const float p3[3],
                 std::uint16_t id, std::uint16_t surface, float tile) {
    // Bilinear tiling over the quad's two side directions.
    const int nu = int(TileCount(p0, p1, tile));
    const int nv = int(TileCount(p1, p2, tile));
    // A grid point is computed from its indices alone, so adjoining tiles get bit-identical
    // corners, which the exact matching in FindNeighbours needs.
    auto at = [&](int i, int j, float* o) {
        const float u = float(i) / float(nu), v = float(j) / float(nv);
        for (int a = 0; a < 3; ++a)
            o[a] = (1 - u) * (1 - v) * p0[a] + u * (1 - v) * p1[a] + u * v * p2[a] + (1 - u) * v * p3[a];
    };
    for (int i = 0; i < nu; ++i)
        for (int j = 0; j < nv; ++j) {
            float a[3], b[3], c[3], d[3];
            at(i, j, a);
            at(i + 1, j, b);
            at(i + 1, j + 1, c);
            at(i, j + 1, d);
            ColTri t1, t2;
            // Both triangles share the diagonal from a to c and keep the quad's winding.
            for (int k = 0; k < 3; ++k) {
                t1.v[0][k] = a[k], t1.v[1][k] = b[k], t1.v[2][k] = c[k];
                t2.v[0][k] = a[k], t2.v[1][k] = c[k], t2.v[2][k] = d[k];
            }
            t1.id = t2.id = id;
            t1.surface = t2.surface = surface;
            out.push_back(t1);
            out.push_back(t2);
        }
}

// Each mn must not exceed its mx, or the faces turn inward.
void AddBoxTris(std::vector<ColTri>& out, const float mn[3], const float mx[3], std::uint16_t id, std::uint16_t surface,
                float tile) {
    // Bits 0, 1 and 2 of a corner number choose the maximum in x, y and z: corner 5 is maximum x,
    // minimum y, maximum z.
    auto c = [&](int i, float* o) {
        o[0] = (i & 1) ? mx[0] : mn[0];
        o[1] = (i & 2) ? mx[1] : mn[1];
        o[2] = (i & 4) ? mx[2] : mn[2];
    };
    // Corner quads, counter-clockwise seen from outside.
    static const int faces[6][4] = {{0, 4, 6, 2}, {1, 3, 7, 5}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 2, 3, 1}, {4, 5, 7, 6}};
    for (const auto& f : faces) {
        float p[4][3];
        for (int k = 0; k < 4; ++k) c(f[k], p[k]);
        AddQuadTris(out, p[0], p[1], p[2], p[3], id, surface, tile);
    }
}

float FixtureTile() { return Collision::gPkdBT_QuarterMaxBoxSize; }

void AddSolidBox(std::vector<ColTri>& out, const float mn[3], const float mx[3], std::uint16_t id,
                 std::uint16_t surface) {
    AddBoxTris(out, mn, mx, id, surface, FixtureTile());
}

// Goes through the stream form on purpose of one code path: triangles are written, parsed and then
// loaded, and each stage reports its own error.
bool MakeBTree(const std::vector<ColTri>& tris, Collision::BTree& out, std::string& error, unsigned leafTriangles) {
    TriTreeOptions opt;
    // Inverts the division in Grid, so the vertices are quantised with the gridation currently set
    // for collision.
    opt.scale = 1024.0 / double(Collision::gPkdBT_Gridation);
    opt.leafTriangles = leafTriangles;
    Bytes b;
    if (!WriteTriTree(tris, b, error, opt)) return false;
    Collision::ByteCursor in(b.data(), b.size());
    Collision::TriTree t;
    if (!Collision::ReadTriTree(in, t)) {
        error = in.Fault();
        return false;
    }
    if (!Collision::LoadBTree(t, out)) {
        error = "the collision heap has no room for the tree";
        return false;
    }
    return true;
}

// Scans the nodes in storage order without walking the tree. A triangle that was split across
// several leaves comes back once per leaf, and coordinates come back rounded to the grid. The
// scale must be the one the tree was written with.
std::vector<ColTri> DecodeTriTree(const Collision::TriTree& t, double scale) {
    const Grid g(scale);
    std::vector<ColTri> out;
    for (std::uint32_t node = 0; node < t.NodeCount(); ++node) {
        if ((t.NodeWord(node) & 3u) != 3u) continue;
        const std::uint32_t n = t.StripCount(node), first = t.StripFirst(node);
        if (n < 3) continue;
        const std::uint32_t base = t.EntryWord(first);
        auto vert = [&](std::uint32_t e, float* o) {
            // Skips the origin record at base, mirroring how Leaf numbers its vertices.
            const std::uint32_t r = base + 1 + t.EntryByte(e, 0);
            for (int a = 0; a < 3; ++a)
                o[a] = float(t.VertCoord(r, a)) * g.quantum + float(t.VertCoord(base, a)) * g.offset;
        };
        // Every entry from the third on closes a triangle; the joining ones drop out on surface
        // bit 3.
        for (std::uint32_t k = 2; k < n; ++k) {
            const std::uint32_t e = first + k;
            const std::uint16_t s = t.Surface(e);
            if (!(s & 8)) continue;
            ColTri tri;
            // Surface bit 4 marks a triangle whose strip order runs against its winding, so its
            // first and last vertices are swapped.
            const bool rev = (s & 16) != 0;
            vert(rev ? e : e - 2, tri.v[0]);
            vert(e - 1, tri.v[1]);
            vert(rev ? e - 2 : e, tri.v[2]);
            tri.id = t.TriId(e);
            tri.surface = s;
            out.push_back(tri);
        }
    }
    return out;
}

} // namespace tools
