// A thrown grenade: read from its thrower's spawn block, it falls under its
// launch velocity and, when its fuse runs out, reports on the "ai" channel,
// registers the flash-bang event when it is one, and leaves the world. Its
// blast, bounce and other effects are not made yet.
#pragma once

#include "Components/EntityLibs/Entity.h"
#include "Components/EntityLibs/EntityFactory.h"

class BulletGrenade : public Entity {
public:
    static constexpr float kGravity = 981.0f; // units per second squared, downward
    // Registered where a flash-bang (type 4) goes off; sender and id the
    // grenade's own id, no packet.
    static constexpr int EVT_FLASHBANG = 0x200200;

    void FromSpawn(int parentId, SpawnData* block) override;
    void Run() override;

    int firer = -1;
    int grenadeType = 0;
    MathLib::Vec3f velocity{0, 0, 0};
    float fuse = 3.0f;
    float tickDelay = 0.0f;
    bool flagA = false;
    int value = -1;
    // The block's last BOOL: thrown by an NPC (an enemy ignores the flash
    // of its own side's grenades).
    bool thrownByNPC = true;
    bool exploded = false;
};

extern EntityFactoryOf<BulletGrenade> BulletGrenadeFactory;
