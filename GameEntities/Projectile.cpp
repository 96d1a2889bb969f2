#include "GameEntities/HEADERS/Projectile.h"

#include "GameEntities/HEADERS/BulletGrenade.h"
#include "GameEntities/HEADERS/ThirdPersonPlayer.h"

#include <cmath>
#include <vector>

#include "Components/EntityLibs/MessagePacket.h"
#include "Components/EntityLibs/ModelInstance.h"
#include "collision/RayCast.h"
#include "game/player/Player.h"
#include "core/DbgPrint.h"
#include "game/ai/AITrace.h"
#include "world/WorldEntities.h"

constinit EntityFactoryOf<BULLET> BULLETFactoryBase{"BULLET", "ENTITYVEXAProjectile", 0x6ff9190, 1};

void ENTITYVEXAProjectile::FromSpawn(int parentId, SpawnData* block) {
    ENTITYcollisionable::FromSpawn(parentId, block);
    if (block) ReadProjectileFields(block);
}

void ENTITYVEXAProjectile::ReadProjectileFields(SpawnData* block) {
    firerId = block->ReadSpawnBlockINT();
    weaponType = block->ReadSpawnBlockINT();
    ammunitionKind = block->ReadSpawnBlockINT();
    firerClass = block->ReadSpawnBlockINT();
}

void BULLET::FromSpawn(int parentId, SpawnData* block) {
    ENTITYVEXAProjectile::FromSpawn(parentId, block);
    if (!block) return;
    const MathLib::Vec3f d = block->ReadSpawnBlockVECTOR();
    const float len = d.Magnitude();
    if (len > 0.0f && std::isfinite(len)) {
        direction = d * (1.0f / len);
    } else {
        DbgPrint("WARNING: BULLET %d: no direction given; it flies along +z\n", id);
        direction = {0.0f, 0.0f, 1.0f};
    }
}

namespace {

// The distance along the segment a + t·d (t in [0, len]) at which it comes
// nearest the vertical body axis of an entity standing at p (a capsule of
// radius 40 from the feet to 180 up); negative when it passes outside.
float BodyHitDistance(const MathLib::Vec3f& a, const MathLib::Vec3f& d, float len, const MathLib::Vec3f& p,
                      MathLib::Vec3f& at) {
    constexpr float kRadius = 40.0f, kHeight = 180.0f;
    // Ground-plane closest approach, then the height there.
    const float dx = d.x, dz = d.z;
    const float fx = a.x - p.x, fz = a.z - p.z;
    const float dd = dx * dx + dz * dz;
    float t = 0.0f;
    if (dd > 0.0f) t = -(fx * dx + fz * dz) / dd;
    if (t < 0.0f) t = 0.0f;
    if (t > len) t = len;
    const MathLib::Vec3f q = a + d * t;
    const float gx = q.x - p.x, gz = q.z - p.z;
    if (gx * gx + gz * gz > kRadius * kRadius) return -1.0f;
    if (q.y < p.y || q.y > p.y + kHeight) return -1.0f;
    at = q;
    return t;
}

// Bodies that stand as a figure when they carry no collision shapes of
// their own: the humanoids (NPCs and agents), the players and the body the
// other players see. Cameras, props and other shapeless collisionables are
// not bodies.
bool IsHumanoidBody(const Entity& e) {
    return (e.flagsA & ENTITY_HUMANOID) || dynamic_cast<const ENTITYVEXAPlayer*>(&e) ||
           dynamic_cast<const ThirdPersonPlayer*>(&e);
}

} // namespace

void BULLET::Run() {
    ENTITYVEXAProjectile::Run();
    WorldEntities* w = EntityWorld();
    if (!w || (flagsA & ENTITY_REMOVED)) return;
    const float dt = w->EntityFrameStep() > 0.0f ? w->EntityFrameStep() : 1.0f / 30.0f;
    float step = kBulletSpeed * dt;
    if (travelled + step > kBulletRange) step = kBulletRange - travelled;
    const MathLib::Vec3f from = matrix.row[3].Xyz();
    MathLib::Vec3f to = from + direction * step;
    // The firer's own collision is not struck.
    unsigned short ignore = 0;
    if (auto* firer = dynamic_cast<ENTITYcollisionable*>(w->GetEntityFromWorld(firerId))) ignore = firer->collisionId;
    auto strikable = [this, w](Entity* e) -> ENTITYcollisionable* {
        if (!e || e == this || e->id == firerId || !(e->flagsA & ENTITY_COLLISIONABLE)) return nullptr;
        // The firer's own attachments (its muzzle flash, camera, gun) carry
        // no body, nor do theirs (its third-person body's gun and flash).
        int parent = e->parentId;
        for (int depth = 0; firerId != -1 && parent != -1 && depth < 4; ++depth) {
            if (parent == firerId) return nullptr;
            Entity* up = w->GetEntityFromWorld(parent);
            parent = up ? up->parentId : -1;
        }
        if (dynamic_cast<ENTITYVEXAProjectile*>(e) || (e->flagsA & ENTITY_REMOVED)) return nullptr;
        return dynamic_cast<ENTITYcollisionable*>(e);
    };
    ENTITYcollisionable* victim = nullptr;
    MathLib::Vec3f contact{0, 0, 0};
    // The part struck: a body's own part id, else the torso.
    int part = 18;
    float best = step + 1.0f;
    // Level geometry ends the flight where it is met; an entity's collision
    // body met first is struck there, at the part the ray meets. The ray
    // meets the level's surfaces (0x100) and the bodies' flesh (0x4000), of
    // every shape kind (0x100000: sphere trees too, such as the player's
    // body).
    if (Collision::MRayObjRec* hit = RayCast(from, to, 9, ignore, 0x304100, nullptr); hit && hit->object) {
        if (hit->object->userKind != 1) {
            to = hit->contact.point;
            step = (to - from).Magnitude();
            best = step + 1.0f;
        } else if (ENTITYcollisionable* c = strikable(static_cast<Entity*>(hit->object->userData))) {
            victim = c;
            contact = hit->contact.point;
            best = (contact - from).Magnitude();
            if (hit->contact.partKind == Collision::PART_CAPSULE || hit->contact.partKind == Collision::PART_SPHERE)
                part = hit->contact.partId;
        }
    }
    // Else the nearest body along the step of a humanoid without collision
    // shapes of its own (a standing figure 180 tall); one with shapes is
    // struck only where the ray meets them, and a shapeless collisionable
    // that is no body (a camera, a prop) is passed.
    std::vector<Entity*> all;
    w->GetActiveEntitiesFromWorld(all);
    for (Entity* e : all) {
        ENTITYcollisionable* c = strikable(e);
        if (!c || (c->model && c->model->mainObject) || !IsHumanoidBody(*c)) continue;
        MathLib::Vec3f at;
        const float t = BodyHitDistance(from, direction, step, e->matrix.row[3].Xyz(), at);
        if (t >= 0.0f && t < best) {
            best = t;
            victim = c;
            contact = at;
            part = 18;
        }
    }
    // An enemy's bullet tells the squad its path.
    if (firerClass == 6 && w->GetMessageBoard()) {
        packet* path = nullptr;
        if (MESSAGEPACKET::OpenMessageData(&path, 6)) {
            MathLib::Vec3f a = from, b = victim ? contact : to;
            MESSAGEPACKET::AddMessagePacketBlockVECTOR(a);
            MESSAGEPACKET::AddMessagePacketBlockVECTOR(b);
            w->WORLDRegisterWorldEvent(id, EVT_ENEMY_PROJECTILE, from, id, path);
            MESSAGEPACKET::CloseMessageData(path);
        }
    }
    if (victim) {
        // An armed bullet damages what it strikes, before the hit record.
        const float damage = DamageFor(weaponType, ammunitionKind, damageScale);
        if (weaponType != 0 && damage > 0.0f) {
            victim->flagsA |= 0x80u;
            victim->collisionStatus |= COLLSTAT_HIT_BY_ENTITY;
            DamageInfo record;
            record.Source = weaponType;
            record.Kind = ammunitionKind;
            record.Team = firerClass;
            record.Direction = direction;
            victim->DecrementHealth(damage, &record);
        }
        COLLISION_REC rec{};
        rec.otherId = id;
        rec.ownContactNumber = 0;
        rec.otherKind = COLLREC_PROJECTILE_HIT;
        rec.surfaceBits = static_cast<unsigned short>(part);
        rec.contactPoint = contact;
        rec.contactNormal = direction;
        victim->EntityCollisionHandler(this, rec, false);
        RemoveMeFromWorld(false);
        return;
    }
    travelled += step;
    matrix.row[3] = MathLib::Vec4f{to.x, to.y, to.z, 1.0f};
    if (travelled >= kBulletRange || step <= 0.0f) RemoveMeFromWorld(false);
}

float BULLET::DamageFor(int weaponType, int bulletKind, float damageScale) {
    if (weaponType == 0) return 0.0f;
    float damage;
    switch (weaponType) {
    case 22:
        damage = 100.0f;
        break;
    case 24:
        damage = 30.0f;
        break;
    case 26:
        damage = 200.0f;
        break;
    case 32:
        damage = 600.0f;
        break;
    case 33:
        damage = 150.0f;
        break;
    default:
        damage = 100.0f;
        break;
    }
    switch (bulletKind) {
    case 2:
    case 3:
        damage *= 1.5f;
        break;
    case 4:
        damage *= 1.25f;
        break;
    case 6:
    case 8:
        damage = 600.0f;
        break;
    case 7:
        damage = 60.0f;
        break;
    case 12:
        damage = 10.0f;
        break;
    case 13:
        damage = 100.0f;
        break;
    default:
        break;
    }
    return damage * damageScale;
}

int SpawnBullet(Entity* firer, const MathLib::Vec3f& from, const MathLib::Vec3f& direction, int weaponType,
                int ammunitionKind, int firerClass) {
    if (!firer || !(direction.Magnitude() > 0.0f)) return -1;
    // Placement (position, no rotation), the four fields, the direction.
    if (!Entity::SetUpSpawnBlock(firer->id, SPAWN_WORLD, 3 * 12 + 4 * 4)) return -1;
    SpawnData* b = Entity::EntitySpawnBlock;
    b->SetSpawnBlockVECTOR(from);
    b->SetSpawnBlockVECTOR(MathLib::Vec3f{0, 0, 0});
    b->SetSpawnBlockINT(firer->id);
    b->SetSpawnBlockINT(weaponType);
    b->SetSpawnBlockINT(ammunitionKind);
    b->SetSpawnBlockINT(firerClass);
    b->SetSpawnBlockVECTOR(direction);
    const int bullet = firer->SpawnEntity(EntityClassIDFromName("BULLET"), SPAWN_WORLD);
    Entity::DeleteSpawnBlock();
    return bullet;
}

bool SenderThrownByNPC(Entity* sender) {
    if (auto* g = dynamic_cast<BulletGrenade*>(sender)) return g->thrownByNPC;
    auto* p = dynamic_cast<ENTITYVEXAProjectile*>(sender);
    return p && p->IsThrownByNPC();
}
