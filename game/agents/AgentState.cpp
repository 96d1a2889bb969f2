// The agent's small state: health and the damage filter, visibility, the
// map-script state and the script command handlers, and the GRENADECOWER
// and DEATH actions.
#include <cmath>
#include <cstring>

#include "FrontEnd/GameInfo.h"
#include "FrontEnd/SaveData.h"
#include "game/agents/AgentTrace.h"
#include "game/agents/BrondelAgent.h"
#include "game/flow/Game.h"
#include "world/World.h"
#include "world/WorldEntities.h"

using MathLib::Vec3f;

void BrondelAgent::InitHealth() {
    SetHealth(theWorld ? theWorld->GetAgentMaxHealth() : 1000.0f);
}

void BrondelAgent::DecrementHealth(float amount, const void* source) {
    // The record's third word is the damage kind; without a record, kind 0.
    int kind = 0;
    // The kind is copied from byte 8, so a non-null source must point to at least 12 readable
    // bytes.
    if (source) std::memcpy(&kind, static_cast<const unsigned char*>(source) + 8, sizeof kind);
    // Kind 5 costs the agent no health at all.
    if (kind == 5) return;
    // Kind 4 counts only when the active profile has its agent damage option at 1. With no game
    // info or no profile the damage is dropped too.
    if (kind == 4) {
        const Save_Data* profile = pGameInfo ? pGameInfo->ActiveProfile[0] : nullptr;
        if (!profile || profile->U8(SaveOffset::AgentDamageOption) != 1) return;
    }
    AgentTrace("%d damage %.1f (kind %d)", id, static_cast<double>(amount), kind);
    ENTITYcollisionable::DecrementHealth(amount, source);
}

void BrondelAgent::SetVisible(int on) {
    // The flag means invisible, so showing the agent clears the bit and hiding it sets the bit.
    if (on)
        flagsA &= ~ENTITY_INVISIBLE;
    else
        flagsA |= ENTITY_INVISIBLE;
}

// ---------------------------------------------------------------- scripts

void BrondelAgent::InitScript() {
    scriptActive = 0;
    scriptQueueCleared = 0;
    scriptMoveEvent = nullptr;
    scriptOperateEvent = nullptr;
    scriptRouteIndex = 0;
}

void BrondelAgent::BeginScript() {
    // Arms ScriptActionQueueClear again, giving each script one clearing of the queue.
    scriptQueueCleared = 0;
    AgentTrace("%d script begins", id);
}

void BrondelAgent::EndScript() {
    AgentTrace("%d script ends", id);
    ActionQueueClean();
    // The default actions are set up again only when cleaning left nothing. Whatever survives
    // ActionQueueClean carries on undisturbed.
    if (actionQueue.empty()) {
        ActionSetup();
        ActionQueueSetup();
    }
}

void BrondelAgent::ScriptActionQueueClear() {
    // The command handlers come through here on repeated calls. Without this latch a later call
    // would delete the very action the script had just queued, and the command would not finish.
    if (scriptQueueCleared) return;
    ActionQueueDeleteAll(0);
    DefaultPose();
    scriptQueueCleared = 1;
}

bool BrondelAgent::FlagScriptEventInitHandler(int event, int priority) {
    // A flag script is refused before setup is complete, and also while a reported action is an
    // active OPERATE or DOORWAIT, so that neither is cut off halfway.
    if (!setupComplete) return false;
    if (reportedActionID != -1 && (ActionQueueIsActiveRootType(OPERATE) || ActionQueueIsActiveRootType(DOORWAIT))) {
        AgentTrace("%d refuses a flag script", id);
        return false;
    }
    return ENTITYVEXAGenericNPC::FlagScriptEventInitHandler(event, priority);
}

namespace {
ActionEvent* AgentScriptMove(BrondelAgent* a, Vec3f to) {
    // The reset comes before the new destination is set. Clearing the combat point leaves the bare
    // position as the goal.
    a->ResetMove();
    a->SetMovePos(to);
    a->SetCombatPoint(nullptr);
    return a->QueueMoveAction(nullptr);
}
} // namespace

// Returns true once the move is over and false while it runs. Bit 4 of flags chooses between one
// move to the point and a walk along the route orders, one leg per order.
bool BrondelAgent::ScriptMoveToMethod(int flags, bool first, const Vec3f& point) {
    if (first) {
        ScriptActionQueueClear();
        scriptMoveEvent = nullptr;
        // With -1 here, the first route call finds routeOrderIndex different and queues the first
        // leg.
        scriptRouteIndex = -1;
        AgentTrace("%d script move to (%.0f, %.0f, %.0f)", id, static_cast<double>(point.x),
                   static_cast<double>(point.y), static_cast<double>(point.z));
    }
    if (!(flags & 4)) {
        if (first) scriptMoveEvent = AgentScriptMove(this, point);
        // An event that is no longer valid and active counts as arrival, whether it finished or
        // was removed.
        if (ActionQueueIsValidActiveEvent(scriptMoveEvent)) return false;
        DefaultPose();
        return true;
    }
    // A changed order index starts a new leg at once, even if the previous move is still running.
    if (routeOrderIndex != scriptRouteIndex) {
        scriptRouteIndex = routeOrderIndex;
        scriptMoveEvent = AgentScriptMove(this, currentOrderPosition);
        return false;
    }
    if (ActionQueueIsValidActiveEvent(scriptMoveEvent)) return false;
    // The leg is over, so the next order is fetched. When there is none, the whole route is done.
    if (!FetchNextRouteCommand()) {
        DefaultPose();
        return true;
    }
    // The index is recorded together with the new leg; otherwise the next call would take it for
    // another change and queue the same leg twice.
    scriptRouteIndex = routeOrderIndex;
    scriptMoveEvent = AgentScriptMove(this, currentOrderPosition);
    return false;
}

bool BrondelAgent::ScriptRouteToMethod(int, bool first, const Vec3f& point) {
    if (first) {
        ScriptActionQueueClear();
        // Queued only on the first call. Later calls just watch this event until it is gone.
        scriptMoveEvent = AgentScriptMove(this, point);
    }
    if (ActionQueueIsValidActiveEvent(scriptMoveEvent)) return false;
    DefaultPose();
    return true;
}

bool BrondelAgent::ScriptedTurnToHandler(int mode, bool, float, float, Vec3f& point, int target) {
    ScriptActionQueueClear();
    Vec3f to = point;
    // Bit 0x10 is masked off to find whose position is meant: 4 takes the target entity, 8 the
    // player, and other values keep the point passed in. An entity that cannot be found ends the
    // command with true.
    switch (mode & ~0x10) {
    case 4: {
        Entity* e = EntityFromWorld(target);
        if (!e) return true;
        to = e->matrix.row[3].Xyz();
        break;
    }
    case 8: {
        Entity* e = EntityFromWorld(playerID);
        if (!e) return true;
        to = e->matrix.row[3].Xyz();
        break;
    }
    default:
        break;
    }
    // With bit 0x10 the position is only handed back through point and no turn is made. Mode 0x18,
    // for example, writes the player's position and returns false.
    if (mode & 0x10) {
        point = to;
        return false;
    }
    const float a = GetTurnAngle(to);
    // Below 5 degrees the turn is closed with a direct TurnToPos and the command ends. Otherwise
    // TurnToPosEx gets 0.3 below 90 degrees and 0.6 from there on: 40 degrees gives 0.3, 120 gives
    // 0.6.
    if (std::fabs(a) < 5.0f) {
        TurnToPos(to, 1);
        DefaultPose();
        return true;
    }
    TurnToPosEx(to, std::fabs(a) < 90.0f ? 0.3f : 0.6f, 1);
    return false;
}

bool BrondelAgent::ScriptedCoverAtHandler(int node) {
    ScriptActionQueueClear();
    // The reset must precede the command and the node, and the node must be set before the stand
    // position is worked out from it. The handler reports done at once, while the queued action
    // runs on.
    ResetAimFire();
    SetAimFireCommand(-1);
    SetAimFireStandNode(node);
    EvaluateAimFireStandPos();
    QueueAimFireAction(nullptr);
    return true;
}

bool BrondelAgent::ScriptOrderOperateHandler(bool first, int target) {
    if (first) {
        ScriptActionQueueClear();
        ResetOperate();
        SetOperateID(target);
        scriptOperateEvent = QueueOperateAction(nullptr);
    }
    // Done as soon as the event queued on the first call is no longer active. It does not tell
    // success from removal.
    return !ActionQueueIsValidActiveEvent(scriptOperateEvent);
}

void BrondelAgent::ScriptedIdleHandler() {
    ScriptActionQueueClear();
    // The idle command calls this every frame it waits: an idle already
    // running is kept, so it gets past its first step (a fresh IDLE each
    // frame would replay its first idle animation for ever).
    if (ActionQueueIsActiveRootType(IDLE)) return;
    QueueIdleAction(nullptr);
    AgentTrace("%d script idles", id);
}

// ---------------------------------------------------------------- cower and death

ActionEvent* BrondelAgent::QueueGrenadeCowerAction(ActionEvent* parent) {
    return ActionQueueAdd(GRENADECOWER, -1, Vec3f{0, 0, 0}, parent);
}

ActionEvent* BrondelAgent::QueueDeathAction(ActionEvent* parent) {
    return ActionQueueAdd(DEATH, -1, Vec3f{0, 0, 0}, parent);
}

namespace {
// The shape GRENADECOWER and DEATH share: step 0 queues one animation,
// step 1 removes the event.
int AgentOneAnimAction(BrondelAgent* a, ActionEvent* e, int ownType, int (*anim)(BrondelAgent*)) {
    // PROCESS does its work in two passes: the first queues the child animation and moves to step
    // 1, the second removes the event.
    switch (e->state) {
    case ACTION_STATE_START:
        e->step = 0;
        [[fallthrough]];
    case ACTION_STATE_RESUME:
        e->interruptible = 0;
        a->RemoveCompetingRoots(e, 1u << ownType);
        e->childPending = 0;
        e->state = ACTION_STATE_PROCESS;
        return 1;
    case ACTION_STATE_PROCESS:
        e->interruptible = 0;
        if (e->step == 0) {
            // The callback may do more than choose an index: the one for DEATH also raises the
            // game event. It is therefore called when the animation is queued, not when the action
            // is.
            const int index = anim(a);
            e->step = 1;
            e->childPending = 1;
            a->QueueChildAnim(e, index, -1.0f);
            return 1;
        }
        e->childPending = 0;
        a->ActionQueueRemove(e);
        return 1;
    case ACTION_STATE_REMOVE:
        e->interruptible = 0;
        // Only a root event cascades its removal; a child leaves that to its parent.
        if (!e->parent) a->ActionQueueCascadeRemove(e, 0);
        e->step = 0;
        return 1;
    case ACTION_STATE_INTERRUPT:
        e->interruptible = 0;
        if (!e->parent) a->ActionQueueCascadeRemove(e, 0);
        // An animation still pending when the interruption comes is queued afresh on resume. If it
        // was already done, step 1 stands and the resumed action just removes itself.
        if (e->step == 1 && e->childPending) e->step = 0;
        e->state = ACTION_STATE_RESUME;
        return 1;
    default:
        return 0;
    }
}
} // namespace

int BrondelAgent::ProcessGrenadeCowerAction() {
    return AgentOneAnimAction(this, GetActionEvent(), GRENADECOWER, [](BrondelAgent* a) {
        AgentTrace("%d cowers", a->id);
        return static_cast<int>(BAMA_FLASHBANGCOVER);
    });
}

int BrondelAgent::ProcessDeathAction() {
    return AgentOneAnimAction(this, GetActionEvent(), DEATH, [](BrondelAgent* a) {
        // The game hears of the death here, as the death animation is chosen, and not when the
        // health runs out.
        if (Game* game = Game::Instance()) game->NotifyGameEvent(GE_AGENT_DEAD, nullptr);
        const int anim = a->GetRandomAnim(BAMA_VEXADEATH1, 3);
        AgentTrace("%d plays death %d", a->id, anim);
        return anim;
    });
}
