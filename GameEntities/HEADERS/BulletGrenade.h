// A thrown grenade, on the thrown-projectile base: it flies from its throw
// velocity under its own friction and gravity, bounces off what the base's
// swept ray meets (keeping 0.4 of the mirrored velocity; the first bounce
// registers the grenade-bounce event the NPCs and the squad react to) and
// comes to rest on a floor. Its fuse beeps ever faster; then a concussion
// grenade spawns an explosion, an EMP grenade a pulse, smoke and CS-gas
// grenades (once at rest) a cloud with its bursts and a blocking sphere,
// and a flash-bang registers the flash event, a light flash and its bursts.
// A grenade thrown through a door starts beside the door, flies through it
// and does not collide for its first moments. The "ai" channel reports the
// throw, the top of its first flight, the first bounce, the rest and the
// going off; the "props" channel the effect.
#pragma once

#include "Components/EntityLibs/EntityFactory.h"
#include "GameEntities/HEADERS/Projectile.h"

namespace KAV {
class ISndResource;
}

// Tweakables (the developer pause menu edits them): the share of its
// velocity friction takes a second, and gravity in units per second squared.
extern float GRENADE_FRICTION;
extern float GRENADE_GRAVITY;
// The door throw: horizontal speeds along the door's x and z axes, the
// upward speed, the start's offset along x, the time without collision,
// and how far back along the throw the start is put (a share of it).
extern float Speed_X, Speed_Y, Speed_Z, Offset_X, ColTime, OffsetRatio;

class BulletGrenade : public ENTITYVEXAProjectile {
public:
    // Grenade types; any other loads the fragmentation model and has no
    // effect.
    enum GrenadeType : int { CONCUSSION = 0, EMP = 1, SMOKE = 2, CS_GAS = 3, FLASHBANG = 4 };
    // Registered where a flash-bang goes off; sender and id the grenade's
    // own id, no packet.
    static constexpr int EVT_FLASHBANG = 0x200200;
    // A bounce keeps this share of the mirrored velocity; a grenade moving
    // less than kStopSpeed units in the frame against a surface facing up
    // comes to rest.
    static constexpr float kBounceKeep = 0.4f;
    static constexpr float kStopSpeed = 5.0f;

    ~BulletGrenade() override;
    // After the projectile's three values: INT type, VECTOR throw velocity,
    // FLOAT fuse, FLOAT beep timer, BOOL local, INT door id, BOOL enemy.
    void FromSpawn(int parentId, SpawnData* block) override;
    using ENTITYVEXAProjectile::FromSpawn;
    // The projectile's record, then a header and the same seven values.
    void FromMap(PersistData* record, int mapIndex) override;
    void InitialiseEntityMembers() override;
    void UpdatePosition() override;
    void EntityCollisionHandler(ENTITYcollisionable* other, COLLISION_REC& rec, bool first) override;
    void Despatch(int state, bool isTrigger) override;

    // The door throw's horizontal velocity and start for a door at `doorAt`
    // with unit axes x and z, the grenade at height y, the peek side and
    // half (0 or 1); the velocity's y is Speed_Y.
    static void DoorThrow(const MathLib::Vec3f& doorAt, const MathLib::Vec3f& x, const MathLib::Vec3f& z, float y,
                          int side, int half, MathLib::Vec3f& start, MathLib::Vec3f& velocity);
    // The beep timer set when it runs out with r seconds of fuse left.
    static float NextBeep(float r) { return 0.075f * r > 0.05f ? 0.075f * r : 0.05f; }
    static const char* ModelForType(int type);

    int Init();
    int Fly();
    int ConcussionEffect();
    int EmpEffect();
    int SmokeEffect();
    int CsGasEffect();
    int FlashBangEffect();

    int grenadeType = 0;
    MathLib::Vec3f throwVelocity{0, 0, 0};
    float fuse = 0.0f;
    float beepTimer = 0.0f;
    bool localFlag = false;
    int doorId = -1;
    // The enemy flag is the base's thrownByNPC (read through IsThrownByNPC).
    bool stopped = false;
    bool bounced = false;
    MathLib::Vec3f velocity{0, 0, 0};
    KAV::ISndResource* flashBangSound = nullptr;
    KAV::ISndResource* smokeSound = nullptr;
    KAV::ISndResource* beepSound = nullptr;
    float noCollisionTime = 0.0f;

    // Host bookkeeping: the top of the first flight has been reported; the
    // beeps sounded; the effect entities spawned.
    bool topReported = false;
    int beeps = 0;
    int effectsSpawned = 0;

private:
    // Spawns `className` with the block `write` fills after the placement
    // (type and placement bytes as given); false when no block is free.
    template <class F> bool SpawnEffect(const char* className, SpawnFlagTypes type, int bytes, F&& write);
    bool SpawnBurstHere(int which);
    // Waits `seconds` of world time and removes the grenade; a forced state
    // is returned at once.
    int WaitAndRemove(float seconds);
    int Cloud(bool gas);
};

extern EntityFactoryOf<BulletGrenade> BulletGrenadeFactoryBase;
