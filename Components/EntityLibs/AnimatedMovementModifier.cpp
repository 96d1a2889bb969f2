/*
 * Runs one step of an animated move each time Run is called: it first decides whether the move is
 * over, by distance or by sight, and only an unfinished move goes on to request root motion and
 * steer. MOVESTAT_DONE latches, so later calls return at once.
 */
#include "Components/EntityLibs/AnimatedMovementModifier.h"

#include "Components/EntityLibs/AnimatedSentient.h"

namespace {
constexpr int kWaypointOrder = 0x30004;
}

void AnimatedMovementModifier::Run() {
    if (status & MOVESTAT_DONE) return;
    bool arrived = false;
    // On a waypoint order with orders still to come, nearness doesn't end the move. With
    // routeOrderCount 4, index 2 skips the range test and index 3 makes it.
    const bool onWaypointWithMore = (options & MOVEOPT_FOLLOW_ROUTE) && owner->currentOrderCode == kWaypointOrder &&
                                    owner->routeOrderIndex < owner->routeOrderCount - 1;
    if (!onWaypointWithMore) arrived = owner->WithinRange(goal, arrivalRange, 0);
    bool seen = false;
    if (options & MOVEOPT_ARRIVE_IN_SIGHT) {
        seen = owner->LineOfSightToPosition(goal);
    } else if (options & MOVEOPT_TARGET_VISIBLE) {
        LOSInfo info{rayMask, MathLib::Vec3f{0, 0, 0}, 0};
        seen = Entity::EntityToEntityVisibility(owner->id, targetId, &info);
    }
    if (seen) {
        status |= MOVESTAT_SEEN;
        arrived = true;
        if (options & MOVEOPT_FOLLOW_ROUTE) owner->routeOrderIndex = owner->routeOrderCount;
    }
    if (arrived) {
        status |= MOVESTAT_DONE;
        return;
    }
    if ((options & MOVEOPT_ROOT_MOTION) && animatedOwner) animatedOwner->UpdateAnimFlag(ANIMFLAG_ROOT_MOTION, 0);
    if (options & MOVEOPT_STEERING) {
        TowardSteeringvector(turnRate);
    } else if (options & MOVEOPT_FOLLOW_ROUTE) {
        if (!FollowSpline()) status |= MOVESTAT_DONE;
    } else {
        owner->PHYSICSTowardPoint2D(goal, turnRate, facing);
    }
    CheckForStuck();
}
