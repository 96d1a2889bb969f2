// The agent's hands-on work besides doors: walking up to a device and
// operating it the way the device asks (OPERATE), restraining a compliant
// NPC (RESTRAIN) and dropping a light stick in a cleared room (LIGHTSTICK).
#include <cstdio>

#include "game/agents/AgentTrace.h"
#include "game/agents/BrondelAgent.h"
#include "game/player/OrderWords.h"
#include "world/WorldEntities.h"
#include "world/WorldMap.h"
#include "world/WorldMapNodes.h"

using MathLib::Vec3f;
namespace OW = OrderWords;

namespace {
constexpr int kOperateMsgInfoRequest = 0x150400;
constexpr int kOperateMsgInfoReply = 0x110400;
constexpr int kOperateMsgStart = 0x1f50400;
constexpr int kOperateMsgActivate = 0x20004;
constexpr int kOperateMsgConsolePatch = 0x40400;
constexpr int kOperateMsgMineDefuseBegin = 0x80400;
constexpr int kOperateMsgMineDefuseScript = 0x180400;
constexpr int kOperateMsgMineDisarm = 0x90400;
constexpr int kOperateMsgRestrain = 0x14000;
// The exit distance of the walk to an NPC: 120.000008, one unit in the last
// place above 120.
constexpr float kOperateRestrainExit = 120.000008f;
// Each bit is one action type shifted into place. OPERATE and RESTRAIN both hand this mask to the
// removal of competing roots; OPERATE adds MOVE at its call, RESTRAIN does not.
constexpr unsigned int kOperateRemoves = (1u << FALLIN) | (1u << IDLE) | (1u << OPERATE) | (1u << DOOR) |
                                         (1u << DOORWAIT) | (1u << RESTRAIN) | (1u << AIMFIRE) |
                                         (1u << SHOOTTARGET);
} // namespace

// Shared ending of the REMOVE state for OPERATE and RESTRAIN. Both callers first leave the queue
// and reset their own members; this then resets the formation, reports the fall-in, queues it and
// puts the event back to step 0.
int BrondelAgent::FallInAfterRootAction(ActionEvent* e) {
    MessageFormationController(OW::MSG_FORMATION_RESET);
    SyncAction(REPORT_FALLIN, -1);
    FallInAfterAction(0.5f, 0);
    e->step = 0;
    return 1;
}

// Tries "OperatePos", then "OperatePos1" to "OperatePos3", and keeps the one nearest to the agent:
// with nodes 300 and 180 units away the second wins. A missing name is skipped and does not end
// the search. The result then takes the height of the closest nav node, but only if that node lies
// within 500 units and less than 200 units above or below; x and z stay as they were.
Vec3f BrondelAgent::GetOperateStandPos(int entity) const {
    Vec3f best = GetEntityPos(entity);
    bool found = false;
    float bestDistance = 0.0f;
    for (int n = 0; n < 4; ++n) {
        char name[16];
        if (n == 0)
            std::snprintf(name, sizeof name, "OperatePos");
        else
            std::snprintf(name, sizeof name, "OperatePos%d", n);
        Vec3f p{0, 0, 0};
        if (!GetEntityTargetPos(entity, name, p)) continue;
        const float d = (p - MyPos()).Magnitude();
        // The found flag lets the first existing node in whatever its distance. On equal distances
        // the earlier name stays, because the comparison is strict.
        if (!found || d < bestDistance) {
            best = p;
            bestDistance = d;
            found = true;
        }
    }
    // A device without operate nodes: its own position.
    if (WorldEntities* w = EntityWorld())
        if (const WorldMapNavNode* nav = w->GetWorldMap().FindClosestNavNode(best))
            if ((nav->position - best).Magnitude() < 500.0f && std::fabs(nav->position.y - best.y) < 200.0f)
                best.y = nav->position.y;
    return best;
}

// The point to turn to, which can differ from the device's origin. Step 1 of ProcessOperateAction
// uses it once the walk to the stand position has ended.
Vec3f BrondelAgent::GetOperateFacePos(int entity) const {
    Vec3f p{0, 0, 0};
    if (GetEntityTargetPos(entity, "OperateTarget", p)) return p;
    return GetEntityPos(entity);
}

// Asks the device for its kind and its operating time and looks for the answer in the same call.
// The results stay in operateInfoType and operateInfoTime, which the operate steps read.
void BrondelAgent::RequestOperateInfo(int entity) {
    operateInfoID = entity;
    SendToEntity(kOperateMsgInfoRequest, entity, true);
    // Without a reply the kind and time of the last answer stay in force.
    if (!LookForMessage(kOperateMsgInfoReply)) return;
    Vec3f v{0, 0, 0};
    ReadMessageVector(v);
    // The reply packs two values into one vector: x is the kind, y the seconds.
    const int kind = AgentVecInt(v.x);
    if (kind != operateInfoType) AgentTrace("%d: device %d operate kind %d", id, entity, kind);
    operateInfoType = kind;
    // The time ends up as an animation timer and in the report to the player, so an infinite or
    // NaN value becomes 0.
    operateInfoTime = std::isfinite(v.y) ? v.y : 0.0f;
}

void BrondelAgent::MessagePlayerOperate(int entity, float seconds) {
    SendAgentReportNow(OW::MSG_AGENT_OPERATE, entity, Vec3f{seconds, 0, 0});
}

// Sends nothing when there is no entity world or the id is -1.
void BrondelAgent::MessageEnemyRestrain(int npc) {
    WorldEntities* w = EntityWorld();
    if (!w || npc == -1) return;
    AgentTrace("%d restrains %d", id, npc);
    w->WORLDSendMessageImmediate(id, kOperateMsgRestrain, npc, MyPos(), -1, nullptr);
}

// The device id is copied from operateID into the event here, so the member has to be set before
// this call. The processing reads the id back from the event's parameter.
ActionEvent* BrondelAgent::QueueOperateAction(ActionEvent* parent) {
    return ActionQueueAdd(OPERATE, operateID, Vec3f{0, 0, 0}, parent);
}
ActionEvent* BrondelAgent::QueueRestrainAction(ActionEvent* parent) {
    return ActionQueueAdd(RESTRAIN, restrainID, Vec3f{0, 0, 0}, parent);
}
ActionEvent* BrondelAgent::QueueLightStickAction(ActionEvent* parent) {
    return ActionQueueAdd(LIGHTSTICK, -1, Vec3f{0, 0, 0}, parent);
}

// Steps 0 to 2 walk to the device, turn and ask for its kind. The kind then picks one branch: 10
// to 12, 20 to 24, 30 to 32, 40 to 42 or 90 to 92. All branches meet at step 100, which steps
// away, and 101 removes the event. A failed walk jumps from step 1 straight to 101.
int BrondelAgent::ProcessOperateAction() {
    ActionEvent* e = GetActionEvent();
    const int device = e->parameter;
    switch (e->state) {
    case ACTION_STATE_START:
        e->interruptible = 0;
        RemoveCompetingRoots(e, kOperateRemoves | (1u << MOVE));
        e->step = 0;
        e->childPending = 0;
        e->state = ACTION_STATE_PROCESS;
        return 1;
    // Unlike START this leaves the step alone, so the work goes on where INTERRUPT put it.
    case ACTION_STATE_RESUME:
        RemoveCompetingRoots(e, kOperateRemoves | (1u << MOVE));
        e->childPending = 0;
        e->state = ACTION_STATE_PROCESS;
        return 1;
    case ACTION_STATE_PROCESS:
        break;
    case ACTION_STATE_REMOVE:
        LeaveActionQueue(e);
        // Step 2 raises this flag. In this method it comes down only here, so it stays up through
        // an interruption.
        ClearFlags(AGENT_FLAG_NCD);
        ResetOperate();
        return FallInAfterRootAction(e);
    case ACTION_STATE_INTERRUPT: {
        LeaveActionQueue(e);
        const int s = e->step;
        // The listed steps follow one that can queue a child. If that child is still pending it
        // was cut short, so the event goes back one step to queue it again: at step 11 with the
        // start animation pending, it resumes at 10. Step 100 is left out, so resuming there does
        // not repeat the closing message sent by the step before it.
        if (s == 1 || s == 11 || s == 12 || s == 21 || s == 24 || s == 31 || s == 32 || s == 41 || s == 42 ||
            s == 91 || s == 92 || s == 101)
            e->step = e->childPending ? s - 1 : s;
        e->state = ACTION_STATE_RESUME;
        return 1;
    }
    default:
        return 0;
    }

    const int step = e->step;
    // The kind and time are asked for again on each pass of the working steps, so a cycle
    // animation gets the latest time. A changed kind no longer switches the branch, since only
    // step 2 chooses it.
    if (step >= 10 && step <= 92) RequestOperateInfo(device);
    // Common body of the animated steps: report, optional message to the device, optional time
    // report to the player, child animation, next step. A message of 0 means none is sent.
    auto operateStep = [this, e, device](int message, int anim, float timer, int next, bool tellPlayer) {
        e->interruptible = 0;
        SyncAction(REPORT_OPERATE, device);
        if (message) SendToEntity(message, device, false);
        if (tellPlayer) MessagePlayerOperate(device, operateInfoTime);
        QueueChildAnimPending(e, anim, timer);
        e->step = next;
        return 1;
    };
    switch (step) {
    case 0:
        e->interruptible = 1;
        e->childPending = 0;
        SyncAction(REPORT_MOVE, -1);
        QueueMoveChild(e, GetOperateStandPos(device), 1, 0.0f);
        e->step = 1;
        return 1;
    case 1:
        e->interruptible = 1;
        e->childPending = 0;
        SyncAction(REPORT_MOVE, -1);
        DefaultPose();
        // Going to 101 skips every step that sends the device a working message.
        if (!GetPathSuccess()) {
            PlayLocalisedSound(SPEECH_PATH_FAILED, 1);
            e->step = 101;
            return 1;
        }
        TurnToPos(GetOperateFacePos(device), 1);
        e->step = 2;
        return 1;
    case 2:
        e->interruptible = 1;
        e->childPending = 0;
        SyncAction(REPORT_HOLD, -1);
        UpdateFlags(AGENT_FLAG_NCD);
        // Step 2 lies outside the range refreshed above, and the choice of branch below needs the
        // kind.
        RequestOperateInfo(device);
        DeleteApparatus();
        AgentTrace("%d operates %d (kind %d, %.1f s)", id, device, operateInfoType,
                   static_cast<double>(operateInfoTime));
        switch (operateInfoType) {
        case 0: e->step = 10; break;
        case 2: e->step = 20; break;
        case 4: e->step = 30; break;
        case 5: e->step = 40; break;
        // Any other kind, 1 or 3 for example, is handled as the general case at step 90.
        default:
            SyncApparatus(1, 0);
            e->step = 90;
            break;
        }
        return 1;
    case 10:
        SyncApparatus(1, 0);
        return operateStep(0, BAMA_HACKDEVICESTART, -1.0f, 11, false);
    // The cycle runs for the time the device gave: a reply of 8 seconds gives an 8 second timer,
    // and the player is told the same figure.
    case 11: return operateStep(0, BAMA_HACKDEVICECYCLE, operateInfoTime, 12, true);
    case 12: return operateStep(kOperateMsgConsolePatch, BAMA_HACKDEVICEEND, -1.0f, 100, false);
    case 20: return operateStep(kOperateMsgMineDefuseBegin, BAMA_STANDCRAWL, -1.0f, 21, false);
    case 21:
        e->interruptible = 0;
        e->childPending = 0;
        SyncAction(REPORT_OPERATE, device);
        // The crawl is set on the agent itself and not queued as a child, so it loops until step
        // 22 stops it.
        SetAnimPlayMain(BAMA_CRAWL);
        SetAnimPlayState(ANIMPLAY_LOOP);
        SetAnimPlayTimer(0.0f);
        e->step = 22;
        return 1;
    case 22: {
        e->interruptible = 0;
        e->childPending = 0;
        SyncAction(REPORT_OPERATE, device);
        // No "OperateMid": the device's own position.
        Vec3f mid = GetEntityPos(device);
        GetEntityTargetPos(device, "OperateMid", mid);
        // The step stays at 22 while the agent crawls on: 35 units from the middle it continues,
        // at 18 it stops.
        if ((MyPos() - mid).Magnitude() > 20.0f) return 0;
        SetAnimPlayState(ANIMPLAY_NONE);
        e->step = 23;
        return 1;
    }
    case 23:
        // The helper's return value is dropped here and in step 24; both return 0 instead.
        operateStep(kOperateMsgMineDefuseScript, BAMA_CRAWLDEFUSE, operateInfoTime, 24, true);
        return 0;
    case 24:
        operateStep(kOperateMsgMineDisarm, BAMA_CRAWLSTAND, -1.0f, 100, false);
        PlayLocalisedSound(SPEECH_DEFUSED, 0);
        return 0;
    case 30: return operateStep(0, BAMA_DEFUSECARPARKBOMBSTART, -1.0f, 31, false);
    // The start message goes out as the cycle begins, and the activate message only in the next
    // step, together with the end animation.
    case 31: return operateStep(kOperateMsgStart, BAMA_DEFUSECARPARKBOMBCYCLE, operateInfoTime, 32, true);
    case 32:
        PlayLocalisedSound(SPEECH_DEFUSED, 0);
        return operateStep(kOperateMsgActivate, BAMA_DEFUSECARPARKBOMBEND, -1.0f, 100, false);
    case 40: return operateStep(0, BAMA_DEFUSEEMPBOMBSTART, -1.0f, 41, false);
    case 41: return operateStep(kOperateMsgStart, BAMA_DEFUSEEMPBOMBCYCLE, operateInfoTime, 42, true);
    case 42:
        PlayLocalisedSound(SPEECH_DEFUSED, 0);
        return operateStep(kOperateMsgActivate, BAMA_DEFUSEEMPBOMBEND, -1.0f, 100, false);
    case 90: return operateStep(0, BAMA_HACKDEVICESTART, -1.0f, 91, false);
    case 91: return operateStep(kOperateMsgStart, BAMA_HACKDEVICECYCLE, operateInfoTime, 92, true);
    case 92: return operateStep(kOperateMsgActivate, BAMA_HACKDEVICEEND, -1.0f, 100, false);
    case 100:
        e->interruptible = 0;
        SyncAction(REPORT_MOVE, -1);
        SyncApparatus(0, -1);
        QueueStepAwayAnim(e);
        e->step = 101;
        return 1;
    case 101:
        // Flags, members and the fall-in are dealt with in the REMOVE state, not here.
        ActionQueueRemove(e);
        return 0;
    default:
        return 0;
    }
}

// Step 0 walks to the NPC, 1 turns to it, 2 sends the message and plays the animation, 3 removes
// the event.
int BrondelAgent::ProcessRestrainAction() {
    ActionEvent* e = GetActionEvent();
    const int npc = e->parameter;
    switch (e->state) {
    case ACTION_STATE_START:
    case ACTION_STATE_RESUME:
        return StartOrResumeRootAction(e, kOperateRemoves);
    case ACTION_STATE_PROCESS:
        break;
    case ACTION_STATE_REMOVE:
        LeaveActionQueue(e);
        ResetRestrain();
        return FallInAfterRootAction(e);
    case ACTION_STATE_INTERRUPT:
        LeaveActionQueue(e);
        // Steps 1 and 3 wait on the child queued by the step before. Going from 3 back to 2 sends
        // the restrain message again along with the animation.
        if ((e->step == 1 || e->step == 3) && e->childPending) --e->step;
        e->state = ACTION_STATE_RESUME;
        return 1;
    default:
        return 0;
    }
    switch (e->step) {
    case 0:
        e->interruptible = 1;
        e->childPending = 0;
        SyncAction(REPORT_MOVE, -1);
        // The NPC's position is taken once, when the walk is queued. Step 1 reads it afresh for
        // the turn.
        QueueMoveChild(e, GetEntityPos(npc), 1, kOperateRestrainExit);
        e->step = 1;
        return 1;
    case 1:
        e->interruptible = 1;
        e->childPending = 0;
        SyncAction(REPORT_MOVE, -1);
        DefaultPose();
        if (!GetPathSuccess()) {
            PlayLocalisedSound(SPEECH_PATH_FAILED, 1);
            // Skipping step 2 means an NPC that could not be reached gets no restrain message.
            e->step = 3;
            return 1;
        }
        TurnToPos(GetEntityPos(npc), 1);
        e->step = 2;
        return 1;
    case 2:
        e->interruptible = 0;
        SyncAction(REPORT_MOVE, npc);
        MessageEnemyRestrain(npc);
        QueueChildAnimPending(e, BAMA_RESTRAIN, -1.0f);
        e->step = 3;
        return 1;
    case 3:
        ActionQueueRemove(e);
        return 0;
    default:
        return 0;
    }
}

// Plays the animation, then makes the stick, then removes the event.
int BrondelAgent::ProcessLightStickAction() {
    ActionEvent* e = GetActionEvent();
    switch (e->state) {
    case ACTION_STATE_START:
        e->interruptible = 0;
        // Only its own type is in the mask, so roots of other types are not displaced.
        RemoveCompetingRoots(e, 1u << LIGHTSTICK);
        e->step = 0;
        e->childPending = 0;
        e->state = ACTION_STATE_PROCESS;
        return 1;
    case ACTION_STATE_RESUME:
        RemoveCompetingRoots(e, 1u << LIGHTSTICK);
        e->childPending = 0;
        e->state = ACTION_STATE_PROCESS;
        return 1;
    case ACTION_STATE_PROCESS:
        e->interruptible = 0;
        switch (e->step) {
        case 0:
            e->childPending = 0;
            QueueChildAnimPending(e, BAMA_LIGHTSTICK, -1.0f);
            e->step = 1;
            return 1;
        case 1:
            e->childPending = 0;
            // The stick is made only after the animation step has passed, and the step moves on at
            // once, so resuming at 2 does not make a second one.
            MakeGlowstick();
            AgentTrace("%d drops a glow stick", id);
            e->step = 2;
            return 1;
        case 2:
            ActionQueueRemove(e);
            return 0;
        default:
            return 0;
        }
    case ACTION_STATE_REMOVE:
        // No formation reset or fall-in follows here, unlike OPERATE and RESTRAIN.
        LeaveActionQueue(e);
        e->step = 0;
        return 1;
    case ACTION_STATE_INTERRUPT:
        LeaveActionQueue(e);
        // A cut-off animation starts over from step 0; the stick has not been made at that point.
        if (e->step == 1 && e->childPending) e->step = 0;
        e->state = ACTION_STATE_RESUME;
        return 1;
    default:
        return 0;
    }
}
