// Small vector helpers shared by the NPC code.
#pragma once

#include "Components/MathLib/MathLib"

// The vector on the ground plane (y = 0) at unit length; a vector with no
// ground part gives (0, 0, 0), never NaN. Every facing, side and
// hit-direction computation of the NPCs goes through it.
inline MathLib::Vec3f FlattenAndNormalise(const MathLib::Vec3f& v) {
    const MathLib::Vec3f flat{v.x, 0.0f, v.z};
    const float len = flat.Magnitude();
    if (!(len > 0.0f) || !std::isfinite(len)) return {0.0f, 0.0f, 0.0f};
    return flat * (1.0f / len);
}

inline float DotProduct(const MathLib::Vec3f& a, const MathLib::Vec3f& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// The vector turned about the vertical axis by the angle (radians), with the
// sine and cosine of the maths library's table.
inline MathLib::Vec3f RotateIn2D(const MathLib::Vec3f& v, float angle) {
    const float s = MathLib::TableSin(angle), c = MathLib::TableCos(angle);
    return {v.x * c - v.z * s, v.y, v.z * c + v.x * s};
}
