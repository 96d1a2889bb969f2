/*
 * Two short-lived effect entities take their settings from a spawn block, trace them once and
 * remove themselves. FromSpawn fills the members after the base class has read its own part of the
 * block, and Despatch then runs Init as state 0. Init takes the position from the entity's own
 * matrix, so placement is not among the fields read here. The state number it returns has no
 * handler, so nothing more runs.
 */
#include "GameEntities/HEADERS/DeviceEffects.h"

#include "GameEntities/HEADERS/MissionTrace.h"
#include "core/DbgPrint.h"

constinit EntityFactoryOf<EmpExplosion> EmpExplosionFactoryBase{"EmpExplosion", "ENTITYsentient", 0x92e, 1};
// The hex constant is above the largest int, so it has an unsigned type; the cast lets it stand in
// a braced list, which rejects narrowing.
constinit EntityFactoryOf<LightFlash> LightFlashFactoryBase{"LightFlash", "ENTITYsentient",
                                                            static_cast<int>(0xd6a63238), 1};

// ---- EmpExplosion -----------------------------------------------------------------

void EmpExplosion::FromSpawn(int parentId, SpawnData* block) {
    ENTITYsentient::FromSpawn(parentId, block);
    if (block) Radius = block->ReadSpawnBlockFLOAT();
}

int EmpExplosion::Init() {
    const MathLib::Vec3f at = matrix.row[3].Xyz();
    MissionTrace("emp explosion %d: pulse at (%.0f, %.0f, %.0f), radius %.0f", id, at.x, at.y, at.z, Radius);
    RemoveMeFromWorld(true);
    return 1; // no state 1: the strat waits for its removal
}

void EmpExplosion::Despatch(int state, bool isTrigger) {
    static int (EmpExplosion::*const kStates[])() = {&EmpExplosion::FlagScriptScheduleManager,
                                                     &EmpExplosion::RunScript,
                                                     &EmpExplosion::FlagScriptExecutionManager, &EmpExplosion::Init};
    // -3 is the state of the first table entry, so the fourth, Init, is state 0.
    DespatchStates(this, state, isTrigger, kStates, -3);
}

// ---- LightFlash -------------------------------------------------------------------

void LightFlash::FromSpawn(int parentId, SpawnData* block) {
    ENTITYsentient::FromSpawn(parentId, block);
    if (!block) return;
    // Counts what the base call left unread: with 80 bytes written and 24 read, 56 remain. A short
    // block sets refused before a single field is read, so Init traces the refusal and leaves the
    // arrays alone.
    const int left = block->BytesWritten() - block->BytesRead();
    if (left < kBlockBytes) {
        DbgPrint("WARNING: LightFlash::FromSpawn: spawn block holds %d bytes of %d; no flash.\n", left, kBlockBytes);
        refused = true;
        return;
    }
    for (float& v : values) v = block->ReadSpawnBlockFLOAT();
    for (MathLib::Vec3f& c : colours) c = block->ReadSpawnBlockVECTOR();
    for (unsigned int& f : flags) f = block->ReadSpawnBlockBOOL();
    last = block->ReadSpawnBlockFLOAT();
}

int LightFlash::Init() {
    const MathLib::Vec3f at = matrix.row[3].Xyz();
    if (refused)
        MissionTrace("light flash %d: refused", id);
    else
        MissionTrace("light flash %d: at (%.0f, %.0f, %.0f), %.1f s, %.0f to %.0f", id, at.x, at.y, at.z, values[0],
                     values[1], values[2]);
    RemoveMeFromWorld(true);
    return 1;
}

void LightFlash::Despatch(int state, bool isTrigger) {
    static int (LightFlash::*const kStates[])() = {&LightFlash::FlagScriptScheduleManager, &LightFlash::RunScript,
                                                   &LightFlash::FlagScriptExecutionManager, &LightFlash::Init};
    DespatchStates(this, state, isTrigger, kStates, -3);
}
