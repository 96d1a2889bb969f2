// Least form of the particle-burst entity the mission entities and blasts
// spawn (the airlock's steam, a blast's fireball): it reads its spawn
// values, says so on the "mission" trace and removes itself; its own
// subsystem completes it.
#pragma once

#include "Components/EntityLibs/EntityFactory.h"
#include "Components/EntityLibs/Sentient.h"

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

extern EntityFactoryOf<PolynomialParticleSystem> PolynomialParticleSystemFactoryBase;
