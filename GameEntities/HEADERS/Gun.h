// An enemy NPC's gun: spawned by its NPC as a child held in the right hand,
// it loads the model of its weapon type (with a "FirePos" bone at the
// muzzle) and fires on MSG_TRIGGER along the message's direction. A shot
// spawns a bullet from the muzzle (which hands the entity it meets its hit
// record) and casts one ray whose hit is reported on the "ai" channel.
#pragma once

#include "Components/EntityLibs/Entity.h"
#include "Components/EntityLibs/EntityFactory.h"

class Gun : public Entity {
public:
    // The holder's muzzle request and its answer; the fire modes.
    enum : int {
        MSG_GUN_FIREPOS_REQUEST = 0x1900400,
        MSG_GUN_FIREPOS_REPLY = 0x1910400,
        MSG_GUN_MODE_0 = 0x1920400,
    };
    // How far a shot's ray reaches.
    static constexpr float kRange = 4000.0f;

    void FromSpawn(int parentId, SpawnData* block) override;
    void InitialiseEntityMembers() override;
    void Run() override;
    void ProcessMyMessages() override;

    // The model file of a weapon type (a type without its own: the pistol).
    static const char* ModelForWeapon(int weaponType);
    // The muzzle in world space: the "FirePos" bone, else the gun's place.
    MathLib::Vec3f Muzzle();
    // Casts one shot from the muzzle along the direction (any length; a
    // zero direction fires along the gun's facing). True on a hit.
    bool Fire(const MathLib::Vec3f& direction);
    // The bullet kind of a fire mode: 9, 12 (non-lethal) or 14.
    static int BulletKindForMode(int mode);

    int weaponType = 30;
    int holdFlags = 6;
    // Non-zero once the NPC has dropped the gun: it fires no more.
    int dropped = 0;
    int shotsFired = 0;
    int fireMode = 0; // 0, 1 or 2, set by the mode messages
    MathLib::Vec3f lastDirection{0, 0, 0}; // of the last MSG_TRIGGER
    int lastHitEntity = -1;
};

extern EntityFactoryOf<Gun> GunFactory;
