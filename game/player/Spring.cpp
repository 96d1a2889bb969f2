// The springs move by min(1, tension × frame step) of the remaining distance
// each update and snap onto the target once they are within 0.0001 of it
// (squared, for vectors).
#include "game/player/Spring.h"

#include <algorithm>

#include "world/World.h"

float Spring::Update(float target) {
    Target = target;
    const float d = target - Current;
    if (d > -0.0001f && d < 0.0001f) {
        Current = target;
    } else {
        Current += d * std::min(1.0f, Tension * WorldFrameStep());
    }
    return Current;
}

void SpringVec3f::Init(MathLib::Vec3f* current, MathLib::Vec3f* target, float tension) {
    if (current) Current = *current;
    if (target) Target = *target;
    Tension = tension;
}

void SpringVec3f::Update(MathLib::Vec3f* target) {
    if (target) Target = *target;
    const float dx = Target.x - Current.x, dy = Target.y - Current.y, dz = Target.z - Current.z;
    if (dx * dx + dy * dy + dz * dz < 0.0001f) {
        Current = Target;
        return;
    }
    const float k = std::min(1.0f, Tension * WorldFrameStep());
    Current = MathLib::Vec3f{Current.x + dx * k, Current.y + dy * k, Current.z + dz * k};
}
