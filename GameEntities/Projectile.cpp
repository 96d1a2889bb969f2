/*
 * Moves a projectile through one frame by casting a ray along its displacement, and deals with
 * what the ray meets. BasicCollision damages and notifies a struck entity first, then calls the
 * projectile's own handler, and returns the correction that brings the end of the movement back to
 * the surface. The shortened path is then passed to the glass manager and, for an NPC's gun,
 * posted as a world event. The helpers at the end trace a projectile or grenade back to whoever
 * fired or threw it.
 */
#include "GameEntities/HEADERS/Projectile.h"

#include "GameEntities/HEADERS/BulletGrenade.h"
#include "GameEntities/HEADERS/Gun.h"

#include <cmath>

#include "Components/EntityLibs/MessagePacket.h"
#include "Components/EntityLibs/SpawnData.h"
#include "collision/RayCast.h"
#include "core/DbgPrint.h"
#include "world/GlassManager.h"
#include "world/PersistData.h"
#include "world/World.h"

void ENTITYVEXAProjectile::FromSpawn(int parent, SpawnData* block) {
    ENTITYsentient::FromSpawn(parent, block);
    // InitialiseEntityMembers looks the firer up through this id, so it must be set first.
    parentId = parent;
    if (!block || !block->HasData()) return;
    weaponType = block->ReadSpawnBlockINT();
    bulletKind = block->ReadSpawnBlockINT();
    firerKind = block->ReadSpawnBlockINT();
}

void ENTITYVEXAProjectile::FromMap(PersistData* record, int mapIndex) {
    ENTITYsentient::FromMap(record, mapIndex);
    if (!record) return;
    unsigned int header = 0;
    record->ReadHeader(&header);
    record->ReadIntData(&weaponType);
    record->ReadIntData(&bulletKind);
    record->ReadIntData(&firerKind);
}

void ENTITYVEXAProjectile::InitialiseEntityMembers() {
    ENTITYsentient::InitialiseEntityMembers();
    SetGravity(false);
    flagsA |= ENTITY_COLLISION_ON | kProjectileFlag;
    Entity* firer = EntityFromWorld(parentId);
    // The friendly mark is inherited once, at set-up. If the firer is no longer in the world, the
    // projectile goes without it.
    if (firer && (firer->flagsA & kFriendlyFlag)) flagsA |= kFriendlyFlag;
}

MathLib::Vec3f ENTITYVEXAProjectile::BasicCollision() {
    using MathLib::Vec3f;
    // 1.
    if (!(flagsA & ENTITY_COLLISION_ON)) return Vec3f{0, 0, 0};
    // 2. The frame's movement: the body's velocity as applied this frame.
    const Vec3f P = Position();
    const Vec3f V = displacement;
    const Vec3f E = P + V;
    // Every shape kind; fresh (0x200000): the shared ray serves every caller, so
    // no coherence from another segment is kept.
    const unsigned int flags = (static_cast<unsigned int>(movementSurfaceMask) & 0xFFFFu) + 0x100000u + 0x200000u;
    Vec3f C{0, 0, 0};
    Vec3f Q = E;
    lastPathFrom = P;
    lastPathHit = false;
    // Two projectiles never collide: a hit on another projectile's shapes
    // is passed, and the ray goes on from just beyond it (a few times at
    // most).
    Collision::MRayObjRec* hit = nullptr;
    ENTITYcollisionable* X = nullptr;
    Vec3f from = P;
    // If all four tries end on other projectiles, hit is left null and the frame counts as a miss.
    for (int tries = 0; tries < 4; ++tries) {
        hit = RayCast(from, E, 9, collisionId, flags, nullptr);
        X = nullptr;
        if (!hit) break;
        if ((collisionStatus & kTestsEntities) && hit->object && hit->object->userKind == 1) {
            auto* e = static_cast<Entity*>(hit->object->userData);
            // An entity that is not collisionable gives a null X, but the hit still stops the
            // projectile as a wall would.
            X = e && (e->flagsA & ENTITY_COLLISIONABLE) ? static_cast<ENTITYcollisionable*>(e) : nullptr;
            if (X && (X->flagsA & kProjectileFlag) && dynamic_cast<ENTITYVEXAProjectile*>(X)) {
                const Vec3f d = E - from;
                const float len = d.Magnitude();
                if (!(len > 0.0f)) {
                    hit = nullptr;
                    break;
                }
                // Dividing by the length makes the nudge 0.01 units whatever distance remains: for
                // 50 units the factor is 0.0002. Without it the next ray would start on the shape
                // just passed.
                from = hit->contact.point + d * (0.01f / len);
                hit = nullptr;
                continue;
            }
        }
        break;
    }
    // 3.
    if (hit) {
        const Vec3f H = hit->contact.point;
        const Vec3f N = hit->contact.normal;
        const int M = hit->contact.partId;
        const float speed = V.Magnitude();
        // A zero or non-finite speed gives a zero direction instead of a division that spreads
        // NaN.
        const Vec3f dir = speed > 0.0f && std::isfinite(speed) ? V * (1.0f / speed) : Vec3f{0, 0, 0};
        const Vec3f momentum = V * MyMass();
        // 3.1 An armed projectile strikes the entity.
        if (X && weaponType != 0 && MyDamage() > 0.0f) {
            X->flagsA |= ENTITY_COLLIDED;
            X->collisionStatus |= kStruck;
            collisionStatus |= kStruckEntity;
            ProjectileDamageRecord damage;
            damage.weaponType = weaponType;
            damage.bulletKind = bulletKind;
            damage.firerKind = firerKind;
            damage.direction = dir;
            damage.direction2 = dir;
            X->DecrementHealth(MyDamage(), &damage);
            COLLISION_REC theirs{};
            theirs.otherId = id;
            theirs.ownContactNumber = M;
            theirs.otherKind = COLLREC_PROJECTILE_HIT;
            theirs.surfaceBits = static_cast<unsigned short>(M);
            theirs.contactPoint = H;
            // The struck entity reads the projectile's direction here (the
            // NPCs' hit quadrant and the blood behind them).
            theirs.contactNormal = dir;
            // The field called zero carries the momentum;
            // ENTITYVEXARockable::EntityCollisionHandler reads it from there to rock a struck
            // prop.
            theirs.zero = momentum;
            X->EntityCollisionHandler(this, theirs, false);
        }
        // 3.2 The projectile's own handler.
        flagsA |= ENTITY_COLLIDED;
        COLLISION_REC mine{};
        mine.ownContactNumber = M;
        mine.surfaceBits = static_cast<unsigned short>(M);
        mine.contactPoint = H;
        // The projectile gets the real surface normal, unlike the target's record, which holds the
        // flight direction.
        mine.contactNormal = N;
        mine.zero = momentum;
        if (X) mine.otherId = X->id;
        EntityCollisionHandler(X, mine, true);
        // 3.3 One unit in front of the surface.
        Q = H + N;
        // Added to the full movement, C gives the stopping point. Starting at x = 0 with a
        // movement of 50 and a wall at 30 facing back, Q is 29 and C is -21.
        C = Q - E;
        lastPathHit = true;
    }
    lastPathTo = Q;
    BrondelsWorld* w = theWorld;
    // 4. Glass panes along the path break.
    if (w && w->GetGlassManager()) {
        const float speed = V.Magnitude();
        PointMotionEvent e;
        e.start = P;
        // Ending at Q rather than E keeps panes behind the struck surface out of the event.
        e.end = Q;
        // The share of the frame spent on the shortened path: 29 of 50 units in a 0.02 s step
        // gives 0.0116 s.
        e.duration = speed > 0.0f && std::isfinite(speed) ? w->EntityFrameStep() * (Q - P).Magnitude() / speed : 0.0f;
        e.mass = MyMass();
        w->GetGlassManager()->PostEvent(e);
    }
    // 5. An enemy's gun: the path for the squad.
    if (firerKind == FIRER_NPC_GUN && w && w->GetMessageBoard()) {
        packet* path = nullptr;
        // Six values are reserved for the two vectors, start first and then end.
        if (MESSAGEPACKET::OpenMessageData(&path, 6)) {
            Vec3f a = P, b = Q;
            MESSAGEPACKET::AddMessagePacketBlockVECTOR(a);
            MESSAGEPACKET::AddMessagePacketBlockVECTOR(b);
            w->WORLDRegisterWorldEvent(id, EVT_ENEMY_PROJECTILE, P, id, path);
            MESSAGEPACKET::CloseMessageData(path);
        }
    }
    // 6.
    return C;
}

// A gun is itself an entity, so for a gun the answer is the gun's parent. Otherwise, or when the
// firer has left the world, the stored firer id is returned as it is.
int ProjectileShooterId(const ENTITYVEXAProjectile& p) {
    Entity* firer = EntityFromWorld(p.FirerId());
    if (dynamic_cast<Gun*>(firer)) return firer->parentId;
    return p.FirerId();
}

// A null sender, or one that is neither grenade nor projectile, gives false, because dynamic_cast
// yields null for both.
bool SenderThrownByNPC(Entity* sender) {
    if (auto* g = dynamic_cast<BulletGrenade*>(sender)) return g->thrownByNPC;
    auto* p = dynamic_cast<ENTITYVEXAProjectile*>(sender);
    return p && p->IsThrownByNPC();
}
