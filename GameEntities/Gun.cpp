#include "GameEntities/HEADERS/Gun.h"

#include "GameEntities/HEADERS/Bullet.h"

#include <algorithm>
#include <cmath>

#include "Components/EntityLibs/Operatable.h"
#include "Components/EntityLibs/SpawnData.h"
#include "collision/RayCast.h"
#include "core/DbgPrint.h"
#include "game/ai/AITrace.h"
#include "GameEntities/HEADERS/GunFlare.h"
#include "GameEntities/HEADERS/PropsTrace.h"
#include "world/PersistData.h"
#include "world/World.h"

EntityFactoryOf<Gun> GunFactoryBase{"Gun", "ENTITYsentient_basic", 0x34f0, 1};

KAV::ISndResource* gGunFloorRattle1 = nullptr;
KAV::ISndResource* gGunFloorRattle2 = nullptr;

namespace {
// A shot's ray: the senses' group, every shape kind, no coherence.
constexpr unsigned short kShotRayGroup = 9;
constexpr unsigned int kShotRayFlags = 0x300000;
} // namespace

const char* Gun::ModelForWeapon(int type) { return SoundsForWeapon(type).model; }

Gun::WeaponSounds Gun::SoundsForWeapon(int type) {
    static const char* const kGeneric = "Sfx\\Weapons\\generic-enemy.wav";
    static const char* const kFranchi[3] = {"Sfx\\Weapons\\enemy-weapons\\Spas\\Franchi_SPAS12_01.wav",
                                            "Sfx\\Weapons\\enemy-weapons\\Spas\\Franchi_SPAS12_02.wav",
                                            "Sfx\\Weapons\\enemy-weapons\\Spas\\Franchi_SPAS12_03.wav"};
    static const char* const kGlock[3] = {"Sfx\\Weapons\\enemy-weapons\\glock17\\1.wav",
                                          "Sfx\\Weapons\\enemy-weapons\\glock17\\2.wav",
                                          "Sfx\\Weapons\\enemy-weapons\\glock17\\3.wav"};
    WeaponSounds w{"weapons\\GLock17.AMF", {kGlock[0], kGlock[1], kGlock[2]}, 1};
    bool matched = false;
    auto row = [&](bool match, const char* model, const char* a, const char* b, const char* c, int mode) {
        if (!match) return;
        w = WeaponSounds{model, {a, b, c}, mode};
        matched = true;
    };
    // The rows in their test order: a later match replaces an earlier one.
    row(type == 21, "WEAPONS\\HKMARK23.AMF", kGeneric, nullptr, nullptr, 0);
    row(type == 32, "WEAPONS\\WA2000.AMF", kGeneric, nullptr, nullptr, 0);
    row(type == 33 || type == 34, "WEAPONS\\SPAS12.AMF", "Sfx\\Weapons\\shotgun_blast01.wav", nullptr, nullptr, 0);
    row(type == 26, "weapons\\AK47.AMF", kGeneric, nullptr, nullptr, 0);
    row(type == 28, "weapons\\Franchi-PA8E.AMF", kFranchi[0], kFranchi[1], kFranchi[2], 1);
    row(type == 29, "weapons\\IngramMac10.AMF", kGeneric, nullptr, nullptr, 0);
    row(type == 30, "weapons\\GLock17.AMF", kGlock[0], kGlock[1], kGlock[2], 1);
    row(type == 31, "weapons\\AK47.AMF", "Sfx\\Weapons\\enemy-weapons\\AK-47\\AK47-NewLoop.wav",
        "Sfx\\Weapons\\enemy-weapons\\AK-47\\AK47-LoopEnd.wav", nullptr, 2);
    row(type == 34, "weapons\\SPAS12.AMF", kFranchi[0], kFranchi[1], kFranchi[2], 1);
    row(type == 35, "weapons\\HKG3SG1.AMF", "Sfx\\Weapons\\enemy-weapons\\HK-G3\\G3-Loop_New.wav",
        "Sfx\\Weapons\\enemy-weapons\\HK-G3\\G3-Loop_NewEnd.wav", nullptr, 2);
    row(type == 36, "weapons\\HKG11.AMF", "Sfx\\Weapons\\enemy-weapons\\G11\\G11_BurstLoop_New.wav",
        "Sfx\\Weapons\\enemy-weapons\\G11\\G11_BurstLoopEnd_New.wav", nullptr, 2);
    row(type == 37, "weapons\\SIDEWINDER.AMF", kGeneric, nullptr, nullptr, 0);
    row(type == 39, "weapons\\TAVOR.AMF", kGeneric, nullptr, nullptr, 0);
    row(type == 40, "weapons\\OICW.AMF", kGeneric, nullptr, nullptr, 0);
    (void)matched;
    return w;
}

void Gun::FromSpawn(int parent, SpawnData* block) {
    ENTITYsentient_basic::FromSpawn(parent, block);
    if (block && block->HasData()) {
        weaponType = block->ReadSpawnBlockINT();
        holdFlags = block->ReadSpawnBlockINT();
        if (block->ReadOverrun())
            DbgPrint("WARNING: Gun %d: short spawn block; weapon type %d kept\n", id, weaponType);
    }
    // The holder's side (its bullets carry it on) and its stencil shadow.
    if (Entity* holder = EntityFromWorld(parent)) {
        flagsA |= holder->flagsA & ENTITYVEXAProjectile::kFriendlyFlag;
        flagsB |= holder->flagsB & ENTITYB_CASTS_SHADOW;
    }
    dropped = landed = 0;
    fallSpeed = lastHeight = 0.0f;
    fireMode = 0;
    flagsB |= ENTITYB_RUNS_IN_CUTSCENES;
    gGunFloorRattle1 = Sound_Load("Sfx\\Weapons\\drop-weapon01.wav");
    gGunFloorRattle2 = Sound_Load("Sfx\\Weapons\\drop-weapon02.wav");
}

void Gun::FromMap(PersistData* record, int mapIndex) {
    ENTITYsentient_basic::FromMap(record, mapIndex);
    if (record) {
        int size = 0;
        record->GetInstanceData(size);
    }
    dropped = 0;
    fireMode = 0;
    flagsB |= ENTITYB_RUNS_IN_CUTSCENES;
}

bool Gun::GetBoneWorldTransform(int bone, MathLib::Matrix& out) {
    out = matrix;
    if (bone == 0) {
        const MathLib::Vec3f at = Muzzle();
        out.row[3] = MathLib::Vec4f{at.x, at.y, at.z, 1.0f};
    }
    return true;
}

void Gun::InitialiseEntityMembers() {
    flareId = -1;
    ENTITYsentient_basic::InitialiseEntityMembers();
    // The gun of a holder that is not on the friendly side (an enemy's) does
    // not run in cutscenes, as its holder does not.
    Entity* holder = EntityFromWorld(parentId);
    if (holder && !(holder->flagsA & ENTITYVEXAProjectile::kFriendlyFlag)) flagsB &= ~ENTITYB_RUNS_IN_CUTSCENES;
}

int Gun::Init() {
    // The flare: hidden each frame before the gun runs; a shot shows it for
    // its frame.
    if (theWorld) {
        SpawnData spawn;
        spawn.type = SPAWN_PARENT_MATRIX;
        flareId = theWorld->WORLDSpawnEntityAfterParent(GunFlareFactoryBase.GetEntityID(), id, &spawn);
    }
    if (flareId == -1) flareId = -2; // no flare: none is shown
    // Set on every gun; in this framework the bit marks a selectable item,
    // which only the player's aim reads, and for the NPC it aims at alone.
    // The gun joins no selectable group.
    flagsA |= ENTITY_SELECTABLE_ITEM;
    // A spawned gun receives the world's shadow (its model, loaded below,
    // takes the flag: its lights are sampled with shadow rays whenever it
    // moves) and depends on its holder: the holder is deleted only after
    // the gun has left the world.
    if (flagsA & ENTITY_SPAWNED) {
        flagsB |= ENTITYB_RECEIVES_WORLD_SHADOW;
        if (theWorld && parentId >= 0) theWorld->WORLDMakeDependency(id, parentId);
    }
    const WeaponSounds w = SoundsForWeapon(weaponType);
    ENTITYLoadModel(w.model, nullptr);
    soundMode = w.soundMode;
    if (soundMode == 2) {
        loopSound = Sound_Load(w.sounds[0]);
        tailSound = Sound_Load(w.sounds[1]);
    } else {
        for (int i = 0; i < 3; ++i) shotSounds[i] = w.sounds[i] ? Sound_Load(w.sounds[i]) : nullptr;
    }
    Sound_SetRange(500.0f, 20000.0f);
    SetGravity(false);
    heat = 0.0f;
    AddGlobalTrigger(STATE_EMIT_BARREL_SMOKE, TRIGGER_FRAMES, 0, 1.0f);
    return STATE_MAIN_LOOP;
}

void Gun::RemoveMeFromWorld(bool fromOwnBehaviour) {
    if (flareId != -1 && theWorld)
        if (Entity* f = theWorld->GetEntityFromWorld(flareId)) f->flagsA |= ENTITY_REMOVE_REQUEST;
    ENTITYsentient_basic::RemoveMeFromWorld(fromOwnBehaviour);
}

void Gun::PlayShotSound() {
    const float now = theWorld ? theWorld->gameTime : 0.0f;
    switch (soundMode) {
    case 0:
        if (shotSounds[0]) Sound_Play(shotSounds[0], nullptr);
        break;
    case 1: {
        const int r = theWorld ? theWorld->WORLDRandRangeInt(0, 3) : 0;
        KAV::ISndResource* s = shotSounds[r >= 0 && r < 3 ? r : 0];
        if (s) Sound_Play(s, nullptr);
        break;
    }
    default:
        if (now > lastShotTime + 0.15f && loopSound) {
            Sound_Play(loopSound, nullptr);
            loopRunning = true;
            PropsTrace("gun %d: loop starts", id);
        }
        lastShotTime = now;
        break;
    }
}

void Gun::MakeFlare() {
    if (weaponType == 23 || weaponType == 27 || weaponType == 32)
        heat += 0.2f;
    else if (weaponType == 24 || weaponType == 25 || weaponType == 33)
        heat += 1.0f;
    auto* flare = dynamic_cast<GunFlare*>(flareId != -1 && theWorld ? theWorld->GetEntityFromWorld(flareId) : nullptr);
    if (!flare) return;
    flare->flagsA &= ~static_cast<unsigned int>(ENTITY_INVISIBLE);
    flare->ChangeTo(weaponType, true);
}

int Gun::EmitBarrelSmoke() {
    if (heat <= 0.0f || !theWorld) return STATE_EMIT_BARREL_SMOKE;
    heat = std::min(heat, 1.0f);
    if (!(theWorld->WORLDRandRange(0.0f, 1.0f) < 0.6f)) return STATE_EMIT_BARREL_SMOKE;
    heat -= theWorld->frameStep;
    const float a = std::min(heat * 0.1f, 0.05f);
    if (Entity::SetUpSpawnBlock(id, SPAWN_RELATIVE_TO_BONE, 28 + 232) && Entity::EntitySpawnBlock) {
        using MathLib::Vec3f;
        SpawnData* b = Entity::EntitySpawnBlock;
        const Vec3f zero{0, 0, 0};
        b->SetSpawnBlockVECTOR(zero);
        b->SetSpawnBlockVECTOR(zero);
        b->SetSpawnBlockINT(0);
        b->SetSpawnBlockINT(6);
        b->SetSpawnBlockINT(3);
        b->SetSpawnBlockFLOAT(1.0f);
        for (Vec3f v : {zero, zero, Vec3f{8, 8, 8}, zero, zero, zero, Vec3f{0, 20, 10}, zero,
                        Vec3f{0.1f, 0.1f, 0.11f}, Vec3f{-0.025f, -0.025f, -0.025f}, zero})
            b->SetSpawnBlockVECTOR(v);
        for (float f : {a, -a / 2.0f, 0.0f, 0.0f, 2.0f, 2.0f, 0.0f}) b->SetSpawnBlockFLOAT(f);
        b->SetSpawnBlockINT(1);
        b->SetSpawnBlockFLOAT(1.0f);
        b->SetSpawnBlockINT(1);
        b->SetSpawnBlockFLOAT(2.0f);
        for (float f : {0.0f, 0.0f, 1.0f, 0.0f}) b->SetSpawnBlockFLOAT(f);
        b->SetSpawnBlockINT(0);
        b->SetSpawnBlockFLOAT(0.0f);
        for (int i : {-1, -1, 4, 6, 0}) b->SetSpawnBlockINT(i);
        if (SpawnEntityAfterMe(EntityClassIDFromName("PolynomialParticleSystem"), SPAWN_RELATIVE_TO_BONE) != -1)
            ++smokePuffs;
    }
    Entity::DeleteSpawnBlock();
    return STATE_EMIT_BARREL_SMOKE;
}

void Gun::UpdatePosition() {
    ENTITYsentient_basic::UpdatePosition();
    Entity* holder = theWorld ? theWorld->GetEntityFromWorld(parentId) : nullptr;
    const float now = theWorld ? theWorld->gameTime : 0.0f;
    // A held gun is carried at its holder's point "gundummy": the point's
    // transform, in the holder's frame, then the holder's own matrix as this
    // frame has placed it. A holder without the point, or one that has
    // gone, leaves the gun where it was.
    if (holder && !dropped) {
        MathLib::Matrix point, frame;
        if (theWorld->WORLDEntityLinkedToBoneTransform(id, parentId, kHoldBoneName, point) &&
            theWorld->WORLDEntityLinkedToBoneTransform(id, parentId, -1, frame))
            matrix = point * frame;
    }
    if (holder && dropped && !landed) {
        const float hy = holder->matrix.row[3].y;
        float y = matrix.row[3].y;
        if (y > hy + 35.0f) {
            fallSpeed += (now - lastUpdateTime) * 400.0f;
            y -= fallSpeed;
            if (y < hy + 30.0f) y = hy + 20.0f;
            // Tipping over about the holder's x axis as it falls.
            const float angle = (lastHeight - (y - hy)) * 0.0089504f;
            const MathLib::Vec4f axis = holder->matrix.row[0];
            const MathLib::Matrix turn(MathLib::Vec4f{axis.x, axis.y, axis.z, 0.0f}, angle, MathLib::Vec4f{0, 0, 0, 1});
            for (int i = 0; i < 3; ++i) matrix.row[i] = turn.TransformDirection(matrix.row[i]);
            matrix.row[3].y = y;
        } else {
            landed = 1;
            y = hy + 9.0f;
            matrix.row[3].y = y;
            Sound_SetRange(100.0f, 2000.0f);
            const int r = theWorld ? theWorld->WORLDRandRangeInt(0, 2) : 0;
            KAV::ISndResource* rattle = r == 0 ? gGunFloorRattle2 : gGunFloorRattle1;
            if (rattle) Sound_Play(rattle, nullptr);
            ++rattles;
            PropsTrace("gun %d: lands at (%.0f, %.0f, %.0f), 9 above its holder", id, matrix.row[3].x, y,
                       matrix.row[3].z);
        }
    }
    lastUpdateTime = now;
    lastHeight = matrix.row[3].y;
    // The flare at the muzzle.
    if (flareId != -1 && theWorld) {
        if (Entity* flare = theWorld->GetEntityFromWorld(flareId)) {
            MathLib::Matrix point;
            if (GetBoneWorldTransform("FirePos", point)) {
                flare->matrix = point * matrix;
            } else if (!flareWarned) {
                // Said once per gun: the flare stays where it was.
                flareWarned = true;
                DbgPrint("WARNING: Gun: Failed to get matrix for gun flare.\n");
            }
        }
    }
}

void Gun::Run() {
    if (flareId >= 0 && theWorld)
        if (Entity* flare = theWorld->GetEntityFromWorld(flareId)) flare->flagsA |= ENTITY_INVISIBLE;
    // The holder's requests first: a mode sent with a trigger fires in it.
    ProcessMyMessages();
    ENTITYsentient_basic::Run();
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
}

int Gun::MainLoop() {
    // A burst's loop stops 0.15 s after the last shot, and its tail plays.
    if (soundMode == 2 && loopSound && loopRunning && Sound_IsPlaying(loopSound) && theWorld &&
        lastShotTime + 0.15f < theWorld->gameTime) {
        loopRunning = false;
        Sound_StopAll();
        if (tailSound) Sound_Play(tailSound, nullptr);
        PropsTrace("gun %d: loop stops, tail", id);
    }
    // One shot a frame.
    if (LookForMessage(MSG_TRIGGER)) {
        MathLib::Vec3f direction{0, 0, 0};
        int aimPoint = 0;
        ReadMessageVector(direction);
        ReadMessageID(aimPoint);
        lastDirection = direction;
        Fire(direction, aimPoint);
    }
    // A holder that stops its children stops the gun's too.
    if (StoppedByParent())
        flagsA |= ENTITY_STOPS_CHILDREN;
    else
        flagsA &= ~static_cast<unsigned int>(ENTITY_STOPS_CHILDREN);
    while (LookForMessage(MSG_HIDE)) flagsA |= ENTITY_INVISIBLE;
    while (LookForMessage(MSG_SHOW)) flagsA &= ~static_cast<unsigned int>(ENTITY_INVISIBLE);
    // A gun whose holder is gone, or on its way out of the world, leaves it
    // (and with it the holder's last dependent).
    if (theWorld && IsDependeeRemoved(parentId)) RemoveMeFromWorld(true);
    return STATE_MAIN_LOOP;
}

void Gun::Despatch(int state, bool isTrigger) {
    static int (Gun::*const kStates[])() = {&Gun::Init, &Gun::MainLoop, &Gun::EmitBarrelSmoke};
    DespatchStates(this, state, isTrigger, kStates);
}

void Gun::TriggerChecks(Trigger* t) {
    EvaluateTrigger(t, flagsA, WorldFrameStep());
}

int Gun::BulletKindForMode(int mode) {
    return mode == 1 ? 12 : mode == 2 ? 14 : 9;
}

MathLib::Vec3f Gun::Muzzle() {
    MathLib::Vec3f local;
    if (GetBoneWorldPos("FirePos", local)) return matrix.TransformPoint(local);
    return matrix.row[3].Xyz();
}

bool Gun::Fire(const MathLib::Vec3f& direction, int aimPoint) {
    // An aim point is a place in the world: the bullet turns towards it
    // and the ray looks that way.
    MathLib::Vec3f d = aimPoint ? direction - Muzzle() : direction;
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
    // At bone 0 (the muzzle), along the message's vector.
    if (Entity::SetUpSpawnBlock(id, SPAWN_RELATIVE_TO_BONE, 28 + kBulletBlockBytes) && Entity::EntitySpawnBlock) {
        SpawnData* b = Entity::EntitySpawnBlock;
        b->SetSpawnBlockVECTOR({0, 0, 0});
        b->SetSpawnBlockVECTOR({0, 0, 0});
        b->SetSpawnBlockINT(0);
        WriteBulletBlock(b, weaponType, BulletKindForMode(fireMode), holdFlags, aimPoint ? 1 : 0,
                         aimPoint ? direction : d, -1, -1, 1.0f);
        const int bullet = SpawnEntityAfterMe(BULLETFactoryBase.GetEntityID(), SPAWN_RELATIVE_TO_BONE);
        // The gun shares its holder's collision: the bullet's ray passes
        // the holder's own body.
        Entity* holder = theWorld ? theWorld->GetEntityFromWorld(parentId) : nullptr;
        auto* shot = dynamic_cast<BULLET*>(bullet != -1 && theWorld ? theWorld->GetEntityFromWorld(bullet) : nullptr);
        if (shot && holder && (holder->flagsA & ENTITY_COLLISIONABLE))
            shot->collisionId = static_cast<ENTITYcollisionable*>(holder)->collisionId;
    }
    Entity::DeleteSpawnBlock();
    PlayShotSound();
    MakeFlare();
    PropsTrace("gun %d: weapon %d mode %d shoots, heat %.1f", id, weaponType, fireMode, heat);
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
