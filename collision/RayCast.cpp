// The ray-cast interface on the world's collision manager: immediate casts,
// batches, caller-owned rays and the stand-alone ray-sphere test.
#include <cmath>

#include "collision/RayCast.h"
#include "core/DbgPrint.h"

namespace Collision {

using MathLib::Vec3f;
using MathLib::Vec4f;

namespace {
// Sets up rays and runs them on one collision manager, at once or queued as a batch. Both ways go
// through Prepare, which turns the caller's flags into the ray's masks and bits and signals a
// change when the query differs enough from the ray's last one. The result is then read back from
// the ray. For a batch the order is SubmitBatchRayCast, BatchRayCast, GetRayCastResult.
// RaySphereIntersect stands apart and uses no manager.
MCollisionMgr* worldMember = nullptr;
}

void SetWorldCollisionMgr(MCollisionMgr* mgr) { worldMember = mgr; }

// The fallback takes the pool pointers as they are at the first call without a world manager, and
// then lives until the program ends.
MCollisionMgr& WorldCollisionMgr() {
    if (worldMember) return *worldMember;
    // Until a world holds its manager, one built on the program's pools.
    static MCollisionMgr mgr(TavrenMemMgt::normalRamPool, smallObjAlloc);
    return mgr;
}

TavrenMemMgt::MHPool* CollisionHeap() {
    return TavrenMemMgt::normalRamPool ? TavrenMemMgt::normalRamPool : WorldCollisionMgr().Pool();
}

namespace {

float Dist2(const Vec4f& a, const Vec4f& b) {
    Vec4f d = a - b;
    return d.x * d.x + d.y * d.y + d.z * d.z + d.w * d.w;
}

// Steps 1 to 7 of a cast; false when the segment is too short.
bool Prepare(const MCollisionMgr& mgr, const Vec3f& from, const Vec3f& to, unsigned short group,
             unsigned short ignoreId, unsigned int flags, MRayObject*& ray, bool always) {
    if ((from - to).Magnitude() < 0.00001f) return false;
    if ((flags & 0xFFFF) == 0) flags |= 0x0008;
    if ((group & 0x0001) && (flags & 0x80000)) group &= ~0x0001;
    if ((group & 0x0008) && (flags & 0x40000)) group &= ~0x0008;
    // Noted before ray is replaced; afterwards the shared ray would look like the caller's own.
    bool own = ray != nullptr;
    if (!ray) {
        if (!mgr.sharedRay) {
            mgr.sharedRay = mgr.New_MRayObject();
            mgr.sharedRay->flags |= RAY_MANUAL | RAY_NO_COHERENCE;
        }
        ray = mgr.sharedRay;
        // The shared ray may still carry another caller's query, so it is marked as changed
        // without comparing.
        ray->SignalStateHasChanged();
    }
    const Vec4f oldStart = ray->start, oldEnd = ray->end;
    const MCBitField oldMask = ray->surfaceMask, oldGroup = ray->groupBits;
    const std::uint32_t oldIgnore = ray->ignoreId;
    // Made in registers and stored whole: the comparisons below read them
    // back as quadwords, which would stall on field-by-field writes.
    ray->start = Vec4f::From(_mm_set_ps(1.0f, from.z, from.y, from.x));
    ray->end = Vec4f::From(_mm_set_ps(1.0f, to.z, to.y, to.x));
    ray->surfaceMask = static_cast<MCBitField>(flags & 0xFFFF);
    ray->groupBits = group;
    ray->ignoreId = ignoreId;
    // Dist2 is a squared distance, so 0.0001 stands for a move of 0.01: an end moved by 0.005
    // gives 0.000025 and does not count, while 0.02 gives 0.0004 and does.
    if ((own || always) && (Dist2(oldStart, ray->start) > 0.0001f || Dist2(oldEnd, ray->end) > 0.0001f ||
                            oldMask != ray->surfaceMask || oldGroup != ray->groupBits || oldIgnore != ray->ignoreId))
        ray->SignalStateHasChanged();
    // The bit is set or cleared on each cast, so a reused ray does not inherit the choice of an
    // earlier one.
    if (flags & 0x10000)
        ray->flags |= RAY_ANY_HIT;
    else
        ray->flags &= ~RAY_ANY_HIT;
    if (flags & 0x100000)
        ray->flags |= RAY_ALL_SHAPES;
    else
        ray->flags &= ~RAY_ALL_SHAPES;
    if (flags & 0x200000) {
        ray->SignalStateHasChanged();
        ray->flags |= RAY_NO_COHERENCE;
    }
    return true;
}

} // namespace

MRayObjRec* GetRayCastResultOf(MRayObject* ray) {
    if (!ray) {
        DbgPrint("GetRayCastResult: no ray\n");
        return nullptr;
    }
    // An any-hit ray gives the head of its hit list without a search for the closest.
    return (ray->flags & RAY_ANY_HIT) ? ray->hitList : ray->FindClosestCollision(ray->surfaceMask);
}

MRayObjRec* RayCastOn(const MCollisionMgr& mgr, const Vec3f& from, const Vec3f& to, unsigned short group,
                      unsigned short ignoreId, unsigned int flags, MRayObject* ray) {
    // A cast made while the manager is busy is refused, so a null result does not prove that the
    // path is clear.
    if (mgr.Busy()) {
        MCollisionMgr::ReportNested();
        return nullptr;
    }
    if (!Prepare(mgr, from, to, group, ignoreId, flags, ray, false)) return nullptr;
    mgr.ForceCollide(ray);
    return GetRayCastResultOf(ray);
}

void SubmitBatchRayCastOn(const MCollisionMgr& mgr, const Vec3f& from, const Vec3f& to, unsigned short group,
                          unsigned short ignoreId, unsigned int flags, MRayObject* ray) {
    // Queued rays keep their query until the batch runs, and one shared ray could hold just the
    // last of them.
    if (!ray) {
        DbgPrint("SubmitBatchRayCast: no ray\n");
        return;
    }
    if (!Prepare(mgr, from, to, group, ignoreId, flags, ray, true)) return;
    mgr.AddRayToBatchForceCollideList(ray);
}

} // namespace Collision

Collision::MRayObject* GetRay() {
    Collision::MRayObject* r = Collision::WorldCollisionMgr().New_MRayObject();
    r->flags |= Collision::RAY_MANUAL;
    return r;
}

// The ray goes back to the manager in place now, so it should be freed before SetWorldCollisionMgr
// installs another.
void FreeRay(Collision::MRayObject* ray) {
    if (ray) Collision::WorldCollisionMgr().Delete_MRayObject(ray);
}

Collision::MRayObjRec* RayCast(const MathLib::Vec3f& from, const MathLib::Vec3f& to, unsigned short group,
                               unsigned short ignoreId, unsigned int flags, Collision::MRayObject* ray) {
    return Collision::RayCastOn(Collision::WorldCollisionMgr(), from, to, group, ignoreId, flags, ray);
}

void SubmitBatchRayCast(const MathLib::Vec3f& from, const MathLib::Vec3f& to, unsigned short group,
                        unsigned short ignoreId, unsigned int flags, Collision::MRayObject* ray) {
    Collision::SubmitBatchRayCastOn(Collision::WorldCollisionMgr(), from, to, group, ignoreId, flags, ray);
}

void BatchRayCast() { Collision::WorldCollisionMgr().BatchForceCollideRays(); }

Collision::MRayObjRec* GetRayCastResult(Collision::MRayObject* ray) { return Collision::GetRayCastResultOf(ray); }

// direction must have length 1, as tc and t are used as distances along it. From the origin along
// x, a sphere at (5, 0, 0) with radiusSquared 4 gives tc = 5, m2 = 0, q = 2 and t = 3: point (3,
// 0, 0), distanceSquared 9. On false both outputs are left untouched.
bool RaySphereIntersect(const MathLib::Vec3f& origin, const MathLib::Vec3f& direction, const MathLib::Vec3f& centre,
                        float radiusSquared, float& distanceSquared, MathLib::Vec3f& point) {
    MathLib::Vec3f L = centre - origin;
    float tc = L.x * direction.x + L.y * direction.y + L.z * direction.z;
    float L2 = L.x * L.x + L.y * L.y + L.z * L.z;
    if (tc < 0.0f && L2 > radiusSquared) return false;
    float m2 = L2 - tc * tc;
    if (m2 > radiusSquared) return false;
    float q = std::sqrt(radiusSquared - m2);
    // From outside the near crossing is taken, from inside the way out: a centre 1 ahead with
    // radius 2 gives t = 1 + 2 = 3.
    float t = L2 > radiusSquared ? tc - q : tc + q;
    point = origin + direction * t;
    distanceSquared = t * t;
    return true;
}
