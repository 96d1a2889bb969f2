// Every shot in the game: a short-lived thrown projectile created by whoever
// fires (the player kinds, the guns of NPCs and agents, the scripted bullet
// shooter). It starts at the firer's muzzle, flies straight at 40,000 units a
// frame (a bean-bag shot: slowly, under its own gravity and friction), is
// tested by the projectile base's swept ray each frame, and on impact does
// what makes a shot seen and heard: statistics for the entity hit, a
// bullet-hole decal (on a prop too, riding it) and an impact sound (an
// entity's only for flesh) picked by the surface material from
// `impactInfo`, particle bursts for concrete, metal and pipes (a pipe also
// leaks gas), the bullet-impact world event, a ricochet or a stop; it draws
// a tracer while it flies. It lives at most 3 s.
#pragma once

#include "GameEntities/HEADERS/Projectile.h"
#include "audio/KAV.h"

class SpawnData;

// One row of the impact table: a surface material and its null-terminated
// lists of impact sound names and decal shader names.
struct BulletImpactRecord {
    std::uint32_t surface;
    const char* const* sounds;
    const char* const* decals;
};
inline constexpr int kBulletImpactRows = 23;
extern const BulletImpactRecord impactInfo[kBulletImpactRows];
// The row of a surface material, null when the table has none.
const BulletImpactRecord* FindBulletImpact(int surface);
// The number of names in a null-terminated list (0 for a null list).
int BulletImpactListCount(const char* const* list);

// The bean-bag tweakables (the developer pause menu edits them).
extern float BEANBAG_SPEED;
extern float BEANBAG_FRICTION;
extern float BEANBAG_GRAVITY;

class BULLET : public ENTITYVEXAProjectile {
public:
    static constexpr int EVT_BULLET_IMPACT = 0x140200;
    static constexpr float kFlightSpeed = 40000.0f; // units a frame
    static constexpr float kLifetime = 3.0f;
    static constexpr const char* kBeanbagModel = "Weapons\\Beanbag.AMF";

    ~BULLET() override;
    // The projectile's three values, then INT aim-point flag, VECTOR aim
    // vector, INT muzzle bone, INT tracer bone, FLOAT damage scale.
    void FromSpawn(int parentId, SpawnData* block) override;
    // The projectile's record, then a header and the same five values.
    void FromMap(PersistData* record, int mapIndex) override;
    void InitialiseEntityMembers() override;
    void UpdatePosition() override;
    void EntityCollisionHandler(ENTITYcollisionable* other, COLLISION_REC& rec, bool first) override;
    void Despatch(int state, bool isTrigger) override;

    // The damage a bullet deals before its damage scale: by weapon type,
    // then changed by the bullet kind (set-up steps 5 and 6).
    static float BaseDamage(int weaponType, int bulletKind);
    bool Stopped() const { return stopTime >= 0.0f; }

    int Init();
    int DelayStop();
    int DelayedRemove();

    // Members, in order.
    int aimPointFlag = 0;
    MathLib::Vec3f aimVector{0, 0, 0};
    int muzzleBone = -1;
    int tracerBone = -1;
    float damageScale = 1.0f;
    float stopTime = -1.0f;
    int passThrough = 0;
    unsigned char aimed = 0;
    unsigned char tracer = 0;
    MathLib::Vec3f tracerColour{1.0f, 1.0f, 0.7f};
    float tracerSize = 2.0f;
    float tracerAlpha = 0.2f;
    int ricochetsLeft = 0;
    MathLib::Vec3f beanbagVelocity{0, 0, 0};
    unsigned char collided = 0;
    MathLib::Vec3f velocityAfterCollision{0, 0, 0};
    MathLib::Vec3f lastHitNormal{0, 0, 0};
    MathLib::Vec3f lastHitPoint{0, 0, 0};

    // Bursts and gas leaks spawned by this bullet's impacts (for the trace
    // and the tests).
    int burstsSpawned = 0;
    int gasLeaksSpawned = 0;

private:
    // The flight velocity of this frame: the bean-bag velocity or the body's.
    MathLib::Vec3f BodyVelocity() const { return displacement; }
    void PlayImpactSound(KAV::ISndResource* sound, const MathLib::Vec3f& at);
    const char* LayDecal(const COLLISION_REC& rec, Entity* carrier);
    void WorldImpact(const COLLISION_REC& rec, char* what, std::size_t size);
    void EntityImpact(ENTITYcollisionable* other, const COLLISION_REC& rec, char* what, std::size_t size);
    void ImpactEffect(int surface, const COLLISION_REC& rec, char* what, std::size_t size);
    bool SpawnBurst(int which, const MathLib::Vec3f& at, const MathLib::Vec3f& normal);
    bool SpawnGasLeak(const MathLib::Vec3f& at);
};

// Writes a bullet's values after the placement the caller wrote.
void WriteBulletBlock(SpawnData* block, int weaponType, int bulletKind, int firerKind, int aimPointFlag,
                      const MathLib::Vec3f& aim, int muzzleBone, int tracerBone, float damageScale);
// The bytes of the values WriteBulletBlock writes.
inline constexpr int kBulletBlockBytes = 3 * 4 + 4 + 12 + 4 + 4 + 4;

// Spawns a bullet as the player kinds do: placed in world space at `from`
// (angles 0) by `spawner`, which becomes its firer, flying along `direction`
// (aim-point flag 0), no muzzle bone, the given tracer bone. The bullet's
// entity id, -1 when none was made.
int SpawnBulletFrom(Entity& spawner, const MathLib::Vec3f& from, const MathLib::Vec3f& direction, int weaponType,
                    int bulletKind, int firerKind, int tracerBone = -1, float damageScale = 1.0f);

// The "BULLET" factory of the game's table.
extern EntityFactoryOf<BULLET> BULLETFactoryBase;
