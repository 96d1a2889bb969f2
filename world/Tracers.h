// Bullet tracers: streaks drawn once in the next render, then forgotten.
#pragma once

#include <list>

#include "Components/MathLib/vector.h"

class World;

class ITracerManager {
public:
    virtual ~ITracerManager() {}
    virtual void Run(float dt) = 0;
    virtual void Render() = 0;
    virtual void AddTracer(MathLib::Vec3f from, MathLib::Vec3f to, int owner, float duration, float alpha,
                           MathLib::Vec3f colour, float width) = 0;

    // The caller owns the returned object and deletes it through this interface.
    static ITracerManager* Create(World* world);
};

class TracerManager : public ITracerManager {
public:
    struct Tracer {
        MathLib::Vec3f from, to;
        float duration;
        int owner;
        float alpha;
        MathLib::Vec3f colour;
        float width; // half-width of each band
        // The world's game time when the tracer was added; Run drops the tracer once start plus
        // duration has passed.
        float start;
    };
    static constexpr const char* kShader = "Inventory\\Tracer.shader";

    // Keeps the world pointer without owning it. The world may be null, but otherwise must outlive
    // the manager, which reads its clock on adding and running.
    explicit TracerManager(World* world) : world(world) {}
    void Run(float dt) override;
    void Render() override;
    void AddTracer(MathLib::Vec3f from, MathLib::Vec3f to, int owner, float duration, float alpha,
                   MathLib::Vec3f colour, float width) override;
    // Zero after each Render, which drains the list.
    int NumPending() const { return static_cast<int>(tracers.size()); }

private:
    float Now() const;
    // Filled at the back and drawn from the front, so tracers are drawn in the order they were
    // added.
    std::list<Tracer> tracers;
    World* world;
};
