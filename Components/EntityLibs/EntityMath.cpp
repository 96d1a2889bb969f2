#include "Components/EntityLibs/EntityMath.h"

#include <cmath>

namespace EntityMath {

#ifdef BRONDELS_ENTITY_USES_MATHLIB
// (Filled in when the maths library is on the tree.)
#else
namespace {
// The 8192-step sine lookup of the maths library: the step index is the
// angle times 8192 / 2pi, truncated; the table entry is sin(2pi i / 8192)
// rounded to single precision.
float TableSin(int n) {
    return static_cast<float>(std::sin(2.0 * M_PI * (n & 8191) / 8192.0));
}
void TableSinCos(float a, float& s, float& c) {
    const float pi = 3.14159265358979f;
    int n = static_cast<int>(a * (8192.0f / (pi + pi)));
    s = TableSin(n);
    c = TableSin(n + 2048);
}
// The three-angle constructor: rows of Rx(a)·Ry(b)·Rz(c) as the library lays
// them out, translation (0, 0, 0, 1).
Matrix ThreeAngle(float a, float b, float c) {
    float sa, ca, sb, cb, sc, cc;
    TableSinCos(a, sa, ca);
    TableSinCos(b, sb, cb);
    TableSinCos(c, sc, cc);
    Matrix m;
    m.row[0] = {cb * cc, -cb * sc, sb, 0};
    m.row[1] = {sa * sb * cc + ca * sc, ca * cc - sa * sb * sc, -sa * cb, 0};
    m.row[2] = {sa * sc - ca * sb * cc, ca * sb * sc + sa * cc, ca * cb, 0};
    m.row[3] = {0, 0, 0, 1};
    return m;
}
} // namespace

Matrix Identity() {
    Matrix m;
    m.row[0] = {1, 0, 0, 0};
    m.row[1] = {0, 1, 0, 0};
    m.row[2] = {0, 0, 1, 0};
    m.row[3] = {0, 0, 0, 1};
    return m;
}

Vec4f Row(const Matrix& m, int i) {
    return m.row[i];
}
void SetRow(Matrix& m, int i, const Vec4f& r) {
    m.row[i] = r;
}

Matrix Mul(const Matrix& a, const Matrix& b) {
    Matrix c;
    for (int i = 0; i < 4; ++i) {
        const Vec4f& r = a.row[i];
        c.row[i] = {r.x * b.row[0].x + r.y * b.row[1].x + r.z * b.row[2].x + r.w * b.row[3].x,
                    r.x * b.row[0].y + r.y * b.row[1].y + r.z * b.row[2].y + r.w * b.row[3].y,
                    r.x * b.row[0].z + r.y * b.row[1].z + r.z * b.row[2].z + r.w * b.row[3].z,
                    r.x * b.row[0].w + r.y * b.row[1].w + r.z * b.row[2].w + r.w * b.row[3].w};
    }
    return c;
}
#endif

Vec3f TransformPoint(const Vec3f& p, const Matrix& m) {
    Vec4f r0 = Row(m, 0), r1 = Row(m, 1), r2 = Row(m, 2), r3 = Row(m, 3);
    return Vec3f{p.x * r0.x + p.y * r1.x + p.z * r2.x + r3.x, p.x * r0.y + p.y * r1.y + p.z * r2.y + r3.y,
                 p.x * r0.z + p.y * r1.z + p.z * r2.z + r3.z};
}

Matrix SpawnRotation(const Vec3f& degrees) {
    const float toRadians = 0.017453292f;
    Matrix rx = ThreeAngle(degrees.x * toRadians, 0, 0);
    Matrix ry = ThreeAngle(0, degrees.y * toRadians, 0);
    Matrix rz = ThreeAngle(0, 0, degrees.z * toRadians);
    return Mul(Mul(rz, rx), ry);
}

} // namespace EntityMath
