// Matrix constructors and operations, quaternions and Slerp.
#include <gtest/gtest.h>

#include <cmath>

#include "Components/MathLib/MathLib"

using namespace MathLib;

namespace {

constexpr float kStep = (gPI + gPI) / 8192.0f;

void ExpectNear(Vec4f const& a, Vec4f const& b, float tol = 1e-5f) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
    EXPECT_NEAR(a.w, b.w, tol);
}

void ExpectNear(Matrix const& a, Matrix const& b, float tol = 1e-5f) {
    for (int i = 0; i < 4; ++i) ExpectNear(a.row[i], b.row[i], tol);
}

bool SameRotation(Quat const& a, Quat const& b, float tol) {
    auto near = [tol](Quat const& p, Quat const& q) {
        return std::fabs(p.x - q.x) < tol && std::fabs(p.y - q.y) < tol && std::fabs(p.z - q.z) < tol &&
               std::fabs(p.w - q.w) < tol;
    };
    return near(a, b) || near(a, Quat(-b.x, -b.y, -b.z, -b.w));
}

const Vec4f kOrigin{0, 0, 0, 1};

} // namespace

TEST(MathMatrix, AxisAngleRotation) {
    // Angle 0: identity rotation whatever the axis; the translation row is
    // copied with its fourth lane.
    Matrix m(Vec4f{0.6f, 0.8f, 0, 0}, 0.0f, Vec4f{1, 2, 3, 5});
    EXPECT_EQ((Vec4f{1, 0, 0, 0}), m.row[0]);
    EXPECT_EQ((Vec4f{0, 1, 0, 0}), m.row[1]);
    EXPECT_EQ((Vec4f{0, 0, 1, 0}), m.row[2]);
    EXPECT_EQ((Vec4f{1, 2, 3, 5}), m.row[3]);
    // Just below 2·pi: step 8191, a rotation by -2·pi/8192, not the identity.
    Matrix z(Vec4f{0, 0, 1, 0}, 2 * gPI - kStep * 0.5f, kOrigin);
    EXPECT_EQ(Sine_Table[8191], z.row[0].y);
    EXPECT_LT(z.row[0].y, 0.0f);
    // A quarter turn about z takes x to y (row-vector convention).
    Matrix q(Vec4f{0, 0, 1, 0}, 2048.5f * kStep, Vec4f{10, 0, 0, 1});
    ExpectNear(Vec4f{10, 1, 0, 1}, q.TransformPoint(Vec4f{1, 0, 0, 1}));
}

TEST(MathMatrix, ThreeAngleAndProductOrder) {
    const float a = 300.5f * kStep, b = 1000.5f * kStep, c = 2500.5f * kStep;
    Matrix m(a, b, c, kOrigin);
    // The column-vector product Rx(a)·Ry(b)·Rz(c), stored unchanged, is the
    // array product of the three single-angle matrices.
    Matrix rx(a, 0, 0, kOrigin), ry(0, b, 0, kOrigin), rz(0, 0, c, kOrigin);
    ExpectNear(rx * ry * rz, m);
    // A·B applies A first, then B.
    Matrix t(Vec4f{0, 0, 1, 0}, 1.0f, Vec4f{1, 2, 3, 1});
    const Vec4f p{0.5f, -2, 4, 1};
    ExpectNear(t.TransformPoint(m.TransformPoint(p)), (m * t).TransformPoint(p), 1e-4f);
    ExpectNear(Matrix::_identity * m, m, 0);
}

TEST(MathMatrix, Transposes) {
    Matrix m({1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16});
    Matrix t = m.ReturnTranspose();
    EXPECT_EQ((Vec4f{1, 5, 9, 13}), t.row[0]);
    EXPECT_EQ((Vec4f{4, 8, 12, 16}), t.row[3]);
    EXPECT_EQ((Vec4f{1, 2, 3, 4}), m.row[0]);
    m.SelfTranspose();
    ExpectNear(t, m, 0);
}

TEST(MathMatrix, InversesAndSingularMatrices) {
    Matrix singular({1, 2, 3, 0}, {1, 2, 3, 0}, {0, 0, 1, 0}, {4, 5, 6, 1});
    const Matrix before = singular;
    singular.SelfInvert();
    ExpectNear(before, singular, 0);

    Matrix rigid(Vec4f{0, 0.6f, 0.8f, 0}, 1.3f, Vec4f{4, -5, 6, 1});
    Matrix inv = rigid;
    inv.SelfInvert();
    ExpectNear(rigid.OrthonormalInverse(), inv, 1e-5f);
    ExpectNear(Matrix::_identity, rigid * inv, 1e-5f);

    // Adjugate times the matrix is det·I.
    Matrix g({2, 0, 1, 0}, {1, 3, 0, 0}, {0, 1, 4, 0}, {1, 2, 3, 1});
    Matrix prod = g.ReturnAdjoint() * g;
    const float det = 2 * 12 - 0 + 1 * 1; // cofactor expansion along row 0
    ExpectNear(Matrix({det, 0, 0, 0}, {0, det, 0, 0}, {0, 0, det, 0}, {0, 0, 0, det}), prod, 1e-4f);
}

TEST(MathMatrix, OrthonormalizeKeepsDriftBetweenRows) {
    // Rows 0 and 1 at 60 degrees: rows 1 and 2 come out with length sin 60.
    Matrix m({2, 0, 0, 0}, {0.5f, 0.8660254f, 0, 0}, {0, 0, 5, 0}, {7, 8, 9, 1});
    Matrix r = m.Orthonormalize();
    const float s60 = 0.8660254f;
    EXPECT_NEAR(1.0f, Length4(r.row[0]), 1e-6f);
    EXPECT_NEAR(s60, Length4(r.row[1]), 1e-6f);
    EXPECT_NEAR(s60, Length4(r.row[2]), 1e-6f);
    EXPECT_EQ((Vec4f{7, 8, 9, 1}), r.row[3]);
    EXPECT_NEAR(0.0f, Dot4(r.row[0], r.row[1]), 1e-6f);
    ExpectNear(r, m, 0);
}

TEST(MathQuat, FromMatrix) {
    EXPECT_EQ(Quat(0, 0, 0, -1), Quat(Matrix::_identity));
    Matrix half({-1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, -1, 0}, kOrigin);
    EXPECT_EQ(Quat(0, -1, 0, 0), Quat(half));
    // Round trip through the matrix, also through the trace branch, and the
    // quaternion matrix equals the axis-angle matrix of the same rotation.
    const float h = 0.7f;
    const Quat q(0.6f * std::sin(h), 0, 0.8f * std::sin(h), std::cos(h));
    Matrix qm(q, Vec3f{1, 2, 3});
    EXPECT_EQ((Vec4f{1, 2, 3, 1}), qm.row[3]);
    EXPECT_TRUE(SameRotation(q, Quat(qm), 1e-6f));
    const Quat big(0.6f, 0, 0.8f, 0.0f);
    EXPECT_TRUE(SameRotation(big, Quat(Matrix(big, Vec3f{0, 0, 0})), 1e-6f));
    ExpectNear(Matrix(Vec4f{0.6f, 0, 0.8f, 0}, 2 * h, kOrigin), qm * Matrix(Quat::_identity, Vec3f{-1, -2, -3}), 2e-3f);
}

TEST(MathQuat, SlerpBranches) {
    const Quat q0(0, 0, 0, 1);
    // Opposite quaternions: the dot becomes +1 and the result is q0.
    for (float t : {0.0f, 0.3f, 1.0f}) EXPECT_EQ(q0, q0.Slerp(Quat(0, 0, 0, -1), t));
    // Dot 0.95: plain linear weights.
    const Quat near(0.3122499f, 0, 0, 0.95f);
    const Quat l = q0.Slerp(near, 0.25f);
    EXPECT_EQ(0.3122499f * 0.25f, l.x);
    EXPECT_EQ(0.75f + 0.95f * 0.25f, l.w);
    // Dot 0.5 at t = 0.5: equal table weights, close to sin 30 / sin 60.
    const Quat far(0.8660254f, 0, 0, 0.5f);
    const Quat m = q0.Slerp(far, 0.5f);
    const float w1 = m.x / 0.8660254f;
    EXPECT_FLOAT_EQ(m.w, w1 + 0.5f * w1);
    EXPECT_NEAR(0.57735f, w1, 2e-3f);
    // t = 0 and t = 1 land on the ends in the table branch.
    EXPECT_EQ(q0, q0.Slerp(far, 0.0f));
    EXPECT_EQ(far, q0.Slerp(far, 1.0f));
}

TEST(MathQuat, SlerpStaysInsideItsTable) {
    // A dot product of 0 at t = 1 reaches the first column of row 0: the
    // result is the target; t outside [0, 1] is held at the ends.
    const Quat q0(0, 0, 0, 1), q1(1, 0, 0, 0);
    EXPECT_EQ(q1, q0.Slerp(q1, 1.0f));
    EXPECT_EQ(q1, q0.Slerp(q1, 7.0f));
    EXPECT_EQ(q0, q0.Slerp(q1, -3.0f));
    EXPECT_EQ(q0, q0.Slerp(q1, std::nanf("")));
    const Quat mid = q0.Slerp(q1, 0.5f);
    EXPECT_NEAR(std::sqrt(0.5f), mid.x, 2e-3f);
    EXPECT_EQ(mid.x, mid.w);
}

TEST(MathQuat, TableGoldenValues) {
    EXPECT_EQ(0.024931f, QuatTable[1]);
    for (int r = 0; r < 64; ++r) {
        EXPECT_EQ(0.0f, QuatTable[r * 64]);
        EXPECT_EQ(1.0f, QuatTable[r * 64 + 63]);
    }
    for (int k = 0; k < 64; ++k) {
        EXPECT_EQ(QuatTable[62 * 64 + k], QuatTable[63 * 64 + k]);
        EXPECT_EQ(0.0f, QuatTable[64 * 64 + k]);
    }
    EXPECT_EQ(0.0f, QuatTable[4160]);
}

TEST(MathQuat, RotationBetweenDirections) {
    Quat q;
    const Vec4f x{1, 0, 0, 0};
    EXPECT_EQ(Quat(0, 0, 0, 1), q.SetRotVec2Vec(x, x));
    EXPECT_EQ(Quat(1, 0, 0, 0), q.SetRotVec2Vec(x, Vec4f{-1, 0, 0, 0}));
    EXPECT_EQ(Quat(1, 0, 0, 0), q.SetRotVec2Vec(Vec4f{0, 0.6f, 0.8f, 0}, Vec4f{0, -0.6f, -0.8f, 0}));
    const Quat r = q.SetRotVec2Vec(x, Vec4f{0, 1, 0, 0});
    EXPECT_EQ(r, q);
    EXPECT_NEAR(std::sqrt(0.5f), r.z, 1e-3f);
    EXPECT_NEAR(std::sqrt(0.5f), r.w, 1e-3f);
    ExpectNear(Vec4f{0, 1, 0, 0}, Matrix(r, Vec3f{0, 0, 0}).TransformDirection(x), 2e-3f);
}

TEST(MathMatrix, Statics) {
    const Matrix id({1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1});
    ExpectNear(id, Matrix::_identity, 0);
    ExpectNear(id, XfmAndInv::_identity.xfm, 0);
    ExpectNear(id, XfmAndInv::_identity.inv, 0);
    for (const Vec4f& r : Matrix::_zero.row) EXPECT_EQ((Vec4f{0, 0, 0, 0}), r);
    EXPECT_EQ(Quat(0, 0, 0, 1), Quat::_identity);
    static_assert(sizeof(Matrix) == 64 && alignof(Matrix) == 16 && sizeof(XfmAndInv) == 128);
    static_assert(sizeof(OBBox) == 80 && sizeof(BBox3) == 48 && sizeof(BSphere) == 20);
}
