#include "Components/EntityLibs/MovementModifier.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Components/EntityLibs/Sentient.h"
#include "world/World.h"

using MathLib::Vec3f;

namespace {
constexpr float kRadToDeg = 57.2957764f;

float HorizontalDistanceSquared(const Vec3f& a, const Vec3f& b) {
    float dx = a.x - b.x, dz = a.z - b.z;
    return dx * dx + dz * dz;
}
} // namespace

MovementModifier::MovementModifier(Vec3f g, float range, float s, float turn, int opts, MovementMode mode,
                                   ENTITYsentient* o)
    : options(opts), facing(mode), goal(g), arrivalRange(range), arrivalRangeSqd(range * range), speed(s),
      turnRate(turn), owner(o) {
    lastPosition = OwnerPosition();
    aimPoint = lastPosition;
}

Vec3f MovementModifier::OwnerPosition() const {
    return owner->matrix.row[3].Xyz();
}

void MovementModifier::Run() {
    if (status & MOVESTAT_DONE) return;
    bool arrived = (options & MOVEOPT_ARRIVE_IN_RANGE) ? owner->WithinRange(goal, arrivalRange, 0)
                                                       : owner->LineOfSightToPosition(goal);
    if (arrived) {
        status |= MOVESTAT_DONE;
        return;
    }
    if (options & MOVEOPT_TRANSLATE) {
        Vec3f d = goal - OwnerPosition();
        float dist = d.Magnitude();
        if (dist < 0.00001f) dist = 0.00001f;
        float s = speed * dist / slowDownDistance;
        if (s > speed) s = speed;
        if (options & MOVEOPT_SCALE_TO_SPEED) d = d * (s / dist);
        if (!(options & MOVEOPT_KEEP_VERTICAL)) d.y = 0;
        if (options & MOVEOPT_RATE)
            owner->ApplyAbsAccelerate(d);
        else
            owner->ApplyNoFRIAbsAccelerate(d);
    } else if (options & MOVEOPT_STEERING) {
        TowardSteeringvector(turnRate);
    } else {
        owner->PHYSICSTowardPoint2D(goal, turnRate, facing);
    }
}

void AnimatedMovementModifier::Run() {
    if (status & MOVESTAT_DONE) return;
    bool arrived = false;
    const int count = static_cast<int>(owner->routeOrders.size());
    if (!((options & MOVEOPT_FOLLOW_ROUTE) && owner->currentOrderCode == 0x30004 && owner->routeOrderIndex < count - 1))
        arrived = owner->WithinRange(goal, arrivalRange, 0);
    bool seen = false;
    if (options & MOVEOPT_ARRIVE_IN_SIGHT) {
        seen = owner->LineOfSightToPosition(goal);
    } else if (options & MOVEOPT_TARGET_VISIBLE) {
        LOSInfo info{rayMask, {0, 0, 0}, 0};
        seen = Entity::EntityToEntityVisibility(owner->id, targetId, &info);
    }
    if (seen) {
        status |= MOVESTAT_SEEN;
        arrived = true;
        if (options & MOVEOPT_FOLLOW_ROUTE) owner->routeOrderIndex = count; // the rest of the route is given up
    }
    if (arrived) {
        status |= MOVESTAT_DONE;
        return;
    }
    if ((options & MOVEOPT_ROOT_MOTION) && rootMotion && animatedOwner) rootMotion(animatedOwner);
    if (options & MOVEOPT_STEERING) {
        TowardSteeringvector(turnRate);
    } else if (options & MOVEOPT_FOLLOW_ROUTE) {
        if (!FollowSpline()) status |= MOVESTAT_DONE;
    } else {
        owner->PHYSICSTowardPoint2D(goal, turnRate, facing);
    }
    CheckForStuck();
}

void MovementModifier::CheckForStuck() {
    Vec3f p = OwnerPosition();
    travelled += std::sqrt(HorizontalDistanceSquared(p, lastPosition));
    if (travelled < minimumTravel * 100.0f) {
        stuckTime += WorldFrameStep();
        if (stuckTime >= stuckTimeLimit) options |= MOVEOPT_STUCK;
    } else {
        travelled = 0;
        options &= ~MOVEOPT_STUCK;
        stuckTime *= 0.9f;
    }
    lastPosition = p;
}

bool MovementModifier::CloseToGoal(Vec3f* a, Vec3f* b) const {
    return HorizontalDistanceSquared(*a, *b) < arrivalRangeSqd;
}

bool MovementModifier::FollowSpline() {
    Vec3f p = OwnerPosition();
    if (GetNextAimPos()) {
        CalcYaw(&aimPoint);
        return true;
    }
    if (CloseToGoal(&p, &aimPoint)) return false;
    CalcYaw(&aimPoint);
    return true;
}

void MovementModifier::CalcYaw(Vec3f* point) {
    Vec3f p = OwnerPosition();
    Vec3f f = owner->matrix.row[2].Xyz();
    float a = std::atan2(point->x - p.x, point->z - p.z);
    float b = std::atan2(f.x, f.z);
    float d = a - b;
    if (owner->physicsFlags & PHYS_YAW_RATE) {
        float step = WorldFrameStep();
        if (step > 0) d /= step;
    }
    if (d != 0) owner->Yaw(d * kRadToDeg);
}

void MovementModifier::TowardSteeringvector(float maxTurn) {
    const MathLib::Matrix& m = owner->matrix;
    Vec3f dir;
    switch (facing) {
    case 1:
        dir = m.row[2].Xyz();
        break;
    case 2:
        dir = m.row[2].Xyz() * -1.0f;
        break;
    case 3:
        dir = m.row[0].Xyz() * -1.0f;
        break;
    case 4:
        dir = m.row[0].Xyz();
        break;
    default:
        return;
    }
    float dl = std::sqrt(dir.x * dir.x + dir.z * dir.z);
    float tl = std::sqrt(steeringVector.x * steeringVector.x + steeringVector.z * steeringVector.z);
    if (tl == 0 || dl == 0) return;
    float dot = (dir.x * steeringVector.x + dir.z * steeringVector.z) / (dl * tl);
    float angle = PHYSICSMODEL::PHYSICSAcos(dot) * kRadToDeg;
    if (angle < 0.001f) return;
    if (angle > maxTurn) angle = maxTurn;
    if (owner->physicsFlags & PHYS_YAW_RATE) {
        float step = WorldFrameStep();
        if (step > 0) angle /= step;
    }
    owner->Yaw(steeringVector.z * dir.x - steeringVector.x * dir.z > 0 ? -angle : angle);
}

bool MovementModifier::GetNextAimPos() {
    const float r2 = arrivalRangeSqd;
    Vec3f p = OwnerPosition();
    float d2 = HorizontalDistanceSquared(p, aimPoint);
    const int count = static_cast<int>(owner->routeOrders.size());
    if (d2 < r2 && owner->routeOrderIndex >= count) return false;
    if (!curveActive) {
        if (d2 > 10000.0f) return true;
        if (owner->currentOrderId == -4) {
            if (d2 >= r2) return true;
            if (!owner->FetchNextRouteCommand()) return false;
            aimPoint = owner->currentOrderPosition;
            return true;
        }
        // A curve starts at the current order: with none fetched (index 0)
        // there is no order before the index to read.
        if (owner->routeOrderIndex < 1 || owner->routeOrderIndex > count) return d2 >= r2;
        // Start a curve over the short legs ahead.
        curveT = 0;
        curveActive = 1;
        curveStart = p;
        firstOrder = lastOrder = owner->routeOrderIndex - 1;
        while (owner->FetchNextRouteCommand()) {
            aimPoint = owner->currentOrderPosition;
            const Vec3f& a = owner->routeOrders[static_cast<size_t>(lastOrder)].position;
            const Vec3f& b = owner->routeOrders[static_cast<size_t>(lastOrder + 1)].position;
            if (HorizontalDistanceSquared(a, b) > r2 || owner->currentOrderId == -4) {
                owner->PopLastRouteCommand();
                aimPoint = owner->currentOrderPosition;
                break;
            }
            ++lastOrder;
        }
        const Vec3f& last = owner->routeOrders[static_cast<size_t>(lastOrder)].position;
        if (owner->routeOrderIndex >= count || lastOrder + 1 >= count) {
            curveEnd = last;
        } else {
            Vec3f e = owner->routeOrders[static_cast<size_t>(lastOrder + 1)].position - last;
            float len = e.Magnitude();
            curveEnd = (e.x * e.x + e.z * e.z < 10000.0f || len == 0) ? last : last + e * (100.0f / len);
        }
        d2 = 0;
    }
    if (d2 >= r2) return true;
    // The aim point is the first curve point, stepping the parameter as
    // FindNextAimPoint does, that lies out of the arrival range. Points that
    // cannot have left the range (the curve moves at most curveSpeedBound
    // per unit of the parameter) are stepped over without being computed.
    const float step = curveStep * WorldFrameStep();
    if (!(step > 0.0f)) return true; // a frame without time: the parameter stays
    PrepareCurve();
    const float range = std::sqrt(r2);
    constexpr float kBelowOne = 0x1.fffffep-1f; // the end point itself is always computed
    for (int looked = 0; looked < kMaxCurvePointsPerFrame; ++looked) {
        if (curveT == 1.0f) {
            curveActive = 0;
            if (!owner->FetchNextRouteCommand()) return false;
            aimPoint = owner->currentOrderPosition;
            return true;
        }
        aimPoint = NextCurvePoint(step);
        const float h2 = HorizontalDistanceSquared(aimPoint, p);
        if (h2 >= r2) return true;
        if (curveT >= kBelowOne) continue;
        // Room left inside the range, less what rounding of the coordinates
        // could hide.
        const double slack = 1e-5 * (curveMagnitude + std::fabs(p.x) + std::fabs(p.z) + range) + 1e-6;
        const double room = range - std::sqrt(static_cast<double>(h2)) - slack;
        if (room <= 0) continue;
        const double reach = curveSpeedBound > 0 ? room / curveSpeedBound : 2.0;
        const float limit = static_cast<float>(std::min<double>(kBelowOne, static_cast<double>(curveT) + reach));
        curveT = StepCurveParameterUpTo(curveT, step, limit);
    }
    return true; // out of time for this frame: the search goes on from here next frame
}

namespace {

// De Casteljau's construction into a work space of 3 × (n + 1) doubles: the
// same point as the Bernstein sum, with every intermediate a convex mix of
// the control points, so it stays finite however many legs the curve merged.
Vec3f BezierPointInto(const Vec3f* q, int n, float t, double* work) {
    const std::size_t count = static_cast<std::size_t>(n) + 1;
    double* x = work;
    double* y = work + count;
    double* z = work + 2 * count;
    for (std::size_t k = 0; k < count; ++k) {
        x[k] = q[k].x;
        y[k] = q[k].y;
        z[k] = q[k].z;
    }
    const double u = t, v = 1.0 - u;
    for (int level = n; level > 0; --level)
        for (int k = 0; k < level; ++k) {
            size_t i = static_cast<size_t>(k);
            x[i] = v * x[i] + u * x[i + 1];
            y[i] = v * y[i] + u * y[i + 1];
            z[i] = v * z[i] + u * z[i + 1];
        }
    return {static_cast<float>(x[0]), static_cast<float>(y[0]), static_cast<float>(z[0])};
}

} // namespace

// One step of the curve parameter: t + step in single precision, and at
// least the next float up when the step is too small to move t.
float StepCurveParameter(float t, float step) {
    float next = t + step;
    if (step > 0.0f && !(next > t)) next = std::nextafter(t, 2.0f);
    return next;
}

// The parameter after the last of the steps from t that stay at or below
// limit, each step exactly StepCurveParameter. Within one power-of-two band
// every step adds the same amount (a step that rounds a tie adds the same
// amount from an even multiple of the float spacing on), so runs of steps
// are taken together.
float StepCurveParameterUpTo(float t, float step, float limit) {
    if (!(step > 0.0f)) return t;
    for (;;) {
        const float next = StepCurveParameter(t, step);
        if (next > limit) return t;
        if (t < 0x1p-100f) {
            t = next;
            continue;
        }
        int band = 0, nextBand = 0;
        std::frexp(static_cast<double>(t), &band);
        std::frexp(static_cast<double>(next), &nextBand);
        const double top = std::ldexp(1.0, band);
        const double spacing = std::ldexp(1.0, band - 24);
        const double units = static_cast<double>(step) / spacing;
        const bool tie = units - std::floor(units) == 0.5;
        if (nextBand != band || (tie && std::fmod(static_cast<double>(t) / spacing, 2.0) != 0.0)) {
            t = next;
            continue;
        }
        const double d = static_cast<double>(next) - static_cast<double>(t);
        // Every step of the run must end inside the band, and the last at or
        // below the limit.
        const double byBand = std::floor((top - spacing - static_cast<double>(step) - t) / d);
        const double byLimit = std::floor((static_cast<double>(limit) - t) / d);
        const double k = std::min(byBand, byLimit);
        if (k < 1) {
            t = next;
            continue;
        }
        t = static_cast<float>(static_cast<double>(t) + k * d);
    }
}

Vec3f BezierPoint(const Vec3f* q, int n, float t) {
    std::vector<double> work(3 * (static_cast<std::size_t>(n) + 1));
    return BezierPointInto(q, n, t, work.data());
}

void MovementModifier::PrepareCurve() {
    const int n = lastOrder - firstOrder + 2;
    curvePoints.resize(static_cast<std::size_t>(n) + 1);
    curvePoints[0] = curveStart;
    for (int k = 1; k < n; ++k)
        curvePoints[static_cast<size_t>(k)] = owner->routeOrders[static_cast<size_t>(firstOrder + k - 1)].position;
    curvePoints[static_cast<size_t>(n)] = curveEnd;
    curveScratch.resize(3 * curvePoints.size());
    // A Bezier curve of degree n moves at most n times its longest control
    // leg per unit of the parameter.
    double longest = 0, magnitude = 0;
    for (std::size_t k = 0; k < curvePoints.size(); ++k) {
        const Vec3f& a = curvePoints[k];
        magnitude = std::max({magnitude, std::fabs(static_cast<double>(a.x)), std::fabs(static_cast<double>(a.z))});
        if (k == 0) continue;
        const Vec3f& b = curvePoints[k - 1];
        const double dx = static_cast<double>(a.x) - b.x, dz = static_cast<double>(a.z) - b.z;
        longest = std::max(longest, std::sqrt(dx * dx + dz * dz));
    }
    curveSpeedBound = n * longest * (1.0 + 1e-6);
    curveMagnitude = magnitude;
}

Vec3f MovementModifier::NextCurvePoint(float step) {
    curveT = StepCurveParameter(curveT, step);
    const int n = lastOrder - firstOrder + 2;
    if (curveT > 1.0f) {
        curveT = 1.0f;
        return curveEnd;
    }
    if (curveT <= 0) return curveStart;
    if (std::pow(1.0 - static_cast<double>(curveT), n) == 0.0) {
        curveT = 1.0f;
        return curveEnd;
    }
    return BezierPointInto(curvePoints.data(), n, curveT, curveScratch.data());
}

Vec3f MovementModifier::FindNextAimPoint() {
    PrepareCurve();
    return NextCurvePoint(curveStep * WorldFrameStep());
}
