// The 4x4 transform: four Vec4f rows, row-vector convention (a point p maps
// to p.x·row0 + p.y·row1 + p.z·row2 + row3; A·B applies A first, then B).
#pragma once

#include "Components/MathLib/vector.h"

namespace MathLib {

struct Quat;

struct alignas(16) Matrix {
    Vec4f row[4];

    Matrix() = default;
    constexpr Matrix(Vec4f const& r0, Vec4f const& r1, Vec4f const& r2, Vec4f const& r3) : row{r0, r1, r2, r3} {}
    // Rotation by angle (radians, table trigonometry) about a unit axis.
    Matrix(Vec4f const& axis, float angle, Vec4f const& translation);
    // The column-vector product Rx(a)·Ry(b)·Rz(c), stored as printed.
    Matrix(float a, float b, float c, Vec4f const& translation);
    Matrix(Quat const& q, Vec3f const& translation);
    Matrix(Quat const& q, Vec4f const& translation);

    // Upper-left 3x3 only; fourth lanes and row 3 are left as they were.
    void Set3X3FromQuaternion(Quat const& q);
    Matrix& SelfTranspose();
    Matrix ReturnTranspose() const;
    Matrix Orthonormalize();
    Matrix OrthonormalInverse() const;
    Matrix ReturnAdjoint() const;
    // Leaves a singular matrix (determinant exactly 0) unchanged.
    Matrix& SelfInvert();

    float Determinant() const;

    // p.x·row0 + p.y·row1 + p.z·row2 + row3 (the point's fourth lane is 1).
    Vec4f TransformPoint(Vec4f const& p) const {
        const __m128 v = p.m();
        __m128 r = _mm_mul_ps(_mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 0, 0, 0)), row[0].m());
        r = _mm_add_ps(r, _mm_mul_ps(_mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 1, 1)), row[1].m()));
        r = _mm_add_ps(r, _mm_mul_ps(_mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 2, 2, 2)), row[2].m()));
        return Vec4f::From(_mm_add_ps(r, row[3].m()));
    }
    Vec3f TransformPoint(Vec3f const& p) const { return TransformPoint(Vec4f{p.x, p.y, p.z, 1.0f}).Xyz(); }
    // d.x·row0 + d.y·row1 + d.z·row2.
    Vec4f TransformDirection(Vec4f const& d) const {
        const __m128 v = d.m();
        __m128 r = _mm_mul_ps(_mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 0, 0, 0)), row[0].m());
        r = _mm_add_ps(r, _mm_mul_ps(_mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 1, 1)), row[1].m()));
        return Vec4f::From(_mm_add_ps(r, _mm_mul_ps(_mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 2, 2, 2)), row[2].m())));
    }

    static const Matrix _identity;
    static const Matrix _zero;
};

// C = A·B: row i of C = A[i][0]·B0 + A[i][1]·B1 + A[i][2]·B2 + A[i][3]·B3.
inline Matrix operator*(Matrix const& a, Matrix const& b) {
    const __m128 b0 = b.row[0].m(), b1 = b.row[1].m(), b2 = b.row[2].m(), b3 = b.row[3].m();
    const __m128 c0 = Combine4(a.row[0].m(), b0, b1, b2, b3);
    const __m128 c1 = Combine4(a.row[1].m(), b0, b1, b2, b3);
    const __m128 c2 = Combine4(a.row[2].m(), b0, b1, b2, b3);
    const __m128 c3 = Combine4(a.row[3].m(), b0, b1, b2, b3);
    Matrix c;
    _mm_store_ps(&c.row[0].x, c0);
    _mm_store_ps(&c.row[1].x, c1);
    _mm_store_ps(&c.row[2].x, c2);
    _mm_store_ps(&c.row[3].x, c3);
    return c;
}

// A matrix followed by its inverse.
struct alignas(16) XfmAndInv {
    Matrix xfm;
    Matrix inv;

    static const XfmAndInv _identity;
};

} // namespace MathLib
