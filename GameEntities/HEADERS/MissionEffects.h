// Least forms of two effect entities the mission entities spawn: the
// shaped-charge blast (spawned by the breaching charge) and the particle
// system (the airlock's steam). Each reads its spawn values, says so on the
// "mission" trace and removes itself; their own subsystem completes them.
#pragma once

#include "Components/EntityLibs/EntityFactory.h"
#include "Components/EntityLibs/Sentient.h"

class ShapedChargeExplosion : public ENTITYsentient {
public:
    void FromSpawn(int parentId, SpawnData* block) override;
    void Despatch(int state, bool isTrigger) override;
    float radius = 0.0f, strength = 0.0f;

private:
    int Init();
};

class PolynomialParticleSystem : public ENTITYsentient {
public:
    // The bytes the block holds after the placement.
    static constexpr int kBlockBytes = 232;
    void FromSpawn(int parentId, SpawnData* block) override;
    void Despatch(int state, bool isTrigger) override;
    int particles = 0, emitters = 0; // the first two values
    int kind = 0;                    // the last value
    bool refused = false;

private:
    int Init();
    int Done();
};

extern EntityFactoryOf<ShapedChargeExplosion> ShapedChargeExplosionFactoryBase;
extern EntityFactoryOf<PolynomialParticleSystem> PolynomialParticleSystemFactoryBase;
