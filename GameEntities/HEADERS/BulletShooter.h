// A scripted level entity that, when triggered (MSG_TRIGGER or
// MSG_ACTIVATE), fires a series of bullets with a random spread at the first
// of its target map entities, or along its own x axis without targets, and
// plays a rifle sound for each shot; then waits for the next trigger.
#pragma once

#include <vector>

#include "Components/EntityLibs/EntityFactory.h"
#include "Components/EntityLibs/Sentient.h"

namespace KAV {
class ISndResource;
}

class BulletShooter : public ENTITYsentient {
public:
    static constexpr int MSG_TRIGGER = 0x160004;
    static constexpr int MSG_ACTIVATE = 0x20004;
    static constexpr const char* kShotSound = "Sfx\\Weapons\\Assault_Rifle.wav";

    ~BulletShooter() override;
    // After the placement: INT shot count, FLOAT interval, INT target count,
    // VECTOR spread. A shooter made from a spawn block has no targets.
    void FromSpawn(int parentId, SpawnData* block) override;
    // The sentient's record, then a raw block of the four values and, with
    // a target count of 1 or more, a raw block of the targets' map indices.
    void FromMap(PersistData* record, int mapIndex) override;
    void Despatch(int state, bool isTrigger) override;

    int Init();
    int WaitingToFire();
    int Firing();

    // The direction of one shot (before it is spawned): with targets, to the
    // first one plus the spread; without, the shooter's x axis plus the
    // spread; a missing target: straight up. Draws the spread x, z, y.
    MathLib::Vec3f ShotDirection();

    int shotCount = 0;
    float shotInterval = 0.0f;
    int targetCount = 0;
    MathLib::Vec3f spread{0, 0, 0};
    KAV::ISndResource* shotSound = nullptr;
    std::vector<int> targets; // map indices, at most targetCount
    int seriesFired = 0;      // series started (for the trace and the tests)
    int shotsFired = 0;
};

extern EntityFactoryOf<BulletShooter> BulletShooterFactoryBase;
