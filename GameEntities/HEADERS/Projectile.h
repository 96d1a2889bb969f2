// Projectiles (least form): what every projectile carries from its spawn
// data for whoever it hits (its firer, weapon type, ammunition kind and
// firer class), and the BULLET that flies along its ray and hands the first
// entity it meets a projectile-hit collision record.
#pragma once

#include "Components/EntityLibs/Collisionable.h"
#include "Components/EntityLibs/EntityFactory.h"

// Collision record kinds and contact types carried in a COLLISION_REC's
// words (see CollisionRecKind and friends below).
constexpr int COLLREC_CONTACT = 1;
constexpr int COLLREC_PROJECTILE_HIT = 2;
constexpr int COLLREC_BUTT_STRIKE = 10;

// The words of a COLLISION_REC as hit handling reads them: the record kind
// (1 contact, 2 projectile hit) in the fourth word, the contact type (10 a
// rifle-butt strike) in the second, the surface id of the part that was hit
// in the surface bits, and the projectile's direction in the normal.
inline int CollisionRecKind(const COLLISION_REC& r) { return r.otherKind; }
inline int CollisionRecContactType(const COLLISION_REC& r) { return r.ownContactNumber; }
inline int CollisionRecSurfaceId(const COLLISION_REC& r) { return r.surfaceBits; }
inline MathLib::Vec3f CollisionRecDirection(const COLLISION_REC& r) { return r.contactNormal; }

class ENTITYVEXAProjectile : public ENTITYcollisionable {
public:
    // Registered each frame by a projectile of an enemy's gun (firer kind
    // 6), packet: VECTOR from, VECTOR to of the frame's path.
    static constexpr int EVT_ENEMY_PROJECTILE = 0x6e0200;
    // The placement, then INT firer id, INT weapon type, INT ammunition
    // kind, INT firer class (4 a player).
    void FromSpawn(int parentId, SpawnData* block) override;
    // Reads the four fields at the block's read cursor.
    void ReadProjectileFields(SpawnData* block);
    // A grenade thrown by an NPC answers true (the grenade sets it).
    virtual bool IsThrownByNPC() const { return thrownByNPC; }

    int firerId = -1;
    int weaponType = 0;
    int ammunitionKind = 0;
    int firerClass = 0;
    bool thrownByNPC = false;
};

// A bullet: spawned in world space at its muzzle (placement type 3), then
// the projectile fields, then VECTOR its direction. Each run it moves
// kBulletSpeed × dt along its direction; the first entity its ray meets
// gets a projectile-hit record and the bullet leaves the world. It leaves
// after kBulletRange in all.
class BULLET : public ENTITYVEXAProjectile {
public:
    static constexpr float kBulletSpeed = 20000.0f;
    static constexpr float kBulletRange = 10000.0f;
    void FromSpawn(int parentId, SpawnData* block) override;
    void Run() override;
    // The damage a bullet deals: by weapon type (22: 100, 24: 30, 26: 200,
    // 32: 600, 33: 150, others 100), changed by the bullet kind (2, 3: x 1.5;
    // 4: x 1.25; 6, 8: 600; 7: 60; 12: 10; 13: 100), times the damage scale;
    // 0 for weapon type 0.
    static float DamageFor(int weaponType, int bulletKind, float damageScale);

    float damageScale = 1.0f;

    MathLib::Vec3f direction{0, 0, 1};
    float travelled = 0.0f;
};

// The "BULLET" factory of the game's table.
extern EntityFactoryOf<BULLET> BULLETFactoryBase;

// Spawns a bullet from `from` along `direction` (made unit length; a zero
// direction spawns nothing) for the firer entity `firer`: the entity id of
// the bullet, -1 when none was made. Guns and the player call it.
int SpawnBullet(Entity* firer, const MathLib::Vec3f& from, const MathLib::Vec3f& direction, int weaponType,
                int ammunitionKind, int firerClass);

// The thrown-by-NPC flag of a flash-bang's sender: only a grenade can be
// thrown by an NPC; any other sender (or none) counts as a player's.
bool SenderThrownByNPC(Entity* sender);
