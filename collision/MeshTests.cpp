// Collision meshes in the pass: sphere trees and rays against the parts and
// triangles of a mesh instance. Swept spheres pass through meshes.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "collision/BCMesh.h"
#include "collision/Collision.h"
#include "collision/NodeHeapSort.h"
#include "collision/ShapeMath.h"

namespace Collision {

namespace {

// Static parts all report this one part index, so a contact does not tell which static part was
// hit. Moving parts report their place in mesh->moving.
constexpr std::uint16_t kStaticPart = 0xFF;

// An oriented box carried through a transform: the centre moved, the axes
// turned and normalised, the half extents scaled by the axes' lengths.
MathLib::OBBox Carry(const MathLib::OBBox& b, const MathLib::Matrix& m) {
    // With a transform that doubles lengths, a unit axis comes out 2 long, so a half extent of 3
    // becomes 6 and the axis is stored at length 1 again.
    MathLib::OBBox o = b;
    o.centre = W4(XformPoint(m, P3(b.centre)), 1.0f);
    float ext[3] = {b.extents.x, b.extents.y, b.extents.z};
    for (int k = 0; k < 3; ++k) {
        const V3 a = XformDir(m, P3(b.axis[k]));
        const float l = Len(a);
        o.axis[k] = W4(Normalised(a), 0.0f);
        ext[k] *= l;
    }
    o.extents = MathLib::Vec4f{ext[0], ext[1], ext[2], 0};
    return o;
}
MathLib::OBBox BoxOf(MathLib::Vec4f mn, MathLib::Vec4f mx) {
    MathLib::OBBox o;
    o.centre = MathLib::Vec4f{(mn.x + mx.x) * 0.5f, (mn.y + mx.y) * 0.5f, (mn.z + mx.z) * 0.5f, 1};
    o.axis[0] = MathLib::Vec4f{1, 0, 0, 0};
    o.axis[1] = MathLib::Vec4f{0, 1, 0, 0};
    o.axis[2] = MathLib::Vec4f{0, 0, 1, 0};
    o.extents = MathLib::Vec4f{(mx.x - mn.x) * 0.5f, (mx.y - mn.y) * 0.5f, (mx.z - mn.z) * 0.5f, 0};
    return o;
}
const BCMesh* UsableMesh(const MColObject* o) {
    if (!o->mesh || !o->mesh->mesh) return nullptr;
    const BCMesh* m = o->mesh->mesh;
    // More moving parts than part indices below the static marker: refused.
    return m->movingCount > BCMesh::kMaxMovingParts ? nullptr : m;
}
const MathLib::Vec4f* Vertices(const BCMeshInstance& inst) {
    return static_cast<const MathLib::Vec4f*>(inst.vertices.data);
}
// Null for an index past the table as well as for an empty slot, so callers skip the part in both
// cases. The table size comes from its allocation in bytes.
const BCMeshTransform* TransformOf(const BCMeshInstance& inst, std::uint32_t index) {
    const auto* table = static_cast<BCMeshTransform* const*>(inst.transforms.data);
    const std::uint32_t n = inst.transforms.GetAllocSize() / sizeof(BCMeshTransform*);
    return table && index < n ? table[index] : nullptr;
}
// Counted from the allocation, not from the mesh, so triangle indices can be checked against the
// memory that is really there.
std::uint32_t VertexCount(const BCMeshInstance& inst) {
    return inst.vertices.GetAllocSize() / sizeof(MathLib::Vec4f);
}

// One pairing of a sphere node with a part's run of triangles; a part near three nodes gives three
// entries.
struct SphEntry {
    const BCMeshTriangle* first;
    std::uint16_t count;
    std::uint16_t part;
    std::uint8_t node;
};

void SphereAgainstPart(MCMgr_Res* res, MColObject* so, MColObject* mo, const SphEntry& e) {
    const WorldSphereBlock* blk = so->sphereBlock;
    STreeNode& node = so->stree->nodes[e.node];
    const BCMeshInstance& inst = *mo->mesh;
    const MathLib::Vec4f* verts = Vertices(inst);
    const std::uint32_t nv = VertexCount(inst);
    if (!verts) return;
    // Takes mesh space through world space into the sphere tree's own space, where the node
    // centres are stored.
    const MathLib::Matrix M = MatMul(mo->world, so->inverse);
    const V3 C = P3(node.sphere.v);
    const float r = node.sphere.v.w, R = r + gEpsilon;
    const V3 Cw = P3(blk->current[e.node]);
    // Last step's world centre seen in the tree's present space, so it can be held against the
    // same triangle planes as C.
    const V3 Cprev = XformPoint(so->inverse, P3(blk->previous[e.node]));
    for (std::uint16_t k = 0; k < e.count; ++k) {
        const BCMeshTriangle& t = e.first[k];
        if (!(t.iAm & node.lookFor)) continue;
        if (t.v[0] >= nv || t.v[1] >= nv || t.v[2] >= nv) continue;
        const V3 V[3] = {XformPoint(M, P3(verts[t.v[0]])), XformPoint(M, P3(verts[t.v[1]])),
                         XformPoint(M, P3(verts[t.v[2]]))};
        const V3 E[3] = {V[1] - V[0], V[2] - V[1], V[0] - V[2]};
        const V3 N = Cross(E[0], E[1]);
        const float dN = Dot(N, C - V[0]);
        // N is not unit length, so both sides carry its squared length and no root is needed.
        // Written as a negated less-than, it also drops triangles without area: N is zero and 0 <
        // 0 fails.
        if (!(dN * dN < R * R * Dot(N, N))) continue;
        ColDescript ds{}, dm{};
        int edge = -1;
        for (int i = 0; i < 3; ++i)
            if (Dot(Cross(N, E[i]), C - V[i]) < 0) {
                edge = i;
                break;
            }
        if (edge >= 0) {
            // The vertex across the edge belongs to the neighbouring triangle. An edge without a
            // neighbour gives no contact.
            const std::uint16_t far = t.across[edge];
            if (far == 0xFFFF || far >= nv) continue;
            const V3 W = XformPoint(M, P3(verts[far]));
            // The cross products give the direction away from W, square to the edge. A centre on
            // W's side is left to the neighbour, which keeps spheres from catching on inner edges
            // of flat ground. With the edge along x through the origin and W at (0,-1,0), that
            // direction is +y, so a centre at y = -0.2 is skipped. If W drops to (0,-1,-1), a
            // centre at (0,-0.2,0.5) gives 0.3 and the edge is kept.
            if (Dot(C - V[edge], Cross(Cross(E[edge], V[edge] - W), E[edge])) < 0) continue;
            const V3 u = Normalised(E[edge]);
            // Clamping to the edge's length makes its end points stand in for the corners.
            const V3 Q = V[edge] + u * std::clamp(Dot(u, C - V[edge]), 0.0f, Len(E[edge]));
            const V3 dw = XformDir(so->world, C - Q);
            const float ld = Len(dw);
            if (ld > R) continue;
            const V3 nw = Normalised(dw);
            // The mesh normal points at the sphere and the sphere's normal points back. Depth is
            // positive when overlapping: radius 0.5 at distance 0.4 gives 0.1. Within the gEpsilon
            // margin it can be slightly negative.
            ds = ColDescript{M3(Cw - nw * r), M3(nw * -1.0f), r - ld, 0, 0, 0, PART_SPHERE, 0};
            dm = ColDescript{M3(XformPoint(so->world, Q)), M3(nw), r - ld, 0, 0, 0, PART_MESH, 0};
        } else {
            // A centre on or behind the plane counts only if the instance has previous data and
            // the centre was not behind the plane last step, meaning it crossed from the front.
            // The distance is then negative, so radius 0.5 at -0.1 gives depth 0.6, enough to
            // bring the sphere back out in front.
            if (dN <= 0) {
                if (!inst.previous.data) continue;
                if (Dot(N, Cprev - V[0]) < 0) continue;
            }
            const V3 Nw = XformDir(so->world, N);
            const float ln = Len(Nw);
            const float dist = ln > 0 ? dN / ln : 0.0f;
            const V3 nw = Normalised(Nw);
            ds = ColDescript{M3(Cw - nw * r), M3(nw * -1.0f), r - dist, 0, 0, 0, PART_SPHERE, 0};
            dm = ColDescript{M3(Cw - nw * dist), M3(nw), r - dist, 0, 0, 0, PART_MESH, 0};
        }
        ds.partId = node.id;
        ds.partIAm = node.lookFor;
        ds.partIndex = e.node;
        dm.partId = t.id;
        dm.partIAm = t.iAm;
        dm.partIndex = e.part;
        res->AddCollision(ds, dm, so, mo, node.lookFor, 0);
    }
}

} // namespace

void MeshSTreeTest(MCMgr_Res* res, MColObject* so, MColObject* mo) {
    const WorldSphereBlock* blk = so->sphereBlock;
    const STree* tree = so->stree;
    const BCMesh* mesh = UsableMesh(mo);
    // Cheapest rejection first: no surface type that the tree looks for occurs on the mesh.
    if (!blk || !tree || !mesh || !(blk->lookForOr & mesh->iAm)) return;
    const BCMeshInstance& inst = *mo->mesh;
    const MathLib::Matrix M = MatMul(mo->world, so->inverse);
    const V3 Ec = P3(blk->enclosing.v);
    const float R = blk->enclosing.v.w + gEpsilon;
    const MathLib::Vec4f E4 = W4(Ec, 1.0f);
    if (Carry(BoxOf(inst.boxMin, inst.boxMax), M).CalcDistSqd(E4) > R * R) return;
    std::vector<SphEntry> entries;
    // lastIndex is inclusive, and the clamp keeps the loop inside the node array.
    const int last = std::min<int>(tree->lastIndex, STree::kNodes - 1);
    // Pairs one part with the nodes that reach its box, after a test of the enclosing sphere that
    // can spare the node loop. The box must already be in the tree's space.
    auto gather = [&](const BCMeshPart& p, const MathLib::OBBox& box, std::uint16_t index) {
        if (box.CalcDistSqd(E4) > R * R) return;
        for (int i = 0; i <= last; ++i) {
            if (!(tree->enabled & (1u << i))) continue;
            const STreeNode& n = tree->nodes[i];
            if (!(p.iAm & n.lookFor)) continue;
            if (box.CalcDistSqd(W4(P3(n.sphere.v), 1.0f)) > n.sphere.v.w * n.sphere.v.w) continue;
            entries.push_back(
                {mesh->triangles + p.firstTriangle, p.triangleCount, index, static_cast<std::uint8_t>(i)});
        }
    };
    for (std::uint16_t i = 0; i < mesh->movingCount; ++i) {
        const BCMeshPart& p = mesh->moving[i];
        const BCMeshTransform* x = TransformOf(inst, p.transform);
        if (!x) continue;
        // Moving parts keep their box in part space, so it is carried to mesh space first and then
        // to the tree's space.
        gather(p, Carry(Carry(p.box, x->partToMesh), M), i);
    }
    // Static boxes are stored as minimum and maximum corner pairs in mesh space: part 3 uses
    // elements 6 and 7.
    const MathLib::Vec4f* boxes = static_cast<const MathLib::Vec4f*>(inst.staticBoxes.data);
    for (std::uint16_t i = 0; boxes && i < mesh->staticCount; ++i)
        gather(mesh->statics[i], Carry(BoxOf(boxes[2 * i], boxes[2 * i + 1]), M), kStaticPart);
    // Tested by triangle block, 511 entries at a time.
    for (std::size_t at = 0; at < entries.size(); at += 511) {
        const std::size_t n = std::min<std::size_t>(511, entries.size() - at);
        // The sort works on elements 1 to n, so slot 0 stays unused. 600 entries make batches of
        // 511 and 89, each sorted on its own.
        std::vector<SphEntry> rec(n + 1);
        std::copy(entries.begin() + static_cast<std::ptrdiff_t>(at),
                  entries.begin() + static_cast<std::ptrdiff_t>(at + n), rec.begin() + 1);
        NodeHeapSort(rec.data(), static_cast<unsigned>(n),
                     [](const SphEntry& e) { return reinterpret_cast<std::uintptr_t>(e.first); });
        for (std::size_t k = 1; k <= n; ++k) SphereAgainstPart(res, so, mo, rec[k]);
    }
}

void MeshRayTest(MCMgr_Res* res, MRayObject* ray, MColObject* mo) {
    const BCMesh* mesh = UsableMesh(mo);
    if (!mesh || !(ray->surfaceMask & mesh->iAm)) return;
    // An any-hit ray that already has a hit, perhaps from another object, needs no further work.
    if ((ray->flags & RAY_ANY_HIT) && ray->hitList) return;
    const BCMeshInstance& inst = *mo->mesh;
    // The mesh-space segment serves the box tests only; triangles are tested in world space, so
    // hit distances are world distances.
    const V3 s = XformPoint(mo->inverse, P3(ray->start)), e = XformPoint(mo->inverse, P3(ray->end));
    struct Entry {
        const BCMeshTriangle* first;
        std::uint16_t count;
        std::uint16_t part;
    };
    std::vector<Entry> entries;
    for (std::uint16_t i = 0; i < mesh->movingCount; ++i) {
        const BCMeshPart& p = mesh->moving[i];
        const BCMeshTransform* x = TransformOf(inst, p.transform);
        if (!x || !(p.iAm & ray->surfaceMask)) continue;
        if (p.box.RayIntersects(W4(XformPoint(x->meshToPart, s), 1.0f), W4(XformPoint(x->meshToPart, e), 1.0f)))
            entries.push_back({mesh->triangles + p.firstTriangle, p.triangleCount, i});
    }
    const MathLib::Vec4f* boxes = static_cast<const MathLib::Vec4f*>(inst.staticBoxes.data);
    for (std::uint16_t i = 0; boxes && i < mesh->staticCount; ++i) {
        const BCMeshPart& p = mesh->statics[i];
        if (!(p.iAm & ray->surfaceMask)) continue;
        if (SegmentCrossesBox(W4(s, 1.0f), W4(e, 1.0f), boxes[2 * i], boxes[2 * i + 1]))
            entries.push_back({mesh->triangles + p.firstTriangle, p.triangleCount, 0x00FF});
    }
    // Triangles are visited in array order, so an any-hit ray stops at the first hit in that
    // order, not the nearest.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.first < b.first; });
    const MathLib::Vec4f* verts = Vertices(inst);
    const std::uint32_t nv = VertexCount(inst);
    if (!verts) return;
    const V3 S = P3(ray->start), D = P3(ray->direction);
    for (const Entry& en : entries) {
        if ((ray->flags & RAY_ANY_HIT) && ray->hitList) continue;
        for (std::uint16_t k = 0; k < en.count; ++k) {
            const BCMeshTriangle& t = en.first[k];
            if (!(t.iAm & ray->surfaceMask)) continue;
            if (t.v[0] >= nv || t.v[1] >= nv || t.v[2] >= nv) continue;
            const V3 V0 = XformPoint(mo->world, P3(verts[t.v[0]]));
            const V3 e1 = XformPoint(mo->world, P3(verts[t.v[1]])) - V0;
            const V3 e2 = XformPoint(mo->world, P3(verts[t.v[2]])) - V0;
            const V3 p = Cross(D, e2);
            const float det = Dot(e1, p);
            // det is positive when the ray runs against the triangle's normal, so back faces are
            // passed through. The limits on u, v and tt are scaled by det to put off the division.
            // For corners (0,0,0), (2,0,0), (0,2,0) and a ray from (0.5,0.5,3) along -z, det is 4,
            // u and v are 1 and tt is 12: distance 3, weights 0.25 each.
            if (det < 0) continue;
            const V3 T = S - V0;
            const float u = Dot(T, p);
            if (u < 0 || u > det) continue;
            const V3 q = Cross(T, e1);
            const float v = Dot(D, q);
            if (v < 0 || u + v > det) continue;
            const float tt = Dot(e2, q);
            // Rejecting a tiny det here also protects the divisions below.
            if (tt < 0 || det < gRayCastEspilon || tt > det * ray->length) continue;
            const float dist = tt / det;
            const ColDescript d{
                M3(S + D * dist), M3(Normalised(Cross(e1, e2))), dist, t.id, t.iAm, en.part, PART_MESH, 0};
            MRayObjRec* rec = res->AddRayCollisionInternal(d, ray, mo);
            if (!rec) continue;
            const float bu = u / det, bv = v / det;
            // The bits of the weights for v[1] and v[2] are stored unchanged; v[0] has the
            // remainder.
            std::memcpy(&rec->triData[0], &bu, 4);
            std::memcpy(&rec->triData[1], &bv, 4);
            // Index into the whole mesh's triangle array, not into the part.
            rec->meshData = static_cast<std::uint32_t>(&t - mesh->triangles);
            // Leaves this part only; the check at the top of the outer loop skips the rest.
            if (ray->flags & RAY_ANY_HIT) break;
        }
    }
}

} // namespace Collision
