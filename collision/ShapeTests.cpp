// Shape-pair dispatch: sphere trees against sphere trees and rays here;
// triangle trees, capsules and meshes through their own tests.
#include <algorithm>
#include <cmath>

#include "collision/Collision.h"

namespace Collision {

// Declared by hand, with the StripTree functions defined in TreeDispatch.cpp; parameters that
// drift apart from a definition show up only when linking.
void StripTreeSTreeTest(MCMgr_Res* res, MColObject* so, MColObject* to);
void StripTreeRayTest(MCMgr_Res* res, MRayObject* ray, MColObject* obj, bool expanded);
void StripTreeCapsuleTest(MCMgr_Res* res, MColObject* co, MColObject* to);
void CapsuleCapsuleTest(MCMgr_Res* res, MColObject* a, MColObject* b);
void STreeCapsuleTest(MCMgr_Res* res, MColObject* so, MColObject* co);
void RayCapsuleTest(MCMgr_Res* res, MRayObject* ray, MColObject* obj, bool expanded);
void MeshSTreeTest(MCMgr_Res* res, MColObject* so, MColObject* mo);
void MeshRayTest(MCMgr_Res* res, MRayObject* ray, MColObject* mo);

using MathLib::Vec3f;
using MathLib::Vec4f;

namespace {

Vec3f V3(const Vec4f& v) { return Vec3f{v.x, v.y, v.z}; }
float Dot3(const Vec3f& a, const Vec3f& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

Vec3f Unit(const Vec3f& v, const Vec3f& fallback) {
    float len = v.Magnitude();
    return len > 0.0f ? v * (1.0f / len) : fallback;
}

// Four lanes made in registers: a Vec4f written field by field and then
// read whole as a quadword stalls the read on the narrower writes, which
// cost more than the arithmetic of a ray test.
Vec4f Lanes(float x, float y, float z, float w) { return Vec4f::From(_mm_set_ps(w, z, y, x)); }

// v with w = 1 (the same values as Vec4f{v.x, v.y, v.z, 1}).
Vec4f AsPoint(const Vec4f& v) {
    // unpackhi gives (z, 1, w, 1) and movelh puts its low half behind x and y, so the old w is
    // dropped.
    const __m128 a = v.m();
    return Vec4f::From(_mm_movelh_ps(a, _mm_unpackhi_ps(a, _mm_set1_ps(1.0f))));
}

Vec3f WorldDir(const MathLib::Matrix& m, const Vec3f& d) {
    return V3(m.TransformDirection(Lanes(d.x, d.y, d.z, 0.0f)));
}

Vec3f WorldPoint(const MathLib::Matrix& m, const Vec3f& p) {
    return V3(m.TransformPoint(Lanes(p.x, p.y, p.z, 1.0f)));
}

ColDescript Describe(const Vec3f& point, const Vec3f& normal, float depth, std::uint16_t id, std::uint16_t iAm,
                     std::uint16_t index, std::uint8_t kind) {
    return ColDescript{point, normal, depth, id, iAm, index, kind, 0};
}

} // namespace

// Works on the world-space centres and the radii kept in the sphere blocks, while ids, masks and
// the contact state belong to the trees' nodes.
void MCollisionMgr::CollideSTreeWithSTree(MColObject* a, MColObject* b) const {
    const WorldSphereBlock* A = a->sphereBlock;
    const WorldSphereBlock* B = b->sphereBlock;
    if (!A || !B || !a->stree || !b->stree) return;
    // The combined masks of the objects are compared first to skip the node loops. One side
    // looking for the other is enough, here and for each node pair.
    if (!((A->lookForOr & B->iAmOr) || (A->iAmOr & B->lookForOr))) return;
    STree& ta = *a->stree;
    STree& tb = *b->stree;
    // lastIndex comes unchecked from the record, so it is held to 15, the last slot there is.
    const int la = std::min<int>(ta.lastIndex, STree::kNodes - 1);
    const int lb = std::min<int>(tb.lastIndex, STree::kNodes - 1);
    for (int i = 0; i <= la; ++i) {
        if (!(ta.enabled & (1u << i))) continue;
        STreeNode& ni = ta.nodes[i];
        for (int j = 0; j <= lb; ++j) {
            if (!(tb.enabled & (1u << j))) continue;
            STreeNode& nj = tb.nodes[j];
            if (!((ni.lookFor & nj.iAm) || (nj.lookFor & ni.iAm))) continue;
            Vec4f d = A->current[i] - B->current[j];
            // The w lanes count too, so both centres must carry the same w for this to be the
            // squared distance.
            float d2 = d.x * d.x + d.y * d.y + d.z * d.z + d.w * d.w;
            // Centres this close give no usable direction. The bound is on the squared length:
            // 0.00001 at scale 1 is about 0.0032 apart.
            if (d2 <= gSmallEps) continue;
            float len = std::sqrt(d2);
            Vec4f n = d * (1.0f / len);
            // Positive when overlapping, and a small gap still counts: radii 1 and 0.5 with
            // centres 1.51 apart give -0.01, which passes at scale 1, where gEpsilon is 0.02.
            float depth = (A->radii[i] + B->radii[j]) - len;
            if (depth <= -gEpsilon) continue;
            Vec3f n3 = V3(n);
            // n points from b's sphere to a's, so each side reports the point of its own surface
            // facing the other and its own outward normal there.
            ColDescript da = Describe(V3(A->current[i] - n * A->radii[i]), n3 * -1.0f, depth, ni.id, ni.iAm,
                                      static_cast<std::uint16_t>(i), PART_SPHERE);
            ColDescript db = Describe(V3(B->current[j] + n * B->radii[j]), n3, depth, nj.id, nj.iAm,
                                      static_cast<std::uint16_t>(j), PART_SPHERE);
            res->AddCollision(da, db, a, b, ni.lookFor, nj.lookFor);
            ni.state |= 1;
            nj.state |= 1;
        }
    }
}

namespace {

// The ray against the enabled nodes of a sphere tree in model space; swept
// rays grow each node by the sweep radius and have no length limit.
void RayAgainstSTree(MCMgr_Res* res, MRayObject* ray, MColObject* obj, bool expanded) {
    const WorldSphereBlock* blk = obj->sphereBlock;
    const STree* tree = obj->stree;
    if (!blk || !tree || !(ray->surfaceMask & blk->iAmOr)) return;
    if ((ray->flags & RAY_ANY_HIT) && ray->hitList) return;
    // The ray goes into model space so the nodes can be tested as stored; only a hit is taken back
    // to world space.
    Vec4f s = obj->inverse.TransformPoint(AsPoint(ray->start));
    Vec4f e = obj->inverse.TransformPoint(AsPoint(ray->end));
    Vec3f s3 = V3(s), seg = V3(e) - V3(s);
    float segLen = seg.Magnitude();
    if (!(segLen > 0.0f)) return;
    Vec3f u = seg * (1.0f / segLen);
    const float sweep = expanded ? ray->sweepRadius : 0.0f;
    // Bits are cleared as nodes are visited, which ends the loop after the last enabled one;
    // lastIndex is not consulted.
    unsigned remaining = tree->enabled;
    for (int i = 0; i < STree::kNodes && remaining; ++i) {
        unsigned bit = 1u << i;
        if (!(remaining & bit)) continue;
        remaining &= ~bit;
        const STreeNode& n = tree->nodes[i];
        if (!(n.iAm & ray->surfaceMask)) continue;
        Vec3f c = V3(n.sphere.v);
        float r = n.sphere.v.w + sweep;
        float R2 = r * r;
        Vec3f w = c - s3;
        float W2 = Dot3(w, w);
        // One-sided rays ignore a node they start inside; swept rays do not make this exception.
        if (!expanded && (ray->flags & RAY_ONE_SIDED) && W2 < R2) continue;
        float tc = Dot3(w, u);
        if (tc < 0 && W2 > R2) continue;
        float m2 = W2 - tc * tc;
        if (m2 > R2) continue;
        float q = std::sqrt(R2 - m2);
        // Near side from outside, far side from inside. A centre 10 ahead and 3 aside with radius
        // 5 gives W2 = 109, tc = 10, m2 = 9, q = 4 and t = 6.
        float t = W2 > R2 ? tc - q : tc + q;
        Vec3f P = s3 + u * t;
        Vec3f nrm = P - c;
        Vec3f Pw = WorldPoint(obj->world, P);
        Vec3f nw = Unit(WorldDir(obj->world, nrm), Vec3f{0, 0, 0});
        Vec3f fromStart = Pw - V3(ray->start);
        // The distance is taken in world space because t is in model units and the object's matrix
        // may scale.
        float dist = Dot3(fromStart, V3(ray->direction));
        // A two-sided ray that starts inside is let off the length limit, so its exit point is
        // reported even past the end.
        if (!expanded && (W2 >= R2 || (ray->flags & RAY_ONE_SIDED)) && dist > ray->length) continue;
        MRayObjRec* rec = res->AddRayCollisionInternal(
            Describe(Pw, nw, dist, n.id, n.iAm, static_cast<std::uint16_t>(i), PART_SPHERE), ray, obj);
        rec->triData[0] = rec->triData[1] = 0;
        // Any-hit stops at the first node struck in slot order, which need not be the nearest.
        if (ray->flags & RAY_ANY_HIT) return;
    }
}

} // namespace

void MCollisionMgr::CollideRayWithSTree(MRayObject* ray, MColObject* o) const { RayAgainstSTree(res, ray, o, false); }
void MCollisionMgr::CollideRayWithExpandedSTree(MRayObject* ray, MColObject* o) const {
    RayAgainstSTree(res, ray, o, true);
}

void MCollisionMgr::CollideSTreeWithBTree(MColObject* so, MColObject* to) const { StripTreeSTreeTest(res, so, to); }
void MCollisionMgr::CollideRayWithBTree(MRayObject* ray, MColObject* o) const { StripTreeRayTest(res, ray, o, false); }

void MCollisionMgr::CollideSTreeWithBCMesh(MColObject* s, MColObject* m) const { MeshSTreeTest(res, s, m); }
void MCollisionMgr::CollideSTreeWithMCapsule(MColObject* s, MColObject* c) const { STreeCapsuleTest(res, s, c); }
void MCollisionMgr::CollideMCapsuleWithMCapsule(MColObject* a, MColObject* b) const { CapsuleCapsuleTest(res, a, b); }
void MCollisionMgr::CollideMCapsuleWithBTree(MColObject* c, MColObject* t) const { StripTreeCapsuleTest(res, c, t); }
void MCollisionMgr::CollideRayWithExpandedBTree(MRayObject* ray, MColObject* o) const {
    // The flag selects the swept cast, which uses the ray's sweepRadius.
    StripTreeRayTest(res, ray, o, true);
}
void MCollisionMgr::CollideRayWithBCMesh(MRayObject* ray, MColObject* m) const { MeshRayTest(res, ray, m); }
void MCollisionMgr::CollideRayWithExpandedBCMesh(MRayObject*, MColObject*) const {}
void MCollisionMgr::CollideRayWithMCapsule(MRayObject* ray, MColObject* o) const { RayCapsuleTest(res, ray, o, false); }
void MCollisionMgr::CollideRayWithExpandedMCapsule(MRayObject* ray, MColObject* o) const {
    RayCapsuleTest(res, ray, o, true);
}

} // namespace Collision
