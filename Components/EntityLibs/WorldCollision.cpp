/*
 * Runs the collision pass, then walks its list of contact halves, where each half is judged
 * together with its partner. Between two entities the record goes to the owner of the listed half;
 * between a kind 0 object and an entity it goes to the entity, with -1 as the other id. Other
 * pairings queue nothing.
 */
#include "Components/EntityLibs/WorldCollision.h"

#include "Components/EntityLibs/Collisionable.h"
#include "collision/Collision.h"

WORLDCollisionManager CollisionMan;

void WORLDCollisionManager::WorldCollisionUpdate() {
    Collision::MCollisionMgr& mgr = Collision::WorldCollisionMgr();
    mgr.CollideAll();
    QueueContacts(mgr.GetColList());
}

namespace {
// The collisionable entity owning an object of kind 1 (owners are entities).
ENTITYcollisionable* Owner(const Collision::MColObject& o) {
    Entity* e = static_cast<Entity*>(o.userData);
    // The flag is tested before the downcast because static_cast checks nothing itself.
    return e && (e->flagsA & ENTITY_COLLISIONABLE) ? static_cast<ENTITYcollisionable*>(e) : nullptr;
}

void Queue(ENTITYcollisionable* e, const COLLISION_REC& rec) {
    // Added at the front, so the latest queued contact is met first.
    e->collisionModel.records.push_front(rec);
}
} // namespace

void WORLDCollisionManager::QueueContacts(Collision::MColObjRec* list) {
    const MathLib::Vec3f zero{0, 0, 0};
    for (Collision::MColObjRec* R = list; R; R = R->next) {
        Collision::MColObjRec* P = R->partner;
        if (!P || !R->object || !P->object) continue;
        const Collision::MColObject& A = *R->object;
        const Collision::MColObject& B = *P->object;
        const Collision::ColDescript& a = R->contact;
        const Collision::ColDescript& b = P->contact;
        if (A.userKind == 1 && B.userKind == 1) {
            ENTITYcollisionable* eA = Owner(A);
            ENTITYcollisionable* eB = Owner(B);
            if (!eA || !eB) continue;
            // A parent and its direct child do not collide with each other.
            if (eA->id == eB->parentId || eA->parentId == eB->id) continue;
            if ((eA->flagsA & ENTITY_PASSIVE_COLLISION) && (eB->flagsA & ENTITY_PASSIVE_COLLISION)) continue;
            if (R->bitRole == 0) continue;
            // Set before the capsule test below, so an entity can be marked as collided without
            // getting a record.
            if (!(eA->flagsA & ENTITY_PASSIVE_COLLISION)) eA->flagsA |= ENTITY_COLLIDED;
            if (a.partKind == Collision::PART_CAPSULE && b.partKind == Collision::PART_CAPSULE && (a.partId || b.partId))
                continue;
            // The push follows the partner's normal for half the depth: a depth of 0.4 with a unit
            // normal gives 0.2.
            Queue(eA, COLLISION_REC{eB->id, a.partId, b.partId, 1, b.partIAm, b.normal * (0.5f * b.depth), b.point,
                                    b.normal, zero, P});
        } else if (A.userKind == 0 && B.userKind == 1) {
            ENTITYcollisionable* eB = Owner(B);
            if (!eB || (eB->flagsA & ENTITY_PASSIVE_COLLISION)) continue;
            // Here b is the entity's own half, so its normal is negated, and the push covers the
            // whole depth.
            Queue(eB, COLLISION_REC{-1, b.partId, a.partId, 0, a.partIAm, b.normal * (-b.depth), a.point, a.normal, zero,
                                    P});
        }
    }
}
