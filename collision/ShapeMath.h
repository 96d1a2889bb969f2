// Small scalar vector helpers for the shape tests. Every operation is plain
// single-precision arithmetic in a fixed order, so results repeat exactly.
#pragma once

#include <cmath>

#include "Components/MathLib/MathLib"

namespace Collision {

struct V3 {
    float x = 0, y = 0, z = 0;
};
inline V3 operator+(V3 a, V3 b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline V3 operator-(V3 a, V3 b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline V3 operator*(V3 a, float s) {
    return {a.x * s, a.y * s, a.z * s};
}
inline float Dot(V3 a, V3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline V3 Cross(V3 a, V3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float Len(V3 a) {
    return std::sqrt(Dot(a, a));
}
// A zero vector stays zero instead of becoming NaN.
inline V3 Normalised(V3 a) {
    const float l = Len(a);
    return l > 0.0f ? a * (1.0f / l) : V3{};
}
inline float Axis(V3 a, int i) {
    return i == 0 ? a.x : i == 1 ? a.y : a.z;
}

// Conversions between the shape vector and the maths library's vectors.
inline V3 P3(const MathLib::Vec4f& v) {
    return {v.x, v.y, v.z};
}
inline MathLib::Vec3f M3(V3 v) {
    return MathLib::Vec3f{v.x, v.y, v.z};
}
inline MathLib::Vec4f W4(V3 v, float w) {
    return MathLib::Vec4f{v.x, v.y, v.z, w};
}

// Row-vector transforms: p.x·row0 + p.y·row1 + p.z·row2 (+ row3 for points).
inline V3 XformPoint(const MathLib::Matrix& m, V3 p) {
    return {p.x * m.row[0].x + p.y * m.row[1].x + p.z * m.row[2].x + m.row[3].x,
            p.x * m.row[0].y + p.y * m.row[1].y + p.z * m.row[2].y + m.row[3].y,
            p.x * m.row[0].z + p.y * m.row[1].z + p.z * m.row[2].z + m.row[3].z};
}
inline V3 XformDir(const MathLib::Matrix& m, V3 d) {
    return {d.x * m.row[0].x + d.y * m.row[1].x + d.z * m.row[2].x,
            d.x * m.row[0].y + d.y * m.row[1].y + d.z * m.row[2].y,
            d.x * m.row[0].z + d.y * m.row[1].z + d.z * m.row[2].z};
}
// Product of two row-vector matrices: a first, then b.
inline MathLib::Matrix MatMul(const MathLib::Matrix& a, const MathLib::Matrix& b) {
    MathLib::Matrix c;
    for (int i = 0; i < 4; ++i) {
        const float* r = &a.row[i].x;
        float o[4];
        for (int j = 0; j < 4; ++j) {
            const float* c0 = &b.row[0].x;
            const float* c1 = &b.row[1].x;
            const float* c2 = &b.row[2].x;
            const float* c3 = &b.row[3].x;
            o[j] = r[0] * c0[j] + r[1] * c1[j] + r[2] * c2[j] + r[3] * c3[j];
        }
        c.row[i] = MathLib::Vec4f{o[0], o[1], o[2], o[3]};
    }
    return c;
}
inline V3 RowLenV(const MathLib::Matrix& m, int row) {
    return {m.row[row].x, m.row[row].y, m.row[row].z};
}
// Length of row a (x, y, z): the scale the matrix gives input axis a.
inline float RowLength(const MathLib::Matrix& m, int a) {
    return Len(RowLenV(m, a));
}
// Length of column a (x, y, z rows) of the matrix: how far one unit along
// output axis a reaches back in the input frame is bounded by it.
inline float ColumnLength(const MathLib::Matrix& m, int a) {
    const float c0 = (&m.row[0].x)[a], c1 = (&m.row[1].x)[a], c2 = (&m.row[2].x)[a];
    return std::sqrt(c0 * c0 + c1 * c1 + c2 * c2);
}

} // namespace Collision
