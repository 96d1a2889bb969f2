// Contact planes, the sphere sweep, and capsule geometry.
#include <gtest/gtest.h>

#include <cmath>

#include "collision/Capsule.h"
#include "collision/Response.h"
#include "collision/Collision.h"

using namespace Collision;
using MathLib::Vec3f;
using MathLib::Vec4f;

TEST(ColResponse, ClipsAgainstPlanesAndDropsFarOnes) {
    ColResponse r;
    Vec3f m = r.Collide({1, 2, 3});
    EXPECT_FLOAT_EQ(3.0f, m.z); // no planes: unchanged
    // A wall 5 ahead: (0, 0, -10) becomes (0, 0, -5).
    r.AddPlane({0, 0, 1}, {0, 0, -5});
    m = r.Collide({0, 0, -10});
    EXPECT_FLOAT_EQ(-5.0f, m.z);
    EXPECT_EQ(1u, r.count);
    // Ending 0.5 in front keeps the plane; 2 in front removes it.
    r.count = 0;
    r.AddPlane({0, 0, 1}, {0, 0, -5});
    EXPECT_FLOAT_EQ(-4.5f, r.Collide({0, 0, -4.5f}).z);
    EXPECT_EQ(1u, r.count);
    EXPECT_FLOAT_EQ(-3.0f, r.Collide({0, 0, -3}).z);
    EXPECT_EQ(0u, r.count);
    // A 90-degree corner: the second push does not go back into the first wall.
    r.count = 0;
    r.AddPlane({1, 0, 0}, {-2, 0, 0});
    r.AddPlane({0, 0, 1}, {0, 0, -2});
    m = r.Collide({-5, 0, -5});
    EXPECT_NEAR(-2.0f, m.x, 1e-5f);
    EXPECT_NEAR(-2.0f, m.z, 1e-5f);
    // The 151st plane is ignored.
    r.count = 0;
    for (int i = 0; i < 151; ++i) r.AddPlane({0, 1, 0}, {0, float(-i), 0});
    EXPECT_EQ(150u, r.count);
    EXPECT_FLOAT_EQ(149.0f, r.planes[149].w);
}

TEST(SweepSpheres, StopsOffAWallAndSlidesIntoACorner) {
    SetCollisionScale(100.0);
    // Walls: x = 100 (normal -x) and z = 100 (normal -z), planes as casts.
    auto walls = [](unsigned n, const Vec3f* s, const Vec3f* e, const float* r, bool* hit, SweepHit* h) {
        for (unsigned i = 0; i < n; ++i) {
            const Vec3f d = e[i] - s[i];
            const float len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
            float best = 1e30f;
            for (int a = 0; a < 2; ++a) {
                const float sa = a == 0 ? s[i].x : s[i].z, da = a == 0 ? d.x : d.z;
                if (da <= 0) continue;
                const float t = (100 - r[i] - sa) / da;
                if (t < 0 || t > 1 || t * len >= best) continue;
                best = t * len;
                hit[i] = true;
                h[i].point = s[i] + d * t;
                h[i].normal = a == 0 ? Vec3f{-1, 0, 0} : Vec3f{0, 0, -1};
                h[i].distance = t * len;
            }
        }
    };
    MathLib::Sphere4 body[2];
    body[0].v = Vec4f{0, 10, 0, 10};
    body[1].v = Vec4f{0, 30, 0, 10};
    int casts = 0;
    SweepBatch counting = [&](unsigned n, const Vec3f* s, const Vec3f* e, const float* r, bool* hit, SweepHit* h) {
        ++casts;
        walls(n, s, e, r, hit, h);
    };
    EXPECT_FLOAT_EQ(0.0f, SweepSpheres(body, 2, {0, 0, 0}, counting).x);
    EXPECT_EQ(0, casts);
    Vec3f p = SweepSpheres(body, 2, {50, 0, 0}, counting);
    EXPECT_FLOAT_EQ(50.0f, p.x); // nothing in the way
    p = SweepSpheres(body, 2, {200, 5, 0}, counting);
    EXPECT_NEAR(90.0f - float(gRT_SmallDist), p.x, 1e-3f);
    EXPECT_EQ(0.0f, p.y);
    p = SweepSpheres(body, 2, {300, 0, 200}, counting);
    EXPECT_LE(p.x, 90.0f);
    EXPECT_LE(p.z, 90.0f);
    SetCollisionScale(1.0);
}

TEST(Capsules, ClosestPointsOfSegments) {
    struct Case {
        Vec4f p0, p1, q0, q1, wantP, wantQ;
    };
    const Case cases[] = {
        // Parallel side by side: points opposite each other.
        {{0, 0, 0, 1}, {0, 10, 0, 1}, {5, 0, 0, 1}, {5, 10, 0, 1}, {0, 0, 0, 1}, {5, 0, 0, 1}},
        // Crossing: the same point.
        {{-5, 0, 0, 1}, {5, 0, 0, 1}, {0, -5, 0, 1}, {0, 5, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}},
        // Collinear end to end.
        {{0, 0, 0, 1}, {0, 10, 0, 1}, {0, 14, 0, 1}, {0, 20, 0, 1}, {0, 10, 0, 1}, {0, 14, 0, 1}},
        // Zero-length first segment: its point, and the nearest point of the other.
        {{3, 4, 0, 1}, {3, 4, 0, 1}, {0, 0, 0, 1}, {0, 10, 0, 1}, {3, 4, 0, 1}, {0, 4, 0, 1}},
    };
    for (const Case& c : cases) {
        Vec4f p, q;
        ClosestLSegBetweenLSegAndLSeg(c.p0, c.p1, c.q0, c.q1, p, q);
        EXPECT_NEAR(c.wantP.x, p.x, 1e-5f);
        EXPECT_NEAR(c.wantP.y, p.y, 1e-5f);
        EXPECT_NEAR(c.wantQ.x, q.x, 1e-5f);
        EXPECT_NEAR(c.wantQ.y, q.y, 1e-5f);
    }
}

TEST(Capsules, LineAgainstCapsule) {
    MC_Capsule c;
    c.a = Vec4f{0, 0, 0, 1};
    c.b = Vec4f{0, 10, 0, 1};
    c.radius = 2;
    const Vec4f basis[3] = {{0, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}};
    float t[2];
    // Perpendicular through the middle: entry and exit.
    ASSERT_EQ(2, c.RayCollide({-10, 5, 0, 1}, {20, 0, 0, 0}, basis, 10, t));
    EXPECT_NEAR(0.4f, t[0], 1e-5f);
    EXPECT_NEAR(0.6f, t[1], 1e-5f);
    // Along the axis from beyond B towards A: cap B then cap A.
    ASSERT_EQ(2, c.RayCollide({0, 20, 0, 1}, {0, -1, 0, 0}, basis, 10, t));
    EXPECT_NEAR(8.0f, t[1], 1e-5f); // reaches W = L + 2 after 8
    EXPECT_NEAR(22.0f, t[0], 1e-5f);
    // Missing wide.
    EXPECT_EQ(0, c.RayCollide({-10, 5, 5, 1}, {1, 0, 0, 0}, basis, 10, t));
    // Through the cap below A only.
    ASSERT_EQ(2, c.RayCollide({-10, -1, 0, 1}, {1, 0, 0, 0}, basis, 10, t));
}
