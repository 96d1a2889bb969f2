// The collision pass: the broad phase into the overlap buffers, the dispatch
// of each pair to its shape tests, the automatic rays, and rays cast on
// demand one at a time or in batches.
#include <cstdio>

#include "collision/Collision.h"
#include "core/DbgPrint.h"
#include "platform/host/GameWarnings.h"

namespace Collision {

namespace {

// Sphere-tree objects order their pair by creation number; an object
// without a sphere tree counts lowest.
std::uint64_t PairKey(const MColObject* o) { return o->stree ? o->serial : 0; }

} // namespace

// Reached from Enter when it refuses a call. The entry points that use Enter return void, so this
// message is how a refusal shows to the caller.
void MCollisionMgr::ReportNested() {
    DbgPrint("collision: nested collision call refused\n");
    platform::ReportToUser(platform::LineKind::Error, "collision: nested collision call refused\n");
}

// Takes the busy flag for one pass, cast or batch, since they share the overlap and node buffers.
// A true result must be paired with Leave on every path out. After a false result the caller must
// return without Leave, or it would clear the flag of the call still running.
bool MCollisionMgr::Enter() const {
    if (busy) {
        ReportNested();
        return false;
    }
    busy = true;
    return true;
}

// ---- buffers ----------------------------------------------------------------------

void ObjOverlapBuffer::Append(MColObject* a, MColObject* b) {
    // The observer sees the pair before the coherence check, so it also gets pairs that
    // ProcessAllOverlaps later skips.
    if (observer) {
        observer(observerContext, a, b);
        if (observeOnly) return;
    }
    static_cast<Entry*>(storage.data)[count++] = Entry{a, b};
    // Flushes once slot 510 is written and count reaches 511, so the last of the 512 slots stays
    // free. Pairs may therefore be tested in the middle of the broad phase, not only at the end of
    // it.
    if (count >= kFlushAt) ProcessAllOverlaps();
}

void RayOverlapBuffer::Append(MRayObject* ray, MColObject* obj) {
    static_cast<Entry*>(storage.data)[count++] = Entry{ray, obj};
    // Uses all slots: the write to slot 511 makes count 512 and empties the buffer before the next
    // append.
    if (count >= kSlots) ProcessAllOverlaps();
}

// Works out which side looks for the other, then runs one shape test for each matching combination
// of kinds. The run bits keep the second direction from repeating a test the first has done. Pairs
// of SHAPE_BTREE or SHAPE_MESH with each other, and of SHAPE_MESH with SHAPE_CAPSULES, match no
// branch and get no test.
void ObjOverlapBuffer::ProcessAllOverlaps() {
    Entry* e = static_cast<Entry*>(storage.data);
    MCMgr_Obj* objs = manager->Objects();
    const MCollisionMgr& m = *manager;
    for (std::uint32_t k = 0; k < count; ++k) {
        MColObject* A = e[k].a;
        MColObject* B = e[k].b;
        // This call comes before the look bits are read, so a pair where neither side looks is
        // still passed to it, and is still counted below when it returns false.
        if (objs->LookForCoheranceAndSetIfNone(A, B)) continue;
        ++processed;
        // Only an object with disposition 0 (ACTIVE) looks. With A active, A's collideWith 0x1,
        // B's iAm 0x1 and B in the passive tree (3), tAB is true and tBA false.
        const bool tAB = A->disposition == 0 && (A->collideWith & B->iAm);
        const bool tBA = B->disposition == 0 && (B->collideWith & A->iAm);
        const std::uint8_t ka = A->shapeKinds, kb = B->shapeKinds;
        // Gives the symmetric tests a fixed argument order whatever order the broad phase found:
        // serials 7 and 3 make the object with serial 3 X. When the keys are equal, as for two
        // objects without sphere trees (both 0), X is B.
        const bool aLow = PairKey(A) < PairKey(B);
        MColObject* X = aLow ? A : B;
        MColObject* Y = aLow ? B : A;
        unsigned run = 0;
        if (tAB) {
            if (ka & SHAPE_BTREE) {
                // The comma keeps the call and its run bit under the same if. The sphere-tree
                // owner goes first in the call, whichever side of the pair it is on.
                if (kb & SHAPE_STREE) m.CollideSTreeWithBTree(B, A), run |= 0x2;
                if (kb & SHAPE_CAPSULES) m.CollideMCapsuleWithBTree(B, A), run |= 0x100;
            }
            if (ka & SHAPE_STREE) {
                if (kb & SHAPE_BTREE) m.CollideSTreeWithBTree(A, B), run |= 0x1;
                // Sets two bits because this one call serves both directions; the check in the
                // second half tests the same 0xC.
                if (kb & SHAPE_STREE) m.CollideSTreeWithSTree(X, Y), run |= 0xC;
                if (kb & SHAPE_MESH) m.CollideSTreeWithBCMesh(A, B), run |= 0x10;
                if (kb & SHAPE_CAPSULES) m.CollideSTreeWithMCapsule(A, B), run |= 0x40;
            }
            if ((ka & SHAPE_MESH) && (kb & SHAPE_STREE)) m.CollideSTreeWithBCMesh(B, A), run |= 0x20;
            if (ka & SHAPE_CAPSULES) {
                if (kb & SHAPE_BTREE) m.CollideMCapsuleWithBTree(A, B), run |= 0x200;
                if (kb & SHAPE_STREE) m.CollideSTreeWithMCapsule(B, A), run |= 0x80;
                if (kb & SHAPE_CAPSULES) m.CollideMCapsuleWithMCapsule(X, Y), run |= 0xC00;
            }
        }
        // The same combinations seen from B. If A has a sphere tree, B a SHAPE_BTREE and both
        // look, the first half has called CollideSTreeWithBTree(A, B) and set 0x1, so the check
        // here skips it.
        if (tBA) {
            if (kb & SHAPE_BTREE) {
                if ((ka & SHAPE_STREE) && !(run & 0x1)) m.CollideSTreeWithBTree(A, B);
                if ((ka & SHAPE_CAPSULES) && !(run & 0x200)) m.CollideMCapsuleWithBTree(A, B);
            }
            if (kb & SHAPE_STREE) {
                if ((ka & SHAPE_BTREE) && !(run & 0x2)) m.CollideSTreeWithBTree(B, A);
                if ((ka & SHAPE_STREE) && !(run & 0xC)) m.CollideSTreeWithSTree(X, Y);
                if ((ka & SHAPE_MESH) && !(run & 0x20)) m.CollideSTreeWithBCMesh(B, A);
                if ((ka & SHAPE_CAPSULES) && !(run & 0x80)) m.CollideSTreeWithMCapsule(B, A);
            }
            if ((kb & SHAPE_MESH) && (ka & SHAPE_STREE) && !(run & 0x10)) m.CollideSTreeWithBCMesh(A, B);
            if (kb & SHAPE_CAPSULES) {
                if ((ka & SHAPE_BTREE) && !(run & 0x100)) m.CollideMCapsuleWithBTree(B, A);
                if ((ka & SHAPE_STREE) && !(run & 0x40)) m.CollideSTreeWithMCapsule(A, B);
                if ((ka & SHAPE_CAPSULES) && !(run & 0xC00)) m.CollideMCapsuleWithMCapsule(X, Y);
            }
        }
    }
    count = 0;
}

void RayOverlapBuffer::ProcessAllOverlaps() {
    Entry* e = static_cast<Entry*>(storage.data);
    MCMgr_Obj* objs = manager->Objects();
    const MCollisionMgr& m = *manager;
    for (std::uint32_t k = 0; k < count; ++k) {
        MRayObject* ray = e[k].ray;
        MColObject* o = e[k].object;
        // With RAY_NO_COHERENCE the lookup is not even called, so such a ray is tested against the
        // object on each cast.
        if (!(ray->flags & RAY_NO_COHERENCE) && objs->LookForCoheranceAndSetIfNone(o, ray)) continue;
        const std::uint8_t kinds = o->shapeKinds;
        const bool swept = ray->flags & RAY_SWEPT;
        // Each of these four helpers picks the expanded test for a swept ray and the plain one
        // otherwise, so the choice of shape below need not care.
        auto bt = [&] { swept ? m.CollideRayWithExpandedBTree(ray, o) : m.CollideRayWithBTree(ray, o); };
        auto me = [&] { swept ? m.CollideRayWithExpandedBCMesh(ray, o) : m.CollideRayWithBCMesh(ray, o); };
        auto st = [&] { swept ? m.CollideRayWithExpandedSTree(ray, o) : m.CollideRayWithSTree(ray, o); };
        auto ca = [&] { swept ? m.CollideRayWithExpandedMCapsule(ray, o) : m.CollideRayWithMCapsule(ray, o); };
        if (ray->flags & RAY_ALL_SHAPES) {
            if (kinds & SHAPE_BTREE) bt();
            if (kinds & SHAPE_MESH) me();
            if (kinds & SHAPE_STREE) st();
            if (kinds & SHAPE_CAPSULES) ca();
        } else if (kinds & SHAPE_CAPSULES) {
            ca();
        } else if (kinds & SHAPE_BTREE) {
            bt();
        } else if (kinds & SHAPE_MESH) {
            me();
        } else if (kinds & SHAPE_STREE) {
            st();
        }
    }
    count = 0;
}

// ---- the pass ----------------------------------------------------------------------

void MCollisionMgr::PrepareRay(MRayObject* ray) const {
    MathLib::Vec4f d = ray->end - ray->start;
    ray->length = MathLib::Length4(d);
    // A zero length gives a zero direction instead of a division by zero.
    ray->direction = ray->length > 0 ? d * (1.0f / ray->length) : MathLib::Vec4f{0, 0, 0, 0};
}

void MCollisionMgr::CastPrepared(MRayObject* ray) const {
    // A ray without coherence starts from no hits each cast.
    if (ray->flags & RAY_NO_COHERENCE) ray->ReleaseCoherance();
    // Counts rays too short to be tested as well.
    ++raysCast;
    PrepareRay(ray);
    // A segment this short has no direction: it hits nothing.
    if (ray->length >= 0.00001f) {
        // Only gathers candidates, though a full overlap buffer may already run tests here. The
        // caller must finish with ProcessRayBuffers before the hits are complete.
        obj->activeList.Collide_RayActive(ray, &buf->rayOverlap);
        obj->passiveTree.Collide_RayPassive(ray, &buf->rayOverlap);
        obj->passiveList.Collide_RayPassive(ray, &buf->rayOverlap);
    }
    // Set for a too short ray too: having no hits is a valid result.
    ray->flags |= RAY_RESULTS_VALID;
}

void MCollisionMgr::ProcessRayBuffers() const {
    // The overlaps go first because their shape tests may fill the node buffers, which are reset
    // after them.
    buf->rayOverlap.ProcessAllOverlaps();
    buf->rayBTree.ProcessAllCollisions();
    buf->rayExpandedBTree.ProcessAllCollisions();
    buf->rayBCMesh.ProcessAllCollisions();
}

// The order matters: dispositions and object updates settle first, then the containers, then the
// broad phase reads them. Object pairs are finished before the automatic rays are cast.
void MCollisionMgr::CollideAll() const {
    if (!Enter()) return;
    UpdateDispositions();
    UpdateAllInList();
    obj->activeList.Update();
    obj->passiveTree.Update();
    obj->activeList.Collide_ActiveActive(&buf->objOverlap);
    obj->passiveTree.Collide_ActivePassive(obj->activeList, &buf->objOverlap);
    obj->passiveList.Collide_ActivePassive(obj->activeList, &buf->objOverlap);
    // Handles the pairs left since the last flush made by Append.
    buf->objOverlap.ProcessAllOverlaps();
    buf->sphBTree.ProcessAllCollisions();
    buf->sphBCMesh.ProcessAllCollisions();
    buf->capsule.ProcessAllCollisions();
    for (MRayObject* r = obj->rayList; r; r = r->next)
        if (!(r->flags & RAY_MANUAL)) CastPrepared(r);
    ProcessRayBuffers();
    obj->raysCurrent = 1;
    Leave();
}

void MCollisionMgr::ForceCollide(MRayObject* ray) const {
    if (!ray) return;
    if (!Enter()) return;
    // A manual ray whose results still stand is not cast again. Leave is needed here because Enter
    // has already taken the flag.
    if (obj->raysCurrent == 1 && (ray->flags & RAY_RESULTS_VALID) && (ray->flags & RAY_MANUAL)) {
        Leave();
        return;
    }
    UpdateAllInList();
    CastPrepared(ray);
    ProcessRayBuffers();
    Leave();
}

void MCollisionMgr::AddRayToBatchForceCollideList(MRayObject* ray) const {
    // A queued ray stays where it is: queuing it again would close the list
    // into a cycle.
    if (!ray || ray->queued) return;
    ray->queued = true;
    ray->batchLink = obj->batchList;
    obj->batchList = ray;
}

void MCollisionMgr::BatchForceCollideRays() const {
    // Checked before Enter, so an empty batch called during a pass returns quietly and is not
    // reported as nested.
    if (!obj->batchList) return;
    if (!Enter()) return;
    UpdateAllInList();
    MRayObject* r = obj->batchList;
    // The list is detached before the walk, and each ray's link is read before it is cleared. That
    // leaves every ray free to be queued again, including one whose cast is skipped below.
    obj->batchList = nullptr;
    while (r) {
        MRayObject* next = r->batchLink;
        r->batchLink = nullptr;
        r->queued = false;
        if (!(obj->raysCurrent == 1 && (r->flags & RAY_RESULTS_VALID) && (r->flags & RAY_MANUAL))) CastPrepared(r);
        r = next;
    }
    ProcessRayBuffers();
    Leave();
}

} // namespace Collision
