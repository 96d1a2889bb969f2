// Capsules in the collision pass: against capsules, sphere trees, rays and
// swept spheres, on the objects' world capsule blocks.
#include <algorithm>
#include <cmath>

#include "collision/Collision.h"

namespace Collision {

namespace {

using MathLib::Vec3f;
using MathLib::Vec4f;

Vec3f P3(const Vec4f& v) {
    return Vec3f{v.x, v.y, v.z};
}
float Dot3(const Vec3f& a, const Vec3f& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
// A zero vector stays zero.
Vec3f Unit(const Vec3f& v) {
    const float l = std::sqrt(Dot3(v, v));
    return l > 0.0f ? v * (1.0f / l) : Vec3f{0, 0, 0};
}
// One direction is enough: a pair counts when either side looks for a bit the other side has.
// Look-for bits 0x4 against I-am bits 0x6 share 0x4.
bool Shares(std::uint16_t lookA, std::uint16_t iAmB, std::uint16_t iAmA, std::uint16_t lookB) {
    return (lookA & iAmB) || (iAmA & lookB);
}

// v with w = 1, made in registers (a Vec4f written field by field and then
// read whole as a quadword stalls the read on the narrower writes).
Vec4f AsPoint(const Vec4f& v) {
    const __m128 a = v.m();
    // The unpack gives (z, 1, w, 1), and its low half becomes the high half of the result: (x, y,
    // z, 1).
    return Vec4f::From(_mm_movelh_ps(a, _mm_unpackhi_ps(a, _mm_set1_ps(1.0f))));
}

// _mm_set_ps takes the highest lane first, hence the reversed arguments.
Vec4f Lanes(float x, float y, float z, float w) { return Vec4f::From(_mm_set_ps(w, z, y, x)); }

} // namespace

// Narrows from whole blocks to single pairs: block masks, block boxes, then each pair's masks and
// boxes, and only then the closest points of the two axes. The normal runs from a's capsule
// towards b's.
void CapsuleCapsuleTest(MCMgr_Res* res, MColObject* a, MColObject* b) {
    const WorldCapsuleBlock* ba = a->capsuleBlock;
    const WorldCapsuleBlock* bb = b->capsuleBlock;
    if (!ba || !bb || !a->capsules || !b->capsules) return;
    if (!Shares(ba->lookForOr, bb->iAmOr, ba->iAmOr, bb->lookForOr)) return;
    for (int k = 0; k < 3; ++k) {
        const float amin = (&ba->min.x)[k], amax = (&ba->max.x)[k], bmin = (&bb->min.x)[k], bmax = (&bb->max.x)[k];
        // A gap on one axis is enough to part the boxes. Boxes that just touch give 0 and go on to
        // the pair tests.
        if (bmax - amin < 0 || amax - bmin < 0) return;
    }
    // The same index reads the model records and the world records, so the loops stop at the
    // shorter of the two.
    const std::uint32_t na = std::min(a->capsules->Count(), ba->count), nb = std::min(b->capsules->Count(), bb->count);
    for (std::uint32_t i = 0; i < na; ++i) {
        const MC_Capsule& ri = a->capsules->Capsules()[i];
        const WorldCapsule& wi = ba->Records()[i];
        for (std::uint32_t j = 0; j < nb; ++j) {
            const MC_Capsule& rj = b->capsules->Capsules()[j];
            const WorldCapsule& wj = bb->Records()[j];
            if (!Shares(ri.lookFor, rj.iAm, ri.iAm, rj.lookFor)) continue;
            if (!wi.box.Intersects(wj.box)) continue;
            Vec4f c1, c2;
            ClosestLSegBetweenLSegAndLSeg(wi.a, wi.b, wj.a, wj.b, c1, c2);
            const Vec3f d = P3(c2) - P3(c1);
            const float d2 = Dot3(d, d);
            // Closest points this near each other give no direction for a normal, and the division
            // below needs a length above zero.
            if (d2 <= gSmallEps) continue;
            const float len = std::sqrt(d2);
            const Vec3f n = d * (1.0f / len);
            // Positive when the capsules overlap: radii 2 and 3 with axes 4 apart give a depth of
            // 1. Gaps of up to gEpsilon still pass the next test and are reported with a slightly
            // negative depth.
            const float depth = (wi.radius + wj.radius) - len;
            if (depth < -gEpsilon) continue;
            const ColDescript da{P3(c1) + n * wi.radius, n, depth, ri.id, ri.iAm, static_cast<std::uint16_t>(i),
                                 PART_CAPSULE,           0};
            // Each side gets the point on its own surface and a normal pointing at the other
            // capsule, so b's normal is the reverse of a's.
            const ColDescript db{P3(c2) - n * wj.radius,        n * -1.0f,    depth, rj.id, rj.iAm,
                                 static_cast<std::uint16_t>(j), PART_CAPSULE, 0};
            res->AddCollision(da, db, a, b, ri.lookFor, rj.lookFor);
        }
    }
}

// Treats each enabled sphere as a point with a radius and tests it against the nearest point of
// each capsule's axis. The normal n runs from the capsule to the sphere.
void STreeCapsuleTest(MCMgr_Res* res, MColObject* so, MColObject* co) {
    const WorldSphereBlock* sb = so->sphereBlock;
    const WorldCapsuleBlock* cb = co->capsuleBlock;
    STree* tree = so->stree;
    if (!sb || !cb || !tree || !co->capsules) return;
    if (!Shares(sb->lookForOr, cb->iAmOr, sb->iAmOr, cb->lookForOr)) return;
    const std::uint32_t nc = std::min(co->capsules->Count(), cb->count);
    // The clamp keeps a large lastIndex from walking past the node array.
    const int last = std::min<int>(tree->lastIndex, STree::kNodes - 1);
    for (int i = 0; i <= last; ++i) {
        if (!(tree->enabled & (1u << i))) continue;
        STreeNode& node = tree->nodes[i];
        const Vec3f C = P3(sb->current[i]);
        const float r = sb->radii[i];
        for (std::uint32_t j = 0; j < nc; ++j) {
            const MC_Capsule& cap = co->capsules->Capsules()[j];
            const WorldCapsule& wc = cb->Records()[j];
            if (!Shares(node.lookFor, cap.iAm, node.iAm, cap.lookFor)) continue;
            const Vec3f A = P3(wc.a), axis = P3(wc.box.axis[0]);
            // Projects the centre onto the axis and clamps to the segment. With A at the origin,
            // the axis along x and a length of 10, a centre at (12, 3, 0) projects to 12, so Q is
            // (10, 0, 0). The model length is used along the world axis, which holds only if the
            // object's transform keeps lengths.
            const float k = std::clamp(Dot3(axis, C - A), 0.0f, wc.modelAxisLength);
            const Vec3f Q = A + axis * k;
            const Vec3f d = C - Q;
            const float d2 = Dot3(d, d);
            if (d2 <= gSmallEps) continue;
            const float len = std::sqrt(d2);
            const Vec3f n = d * (1.0f / len);
            const float depth = (wc.radius + r) - len;
            if (depth < -gEpsilon) continue;
            const ColDescript ds{C - n * r,   n * -1.0f, depth, node.id, node.iAm, static_cast<std::uint16_t>(i),
                                 PART_SPHERE, 0};
            const ColDescript dc{Q + n * wc.radius, n, depth, cap.id, cap.iAm, static_cast<std::uint16_t>(j),
                                 PART_CAPSULE,      0};
            res->AddCollision(ds, dc, so, co, node.lookFor, cap.lookFor);
            // Bit 0 marks a node that touched a capsule; this function sets it and does not clear
            // it.
            node.state = static_cast<std::uint16_t>(node.state | 1u);
        }
    }
}

// Solves in model space and carries the hits back to world space. The transform is affine, so a
// parameter t found in model space marks the same point on the world ray.
void RayCapsuleTest(MCMgr_Res* res, MRayObject* ray, MColObject* obj, bool expanded) {
    const WorldCapsuleBlock* cb = obj->capsuleBlock;
    if (!cb || !obj->capsules || !(cb->iAmOr & ray->surfaceMask)) return;
    // One hit is all such a ray needs, so later objects are skipped.
    if ((ray->flags & RAY_ANY_HIT) && ray->hitList) return;
    const Vec4f s = obj->inverse.TransformPoint(AsPoint(ray->start));
    const Vec4f e = obj->inverse.TransformPoint(AsPoint(ray->end));
    const Vec4f D{e.x - s.x, e.y - s.y, e.z - s.z, 0};
    const std::uint32_t nc = std::min(obj->capsules->Count(), cb->count);
    for (std::uint32_t j = 0; j < nc; ++j) {
        MC_Capsule cap = obj->capsules->Capsules()[j]; // a copy: the swept test grows its radius
        const WorldCapsule& wc = cb->Records()[j];
        // Both tests are needed: bit 3 opens the capsule to rays at all, and the mask picks the
        // surfaces this ray wants.
        if (!(cap.iAm & 0x8) || !(cap.iAm & ray->surfaceMask)) continue;
        if (!wc.box.RayIntersects(ray->start, ray->end)) continue;
        if (expanded) cap.radius += ray->sweepRadius;
        float t[2];
        const int n = cap.RayCollide(s, D, wc.modelAxes, wc.modelAxisLength, t);
        for (int h = 0; h < n; ++h) {
            // RayCollide solves for the whole line, so hits before the start or past the end are
            // dropped here.
            if (t[h] < 0.0f || t[h] > 1.0f) continue;
            const Vec3f P{s.x + D.x * t[h], s.y + D.y * t[h], s.z + D.z * t[h]};
            const Vec3f A = P3(cap.a), W = P3(wc.modelAxes[0]);
            // The nearest axis point to the hit gives the normal for the side and the round ends
            // alike. When the radius was grown, P is the centre of the swept sphere at contact,
            // not a point on the capsule's surface.
            const Vec3f Q = A + W * std::clamp(Dot3(W, P - A), 0.0f, wc.modelAxisLength);
            const Vec3f Pw = P3(obj->world.TransformPoint(Lanes(P.x, P.y, P.z, 1.0f)));
            const Vec3f d = P - Q;
            const Vec3f nw = Unit(P3(obj->world.TransformDirection(Lanes(d.x, d.y, d.z, 0.0f))));
            const ColDescript desc{Pw,           nw, t[h] * ray->length, cap.id, cap.iAm, static_cast<std::uint16_t>(j),
                                   PART_CAPSULE, 0};
            // The record can come back null, so its fields are written only after the test.
            if (MRayObjRec* rec = res->AddRayCollisionInternal(desc, ray, obj)) rec->triData[0] = rec->triData[1] = 0;
            if (ray->flags & RAY_ANY_HIT) return;
        }
    }
}

} // namespace Collision
