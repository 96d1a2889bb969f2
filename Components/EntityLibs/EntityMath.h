// The entity framework's one door to the maths types. Every use of vectors
// and matrices in Components/EntityLibs goes through this header, so the
// framework builds before the maths library is on the tree and switches to it
// by editing this header alone.
#pragma once

#if __has_include("Components/MathLib/MathLib")
#include "Components/MathLib/MathLib"
#define BRONDELS_ENTITY_USES_MATHLIB 1
#else
// Interim value types with the layout of the maths library's: plain floats,
// Vec4f and Matrix 16-byte aligned, matrices as four rows.
namespace MathLib {
struct Vec3f {
    float x, y, z;
};
struct alignas(16) Vec4f {
    float x, y, z, w;
};
struct alignas(16) Matrix {
    Vec4f row[4];
};
} // namespace MathLib
#endif

namespace EntityMath {
using MathLib::Matrix;
using MathLib::Vec3f;
using MathLib::Vec4f;

Matrix Identity();
Vec4f Row(const Matrix& m, int i);
void SetRow(Matrix& m, int i, const Vec4f& r);
// Row-vector product a · b.
Matrix Mul(const Matrix& a, const Matrix& b);
// p.x·row0 + p.y·row1 + p.z·row2 + row3.
Vec3f TransformPoint(const Vec3f& p, const Matrix& m);
// The placement rotation of a spawn: Rz · Rx · Ry from angles in degrees,
// each axis built with the three-angle matrix constructor alone.
Matrix SpawnRotation(const Vec3f& degrees);
} // namespace EntityMath
