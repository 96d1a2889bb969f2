#include "collision/TriTree.h"

#include <algorithm>
#include <cstring>

#include "backend/VUCodeMgr.h"
#include "collision/NodeHeapSort.h"
#include "collision/Collision.h"

namespace Collision {

bool ByteCursor::Fail(const std::string& why) {
    if (!failed) {
        failed = true;
        fault = why;
    }
    return false;
}

namespace {
bool Take(ByteCursor& c, const std::uint8_t* p, std::size_t& at, std::size_t n, std::size_t want, void* out,
          bool failed) {
    (void)c;
    if (failed || n - at < want) return false;
    std::memcpy(out, p + at, want);
    at += want;
    return true;
}
} // namespace

bool ByteCursor::U8(std::uint8_t& v) {
    if (!Take(*this, p, at, n, 1, &v, failed)) return Fail("truncated at byte " + std::to_string(at));
    return true;
}
bool ByteCursor::U16(std::uint16_t& v) {
    std::uint8_t b[2];
    if (!Take(*this, p, at, n, 2, b, failed)) return Fail("truncated at byte " + std::to_string(at));
    v = static_cast<std::uint16_t>(b[0] | (b[1] << 8));
    return true;
}
bool ByteCursor::I16(std::int16_t& v) {
    std::uint16_t u;
    if (!U16(u)) return false;
    v = static_cast<std::int16_t>(u);
    return true;
}
bool ByteCursor::U32(std::uint32_t& v) {
    std::uint8_t b[4];
    if (!Take(*this, p, at, n, 4, b, failed)) return Fail("truncated at byte " + std::to_string(at));
    v = static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
        (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
    return true;
}
bool ByteCursor::F32(float& v) {
    std::uint32_t u;
    if (!U32(u)) return false;
    std::memcpy(&v, &u, 4);
    return true;
}
bool ByteCursor::Bytes(std::vector<std::uint8_t>& out, std::size_t count) {
    if (failed) return false;
    if (count > n - at)
        return Fail("block of " + std::to_string(count) + " bytes at byte " + std::to_string(at) +
                    " runs past the end");
    out.assign(p + at, p + at + count);
    at += count;
    return true;
}

namespace {
std::uint32_t Le32(const std::uint8_t* b, std::size_t o) {
    return static_cast<std::uint32_t>(b[o]) | (static_cast<std::uint32_t>(b[o + 1]) << 8) |
           (static_cast<std::uint32_t>(b[o + 2]) << 16) | (static_cast<std::uint32_t>(b[o + 3]) << 24);
}
std::uint16_t Le16(const std::uint8_t* b, std::size_t o) {
    return static_cast<std::uint16_t>(b[o] | (b[o + 1] << 8));
}
} // namespace

TriTree& TriTree::operator=(const TriTree& o) {
    if (this == &o) return *this;
    std::copy(o.boxMin, o.boxMin + 4, boxMin);
    std::copy(o.boxMax, o.boxMax + 4, boxMax);
    std::copy(o.spare, o.spare + 3, spare);
    surfaceUnion = o.surfaceUnion;
    depth = o.depth;
    ownNodes = o.ownNodes;
    ownTris = o.ownTris;
    ownVerts = o.ownVerts;
    if (o.nodes == o.ownNodes.data() && o.tris == o.ownTris.data() && o.verts == o.ownVerts.data()) {
        BindOwn();
    } else {
        nodes = o.nodes, tris = o.tris, verts = o.verts;
        nodeBytes = o.nodeBytes, triBytes = o.triBytes, vertBytes = o.vertBytes;
        ownAccel.reset();
        accel = o.accel;
    }
    return *this;
}

void TriTree::BindOwn() {
    nodes = ownNodes.data();
    tris = ownTris.data();
    verts = ownVerts.data();
    nodeBytes = static_cast<std::uint32_t>(ownNodes.size());
    triBytes = static_cast<std::uint32_t>(ownTris.size());
    vertBytes = static_cast<std::uint32_t>(ownVerts.size());
    ownAccel = std::make_shared<RayAccelSlot>();
    accel = ownAccel.get();
}

bool CheckTriTree(TriTree& t, std::string& fault) {
    t.depth = 0;
    if (t.nodeBytes % 8) {
        fault = "node block of " + std::to_string(t.nodeBytes) + " bytes is not a multiple of 8";
        return false;
    }
    if (t.triBytes % 8) {
        fault = "triangle block of " + std::to_string(t.triBytes) + " bytes is not a multiple of 8";
        return false;
    }
    if (t.vertBytes % 8) {
        fault = "vertex block of " + std::to_string(t.vertBytes) + " bytes is not a multiple of 8";
        return false;
    }
    const std::uint32_t count = t.NodeCount();
    if (count == 0) return true; // an empty tree
    const std::uint64_t entries = t.triBytes / 8, records = t.vertBytes / 8;
    std::vector<std::uint8_t> seen(count, 0);
    struct Item {
        std::uint32_t node, depth;
    };
    std::vector<Item> stack{{0, 1}};
    seen[0] = 1;
    while (!stack.empty()) {
        const Item it = stack.back();
        stack.pop_back();
        t.depth = std::max(t.depth, it.depth);
        const std::uint32_t w = t.NodeWord(it.node);
        if ((w & 3u) != kNodeLeaf) {
            for (std::uint16_t c : {t.Upper(it.node), t.Lower(it.node)}) {
                if (c == kNoChild) continue;
                if (c >= count) {
                    fault = "node " + std::to_string(it.node) + " names child " + std::to_string(c) + " of " +
                            std::to_string(count) + " nodes";
                    return false;
                }
                if (seen[c]) {
                    fault = "node " + std::to_string(c) + " is reached twice from the root";
                    return false;
                }
                seen[c] = 1;
                stack.push_back({c, it.depth + 1});
            }
            continue;
        }
        const std::uint64_t n = t.StripCount(it.node), first = t.StripFirst(it.node);
        if (n == 0) continue;
        if (first + n > entries) {
            fault = "leaf " + std::to_string(it.node) + " has a strip past the triangle block";
            return false;
        }
        const std::uint64_t base = t.EntryWord(static_cast<std::uint32_t>(first));
        if (base >= records) {
            fault = "leaf " + std::to_string(it.node) + " has a group base past the vertex block";
            return false;
        }
        for (std::uint64_t k = 0; k < n; ++k) {
            const std::uint32_t e = static_cast<std::uint32_t>(first + k);
            const int bytes = k >= 2 ? 4 : 1;
            for (int b = 0; b < bytes; ++b) {
                if (base + 1 + t.EntryByte(e, b) >= records) {
                    fault = "leaf " + std::to_string(it.node) + " has a " + (b ? "neighbour" : "vertex") +
                            " past the vertex block";
                    return false;
                }
            }
        }
    }
    return true;
}

bool ReadTriTree(ByteCursor& in, TriTree& t) {
    in.U32(t.spare[0]);
    for (float& f : t.boxMin) in.F32(f);
    for (float& f : t.boxMax) in.F32(f);
    in.U32(t.spare[1]);
    in.U32(t.spare[2]);
    in.U16(t.surfaceUnion);
    for (auto* block : {&t.ownNodes, &t.ownTris, &t.ownVerts}) {
        std::uint32_t size = 0;
        if (!in.U32(size)) return false;
        if (!in.Bytes(*block, size)) return false;
    }
    if (in.Failed()) return false;
    t.BindOwn();
    std::string fault;
    if (!CheckTriTree(t, fault)) return in.Fail(fault);
    return true;
}

MathLib::Matrix GroupMatrix(const TriTree& t, std::uint32_t base, const MathLib::Matrix& toFrame) {
    MathLib::Matrix g = gGridMat;
    g.row[3] = MathLib::Vec4f{static_cast<float>(t.VertCoord(base, 0)) * gGridVec.x,
                              static_cast<float>(t.VertCoord(base, 1)) * gGridVec.y,
                              static_cast<float>(t.VertCoord(base, 2)) * gGridVec.z, gGridVec.w};
    return MatMul(g, toFrame);
}

namespace {
// x·row0 + y·row1 + z·row2 + row3 on four lanes: per lane the same products
// and sums in the same order as XformPoint, so the results are identical.
V3 XformPoint4(const MathLib::Matrix& m, const MathLib::Vec4f& p) {
    __m128 r = _mm_mul_ps(_mm_set1_ps(p.x), m.row[0].m());
    r = _mm_add_ps(r, _mm_mul_ps(_mm_set1_ps(p.y), m.row[1].m()));
    r = _mm_add_ps(r, _mm_mul_ps(_mm_set1_ps(p.z), m.row[2].m()));
    r = _mm_add_ps(r, m.row[3].m());
    alignas(16) float o[4];
    _mm_store_ps(o, r);
    return {o[0], o[1], o[2]};
}
} // namespace

namespace {
// Steps 1 to 8 of the ray-triangle test on vertices already carried into
// world space. True on a hit, with u, v and the distance along dir.
inline bool RayTriangleSteps(V3 p0, V3 p1, V3 p2, V3 s, V3 dir, float length, float& u, float& v, float& dist) {
    const V3 e1 = p1 - p0, e2 = p2 - p0;
    const V3 pv = Cross(dir, e2);
    const float det = Dot(e1, pv);
    const float band = 1.1f - 1.0f;
    if (det < -1.0f) return false;
    if (std::fabs(det) <= band) return false;
    const V3 tv = s - p0;
    u = Dot(tv, pv) / det;
    if (u < 0.0f || u > 1.0f) return false;
    const V3 q = Cross(tv, e1);
    v = Dot(dir, q) / det;
    if (v < 0.0f) return false;
    if (u + v > 1.0f) return false;
    const float e2q = Dot(e2, q);
    if (e2q < -1.0f) return false;
    if (e2q > std::fabs(length * det)) return false;
    dist = e2q / det;
    return true;
}
} // namespace

void RunRayToTriangleTest(VU0RayToTriangleTestData& d) {
    d.resultFlag = MathLib::Vec4f{0, 0, 0, 0};
    const V3 p0 = XformPoint4(d.matrix, d.p0);
    const V3 p1 = XformPoint4(d.matrix, d.p1);
    const V3 p2 = XformPoint4(d.matrix, d.p2);
    const V3 s = P3(d.start), dir = P3(d.dir);
    float u, v, dist;
    if (!RayTriangleSteps(p0, p1, p2, s, dir, d.length.w, u, v, dist)) return;
    d.resultU = MathLib::Vec4f{u, 0, 0, 0};
    d.resultV = MathLib::Vec4f{v, 0, 0, 0};
    d.resultDistance = MathLib::Vec4f{dist, 0, 0, 0};
    d.resultNormal = W4(Normalised(Cross(p1 - p0, p2 - p0)), 0.0f);
    d.resultPoint = W4(s + dir * dist, 1.0f);
    d.resultFlag = MathLib::Vec4f{1.0f, 0, 0, 0};
}

namespace {
// One split or leaf node as the ray walk reads it.
struct WalkNode {
    float split;
    std::uint16_t up, lo;
    std::uint32_t kind;
};
// The ray walk over nodes given by nodeAt(index) -> WalkNode.
template <class NodeAt>
void WalkRayLeaves(const TriTree& t, NodeAt nodeAt, V3 s, V3 e, const float onPlane[3],
                   std::vector<std::uint32_t>& leaves, float overlap) {
    const V3 d = e - s;
    if (Dot(d, d) < 1e-7f) return;
    const float sv[3] = {s.x, s.y, s.z}, dv[3] = {d.x, d.y, d.z};
    float inv[3];
    for (int a = 0; a < 3; ++a) inv[a] = std::fabs(dv[a]) > 1e-6f ? 1.0f / dv[a] : 0.0f;
    struct Entry {
        float t0, t1;
        std::uint16_t node;
    };
    // Each visit replaces one entry by at most two, so depth + 1 entries
    // suffice; deep trees use a heap buffer.
    Entry local[64];
    thread_local std::vector<Entry> heap;
    Entry* stack = local;
    std::size_t cap = 64;
    if (t.depth + 2 > cap) {
        cap = t.depth + 2;
        heap.resize(cap);
        stack = heap.data();
    }
    std::size_t top = 0;
    stack[top++] = {0.0f, 1.0f, 0};
    const float eps = overlap < 0.0f ? gRCEps_btree : overlap;
    // The entry pushed last is always popped next: it stays in hand as the
    // current entry instead of going through the stack.
    Entry en = stack[--top];
    for (;;) {
        const WalkNode nd = nodeAt(en.node);
        const std::uint32_t kind = nd.kind;
        if (kind == kNodeLeaf) {
            leaves.push_back(en.node);
            if (top == 0) break;
            en = stack[--top];
            continue;
        }
        const int a = static_cast<int>(kind);
        const float sa = nd.split - sv[a];
        const float da = dv[a];
        const float alpha = en.t0 * da, beta = en.t1 * da;
        const std::uint16_t up = nd.up, lo = nd.lo;
        // The four cases of the segment part against the split, with the
        // child to visit first pushed last:
        //  upper side only: upper, then lower too when within w_a of the plane;
        //  crossing downward: upper [t0, ts + eps], then lower [ts - eps, t1];
        //  crossing upward: lower [t0, ts + eps], then upper [ts - eps, t1];
        //  lower side only: lower, then upper too when within w_a of the plane.
        // Chosen without branches: the case depends on the ray and is hard to
        // predict.
        const float w_a = onPlane[a];
        // (Comparisons as written, so that a NaN falls to the lower-side case;
        // bitwise operators so that every one is made and none branches.)
        const bool leA = sa <= alpha, leB = sa <= beta, gtA = sa > alpha, gtB = sa > beta;
        const bool upperOnly = leA & leB;
        const bool down = leA & gtB;
        const bool crossing = down | (gtA & leB);
        const bool nearUp = upperOnly | down;
        const bool nearPlane = (alpha < sa + w_a) | (beta < sa + w_a);
        const bool farPlane = (sa - w_a <= alpha) | (sa - w_a <= beta);
        const bool farWanted = crossing | (upperOnly & nearPlane) | (!upperOnly & farPlane);
        const float ts = sa * inv[a];
        const std::uint16_t pick = static_cast<std::uint16_t>((up ^ lo) & -static_cast<int>(nearUp));
        const std::uint16_t nearChild = static_cast<std::uint16_t>(lo ^ pick);
        const std::uint16_t farChild = static_cast<std::uint16_t>(up ^ pick);
        const float ends[2] = {en.t1, ts + eps}, starts[2] = {en.t0, ts - eps};
        const float nearEnd = ends[crossing];
        const float farStart = starts[crossing];
        if (top + 2 > cap) { // a tree deeper than recorded
            std::vector<Entry> grown(stack, stack + top);
            grown.resize(cap * 2);
            heap.swap(grown);
            stack = heap.data();
            cap *= 2;
        }
        stack[top] = {farStart, en.t1, farChild};
        top += static_cast<std::size_t>(farWanted && farChild != kNoChild);
        if (nearChild != kNoChild) {
            en = Entry{en.t0, nearEnd, nearChild};
        } else {
            if (top == 0) break;
            en = stack[--top];
        }
    }
}

// A tree's nodes decoded once for the ray walk: the split value as a float
// (the same conversion as SplitValue), kind and children side by side in
// two 64-bit words. A missing child is the entry one past the last node, a
// leaf-kinded stand-in that is never visited.
struct FlatNode {
    float split;
    std::uint32_t kind;
    std::uint32_t up, lo;
};
static_assert(sizeof(FlatNode) == 16);

// WalkRayLeaves on flat nodes, the same leaves in the same order. The ray's
// values for a node (split minus start, step, the step's inverse and the
// widening along the node's axis) are made for both children while the
// current node's case is worked out, and the case's comparisons stay as
// vector-register masks that pick the near child's values, its interval and
// its index bitwise. A visit then waits only on the interval's product,
// the comparisons and one select, not on the next node's loads and
// subtraction; a far child goes on the stack with its values made, so
// taking it back loads only its entry. The operations and their order are
// WalkRayLeaves' (the comparisons ordered, false on a NaN as written there).
void WalkFlatRayLeaves(const FlatNode* flat, std::uint32_t none, std::uint32_t depth, V3 s, V3 e,
                       const float onPlane[3], std::vector<std::uint32_t>& leaves, float overlap) {
    const V3 d = e - s;
    if (Dot(d, d) < 1e-7f) return;
    const float sv[3] = {s.x, s.y, s.z}, dv[3] = {d.x, d.y, d.z};
    // Per kind: start, step, the step's inverse and the widening; a leaf's
    // row is never used for a case.
    alignas(16) float ax[4][4] = {};
    for (int a = 0; a < 3; ++a) {
        ax[a][0] = sv[a];
        ax[a][1] = dv[a];
        ax[a][2] = std::fabs(dv[a]) > 1e-6f ? 1.0f / dv[a] : 0.0f;
        ax[a][3] = onPlane[a];
    }
    // A stacked entry holds the far child whole (its values, kind and
    // children beside its part of the segment), so taking it loads nothing
    // more.
    struct alignas(16) Entry {
        __m128 v;
        float t0, t1;
        std::uint32_t node, kind, up, lo;
    };
    // depth is the flat tree's own longest path, measured when it was made:
    // the stack never holds more entries than that.
    Entry local[64];
    thread_local std::vector<Entry> heap;
    Entry* stack = local;
    if (depth + 2 > 64) {
        if (heap.size() < depth + 2) heap.resize(depth + 2);
        stack = heap.data();
    }
    std::size_t top = 0;
    const __m128 eps = _mm_set_ss(overlap < 0.0f ? gRCEps_btree : overlap);
    // A node's ray values: {split - start, step, inverse, widening}.
    auto values = [&ax](const FlatNode& n) {
        const __m128 a = _mm_load_ps(ax[n.kind & 3u]);
        return _mm_move_ss(a, _mm_sub_ss(_mm_set_ss(n.split), a));
    };
    auto select = [](__m128 m, __m128 a, __m128 b) { return _mm_or_ps(_mm_and_ps(m, a), _mm_andnot_ps(m, b)); };
    // The current node: index, kind, children and ray values; its interval.
    std::uint32_t node = 0, kind = flat[0].kind, up = flat[0].up, lo = flat[0].lo;
    __m128 v = values(flat[0]);
    __m128 t0 = _mm_setzero_ps(), t1 = _mm_set_ss(1.0f);
    auto pop = [&]() {
        const Entry& en = stack[--top];
        node = en.node, kind = en.kind, up = en.up, lo = en.lo;
        v = en.v;
        t0 = _mm_set_ss(en.t0);
        t1 = _mm_set_ss(en.t1);
    };
    for (;;) {
        if (kind == kNodeLeaf) {
            leaves.push_back(node);
            if (top == 0) break;
            pop();
            continue;
        }
        const FlatNode &U = flat[up], &L = flat[lo];
        const __m128 vu = values(U), vl = values(L);
        const __m128 sa = v;
        const __m128 da = _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 1, 1));
        const __m128 inv = _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 2, 2, 2));
        const __m128 w = _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 3, 3, 3));
        const __m128 alpha = _mm_mul_ss(t0, da), beta = _mm_mul_ss(t1, da);
        const __m128 leA = _mm_cmple_ss(sa, alpha), leB = _mm_cmple_ss(sa, beta);
        const __m128 gtA = _mm_cmpgt_ss(sa, alpha), gtB = _mm_cmpgt_ss(sa, beta);
        const __m128 upperOnly = _mm_and_ps(leA, leB);
        const __m128 down = _mm_and_ps(leA, gtB);
        const __m128 crossing = _mm_or_ps(down, _mm_and_ps(gtA, leB));
        const __m128 nearUp = _mm_or_ps(upperOnly, down);
        const __m128 hi = _mm_add_ss(sa, w), low = _mm_sub_ss(sa, w);
        const __m128 nearPlane = _mm_or_ps(_mm_cmplt_ss(alpha, hi), _mm_cmplt_ss(beta, hi));
        const __m128 farPlane = _mm_or_ps(_mm_cmple_ss(low, alpha), _mm_cmple_ss(low, beta));
        const __m128 farWanted =
            _mm_or_ps(crossing, _mm_or_ps(_mm_and_ps(upperOnly, nearPlane), _mm_andnot_ps(upperOnly, farPlane)));
        const __m128 ts = _mm_mul_ss(sa, inv);
        const __m128 nearEnd = select(crossing, _mm_add_ss(ts, eps), t1);
        const __m128 farStart = select(crossing, _mm_sub_ss(ts, eps), t0);
        const __m128 pick = _mm_shuffle_ps(nearUp, nearUp, 0);
        const std::uint32_t m = 0u - static_cast<std::uint32_t>(_mm_movemask_ps(nearUp) & 1);
        const std::uint32_t nearChild = lo ^ ((lo ^ up) & m);
        const std::uint32_t farChild = up ^ ((lo ^ up) & m);
        stack[top] = {select(pick, vl, vu), _mm_cvtss_f32(farStart), _mm_cvtss_f32(t1), farChild,
                      U.kind ^ ((L.kind ^ U.kind) & m), U.up ^ ((L.up ^ U.up) & m), U.lo ^ ((L.lo ^ U.lo) & m)};
        top += static_cast<std::size_t>((_mm_movemask_ps(farWanted) & 1) && farChild != none);
        if (nearChild != none) {
            v = select(pick, vu, vl);
            kind = L.kind ^ ((L.kind ^ U.kind) & m);
            const std::uint32_t nu = L.up ^ ((L.up ^ U.up) & m), nl = L.lo ^ ((L.lo ^ U.lo) & m);
            up = nu, lo = nl;
            node = nearChild;
            t1 = nearEnd;
        } else {
            if (top == 0) break;
            pop();
        }
    }
}

// The flat nodes of a tree's ray data (with the missing-child index), or
// null when it has none for these blocks.
const FlatNode* FlatNodesOf(const TriTree& t, std::uint32_t& none, std::uint32_t& depth);
} // namespace

void CollectRayLeaves(const TriTree& t, V3 s, V3 e, const float onPlane[3], std::vector<std::uint32_t>& leaves,
                      float overlap) {
    if (t.NodeCount() == 0) return;
    std::uint32_t none = 0, depth = 0;
    if (const FlatNode* flat = FlatNodesOf(t, none, depth)) {
        WalkFlatRayLeaves(flat, none, depth, s, e, onPlane, leaves, overlap);
        return;
    }
    const std::uint8_t* nodes = t.nodes;
    WalkRayLeaves(
        t, [nodes](std::uint32_t i) {
            const std::uint8_t* nd = nodes + std::size_t(i) * 8;
            const std::uint32_t w = Le32(nd, 0);
            return WalkNode{static_cast<float>(static_cast<std::int32_t>(w) >> 3) * kSplitConversion, Le16(nd, 4),
                            Le16(nd, 6), w & 3u};
        },
        s, e, onPlane, leaves, overlap);
}

namespace {
struct Strip {
    std::uint32_t n = 0, first = 0, base = 0;
    std::uint16_t groupBits = 0;
};
Strip LeafStrip(const TriTree& t, std::uint32_t leaf) {
    Strip s;
    s.n = t.StripCount(leaf);
    s.first = t.StripFirst(leaf);
    if (s.n == 0) return s;
    s.base = t.EntryWord(s.first);
    s.groupBits = t.VertWord(s.base);
    return s;
}
// Walks the triangles of one leaf's strip in the frame toFrame leads to:
// visit(s, m, e, surf, a, b, c) for each tested triangle sharing a bit with
// lookFor, with m the strip's group matrix and a, b, c its corners in strip
// order. visit returns false to leave the rest of the strip.
template <class Visit>
void ForEachStripTriangle(const TriTree& t, std::uint32_t leaf, const MathLib::Matrix& toFrame, std::uint16_t lookFor,
                          Visit visit) {
    const Strip s = LeafStrip(t, leaf);
    if (s.n < 3 || !(s.groupBits & lookFor)) return;
    const MathLib::Matrix m = GroupMatrix(t, s.base, toFrame);
    for (std::uint32_t k = 2; k < s.n; ++k) {
        const std::uint32_t e = s.first + k;
        const std::uint16_t surf = t.Surface(e);
        if (!(surf & kSurfaceTested) || !(surf & lookFor)) continue;
        const V3 a = XformPoint(m, EntryVertexQ(t, s.base, t.EntryByte(e - 2, 0)));
        const V3 b = XformPoint(m, EntryVertexQ(t, s.base, t.EntryByte(e - 1, 0)));
        const V3 c = XformPoint(m, EntryVertexQ(t, s.base, t.EntryByte(e, 0)));
        if (!visit(s, m, e, surf, a, b, c)) return;
    }
}
// Sorts count leaves held at rec[1..count] (the buffer's 1-based records).
// A walk reaches each leaf once, so every order of equal keys is the same
// order; short runs (the usual few leaves) go by insertion.
void SortLeaves(std::uint32_t* rec, std::size_t count) {
    if (count > 24) {
        NodeHeapSort(rec, static_cast<unsigned>(count), [](std::uint32_t v) { return v; });
        return;
    }
    for (std::size_t i = 2; i <= count; ++i) {
        const std::uint32_t v = rec[i];
        std::size_t j = i;
        for (; j > 1 && rec[j - 1] > v; --j) rec[j] = rec[j - 1];
        rec[j] = v;
    }
}
// Node-buffer stand-in: slot 0 unused, at most 511 records, reused between casts.
struct LeafBuffer {
    std::uint32_t rec[512];
};
thread_local std::vector<std::uint32_t> tLeaves;
thread_local LeafBuffer tBuffer;
template <class Test> void ProcessInBatches(std::vector<std::uint32_t>& leaves, Test test) {
    // A short list (the usual few leaves) is sorted where it is; sorting
    // plain numbers gives one order however it is done.
    if (leaves.size() <= 24) {
        std::uint32_t* rec = leaves.data();
        for (std::size_t i = 1; i < leaves.size(); ++i) {
            const std::uint32_t v = rec[i];
            std::size_t j = i;
            for (; j > 0 && rec[j - 1] > v; --j) rec[j] = rec[j - 1];
            rec[j] = v;
        }
        if (!leaves.empty()) test(rec, leaves.size());
        return;
    }
    for (std::size_t at = 0; at < leaves.size(); at += 511) {
        const std::size_t n = std::min<std::size_t>(511, leaves.size() - at);
        std::copy(leaves.begin() + static_cast<std::ptrdiff_t>(at),
                  leaves.begin() + static_cast<std::ptrdiff_t>(at + n), tBuffer.rec + 1);
        SortLeaves(tBuffer.rec, n);
        test(tBuffer.rec + 1, n);
    }
}
} // namespace

namespace {
// The steps of four ray-triangle tests side by side, the edges e1 = p1 - p0
// and e2 = p2 - p0 made, p0 the first corners: bit i set when lane i hits,
// dist[i] then holding its distance. Lanes whose steps all fail before the
// second division stop there.
inline int RayLaneSteps(__m128 e1x, __m128 e1y, __m128 e1z, __m128 e2x, __m128 e2y, __m128 e2z, __m128 p0x,
                        __m128 p0y, __m128 p0z, __m128 sx, __m128 sy, __m128 sz, __m128 dx, __m128 dy, __m128 dz,
                        __m128 length, float dist[4]) {
    // pv = dir x e2
    const __m128 pvx = _mm_sub_ps(_mm_mul_ps(dy, e2z), _mm_mul_ps(dz, e2y));
    const __m128 pvy = _mm_sub_ps(_mm_mul_ps(dz, e2x), _mm_mul_ps(dx, e2z));
    const __m128 pvz = _mm_sub_ps(_mm_mul_ps(dx, e2y), _mm_mul_ps(dy, e2x));
    const __m128 det = _mm_add_ps(_mm_add_ps(_mm_mul_ps(e1x, pvx), _mm_mul_ps(e1y, pvy)), _mm_mul_ps(e1z, pvz));
    const __m128 sign = _mm_set1_ps(-0.0f);
    const __m128 one = _mm_set1_ps(1.0f), minusOne = _mm_set1_ps(-1.0f), zero = _mm_setzero_ps();
    __m128 reject = _mm_cmplt_ps(det, minusOne);
    reject = _mm_or_ps(reject, _mm_cmple_ps(_mm_andnot_ps(sign, det), _mm_set1_ps(1.1f - 1.0f)));
    // tv = s - p0
    const __m128 tx = _mm_sub_ps(sx, p0x), ty = _mm_sub_ps(sy, p0y), tz = _mm_sub_ps(sz, p0z);
    const __m128 u =
        _mm_div_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(tx, pvx), _mm_mul_ps(ty, pvy)), _mm_mul_ps(tz, pvz)), det);
    reject = _mm_or_ps(reject, _mm_or_ps(_mm_cmplt_ps(u, zero), _mm_cmpgt_ps(u, one)));
    if (_mm_movemask_ps(reject) == 0xF) return 0;
    // q = tv x e1
    const __m128 qx = _mm_sub_ps(_mm_mul_ps(ty, e1z), _mm_mul_ps(tz, e1y));
    const __m128 qy = _mm_sub_ps(_mm_mul_ps(tz, e1x), _mm_mul_ps(tx, e1z));
    const __m128 qz = _mm_sub_ps(_mm_mul_ps(tx, e1y), _mm_mul_ps(ty, e1x));
    const __m128 v =
        _mm_div_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(dx, qx), _mm_mul_ps(dy, qy)), _mm_mul_ps(dz, qz)), det);
    reject = _mm_or_ps(reject, _mm_cmplt_ps(v, zero));
    reject = _mm_or_ps(reject, _mm_cmpgt_ps(_mm_add_ps(u, v), one));
    const __m128 e2q = _mm_add_ps(_mm_add_ps(_mm_mul_ps(e2x, qx), _mm_mul_ps(e2y, qy)), _mm_mul_ps(e2z, qz));
    reject = _mm_or_ps(reject, _mm_cmplt_ps(e2q, minusOne));
    reject = _mm_or_ps(reject, _mm_cmpgt_ps(e2q, _mm_andnot_ps(sign, _mm_mul_ps(length, det))));
    const int hit = ~_mm_movemask_ps(reject) & 0xF;
    if (hit) _mm_storeu_ps(dist, _mm_div_ps(e2q, det));
    return hit;
}

// Four ray-triangle tests side by side, one per lane. Every lane runs the
// steps of RayTriangleSteps with the same single-precision operations in the
// same order (no fused operations), so each lane's outcome is exactly the
// scalar one; a lane fails where any step would have rejected it.
struct RayLanes {
    alignas(16) float p0[3][4], p1[3][4], p2[3][4];
    alignas(16) float dist[4];
    std::uint32_t leaf[4], entry[4], base[4];
    std::uint16_t surface[4];
    unsigned n = 0;

    // Bit i set when lane i hits; dist holds the distances.
    int Run(V3 s, V3 dir, float length) {
        for (unsigned i = n; i < 4; ++i)
            for (int c = 0; c < 3; ++c) p0[c][i] = p1[c][i] = p2[c][i] = 0.0f;
        const __m128 ax = _mm_load_ps(p0[0]), ay = _mm_load_ps(p0[1]), az = _mm_load_ps(p0[2]);
        const __m128 e1x = _mm_sub_ps(_mm_load_ps(p1[0]), ax), e1y = _mm_sub_ps(_mm_load_ps(p1[1]), ay),
                     e1z = _mm_sub_ps(_mm_load_ps(p1[2]), az);
        const __m128 e2x = _mm_sub_ps(_mm_load_ps(p2[0]), ax), e2y = _mm_sub_ps(_mm_load_ps(p2[1]), ay),
                     e2z = _mm_sub_ps(_mm_load_ps(p2[2]), az);
        const int hit = RayLaneSteps(e1x, e1y, e1z, e2x, e2y, e2z, ax, ay, az, _mm_set1_ps(s.x), _mm_set1_ps(s.y),
                                     _mm_set1_ps(s.z), _mm_set1_ps(dir.x), _mm_set1_ps(dir.y), _mm_set1_ps(dir.z),
                                     _mm_set1_ps(length), dist);
        return hit & static_cast<int>((1u << n) - 1u);
    }
    V3 P(const float (&p)[3][4], unsigned i) const { return {p[0][i], p[1][i], p[2][i]}; }
};
} // namespace

void RayTestLeaves(const TriTree& t, const MathLib::Matrix& l2w, const std::uint32_t* leaves, std::size_t count,
                   V3 start, V3 end, std::uint16_t mask, bool anyHit, std::vector<TriHit>& hits) {
    const V3 dv = end - start;
    const float len = Len(dv);
    if (len <= 0.0f) return;
    const V3 dir = dv * (1.0f / len);
    if (gVU0CodeMgr) gVU0CodeMgr->SetMicroCode(gVU0RayToTriangleTestMicrocodeID);
    if (anyHit && !hits.empty()) return;
    MathLib::Matrix m = MatMul(gGridMat, l2w);
    // The program's steps (RunRayToTriangleTest), four triangles at a time in
    // record and strip order. Each strip vertex is carried into world space
    // once, by the same products in the same order, and shared by the up to
    // three triangles that use it. Hits are reported in lane order, so the
    // list and its order are those of one test after another.
    RayLanes lanes;
    auto flush = [&]() {
        const int hit = lanes.n ? lanes.Run(start, dir, len) : 0;
        const unsigned n = lanes.n;
        lanes.n = 0;
        for (unsigned i = 0; i < n; ++i) {
            if (!(hit & (1 << i))) continue;
            const V3 p0 = lanes.P(lanes.p0, i), p1 = lanes.P(lanes.p1, i), p2 = lanes.P(lanes.p2, i);
            TriHit h;
            h.point = start + dir * lanes.dist[i];
            h.normal = Normalised(Cross(p1 - p0, p2 - p0));
            h.distance = lanes.dist[i];
            h.triId = t.TriId(lanes.entry[i]);
            h.surface = lanes.surface[i];
            h.leaf = lanes.leaf[i];
            h.groupBase = lanes.base[i];
            h.entry = lanes.entry[i];
            hits.push_back(h);
            if (anyHit) return true;
        }
        return false;
    };
    for (std::size_t r = 0; r < count; ++r) {
        const std::uint32_t leaf = leaves[r];
        const Strip s = LeafStrip(t, leaf);
        if (s.n < 3 || !(s.groupBits & mask)) continue;
        // GroupMatrix(t, s.base, l2w): rows 0-2 are the same for every group;
        // only the origin row is made per strip, by the same products.
        const float* c0 = &l2w.row[0].x;
        const float* c1 = &l2w.row[1].x;
        const float* c2 = &l2w.row[2].x;
        const float* c3 = &l2w.row[3].x;
        const float o[4] = {static_cast<float>(t.VertCoord(s.base, 0)) * gGridVec.x,
                            static_cast<float>(t.VertCoord(s.base, 1)) * gGridVec.y,
                            static_cast<float>(t.VertCoord(s.base, 2)) * gGridVec.z, gGridVec.w};
        float row3[4];
        for (int j = 0; j < 4; ++j) row3[j] = o[0] * c0[j] + o[1] * c1[j] + o[2] * c2[j] + o[3] * c3[j];
        m.row[3] = MathLib::Vec4f{row3[0], row3[1], row3[2], row3[3]};
        V3 world[3];
        std::uint32_t tag[3] = {~0u, ~0u, ~0u};
        auto vertex = [&](std::uint32_t e) -> V3 {
            const std::uint32_t slot = e % 3u;
            if (tag[slot] != e) {
                const V3 q = EntryVertexQ(t, s.base, t.EntryByte(e, 0));
                world[slot] = XformPoint4(m, MathLib::Vec4f{q.x, q.y, q.z, 1.0f});
                tag[slot] = e;
            }
            return world[slot];
        };
        for (std::uint32_t k = 2; k < s.n; ++k) {
            const std::uint32_t e = s.first + k;
            const std::uint16_t surf = t.Surface(e);
            if (!(surf & kSurfaceTested) || !(surf & mask)) continue;
            const V3 a = vertex(e - 2), b = vertex(e - 1), c = vertex(e);
            const V3 p1 = (surf & kSurfaceReversed) ? b : a;
            const V3 p2 = (surf & kSurfaceReversed) ? a : b;
            const unsigned i = lanes.n++;
            lanes.p0[0][i] = c.x, lanes.p0[1][i] = c.y, lanes.p0[2][i] = c.z;
            lanes.p1[0][i] = p1.x, lanes.p1[1][i] = p1.y, lanes.p1[2][i] = p1.z;
            lanes.p2[0][i] = p2.x, lanes.p2[1][i] = p2.y, lanes.p2[2][i] = p2.z;
            lanes.leaf[i] = leaf;
            lanes.entry[i] = e;
            lanes.base[i] = s.base;
            lanes.surface[i] = surf;
            if (lanes.n == 4 && flush()) return;
        }
    }
    flush();
}

// Ray data of one tree in one world frame. Each leaf's tested triangles sit
// in blocks of four lanes, in strip order: the strip's third vertex p0 and
// the edges p1 - p0 and p2 - p0, all in world space, made by the very
// operations RayTestLeaves uses (the same vertex products, then the same
// subtractions), so a test on them gives the same bits.
struct RayAccel {
    struct Block {
        alignas(16) float p0[3][4], e1[3][4], e2[3][4];
        alignas(16) std::uint32_t surface[4]; // 0 in an unused lane
        std::uint32_t entry[4];
    };
    struct Leaf {
        std::uint32_t firstBlock = 0, blocks = 0, base = 0;
        std::uint16_t groupBits = 0;
    };
    // What the data was made from.
    const std::uint8_t *nodes = nullptr, *tris = nullptr, *verts = nullptr;
    std::uint32_t nodeBytes = 0, triBytes = 0, vertBytes = 0;
    MathLib::Matrix l2w, grid;
    MathLib::Vec4f gridVec;
    // Casts seen with this key; the data is made once they pay for it.
    std::uint32_t casts = 0;
    bool built = false;
    std::vector<Leaf> leaves; // by node index
    std::vector<Block> blocks;
    std::vector<FlatNode> flat; // by node index; made with the blocks
    std::uint32_t flatDepth = 0; // longest path from the root, in nodes

    bool SameBlocks(const TriTree& t) const {
        return nodes == t.nodes && tris == t.tris && verts == t.verts && nodeBytes == t.nodeBytes &&
               triBytes == t.triBytes && vertBytes == t.vertBytes;
    }
    bool Matches(const TriTree& t, const MathLib::Matrix& m) const {
        return SameBlocks(t) && std::memcmp(&l2w, &m, sizeof m) == 0 &&
               std::memcmp(&grid, &gGridMat, sizeof grid) == 0 && std::memcmp(&gridVec, &gGridVec, sizeof gridVec) == 0;
    }
    void Build(const TriTree& t);
};

RayAccelSlot::RayAccelSlot() = default;
RayAccelSlot::~RayAccelSlot() = default;

namespace {
const FlatNode* FlatNodesOf(const TriTree& t, std::uint32_t& none, std::uint32_t& depth) {
    if (!t.accel || !t.accel->accel) return nullptr;
    const RayAccel& a = *t.accel->accel;
    if (a.flat.empty() || !a.SameBlocks(t)) return nullptr;
    none = static_cast<std::uint32_t>(a.flat.size() - 1);
    depth = a.flatDepth;
    return a.flat.data();
}
} // namespace

void RayAccel::Build(const TriTree& t) {
    const std::uint32_t count = t.NodeCount();
    leaves.assign(count, Leaf{});
    blocks.clear();
    MathLib::Matrix m = MatMul(gGridMat, l2w);
    const float* c0 = &l2w.row[0].x;
    const float* c1 = &l2w.row[1].x;
    const float* c2 = &l2w.row[2].x;
    const float* c3 = &l2w.row[3].x;
    // The leaves reached from the root (a heap block rounded up may hold
    // bytes past the checked nodes), in node order.
    std::vector<std::uint8_t> reached(count, 0);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> stack; // node, depth
    std::uint32_t deepest = 0;
    if (count) stack.push_back({0, 1}), reached[0] = 1;
    while (!stack.empty()) {
        const auto [n, depth] = stack.back();
        stack.pop_back();
        deepest = std::max(deepest, depth);
        if ((t.NodeWord(n) & 3u) == kNodeLeaf) continue;
        for (const std::uint16_t c : {t.Upper(n), t.Lower(n)})
            if (c != kNoChild && c < count && !reached[c]) reached[c] = 1, stack.push_back({c, depth + 1});
    }
    const std::uint64_t entries = t.triBytes / 8, records = t.vertBytes / 8;
    for (std::uint32_t leaf = 0; leaf < count; ++leaf) {
        if (!reached[leaf] || (t.NodeWord(leaf) & 3u) != kNodeLeaf) continue;
        if (t.StripCount(leaf) < 3 || std::uint64_t(t.StripFirst(leaf)) + t.StripCount(leaf) > entries) continue;
        if (t.EntryWord(t.StripFirst(leaf)) >= records) continue;
        const Strip s = LeafStrip(t, leaf);
        Leaf& L = leaves[leaf];
        L.firstBlock = static_cast<std::uint32_t>(blocks.size());
        L.base = s.base;
        L.groupBits = s.groupBits;
        const float o[4] = {static_cast<float>(t.VertCoord(s.base, 0)) * gGridVec.x,
                            static_cast<float>(t.VertCoord(s.base, 1)) * gGridVec.y,
                            static_cast<float>(t.VertCoord(s.base, 2)) * gGridVec.z, gGridVec.w};
        float row3[4];
        for (int j = 0; j < 4; ++j) row3[j] = o[0] * c0[j] + o[1] * c1[j] + o[2] * c2[j] + o[3] * c3[j];
        m.row[3] = MathLib::Vec4f{row3[0], row3[1], row3[2], row3[3]};
        auto vertex = [&](std::uint32_t e) {
            if (s.base + 1u + t.EntryByte(e, 0) >= records) return V3{};
            const V3 q = EntryVertexQ(t, s.base, t.EntryByte(e, 0));
            return XformPoint4(m, MathLib::Vec4f{q.x, q.y, q.z, 1.0f});
        };
        unsigned lane = 4;
        for (std::uint32_t k = 2; k < s.n; ++k) {
            const std::uint32_t e = s.first + k;
            const std::uint16_t surf = t.Surface(e);
            if (!(surf & kSurfaceTested)) continue;
            const V3 a = vertex(e - 2), b = vertex(e - 1), c = vertex(e);
            const V3 p1 = (surf & kSurfaceReversed) ? b : a;
            const V3 p2 = (surf & kSurfaceReversed) ? a : b;
            const V3 e1 = p1 - c, e2 = p2 - c;
            if (lane == 4) {
                blocks.emplace_back();
                Block& nb = blocks.back();
                std::memset(&nb, 0, sizeof nb);
                ++L.blocks;
                lane = 0;
            }
            Block& B = blocks.back();
            B.p0[0][lane] = c.x, B.p0[1][lane] = c.y, B.p0[2][lane] = c.z;
            B.e1[0][lane] = e1.x, B.e1[1][lane] = e1.y, B.e1[2][lane] = e1.z;
            B.e2[0][lane] = e2.x, B.e2[1][lane] = e2.y, B.e2[2][lane] = e2.z;
            B.surface[lane] = surf;
            B.entry[lane] = e;
            ++lane;
        }
    }
    if (flat.empty()) {
        flat.resize(std::size_t(count) + 1);
        auto child = [count](std::uint16_t c) { return c == kNoChild || c >= count ? count : std::uint32_t(c); };
        for (std::uint32_t i = 0; i < count; ++i)
            flat[i] = FlatNode{t.SplitValue(i), t.NodeWord(i) & 3u, child(t.Upper(i)), child(t.Lower(i))};
        flat[count] = FlatNode{0.0f, kNodeLeaf, count, count};
        flatDepth = deepest;
    }
    built = true;
}

namespace {
// The tree's ray data for the frame l2w, or null while a plain strip test
// is cheaper: the data is made once as many casts have used this frame as
// its making costs (about one cast per 128 strip entries).
const RayAccel* RayAccelFor(const TriTree& t, const MathLib::Matrix& l2w) {
    if (!t.accel) return nullptr;
    std::unique_ptr<RayAccel>& a = t.accel->accel;
    if (!a || !a->Matches(t, l2w)) {
        if (!a) a = std::make_unique<RayAccel>();
        RayAccel& r = *a;
        if (!r.SameBlocks(t)) r.flat.clear();
        r.nodes = t.nodes, r.tris = t.tris, r.verts = t.verts;
        r.nodeBytes = t.nodeBytes, r.triBytes = t.triBytes, r.vertBytes = t.vertBytes;
        r.l2w = l2w;
        r.grid = gGridMat;
        r.gridVec = gGridVec;
        r.casts = 0;
        r.built = false;
        r.leaves.clear();
        r.blocks.clear();
    }
    RayAccel& r = *a;
    if (r.built) return &r;
    if (++r.casts < 2u + t.triBytes / 8u / 128u) return nullptr;
    r.Build(t);
    return &r;
}

// The four lanes of one block against a ray: RayLaneSteps on the block's kept
// edges and first corners.
inline int RunBlock(const RayAccel::Block& b, __m128 sx, __m128 sy, __m128 sz, __m128 dx, __m128 dy, __m128 dz,
                    __m128 length, float dist[4]) {
    return RayLaneSteps(_mm_load_ps(b.e1[0]), _mm_load_ps(b.e1[1]), _mm_load_ps(b.e1[2]), _mm_load_ps(b.e2[0]),
                        _mm_load_ps(b.e2[1]), _mm_load_ps(b.e2[2]), _mm_load_ps(b.p0[0]), _mm_load_ps(b.p0[1]),
                        _mm_load_ps(b.p0[2]), sx, sy, sz, dx, dy, dz, length, dist);
}

// RayTestLeaves on a tree's ray data: the same triangles in the same order,
// the same hits bit for bit.
void RayTestAccel(const TriTree& t, const RayAccel& acc, const std::uint32_t* leaves, std::size_t count, V3 start,
                  V3 end, std::uint16_t mask, bool anyHit, std::vector<TriHit>& hits) {
    const V3 dv = end - start;
    const float len = Len(dv);
    if (len <= 0.0f) return;
    const V3 dir = dv * (1.0f / len);
    if (gVU0CodeMgr) gVU0CodeMgr->SetMicroCode(gVU0RayToTriangleTestMicrocodeID);
    if (anyHit && !hits.empty()) return;
    const __m128 sx = _mm_set1_ps(start.x), sy = _mm_set1_ps(start.y), sz = _mm_set1_ps(start.z);
    const __m128 dx = _mm_set1_ps(dir.x), dy = _mm_set1_ps(dir.y), dz = _mm_set1_ps(dir.z);
    const __m128 length = _mm_set1_ps(len);
    const __m128i maskv = _mm_set1_epi32(mask);
    for (std::size_t r = 0; r < count; ++r) {
        const std::uint32_t leaf = leaves[r];
        if (leaf >= acc.leaves.size()) continue;
        const RayAccel::Leaf& L = acc.leaves[leaf];
        if (!L.blocks || !(L.groupBits & mask)) continue;
        const RayAccel::Block* b = acc.blocks.data() + L.firstBlock;
        for (std::uint32_t k = 0; k < L.blocks; ++k, ++b) {
            float dist[4];
            int hit = RunBlock(*b, sx, sy, sz, dx, dy, dz, length, dist);
            if (!hit) continue;
            const __m128i on = _mm_and_si128(_mm_load_si128(reinterpret_cast<const __m128i*>(b->surface)), maskv);
            hit &= ~_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(on, _mm_setzero_si128())));
            for (unsigned i = 0; i < 4; ++i) {
                if (!(hit & (1 << i))) continue;
                const V3 e1{b->e1[0][i], b->e1[1][i], b->e1[2][i]}, e2{b->e2[0][i], b->e2[1][i], b->e2[2][i]};
                TriHit h;
                h.point = start + dir * dist[i];
                h.normal = Normalised(Cross(e1, e2));
                h.distance = dist[i];
                h.triId = t.TriId(b->entry[i]);
                h.surface = static_cast<std::uint16_t>(b->surface[i]);
                h.leaf = leaf;
                h.groupBase = L.base;
                h.entry = b->entry[i];
                hits.push_back(h);
                if (anyHit) return;
            }
        }
    }
}
} // namespace

namespace {
// Widening of the one-sided split cases for a sphere of radius r (world
// units) in a frame reached by worldToLocal: its exact reach along each axis.
void Widen(const MathLib::Matrix& w2l, float r, float base, float out[3]) {
    for (int a = 0; a < 3; ++a) out[a] = r * ColumnLength(w2l, a) + base;
}
} // namespace

void RayCastTriTree(const TriTree& t, const MathLib::Matrix& l2w, const MathLib::Matrix& w2l, V3 start, V3 end,
                    std::uint16_t mask, bool anyHit, std::vector<TriHit>& hits) {
    if (!(mask & t.surfaceUnion)) return;
    if (anyHit && !hits.empty()) return;
    std::vector<std::uint32_t>& leaves = tLeaves;
    leaves.clear();
    const float on[3] = {gRT_OnPlaneT_btree, gRT_OnPlaneT_btree, gRT_OnPlaneT_btree};
    CollectRayLeaves(t, XformPoint(w2l, start), XformPoint(w2l, end), on, leaves);
    // Records are tested in batches of 511, each sorted by leaf.
    const RayAccel* acc = RayAccelFor(t, l2w);
    if (acc && !anyHit && leaves.size() <= 511) {
        // One batch: its hits are those of the leaves in ascending order.
        // The leaves are tested in walk order instead and the few hits put
        // in leaf order after (each leaf is reached once, so its hits stay
        // together and in strip order): the same hits in the same order,
        // without sorting the leaves.
        const std::size_t from = hits.size();
        if (!leaves.empty()) RayTestAccel(t, *acc, leaves.data(), leaves.size(), start, end, mask, false, hits);
        for (std::size_t i = from + 1; i < hits.size(); ++i) {
            if (!(hits[i].leaf < hits[i - 1].leaf)) continue;
            const TriHit h = hits[i];
            std::size_t j = i;
            for (; j > from && hits[j - 1].leaf > h.leaf; --j) hits[j] = hits[j - 1];
            hits[j] = h;
        }
        return;
    }
    ProcessInBatches(leaves, [&](const std::uint32_t* rec, std::size_t n) {
        if (acc)
            RayTestAccel(t, *acc, rec, n, start, end, mask, anyHit, hits);
        else
            RayTestLeaves(t, l2w, rec, n, start, end, mask, anyHit, hits);
    });
}

namespace {
bool VertexFeature(V3 v, V3 s, V3 dir, float len, float r, TriHit& h) {
    const V3 w = v - s;
    const float w2 = Dot(w, w), r2 = r * r;
    if (w2 < r2) return false;
    const float tc = Dot(w, dir);
    if (tc < 0.0f && w2 > r2) return false;
    const float m2 = w2 - tc * tc;
    if (m2 > r2) return false;
    const float q = std::sqrt(r2 - m2);
    const float t = w2 == r2 ? tc + q : tc - q;
    if (t > len) return false;
    h.point = s + dir * t;
    h.normal = Normalised(h.point - v);
    h.distance = t;
    return true;
}
bool EdgeFeature(V3 v0, V3 v1, V3 s, V3 dir, float len, float r, TriHit& h) {
    const V3 e = v1 - v0;
    const float l = Len(e);
    const V3 u = Normalised(e);
    const V3 m = Cross(dir, u);
    const float mm = Dot(m, m);
    if (mm <= 1e-8f) return false;
    const float ml = std::sqrt(mm);
    const V3 mh = m * (1.0f / ml);
    const V3 sv = s - v0;
    const float d = std::fabs(Dot(sv, mh));
    if (d > r) return false;
    const float tc = -Dot(Cross(sv, u), mh) / ml;
    const V3 w = Normalised(Cross(mh, u));
    const float t = tc - std::sqrt(r * r - d * d) / std::fabs(Dot(dir, w));
    if (!(t >= 0.0f) || t > len) return false;
    const V3 p = s + dir * t;
    const float sp = Dot(p - v0, u);
    if (sp < 0.0f || !(l > 0.0f) || sp / l > 1.0f) return false;
    h.point = p;
    h.normal = Normalised(p - (v0 + u * sp));
    h.distance = t;
    return true;
}
bool FaceFeature(V3 p0, V3 p1, V3 p2, V3 s, V3 dir, float len, float r, TriHit& h) {
    const V3 n = Normalised(Cross(p1 - p0, p2 - p0));
    const V3 e1 = p1 - p0, e2 = p2 - p0;
    const V3 tv = s - (p0 + n * r);
    const V3 pv = Cross(dir, e2);
    const float det = Dot(e1, pv);
    if (det < 0.0f) return false;
    const float a = Dot(tv, pv);
    if (a < 0.0f || a > det) return false;
    const V3 q = Cross(tv, e1);
    const float b = Dot(dir, q);
    if (b < 0.0f || a + b > det) return false;
    const float c = Dot(e2, q);
    if (c < 0.0f) return false;
    if (det < gRayCastEspilon) return false;
    if (c > len * det) return false;
    const float t = c / det;
    h.point = s + dir * t;
    h.normal = n;
    h.distance = t;
    return true;
}
} // namespace

void SweptTestLeaves(const TriTree& t, const MathLib::Matrix& l2w, const std::uint32_t* leaves, std::size_t count,
                     V3 start, V3 end, float r, std::uint16_t mask, bool anyHit, std::vector<TriHit>& hits) {
    const V3 dv = end - start;
    const float len = Len(dv);
    if (len <= 0.0f) return;
    const V3 dir = dv * (1.0f / len);
    for (std::size_t rec = 0; rec < count; ++rec) {
        if (anyHit && !hits.empty()) return;
        const std::uint32_t leaf = leaves[rec];
        ForEachStripTriangle(
            t, leaf, l2w, mask,
            [&](const Strip& s, const MathLib::Matrix&, std::uint32_t e, std::uint16_t surf, V3 a, V3 b, V3 c) {
                auto add = [&](TriHit h) {
                    h.triId = t.TriId(e);
                    h.surface = surf;
                    h.leaf = leaf;
                    h.groupBase = s.base;
                    h.entry = e;
                    hits.push_back(h);
                };
                TriHit h;
                const std::pair<V3, bool> verts[3] = {{a, (surf & (kEdgeAB | kEdgeCA)) != 0},
                                                      {b, (surf & (kEdgeAB | kEdgeBC)) != 0},
                                                      {c, (surf & (kEdgeBC | kEdgeCA)) != 0}};
                for (const auto& v : verts)
                    if (v.second && VertexFeature(v.first, start, dir, len, r, h)) add(h);
                if (EdgeFeature(a, b, start, dir, len, r, h)) add(h);
                if (EdgeFeature(b, c, start, dir, len, r, h)) add(h);
                if (EdgeFeature(c, a, start, dir, len, r, h)) add(h);
                const bool rev = (surf & kSurfaceReversed) != 0;
                if (FaceFeature(rev ? c : a, b, rev ? a : c, start, dir, len, r, h)) {
                    add(h);
                    if (anyHit) return false;
                }
                return true;
            });
    }
}

void SweptCastTriTree(const TriTree& t, const MathLib::Matrix& l2w, const MathLib::Matrix& w2l, V3 start, V3 end,
                      float radius, std::uint16_t mask, bool anyHit, std::vector<TriHit>& hits) {
    if (!(mask & t.surfaceUnion)) return;
    std::vector<std::uint32_t>& leaves = tLeaves;
    leaves.clear();
    float on[3];
    Widen(w2l, radius, static_cast<float>(gRT_OnPlaneT), on);
    CollectRayLeaves(t, XformPoint(w2l, start), XformPoint(w2l, end), on, leaves);
    ProcessInBatches(leaves, [&](const std::uint32_t* rec, std::size_t n) {
        SweptTestLeaves(t, l2w, rec, n, start, end, radius, mask, anyHit, hits);
    });
}

const TriHit* NearestHit(const std::vector<TriHit>& hits) {
    const TriHit* best = nullptr;
    for (const TriHit& h : hits)
        if (!best || h.distance < best->distance) best = &h;
    return best;
}

void SphereTestLeaf(const TriTree& t, std::uint32_t leaf, const MathLib::Matrix& treeToS,
                    const MathLib::Matrix& sToWorld, V3 c, float r, V3 prev, std::uint16_t lookFor,
                    std::vector<TriContact>& out) {
    const float R = r + gEpsilon_btree;
    const V3 cw = XformPoint(sToWorld, c);
    ForEachStripTriangle(
        t, leaf, treeToS, lookFor,
        [&](const Strip& s, const MathLib::Matrix& m, std::uint32_t e, std::uint16_t surf, V3 A, V3 B, V3 C) {
            const bool rev = (surf & kSurfaceReversed) != 0;
            const V3 P0 = rev ? C : A, P2 = rev ? A : C;
            const V3 N = Cross(B - P0, P2 - B);
            const float d = Dot(N, c - A);
            if (!(d * d < R * R * Dot(N, N))) return true;
            // Edges directed along the triangle order, with their base points.
            const V3 edges[3] = {rev ? A - B : B - A, rev ? B - C : C - B, rev ? C - A : A - C};
            const V3 bases[3] = {A, B, C};
            const V3 ends[3][2] = {{A, B}, {B, C}, {C, A}};
            int edge = -1;
            for (int i = 0; i < 3; ++i)
                if (Dot(Cross(N, edges[i]), c - bases[i]) < 0.0f) {
                    edge = i;
                    break;
                }
            TriContact ct;
            bool hit = false;
            if (edge >= 0) {
                if (!(surf & (1u << edge))) return true;
                const V3 D = XformPoint(m, EntryVertexQ(t, s.base, t.EntryByte(e, 1 + edge)));
                const V3 np = Cross(edges[edge], bases[edge] - D);
                if (Dot(Cross(np, edges[edge]), c - bases[edge]) < 0.0f) return true;
                // Nearest point of the segment to the centre.
                const V3 from = ends[edge][1], to = ends[edge][0];
                const V3 u = Normalised(to - from);
                const float q = std::clamp(Dot(u, c - from), 0.0f, Len(to - from));
                const V3 Q = from + u * q;
                const V3 qw = XformPoint(sToWorld, Q);
                const V3 v = cw - qw;
                const float lv = Len(v);
                if (lv > R) return true;
                const V3 n = Normalised(v);
                ct.depth = r - lv;
                ct.triPoint = qw;
                ct.triNormal = n;
                ct.spherePoint = cw - n * r;
                ct.sphereNormal = n * -1.0f;
                hit = true;
            } else {
                if (d < 0.0f && !(Dot(N, prev - A) > 0.0f)) return true;
                const V3 nw = XformDir(sToWorld, N);
                const float ln = Len(nw);
                const V3 n = Normalised(nw);
                const float delta = ln > 0.0f ? d / ln : 0.0f;
                ct.depth = r - delta;
                ct.triPoint = cw - n * delta;
                ct.triNormal = n;
                ct.spherePoint = cw - n * r;
                ct.sphereNormal = n * -1.0f;
                hit = true;
            }
            if (!hit) return true;
            ct.triId = t.TriId(e);
            ct.surface = surf;
            ct.leaf = leaf;
            out.push_back(ct);
            return true;
        });
}

void CollectCapsuleLeaves(const TriTree& t, V3 a, V3 b, const float margin[3], std::vector<std::uint32_t>& leaves) {
    CollectRayLeaves(t, a, b, margin, leaves, 0.00001f);
}

void ClosestSegmentPoints(V3 p0, V3 p1, V3 q0, V3 q1, V3& outP, V3& outQ);

void CapsuleTestLeaf(const TriTree& t, std::uint32_t leaf, const MathLib::Matrix& treeToCap,
                     const MathLib::Matrix& capToWorld, V3 A, V3 B, float r, std::uint16_t lookFor,
                     std::vector<TriContact>& out) {
    ForEachStripTriangle(
        t, leaf, treeToCap, lookFor,
        [&](const Strip&, const MathLib::Matrix&, std::uint32_t e, std::uint16_t surf, V3 v0, V3 v1, V3 v2) {
            V3 n = Normalised(Cross(v1 - v0, v2 - v0));
            const V3 m0 = Cross(n, v1 - v0), m1 = Cross(n, v2 - v1), m2 = Cross(n, v0 - v2);
            if (surf & kSurfaceReversed) n = n * -1.0f;
            const float dA = Dot(n, A - v0), dB = Dot(n, B - v0);
            const unsigned cls =
                (dA - r < 0 ? 1u : 0u) | (dA + r < 0 ? 2u : 0u) | (dB - r < 0 ? 4u : 0u) | (dB + r < 0 ? 8u : 0u);
            if (cls == 0 || cls == 15) return true;
            const V3 nw = Normalised(XformDir(capToWorld, n));
            auto add = [&](V3 capPoint, V3 triPoint, V3 normal, float depth) {
                TriContact c;
                c.spherePoint = capPoint;
                c.sphereNormal = normal * -1.0f;
                c.triPoint = triPoint;
                c.triNormal = normal;
                c.depth = depth;
                c.triId = t.TriId(e);
                c.surface = surf;
                c.leaf = leaf;
                out.push_back(c);
            };
            auto face = [&](V3 p, float d) {
                if (!(d - r < 0) || !(d >= 0)) return;
                if (Dot(p - v0, m0) < 0 || Dot(p - v1, m1) < 0 || Dot(p - v0, m2) < 0) return;
                const V3 pw = XformPoint(capToWorld, p) - nw * r;
                add(pw, pw, nw, r - d);
            };
            face(A, dA);
            face(B, dB);
            const V3 ends[3][2] = {{v0, v1}, {v1, v2}, {v2, v0}};
            for (int i = 0; i < 3; ++i) {
                if (!(surf & (1u << i))) continue;
                V3 c1, c2;
                ClosestSegmentPoints(A, B, ends[i][0], ends[i][1], c1, c2);
                const float dist = Len(c1 - c2);
                if (!(dist <= r)) continue;
                const V3 nl = dist > 0 ? (c1 - c2) * (1.0f / dist) : V3{};
                const V3 nwe = XformDir(capToWorld, nl);
                add(XformPoint(capToWorld, c1 - nl * r), XformPoint(capToWorld, c2), nwe, r - dist);
            }
            return true;
        });
}

void CollectSphereLeaves(const TriTree& t, const V3* centres, const float* radii, std::uint16_t present, unsigned n,
                         V3 ec, float er, const float k[3], std::vector<LeafMask>& out) {
    if (t.NodeCount() == 0 || !present) return;
    struct Entry {
        std::uint16_t node, mask;
    };
    std::vector<Entry> stack;
    stack.reserve(t.depth + 2);
    stack.push_back({0, present});
    while (!stack.empty()) {
        Entry en = stack.back();
        stack.pop_back();
        for (;;) {
            const std::uint32_t kind = t.NodeWord(en.node) & 3u;
            if (kind == kNodeLeaf) {
                out.push_back({en.node, en.mask});
                break;
            }
            const int a = static_cast<int>(kind);
            const float p = t.SplitValue(en.node);
            const std::uint16_t up = t.Upper(en.node), lo = t.Lower(en.node);
            if (n >= 2) {
                const float ca = Axis(ec, a), rk = er * k[a];
                if (ca < p - rk) {
                    if (lo == kNoChild) break;
                    en.node = lo;
                    continue;
                }
                if (p + rk < ca) {
                    if (up == kNoChild) break;
                    en.node = up;
                    continue;
                }
            }
            std::uint16_t lower = 0, upper = 0;
            for (unsigned i = 0; i < 16; ++i) {
                if (!(en.mask & (1u << i))) continue;
                const float rr = radii[i] * k[a];
                const float ca = Axis(centres[i], a);
                if (ca <= p - rr)
                    lower = static_cast<std::uint16_t>(lower | (1u << i));
                else if (ca >= p + rr)
                    upper = static_cast<std::uint16_t>(upper | (1u << i));
                else {
                    lower = static_cast<std::uint16_t>(lower | (1u << i));
                    upper = static_cast<std::uint16_t>(upper | (1u << i));
                }
            }
            if (upper && up != kNoChild) stack.push_back({up, upper});
            if (lower && lo != kNoChild) stack.push_back({lo, lower});
            break;
        }
    }
}

} // namespace Collision
