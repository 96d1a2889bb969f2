// Least forms of two effect entities the bombs spawn: the electromagnetic
// pulse and the light flash. Each reads its spawn values, says so on the
// "mission" trace and removes itself; their own subsystem completes them.
#pragma once

#include "Components/EntityLibs/EntityFactory.h"
#include "Components/EntityLibs/Sentient.h"

class EmpExplosion : public ENTITYsentient {
public:
    void FromSpawn(int parentId, SpawnData* block) override;
    void Despatch(int state, bool isTrigger) override;
    float Radius = 0.0f;

private:
    int Init();
};

class LightFlash : public ENTITYsentient {
public:
    // The bytes the block holds after the placement.
    static constexpr int kBlockBytes = 56;
    void FromSpawn(int parentId, SpawnData* block) override;
    void Despatch(int state, bool isTrigger) override;
    float values[5] = {};          // the five FLOATs: time, radius, ...
    MathLib::Vec3f colours[2] = {}; // the two VECTORs
    unsigned int flags[2] = {};
    float last = 0.0f;
    bool refused = false;

private:
    int Init();
};

extern EntityFactoryOf<EmpExplosion> EmpExplosionFactoryBase;
extern EntityFactoryOf<LightFlash> LightFlashFactoryBase;
