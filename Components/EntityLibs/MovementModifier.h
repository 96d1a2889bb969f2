// One move of a sentient entity toward a goal: turns the owner toward the
// goal (or an aim point along its route), optionally translates it, decides
// when the move is over and watches for the owner getting stuck.
#pragma once

#include <vector>

#include "Components/MathLib/MathLib"

class ENTITYsentient;

typedef int MovementMode;

// Options.
enum : int {
    MOVEOPT_ROOT_MOTION = 0x1,
    MOVEOPT_KEEP_VERTICAL = 0x4,
    MOVEOPT_FOLLOW_ROUTE = 0x8,
    MOVEOPT_STEERING = 0x10,
    MOVEOPT_ARRIVE_IN_RANGE = 0x20,
    MOVEOPT_ARRIVE_IN_SIGHT = 0x40,
    MOVEOPT_TARGET_VISIBLE = 0x80,
    MOVEOPT_TRANSLATE = 0x100,
    MOVEOPT_SCALE_TO_SPEED = 0x200,
    MOVEOPT_RATE = 0x400,
    MOVEOPT_STUCK = 0x800,
};

// Status.
enum : int {
    MOVESTAT_DONE = 0x1,
    MOVESTAT_SEEN = 0x2,
};

class MovementModifier {
public:
    // Starting values of what no argument sets.
    static constexpr float kDefaultSlowDownDistance = 100.0f; // never 0: the translation divides by it
    static constexpr float kDefaultStuckTimeLimit = 2.0f;     // seconds
    static constexpr float kDefaultMinimumTravel = 0.1f;      // hundreds of units per check window

    MovementModifier(MathLib::Vec3f goal, float range, float speed, float turnRate, int options, MovementMode facing,
                     ENTITYsentient* owner);
    virtual ~MovementModifier() = default; // the animated sentient keeps its own kind of move here
    MovementModifier(const MovementModifier&) = delete;
    MovementModifier& operator=(const MovementModifier&) = delete;

    void Run();
    bool FollowSpline();
    bool GetNextAimPos();
    MathLib::Vec3f FindNextAimPoint();
    bool CloseToGoal(MathLib::Vec3f* a, MathLib::Vec3f* b) const;
    void CalcYaw(MathLib::Vec3f* point);
    void TowardSteeringvector(float maxTurn);
    void CheckForStuck();

    int options;
    MovementMode facing;
    MathLib::Vec3f goal;
    MathLib::Vec3f lastPosition;
    float arrivalRange;
    float arrivalRangeSqd;
    float travelled = 0;
    float stuckTime = 0;
    float speed;
    float slowDownDistance = kDefaultSlowDownDistance;
    float turnRate;
    float stuckTimeLimit = kDefaultStuckTimeLimit;
    float minimumTravel = kDefaultMinimumTravel;
    int targetId = -1;
    unsigned short rayMask = 0xFFFF;
    ENTITYsentient* owner;
    int status = MOVESTAT_DONE;
    MathLib::Vec3f steeringVector{0, 0, 1}; // straight ahead along +z until set
    float curveT = 0;
    float curveStep = 0.001f;
    MathLib::Vec3f aimPoint;
    MathLib::Vec3f curveStart{};
    MathLib::Vec3f curveEnd{};
    int firstOrder = 0;
    int lastOrder = 0;
    unsigned char curveActive = 0;

    // At most this many curve points are looked at in one search for the
    // next aim point; a search that needs more goes on next frame.
    static constexpr int kMaxCurvePointsPerFrame = 1000;

protected:
    MathLib::Vec3f OwnerPosition() const;

private:
    // The curve's control points and the evaluation's work space, filled
    // once per search (no allocation per point), and a bound on how far a
    // curve point moves (horizontally) per unit of the curve parameter.
    void PrepareCurve();
    MathLib::Vec3f NextCurvePoint(float step);
    std::vector<MathLib::Vec3f> curvePoints;
    std::vector<double> curveScratch;
    double curveSpeedBound = 0;
    double curveMagnitude = 0;
};

class ENTITYanimatedsentient;

// The move of an animated sentient: its animations carry it forward, so the
// modifier only steers, follows the route along curves and checks arrival.
class AnimatedMovementModifier : public MovementModifier {
public:
    using MovementModifier::MovementModifier;
    void Run();

    // Set by the animated owner right after construction.
    ENTITYanimatedsentient* animatedOwner = nullptr;
    // Option 0x1: asks the animated owner to let animation slot 0's root
    // motion move it on its next run (the owner's UpdateAnimFlag(4, 0)).
    void (*rootMotion)(ENTITYanimatedsentient*) = nullptr;
};

// The Bezier point of control points q[0..n] at t, each weight
// C(n, k) t^k (1 - t)^(n - k) built without overflow for long curves.
MathLib::Vec3f BezierPoint(const MathLib::Vec3f* q, int n, float t);

// The route curve's parameter: one step (t + step in single precision, at
// least the next float up), and where repeated steps stop at or below limit.
float StepCurveParameter(float t, float step);
float StepCurveParameterUpTo(float t, float step, float limit);
