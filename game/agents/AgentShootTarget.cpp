// The agent's engagement loop: SHOOTTARGET keeps one target and shoots at
// it (face it, check it may be shot, check friendlies and the player, wait
// for the delay, fire one SHOOT) until the target controller stops naming
// it; SHOOTCOVER is the short move into cover, pause or reload, and move
// back that follows every shot.
#include <cmath>

#include "game/agents/AgentTrace.h"
#include "game/agents/BrondelAgent.h"
#include "game/ai/CombatPointManager.h"
#include "game/player/OrderWords.h"
#include "world/World.h"
#include "world/WorldMapInfoNode.h"

using MathLib::Vec3f;

namespace {
// FALLIN and MOVE are not in this mask, so starting an engagement does not ask for a fall-in root
// to be removed.
constexpr unsigned int kShootTargetRemoves = (1u << IDLE) | (1u << OPERATE) | (1u << DOOR) | (1u << DOORWAIT) |
                                             (1u << RESTRAIN) | (1u << AIMFIRE) | (1u << SHOOTTARGET);
} // namespace

ActionEvent* BrondelAgent::QueueShootTargetAction(ActionEvent* parent) {
    return ActionQueueAdd(SHOOTTARGET, shootTargetID, Vec3f{0, 0, 0}, parent);
}

// Combat action and reload flag travel in the event's vector as x and y. ProcessShootCoverAction
// turns them back into integers, so changing the members after queueing does not alter this event.
ActionEvent* BrondelAgent::QueueShootCoverAction(ActionEvent* parent) {
    return ActionQueueAdd(SHOOTCOVER, -1,
                          Vec3f{static_cast<float>(combatActionCurrent), static_cast<float>(shootCoverReload), 0},
                          parent);
}

// Returns the side-step animation that gets the player out of the line of fire, or -1 for none.
// The line counts as blocked within 10 degrees when the player is nearer than 500 units and within
// 5 degrees beyond that: a player 6 degrees off blocks it at 300 units but not at 800.
int BrondelAgent::PlayerInLineSideStep(int target) {
    const Vec3f A = MyPos(), Pl = GetEntityPos(playerID), T = GetEntityPos(target);
    const float angle = GetHorzAngleEx(T - A, Pl - A);
    const float limit = (Pl - A).Magnitude() < 500.0f ? 10.0f : 5.0f;
    if (!(std::fabs(angle) < limit)) return -1;
    // Refreshed before CanMoveLeft and CanMoveRight are asked about room at the sides.
    UpdateBodyRaycasts();
    // A negative angle steps right, zero or a positive one left. With no room on that side the
    // result is -1; the other side is not tried.
    if (angle < 0.0f) return CanMoveRight() ? BAMA_SIDESTEPRIGHT : -1;
    return CanMoveLeft() ? BAMA_SIDESTEPLEFT : -1;
}

// Steps 0 to 5 find cover when defending, turn to the target and check it; 6 clears the line, 7
// waits and fires, 8 takes cover and returns to 0. This loop runs until the target check fails,
// which leads to step 10 and removal, or after a shot first to the reload in 9.
int BrondelAgent::ProcessShootTargetAction() {
    ActionEvent* e = GetActionEvent();
    switch (e->state) {
    case ACTION_STATE_START:
    case ACTION_STATE_RESUME:
        return StartOrResumeRootAction(e, kShootTargetRemoves);
    case ACTION_STATE_PROCESS:
        break;
    case ACTION_STATE_REMOVE:
        LeaveActionQueue(e);
        SetWeaponSlotSave(0);
        SyncApparatus(0, -1);
        ResetShootTarget();
        MessageFormationController(OrderWords::MSG_FORMATION_RESET);
        SyncAction(REPORT_FALLIN, -1);
        e->step = 0;
        return 1;
    case ACTION_STATE_INTERRUPT: {
        LeaveActionQueue(e);
        const int s = e->step;
        // Early steps start over, because the target may have moved in the meantime. Later ones go
        // back one step only if their child was cut short: at 8 with the shot still pending, the
        // event resumes at 7 and queues the shot again.
        if (s <= 5)
            e->step = 0;
        else if (s <= 10)
            e->step = e->childPending ? s - 1 : s;
        e->state = ACTION_STATE_RESUME;
        return 0;
    }
    default:
        return 0;
    }

    const int step = e->step;
    if (step >= 0 && step <= 5) SyncAction(REPORT_MOVE, -1);
    if (step >= 6 && step <= 9) SyncAction(REPORT_TARGETING, -1);
    const int pending = e->childPending;
    // Time spent in a child must not count as time on target. The flag is read before the steps
    // clear it, so after a side-step the half-second wait in step 7 begins from zero.
    if (step == 2 || step == 4 || step == 7)
        if (pending) targetTimer = 0.0f;
    // The target check: the event keeps its target only while the
    // controller still names it for this agent.
    auto check = [this, e]() {
        // When the controller names another target, the event drops its own and does not take the
        // new one over. The failed check then leads to its end.
        if (targetIncomingID != e->parameter) e->parameter = -1;
        return IsEnemyTargetable(GetEnemyState(e->parameter)) != 0;
    };
    // A gang leader needs one thing more than being shootable: a recorded hit or near miss.
    auto shootable = [this, e]() {
        if (!IsEnemyShootable(GetEnemyState(e->parameter))) return false;
        if (IsTargetGangLeader(e->parameter)) return targetWasHit != 0 || targetNearMiss != 0;
        return true;
    };
    switch (step) {
    case 0:
        e->interruptible = 1;
        e->childPending = 0;
        // Only a root event in defend mode looks for cover first; a child event goes straight to
        // turning.
        e->step = !e->parent && targetShootMode == TARGET_SHOOT_DEFEND ? 1 : 2;
        return 1;
    case 1: {
        e->interruptible = 1;
        e->childPending = 0;
        if (!check()) {
            e->step = 10;
            return 1;
        }
        SetShootID(e->parameter);
        EvaluateShootVariables();
        const Vec3f a = shootAimPos;
        // No search is needed when the current point already holds the aim position.
        if (!(combatPoint && IsPosInCombatPoint(combatPoint, a))) {
            const Vec3f A = MyPos();
            const float d0 = (a - A).Magnitude();
            // The search radius is 100 times the tuning value, or 1000 units without a world.
            const float dist = 100.0f * (theWorld ? theWorld->agentTuningValues[0] : 10.0f);
            std::vector<CombatPointContainer*> valid, kept, visible;
            GetValidCombatPoints(A, dist, valid);
            for (CombatPointContainer* c : valid) {
                if (!IsPosInCombatPoint(c, a)) continue;
                const float da = (GetCombatPointPosEx(c) - a).Magnitude();
                // Drops points within 200 units of the aim position and those more than 200
                // farther from it than the agent is. With the target 800 units away, a point 950
                // from it stays, while 1050 or 150 is dropped.
                if (da <= d0 + 200.0f && da > 200.0f) kept.push_back(c);
            }
            GetVisibleCombatPoints(A, kept, visible);
            if (CombatPointContainer* p = GetClosestCombatPoint(A, visible)) {
                SetCombatPoint(p);
                // Must come before the stand position is worked out, which depends on the resolved
                // action.
                SetCombatActionCurrent(ResolveCombatAction(combatAction));
                ResetMove();
                SetMovePos(GetCombatNodeStandPos(GetCombatNode(p), combatActionCurrent));
                QueueMoveAction(e);
                e->childPending = 1;
                AgentTrace("%d seeks cover at point %d", id, p->nodeIndex);
            }
        }
        e->step = 2;
        return 1;
    }
    case 2: {
        e->interruptible = 1;
        e->childPending = 0;
        DefaultPose();
        // If the agent could not reach the point picked in step 1, it gives the point up.
        if (!GetPathSuccess()) SetCombatPoint(nullptr);
        if (!check()) {
            e->step = 10;
            return 1;
        }
        SetShootID(e->parameter);
        EvaluateShootVariables();
        const float h = shootHorzAngle;
        SetAnimPlayState(ANIMPLAY_LOOP);
        SetAnimPlayTimer(0.0f);
        // Up to 5 degrees to either side counts as facing the target and skips the turning steps.
        if (h < -5.0f || h > 5.0f) {
            SetAnimPlayMain(h < -5.0f ? BAMA_TURNLEFT : BAMA_TURNRIGHT);
            e->step = 3;
        } else {
            SetAnimPlayMain(GetShootIdleAnim());
            e->step = 4;
        }
        return 0;
    }
    case 3:
        e->interruptible = 1;
        e->childPending = 0;
        if (!check()) {
            e->step = 10;
            return 1;
        }
        SetShootID(e->parameter);
        EvaluateShootVariables();
        if (std::fabs(shootHorzAngle) >= 7.0f) {
            // Turns 40 percent of the remaining angle on each pass. On a still target 30 degrees
            // shrinks to 18, 10.8 and 6.48, which is below 7 and ends the step; the TurnToPos in
            // step 4 does the rest.
            TurnAngle(shootHorzAngle * 0.4f);
            return 0;
        }
        e->step = 4;
        return 1;
    case 4:
        e->interruptible = 1;
        e->childPending = 0;
        if (!check()) {
            e->step = 10;
            return 1;
        }
        SetShootID(e->parameter);
        EvaluateShootVariables();
        TurnToPos(shootEntityPos, 1);
        e->step = 5;
        return 1;
    case 5: {
        e->interruptible = 0;
        e->childPending = 0;
        if (!check()) {
            e->step = 10;
            return 1;
        }
        const bool s = shootable();
        if (IsTargetGangLeader(e->parameter)) {
            SetWeaponSlotSave(1);
            SetWeaponSlotActiveForce(1);
            SyncApparatus(0, -1);
        }
        // A target that is valid but may not be shot yet goes to step 8, which then skips cover
        // and returns to 0.
        e->step = s ? 6 : 8;
        return 1;
    }
    case 6: {
        e->interruptible = 0;
        e->childPending = 0;
        if (!check()) {
            e->step = 10;
            return 1;
        }
        if (GetShootFriendlyStatus() == 3) {
            // The vector's x, zero when queued, serves as a spoken-once mark, so the line is heard
            // at most once per event. If no sound can play now, the mark stays clear for a later
            // try.
            if (CanPlaySound() && e->v1.x == 0.0f) {
                PlayLocalisedSound(SPEECH_FRIENDLY_IN_LINE, 0);
                e->v1.x = 1.0f;
            }
            e->step = 0;
            return 1;
        }
        const int side = PlayerInLineSideStep(e->parameter);
        if (side != -1) {
            AgentTrace("%d: player in line, side-step %d", id, side);
            QueueChildAnimPending(e, side, -1.0f);
        }
        e->step = 7;
        return 1;
    }
    case 7:
        e->interruptible = 1;
        e->childPending = 0;
        if (!check()) {
            e->step = 10;
            return 1;
        }
        if (!IsEnemyShootable(GetEnemyState(e->parameter))) {
            e->step = 8;
            return 1;
        }
        // Both waits must be over: more than half a second on target and more than the weapon's
        // delay. With a delay of 1.2, a shootTime of 1.0 still waits, however long the target has
        // been held.
        if (targetTimer <= 0.5f || shootTime <= GetActiveWeaponFireDelay(e->parameter)) return 0;
        e->interruptible = 0;
        ResetShoot();
        SetShootID(e->parameter);
        QueueShootAction(e);
        e->childPending = 1;
        e->step = 8;
        return 1;
    case 8:
        e->interruptible = 1;
        e->childPending = 0;
        if (!check()) {
            // Losing the target here goes through step 9, so the weapon is refilled before the
            // event ends.
            e->step = 9;
            return 1;
        }
        if (shootable()) {
            ResetShootCover();
            // With two shots or fewer left the cover action reloads. The flag is set after the
            // reset and before queueing, which copies it into the event.
            if (weaponShotsLeft < 3) SetShootCoverReload(1);
            QueueShootCoverAction(e);
            e->childPending = 1;
        }
        e->step = 0;
        return 0;
    case 9:
        e->interruptible = 0;
        e->childPending = 0;
        SetWeaponSlotSave(0);
        SyncApparatus(0, -1);
        if (weaponShotsLeft != 6) {
            QueueChildAnimPending(e, GetShootReloadAnim(), -1.0f);
            // The count is full as soon as the animation is queued. If that is interrupted, step 9
            // runs again, finds 6 and moves on without a second reload.
            weaponShotsLeft = 6;
            AgentTrace("%d reloads", id);
        }
        e->step = 10;
        return 1;
    case 10:
        e->interruptible = 0;
        e->childPending = 0;
        ActionQueueRemove(e);
        return 1;
    default:
        return 0;
    }
}

// One move out of the line, one pause or reload, and the opposite move back. Action 1 crouches and
// stands up again, 2 steps right then left, 3 left then right; with other values the agent stays
// in place but still pauses.
int BrondelAgent::ProcessShootCoverAction() {
    ActionEvent* e = GetActionEvent();
    e->interruptible = 0;
    const int a = AgentVecInt(e->v1.x), r = AgentVecInt(e->v1.y);
    switch (e->state) {
    case ACTION_STATE_START:
        RemoveCompetingRoots(e, 1u << SHOOTCOVER);
        e->step = 0;
        e->childPending = 0;
        e->state = ACTION_STATE_PROCESS;
        return 1;
    case ACTION_STATE_RESUME:
        RemoveCompetingRoots(e, 1u << SHOOTCOVER);
        e->state = ACTION_STATE_PROCESS;
        return 1;
    case ACTION_STATE_PROCESS:
        e->childPending = 0;
        switch (e->step) {
        case 0: {
            const int anim = a == 1 ? BAMA_STAND2CROUCH : a == 2 ? BAMA_SIDESTEPRIGHT : a == 3 ? BAMA_SIDESTEPLEFT : -1;
            if (anim != -1) QueueChildAnimPending(e, anim, -1.0f);
            e->step = 1;
            return 1;
        }
        case 1:
            if (r == 1) {
                QueueChildAnimPending(e, GetShootReloadAnim(), -1.0f);
                weaponShotsLeft = 6;
                AgentTrace("%d reloads in cover", id);
            } else {
                // The pause lasts a random 0.5 to 1.5 seconds, or exactly 0.5 without a world.
                QueueChildAnimPending(e, GetIdleAnim(),
                                      0.5f + (theWorld ? theWorld->WORLDRandRange(0.0f, 1.0f) : 0.0f));
            }
            e->step = 2;
            return 1;
        case 2: {
            const int anim = a == 1 ? BAMA_CROUCH2STAND : a == 2 ? BAMA_SIDESTEPLEFT : a == 3 ? BAMA_SIDESTEPRIGHT : -1;
            if (anim != -1) QueueChildAnimPending(e, anim, -1.0f);
            e->step = 3;
            return 1;
        }
        case 3:
            ActionQueueRemove(e);
            return 1;
        default:
            return 0;
        }
    case ACTION_STATE_REMOVE:
        // The cascade is started here only when the event is a root; the one queued by step 8 of
        // SHOOTTARGET has a parent.
        if (!e->parent) ActionQueueCascadeRemove(e, 0);
        ResetShootCover();
        e->step = 0;
        return 1;
    case ACTION_STATE_INTERRUPT:
        if (!e->parent) ActionQueueCascadeRemove(e, 0);
        // An unfinished animation is queued again on resuming: at step 2 with the reload pending,
        // the event returns to 1 and reloads anew.
        if (e->step >= 1 && e->step <= 3 && e->childPending) --e->step;
        e->state = ACTION_STATE_RESUME;
        return 0;
    default:
        return 0;
    }
}
