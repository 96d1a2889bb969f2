// The agent's side of targeting: the per-frame request to the level's
// target controller, the rule that turns its answer into a shoot-target
// action while the agent follows the player, and the reports of target
// changes to the player, the game and the radio.
#include "Components/EntityLibs/ModelInstance.h"
#include "game/agents/AgentTrace.h"
#include "game/agents/BrondelAgent.h"
#include "game/agents/TargetController.h"
#include "game/flow/Game.h"
#include "game/player/OrderWords.h"
#include "world/Util.h"
#include "world/World.h"
#include "world/WorldMapInfoNode.h"

using MathLib::Vec3f;

void BrondelAgent::InitTarget() {
    targetIncomingID = -1;
    targetID = -1;
    targetGangLeader = 0;
    targetTimer = 0.0f;
    targetShootMode = TARGET_SHOOT_NONE;
    // Searches start limited to the cone. TargetProcess also returns to this value when a wider
    // search finds nothing.
    targetConeOnly = 1;
    targetAnnounced = -1;
    targetWasHit = 0;
    targetNearMiss = 0;
}

int BrondelAgent::IsTargetGangLeader(int target) {
    // No target is answered here, so -1 does not reach the group lookup.
    if (target == -1) return 0;
    return Util::IsEntityIDIn("GANG_LEADER", target) ? 1 : 0;
}

void BrondelAgent::UpdateTargetTimer() {
    if (targetID != -1)
        targetTimer += WorldFrameStep();
    else
        targetTimer = 0.0f;
}

void BrondelAgent::UpdateTargetShootMode() {
    // Any one of the four flags keeps the current shoot mode; it falls back to none only when all
    // are clear.
    if (!HasFlags(AGENT_FLAG_AC | AGENT_FLAG_ACC | AGENT_FLAG_AD | AGENT_FLAG_AI)) targetShootMode = TARGET_SHOOT_NONE;
}

void BrondelAgent::SetTargetIncomingID(int v) {
    // An id whose entity is no longer valid is stored as -1, so later code can take any other
    // value as a live entity at this moment.
    targetIncomingID = v != -1 && !IsEntityValid(v) ? -1 : v;
}

void BrondelAgent::RequestTarget(int current) {
    WorldEntities* w = EntityWorld();
    if (!w || targetControllerID == -1) return;
    float range = agentIndex == AGENT_SNIPER ? 10000.0f : 5000.0f;
    float view = 90.0f;
    // The view is 90 unless the agent stands at a combat node, whose third value then replaces it.
    if (const WorldMapInfoNode* node = GetCombatNode(combatPoint)) view = node->thirdValue;
    int headBone = -1;
    if (model) headBone = model->FindNamedBoneMatrix("Bip01 Head");
    const int passive = HasFlags(AGENT_FLAG_AC | AGENT_FLAG_AD) ? 0 : 1;
    packet* supplement = nullptr;
    // The size given here counts the values that follow, so adding or removing one below means
    // changing the 4.
    if (!OpenMessageData(&supplement, 4)) return;
    AddMessagePacketBlockINT(static_cast<int>(agentIndex));
    AddMessagePacketBlockINT(headBone);
    AddMessagePacketBlockINT(passive);
    AddMessagePacketBlockINT(targetConeOnly);
    // The vector is no position: it carries the current target id, the range and the view. As a
    // float, the id is exact up to 16777216.
    w->WORLDSendMessageImmediate(id, MSG_TARGET_REQUEST, targetControllerID,
                                 Vec3f{static_cast<float>(current), range, view}, id, supplement);
    CloseMessageData(supplement);
}

void BrondelAgent::TargetProcess() {
    RequestTarget(targetID);
    // The request is sent immediately, so its reply is looked for in the same frame. If several
    // are waiting the last one wins, and none at all means no target.
    int incoming = -1;
    while (LookForMessage(MSG_TARGET_REPLY)) ReadMessageID(incoming);
    // This flag overrules the controller, whatever it answered.
    if (HasFlags(AGENT_FLAG_TI)) incoming = -1;
    SetTargetIncomingID(incoming);
    // A wider search lasts only while it yields targets. The first empty answer brings the cone
    // limit back for the next request.
    if (targetConeOnly == 0 && targetIncomingID == -1) targetConeOnly = 1;

    ActionEvent *aimFire = nullptr, *shootTarget = nullptr, *leading = nullptr;
    for (ActionEvent* e : actionQueue) {
        // Only active root events count, and the first of each kind is kept.
        if (!ActionQueueIsActiveEvent(e) || e->parent) continue;
        if (!aimFire && e->type == AIMFIRE) aimFire = e;
        if (!shootTarget && e->type == SHOOTTARGET) shootTarget = e;
        // The range test leans on the order of the action enum: leading is the first root whose
        // type lies between FALLIN and AIMFIRE.
        if (!leading && e->type >= FALLIN && e->type <= AIMFIRE) leading = e;
    }
    if (targetIncomingID != -1)
        UpdateFlags(AGENT_FLAG_AI);
    else
        ClearFlags(AGENT_FLAG_AI);
    if (targetIncomingID == -1) {
        // Having no incoming target clears the current one, except during AIMFIRE, whose target is
        // left alone here.
        if (!aimFire) SetTargetID(-1);
        return;
    }
    // The agent picks up targets by itself only while FALLIN is its leading action. Under any
    // other order the answer is stored and nothing is queued.
    if (aimFire || !leading || leading->type != FALLIN) return;
    if (targetIncomingID != targetID) SetTargetID(targetIncomingID);
    // Without this test a new shoot action would be queued every frame for a target already being
    // shot at.
    if (shootTarget && shootTarget->parameter == targetIncomingID) return;
    ResetShootTarget();
    SetShootTargetID(targetIncomingID);
    QueueShootTargetAction(nullptr);
}

void BrondelAgent::SetTargetID(int v) {
    if (v != -1 && !IsEntityValid(v)) v = -1;
    // Repeating the same target returns here, so the timer is not restarted and no message goes
    // out again.
    if (v == targetID) return;
    const int old = targetID;
    // The old target must be examined before it is overwritten. Its line is spoken only if it is
    // no longer alive, not when the agent merely switches.
    if (old != -1 && !IsEnemyAlive(GetEnemyState(old))) {
        AgentTrace("%d: target %d down", id, old);
        PlayLocalisedSound(SPEECH_TARGET_DOWN, 0);
    }
    targetID = v;
    // Sent after the assignment, because the message reads targetID itself.
    MessagePlayerTarget();
    // The last announced id outlives a loss. Target 7, then -1, then 7 again is announced once and
    // then traced as back on target, while 7, 9, 7 announces 7 twice.
    if (v != -1 && v != targetAnnounced) {
        targetAnnounced = v;
        const int leader = IsTargetGangLeader(v);
        AgentTrace("%d: %s %d spotted", id, leader ? "leader" : "target", v);
        PlayLocalisedSound(leader ? SPEECH_LEADER_SPOTTED : SPEECH_TARGET_SPOTTED, 0);
        targetWasHit = 0;
        targetNearMiss = 0;
    } else if (v == -1) {
        AgentTrace("%d: target lost", id);
        targetWasHit = 0;
        targetNearMiss = 0;
    } else {
        AgentTrace("%d: back on target %d", id, v);
    }
    targetTimer = 0.0f;
    targetGangLeader = IsTargetGangLeader(v);
    MessageGameTarget();
}

void BrondelAgent::MessagePreferredTarget(int target) {
    WorldEntities* w = EntityWorld();
    if (!w || targetControllerID == -1) return;
    packet* supplement = nullptr;
    if (!OpenMessageData(&supplement, 1)) return;
    AddMessagePacketBlockINT(static_cast<int>(agentIndex));
    // Here the target travels as the id argument and the vector is empty, unlike the message to
    // the player below.
    w->WORLDSendMessageImmediate(id, MSG_TARGET_PREFERRED, targetControllerID, Vec3f{0, 0, 0}, target, supplement);
    CloseMessageData(supplement);
}

void BrondelAgent::MessagePlayerTarget() {
    WorldEntities* w = EntityWorld();
    if (!w || playerID == -1) return;
    packet* supplement = nullptr;
    if (!OpenMessageData(&supplement, 1)) return;
    AddMessagePacketBlockINT(static_cast<int>(agentIndex));
    // The target id travels in the vector's x, as a float; the id argument is -1.
    w->WORLDSendMessageImmediate(id, OrderWords::MSG_AGENT_TARGET, playerID,
                                 Vec3f{static_cast<float>(targetID), 0, 0}, -1, supplement);
    CloseMessageData(supplement);
}

void BrondelAgent::MessageGameTarget() {
    // The game is told of a target only under one of the two flags and only if it is no gang
    // leader. In all other cases it gets -1, which withdraws an earlier one.
    const bool marked = HasFlags(AGENT_FLAG_AD | AGENT_FLAG_AC) && !IsTargetGangLeader(targetID);
    MessageGameTargetEx(marked ? targetID : -1);
}

void BrondelAgent::MessageGameTargetEx(int target) {
    Game* game = Game::Instance();
    if (!game) return;
    // The record lives on the stack, so it is valid only during the notification.
    int record[2] = {static_cast<int>(agentIndex), target};
    game->NotifyGameEvent(GE_AGENT_TARGET, record);
}
