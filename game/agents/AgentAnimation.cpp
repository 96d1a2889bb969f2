// The agent's animation driver (start, play, stop, loop of the main action
// and the firing overlay), the choice between its four action maps, and
// the PLAYANIM and IDLE actions.
#include "core/DbgPrint.h"
#include "game/agents/AgentTrace.h"
#include "game/agents/BrondelAgent.h"
#include "game/ai/CombatPointManager.h"
#include "world/World.h"
#include "world/WorldMapInfoNode.h"

using MathLib::Vec3f;

// Leaves the driver with nothing to do; -1 in either action field means that none is asked for. To
// play something, a caller sets animPlayMain and then the state: START for an action played once,
// LOOP for one that repeats. AnimPlayProcess brings a one-shot back to READY by itself, but a loop
// stays until the state is changed from outside.
void BrondelAgent::InitAnimPlay() {
    animPlayState = ANIMPLAY_READY;
    animPlayMain = -1;
    animPlaySecondary = -1;
    animPlayTimer = 0.0f;
}

void BrondelAgent::UpdateAnimPlayTimer() {
    animPlayTimer += WorldFrameStep();
}

// Keeps the crouching state in step with the requested action: a number in kCrouched sets it,
// another number clears it (9 gives 1, 10 gives 0), and -1 leaves it alone. SetCrouching runs
// before the base class is asked, so it takes effect even when the request is refused and 0 is
// returned.
int BrondelAgent::MainActionChange(int action) {
    static const int kCrouched[] = {3, 4, 5, 9, 23, 24, 26, 37};
    if (action != -1) {
        int c = 0;
        for (int k : kCrouched) c |= k == action;
        SetCrouching(c);
    }
    return ENTITYanimatedsentient::MainActionChange(action, 0, ACTION_NORMAL) ? 1 : 0;
}

// Makes at most one state change per call, so a one-shot passes START, PLAY, STOP and READY over
// several calls. ProcessPlayAnimAction takes READY as the sign that the action has ended.
void BrondelAgent::AnimPlayProcess() {
    switch (animPlayState) {
    case ANIMPLAY_READY:
        animPlayTimer = 0.0f;
        break;
    case ANIMPLAY_START:
        UpdateAnimFlag(0x404, 0);
        // A one-shot the animation set lacks would be asked for again every
        // frame: it ends as if it had played.
        if (model && animPlayMain >= 0 && !HasAnimation(animPlayMain)) {
            // missingClipWarned holds just the last action reported: the same missing action is
            // logged once in a row, while two that alternate are logged each time.
            if (missingClipWarned != animPlayMain) {
                DbgPrint("WARNING: agent %d: no animation for action %s; it ends at once\n", id,
                         DebugAnimName(animPlayMain));
                missingClipWarned = animPlayMain;
            }
            animPlayState = ANIMPLAY_STOP;
            animPlayTimer = 0.0f;
            break;
        }
        // A refused request leaves the state at START, so the action is asked for again on the
        // next call.
        if (MainActionChange(animPlayMain)) {
            animPlayState = ANIMPLAY_PLAY;
            animPlayTimer = 0.0f;
        }
        break;
    case ANIMPLAY_PLAY:
        UpdateAnimFlag(0x404, 0);
        if (MainActionComplete(0)) animPlayState = ANIMPLAY_STOP;
        UpdateAnimPlayTimer();
        break;
    case ANIMPLAY_STOP:
        // Only STOP clears the flag here. A loop ended by setting READY from outside does not pass
        // through STOP and leaves the flag set.
        ClearAnimFlag(0x404, 0);
        animPlayState = ANIMPLAY_READY;
        break;
    case ANIMPLAY_LOOP:
        UpdateAnimFlag(0x404, 0);
        // Asked for on each call with the result ignored, so a new animPlayMain takes effect
        // without leaving LOOP and a refused request is repeated.
        MainActionChange(animPlayMain);
        UpdateAnimPlayTimer();
        break;
    default:
        break;
    }
    // The overlay field works in every state and holds one request. It is emptied once handed on,
    // or the overlay would start afresh on each call. With no request waiting, an overlay that has
    // finished is taken off.
    if (animPlaySecondary != -1) {
        SetSecondaryAction(animPlaySecondary, 0);
        animPlaySecondary = -1;
    } else if (SecondaryActionComplete(0)) {
        SetSecondaryAction(-1, 0);
    }
}

// Bit 0 is the two-handed weapon and bit 1 the dynamic mode, giving 0 to 3: a dynamic agent with a
// one-handed weapon wants map 2, with a two-handed one map 3. The order of the maps behind
// AgentAnimMap must match.
int BrondelAgent::WantedAnimMap() const {
    const int doubled = IsWeaponDoubleHanded() ? 1 : 0;
    return (IsDynamic() ? 2 : 0) + doubled;
}

// Compares map pointers. The result -1 for a foreign map never equals a wanted index, so
// SyncAnimMap then installs one of the four.
int BrondelAgent::CurrentAnimMapIndex() const {
    const animactionmap* current = GetActionMap(0);
    for (int m = 0; m < 4; ++m)
        if (current == AgentAnimMap(m)) return m;
    return -1;
}

void BrondelAgent::SyncAnimMap() {
    const int wanted = WantedAnimMap();
    if (CurrentAnimMapIndex() == wanted) return;
    InitialiseActionMap(AgentAnimMap(wanted), kAgentAnimRows, 0);
    AgentTrace("%d map %d", id, wanted);
    RegisteredAnimation* slot = GetAnimationRegisterEntry(0);
    int main = -1;
    if (slot) {
        main = slot->GetMainAction();
        // The slot is emptied before the same action is requested again, so that the request is
        // made against the new map and not against an action already registered. Without a slot,
        // main stays -1.
        slot->SetMainAction(-1);
    }
    MainActionChange(main);
}

void BrondelAgent::UpdateAnimMap() {
    // A one-shot in PLAY finishes on the map it started with; the change waits for a later call,
    // because SyncAnimMap would request the action anew.
    if (animPlayState == ANIMPLAY_PLAY) return;
    if (CurrentAnimMapIndex() != WantedAnimMap()) SyncAnimMap();
}

int BrondelAgent::GetIdleAnim() const {
    if (!IsDynamic()) return crouching ? BAMA_CROUCHIDLE1 : BAMA_STANDIDLE1;
    return crouching ? BAMA_CROUCHAIMIDLE : BAMA_AIMIDLE;
}

// Decides between LOOP and START in ProcessPlayAnimAction. The action numbers are written out, so
// renumbering the actions means revising this list, the one below and kCrouched together.
bool BrondelAgent::IsPlayAnimLooping(int i) {
    return (i >= 0 && i <= 14) || i == 45 || i == 46 || i == 50 || i == 53 || i == 56 || i == 59 || i == 62 ||
           i == 71 || i == 74;
}

// A subset of the looping actions: 45, 46, 50, 53, 56 and 59 repeat but may not be interrupted.
bool BrondelAgent::IsPlayAnimInterruptible(int i) {
    return (i >= 0 && i <= 14) || i == 62 || i == 71 || i == 74;
}

ActionEvent* BrondelAgent::QueuePlayAnimAction(ActionEvent* parent) {
    return ActionQueueAdd(PLAYANIM, playAnimIndex, Vec3f{playAnimTimer, 0, 0}, parent);
}

ActionEvent* BrondelAgent::QueueChildAnim(ActionEvent* parent, int index, float timer) {
    SetPlayAnim(index);
    SetPlayAnimTimer(timer);
    return QueuePlayAnimAction(parent);
}

ActionEvent* BrondelAgent::QueueIdleAction(ActionEvent* parent) {
    return ActionQueueAdd(IDLE, -1, Vec3f{0, 0, 0}, parent);
}

// Step 0 hands the action to the driver and step 1 waits for it. An interrupt sets the step back
// to 0, so a resumed event plays from the beginning with its full time.
int BrondelAgent::ProcessPlayAnimAction() {
    ActionEvent* e = GetActionEvent();
    const int index = e->parameter;
    switch (e->state) {
    case ACTION_STATE_START:
        e->step = 0;
        [[fallthrough]];
    case ACTION_STATE_RESUME:
        e->interruptible = 0;
        e->state = ACTION_STATE_PROCESS;
        e->childPending = 0;
        return 1;
    case ACTION_STATE_PROCESS:
        e->interruptible = IsPlayAnimInterruptible(index) ? 1 : 0;
        if (e->step == 0) {
            SetAnimPlayMain(index);
            SetAnimPlayState(IsPlayAnimLooping(index) ? ANIMPLAY_LOOP : ANIMPLAY_START);
            SetAnimPlayTimer(0.0f);
            e->step = 1;
            return 0;
        }
        e->childPending = 0;
        if (GetAnimPlayState() == ANIMPLAY_LOOP) {
            // v1.x is the time limit of a loop, -1 meaning none: with 5.0 the event goes once the
            // driver's timer reaches 5.0. The driver must be set to READY here, since it does not
            // leave LOOP by itself.
            if (e->v1.x != -1.0f && e->v1.x <= GetAnimPlayTimer()) {
                SetAnimPlayState(ANIMPLAY_READY);
                ActionQueueRemove(e);
            }
        } else if (GetAnimPlayState() == ANIMPLAY_READY) {
            ActionQueueRemove(e);
        }
        return 0;
    case ACTION_STATE_REMOVE:
        LeaveActionQueue(e);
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

namespace {
float AgentIdleTimer() {
    return 5.0f + (theWorld ? theWorld->WORLDRandRange(0.0f, 5.0f) : 0.0f);
}
} // namespace

// Each step stores the number of the next one before it queues a child, so while childPending is 1
// the step field names what follows the child. The interrupt tables and the REMOVE case depend on
// this.
int BrondelAgent::ProcessIdleAction() {
    ActionEvent* e = GetActionEvent();
    switch (e->state) {
    case ACTION_STATE_START:
        e->step = 0;
        [[fallthrough]];
    case ACTION_STATE_RESUME:
        e->interruptible = 0;
        RemoveCompetingRoots(e, 1u << IDLE);
        e->childPending = 0;
        e->state = ACTION_STATE_PROCESS;
        return 1;
    case ACTION_STATE_PROCESS:
        switch (e->step) {
        case 0:
            e->interruptible = 1;
            // A scripted agent skips the search for a combat point and goes straight to the
            // posture check.
            e->step = scriptActive ? 5 : 1;
            e->childPending = 1;
            QueueChildAnim(e, GetIdleAnim(), AgentIdleTimer());
            return 1;
        case 1: {
            e->interruptible = 1;
            e->childPending = 0;
            std::vector<CombatPointContainer*> valid, visible;
            GetValidCombatPoints(MyPos(), 500.0f, valid);
            GetVisibleCombatPoints(MyPos(), valid, visible);
            CombatPointContainer* p = GetClosestCombatPoint(MyPos(), visible);
            // A newly found point is walked to, standing up first if need be. Finding the point
            // already held skips the move, and finding none clears it.
            if (!p || p != GetCombatPoint()) {
                SetCombatPoint(p);
                if (GetCombatPoint()) {
                    AgentTrace("%d takes combat point %d", id, GetCombatPoint()->nodeIndex);
                    e->step = crouching ? 2 : 3;
                } else {
                    e->step = 5;
                }
                return 1;
            }
            e->step = 4;
            return 0;
        }
        case 2:
            e->interruptible = 0;
            e->step = 3;
            e->childPending = 1;
            QueueChildAnim(e, BAMA_CROUCH2STAND, -1.0f);
            return 1;
        case 3: {
            e->interruptible = 1;
            e->childPending = 0;
            int action = GetCombatPointAction();
            // Action 4 leaves the side open: 2 or 3 is drawn at random, or 3 is taken when there
            // is no world.
            if (action == 4) action = theWorld && theWorld->WORLDRandRange(0.0f, 1.0f) > 0.5f ? 2 : 3;
            SetCombatActionCurrent(action);
            CombatPointContainer* p = GetCombatPoint();
            const WorldMapInfoNode* node = p ? p->Node() : nullptr;
            ResetMove();
            SetMovePos(node ? GetCombatNodeStandPos(node, action) : MyPos());
            SetMoveNearDistance(5.0f);
            e->step = 4;
            e->childPending = 1;
            QueueMoveAction(e);
            return 1;
        }
        case 4: {
            e->interruptible = 1;
            e->childPending = 0;
            DefaultPose();
            CombatPointContainer* p = GetCombatPoint();
            const WorldMapInfoNode* node = p ? p->Node() : nullptr;
            if (!GetPathSuccess()) {
                SetCombatPoint(nullptr);
            } else if (node) {
                for (int r = 0; r < 3; ++r) matrix.row[r] = node->matrix.row[r];
            }
            e->step = 5;
            e->childPending = 1;
            QueueChildAnim(e, GetIdleAnim(), AgentIdleTimer());
            return 1;
        }
        case 5: {
            e->interruptible = 1;
            e->childPending = 0;
            if (crouching) {
                e->step = 7;
                return 1;
            }
            UpdateBodyRaycasts();
            const BodyRay& low = bodyRays[1];
            const BodyRay& high = bodyRays[0];
            const float lowDist = low.hit ? GetMagnitude(low.start, low.hitPoint) : 0.0f;
            // The agent crouches if the low ray meets nothing within 500, or if the high ray hits
            // less than 100 beyond the low one. With low at 200, a high hit at 250 means crouch;
            // at 350, or with no high hit, the agent stays standing.
            bool crouch = !low.hit || lowDist >= 500.0f;
            if (!crouch && high.hit && GetMagnitude(high.start, high.hitPoint) < lowDist + 100.0f) crouch = true;
            e->step = crouch ? 6 : 7;
            return 1;
        }
        case 6:
            e->interruptible = 0;
            e->step = 7;
            e->childPending = 1;
            QueueChildAnim(e, BAMA_STAND2CROUCH, -1.0f);
            return 1;
        case 7:
            e->interruptible = 1;
            e->step = 8;
            e->childPending = 1;
            QueueChildAnim(e, GetIdleAnim(), -1.0f);
            return 1;
        case 8:
        default:
            e->interruptible = 1;
            e->childPending = 0;
            if (crouching) return 0;
            e->step = 5;
            return 1;
        }
    case ACTION_STATE_REMOVE:
        LeaveActionQueue(e);
        // Step 4 with a child pending is the move queued by step 3, so the point was never reached
        // and is given up.
        if (e->step == 4 && e->childPending) SetCombatPoint(nullptr);
        ResetIdle();
        e->step = 0;
        return 1;
    case ACTION_STATE_INTERRUPT: {
        LeaveActionQueue(e);
        // With a child pending, the table goes back to the step that queued it where the child
        // must be repeated: 4 becomes 3 and the move is issued again. The idle before step 5 is
        // not repeated, so 5 stays 5.
        static const int kResumePending[9] = {0, 0, 2, 2, 3, 5, 6, 6, 8};
        static const int kResumeDone[9] = {0, 1, 2, 3, 4, 5, 6, 7, 8};
        if (e->step >= 0 && e->step <= 8) e->step = (e->childPending ? kResumePending : kResumeDone)[e->step];
        e->state = ACTION_STATE_RESUME;
        return 1;
    }
    default:
        return 0;
    }
}
