#include "GameEntities/HEADERS/MissionEffects.h"

#include "GameEntities/HEADERS/MissionTrace.h"
#include "core/DbgPrint.h"

constinit EntityFactoryOf<PolynomialParticleSystem> PolynomialParticleSystemFactoryBase{
    "PolynomialParticleSystem", "ENTITYsentient", static_cast<int>(0x926ba8e4), 1};

// ---- PolynomialParticleSystem -----------------------------------------------------

void PolynomialParticleSystem::FromSpawn(int parentId, SpawnData* block) {
    ENTITYsentient::FromSpawn(parentId, block);
    if (!block) return;
    // The values after the placement, in their order: INT, INT, FLOAT, eleven
    // VECTORs, seven FLOATs, INT, FLOAT, INT, FLOAT, four FLOATs, INT, FLOAT,
    // four INTs, INT. A block shorter than that is refused whole.
    const int left = block->BytesWritten() - block->BytesRead();
    if (left < kBlockBytes) {
        DbgPrint("WARNING: PolynomialParticleSystem::FromSpawn: spawn block holds %d bytes of %d; no particles.\n",
                 left, kBlockBytes);
        refused = true;
        return;
    }
    particles = block->ReadSpawnBlockINT();
    emitters = block->ReadSpawnBlockINT();
    block->ReadSpawnBlockFLOAT();
    for (int i = 0; i < 11; ++i) block->ReadSpawnBlockVECTOR();
    for (int i = 0; i < 7; ++i) block->ReadSpawnBlockFLOAT();
    block->ReadSpawnBlockINT();
    block->ReadSpawnBlockFLOAT();
    block->ReadSpawnBlockINT();
    block->ReadSpawnBlockFLOAT();
    for (int i = 0; i < 4; ++i) block->ReadSpawnBlockFLOAT();
    block->ReadSpawnBlockINT();
    block->ReadSpawnBlockFLOAT();
    for (int i = 0; i < 4; ++i) block->ReadSpawnBlockINT();
    kind = block->ReadSpawnBlockINT();
}

int PolynomialParticleSystem::Init() {
    const MathLib::Vec3f at = matrix.row[3].Xyz();
    if (refused)
        MissionTrace("particles %d: refused", id);
    else
        MissionTrace("particles %d: %d particles at (%.0f, %.0f, %.0f)", id, particles, at.x, at.y, at.z);
    return 1;
}

// Gone after a frame, so puffs never fill the entity table.
int PolynomialParticleSystem::Done() {
    RemoveMeFromWorld(true);
    return 1;
}

void PolynomialParticleSystem::Despatch(int state, bool isTrigger) {
    static int (PolynomialParticleSystem::*const kStates[])() = {
        &PolynomialParticleSystem::FlagScriptScheduleManager, &PolynomialParticleSystem::RunScript,
        &PolynomialParticleSystem::FlagScriptExecutionManager, &PolynomialParticleSystem::Init,
        &PolynomialParticleSystem::Done};
    DespatchStates(this, state, isTrigger, kStates, -3);
}
