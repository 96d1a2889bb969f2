// Angle helpers on radians: the signed difference wrapped into [-pi, pi],
// a clamp to a range measured around the circle, and a turn towards a
// target at most one rate step per frame.
#pragma once

namespace Util {

struct Angle {
    // a - b wrapped into [-pi, pi].
    static float Difference(float a, float b);
    // low when v lies before low, high when past high (each measured the
    // short way round), else v.
    static float Clamp(float low, float v, float high);
    // current moved towards target by at most rate × the world's frame
    // step; lands exactly on the target when within one step.
    static float Towards(float target, float current, float rate);
};

} // namespace Util
