// The agent's hold on one of the level's combat points and the queries
// every action uses to find, test and use them; and the aim-fire action
// behind the cover, move, target and sniper-target orders and the map
// script's cover command: choose where to stand and what to face, walk
// there, step aside for the other agent, hold, and engage.
#include <cmath>

#include "collision/RayCast.h"
#include "game/agents/AgentTrace.h"
#include "game/agents/BrondelAgent.h"
#include "game/ai/AIController.h"
#include "game/ai/CombatPointManager.h"
#include "game/player/OrderWords.h"
#include "world/World.h"
#include "world/WorldEntities.h"
#include "world/WorldMapInfoNode.h"

using MathLib::Vec3f;
namespace OW = OrderWords;

namespace {
// Walks from the world to the AI controller to its point manager, giving null as soon as a link is
// missing. Callers take null to mean that there are no combat points, so the queries below work
// before a world exists.
CombatPointManager* AimFirePointManager() {
    AIController* ai = theWorld ? theWorld->GetAIController() : nullptr;
    return ai ? ai->GetCombatPointManager() : nullptr;
}
// Bit n stands for action type n, so AIMFIRE, type 10, is 0x400. Action types must stay below 32
// for this mask to hold them.
constexpr unsigned int kAimFireStartRemoves = (1u << FALLIN) | (1u << IDLE) | (1u << OPERATE) | (1u << DOOR) |
                                              (1u << DOORWAIT) | (1u << RESTRAIN) | (1u << AIMFIRE) |
                                              (1u << SHOOTTARGET) | (1u << MOVE);
} // namespace

// ---------------------------------------------------------------- combat points

void BrondelAgent::InitCombatPoint() {
    combatPoint = nullptr;
    combatAction = 0;
    combatActionCurrent = 0;
}

// Gives up the current hold before testing the new one, so an agent refused a point owned by
// someone else ends up with none, not with its old one. Passing null just releases. Ownership
// lives in the point's owner field, -1 when free, and must change together with combatPoint.
void BrondelAgent::SetCombatPoint(CombatPointContainer* p) {
    const int before = combatPoint ? combatPoint->nodeIndex : -1;
    if (combatPoint) combatPoint->owner = -1;
    combatPoint = nullptr;
    combatAction = combatActionCurrent = 0;
    if (p && (p->owner == -1 || p->owner == id)) {
        p->owner = id;
        combatPoint = p;
        // Must follow the assignment of combatPoint, because GetCombatPointAction reads the member
        // and not p.
        combatAction = GetCombatPointAction();
    }
    // Comparing indices keeps the trace quiet when an agent takes the same point again, although
    // its owner briefly went to -1 above.
    const int after = combatPoint ? combatPoint->nodeIndex : -1;
    if (after != before) {
        if (before != -1) AgentTrace("%d releases point %d", id, before);
        if (after != -1) AgentTrace("%d takes point %d", id, after);
    }
}

// Maps the held point to an action code: 1 for node kind 4; for kind 5, 2 or 3 for a single lean
// flag and 4 for both; otherwise 0. Code 4 leaves the side open until ResolveCombatAction picks
// one.
int BrondelAgent::GetCombatPointAction() const {
    const WorldMapInfoNode* node = GetCombatNode(combatPoint);
    if (!node) return 0;
    if (node->nodeKind == 4) return 1;
    if (node->nodeKind != 5) return 0;
    const bool a = combatPoint->flags & CPF_LEAN_A, b = combatPoint->flags & CPF_LEAN_B;
    return a && b ? 4 : a ? 2 : b ? 3 : 0;
}

const WorldMapInfoNode* BrondelAgent::GetCombatNode(const CombatPointContainer* p) {
    return p ? p->Node() : nullptr;
}

// A null point or missing node gives the world origin, which a caller can't tell from a real
// position there, so test the point first where that matters.
Vec3f BrondelAgent::GetCombatPointPosEx(const CombatPointContainer* p) {
    const WorldMapInfoNode* node = GetCombatNode(p);
    return node ? node->position : Vec3f{0, 0, 0};
}

CombatPointContainer* BrondelAgent::GetCombatPointEx(int nodeIndex) {
    CombatPointManager* m = AimFirePointManager();
    if (!m) return nullptr;
    auto it = m->BeginCombatPointListIterator();
    while (CombatPointContainer* c = m->NextCombatPointContainer(it))
        if (c->nodeIndex == nodeIndex) return c;
    return nullptr;
}

// Appends to out without clearing it. A point qualifies when its node is less than 300 units above
// or below pos, closer than radius, and either free or already held by this agent. Nothing is
// reserved here: the hold comes later, through SetCombatPoint.
void BrondelAgent::GetValidCombatPoints(Vec3f pos, float radius, std::vector<CombatPointContainer*>& out) const {
    CombatPointManager* m = AimFirePointManager();
    if (!m) return;
    auto it = m->BeginCombatPointListIterator();
    while (CombatPointContainer* c = m->NextCombatPointContainer(it)) {
        const WorldMapInfoNode* node = c->Node();
        if (!node) continue;
        if (std::fabs(pos.y - node->position.y) < 300.0f && GetMagnitude(pos, node->position) < radius &&
            (c->owner == -1 || c->owner == id))
            out.push_back(c);
    }
}

void BrondelAgent::GetVisibleCombatPoints(Vec3f pos, const std::vector<CombatPointContainer*>& in,
                                          std::vector<CombatPointContainer*>& out) {
    // One batch: every ray submitted, the batch run once, then the results.
    std::vector<CombatPointContainer*> submitted;
    for (CombatPointContainer* c : in) {
        WorldMapInfoNode* node = c->Node();
        if (!node) continue;
        // The ray ends 20 units above the node, and its handle is kept in the node itself until
        // the result loop reads it back. The loop therefore has to visit the same points after the
        // batch has run.
        SubmitBatchRayCast(pos, node->position + Vec3f{0, 20, 0}, 32, collisionId, 0x210100u, node->ray);
        submitted.push_back(c);
    }
    if (submitted.empty()) return;
    BatchRayCast();
    for (CombatPointContainer* c : submitted) {
        WorldMapInfoNode* node = c->Node();
        // No hit means nothing stands between pos and the node, so the point counts as visible.
        if (node && !GetRayCastResult(node->ray)) out.push_back(c);
    }
}

// Returns null for an empty list, or when no node lies nearer than 999900 units. The strict
// comparison lets the earlier of two equally distant points win.
CombatPointContainer* BrondelAgent::GetClosestCombatPoint(Vec3f pos, const std::vector<CombatPointContainer*>& in) {
    CombatPointContainer* best = nullptr;
    float bestDistance = 999900.0f;
    for (CombatPointContainer* c : in) {
        const WorldMapInfoNode* node = c->Node();
        if (!node) continue;
        const float d = GetMagnitude(pos, node->position);
        if (d < bestDistance) {
            bestDistance = d;
            best = c;
        }
    }
    return best;
}

// Tests pos against a cylinder around the node, then against a wedge about the node's forward
// axis. The cheap height and flat distance tests come first.
int BrondelAgent::IsPosInCombatPoint(const CombatPointContainer* p, Vec3f pos) {
    const WorldMapInfoNode* node = GetCombatNode(p);
    if (!node) return 0;
    const Vec3f d = pos - node->position;
    if (std::fabs(d.y) > node->halfHeight) return 0;
    const float flat = std::sqrt(d.x * d.x + d.z * d.z);
    if (flat > node->radius) return 0;
    const Vec3f h = MathLib::Normalised(Vec3f{d.x, 0.0f, d.z});
    const Vec3f f = MathLib::Normalised(node->matrix.row[2].Xyz());
    // Turns the full angle in degrees into a half angle in radians, then into steps of an
    // 8192-step circle. Adding 2048, a quarter turn, makes the sine lookup yield a cosine, and the
    // mask wraps the index. For 90 degrees: half is 0.7854 radians, about 1024 steps, index 3072,
    // cosine about 0.707.
    const int index =
        (MathLib::FloatToInt(node->thirdValue * 0.00872665f * 8192.0f / (2.0f * MathLib::gPI)) + 2048) & 8191;
    const float c = std::fabs(MathLib::Sine_Table[static_cast<size_t>(index)]);
    // h and f are unit directions, so their dot product is the cosine of the angle between them; a
    // larger value means pos lies closer to the forward axis than the half angle.
    return h.x * f.x + h.y * f.y + h.z * f.z > c ? 1 : 0;
}

// Leaning codes 2 and 3 stand 100 units to either side along the node's own x axis; other codes,
// including an unresolved 4, use the node's position.
Vec3f BrondelAgent::GetCombatNodeStandPos(const WorldMapInfoNode* node, int action) {
    if (!node) return Vec3f{0, 0, 0};
    const MathLib::Matrix& m = node->matrix;
    if (action == 2) return m.TransformPoint(Vec3f{-100, 0, 0});
    if (action == 3) return m.TransformPoint(Vec3f{100, 0, 0});
    return node->position;
}

// Each call with code 4 draws afresh, so the caller must store the result if the stance and the
// standing place are to agree. Without a world the answer is 3.
int BrondelAgent::ResolveCombatAction(int action) {
    if (action != 4) return action;
    return theWorld && theWorld->WORLDRandRange(0.0f, 1.0f) > 0.5f ? 2 : 3;
}

// ---------------------------------------------------------------- aim-fire

void BrondelAgent::InitAimFire() {
    aimFireCommand = -1;
    aimFireID = -1;
    aimFirePos = Vec3f{0, 0, 0};
    aimFireStandNode = -1;
    aimFireStandPos = Vec3f{0, 0, 0};
    aimFireFacePos = Vec3f{0, 0, 0};
}

// Unlike InitAimFire, this leaves aimFireStandPos and aimFireFacePos alone;
// EvaluateAimFireStandPos overwrites both on its next run.
void BrondelAgent::ResetAimFire() {
    aimFireCommand = -1;
    aimFireID = -1;
    aimFireStandNode = -1;
    aimFirePos = Vec3f{0, 0, 0};
}

// Turns the aimFire command fields into a place to stand and a place to face, so those fields must
// be set before it runs and QueueAimFireAction called after it. The defaults are the agent's own
// position and a spot 500 units ahead, which remain when no branch replaces them.
void BrondelAgent::EvaluateAimFireStandPos() {
    const Vec3f P = GetEntityPos(playerID);
    Vec3f stand = MyPos();
    Vec3f face = matrix.TransformPoint(Vec3f{0, 0, 500});
    const int cmd = aimFireCommand;
    if (cmd == OW::MSG_ORDER_MOVE) {
        const Vec3f a = aimFirePos;
        std::vector<CombatPointContainer*> valid, visible;
        GetValidCombatPoints(a, 300.0f, valid);
        GetVisibleCombatPoints(a, valid, visible);
        CombatPointContainer* p = GetClosestCombatPoint(a, visible);
        if (const WorldMapInfoNode* node = GetCombatNode(p)) {
            stand = node->position;
            face = node->matrix.TransformPoint(Vec3f{0, 0, 500});
        } else {
            stand = a;
            // The player standing on the aim point gives no line: face = stand.
            const Vec3f u = MathLib::Normalised(a - P);
            // Without a usable point the agent looks onward, away from the player. With the player
            // at z -400 and the aim point at z 0, face lands at z 300.
            face = Vec3f{a.x + 300.0f * u.x, a.y, a.z + 300.0f * u.z};
            Vec3f hit{0, 0, 0}, normal{0, 0, 0};
            if (!(face == stand) && GetCollision(stand, face, 32, &hit, &normal, nullptr)) {
                // Something blocks that view, so the agent turns to look out from the surface. In
                // the same example, a wall with normal z -1 moves face to z -300. Height is then
                // levelled with stand.
                face = stand + normal * 300.0f;
                face.y = stand.y;
            }
        }
    } else if (cmd == OW::MSG_ORDER_COVER || cmd == OW::MSG_ORDER_TARGET || cmd == OW::MSG_ORDER_SNIPER_TARGET) {
        face = cmd == OW::MSG_ORDER_COVER ? aimFirePos : GetEntityPos(aimFireID);
        Vec3f q = P;
        // Searches from 200 units ahead of the player towards the thing to face. If that is nearer
        // than 200, the search stays at the player, as stepping forward would overshoot it.
        if ((face - P).Magnitude() >= 200.0f) {
            const Vec3f u = MathLib::Normalised(face - P);
            q = Vec3f{P.x + 200.0f * u.x, P.y, P.z + 200.0f * u.z};
            Vec3f hit{0, 0, 0};
            // Rejects the forward spot when there is no floor below it or the floor is over 100
            // units lower than the player: with the player at height 0, a hit at -150 sends the
            // search back to the player.
            if (!GetCollision(q, Vec3f{q.x, P.y - 10000.0f, q.z}, 32, &hit, nullptr, nullptr) || hit.y < P.y - 100.0f)
                q = P;
        }
        // The search radius is the first tuning value times 100; without a world it is 1000.
        const float dist = 100.0f * (theWorld ? theWorld->agentTuningValues[0] : 10.0f);
        std::vector<CombatPointContainer*> valid, covering, visible;
        GetValidCombatPoints(q, dist, valid);
        // Distance and wedge tests thin the list before any rays are cast. Only points whose wedge
        // contains face go on to the visibility batch.
        for (CombatPointContainer* c : valid)
            if (IsPosInCombatPoint(c, face)) covering.push_back(c);
        GetVisibleCombatPoints(q, covering, visible);
        CombatPointContainer* p = GetClosestCombatPoint(q, visible);
        const WorldMapInfoNode* node = GetCombatNode(p);
        stand = node ? node->position : q;
    } else if (cmd == -1) {
        // With no order, a chosen stand node supplies both position and facing. If it is -1 or
        // can't be found, the agent stays where it is.
        if (aimFireStandNode != -1)
            if (const WorldMapInfoNode* node = GetCombatNode(GetCombatPointEx(aimFireStandNode))) {
                stand = node->position;
                face = node->matrix.TransformPoint(Vec3f{0, 0, 500});
            }
    }
    aimFireStandPos = stand;
    aimFireFacePos = face;
}

// Packs the evaluated order into the record: target id in v1.x, standing place in v2, facing in
// v3. ProcessAimFireAction works from these, so resetting the aimFire fields doesn't change a
// queued action.
ActionEvent* BrondelAgent::QueueAimFireAction(ActionEvent* parent) {
    return ActionQueueAddEx(AIMFIRE, aimFireCommand,
                            Vec3f{static_cast<float>(aimFireID), static_cast<float>(weaponSlotActive), 0},
                            aimFireStandPos, aimFireFacePos, parent);
}

// Picks a side-step animation when the team mate is caught by the body rays, or -1 for none. An
// agent holding a combat point doesn't step aside, since that would take it off the point.
int BrondelAgent::AimFireSideStep() {
    if (combatPoint || !IsTeamAgentActive()) return -1;
    UpdateBodyRaycasts();
    auto hitsTeam = [this](int ray) { return GetBodyRay(ray).hit && GetBodyRay(ray).hitEntity == teamAgentID; };
    const bool left = CanMoveLeft() && (hitsTeam(0) || hitsTeam(1) || hitsTeam(6));
    const bool right = CanMoveRight() && (hitsTeam(0) || hitsTeam(1) || hitsTeam(5));
    if (!left && !right) return -1;
    if (left && !right) return BAMA_SIDESTEPLEFT;
    if (right && !left) return BAMA_SIDESTEPRIGHT;
    // Both sides are possible here. A miss on ray 5 chooses left, then a miss on ray 6 chooses
    // right; with two hits the lengths decide: 80 on ray 5 against 120 on ray 6 gives right, and a
    // tie gives left.
    const BodyRay &r5 = GetBodyRay(5), &r6 = GetBodyRay(6);
    if (!r5.hit) return BAMA_SIDESTEPLEFT;
    if (!r6.hit) return BAMA_SIDESTEPRIGHT;
    return (r5.hitPoint - r5.start).Magnitude() < (r6.hitPoint - r6.start).Magnitude() ? BAMA_SIDESTEPRIGHT
                                                                                      : BAMA_SIDESTEPLEFT;
}

// Not a pure query: it also makes target the shoot id and re-evaluates the shoot variables before
// casting from head to head.
bool BrondelAgent::HeadToHeadClear(int target) {
    SetShootID(target);
    EvaluateShootVariables();
    const Vec3f from = GetBoneWorldPoint(id, "Bip01 Head");
    const Vec3f to = GetBoneWorldPoint(target, "Bip01 Head");
    return !GetCollision(from, to, 32, nullptr, nullptr, nullptr);
}

// Runs the action as a state machine: steps 0 to 4 walk to the place, turn, make room and report;
// 10 and 11 serve a target order, 20 to 25 a sniper order, 30 holds, and 40 ends it. Returning 0
// without changing step repeats that step next frame.
int BrondelAgent::ProcessAimFireAction() {
    ActionEvent* e = GetActionEvent();
    const int cmd = e->parameter;
    const int target = AgentVecInt(e->v1.x);
    const Vec3f stand = e->v2, face = e->v3;
    switch (e->state) {
    case ACTION_STATE_START:
        e->interruptible = 0;
        RemoveCompetingRoots(e, kAimFireStartRemoves);
        e->step = 0;
        e->childPending = 0;
        e->state = ACTION_STATE_PROCESS;
        return 1;
    case ACTION_STATE_RESUME:
        // IDLE is left out of the mask on resume, unlike at the start. The step is kept, so work
        // continues from wherever INTERRUPT left it.
        RemoveCompetingRoots(e, kAimFireStartRemoves & ~(1u << IDLE));
        e->childPending = 0;
        e->state = ACTION_STATE_PROCESS;
        return 1;
    case ACTION_STATE_PROCESS:
        break;
    case ACTION_STATE_REMOVE:
        LeaveActionQueue(e);
        ClearFlags(AGENT_FLAG_AC | AGENT_FLAG_ACC);
        SetWeaponSlotSave(0);
        SyncApparatus(0, -1);
        ResetAimFire();
        return FallInAfterRootAction(e);
    case ACTION_STATE_INTERRUPT:
        LeaveActionQueue(e);
        // A set childPending means the step after the queued work hasn't run yet, so the step goes
        // back to queue that work again: interrupted while walking, step 1 returns to 0. Steps not
        // listed resume as they are.
        switch (e->step) {
        case 1: e->step = e->childPending ? 0 : 1; break;
        case 2: e->step = e->childPending ? 1 : 2; break;
        case 3: e->step = e->childPending ? 2 : 3; break;
        case 24: e->step = e->childPending ? 23 : 24; break;
        default: break;
        }
        e->state = ACTION_STATE_RESUME;
        return 0;
    default:
        return 0;
    }

    // Reads the enemy's state at each call, so every step that uses it sees a target lost since
    // the previous one.
    auto targetable = [this, target] { return IsEnemyTargetable(GetEnemyState(target)); };
    switch (e->step) {
    case 0: {
        e->interruptible = 1;
        e->childPending = 0;
        SyncAction(REPORT_MOVE, -1);
        std::vector<CombatPointContainer*> valid;
        // Looks for the point again because it may have been taken since the stand position was
        // evaluated; only free points, or one already held, within 100 units are accepted.
        GetValidCombatPoints(stand, 100.0f, valid);
        CombatPointContainer* p = GetClosestCombatPoint(stand, valid);
        Vec3f goal = stand;
        if (p) {
            SetCombatPoint(p);
            // Settles an open lean side once and stores it, so that the goal below matches the
            // stance used on arrival.
            SetCombatActionCurrent(ResolveCombatAction(combatAction));
            goal = GetCombatNodeStandPos(GetCombatNode(p), combatActionCurrent);
        }
        ResetMove();
        SetMovePos(goal);
        SetMoveCheckAgentProximity(1);
        // Only a walk to an open spot gets the exit distance of 50 and the player block check; a
        // walk to a combat point does without both.
        if (!p) {
            SetMoveExitDistance(50.0f);
            SetMoveCheckPlayerBlock(1);
        }
        QueueMoveAction(e);
        e->childPending = 1;
        e->step = 1;
        return 1;
    }
    case 1:
        e->interruptible = 0;
        e->childPending = 0;
        SyncAction(REPORT_MOVE, -1);
        DefaultPose();
        if (GetPathSuccess()) {
            TurnToPos(face, 1);
            SetAnimPlayState(ANIMPLAY_LOOP);
            SetAnimPlayMain(GetIdleAnim());
            SetAnimPlayTimer(0.5f);
            e->childPending = 1;
            e->step = 2;
        } else {
            PlayLocalisedSound(SPEECH_PATH_FAILED, 1);
            // The place was not reached, so the hold is dropped to let the other agent use the
            // point.
            SetCombatPoint(nullptr);
            e->step = 40;
        }
        return 1;
    case 2: {
        e->interruptible = 0;
        e->childPending = 0;
        const int step = AimFireSideStep();
        if (step != -1) {
            QueueChildAnimPending(e, step, -1.0f);
            AgentTrace("%d side-steps (%d)", id, step);
        }
        e->step = 3;
        return 1;
    }
    case 3:
        e->interruptible = 1;
        e->childPending = 0;
        SyncAction(REPORT_HOLD, -1);
        UpdateFlags(AGENT_FLAG_AC);
        // Target and sniper orders get only the first flag; move, cover and orderless holds get
        // both. REMOVE clears both whichever was set.
        if (cmd == OW::MSG_ORDER_MOVE || cmd == -1 || cmd == OW::MSG_ORDER_COVER) UpdateFlags(AGENT_FLAG_ACC);
        e->step = 4;
        return 1;
    case 4:
        e->interruptible = 1;
        e->childPending = 0;
        SyncAction(REPORT_HOLD, -1);
        DefaultPose();
        AgentTrace("%d in position", id);
        PlayLocalisedSound(SPEECH_IN_POSITION, 0);
        e->step = cmd == OW::MSG_ORDER_TARGET ? 10 : cmd == OW::MSG_ORDER_SNIPER_TARGET ? 20 : 30;
        return 1;
    case 10:
        e->interruptible = 1;
        e->childPending = 0;
        SyncAction(REPORT_TARGETING, -1);
        MessagePreferredTarget(target);
        // The distance only triggers a spoken warning; the order still goes on to step 11.
        if (agentIndex == AGENT_TECH && (GetEntityPos(target) - MyPos()).Magnitude() > 4000.0f) {
            AgentTrace("%d: target %d too far", id, target);
            PlayLocalisedSound(SPEECH_TARGET_TOO_FAR, 0);
        }
        e->step = 11;
        return 1;
    case 11:
        e->interruptible = 1;
        e->childPending = 0;
        SyncAction(REPORT_TARGETING, -1);
        if (!targetable()) {
            SetTargetID(-1);
            e->step = 40;
            return 1;
        }
        if (!HeadToHeadClear(target)) {
            PlayLocalisedSound(SPEECH_NO_LINE_OF_SIGHT, 0);
            SetTargetID(-1);
            e->step = 40;
            return 1;
        }
        SetTargetID(target);
        TurnToPos(GetEntityPos(target), 1);
        // The agent isn't to fire, so the step stays at 11 and repeats each frame, keeping it
        // turned to the target and ending once the target or the line of sight is lost.
        if (targetShootMode == TARGET_SHOOT_NONE) return 0;
        ResetShootTarget();
        SetShootTargetID(target);
        QueueShootTargetAction(e);
        e->childPending = 1;
        // Set before the queued shooting has run, so when this action is next processed it goes
        // straight to its end.
        e->step = 40;
        return 1;
    case 20:
        e->interruptible = 1;
        e->childPending = 0;
        SyncAction(REPORT_TARGETING, -1);
        MessagePreferredTarget(target);
        e->step = 21;
        return 1;
    case 21:
        e->interruptible = 1;
        e->childPending = 0;
        SyncAction(REPORT_TARGETING, -1);
        if (targetable()) {
            SetTargetID(target);
            TurnToPos(GetEntityPos(target), 1);
            // Stores a threshold 0.2 below the present fire delay for step 23 to compare with. A
            // delay of 1.0 gives 0.8: step 23 waits at 0.9 and shoots at 0.7.
            shootTime = GetActiveWeaponFireDelay(target) - 0.2f;
            SetWeaponSlotSave(1);
            SetWeaponSlotActiveForce(2);
            SyncApparatus(0, -1);
            e->step = 22;
        } else {
            SetTargetID(-1);
            e->step = 40;
        }
        return 1;
    case 22:
        e->interruptible = 1;
        e->childPending = 0;
        SyncAction(REPORT_TARGETING, -1);
        if (targetable()) {
            e->step = 23;
        } else {
            SetTargetID(-1);
            e->step = 40;
        }
        return 1;
    case 23:
        e->interruptible = 1;
        e->childPending = 0;
        SyncAction(REPORT_TARGETING, -1);
        if (!targetable()) {
            SetTargetID(-1);
            e->step = 25;
            return 1;
        }
        if (!HeadToHeadClear(target)) {
            PlayLocalisedSound(SPEECH_NO_LINE_OF_SIGHT, 0);
            SetTargetID(-1);
            e->step = 25;
            return 1;
        }
        SetTargetID(target);
        TurnToPos(GetEntityPos(target), 1);
        if (shootTime > GetActiveWeaponFireDelay(target)) {
            // Blocks interruption while the shot is queued; step 24 allows it again and returns to
            // 23, so shots repeat for as long as the target stays targetable.
            e->interruptible = 0;
            ResetShoot();
            SetShootID(target);
            QueueShootAction(e);
            e->childPending = 1;
            e->step = 24;
            return 1;
        }
        return 0;
    case 24:
        e->interruptible = 1;
        e->childPending = 0;
        SyncAction(REPORT_TARGETING, -1);
        if (targetable()) {
            SetTargetID(target);
            e->step = 23;
        } else {
            SetTargetID(-1);
            e->step = 25;
        }
        return 1;
    case 25:
        e->interruptible = 0;
        e->childPending = 0;
        SyncAction(REPORT_TARGETING, -1);
        // Undoes the slot save made in step 21 before the action ends.
        SetWeaponSlotSave(0);
        SyncApparatus(0, -1);
        e->step = 40;
        return 1;
    case 30:
        e->interruptible = 1;
        e->childPending = 0;
        SyncAction(REPORT_TARGETING, -1);
        TurnToPos(face, 1);
        // This step never advances, so the hold lasts until the action is removed from outside.
        // Each pass turns back to the ordered facing and engages an incoming target if there is
        // one.
        if (targetIncomingID != -1) {
            SetTargetID(targetIncomingID);
            ResetShootTarget();
            SetShootTargetID(targetIncomingID);
            QueueShootTargetAction(e);
            e->childPending = 1;
        } else {
            SetTargetID(-1);
        }
        return 0;
    case 40:
        // The shared way out for failed walks, lost targets and finished engagements.
        e->interruptible = 0;
        e->childPending = 0;
        ActionQueueRemove(e);
        return 1;
    default:
        return 0;
    }
}
