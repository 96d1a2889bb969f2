// A particle burst's values as a PolynomialParticleSystem reads them after
// its placement (232 bytes, in the particle entity's field order), and the
// writer of that block. Fields left alone are 0; the attachment entity and
// bone are always -1.
#pragma once

#include "Components/MathLib/vector.h"

class SpawnData;

struct ParticleBurst {
    int count = 0, texture = 0;
    float spreadTimeScale = 1.0f;
    MathLib::Vec3f spread[4]{}, force[4]{}, colour[3]{};
    float alpha[3] = {0, 0, 0};
    float size[4] = {0, 0, 0, 0}; // size -1, 0, 1, 2
    int pairInt = 0;
    float pairFloat = 0.0f;
    int lifeFixed = 1;
    float lifeSeconds = 0.0f;
    float timeScales[4] = {0, 0, 0, 0};
    int wrapping = 0;
    float wrapTime = 0.0f;
    int blend[2] = {4, 6};
    int renderer = 0; // 0 point sprites, 1 billboards
};

void WriteParticleBurst(SpawnData* b, const ParticleBurst& s);
