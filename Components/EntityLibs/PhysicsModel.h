// The motion layer of the entity tree: orientation as a quaternion beside the
// entity matrix, pending yaw/pitch/roll requests with optional clamps,
// per-frame velocity requests, a displacement carried with linear friction,
// gravity and mass, and the geometric helpers behaviours turn and look with.
#pragma once

#include "Components/EntityLibs/Entity.h"

// Physics flag bits.
enum : unsigned int {
    // Gate for the whole rotation step: PhysicsPreMove looks at the per-axis pending bits only
    // when this one is set.
    PHYS_ROTATION_PENDING = 0x1,
    PHYS_YAW_RATE = 0x2,
    PHYS_ROLL_RATE = 0x4,
    PHYS_PITCH_RATE = 0x8,
    // The completed bits mean a clamp cut the turn short, not that a requested turn has finished.
    PHYS_YAW_COMPLETED = 0x10,
    PHYS_ROLL_COMPLETED = 0x20,
    PHYS_PITCH_COMPLETED = 0x40,
    PHYS_GRAVITY = 0x400,
    PHYS_YAW_CLAMP = 0x800,
    PHYS_ROLL_CLAMP = 0x1000,
    PHYS_PITCH_CLAMP = 0x2000,
    PHYS_PITCH_PENDING = 0x4000,
    PHYS_YAW_PENDING = 0x8000,
    PHYS_ROLL_PENDING = 0x10000,
    // The x and z bits keep displacement between frames and damp it. The y bit keeps it undamped
    // and scales gravity by friction.y.
    PHYS_FRICTION_X = 0x20000,
    PHYS_FRICTION_Y = 0x40000,
    PHYS_FRICTION_Z = 0x80000,
};

// Subclasses and callers file requests through the methods below; the matrix follows once
// PhysicsPreMove and then PhysicsMove have run.
class PHYSICSMODEL : public Entity {
public:
    PHYSICSMODEL();
    ~PHYSICSMODEL() override;
    void FromSpawn(int parentId, SpawnData* block) override;
    void FromMap(PersistData* record, int mapIndex) override;
    void InitialiseEntityMembers() override;

    // Appended virtuals, in their fixed order.
    virtual void PhysicsPreMove();
    virtual void PhysicsMove();
    virtual void DoFloorChecks();
    virtual void DoPostMoveFloorChecks();

    // Set-up and state.
    void SetGravity(bool on);
    // Must not be zero, since both per-frame steps divide by it.
    void SetMass(float m) { mass = m; }
    float MyMass() const { return mass; }
    // Returns the shared static by reference, so writing through it changes gravity for every
    // model.
    static MathLib::Vec3f& GetGravity() { return Gravity; }
    void SetFriction(MathLib::Vec3f const& f, bool x, bool y, bool z);
    void SetYawFRI(bool on);

    // Rotation requests, in degrees.
    void Yaw(float d);
    void Pitch(float d);
    void Roll(float d);
    void YawClamp(float c);
    void PitchClamp(float c);
    void RollClamp(float c);
    bool YawCompleted() const { return physicsFlags & PHYS_YAW_COMPLETED; }
    bool PitchCompleted() const { return physicsFlags & PHYS_PITCH_COMPLETED; }
    bool RollCompleted() const { return physicsFlags & PHYS_ROLL_COMPLETED; }
    void SetStartForwardVector();
    void SetStartLateralVector();
    void SetStartUpwardVector();
    void SetRotationClampVectors();
    void SetPhysicRot(MathLib::Matrix const& m);
    void PointTo(MathLib::Vec3f const& target);
    void DoYaw();
    void DoPitch();
    void DoRoll();

    // Velocity requests; the forms without NoFRI scale by the frame step.
    void RelAccelerateX(float a);
    void RelAccelerateZ(float a);
    void ApplyAbsAccelerate(MathLib::Vec3f v);
    void AbsAccelerateX(float a);
    void AbsAccelerateY(float a);
    void AbsAccelerateZ(float a);
    void AbsVelocity(MathLib::Vec3f v);
    void ApplyNoFRIRelAccelerate(MathLib::Vec3f v);
    void ApplyNoFRIAbsAccelerate(MathLib::Vec3f v);
    void SetNoFRIAbsVelocity(MathLib::Vec3f const& v);
    void ApplyNoFRIAbsVelocity(MathLib::Vec3f v);

    // Geometric helpers.
    void PHYSICSTowardPoint2D(MathLib::Vec3f const& p, float maxTurn, int facing);
    void PHYSICSTowardPoint3D(MathLib::Vec3f const& p, float maxPitch, float maxYaw);
    bool PHYSICSSeePoint2D(MathLib::Vec3f const& p, float halfAngle, float* angle);
    bool PHYSICSSeePoint3D(MathLib::Vec3f const& p, float halfAngle, float* angle);
    bool EntityToMyLeft(int id);
    bool WithinRange(MathLib::Vec3f const& p, float range, int use3D);
    static float PHYSICSGetAngleFromVector(MathLib::Vec2f v);
    static float PHYSICSGetAngleDifference(float a, float b);
    static float PHYSICSAcos(float x);

    static MathLib::Vec3f Gravity;

    unsigned int physicsFlags;
    // Both velocities gather for one frame only: this one in model axes, the next in world axes.
    MathLib::Vec3f relativeVelocity;
    MathLib::Vec3f absoluteVelocity;
    // Distance to move in the coming step, not a speed. What friction leaves of it is carried into
    // the next frame.
    MathLib::Vec3f displacement;
    MathLib::Vec3f previousPosition;
    MathLib::Vec3f friction;
    MathLib::Quat orientation;
    // Degrees queued since the last PhysicsPreMove, which zeroes them.
    float pendingPitch, pendingYaw, pendingRoll;
    // Largest angle in degrees from the matching start vector, used only while that axis has its
    // clamp bit.
    float pitchClamp, yawClamp, rollClamp;
    MathLib::Vec3f startUpward, startForward, startLateral;
    // Extra shift added to the position once by PhysicsMove and then zeroed; neither mass nor
    // friction touches it.
    MathLib::Vec3f collisionDisplacement;
    float mass;

protected:
    MathLib::Vec3f Position() const { return matrix.row[3].Xyz(); }
};
