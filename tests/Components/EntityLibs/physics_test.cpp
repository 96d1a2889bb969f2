// The physics model: set-up, rotation requests and clamps, velocity
// requests, friction and gravity, and the geometric helpers.
#include <cmath>

#include "PhysicsScene.h"

using MathLib::Vec3f;

namespace {

using Physics = PhysicsWorld;

// The angle comes back unsigned, so a left turn and a right turn of the same size look alike. Both
// vectors must be non-zero, since the dot product is divided by their lengths. PHYSICSAcos clamps
// its input, so rounding slightly past 1 still gives 0.
float Degrees(const Vec3f& a, const Vec3f& b) {
    return PHYSICSMODEL::PHYSICSAcos((a.x * b.x + a.y * b.y + a.z * b.z) / (a.Magnitude() * b.Magnitude())) *
           57.2957764f;
}

TEST_F(Physics, InitialisationState) {
    MovingBody* b = Body({1, 2, 3});
    EXPECT_EQ(b->physicsFlags, 0x40Eu);
    EXPECT_EQ(b->MyMass(), 1.0f);
    EXPECT_EQ(b->friction, (Vec3f{0.013f, 0.3f, 0.013f}));
    EXPECT_EQ(b->relativeVelocity, (Vec3f{0, 0, 0}));
    EXPECT_EQ(b->absoluteVelocity, (Vec3f{0, 0, 0}));
    EXPECT_EQ(b->displacement, (Vec3f{0, 0, 0}));
    EXPECT_EQ(b->previousPosition, (Vec3f{1, 2, 3}));
    EXPECT_EQ(b->startForward, (Vec3f{0, 0, 1}));
    EXPECT_EQ(PHYSICSMODEL::GetGravity(), (Vec3f{0, -980.6f, 0}));
}

TEST_F(Physics, YawRateAndStep) {
    MovingBody* b = Body({0, 0, 0});
    b->Yaw(90);
    // While the yaw is frame-rate scaled, a request is multiplied by the 0.05 frame step: 90 *
    // 0.05 = 4.5. After SetYawFRI(false) the same request is stored whole.
    EXPECT_FLOAT_EQ(b->pendingYaw, 4.5f);
    EXPECT_EQ(b->physicsFlags & 0x8001u, 0x8001u);
    b->PhysicsPreMove();
    EXPECT_EQ(b->pendingYaw, 0.0f);
    EXPECT_EQ(b->physicsFlags & 0x8001u, 0u);
    b->SetYawFRI(false);
    b->Yaw(90);
    EXPECT_FLOAT_EQ(b->pendingYaw, 90.0f);
}

TEST_F(Physics, TurningTowardAPointFacesIt) {
    MovingBody* b = Body({0, 0, 0});
    b->SetGravity(false);
    b->PHYSICSTowardPoint2D({10, 0, 0}, 90, 1);
    b->PhysicsPreMove();
    // Row 2 is the facing, which starts along +z, so a quarter turn puts it on +x within a single
    // pre-move.
    EXPECT_NEAR(b->matrix.row[2].x, 1.0f, 1e-3f);
    EXPECT_NEAR(b->matrix.row[2].z, 0.0f, 1e-3f);
    // Backward facing (mode 2) toward a point behind turns nothing.
    b->PHYSICSTowardPoint2D({-10, 0, 0}, 90, 2);
    // The body now faces +x, so its back already points at the goal.
    EXPECT_EQ(b->pendingYaw, 0.0f);
    // A point straight above is no direction.
    b->PHYSICSTowardPoint2D({0, 50, 0}, 90, 1);
    EXPECT_EQ(b->pendingYaw, 0.0f);
}

TEST_F(Physics, YawClampCutsARequestAtTheClampAngle) {
    MovingBody* b = Body({0, 0, 0});
    b->SetGravity(false);
    // Without this, 50 would shrink to 2.5 degrees and never reach the clamp.
    b->SetYawFRI(false);
    b->YawClamp(30);
    b->Yaw(50);
    b->PhysicsPreMove();
    EXPECT_TRUE(b->YawCompleted());
    EXPECT_NEAR(Degrees(b->matrix.row[2].Xyz(), b->startForward), 30.0f, 0.1f);
    // A request back toward the start is not cut.
    b->Yaw(-20);
    b->PhysicsPreMove();
    EXPECT_FALSE(b->YawCompleted());
    EXPECT_NEAR(Degrees(b->matrix.row[2].Xyz(), b->startForward), 10.0f, 0.1f);
    // Further away again: only what is left of the clamp.
    b->Yaw(45);
    b->PhysicsPreMove();
    EXPECT_TRUE(b->YawCompleted());
    // The facing stood at 10 degrees, so 45 more would give 55; only 20 is granted. The limit is
    // measured from startForward, not from the facing at the time of the request.
    EXPECT_NEAR(Degrees(b->matrix.row[2].Xyz(), b->startForward), 30.0f, 0.1f);
}

TEST_F(Physics, DisplacementWithoutFrictionLastsOneMove) {
    MovingBody* b = Body({0, 0, 0});
    b->SetGravity(false);
    b->ApplyNoFRIAbsVelocity({10, 0, 0});
    b->PhysicsPreMove();
    b->PhysicsMove();
    // The full 10 units are travelled in one move, with no scaling by the frame step.
    EXPECT_EQ(Pos(b), (Vec3f{10, 0, 0}));
    b->PhysicsPreMove();
    b->PhysicsMove();
    EXPECT_EQ(Pos(b), (Vec3f{10, 0, 0}));
    EXPECT_EQ(b->previousPosition, (Vec3f{10, 0, 0}));
}

TEST_F(Physics, FrictionStepsTowardRestWithoutCrossingZero) {
    MovingBody* b = Body({0, 0, 0});
    b->SetGravity(false);
    b->SetFriction({0.013f, 0, 0.013f}, true, false, true);
    // Of the three per-axis friction bits, x and z are set and the middle one, y, stays clear.
    EXPECT_EQ(b->physicsFlags & 0xE0000u, 0xA0000u);
    struct Case {
        // One move takes off 0.013 * 0.05 = 0.00065. A displacement of 0.0004 is smaller than
        // that, so it must stop at zero instead of changing sign.
        float d, after;
    } cases[] = {{0.0004f, 0.0f}, {-0.0004f, 0.0f}, {1.0f, 1.0f - 0.00065f}, {-1.0f, -1.0f + 0.00065f}};
    for (const Case& c : cases) {
        b->SetNoFRIAbsVelocity({c.d, 0, c.d});
        b->PhysicsMove();
        EXPECT_FLOAT_EQ(b->displacement.x, c.after) << c.d;
        EXPECT_FLOAT_EQ(b->displacement.z, c.after) << c.d;
    }
}

TEST_F(Physics, GravityAccumulatesWithYFrictionAndIsDividedByMass) {
    for (float mass : {1.0f, 2.0f}) {
        MovingBody* b = Body({0, 0, 0});
        b->SetMass(mass);
        b->SetFriction({0, 0.3f, 0}, false, true, false);
        float previous = 0.0f;
        for (int frame = 0; frame < 3; ++frame) {
            b->PhysicsPreMove();
            b->PhysicsMove();
            // Each frame adds the same amount, -980.6 * 0.3 * 0.05 = -14.709 at mass 1 and half
            // that at mass 2. The sum carries over between moves because y friction is on.
            EXPECT_NEAR(b->displacement.y - previous, -980.6f * 0.3f * kStep / mass, 1e-3f);
            previous = b->displacement.y;
        }
    }
}

TEST(PhysicsUtilities, AnglesAndAcos) {
    struct {
        // Headings run from +z (the second component) toward +x, in 0 to 360; the zero vector
        // gives 0.
        float a, b, heading;
    } vectors[] = {{0, 0, 0}, {1, 0, 90}, {0, -1, 180}, {-1, 0, 270}, {0, 1, 0}, {1, 1, 45}};
    for (auto& v : vectors)
        EXPECT_NEAR(PHYSICSMODEL::PHYSICSGetAngleFromVector({v.a, v.b}), v.heading, 1e-4f) << v.a << "," << v.b;
    // The result is the second angle minus the first, wrapped to the shorter way round: 10 - 350 =
    // -340 becomes 20.
    EXPECT_FLOAT_EQ(PHYSICSMODEL::PHYSICSGetAngleDifference(350, 10), 20);
    EXPECT_FLOAT_EQ(PHYSICSMODEL::PHYSICSGetAngleDifference(10, 350), -20);
    EXPECT_FLOAT_EQ(PHYSICSMODEL::PHYSICSGetAngleDifference(10, 40), 30);
    EXPECT_EQ(PHYSICSMODEL::PHYSICSAcos(1.5f), 0.0f);
    EXPECT_FLOAT_EQ(PHYSICSMODEL::PHYSICSAcos(-1.5f), MathLib::gPI);
}

TEST_F(Physics, ViewConesRangeAndSides) {
    MovingBody* b = Body({0, 0, 0});
    float angle = -1;
    EXPECT_TRUE(b->PHYSICSSeePoint2D({0, 30, 0}, 10, &angle));
    EXPECT_EQ(angle, -1.0f) << "own position leaves the angle";
    EXPECT_TRUE(b->PHYSICSSeePoint2D({5, 0, 100}, 10, &angle));
    EXPECT_FALSE(b->PHYSICSSeePoint2D({100, 0, 0}, 45, &angle));
    // The angle is written even when the point lies outside the cone.
    EXPECT_NEAR(angle, 90.0f, 1e-3f);
    // Seen from above this point is dead ahead; its elevation of about 84 degrees is what puts it
    // outside the cone.
    EXPECT_FALSE(b->PHYSICSSeePoint3D({0, 100, 10}, 45, nullptr));
    // With a last argument of 0 height is ignored: the distance is sqrt(9 + 16) = 5. With 1 it
    // counts, giving about 100.
    EXPECT_TRUE(b->WithinRange({3, 100, 4}, 5.1f, 0));
    EXPECT_FALSE(b->WithinRange({3, 100, 4}, 5.1f, 1));

    MovingBody* left = Body({-10, 0, 0});
    MovingBody* right = Body({10, 0, 0});
    EXPECT_TRUE(b->EntityToMyLeft(left->id));
    EXPECT_FALSE(b->EntityToMyLeft(right->id));
    EXPECT_FALSE(b->EntityToMyLeft(12345)) << "no such entity";
}

TEST_F(Physics, PointToStraightUpLeansTowardX) {
    MovingBody* b = Body({0, 0, 0});
    b->PointTo({0, 100, 0});
    EXPECT_GT(b->matrix.row[2].x, 0.0f);
    EXPECT_GT(b->matrix.row[2].y, 0.9f);
    b->PointTo({0, 0.00001f, 0}); // too close: nothing happens
    EXPECT_GT(b->matrix.row[2].y, 0.9f);
    b->PointTo({0, 0, -50});
    EXPECT_NEAR(b->matrix.row[2].z, -1.0f, 1e-4f);
    // PointTo moves the reference direction along with the facing, so later yaw clamps are
    // measured from the new heading.
    EXPECT_NEAR(b->startForward.z, -1.0f, 1e-4f);
}

} // namespace
