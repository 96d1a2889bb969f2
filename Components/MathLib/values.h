// Plain value types of the maths library that carry data between systems
// (the particle channels and the renderer's datum values): a plane, a 3 x 3
// matrix and an Euler-angle triple.
#pragma once

#include "Components/MathLib/vector.h"

namespace MathLib {

// The plane a·x + b·y + c·z + d = 0; a point p lies above it when the sum
// is positive.
struct Plane {
    float a, b, c, d;

    float Distance(Vec3f const& p) const { return a * p.x + b * p.y + c * p.z + d; }
};

// Nine floats: three rows of three.
struct Mat3f {
    Vec3f row[3];
};

// Three angles; the template arguments name the axis order and conventions
// the owner reads them with (the data is the same for every order).
template <int A0, int A1, int A2, int P0, int P1, int P2> struct Euler {
    float x, y, z;
};

} // namespace MathLib
