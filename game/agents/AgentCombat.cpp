// What the agents' combat and hands-on actions share: child animations and
// moves queued under an event, the step-away at the end of an operation,
// the fall-in when an action ends, and the agent's reports and messages.
#include "game/agents/AgentTrace.h"
#include "game/agents/BrondelAgent.h"
#include "world/WorldEntities.h"

using MathLib::Vec3f;

// The reset comes first so that a negative timer keeps the reset value and not the one left by an
// earlier child. childPending tells the INTERRUPT cases that the step has to be repeated.
void BrondelAgent::QueueChildAnimPending(ActionEvent* e, int index, float timer) {
    ResetPlayAnim();
    SetPlayAnim(index);
    if (timer >= 0.0f) SetPlayAnimTimer(timer);
    QueuePlayAnimAction(e);
    e->childPending = 1;
}

void BrondelAgent::QueueStepAwayAnim(ActionEvent* e) {
    QueueChildAnimPending(e, EntityToMyLeft(playerID) ? BAMA_OPERATEENDSTEPRIGHT : BAMA_OPERATEENDSTEPLEFT, -1.0f);
}

// An exit distance of 0 or less keeps what ResetMove set. The combat point is dropped because the
// agent is now sent elsewhere.
void BrondelAgent::QueueMoveChild(ActionEvent* e, Vec3f to, int checkPlayerBlock, float exitDistance) {
    ResetMove();
    SetMovePos(to);
    if (checkPlayerBlock) SetMoveCheckPlayerBlock(1);
    if (exitDistance > 0.0f) SetMoveExitDistance(exitDistance);
    SetCombatPoint(nullptr);
    QueueMoveAction(e);
    e->childPending = 1;
}

// A scripted agent is left to its script. The fall-in position is set before queueing, the timer
// after it.
void BrondelAgent::FallInAfterAction(float timer, int useDistance) {
    if (GetScriptActive()) return;
    ResetFallin();
    if (useDistance) SetUseFallinDist(1);
    SetFallinPos(MyPos());
    QueueFallinAction(nullptr);
    SetFallinTimer(timer);
}

void BrondelAgent::SendAgentReportNow(int code, int messageId, Vec3f v) {
    WorldEntities* w = EntityWorld();
    if (!w || playerID == -1) return;
    packet* supplement = nullptr;
    // No report goes out if the packet cannot be opened. It is closed only after the immediate
    // send has returned.
    if (!OpenMessageData(&supplement, 1)) return;
    AddMessagePacketBlockINT(static_cast<int>(agentIndex));
    w->WORLDSendMessageImmediate(id, code, playerID, v, messageId, supplement);
    CloseMessageData(supplement);
}

// Immediate sending lets a caller look for the reply straight afterwards, as the door requests do.
void BrondelAgent::SendToEntity(int code, int receiver, bool immediate) {
    WorldEntities* w = EntityWorld();
    if (!w || receiver == -1) return;
    if (immediate)
        w->WORLDSendMessageImmediate(id, code, receiver, MyPos(), id, nullptr);
    else
        w->WORLDSendMessage(id, code, receiver, MyPos(), id, nullptr);
}
