/*
 * Gathers turn and velocity requests during a frame and applies them to the entity matrix in two
 * steps. PhysicsPreMove folds the pending turns into the orientation quaternion, writes the
 * rotation rows and adds the gathered velocities to displacement. PhysicsMove then shifts the
 * position row, zeroes the velocities and leaves a damped displacement for the next frame. The
 * order matters: an acceleration requested between the two steps is lost, because PhysicsMove
 * clears it unread. The steering helpers work out an angle and file it as an ordinary yaw or pitch
 * request.
 */
#include "Components/EntityLibs/PhysicsModel.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "world/World.h"

using MathLib::Matrix;
using MathLib::Quat;
using MathLib::Vec3f;
using MathLib::Vec4f;

MathLib::Vec3f PHYSICSMODEL::Gravity{0.0f, -980.6f, 0.0f};

namespace {
constexpr float kToDegrees = 57.2957764f;
const float kToRadians = std::bit_cast<float>(0x3C8EFA36u);

Vec3f Row(const Matrix& m, int r) {
    return m.row[r].Xyz();
}

// The rotation rows of m with a zero position row.
Matrix RotationOf(const Matrix& m) {
    return Matrix(m.row[0], m.row[1], m.row[2], Vec4f{0, 0, 0, 1});
}

// Hamilton product q * r. Under the rotation formula in PhysicsPreMove, r acts on a vector before
// q does, so a step multiplied on the right turns the model about its own axes.
Quat Multiply(const Quat& q, const Quat& r) {
    return Quat(q.w * r.x + q.x * r.w + q.y * r.z - q.z * r.y, q.w * r.y - q.x * r.z + q.y * r.w + q.z * r.x,
                q.w * r.z + q.x * r.y - q.y * r.x + q.z * r.w, q.w * r.w - q.x * r.x - q.y * r.y - q.z * r.z);
}

// Linear friction on one displacement component: toward zero by k, never
// past it.
float Damp(float d, float k) {
    // With k = 0.2, -0.5 becomes -0.3, while -0.1 would reach 0.1 and is held at 0.
    if (d < 0.0f) return std::min(d + k, 0.0f);
    return std::max(d - k, 0.0f);
}

// The horizontal facing direction of a facing mode (1 forward, 2 backward,
// 3 left, 4 right); zero for any other mode.
MathLib::Vec2f Facing(const Matrix& m, int facing) {
    switch (facing) {
    case 1:
        return {m.row[2].x, m.row[2].z};
    case 2:
        return {-m.row[2].x, -m.row[2].z};
    case 3:
        return {-m.row[0].x, -m.row[0].z};
    case 4:
        return {m.row[0].x, m.row[0].z};
    default:
        return {0.0f, 0.0f};
    }
}
} // namespace

// physicsFlags starts at 0 here, so gravity and rate scaling come on only in
// InitialiseEntityMembers; the other defaults match the ones set there.
PHYSICSMODEL::PHYSICSMODEL()
    : physicsFlags(0), relativeVelocity{0, 0, 0}, absoluteVelocity{0, 0, 0}, displacement{0, 0, 0},
      previousPosition{0, 0, 0}, friction{0.013f, 0.3f, 0.013f}, orientation(Quat::_identity), pendingPitch(0),
      pendingYaw(0), pendingRoll(0), pitchClamp(0), yawClamp(0),
      rollClamp(0), startUpward{0, 1, 0}, startForward{0, 0, 1}, startLateral{1, 0, 0}, collisionDisplacement{0, 0, 0},
      mass(1.0f) {}

PHYSICSMODEL::~PHYSICSMODEL() {}

void PHYSICSMODEL::FromSpawn(int parentId, SpawnData* block) {
    Entity::FromSpawn(parentId, block);
}

void PHYSICSMODEL::FromMap(PersistData* record, int index) {
    Entity::FromMap(record, index);
}

// Takes orientation, clamp reference vectors and previousPosition from the matrix as the base
// class leaves it. The plain assignment to physicsFlags drops friction and clamp bits, so
// SetFriction, SetMass and the clamp calls only last if they come after this.
void PHYSICSMODEL::InitialiseEntityMembers() {
    Entity::InitialiseEntityMembers();
    orientation = Quat::_identity;
    SetPhysicRot(RotationOf(matrix));
    previousPosition = Position();
    SetStartUpwardVector();
    SetStartForwardVector();
    SetStartLateralVector();
    relativeVelocity = absoluteVelocity = displacement = collisionDisplacement = Vec3f{0, 0, 0};
    pendingPitch = pendingYaw = pendingRoll = 0.0f;
    mass = 1.0f;
    friction = Vec3f{0.013f, 0.3f, 0.013f};
    physicsFlags = PHYS_YAW_RATE | PHYS_ROLL_RATE | PHYS_PITCH_RATE;
    // Has to follow the assignment above, which would wipe the gravity bit.
    SetGravity(true);
}

void PHYSICSMODEL::SetGravity(bool on) {
    if (on)
        physicsFlags |= PHYS_GRAVITY;
    else
        physicsFlags &= ~PHYS_GRAVITY;
}

// Switching an axis off clears its bit but keeps the stored value. For x and z the bit also
// decides whether displacement survives PhysicsMove at all: without it the axis stops dead each
// frame.
void PHYSICSMODEL::SetFriction(Vec3f const& f, bool x, bool y, bool z) {
    const bool on[3] = {x, y, z};
    const unsigned int bit[3] = {PHYS_FRICTION_X, PHYS_FRICTION_Y, PHYS_FRICTION_Z};
    const float value[3] = {f.x, f.y, f.z};
    float* stored[3] = {&friction.x, &friction.y, &friction.z};
    for (int i = 0; i < 3; ++i) {
        if (on[i]) {
            physicsFlags |= bit[i];
            *stored[i] = value[i];
        } else {
            physicsFlags &= ~bit[i];
        }
    }
}

void PHYSICSMODEL::SetYawFRI(bool on) {
    if (on)
        physicsFlags |= PHYS_YAW_RATE;
    else
        physicsFlags &= ~PHYS_YAW_RATE;
}

// ---- rotation requests ------------------------------------------------------

namespace {
struct AxisRule {
    unsigned int rate, pending;
};
// Scaling happens when the request is made, so changing the rate bit later does not affect turns
// already queued. Requests in one frame add up: with the rate bit on and a step of 0.02, two calls
// of 90 queue 3.6 degrees.
void Request(unsigned int& flags, float& pending, float d, AxisRule rule, float step) {
    if (flags & rule.rate) d *= step;
    pending += d;
    flags |= PHYS_ROTATION_PENDING | rule.pending;
}
// Setting a clamp throws away the turn queued so far on that axis, so the clamp goes first and the
// request after it. Within this class only InitialiseEntityMembers removes the clamp bit again.
void Clamp(unsigned int& flags, float& stored, float& pending, float c, unsigned int clampBit,
           unsigned int completedBit) {
    stored = c;
    pending = 0.0f;
    flags |= clampBit;
    flags &= ~completedBit;
}
} // namespace

void PHYSICSMODEL::Yaw(float d) {
    Request(physicsFlags, pendingYaw, d, {PHYS_YAW_RATE, PHYS_YAW_PENDING}, WorldFrameStep());
}
void PHYSICSMODEL::Pitch(float d) {
    Request(physicsFlags, pendingPitch, d, {PHYS_PITCH_RATE, PHYS_PITCH_PENDING}, WorldFrameStep());
}
void PHYSICSMODEL::Roll(float d) {
    Request(physicsFlags, pendingRoll, d, {PHYS_ROLL_RATE, PHYS_ROLL_PENDING}, WorldFrameStep());
}
void PHYSICSMODEL::YawClamp(float c) {
    Clamp(physicsFlags, yawClamp, pendingYaw, c, PHYS_YAW_CLAMP, PHYS_YAW_COMPLETED);
}
void PHYSICSMODEL::PitchClamp(float c) {
    Clamp(physicsFlags, pitchClamp, pendingPitch, c, PHYS_PITCH_CLAMP, PHYS_PITCH_COMPLETED);
}
void PHYSICSMODEL::RollClamp(float c) {
    Clamp(physicsFlags, rollClamp, pendingRoll, c, PHYS_ROLL_CLAMP, PHYS_ROLL_COMPLETED);
}

void PHYSICSMODEL::SetStartForwardVector() {
    startForward = Normalised(Row(matrix, 2));
}
void PHYSICSMODEL::SetStartLateralVector() {
    startLateral = Normalised(Row(matrix, 0));
}
void PHYSICSMODEL::SetStartUpwardVector() {
    startUpward = Normalised(Row(matrix, 1));
}
// Makes the current matrix rotation the centre from which all three clamps measure.
void PHYSICSMODEL::SetRotationClampVectors() {
    SetStartForwardVector();
    SetStartLateralVector();
    SetStartUpwardVector();
}

// The quaternion comes from m but the clamp vectors come from matrix, so matrix must already hold
// the same rotation when this is called.
void PHYSICSMODEL::SetPhysicRot(Matrix const& m) {
    orientation = Quat(m);
    SetRotationClampVectors();
}

namespace {
// One axis of a pending rotation: the clamp check and the quaternion step.
// `side` and `dot` come from the current axis and the start vector over the
// axis's two components; `awayWhenPositiveSide` is the pitch rule.
void ApplyAxis(unsigned int& flags, float& pending, float clamp, unsigned int clampBit, unsigned int completedBit,
               float side, float dot, bool awayWhenPositiveSide, Quat& q, int axis) {
    // The completed bit is renewed on every clamped step, so it tells whether the latest step was
    // cut short by the clamp.
    if (flags & clampBit) {
        flags &= ~completedBit;
        bool away = awayWhenPositiveSide ? ((pending < 0.0f && side < 0.0f) || (pending >= 0.0f && side > 0.0f))
                                         : ((pending < 0.0f && side > 0.0f) || (pending >= 0.0f && side < 0.0f));
        // Exactly on the start direction every request moves away from it.
        if (side == 0.0f && dot >= 0.0f) away = true;
        // Turns back toward the start direction are not limited. Moving away with clamp 45, angle
        // 30 and a request of 20 gives 50 > 45, so pending becomes 15, or -15 for a request of
        // -20. If the angle is already 50, pending becomes -5 and the step turns back to the
        // limit.
        if (away) {
            float angle = std::fabs(PHYSICSMODEL::PHYSICSAcos(dot) * kToDegrees);
            if (angle + std::fabs(pending) > clamp) {
                pending = pending < 0.0f ? angle - clamp : clamp - angle;
                flags |= completedBit;
            }
        }
    }
    // A quaternion stores half the turn: 90 degrees gives h of 45 degrees, with s and c both about
    // 0.707.
    float h = pending * kToRadians * 0.5f;
    float s = MathLib::TableSin(h), c = MathLib::TableCos(h);
    q = Multiply(q, Quat(axis == 0 ? s : 0.0f, axis == 1 ? s : 0.0f, axis == 2 ? s : 0.0f, c));
}
} // namespace

// Measures the forward row against startForward in the x-z plane. With S = (0,0,1) and the model
// turned by a toward +x, side is -sin a, so a positive yaw moves away when side is negative.
void PHYSICSMODEL::DoYaw() {
    Vec3f C = Row(matrix, 2), S = startForward;
    ApplyAxis(physicsFlags, pendingYaw, yawClamp, PHYS_YAW_CLAMP, PHYS_YAW_COMPLETED, C.z * S.x - C.x * S.z,
              C.x * S.x + C.z * S.z, false, orientation, 1);
}

// The cross product is taken the other way round from yaw and roll: with S = (0,1,0) and the up
// row at (0, cos a, sin a), side is +sin a. That is why this axis passes true.
void PHYSICSMODEL::DoPitch() {
    Vec3f C = Row(matrix, 1), S = startUpward;
    ApplyAxis(physicsFlags, pendingPitch, pitchClamp, PHYS_PITCH_CLAMP, PHYS_PITCH_COMPLETED, S.y * C.z - S.z * C.y,
              C.y * S.y + C.z * S.z, true, orientation, 0);
}

void PHYSICSMODEL::DoRoll() {
    Vec3f C = Row(matrix, 0), S = startLateral;
    ApplyAxis(physicsFlags, pendingRoll, rollClamp, PHYS_ROLL_CLAMP, PHYS_ROLL_COMPLETED, C.x * S.y - C.y * S.x,
              C.x * S.x + C.y * S.y, false, orientation, 2);
}

void PHYSICSMODEL::PointTo(Vec3f const& target) {
    Vec3f d = target - Position();
    if (d.Magnitude() < 0.0001f) return;
    Vec3f D = Normalised(d);
    // Looking straight up or down would make the cross product with the world up axis zero. The
    // nudge in x keeps it usable: (-0.1, -1, 0) gives a lateral of (0, 0, 0.1), and Orthonormalize
    // restores unit length.
    if (D.y < -0.99f) D.x = -0.1f;
    if (D.y > 0.99f) D.x = 0.1f;
    Vec3f lateral = Cross(Vec3f{0, 1, 0}, D);
    Vec3f up = Cross(D, lateral);
    Matrix r(Vec4f{lateral.x, lateral.y, lateral.z, 0}, Vec4f{up.x, up.y, up.z, 0}, Vec4f{D.x, D.y, D.z, 0},
             Vec4f{0, 0, 0, 1});
    r.Orthonormalize();
    // The rows must be written before SetPhysicRot, which reads the clamp vectors from matrix. The
    // turn takes effect at once, the position row stays, and the clamps are recentred on the new
    // direction.
    for (int i = 0; i < 3; ++i) matrix.row[i] = r.row[i];
    SetPhysicRot(RotationOf(matrix));
}

// ---- velocity requests --------------------------------------------------------

void PHYSICSMODEL::RelAccelerateX(float a) {
    // Relative requests are in the model's own axes; PhysicsPreMove rotates them by the
    // orientation after this frame's turns.
    relativeVelocity.x += a * WorldFrameStep();
}
void PHYSICSMODEL::RelAccelerateZ(float a) {
    relativeVelocity.z += a * WorldFrameStep();
}
void PHYSICSMODEL::ApplyAbsAccelerate(Vec3f v) {
    absoluteVelocity = absoluteVelocity + v * WorldFrameStep();
}
void PHYSICSMODEL::AbsAccelerateX(float a) {
    absoluteVelocity.x += a * WorldFrameStep();
}
void PHYSICSMODEL::AbsAccelerateY(float a) {
    absoluteVelocity.y += a * WorldFrameStep();
}
void PHYSICSMODEL::AbsAccelerateZ(float a) {
    absoluteVelocity.z += a * WorldFrameStep();
}
// Goes straight into displacement, so unlike the accelerations it is not divided by mass.
void PHYSICSMODEL::AbsVelocity(Vec3f v) {
    displacement = displacement + v * WorldFrameStep();
}
void PHYSICSMODEL::ApplyNoFRIRelAccelerate(Vec3f v) {
    relativeVelocity = relativeVelocity + v;
}
void PHYSICSMODEL::ApplyNoFRIAbsAccelerate(Vec3f v) {
    absoluteVelocity = absoluteVelocity + v;
}
// Replaces displacement outright, dropping both the carried motion and any velocity added earlier
// in the frame.
void PHYSICSMODEL::SetNoFRIAbsVelocity(Vec3f const& v) {
    displacement = v;
}
void PHYSICSMODEL::ApplyNoFRIAbsVelocity(Vec3f v) {
    displacement = displacement + v;
}

// ---- per frame --------------------------------------------------------------

void PHYSICSMODEL::PhysicsPreMove() {
    const float step = WorldFrameStep();
    Matrix R;
    if (physicsFlags & PHYS_ROTATION_PENDING) {
        // Each of these tests its clamp against matrix, which is rewritten only further down, so
        // all three see the rotation from before this frame. Since each step multiplies on the
        // right, changing their order changes the result.
        if (physicsFlags & PHYS_ROLL_PENDING) DoRoll();
        if (physicsFlags & PHYS_PITCH_PENDING) DoPitch();
        if (physicsFlags & PHYS_YAW_PENDING) DoYaw();
        Quat& q = orientation;
        // Repeated products drift from unit length, which would bring scale into the matrix, so
        // the quaternion is normalised after each turn.
        float k = 1.0f / std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
        q = Quat(q.x * k, q.y * k, q.z * k, q.w * k);
        R = Matrix(q, Vec4f{0, 0, 0, 1});
        physicsFlags &= ~(PHYS_ROTATION_PENDING | PHYS_PITCH_PENDING | PHYS_YAW_PENDING | PHYS_ROLL_PENDING);
    } else {
        R = RotationOf(matrix);
    }
    pendingPitch = pendingYaw = pendingRoll = 0.0f;

    if (physicsFlags & PHYS_GRAVITY) {
        Vec3f g = Gravity;
        // With a step of 0.02 gravity adds -19.612 to y, or about -5.88 when the y bit is on and
        // friction.y is 0.3. In that second case PhysicsMove keeps displacement.y, so the fall
        // builds up from frame to frame.
        if (physicsFlags & PHYS_FRICTION_Y) g = g * friction.y;
        absoluteVelocity = absoluteVelocity + g * step;
    }
    const Vec3f u{orientation.x, orientation.y, orientation.z};
    const Vec3f& v = relativeVelocity;
    // Rotates v by the unit quaternion without building a matrix: t = 2(u x v), result v + w t + u
    // x t.
    Vec3f t = Cross(u, v) * 2.0f;
    Vec3f rotated = v + t * orientation.w + Cross(u, t);
    Vec3f w = rotated + absoluteVelocity;
    displacement = displacement + w * (1.0f / mass);

    for (int i = 0; i < 3; ++i) {
        matrix.row[i] = R.row[i];
        matrix.row[i].w = 0.0f;
    }
    DoFloorChecks();
}

void PHYSICSMODEL::PhysicsMove() {
    const float step = WorldFrameStep();
    // Saved before the move, so previousPosition holds where the entity stood before this step.
    previousPosition = Position();
    Vec3f p = Position() + displacement + collisionDisplacement;
    matrix.row[3] = Vec4f{p.x, p.y, p.z, 1.0f};
    collisionDisplacement = relativeVelocity = absoluteVelocity = Vec3f{0, 0, 0};
    // Only displacement carries over. With friction 0.013, step 0.02 and mass 1 it shrinks by
    // 0.00026 a frame; a larger mass slows the loss. The y component is carried without damping.
    displacement.x = (physicsFlags & PHYS_FRICTION_X) ? Damp(displacement.x, friction.x * step / mass) : 0.0f;
    displacement.z = (physicsFlags & PHYS_FRICTION_Z) ? Damp(displacement.z, friction.z * step / mass) : 0.0f;
    if (!(physicsFlags & PHYS_FRICTION_Y)) displacement.y = 0.0f;
}

// Empty hook called at the end of PhysicsPreMove; an override sees the new rotation and
// displacement but still the old position.
void PHYSICSMODEL::DoFloorChecks() {}
void PHYSICSMODEL::DoPostMoveFloorChecks() {}

// ---- geometric helpers --------------------------------------------------------

void PHYSICSMODEL::PHYSICSTowardPoint2D(Vec3f const& p, float maxTurn, int facing) {
    // Cleared before the early returns, so a call that needs no turn also leaves YawCompleted
    // false.
    physicsFlags &= ~PHYS_YAW_COMPLETED;
    MathLib::Vec2f D = Facing(matrix, facing);
    MathLib::Vec2f T{p.x - matrix.row[3].x, p.z - matrix.row[3].z};
    if (T.x == 0.0f && T.y == 0.0f) return;
    float dl = std::sqrt(D.x * D.x + D.y * D.y), tl = std::sqrt(T.x * T.x + T.y * T.y);
    if (dl == 0.0f) return; // no facing direction for this mode
    float angle = PHYSICSAcos((D.x * T.x + D.y * T.y) / (dl * tl)) * kToDegrees;
    if (angle < 0.00001f) return;
    angle = std::min(angle, maxTurn);
    // Cancels the scaling that Yaw is about to apply, so maxTurn limits degrees per call: 10 with
    // a step of 0.02 becomes 500, which Yaw scales back to 10.
    if ((physicsFlags & PHYS_YAW_RATE) && WorldFrameStep() > 0.0f) angle /= WorldFrameStep();
    Yaw(T.y * D.x - T.x * D.y > 0.0f ? -angle : angle);
}

// The angles are not divided by the frame step here, so with the rate bits on the limits act as
// rates: a maxYaw of 90 at a step of 0.02 allows at most 1.8 degrees.
void PHYSICSMODEL::PHYSICSTowardPoint3D(Vec3f const& p, float maxPitch, float maxYaw) {
    Vec3f F = Row(matrix, 2);
    Vec3f T = Normalised(p - Position());
    float yawAngle = std::min(PHYSICSAcos(F.x * T.x + F.z * T.z) * kToDegrees, maxYaw);
    Matrix inv = RotationOf(matrix);
    inv.SelfInvert();
    Vec3f d = p - Position();
    Vec3f L = inv.TransformDirection(Vec4f{d.x, d.y, d.z, 0}).Xyz();
    Yaw(L.x > 0.0f ? -yawAngle : yawAngle);
    float pitchAngle = std::min(PHYSICSAcos(F.y * T.y + F.z * T.z) * kToDegrees, maxPitch);
    Pitch(L.z < 0.0f ? -pitchAngle : pitchAngle);
}

bool PHYSICSMODEL::PHYSICSSeePoint2D(Vec3f const& p, float halfAngle, float* angle) {
    Vec3f T = p - Position();
    T.y = 0.0f;
    // A point directly above, below or at the model counts as seen. This return and the next leave
    // *angle unwritten, so the caller should set it beforehand.
    if (T.Magnitude() < 0.001f) return true;
    Vec3f F = Row(matrix, 2);
    F.y = 0.0f;
    if (F.Magnitude() < 0.001f) return true;
    Vec3f a = Normalised(F), b = Normalised(T);
    float deg = PHYSICSAcos(a.x * b.x + a.y * b.y + a.z * b.z) * kToDegrees;
    if (angle) *angle = deg;
    return deg <= halfAngle;
}

bool PHYSICSMODEL::PHYSICSSeePoint3D(Vec3f const& p, float halfAngle, float* angle) {
    Vec3f a = Normalised(Row(matrix, 2)), b = Normalised(p - Position());
    float deg = PHYSICSAcos(a.x * b.x + a.y * b.y + a.z * b.z) * kToDegrees;
    if (angle) *angle = deg;
    return deg <= halfAngle;
}

bool PHYSICSMODEL::EntityToMyLeft(int otherId) {
    Entity* e = EntityFromWorld(otherId);
    if (!e) return false; // no such entity: not to the left
    Vec3f T = e->matrix.row[3].Xyz() - Position();
    Vec3f F = Row(matrix, 2);
    // Facing (0,0,1), a point at x = -1 gives 1 and is left. Zero also passes, so an entity
    // exactly ahead or behind counts as left.
    return T.z * F.x - T.x * F.z >= 0.0f;
}

// Compares squares to avoid the root. The test is strict, so a point exactly at range is outside.
bool PHYSICSMODEL::WithinRange(Vec3f const& p, float range, int use3D) {
    Vec3f d = Position() - p;
    float sq = d.x * d.x + d.z * d.z;
    if (use3D) sq += d.y * d.y;
    return sq < range * range;
}

// Heading in degrees, clockwise from the +y component: (0,1) gives 0, (1,0) 90, (0,-1) 180 and
// (-1,1) 270 + 45 = 315. A zero vector gives 0.
float PHYSICSMODEL::PHYSICSGetAngleFromVector(MathLib::Vec2f v) {
    if (v.x == 0.0f && v.y == 0.0f) return 0.0f;
    float len = std::sqrt(v.x * v.x + v.y * v.y);
    float a = v.x / len, b = v.y / len;
    float t = a == 0.0f ? 90.0f : std::atan(std::fabs(b) / std::fabs(a)) * kToDegrees;
    if (a >= 0.0f) return b >= 0.0f ? 90.0f - t : 90.0f + t;
    return b >= 0.0f ? 270.0f + t : 270.0f - t;
}

// Signed shortest turn from a to b, for angles within 0 to 360: 350 to 10 gives -340 + 360 = 20,
// and 10 to 350 gives -20. A half turn keeps the sign of b - a.
float PHYSICSMODEL::PHYSICSGetAngleDifference(float a, float b) {
    float d = b - a;
    if (std::fabs(d) <= 180.0f) return d;
    return a < 180.0f ? d - 360.0f : d + 360.0f;
}

// Rounding can push the dot product of unit vectors just past 1, where acos returns NaN, so the
// input is clamped. The result is in radians.
float PHYSICSMODEL::PHYSICSAcos(float x) {
    return std::acos(std::clamp(x, -1.0f, 1.0f));
}
