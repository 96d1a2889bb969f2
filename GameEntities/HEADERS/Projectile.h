// The thrown-projectile base: bullets, grenades and the glow stick. A
// sentient that flies without the framework's gravity, belongs to the side
// of the entity that fired it (its parent), and replaces the framework's
// collision with one swept ray along its movement of the frame: what the
// ray hits is damaged (armed projectiles only), told of the hit and handed
// to the projectile's own collision handler; the movement stops one unit in
// front of the surface; glass panes along the path break; and a projectile
// fired by an enemy's gun announces its path to the squad.
#pragma once

#include "Components/EntityLibs/Collisionable.h"
#include "Components/EntityLibs/EntityFactory.h"
#include "Components/EntityLibs/Sentient.h"

// Collision record kinds and contact types carried in a COLLISION_REC's
// words (see CollisionRecKind and friends below).
constexpr int COLLREC_CONTACT = 1;
constexpr int COLLREC_PROJECTILE_HIT = 2;
constexpr int COLLREC_BUTT_STRIKE = 10;

// The words of a COLLISION_REC as hit handling reads them: the record kind
// (1 contact, 2 projectile hit) in the fourth word, the contact type (10 a
// rifle-butt strike) in the second, the surface id of the part that was hit
// in the surface bits, and the projectile's direction in the normal of the
// record a struck entity receives.
inline int CollisionRecKind(const COLLISION_REC& r) { return r.otherKind; }
inline int CollisionRecContactType(const COLLISION_REC& r) { return r.ownContactNumber; }
inline int CollisionRecSurfaceId(const COLLISION_REC& r) { return r.surfaceBits; }
inline MathLib::Vec3f CollisionRecDirection(const COLLISION_REC& r) { return r.contactNormal; }

// The damage record a projectile hands the entity it strikes. Its first six
// words are the players' DamageInfo (source, kind, team, direction).
struct ProjectileDamageRecord {
    std::int32_t weaponType = 0;
    std::int32_t bulletKind = 0;
    std::int32_t firerKind = 0;
    MathLib::Vec3f direction{0, 0, 0};
    std::int32_t unused[2] = {0, 0};
    MathLib::Vec3f direction2{0, 0, 0};
};

// Firer kinds: who fired a projectile.
enum FirerKind : int { FIRER_OTHER = 0, FIRER_PLAYER = 4, FIRER_AGENT_GUN = 5, FIRER_NPC_GUN = 6 };

class ENTITYVEXAProjectile : public ENTITYsentient {
public:
    // Registered each frame by a projectile of an enemy's gun (firer kind
    // 6), packet: VECTOR from, VECTOR to of the frame's path.
    static constexpr int EVT_ENEMY_PROJECTILE = 0x6e0200;
    // Entity flags the class uses.
    static constexpr unsigned int kProjectileFlag = 0x200;     // two projectiles never collide
    static constexpr unsigned int kFriendlyFlag = 0x400000;    // the firer's side
    // The collisionable flag word's bits: struck, struck an entity, tests
    // entities with its ray.
    static constexpr int kStruck = 0x2, kStruckEntity = 0x8, kTestsEntities = 0x10;

    // The placement, then INT weapon type, INT bullet kind, INT firer kind;
    // the spawner (parentId) is the firer.
    void FromSpawn(int parentId, SpawnData* block) override;
    // The sentient's record, then a header and the three integers.
    void FromMap(PersistData* record, int mapIndex) override;
    void InitialiseEntityMembers() override;
    // The frame's swept ray (see the file's comment): the correction to the
    // end of the frame's movement.
    MathLib::Vec3f BasicCollision() override;
    // A grenade thrown by an NPC answers true (the grenade stores the flag).
    virtual bool IsThrownByNPC() const { return thrownByNPC; }

    // The firer: the parent id.
    int FirerId() const { return parentId; }

    int weaponType = 0; // WEAPON_TYPE of the firer's weapon; 0: no damage
    int bulletKind = 0;
    int firerKind = 0;
    bool thrownByNPC = false;
    // The frame's path as the last BasicCollision cast it (for tests and
    // the benchmark): from, the end it reached, and whether a hit cut it.
    MathLib::Vec3f lastPathFrom{0, 0, 0}, lastPathTo{0, 0, 0};
    bool lastPathHit = false;
};

// Who shot a projectile: its firer, or the holder of the gun that fired it
// (a gun's bullets are the gun's children).
int ProjectileShooterId(const ENTITYVEXAProjectile& p);

// The thrown-by-NPC flag of a flash-bang's sender: only a grenade can be
// thrown by an NPC; any other sender (or none) counts as a player's.
bool SenderThrownByNPC(Entity* sender);
