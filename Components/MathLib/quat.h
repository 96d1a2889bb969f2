// The rotation quaternion: x, y, z (vector part) then w, one quadword.
#pragma once

#include "Components/MathLib/vector.h"

namespace MathLib {

struct Matrix;

struct alignas(16) Quat {
    float x, y, z, w;

    Quat() = default;
    constexpr Quat(float qx, float qy, float qz, float qw) : x(qx), y(qy), z(qz), w(qw) {}
    // Trace method on the upper-left 3x3, negated (w is never positive).
    explicit Quat(Matrix const& m);

    __m128 m() const { return _mm_load_ps(&x); }

    // From this quaternion towards `to`; table weights, or linear ones for
    // close quaternions. Not normalised.
    Quat Slerp(Quat const& to, float t) const;
    // The rotation taking unit direction `from` onto unit direction `to`.
    Quat SetRotVec2Vec(Vec4f const& from, Vec4f const& to);

    static const Quat _identity;
};

inline bool operator==(Quat const& a, Quat const& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}

// The weight table of Slerp: 65 rows of 64 columns plus a trailing float.
extern const float QuatTable[4161];

} // namespace MathLib
