// How an agent gets where it must be: geometry and turning, the seven body
// rays, path following over the level's navigation nodes, and the MOVE and
// FALLIN actions.
#include <algorithm>
#include <cmath>

#include "collision/RayCast.h"
#include "game/agents/AgentTrace.h"
#include "game/agents/BrondelAgent.h"
#include "game/ai/Path.h"
#include "game/player/OrderWords.h"
#include "world/World.h"
#include "world/WorldEntities.h"

using MathLib::Vec3f;

namespace {
constexpr float kAgentMoveDegToRad = 3.14159265f / 180.0f;

// A zero vector comes back as zero instead of being divided by its length.
Vec3f AgentMoveNormalise(Vec3f v) {
    const float len = v.Magnitude();
    return len > 0.0f ? v * (1.0f / len) : Vec3f{0, 0, 0};
}
} // namespace

// ---------------------------------------------------------------- geometry

float BrondelAgent::GetMagnitude(Vec3f a, Vec3f b) {
    return (b - a).Magnitude();
}

// Height is ignored only while it is within the tolerance. For a difference of (30, 150, 40), a
// tolerance of 200 gives 50, but a tolerance of 100 keeps the height and gives about 158. A point
// on another floor therefore doesn't count as near.
float BrondelAgent::GetMagnitudeNoY(Vec3f a, Vec3f b, float tolerance) {
    Vec3f d = b - a;
    if (std::fabs(d.y) <= std::fabs(tolerance)) d.y = 0.0f;
    return d.Magnitude();
}

// Both vectors are flattened and turned into headings, and the result is the difference of the
// two. A vector with almost no horizontal length has no heading, so the angle is then 0.
float BrondelAgent::GetHorzAngleEx(Vec3f u, Vec3f v) {
    u.y = 0.0f;
    v.y = 0.0f;
    const float lu = u.Magnitude(), lv = v.Magnitude();
    if (lu < 0.001f || lv < 0.001f) return 0.0f;
    const float hu = PHYSICSGetAngleFromVector(MathLib::Vec2f{u.x / lu, u.z / lu});
    const float hv = PHYSICSGetAngleFromVector(MathLib::Vec2f{v.x / lv, v.z / lv});
    return PHYSICSGetAngleDifference(hu, hv);
}

float BrondelAgent::GetHorzAngle(Vec3f p) const {
    return GetHorzAngleEx(matrix.row[2].Xyz(), p - MyPos());
}

// The angle is in degrees, positive when b is higher than a. For a difference of (40, 30, 0) the
// ratio is 40 / 50 = 0.8, which gives about 36.9; straight up gives 90.
float BrondelAgent::GetVertAngle(Vec3f a, Vec3f b) {
    const Vec3f d = b - a;
    const float len = d.Magnitude();
    if (len <= 0.001f) return 0.0f;
    const float horizontal = std::sqrt(d.x * d.x + d.z * d.z);
    // Rounding can put the ratio a hair above 1.
    const float c = std::clamp(horizontal / len, -1.0f, 1.0f);
    const float angle = std::acos(c) / kAgentMoveDegToRad;
    return d.y < 0.0f ? -angle : angle;
}

float BrondelAgent::GetTurnAngle(Vec3f p) const {
    const Vec3f me = MyPos();
    if (p.x == me.x && p.y == me.y && p.z == me.z) return 0.0f;
    const Vec3f forward = me + matrix.row[2].Xyz() * 500.0f;
    Vec3f a = forward - me, b = p - me;
    a.y = b.y = 0.0f;
    return GetHorzAngleEx(a, b);
}

// The direction tells which side of the body is to face p: ChooseHopAnims sets 1 for the front, 2
// for the back, 3 for the left and 4 for the right.
void BrondelAgent::TurnToPos(Vec3f p, int direction) {
    const Vec3f me = MyPos();
    if (p.x == me.x && p.z == me.z) return;
    // The yaw setting is read before it is switched off, so that it can be put back after the
    // turn.
    const bool scaled = (physicsFlags & PHYS_YAW_RATE) != 0;
    SetYawFRI(false);
    PHYSICSTowardPoint2D(p, 360.0f, direction);
    SetYawFRI(scaled);
}

// The facing row is rotated with w = 0, which leaves out any translation, and the agent then turns
// to a point 500 units along the result.
void BrondelAgent::TurnAngle(float degrees) {
    const MathLib::Matrix turn(0.0f, -degrees * kAgentMoveDegToRad, 0.0f, MathLib::Vec4f{0, 0, 0, 1});
    const Vec3f facing = turn.TransformPoint(MathLib::Vec4f{matrix.row[2].x, matrix.row[2].y, matrix.row[2].z, 0.0f})
                             .Xyz();
    TurnToPos(MyPos() + facing * 500.0f, 1);
}

// Below 5 degrees the agent turns straight to the point; otherwise it turns by the fraction k of
// what is left, so repeated calls ease in. With k = 0.3, 90 degrees becomes a turn of 27, then
// 18.9 of the remaining 63.
void BrondelAgent::TurnToPosEx(Vec3f p, float k, int anim) {
    const float a = GetTurnAngle(p);
    if (std::fabs(a) < 5.0f) {
        TurnToPos(p, 1);
        return;
    }
    if (anim) {
        SetAnimPlayMain(a < 0.0f ? BAMA_TURNLEFT : BAMA_TURNRIGHT);
        SetAnimPlayState(ANIMPLAY_LOOP);
        SetAnimPlayTimer(0.0f);
    }
    TurnAngle(a * k);
}

// For an entity that is gone this gives the agent's own position, so a distance from the agent to
// it comes out as 0. Callers that care must check that the entity exists.
Vec3f BrondelAgent::GetEntityPos(int other) const {
    Entity* e = EntityFromWorld(other);
    return e ? e->matrix.row[3].Xyz() : MyPos();
}

// With an id of -1 or an entity that is gone, out is left as it was, so test the result before
// using it.
int BrondelAgent::GetEntityTargetPos(int other, const char* name, Vec3f& out) const {
    if (other == -1) return 0;
    Entity* e = EntityFromWorld(other);
    if (!e) return 0;
    return e->MyTargetPoint(name, out) ? 1 : 0;
}

// The outputs are filled before the ray is cast, so on a miss hit is the end point, normal is the
// ray's own direction and entity is -1. Any of the three pointers may be null.
int BrondelAgent::GetCollision(Vec3f from, Vec3f to, unsigned short group, Vec3f* hit, Vec3f* normal, int* entity) {
    if (hit) *hit = to;
    if (normal) *normal = AgentMoveNormalise(to - from);
    if (entity) *entity = -1;
    Collision::MRayObjRec* rec = RayCast(from, to, group, collisionId, 0x100u | 0x200000u, nullptr);
    if (!rec) return 0;
    if (hit) *hit = rec->contact.point;
    if (normal) *normal = rec->contact.normal;
    // Only an object of user kind 1 carries an Entity in its user data. A result of 1 with entity
    // still -1 therefore means that something other than an entity was hit, and PathProcess relies
    // on that difference.
    if (entity && rec->object && rec->object->userKind == 1 && rec->object->userData)
        *entity = static_cast<Entity*>(rec->object->userData)->id;
    return 1;
}

// ---------------------------------------------------------------- body rays

void BrondelAgent::InitBodyRaycasts() {
    bodyRaysUpdated = 0;
    for (BodyRay& r : bodyRays) r = BodyRay{};
}

// The rays are cast once and then reused until bodyRaysUpdated is cleared, as InitBodyRaycasts
// does. Until then they describe where the agent stood at that first call.
void BrondelAgent::UpdateBodyRaycasts() {
    if (bodyRaysUpdated) return;
    bodyRaysUpdated = 1;
    // Start and end are in the agent's own space, with z forward. Rays 0 and 1 look ahead at
    // heights 170 and 40, 2 and 3 look left and right, 4 looks back, and 5 and 6 look ahead from
    // 50 units to either side. Other methods use these indices, so the order matters.
    static const Vec3f kRays[7][2] = {
        {{0, 170, 0}, {0, 170, 10000}},   {{0, 40, 0}, {0, 40, 10000}},     {{0, 100, 0}, {-10000, 100, 0}},
        {{0, 100, 0}, {10000, 100, 0}},   {{0, 100, 0}, {0, 100, -10000}},  {{-50, 100, 0}, {-50, 100, 10000}},
        {{50, 100, 0}, {50, 100, 10000}},
    };
    for (int i = 0; i < 7; ++i) {
        BodyRay& r = bodyRays[i];
        r.start = matrix.TransformPoint(MathLib::Vec4f{kRays[i][0].x, kRays[i][0].y, kRays[i][0].z, 1.0f}).Xyz();
        r.end = matrix.TransformPoint(MathLib::Vec4f{kRays[i][1].x, kRays[i][1].y, kRays[i][1].z, 1.0f}).Xyz();
        r.hit = GetCollision(r.start, r.end, 9, &r.hitPoint, &r.hitNormal, &r.hitEntity);
    }
}

// There is room if the left ray hits nothing or its hit is at least 100 units away.
int BrondelAgent::CanMoveLeft() {
    UpdateBodyRaycasts();
    const BodyRay& r = bodyRays[2];
    return !r.hit || GetMagnitude(r.start, r.hitPoint) >= 100.0f ? 1 : 0;
}

int BrondelAgent::CanMoveRight() {
    UpdateBodyRaycasts();
    const BodyRay& r = bodyRays[3];
    return !r.hit || GetMagnitude(r.start, r.hitPoint) >= 100.0f ? 1 : 0;
}

// ---------------------------------------------------------------- paths

void BrondelAgent::InitPath() {
    // This deletes whatever path points to, so the pointer must already be null or a live Path.
    DeletePath();
    pathState = 0;
    pathGoal = pathBlockedGoal = Vec3f{0, 0, 0};
    pathFarAnim = BAMA_RUN;
    pathNearAnim = BAMA_WALK;
    pathMoveDirection = 1;
    pathNearDistance = 130.0f;
    pathExitDistance = 20.0f;
    pathSuccess = 1;
    goalVisibleCache = -1;
    goalVisiblePos = Vec3f{0, 0, 0};
}

// Unlike InitPath, this leaves pathGoal and pathSuccess alone, so the outcome of a move can still
// be read after ProcessMoveAction has cleaned up.
void BrondelAgent::ResetPath() {
    DeletePath();
    pathState = 0;
    pathFarAnim = BAMA_RUN;
    pathNearAnim = BAMA_WALK;
    pathMoveDirection = 1;
    pathNearDistance = 130.0f;
    pathExitDistance = 20.0f;
    goalVisibleCache = -1;
    goalVisiblePos = Vec3f{0, 0, 0};
}

void BrondelAgent::CreatePath() {
    DeletePath();
    path = new Path(id, GetMyPosForPath(), pathGoal);
    AgentTrace("%d path to (%.0f, %.0f, %.0f)", id, static_cast<double>(pathGoal.x), static_cast<double>(pathGoal.y),
               static_cast<double>(pathGoal.z));
}

void BrondelAgent::DeletePath() {
    delete path;
    path = nullptr;
}

// Without a path the state also goes back to 0, so asking can itself restart the path; the next
// two queries do the same.
int BrondelAgent::IsPathBuildComplete() {
    if (!path) {
        pathState = 0;
        return 0;
    }
    return path->status == PATH_COMPLETE ? 1 : 0;
}

int BrondelAgent::IsPathBuildError() {
    if (!path) {
        pathState = 0;
        return 0;
    }
    return path->status == PATH_FAILED ? 1 : 0;
}

int BrondelAgent::IsPathMarkerAtEnd() {
    if (!path) {
        pathState = 0;
        return 0;
    }
    return path->routeCursor == path->route.end() ? 1 : 0;
}

int BrondelAgent::IsPathWalkable(Vec3f from, Vec3f to) {
    // Two rays parallel to the horizontal line from -> to, at from's height
    // (a goal on the floor would otherwise stop the ray at itself).
    to.y = from.y;
    Vec3f d = to - from;
    const Vec3f dir = AgentMoveNormalise(d);
    // The two rays run 30 units either side of the line, which tests a lane 60 wide. For a walk
    // along +z, dir is (0, 0, 1) and side is (-30, 0, 0). A hit on either ray makes the lane
    // unwalkable.
    const Vec3f side{-dir.z * 30.0f, 0.0f, dir.x * 30.0f};
    for (const Vec3f& off : {side, side * -1.0f})
        if (GetCollision(from + off, to + off, 32, nullptr, nullptr, nullptr)) return 0;
    return 1;
}

// The cached answer is keyed on the agent's position alone. After a change of pathGoal the cache
// must be reset, which is why ProcessMoveAction calls ResetPath before it sets the goal. An agent
// standing still also won't notice an obstacle that comes or goes.
int BrondelAgent::IsPathGoalVisible() {
    const Vec3f at = GetMyPosForPath();
    if (goalVisibleCache != -1 && at.x == goalVisiblePos.x && at.y == goalVisiblePos.y && at.z == goalVisiblePos.z)
        return goalVisibleCache;
    goalVisibleCache = IsPathWalkable(at, pathGoal);
    goalVisiblePos = at;
    return goalVisibleCache;
}

// At the last node there is no next one and the answer is 0, so the marker is not skipped past it.
int BrondelAgent::IsPathNextPosVisible() {
    if (!path || path->routeCursor == path->route.end()) return 0;
    auto next = std::next(path->routeCursor);
    if (next == path->route.end()) return 0;
    return IsPathWalkable(GetMyPosForPath(), (*next)->GetMyPos());
}

void BrondelAgent::PathAdjust() {
    if (path) path->PathHelper(GetMyPosForPath(), collisionId);
}

void BrondelAgent::MovePathMarker() {
    if (path && path->routeCursor != path->route.end()) ++path->routeCursor;
}

// Past the last node, or without a path, the goal itself is the marker.
Vec3f BrondelAgent::GetPathMarkerPos() const {
    if (!path || path->routeCursor == path->route.end()) return pathGoal;
    return (*path->routeCursor)->GetMyPos();
}

// The angle a picks one of four sides and the distance d picks shuffle or walk. At a = -90 and d =
// 80 the agent sidesteps left; at d = 40 it shuffles left. Exactly 45 still counts as forward.
// Near and far get the same animation, so pathNearDistance makes no difference during a hop.
void BrondelAgent::ChooseHopAnims(float a, float d) {
    const bool nearHop = d < 50.0f;
    if (a < -135.0f || a > 135.0f) {
        pathFarAnim = pathNearAnim = nearHop ? BAMA_SHUFFLEBACK : BAMA_BACKWALK;
        pathMoveDirection = 2;
    } else if (a < -45.0f) {
        pathFarAnim = pathNearAnim = nearHop ? BAMA_SHUFFLELEFT : BAMA_SIDESTEPLEFT;
        pathMoveDirection = 3;
    } else if (a > 45.0f) {
        pathFarAnim = pathNearAnim = nearHop ? BAMA_SHUFFLERIGHT : BAMA_SIDESTEPRIGHT;
        pathMoveDirection = 4;
    } else {
        pathFarAnim = pathNearAnim = nearHop ? BAMA_SHUFFLEFORWARD : BAMA_WALK;
        pathMoveDirection = 1;
    }
}

void BrondelAgent::EvaluatePathAnims() {
    const int nodes = path ? static_cast<int>(path->route.size()) : 0;
    const float d = GetMagnitudeNoY(MyPos(), pathGoal, 200.0f);
    // A hop without turning is chosen only for a visible goal under 100 units away with fewer than
    // two nodes in the route. Anything else is run and walked facing forward.
    if (nodes >= 2 || !IsPathGoalVisible() || d >= 100.0f) {
        pathFarAnim = BAMA_RUN;
        pathNearAnim = BAMA_WALK;
        pathMoveDirection = 1;
        return;
    }
    ChooseHopAnims(GetHorzAngle(pathGoal), d);
}

namespace {
void AgentPlayLoop(BrondelAgent* a, int anim) {
    a->SetAnimPlayMain(anim);
    a->SetAnimPlayState(ANIMPLAY_LOOP);
}
} // namespace

// Returns 1 when the walk is over, whether it arrived or was blocked (pathSuccess tells which),
// and 0 while it must be called again. States 0 and 1 build the path, 2 and 3 follow the nodes, 4
// heads for the goal, 5 walks up to an obstacle and 6 cleans up.
int BrondelAgent::PathProcess() {
    // Each continue goes on to the next state within the same call. The limit of 16 ends the call
    // if the states keep changing without reaching one that walks, waits or finishes.
    for (int guard = 0; guard < 16; ++guard) {
        const Vec3f at = GetMyPosForPath();
        auto turnRule = [this](Vec3f target, float flat) {
            // From 200 units on, a forward walk turns a part of the angle per call, 0.6 of it when
            // the target is 90 degrees or more off. Closer in, or when moving sideways or back,
            // the agent turns fully at once.
            if (pathMoveDirection == 1 && flat >= 200.0f)
                TurnToPosEx(target, std::fabs(GetTurnAngle(target)) >= 90.0f ? 0.6f : 0.3f, 0);
            else
                TurnToPos(target, pathMoveDirection);
        };
        auto blocked = [this, at](Vec3f hit) {
            Vec3f back = at - hit;
            back.y = 0.0f;
            // The stopping point lies 20 units short of the hit, on the agent's side. From (0, 0,
            // 0) with a hit at (100, 0, 0) it is (80, 0, 0).
            pathBlockedGoal = hit + AgentMoveNormalise(back) * 20.0f;
            pathBlockedGoal.y = hit.y;
            pathState = 5;
        };
        switch (pathState) {
        case 0:
            pathSuccess = 1;
            CreatePath();
            pathState = 1;
            continue;
        case 1:
            if (IsPathBuildComplete()) {
                EvaluatePathAnims();
                pathState = 2;
                continue;
            }
            // With no path, the two queries above have set pathState to 0; setting 4 here
            // overrides that and sends the agent straight to the goal instead of building again.
            if (IsPathBuildError() || !path) {
                AgentTrace("%d path failed: straight for the goal", id);
                EvaluatePathAnims();
                animPlayTimer = 0.0f;
                pathState = 4;
                continue;
            }
            return 0;
        case 2:
            if (IsPathGoalVisible() || IsPathMarkerAtEnd()) {
                animPlayTimer = 0.0f;
                pathState = 4;
                continue;
            }
            PathAdjust();
            // Asked again because the adjustment may have moved the marker to the end of the
            // route.
            if (IsPathMarkerAtEnd()) {
                pathState = 4;
                continue;
            }
            animPlayTimer = 0.0f;
            pathState = 3;
            continue;
        case 3: {
            if (IsPathGoalVisible()) {
                pathState = 4;
                continue;
            }
            // When the node after this one can be walked to directly, the current one is skipped,
            // which cuts corners.
            if (IsPathNextPosVisible()) {
                MovePathMarker();
                pathState = 2;
                continue;
            }
            const Vec3f M = GetPathMarkerPos();
            Vec3f hit{0, 0, 0};
            int entity = -1;
            // Only an entity in the way stops the walk. A hit on anything else leaves entity at -1
            // and the agent keeps following the route.
            if (GetCollision(at, M, 32, &hit, nullptr, &entity) && entity != -1) {
                blocked(hit);
                continue;
            }
            const float flat = GetMagnitudeNoY(MyPos(), M, 200.0f);
            // A node counts as reached within 100 units, provided that its height differs by no
            // more than 200.
            if (flat > 100.0f) {
                turnRule(M, flat);
                AgentPlayLoop(this, pathFarAnim);
                return 0;
            }
            MovePathMarker();
            pathState = 2;
            continue;
        }
        case 4: {
            Vec3f hit{0, 0, 0};
            int entity = -1;
            if (GetCollision(at, pathGoal, 32, &hit, nullptr, &entity) && entity != -1) {
                blocked(hit);
                continue;
            }
            const float d = GetMagnitudeNoY(MyPos(), pathGoal, 200.0f);
            if (d > pathExitDistance) {
                turnRule(pathGoal, d);
                // With the default distances the agent runs down to 130 units, walks from there
                // and stops at 20.
                AgentPlayLoop(this, d < pathNearDistance ? pathNearAnim : pathFarAnim);
                return 0;
            }
            pathSuccess = 1;
            pathState = 6;
            continue;
        }
        case 5: {
            const float d = GetMagnitudeNoY(MyPos(), pathBlockedGoal, 200.0f);
            if (d > 20.0f) {
                turnRule(pathBlockedGoal, d);
                AgentPlayLoop(this, d < 130.0f ? BAMA_WALK : BAMA_RUN);
                return 0;
            }
            // Reaching the stopping point ends the walk as a failure, yet the call still returns 1
            // through state 6.
            pathSuccess = 0;
            pathState = 6;
            continue;
        }
        case 6:
        default:
            SetAnimPlayMain(-1);
            SetAnimPlayState(ANIMPLAY_READY);
            DeletePath();
            pathState = 0;
            return 1;
        }
    }
    return 0;
}

// ---------------------------------------------------------------- move

void BrondelAgent::InitMove() {
    movePos = Vec3f{0, 0, 0};
    ResetMove();
}

// movePos is not reset here. A caller must set its options after this call, as ProcessFallinAction
// does, or they are lost.
void BrondelAgent::ResetMove() {
    moveNearDistance = 130.0f;
    moveExitDistance = 20.0f;
    moveCheckAgentProximity = 0;
    moveCheckPlayerBlock = 0;
}

// The settings travel in the event: v1 is the goal, v2 holds near distance, exit distance and the
// teammate check, and v3.x the player check. v3.y starts at 0 and is the working counter of
// MoveStuckTest.
ActionEvent* BrondelAgent::QueueMoveAction(ActionEvent* parent) {
    return ActionQueueAddEx(MOVE, -1, movePos,
                            Vec3f{moveNearDistance, moveExitDistance, static_cast<float>(moveCheckAgentProximity)},
                            Vec3f{static_cast<float>(moveCheckPlayerBlock), 0.0f, 0.0f}, parent);
}

// Returns 0, meaning stop here, when the teammate is closer to the goal and this agent is already
// within 220 units. At 200 against 60 it stops; at 300 against 60 it goes on.
int BrondelAgent::CheckAgentProximity() {
    if (!IsTeamAgentActive()) return 1;
    const float me = GetMagnitudeNoY(MyPos(), pathGoal, 50.0f);
    const float other = GetMagnitudeNoY(GetEntityPos(teamAgentID), pathGoal, 50.0f);
    return other < me && me < 220.0f ? 0 : 1;
}

bool BrondelAgent::MoveStuckTest(ActionEvent* e) {
    const float dt = WorldFrameStep();
    const Vec3f now = MyPos();
    // A frame without time says nothing about the speed.
    if (!(dt > 0.0f)) {
        moveCheckpoint = now;
        return false;
    }
    const float v = (now - moveCheckpoint).Magnitude() / dt;
    moveCheckpoint = now;
    RegisteredAnimation* slot = GetAnimationRegisterEntry(0);
    const int anim = slot ? slot->GetMainAction() : GetAnimPlayMain();
    // A new animation sets the counter to -10, so ten frames pass before any speed is judged.
    // After that the top speed is tracked, and each frame under 25, or under a quarter of the top
    // speed, adds one. At a top speed of 200 the limit is 50. The sixth slow frame reports stuck;
    // fast frames don't lower the count.
    float counter = e->v3.y;
    if (anim != moveLastAnim) {
        moveLastAnim = anim;
        moveHighestSpeed = 0.0f;
        counter = -10.0f;
    } else if (counter < 0.0f) {
        counter += 1.0f;
    } else if (v > moveHighestSpeed) {
        moveHighestSpeed = v;
    }
    if (moveHighestSpeed != 0.0f && (v < 25.0f || v < 0.25f * moveHighestSpeed)) counter += 1.0f;
    e->v3.y = counter;
    return counter > 5.0f;
}

int BrondelAgent::ProcessMoveAction() {
    ActionEvent* e = GetActionEvent();
    switch (e->state) {
    case ACTION_STATE_START:
        e->interruptible = 0;
        RemoveCompetingRoots(e, 1u << MOVE);
        e->step = 0;
        e->childPending = 0;
        e->state = ACTION_STATE_PROCESS;
        return 1;
    // An interrupt has set the step to 0, so the path is built anew from wherever the agent now
    // stands.
    case ACTION_STATE_RESUME:
        e->interruptible = 0;
        e->childPending = 0;
        e->state = ACTION_STATE_PROCESS;
        return 1;
    case ACTION_STATE_PROCESS:
        if (e->step == 0) {
            e->interruptible = 1;
            ResetPath();
            SetPathGoal(e->v1);
            pathNearDistance = e->v2.x;
            pathExitDistance = e->v2.y;
            moveCheckpoint = MyPos();
            moveLastAnim = -1;
            moveHighestSpeed = 0.0f;
            e->step = 1;
            return 1;
        } else {
            e->interruptible = 1;
            // A blocked walk ends the action just as an arrival does; only pathSuccess differs.
            if (PathProcess()) {
                ActionQueueRemove(e);
                return 1;
            }
            int goOn = 1;
            if (IsPathActive() && e->v2.z != 0.0f) goOn = CheckAgentProximity();
            if (goOn) {
                if (IsPathActive()) {
                    if (MoveStuckTest(e)) {
                        AgentTrace("%d stuck", id);
                        pathSuccess = 0;
                        goOn = 0;
                    }
                } else {
                    // While no path is active the measurement starts over, so waiting isn't taken
                    // for being stuck.
                    moveCheckpoint = MyPos();
                    e->v3.y = 0.0f;
                    moveLastAnim = -1;
                    moveHighestSpeed = 0.0f;
                }
            }
            // With the player within 100 units of the goal, the agent may stop 100 units earlier,
            // for example at 120 instead of 20. The normal distance returns once the player moves
            // away.
            if (goOn && IsPathActive() && e->v3.x != 0.0f)
                pathExitDistance =
                    GetMagnitudeNoY(GetEntityPos(playerID), pathGoal, 100.0f) < 100.0f ? e->v2.y + 100.0f : e->v2.y;
            if (goOn) return 0;
            ActionQueueRemove(e);
            return 1;
        }
    case ACTION_STATE_REMOVE:
        LeaveActionQueue(e);
        ResetPath();
        e->step = 0;
        return 1;
    case ACTION_STATE_INTERRUPT:
        LeaveActionQueue(e);
        e->step = 0;
        e->state = ACTION_STATE_RESUME;
        return 1;
    default:
        return 0;
    }
}

// ---------------------------------------------------------------- fall-in

void BrondelAgent::ResetFallin() {
    fallinPos = Vec3f{0, 0, 0};
    fallinTimer = 0.0f;
    useFallinDist = 0;
}

void BrondelAgent::UpdateFallinTimer() {
    fallinTimer = std::max(0.0f, fallinTimer - WorldFrameStep());
}

// The tuning values are scaled by 100, so the defaults used without a world give 650 and 1200
// units.
float BrondelAgent::GetFallinDist() const {
    const bool dynamic = HasFlags(AGENT_FLAG_AC | AGENT_FLAG_AD | AGENT_FLAG_AI);
    float stealth = 6.5f, fast = 12.0f;
    if (theWorld) {
        stealth = theWorld->agentTuningValues[1];
        fast = theWorld->agentTuningValues[2];
    }
    return 100.0f * (dynamic ? fast : stealth);
}

ActionEvent* BrondelAgent::QueueFallinAction(ActionEvent* parent) {
    return ActionQueueAdd(FALLIN, -1, fallinPos, parent);
}

namespace {
constexpr unsigned int kFallinCompetitors = (1u << IDLE) | (1u << FALLIN) | (1u << OPERATE) | (1u << DOOR) |
                                            (1u << DOORWAIT) | (1u << RESTRAIN) | (1u << AIMFIRE) |
                                            (1u << SHOOTTARGET) | (1u << MOVE);
}

int BrondelAgent::ProcessFallinAction() {
    ActionEvent* e = GetActionEvent();
    switch (e->state) {
    case ACTION_STATE_START:
        e->interruptible = 0;
        RemoveCompetingRoots(e, kFallinCompetitors);
        e->step = 0;
        e->state = ACTION_STATE_PROCESS;
        e->childPending = 0;
        return 1;
    // Competing actions are removed again, since others may have been queued during the
    // interruption.
    case ACTION_STATE_RESUME:
        RemoveCompetingRoots(e, kFallinCompetitors);
        e->childPending = 0;
        e->state = ACTION_STATE_PROCESS;
        return 1;
    case ACTION_STATE_PROCESS:
        e->interruptible = 1;
        e->childPending = 0;
        switch (e->step) {
        case 0:
            SyncAction(REPORT_FALLIN, -1);
            // While the timer still runs no move is queued, and the next step treats the agent as
            // arrived where it stands.
            if (GetFallinTimer() <= 0.0f) {
                ResetMove();
                SetMovePos(e->v1);
                SetMoveCheckAgentProximity(1);
                SetMoveCheckPlayerBlock(1);
                SetCombatPoint(nullptr);
                // The step advances before the child move is queued, so the action continues with
                // the arrival. childPending lets an interrupt tell a move under way from one that
                // is done.
                e->step = 1;
                e->childPending = 1;
                QueueMoveAction(e);
                return 1;
            }
            DefaultPose();
            e->step = 1;
            return 1;
        case 1:
            SyncAction(REPORT_FALLIN, -1);
            MessageFormationController(OrderWords::MSG_FORMATION_ARRIVED);
            ClearFlags(AGENT_FLAG_TI);
            DefaultPose();
            UpdateBodyRaycasts();
            // Both forward rays must hit something other than an entity within 200 units, so a low
            // obstacle alone doesn't count. The agent then faces a point 300 units out from the
            // surface: with a wall 150 ahead, that is 150 behind it, and it turns round.
            if (bodyRays[0].hit && bodyRays[1].hit && bodyRays[0].hitEntity == -1 && bodyRays[1].hitEntity == -1 &&
                GetMagnitude(bodyRays[0].start, bodyRays[0].hitPoint) < 200.0f &&
                GetMagnitude(bodyRays[1].start, bodyRays[1].hitPoint) < 200.0f)
                TurnToPos(bodyRays[1].hitPoint + bodyRays[1].hitNormal * 300.0f, 1);
            AgentTrace("%d arrived", id);
            e->step = 2;
            return 1;
        case 2:
            ResetIdle();
            e->step = 3;
            e->childPending = 1;
            QueueIdleAction(e);
            return 1;
        case 3:
        default:
            SyncAction(REPORT_FALLIN, -1);
            // Going back to step 2 queues a fresh idle on the next pass. The action never removes
            // itself, so it lasts until something else removes or interrupts it.
            e->step = 2;
            return 0;
        }
    case ACTION_STATE_REMOVE:
        LeaveActionQueue(e);
        e->step = 0;
        return 1;
    case ACTION_STATE_INTERRUPT:
        LeaveActionQueue(e);
        // A move cut short is started again from step 0, an arrival not yet handled stays at step
        // 1, and an agent already idling gets a new idle from step 2.
        if (e->step == 1)
            e->step = e->childPending ? 0 : 1;
        else if (e->step >= 2)
            e->step = 2;
        else
            e->step = 0;
        e->state = ACTION_STATE_RESUME;
        return 1;
    default:
        return 0;
    }
}
