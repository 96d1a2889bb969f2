#include "GameEntities/HEADERS/Gun.h"

#include "GameEntities/HEADERS/Projectile.h"

#include <cmath>

#include "Components/EntityLibs/SpawnData.h"
#include "collision/RayCast.h"
#include "core/DbgPrint.h"
#include "game/ai/AITrace.h"
#include "world/World.h"

EntityFactoryOf<Gun> GunFactory{"Gun", "ENTITYsentient_basic", 0x34f0, 1};

namespace {
// A shot's ray: the senses' group, every shape kind, no coherence.
constexpr unsigned short kShotRayGroup = 9;
constexpr unsigned int kShotRayFlags = 0x300000;
} // namespace

const char* Gun::ModelForWeapon(int type) {
    switch (type) {
    case 21:
        return "WEAPONS\\HKMARK23.AMF";
    case 32:
        return "WEAPONS\\WA2000.AMF";
    case 33:
        return "WEAPONS\\SPAS12.AMF";
    case 28:
        return "weapons\\Franchi-PA8E.AMF";
    case 29:
        return "weapons\\IngramMac10.AMF";
    case 31:
        return "weapons\\AK47.AMF";
    case 34:
        return "weapons\\SPAS12.AMF";
    case 35:
        return "weapons\\HKG3SG1.AMF";
    case 36:
        return "weapons\\HKG11.AMF";
    case 39:
        return "weapons\\TAVOR.AMF";
    case 40:
        return "weapons\\OICW.AMF";
    default:
        return "weapons\\GLock17.AMF";
    }
}

void Gun::FromSpawn(int parent, SpawnData* block) {
    Entity::FromSpawn(parent, block);
    if (!block || !block->HasData()) return;
    weaponType = block->ReadSpawnBlockINT();
    holdFlags = block->ReadSpawnBlockINT();
    if (block->ReadOverrun()) DbgPrint("WARNING: Gun %d: short spawn block; weapon type %d kept\n", id, weaponType);
}

void Gun::InitialiseEntityMembers() {
    Entity::InitialiseEntityMembers();
    ENTITYLoadModel(ModelForWeapon(weaponType), nullptr);
}

void Gun::Run() {
    // A held gun follows the right hand of the NPC that holds it (the NPC's
    // own place and facing while it has no hand bone).
    if (!dropped && theWorld) {
        if (Entity* holder = theWorld->GetEntityFromWorld(parentId)) {
            matrix = holder->matrix;
            MathLib::Vec3f hand;
            if (holder->GetBoneWorldPos("Bip01 R Hand", hand)) {
                const MathLib::Vec3f at = holder->matrix.TransformPoint(hand);
                matrix.row[3] = MathLib::Vec4f{at.x, at.y, at.z, 1.0f};
            }
        }
    }
    Entity::Run();
    ProcessMyMessages();
}

void Gun::ProcessMyMessages() {
    // The muzzle asked for by the holder: the answer goes to the id word.
    while (LookForMessage(MSG_GUN_FIREPOS_REQUEST)) {
        int asker = -1;
        ReadMessageID(asker);
        if (theWorld) theWorld->WORLDSendMessage(id, MSG_GUN_FIREPOS_REPLY, asker, Muzzle(), id, nullptr);
    }
    for (int mode = 0; mode < 3; ++mode)
        while (LookForMessage(MSG_GUN_MODE_0 + 0x10000 * mode)) fireMode = mode;
    while (LookForMessage(0x1a0004)) flagsA |= 0x100u;
    while (LookForMessage(0x1b0004)) flagsA &= ~0x100u;
    if (!LookForMessage(0x160004)) return;
    MathLib::Vec3f direction{0, 0, 0};
    ReadMessageVector(direction);
    lastDirection = direction;
    Fire(direction);
}

int Gun::BulletKindForMode(int mode) {
    return mode == 1 ? 12 : mode == 2 ? 14 : 9;
}

MathLib::Vec3f Gun::Muzzle() {
    MathLib::Vec3f local;
    if (GetBoneWorldPos("FirePos", local)) return matrix.TransformPoint(local);
    return matrix.row[3].Xyz();
}

bool Gun::Fire(const MathLib::Vec3f& direction) {
    MathLib::Vec3f d = direction;
    float len = d.Magnitude();
    if (!(len > 0.0f) || !std::isfinite(len)) {
        d = matrix.row[2].Xyz();
        len = d.Magnitude();
        if (!(len > 0.0f) || !std::isfinite(len)) d = {0, 0, 1}, len = 1.0f;
    }
    d = d * (1.0f / len);
    const MathLib::Vec3f from = Muzzle();
    const MathLib::Vec3f to = from + d * kRange;
    ++shotsFired;
    // The bullet carries the hit to the entity it meets (for its holder, the
    // gun's weapon type, the fire mode's kind and the holder's firer kind);
    // the ray reports what lies ahead.
    Entity* holder = theWorld ? theWorld->GetEntityFromWorld(parentId) : nullptr;
    SpawnBullet(holder ? holder : this, from, d, weaponType, BulletKindForMode(fireMode), holdFlags);
    Collision::MRayObjRec* hit = RayCast(from, to, kShotRayGroup, 0, kShotRayFlags, nullptr);
    lastHitEntity = -1;
    if (!hit) {
        AITrace("gun %d: shot misses", id);
        return false;
    }
    const MathLib::Vec3f p = hit->contact.point;
    if (hit->object && hit->object->userKind == 1) lastHitEntity = static_cast<int>(hit->object->ownerId);
    AITrace("gun %d: shot hits %s %d at (%.0f, %.0f, %.0f)", id, lastHitEntity >= 0 ? "entity" : "level",
            lastHitEntity, p.x, p.y, p.z);
    return true;
}
