#include "GameEntities/HEADERS/BulletGrenade.h"

#include <cmath>

#include "Components/EntityLibs/Collisionable.h"
#include "Components/EntityLibs/SpawnData.h"
#include "collision/RayCast.h"
#include "core/DbgPrint.h"
#include "game/ai/AITrace.h"
#include "game/player/OrderWords.h"
#include "world/World.h"

EntityFactoryOf<BulletGrenade> BulletGrenadeFactory{"BulletGrenade", "ENTITYVEXAProjectile",
                                                    static_cast<int>(0xd423566a), 1};

void BulletGrenade::FromSpawn(int parent, SpawnData* block) {
    Entity::FromSpawn(parent, block);
    firer = parent;
    if (!block || !block->HasData()) return;
    // The projectile's three values, then the grenade's own.
    for (int i = 0; i < 3; ++i) block->ReadSpawnBlockINT();
    grenadeType = block->ReadSpawnBlockINT();
    velocity = block->ReadSpawnBlockVECTOR();
    if (!std::isfinite(velocity.x) || !std::isfinite(velocity.y) || !std::isfinite(velocity.z)) velocity = {0, 0, 0};
    fuse = block->ReadSpawnBlockFLOAT();
    tickDelay = block->ReadSpawnBlockFLOAT();
    flagA = block->ReadSpawnBlockBOOL() != 0;
    value = block->ReadSpawnBlockINT();
    thrownByNPC = block->ReadSpawnBlockBOOL() != 0;
    if (block->ReadOverrun()) DbgPrint("WARNING: BulletGrenade %d: short spawn block; defaults kept\n", id);
    if (!std::isfinite(fuse)) {
        DbgPrint("WARNING: BulletGrenade %d: fuse is not a number; 3 s used\n", id);
        fuse = 3.0f;
    }
    AITrace("grenade %d: thrown by %d, type %d, fuse %.1f s, from (%.0f, %.0f, %.0f) at (%.0f, %.0f, %.0f)", id, firer,
            grenadeType, static_cast<double>(fuse), static_cast<double>(matrix.row[3].x),
            static_cast<double>(matrix.row[3].y), static_cast<double>(matrix.row[3].z), static_cast<double>(velocity.x),
            static_cast<double>(velocity.y), static_cast<double>(velocity.z));
}

void BulletGrenade::Bounce(const MathLib::Vec3f& at, MathLib::Vec3f n, float speed, float dt) {
    const float len = n.Magnitude();
    if (!(len > 0.0f) || !std::isfinite(len)) return; // no usable normal: no response
    n = n * (1.0f / len);
    // Kept a little off the surface (less than a frame's fall), so the next
    // frame's ray starts outside it and meets it again when it rests there.
    matrix.row[3] = MathLib::Vec4f{at.x + n.x * kSurfaceGap, at.y + n.y * kSurfaceGap, at.z + n.z * kSurfaceGap, 1.0f};
    // At rest once its movement of the frame is below kStopSpeed units
    // against a surface facing up.
    if (speed * dt < kStopSpeed && n.y > 0.0f) {
        stopped = true;
        velocity = {0, 0, 0};
        AITrace("grenade %d: comes to rest at (%.0f, %.0f, %.0f)", id, static_cast<double>(at.x),
                static_cast<double>(at.y), static_cast<double>(at.z));
        return;
    }
    const float d = velocity.x * n.x + velocity.y * n.y + velocity.z * n.z;
    velocity = (velocity - n * (2.0f * d)) * kBounceKeep;
    if (bounced) return;
    bounced = true;
    AITrace("grenade %d: first bounce at (%.0f, %.0f, %.0f)", id, static_cast<double>(at.x),
            static_cast<double>(at.y), static_cast<double>(at.z));
    if (theWorld) theWorld->WORLDRegisterWorldEvent(id, OrderWords::EVT_GRENADE_BOUNCE, at, id, nullptr);
}

void BulletGrenade::UpdatePosition(float dt) {
    if (stopped || !(dt > 0.0f)) return;
    velocity = velocity - velocity * (GRENADE_FRICTION * dt);
    // The speed the grenade meets a surface with is its own, without this
    // frame's pull of gravity: a grenade lying on a floor meets it at the
    // little speed its last bounce left it and comes to rest.
    const float speed = velocity.Magnitude();
    const bool rising = velocity.y > 0.0f;
    velocity.y += GRENADE_GRAVITY * dt;
    const MathLib::Vec3f from = matrix.row[3].Xyz(), to = from + velocity * dt;
    // The top of the first flight: where it stops rising.
    if (rising && velocity.y <= 0.0f && !bounced && !topReported) {
        topReported = true;
        AITrace("grenade %d: top of flight at (%.0f, %.0f, %.0f)", id, static_cast<double>(from.x),
                static_cast<double>(from.y), static_cast<double>(from.z));
    }
    // The thrower's own body is not met (no thrower: nothing is ignored;
    // owner 0 is the level's geometry).
    unsigned short ignore = 0xffff;
    if (theWorld)
        if (auto* t = dynamic_cast<ENTITYcollisionable*>(theWorld->GetEntityFromWorld(firer))) ignore = t->collisionId;
    // Every shape kind of what the ray passes is tested (0x100000): a model
    // with both capsules and a mesh is met on either. The ray is cast fresh
    // each frame (0x200000): its segment moves.
    if (Collision::MRayObjRec* hit = RayCast(from, to, 9, ignore, kRaySurfaceMask | 0x100000u | 0x200000u, nullptr);
        hit && hit->object) {
        Bounce(hit->contact.point, hit->contact.normal, speed, dt);
        return;
    }
    matrix.row[3] = MathLib::Vec4f{to.x, to.y, to.z, 1.0f};
}

void BulletGrenade::Run() {
    Entity::Run();
    if (exploded) return;
    const float dt = WorldFrameStep();
    UpdatePosition(dt);
    tickDelay -= dt;
    if (tickDelay <= 0.0f) {
        tickDelay = 0.075f * fuse;
        if (tickDelay < 0.05f) tickDelay = 0.05f;
    }
    fuse -= dt;
    if (fuse > 0.0f) return;
    exploded = true;
    AITrace("grenade %d: goes off (type %d) at (%.0f, %.0f, %.0f)", id, grenadeType,
            static_cast<double>(matrix.row[3].x), static_cast<double>(matrix.row[3].y),
            static_cast<double>(matrix.row[3].z));
    if (grenadeType == 4 && theWorld)
        theWorld->WORLDRegisterWorldEvent(id, EVT_FLASHBANG, matrix.row[3].Xyz(), id, nullptr);
    RemoveEntityFromWorld(id);
}
