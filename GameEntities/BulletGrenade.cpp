#include "GameEntities/HEADERS/BulletGrenade.h"

#include <cmath>

#include "Components/EntityLibs/SpawnData.h"
#include "core/DbgPrint.h"
#include "game/ai/AITrace.h"
#include "world/World.h"

EntityFactoryOf<BulletGrenade> BulletGrenadeFactory{"BulletGrenade", "ENTITYVEXAProjectile",
                                                    static_cast<int>(0xd423566a), 1};

void BulletGrenade::FromSpawn(int parent, SpawnData* block) {
    Entity::FromSpawn(parent, block);
    firer = parent;
    if (!block || !block->HasData()) return;
    // The projectile's three values, then the grenade's own.
    for (int i = 0; i < 3; ++i) block->ReadSpawnBlockINT();
    grenadeType = block->ReadSpawnBlockINT();
    velocity = block->ReadSpawnBlockVECTOR();
    if (!std::isfinite(velocity.x) || !std::isfinite(velocity.y) || !std::isfinite(velocity.z)) velocity = {0, 0, 0};
    fuse = block->ReadSpawnBlockFLOAT();
    tickDelay = block->ReadSpawnBlockFLOAT();
    flagA = block->ReadSpawnBlockBOOL() != 0;
    value = block->ReadSpawnBlockINT();
    thrownByNPC = block->ReadSpawnBlockBOOL() != 0;
    if (block->ReadOverrun()) DbgPrint("WARNING: BulletGrenade %d: short spawn block; defaults kept\n", id);
    if (!std::isfinite(fuse)) {
        DbgPrint("WARNING: BulletGrenade %d: fuse is not a number; 3 s used\n", id);
        fuse = 3.0f;
    }
    AITrace("grenade %d: thrown by %d, type %d, fuse %.1f s", id, firer, grenadeType, static_cast<double>(fuse));
}

void BulletGrenade::Run() {
    Entity::Run();
    if (exploded) return;
    const float dt = WorldFrameStep();
    velocity.y -= kGravity * dt;
    matrix.row[3].x += velocity.x * dt;
    matrix.row[3].y += velocity.y * dt;
    matrix.row[3].z += velocity.z * dt;
    tickDelay -= dt;
    if (tickDelay <= 0.0f) {
        tickDelay = 0.075f * fuse;
        if (tickDelay < 0.05f) tickDelay = 0.05f;
    }
    fuse -= dt;
    if (fuse > 0.0f) return;
    exploded = true;
    AITrace("grenade %d: goes off (type %d) at (%.0f, %.0f, %.0f)", id, grenadeType,
            static_cast<double>(matrix.row[3].x), static_cast<double>(matrix.row[3].y),
            static_cast<double>(matrix.row[3].z));
    if (grenadeType == 4 && theWorld)
        theWorld->WORLDRegisterWorldEvent(id, EVT_FLASHBANG, matrix.row[3].Xyz(), id, nullptr);
    RemoveEntityFromWorld(id);
}
