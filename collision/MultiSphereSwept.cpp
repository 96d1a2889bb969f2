/*
 * Moves a group of spheres together by turning each into a swept ray and casting the group as one
 * batch. The rays are obtained from the collision manager at construction, reused by each Collide
 * call and handed back on destruction, so the manager must outlive the object. Collide supplies
 * the casting step, and SweepSpheres turns the hits into the movement returned.
 */
#include "collision/Collision.h"
#include "collision/Response.h"

namespace Collision {

MultiSphereSweptCollision::MultiSphereSweptCollision(unsigned int n, unsigned int ignoreId, unsigned short groupBits,
                                                     unsigned short surfaceMask, MCollisionMgr* mgr)
    : manager(mgr), rays(new MRayObject*[n]), count(n) {
    for (unsigned int i = 0; i < n; ++i) {
        MRayObject* r = manager ? manager->New_MRayObject() : nullptr;
        rays[i] = r;
        if (!r) continue;
        r->SignalStateHasChanged();
        r->flags |= RAY_NO_COHERENCE | RAY_MANUAL | RAY_SWEPT;
        r->ignoreId = ignoreId;
        r->groupBits = groupBits;
        r->surfaceMask = surfaceMask;
    }
}

MultiSphereSweptCollision::~MultiSphereSweptCollision() {
    for (unsigned int i = 0; i < count; ++i)
        if (rays[i] && manager) manager->Delete_MRayObject(rays[i]);
    delete[] rays;
}

MathLib::Vec3f MultiSphereSweptCollision::Collide(const MathLib::Sphere4* spheres, MathLib::Vec3f movement) {
    // With no manager nothing can be cast, so the group stays where it is.
    if (!manager) return MathLib::Vec3f{0, 0, 0};
    SweepBatch cast = [this](unsigned n, const MathLib::Vec3f* s, const MathLib::Vec3f* e, const float* r, bool* hit,
                             SweepHit* hits) {
        for (unsigned i = 0; i < n; ++i) {
            MRayObject* ray = rays[i];
            if (!ray) continue;
            ray->sweepRadius = r[i];
            ray->start = MathLib::Vec4f{s[i].x, s[i].y, s[i].z, 1};
            ray->end = MathLib::Vec4f{e[i].x, e[i].y, e[i].z, 1};
            ray->SignalStateHasChanged();
            manager->AddRayToBatchForceCollideList(ray);
        }
        manager->BatchForceCollideRays();
        for (unsigned i = 0; i < n; ++i) {
            // A missing ray counts as no hit. Without a hit, hits[i] is left unwritten, so hit[i]
            // has to be checked first.
            const MRayObjRec* best = rays[i] ? rays[i]->FindClosestCollision(rays[i]->surfaceMask) : nullptr;
            hit[i] = best != nullptr;
            if (best) hits[i] = SweepHit{best->contact.point, best->contact.normal, best->contact.depth};
        }
    };
    return SweepSpheres(spheres, count, movement, cast);
}

} // namespace Collision
