#include "world/Angle.h"

#include <cmath>

#include "Components/MathLib/MathLib"
#include "world/World.h"

namespace Util {

float Angle::Difference(float a, float b) {
    constexpr float kPi = MathLib::gPI;
    constexpr float kTwoPi = MathLib::gPI + MathLib::gPI;
    float d = a - b;
    if (!std::isfinite(d)) return d;
    // One turn added or taken per step; angles far outside a turn first
    // come back by whole turns.
    if (d > 4.0f * kTwoPi || d < -4.0f * kTwoPi) d = std::fmod(d, kTwoPi);
    while (d > kPi) d -= kTwoPi;
    while (d < -kPi) d += kTwoPi;
    return d;
}

float Angle::Clamp(float low, float v, float high) {
    if (Difference(v, low) < 0.0f) return low;
    if (Difference(v, high) > 0.0f) return high;
    return v;
}

float Angle::Towards(float target, float current, float rate) {
    const float step = rate * WorldFrameStep();
    if (Difference(target + step, current) < 0.0f) return current - step;
    if (Difference(target - step, current) > 0.0f) return current + step;
    return target;
}

} // namespace Util
