// Explosion debris: up to 128 spinning chunks that fall, a quarter of them
// bouncing off the level, and fade over their life.
#pragma once

#include "Components/MathLib/vector.h"

class BrondelsWorld;

class IDebrisManager {
public:
    virtual ~IDebrisManager() {}
    virtual void Run(float dt) = 0;
    virtual void PreRender() = 0;
    virtual void PostRender() = 0;
    virtual void Reset() = 0;
    virtual void SpawnDebris(MathLib::Vec3f position, MathLib::Vec3f velocity, MathLib::Vec3f spinAxis,
                             float spinRate, float angle, float size, float life, const char* shader) = 0;

    static IDebrisManager* Create(BrondelsWorld* world);
};

class DebrisManager : public IDebrisManager {
public:
    // Bounds the array below; SpawnDebris turns away requests beyond it and does not evict older
    // chunks.
    static constexpr int kMaxDebris = 128;

    struct Debris {
        MathLib::Vec3f position;
        MathLib::Vec3f velocity;
        MathLib::Vec3f spinAxis;
        // Added to the angle per second and cut to 0.4 of itself at each bounce.
        float spinRate;
        float angle;
        float size;
        // Fixed at spawn as the divisor for the fade, while remainingLife counts down.
        float initialLife;
        float remainingLife;
        const char* shader; // the caller's string
        bool bounces;
        // Set by Run after a slow enough bounce; only a new spawn in the slot clears it.
        bool atRest;
        // Derived from spinAxis, angle and size by UpdateAxes.
        MathLib::Vec3f halfAxes[3];
        void UpdateAxes();
    };

    explicit DebrisManager(BrondelsWorld* world) : world(world) {}
    void Run(float dt) override;
    void PreRender() override;
    void PostRender() override {}
    // Dropping the count is enough, since SpawnDebris rewrites a slot before counting it.
    void Reset() override { count = 0; }
    void SpawnDebris(MathLib::Vec3f position, MathLib::Vec3f velocity, MathLib::Vec3f spinAxis, float spinRate,
                     float angle, float size, float life, const char* shader) override;

    int GetCount() const { return count; }
    BrondelsWorld* GetWorld() const { return world; }
    // The index is not checked: it must be from 0 to GetCount() - 1, and removals in Run can put
    // another chunk at the same index.
    const Debris& Get(int i) const { return debris[i]; }

private:
    Debris debris[kMaxDebris];
    // Live chunks fill slots 0 to count - 1 without gaps.
    int count = 0;
    BrondelsWorld* world;
};
