// The player camera's look-at matrix: rows right, up, forward and the eye,
// with the world's y axis up; a view straight up or down (or none) keeps the
// orientation it had.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "GameEntities/HEADERS/Camera.h"

namespace {

void ExpectRow(const MathLib::Vec4f& r, float x, float y, float z, float w) {
    EXPECT_NEAR(x, r.x, 1e-5f);
    EXPECT_NEAR(y, r.y, 1e-5f);
    EXPECT_NEAR(z, r.z, 1e-5f);
    EXPECT_NEAR(w, r.w, 1e-5f);
}

TEST(CameraLookAt, RowsAreRightUpForwardAndEye) {
    const MathLib::Matrix m = CameraLookAt({200, 165, 500}, {10200, 165, 500}, MathLib::Matrix::_identity);
    // Looking along +x: right is -z (the player's own axes when it faces +x).
    ExpectRow(m.row[0], 0, 0, -1, 0);
    ExpectRow(m.row[1], 0, 1, 0, 0);
    ExpectRow(m.row[2], 1, 0, 0, 0);
    ExpectRow(m.row[3], 200, 165, 500, 1);

    // Looking down at 45 degrees along +z: the up row leans back.
    const MathLib::Matrix d = CameraLookAt({0, 100, 0}, {0, 0, 100}, MathLib::Matrix::_identity);
    const float h = std::sqrt(0.5f);
    ExpectRow(d.row[0], 1, 0, 0, 0);
    ExpectRow(d.row[1], 0, h, h, 0);
    ExpectRow(d.row[2], 0, -h, h, 0);
}

TEST(CameraLookAt, DegenerateViewsKeepTheOrientation) {
    MathLib::Matrix before = MathLib::Matrix::_identity;
    before.row[0] = MathLib::Vec4f{0, 0, -1, 0};
    before.row[2] = MathLib::Vec4f{1, 0, 0, 0};
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        MathLib::Vec3f target;
    } cases[] = {{{5, 1000, 5}}, {{5, -1000, 5}}, {{5, 5, 5}}, {{nan, 0, 0}}};
    for (const auto& c : cases) {
        const MathLib::Matrix m = CameraLookAt({5, 5, 5}, c.target, before);
        ExpectRow(m.row[0], 0, 0, -1, 0);
        ExpectRow(m.row[2], 1, 0, 0, 0);
        ExpectRow(m.row[3], 5, 5, 5, 1);
    }
}

} // namespace
