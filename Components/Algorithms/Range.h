// RANGE(low, value, high): the AI code's clamp. Integer forms give low when
// value < low, otherwise the smaller of value and high; the float form tests
// low <= value instead, so a NaN value yields low.
#pragma once

template <typename T> inline T RANGE(T low, T value, T high) {
    if (value < low) return low;
    return value < high ? value : high;
}

template <> inline float RANGE<float>(float low, float value, float high) {
    if (low <= value) return value < high ? value : high;
    return low;
}
