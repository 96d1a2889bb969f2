// Bounding volumes: the axis-aligned box, the two bounding spheres and the
// oriented box. Comparisons that decide overlap are strict where noted so
// touching volumes give the same answer everywhere.
#pragma once

#include "Components/MathLib/matrix.h"
#include "Components/MathLib/vector.h"

namespace MathLib {

// Centre, squared radius and radius; producers fill both radius fields.
struct BSphere {
    Vec3f centre;
    float radiusSqd;
    float radius;
};

struct BBox3 {
    Vec3f min;
    Vec3f max;
    Vec3f centre;  // (min + max)·0.5
    Vec3f extents; // (max - min)·0.5

    BBox3() = default;
    BBox3(Vec3f const& a, Vec3f const& b);
    void Add(Vec3f const& p);
    // Strict: a sphere that only touches the box does not overlap it.
    bool Overlap(BSphere const& s) const;

private:
    void Update();
};

// Centre in x, y, z; radius in w.
struct alignas(16) Sphere4 {
    Vec4f v;

    Sphere4 Combine(Sphere4 const& other) const;
};

struct alignas(16) OBBox {
    Vec4f centre;
    Vec4f axis[3]; // unit vectors, fourth lane 0
    Vec4f extents; // half-lengths along the axes, fourth lane 0

    OBBox() = default;
    // The box around the segment a-b widened by width on every side.
    OBBox(Vec4f const& a, Vec4f const& b, float width);

    bool Intersects(OBBox const& other) const;
    float CalcDistSqd(Vec4f const& p) const;
    bool DistSqdGreaterThanX(Vec4f const& p, Vec4f const& x) const;
    void ApplyXForm(Matrix const& m);
    bool RayIntersects(Vec4f const& a, Vec4f const& b) const;
};

} // namespace MathLib
