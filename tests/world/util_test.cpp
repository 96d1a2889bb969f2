// The world utilities: group walks, rays against boxes, projection through
// a world camera, on-screen margins and the matrix from a direction.
#include <cmath>
#include <limits>

#include "tests/world/WorldScene.h"
#include "world/Util.h"

namespace {

using MathLib::Vec2f;
using MathLib::Vec3f;
using worldtest::Actor;
using worldtest::WorldScene;

TEST(UtilRay, RayAgainstBoxTable) {
    const MathLib::BBox3 box(Vec3f{0, 0, 0}, Vec3f{10, 10, 10});
    struct Case {
        Vec3f origin, direction;
        bool hit;
        float t;
    } cases[] = {
        {{-5, 5, 5}, {1, 0, 0}, true, 5},     // along x: only x limits it
        {{5, 5, -10}, {0, 0, 2}, true, 5},    // t in lengths of the direction
        {{5, 5, 5}, {1, 0, 0}, true, 0},      // from inside
        {{-5, 15, 5}, {1, 0, 0}, false, 0},   // parallel to x, y outside
        {{20, 5, 5}, {1, 0, 0}, false, 0},    // the box is behind
        {{5, 5, 5}, {0, 0, 0}, true, 0},      // no direction, inside
        {{-5, -5, 5}, {1, 1, 0}, true, 5},
        {{-5, -6, 5}, {1, 0.1f, 0}, false, 0},
    };
    for (const Case& c : cases) {
        float t = -1;
        EXPECT_EQ(Util::GetIntersectionRayBBox(c.origin, c.direction, box, t), c.hit)
            << c.origin.x << "," << c.origin.y << "," << c.origin.z;
        if (c.hit) {
            EXPECT_FLOAT_EQ(t, c.t);
        }
    }
    // In a matrix's frame: the box moved 100 along x.
    MathLib::Matrix m = MathLib::Matrix::_identity;
    m.row[3] = MathLib::Vec4f{100, 0, 0, 1};
    float t = 0;
    EXPECT_TRUE(Util::GetIntersectionRayBBox(Vec3f{95, 5, 5}, Vec3f{1, 0, 0}, box, m, t));
    EXPECT_FLOAT_EQ(t, 5.0f);
    std::list<Entity*> none;
    EXPECT_EQ(Util::GetNearestIntersectionRayBBoxes(Vec3f{0, 0, 0}, Vec3f{1, 0, 0}, none, t), nullptr);
    EXPECT_EQ(t, std::numeric_limits<float>::max());
}

TEST(UtilMatrix, MatrixFromDirection) {
    const MathLib::Matrix m = Util::SensibleMatrixFromDirectionAndPos(Vec3f{0, 0, 1}, 2, Vec3f{1, 2, 3});
    auto expect = [](const MathLib::Vec4f& r, float x, float y, float z, float w) {
        EXPECT_FLOAT_EQ(r.x, x);
        EXPECT_FLOAT_EQ(r.y, y);
        EXPECT_FLOAT_EQ(r.z, z);
        EXPECT_FLOAT_EQ(r.w, w);
    };
    expect(m.row[2], 0, 0, 1, 0);
    expect(m.row[0], 0, 1, 0, 0);
    expect(m.row[1], -1, 0, 0, 0);
    expect(m.row[3], 1, 2, 3, 1);
    for (int row : {-1, 3}) {
        const MathLib::Matrix bad = Util::SensibleMatrixFromDirectionAndPos(Vec3f{0, 0, 1}, row, Vec3f{1, 2, 3});
        expect(bad.row[0], 1, 0, 0, 0);
        expect(bad.row[3], 1, 2, 3, 1);
    }
    const MathLib::Matrix zero = Util::SensibleMatrixFromDirectionAndPos(Vec3f{0, 0, 0}, 0, Vec3f{0, 0, 0});
    expect(zero.row[2], 0, 0, 1, 0);
}

TEST_F(WorldScene, UtilProjectionAndScreenMargins) {
    WorldCamera camera; // at the origin looking along +z, 640 x 480
    Vec2f s{-1, -1};
    EXPECT_TRUE(Util::GetProjectedVertex(&camera, Vec3f{0, 0, 100}, s));
    EXPECT_FLOAT_EQ(s.x, 320.0f);
    EXPECT_FLOAT_EQ(s.y, 240.0f);
    s = {-1, -1};
    EXPECT_FALSE(Util::GetProjectedVertex(&camera, Vec3f{50, 0, 0}, s)); // the eye plane: w = 0
    EXPECT_FALSE(Util::GetProjectedVertex(&camera, Vec3f{0, 0, -10}, s));
    EXPECT_EQ(s.x, -1.0f);

    Actor* a = Add("a"); // no model: its bounds are a point at its position
    a->matrix.row[3] = MathLib::Vec4f{0, 0, 100, 1};
    EXPECT_TRUE(Util::IsWithinFov(&camera, a, Vec2f{0, 0}, Vec2f{0, 0}));
    EXPECT_FALSE(Util::IsWithinFov(&camera, a, Vec2f{0, 0}, Vec2f{320, 0})); // 320 + 320 is not below 640
    EXPECT_TRUE(Util::IsWithinFov(&camera, a, Vec2f{320, 240}, Vec2f{0, 0}));
    EXPECT_FALSE(Util::IsWithinFov(&camera, a, Vec2f{321, 0}, Vec2f{0, 0}));
    a->matrix.row[3] = MathLib::Vec4f{0, 0, -100, 1};
    EXPECT_FALSE(Util::IsWithinFov(&camera, a, Vec2f{-1000, -1000}, Vec2f{-1000, -1000}));
}

// A box's screen rectangle comes from the axis-aligned box that its
// minimum and maximum corners span once carried by the matrix, not from its
// eight turned corners: a cube turned 45 degrees about y spans a flat box
// (its two corners land at the same depth), so its rectangle is that of
// its face at depth 200, lower than the turned cube's nearest edge gives.
TEST_F(WorldScene, UtilBoundsSpanTheTwoCarriedCorners) {
    WorldCamera camera;
    const float c = std::sqrt(0.5f);
    MathLib::Matrix m = MathLib::Matrix::_identity;
    m.row[0] = MathLib::Vec4f{c, 0, -c, 0};
    m.row[2] = MathLib::Vec4f{c, 0, c, 0};
    m.row[3] = MathLib::Vec4f{0, 0, 200, 1};
    const MathLib::BBox3 cube(Vec3f{-10, -10, -10}, Vec3f{10, 10, 10});
    Vec2f lo, hi, a, b, nearest;
    ASSERT_TRUE(Util::GetBounds(&camera, m, cube, lo, hi));
    ASSERT_TRUE(Util::GetProjectedVertex(&camera, Vec3f{-20 * c, 10, 200}, a));
    ASSERT_TRUE(Util::GetProjectedVertex(&camera, Vec3f{20 * c, -10, 200}, b));
    ASSERT_TRUE(Util::GetProjectedVertex(&camera, Vec3f{0, 10, 200 - 20 * c}, nearest));
    EXPECT_NEAR(lo.x, a.x, 1e-3f);
    EXPECT_NEAR(lo.y, a.y, 1e-3f);
    EXPECT_NEAR(hi.x, b.x, 1e-3f);
    EXPECT_NEAR(hi.y, b.y, 1e-3f);
    EXPECT_GT(lo.y, nearest.y + 0.5f);
}

TEST_F(WorldScene, UtilGroupSearchAndNearest) {
    Util::WorldGroupEntitySearch search;
    EXPECT_EQ(search.NewSearch("NOBODY"), nullptr);
    EXPECT_EQ(search.Next(), nullptr);
    Actor* a = Add("a");
    Actor* b = Add("b");
    Actor* c = Add("c");
    a->matrix.row[3] = MathLib::Vec4f{10, 0, 0, 1};
    b->matrix.row[3] = MathLib::Vec4f{-10, 0, 0, 1};
    c->matrix.row[3] = MathLib::Vec4f{30, 0, 0, 1};
    for (Actor* e : {a, b, c}) world->WORLDAddToWorldGroup(e->id, "CREW");
    EXPECT_EQ(Util::GetNearestEntity(world->GetWorldGroups(), "CREW", Vec3f{0, 0, 0}), a); // a tie: the earlier
    EXPECT_EQ(Util::GetNearestEntity(world->GetWorldGroups(), "NOBODY", Vec3f{0, 0, 0}), nullptr);
    EXPECT_TRUE(Util::IsEntityIDIn("CREW", b->id));
    EXPECT_FALSE(Util::IsEntityIDIn("CREW", 999));

    std::vector<Entity*> seen;
    for (Entity* e = search.NewSearch("CREW"); e; e = search.Next()) {
        seen.push_back(e);
        if (e == a) world->WORLDRemoveFromWorldGroup(b->id, "CREW"); // removed under the search
    }
    EXPECT_EQ(seen, (std::vector<Entity*>{a, c}));
    EXPECT_TRUE(search.done);
}

} // namespace
