// Bounding volumes: boxes, spheres and oriented boxes, touching cases.
#include <gtest/gtest.h>

#include <cmath>

#include "Components/MathLib/MathLib"

using namespace MathLib;

namespace {

// An axis-aligned oriented box.
OBBox AlignedBox(Vec4f centre, Vec4f extents) {
    OBBox b;
    b.centre = centre;
    b.axis[0] = {1, 0, 0, 0};
    b.axis[1] = {0, 1, 0, 0};
    b.axis[2] = {0, 0, 1, 0};
    b.extents = extents;
    return b;
}

} // namespace

TEST(MathBounds, BoxFromCornersAndAdd) {
    // The corners come in mixed order, y running from 5 down to 0, so the constructor has to sort
    // each component separately. Equal z values give a flat box with extent 0.
    BBox3 b(Vec3f{1, 5, 3}, Vec3f{2, 0, 3});
    EXPECT_EQ((Vec3f{1, 0, 3}), b.min);
    EXPECT_EQ((Vec3f{2, 5, 3}), b.max);
    EXPECT_EQ((Vec3f{1.5f, 2.5f, 3}), b.centre);
    EXPECT_EQ((Vec3f{0.5f, 2.5f, 0}), b.extents);
    b.Add(Vec3f{1.5f, 1, 3});
    EXPECT_EQ((Vec3f{1, 0, 3}), b.min);
    // Outside on three axes: x lowers min to -1, while y and z raise max to 6 and 4. The centre
    // has to follow, x becoming (-1 + 2) / 2 = 0.5.
    b.Add(Vec3f{-1, 6, 4});
    EXPECT_EQ((Vec3f{-1, 0, 3}), b.min);
    EXPECT_EQ((Vec3f{2, 6, 4}), b.max);
    EXPECT_EQ((Vec3f{0.5f, 3, 3.5f}), b.centre);
}

TEST(MathBounds, SphereOverlapIsStrict) {
    BBox3 b(Vec3f{0, 0, 0}, Vec3f{2, 2, 2});
    // The initialiser holds centre, squared radius, radius. The face is at x = 2, so the squared
    // distance 4 only equals the squared radius; from 3.9 it is 3.61 and overlaps.
    EXPECT_FALSE(b.Overlap(BSphere{{4, 1, 1}, 4, 2})); // touches a face
    EXPECT_TRUE(b.Overlap(BSphere{{3.9f, 1, 1}, 4, 2}));
    EXPECT_TRUE(b.Overlap(BSphere{{1, 1, 1}, 0.01f, 0.1f})); // inside
    EXPECT_FALSE(b.Overlap(BSphere{{3, 3, 3}, 2.9f, 1.7f})); // corner: d² = 3
}

TEST(MathBounds, SphereCombine) {
    const Sphere4 outer{{0, 0, 0, 5}}, inner{{1, 1, 0, 1}};
    EXPECT_EQ(outer.v, outer.Combine(inner).v);
    EXPECT_EQ(outer.v, inner.Combine(outer).v);
    const Sphere4 a{{0, 0, 0, 1}}, b{{4, 0, 0, 1}};
    // The enclosing diameter is the distance plus both radii: (4 + 1 + 1) / 2 = 3. For c and d the
    // span is -2 to 4, hence centre 1 and radius 3.
    EXPECT_EQ((Vec4f{2, 0, 0, 3}), a.Combine(b).v);
    const Sphere4 c{{0, 0, 0, 2}}, d{{3, 0, 0, 1}};
    const Vec4f cd = c.Combine(d).v;
    EXPECT_NEAR(1.0f, cd.x, 1e-6f);
    EXPECT_EQ(3.0f, cd.w);
}

TEST(MathBounds, SegmentBoxConstruction) {
    OBBox b(Vec4f{-1, 0, 0, 1}, Vec4f{3, 0, 0, 1}, 0.5f);
    EXPECT_EQ((Vec4f{1, 0, 0, 1}), b.centre);
    EXPECT_EQ((Vec4f{1, 0, 0, 0}), b.axis[0]);
    // The first axis follows the segment, and its extent is half the length plus the half-size: 4
    // / 2 + 0.5 = 2.5.
    EXPECT_EQ((Vec4f{2.5f, 0.5f, 0.5f, 0}), b.extents);
    OBBox s(Vec4f{1, 2, 3, 1}, Vec4f{2, 4, 5, 1}, 1.0f);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(1.0f, Length4(s.axis[i]), 1e-6f);
        EXPECT_EQ(0.0f, s.axis[i].w);
        for (int j = i + 1; j < 3; ++j) EXPECT_NEAR(0.0f, Dot4(s.axis[i], s.axis[j]), 1e-6f);
    }
    // The direction (1, 2, 2) has length 3, so 1.5 + 1 = 2.5.
    EXPECT_EQ(2.5f, s.extents.x);
    // An empty segment gives a cube of half-size width around the point.
    OBBox e(Vec4f{1, 1, 1, 1}, Vec4f{1, 1, 1, 1}, 2.0f);
    EXPECT_EQ((Vec4f{2, 2, 2, 0}), e.extents);
    EXPECT_EQ(0.0f, e.CalcDistSqd(Vec4f{2.5f, -0.5f, 3, 1}));
}

TEST(MathBounds, OrientedBoxesTouchingIntersect) {
    const OBBox a(Vec4f{-1, 0, 0, 1}, Vec4f{1, 0, 0, 1}, 1.0f); // extents 2, 1, 1
    struct Case {
        Vec4f offset;
        bool hit;
    } cases[] = {
        {{4, 0, 0, 0}, true},        {{4.0001f, 0, 0, 0}, false}, {{0, 2, 0, 0}, true},
        {{0, 2.0001f, 0, 0}, false}, {{0, 0, -2, 0}, true},       {{3, 1.5f, 1.5f, 0}, true},
    };
    for (const Case& c : cases) {
        OBBox b = a;
        b.centre = a.centre + c.offset;
        EXPECT_EQ(c.hit, a.Intersects(b)) << c.offset.x << " " << c.offset.y << " " << c.offset.z;
    }
    // A unit box turned 45 degrees about z: its corner reaches x - sqrt 2.
    const OBBox unit = AlignedBox({0, 0, 0, 1}, {1, 1, 1, 0});
    // The half step keeps rounding away from a table boundary; dropping the fraction leaves step
    // 1024 of 8192, exactly 45 degrees.
    const Matrix turn(Vec4f{0, 0, 1, 0}, 1024.5f * (gPI + gPI) / 8192.0f, Vec4f{0, 0, 0, 1});
    for (float x : {2.3f, 2.5f}) {
        OBBox r = AlignedBox({x, 0, 0, 1}, {1, 1, 1, 0});
        // The centre turns about the origin too, so r ends on the diagonal at distance x with a
        // face towards unit. That face is at x - 1 and unit's corner at sqrt 2 = 1.414: 1.3 hits,
        // 1.5 misses.
        r.ApplyXForm(turn);
        EXPECT_EQ(x < 2.0f + 0.4142f, unit.Intersects(r)) << x;
    }
}

TEST(MathBounds, SegmentAgainstBox) {
    const OBBox b = AlignedBox({0, 0, 0, 1}, {1, 1, 1, 0});
    struct Case {
        Vec4f a, b;
        bool hit;
    } cases[] = {
        {{-2, 1, 0, 1}, {2, 1, 0, 1}, true},            // along the face plane y = 1
        {{-2, 1.001f, 0, 1}, {2, 1.001f, 0, 1}, false}, // just above it
        {{0, 0, 0, 1}, {0.1f, 0, 0, 1}, true},          // inside
        {{-3, -3, 0, 1}, {3, 3, 0, 1}, true},           // diagonal through
        {{0, 2.5f, 0, 1}, {2.5f, 0, 0, 1}, false},      // passes the corner outside (cross test)
        {{5, 0, 0, 1}, {6, 0, 0, 1}, false},
    };
    // Both arguments are end points, so the last case misses although its line, extended, would
    // cross the box.
    for (const Case& c : cases) EXPECT_EQ(c.hit, b.RayIntersects(c.a, c.b)) << c.a.x << "," << c.a.y;
}

TEST(MathBounds, DistanceAndTransform) {
    OBBox b = AlignedBox({1, 0, 0, 1}, {1, 2, 3, 0});
    EXPECT_EQ(0.0f, b.CalcDistSqd(Vec4f{1.5f, 1, -2, 1}));
    EXPECT_EQ(4.0f + 9.0f, b.CalcDistSqd(Vec4f{4, -5, 0, 1}));
    // Only the x lane of the limit counts, and the comparison is strict: 13 > 12.9 holds whatever
    // the other lanes say, 13 > 13 does not.
    EXPECT_TRUE(b.DistSqdGreaterThanX(Vec4f{4, -5, 0, 1}, Vec4f{12.9f, 100, 100, 100}));
    EXPECT_FALSE(b.DistSqdGreaterThanX(Vec4f{4, -5, 0, 1}, Vec4f{13, 0, 0, 0}));
    // A scaling matrix scales the extents and keeps unit axes.
    b.ApplyXForm(Matrix({2, 0, 0, 0}, {0, 3, 0, 0}, {0, 0, 0.5f, 0}, {1, 1, 1, 1}));
    EXPECT_EQ((Vec4f{3, 1, 1, 1}), b.centre);
    EXPECT_EQ((Vec4f{2, 6, 1.5f, 0}), b.extents);
    EXPECT_EQ((Vec4f{0, 1, 0, 0}), b.axis[1]);
    // A matrix that collapses an axis flattens the box along it.
    b.ApplyXForm(Matrix({1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 1}));
    // The zero row leaves no length to normalise by, yet the axis must stay a unit vector instead
    // of turning into NaN.
    EXPECT_EQ(0.0f, b.extents.z);
    EXPECT_EQ((Vec4f{0, 0, 1, 0}), b.axis[2]);
}
