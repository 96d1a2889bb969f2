// Matrix constructors and operations (row-vector convention).
#include "Components/MathLib/matrix.h"

#include "Components/MathLib/quat.h"

namespace MathLib {

// Constant-initialised, so static initialisers in other units can already use both matrices.
constinit const Matrix Matrix::_identity{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
constinit const Matrix Matrix::_zero{{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}};

// The axis must have unit length, or the rows come out scaled and skewed. A quarter turn about z
// gives row 0 = (0, 1, 0), so x maps to y.
Matrix::Matrix(Vec4f const& axis, float angle, Vec4f const& translation) {
    const float s = TableSin(angle), c = TableCos(angle), t = 1.0f - c;
    const float x = axis.x, y = axis.y, z = axis.z;
    row[0] = {t * x * x + c, t * x * y + s * z, t * x * z - s * y, 0.0f};
    row[1] = {t * x * y - s * z, t * y * y + c, t * y * z + s * x, 0.0f};
    row[2] = {t * x * z + s * y, t * y * z - s * x, t * z * z + c, 0.0f};
    row[3] = translation;
}

// Under the row-vector convention a positive angle turns the opposite way from the axis
// constructor: with a at a quarter turn and b = c = 0, row 1 is (0, 0, -1), while a turn about x
// there gives (0, 0, 1).
Matrix::Matrix(float a, float b, float c, Vec4f const& translation) {
    const float sa = TableSin(a), sb = TableSin(b), sc = TableSin(c);
    const float ca = TableCos(a), cb = TableCos(b), cc = TableCos(c);
    row[0] = {cb * cc, -cb * sc, sb, 0.0f};
    row[1] = {sa * sb * cc + ca * sc, ca * cc - sa * sb * sc, -sa * cb, 0.0f};
    row[2] = {sa * sc - ca * sb * cc, ca * sb * sc + sa * cc, ca * cb, 0.0f};
    row[3] = translation;
}

Matrix::Matrix(Quat const& q, Vec3f const& translation)
    : Matrix(q, Vec4f{translation.x, translation.y, translation.z, 1.0f}) {}

Matrix::Matrix(Quat const& q, Vec4f const& translation) {
    // Set3X3FromQuaternion does not write these lanes, so they are cleared here.
    row[0].w = row[1].w = row[2].w = 0.0f;
    Set3X3FromQuaternion(q);
    row[3] = translation;
}

void Matrix::Set3X3FromQuaternion(Quat const& q) {
    // Expects a unit quaternion, as nothing is normalised. For (0, 0, 0.7071, 0.7071), zz and zw
    // are both about 1, so row 0 becomes about (0, 1, 0), a quarter turn about z.
    const float x2 = q.x + q.x, y2 = q.y + q.y, z2 = q.z + q.z;
    const float xx = x2 * q.x, xy = x2 * q.y, xz = x2 * q.z;
    const float yy = y2 * q.y, yz = y2 * q.z, zz = z2 * q.z;
    const float xw = x2 * q.w, yw = y2 * q.w, zw = z2 * q.w;
    row[0].x = 1.0f - (yy + zz);
    row[0].y = xy + zw;
    row[0].z = xz - yw;
    row[1].x = xy - zw;
    row[1].y = 1.0f - (xx + zz);
    row[1].z = yz + xw;
    row[2].x = xz + yw;
    row[2].y = yz - xw;
    row[2].z = 1.0f - (xx + yy);
}

Matrix Matrix::ReturnTranspose() const {
    __m128 r0 = row[0].m(), r1 = row[1].m(), r2 = row[2].m(), r3 = row[3].m();
    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
    return {Vec4f::From(r0), Vec4f::From(r1), Vec4f::From(r2), Vec4f::From(r3)};
}

Matrix& Matrix::SelfTranspose() {
    *this = ReturnTranspose();
    return *this;
}

// Changes this matrix and also returns a copy. Row 0 keeps its direction, while rows 2 and 1 are
// rebuilt by cross products, so the old row 2 counts for nothing except its fourth lane. Rows 0
// and 1 must be non-zero and not parallel.
Matrix Matrix::Orthonormalize() {
    const float w0 = row[0].w, w1 = row[1].w, w2 = row[2].w;
    row[0] = Vec4f::From(_mm_div_ps(row[0].m(), _mm_set1_ps(Length4(row[0]))));
    row[1] = Vec4f::From(_mm_div_ps(row[1].m(), _mm_set1_ps(Length4(row[1]))));
    row[2] = Cross(row[0], row[1]);
    row[1] = Cross(row[2], row[0]);
    row[0].w = w0;
    row[1].w = w1;
    row[2].w = w2;
    return *this;
}

// Valid only when the upper 3x3 is orthonormal, since its transpose then is its inverse. The
// translation is turned back through the old rows and negated: with no rotation, (5, 0, 0) becomes
// (-5, 0, 0).
Matrix Matrix::OrthonormalInverse() const {
    Matrix r = ReturnTranspose();
    const Vec4f& t = row[3];
    // The transpose moved the old translation into these lanes.
    r.row[0].w = r.row[1].w = r.row[2].w = 0.0f;
    r.row[3] = {-Dot4(t, row[0]), -Dot4(t, row[1]), -Dot4(t, row[2]), 1.0f};
    return r;
}

namespace {

float At(Matrix const& m, int r, int c) {
    return (&m.row[r].x)[c];
}

// Determinant of the 3x3 block left after removing row skipR and column skipC.
float Minor(Matrix const& m, int skipR, int skipC) {
    // Lists the rows and columns that remain: skipR = 1 leaves rows 0, 2 and 3.
    int r[3], c[3];
    for (int i = 0, n = 0; i < 4; ++i)
        if (i != skipR) r[n++] = i;
    for (int i = 0, n = 0; i < 4; ++i)
        if (i != skipC) c[n++] = i;
    const float a = At(m, r[0], c[0]), b = At(m, r[0], c[1]), cc = At(m, r[0], c[2]);
    const float d = At(m, r[1], c[0]), e = At(m, r[1], c[1]), f = At(m, r[1], c[2]);
    const float g = At(m, r[2], c[0]), h = At(m, r[2], c[1]), k = At(m, r[2], c[2]);
    return a * (e * k - f * h) - b * (d * k - f * g) + cc * (d * h - e * g);
}

} // namespace

Matrix Matrix::ReturnAdjoint() const {
    Matrix a;
    for (int i = 0; i < 4; ++i) {
        float* out = &a.row[i].x;
        for (int j = 0; j < 4; ++j) {
            // The indices are swapped on purpose, which transposes the cofactors: entry [0][1] is
            // the negated minor without row 1 and column 0.
            const float minor = Minor(*this, j, i);
            out[j] = ((i + j) & 1) ? -minor : minor;
        }
    }
    return a;
}

float Matrix::Determinant() const {
    return row[0].x * Minor(*this, 0, 0) - row[0].y * Minor(*this, 0, 1) + row[0].z * Minor(*this, 0, 2) -
           row[0].w * Minor(*this, 0, 3);
}

Matrix& Matrix::SelfInvert() {
    const float det = Determinant();
    // Only an exact zero is caught, and the caller gets no sign of it; a tiny determinant still
    // yields huge entries.
    if (det == 0.0f) return *this;
    const float inv = 1.0f / det;
    // Completed before any row is overwritten, because every entry draws on the original rows. For
    // a diagonal of 2, 2, 2, 1 the determinant is 8 and the adjoint diagonal 4, 4, 4, 8, giving
    // 0.5, 0.5, 0.5, 1.
    Matrix a = ReturnAdjoint();
    for (int i = 0; i < 4; ++i) row[i] = a.row[i] * inv;
    return *this;
}

} // namespace MathLib
