// Smoothing values of the player code: a current value that each frame
// moves part of the way towards a target, the part growing with the tension
// (per second) and the world's frame step. Stick inputs, eye height, head
// lean, weapon sway, recoil, zoom and the status-effect levels use them.
#pragma once

#include "Components/MathLib/MathLib"

class Spring {
public:
    Spring() = default;
    ~Spring() = default;

    void Init(float current, float target, float tension) {
        Current = current;
        Target = target;
        Tension = tension;
    }
    // Stores the target and moves towards it; answers the new current value.
    float Update(float target);

    float GetCurrent() const { return Current; }
    float GetTarget() const { return Target; }
    float GetTension() const { return Tension; }
    void SetCurrent(float v) { Current = v; }
    void SetTarget(float v) { Target = v; }
    void SetTension(float v) { Tension = v; }

    float Current = 0.0f;
    float Target = 1.0f;
    float Tension = 1.0f;
};

class SpringVec3f {
public:
    SpringVec3f() = default;
    ~SpringVec3f() = default;

    // Copies both vectors (a null one leaves that vector as it was).
    void Init(MathLib::Vec3f* current, MathLib::Vec3f* target, float tension);
    // Stores the target and moves the current vector towards it.
    void Update(MathLib::Vec3f* target);

    MathLib::Vec3f* GetCurrent() { return &Current; }
    MathLib::Vec3f* GetTarget() { return &Target; }
    float GetTension() const { return Tension; }

    MathLib::Vec3f Current{0.0f, 0.0f, 0.0f};
    MathLib::Vec3f Target{0.0f, 0.0f, 0.0f};
    float Tension = 1.0f;
};
