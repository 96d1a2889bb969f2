// The agent's masks: the automatic gas mask in a gas cloud, and the MASKON
// and MASKOFF actions that put on or take off the worn gas mask or
// night-vision goggles.
#include <vector>

#include "GameEntities/HEADERS/SphereCollisionable.h"
#include "game/agents/AgentTrace.h"
#include "game/agents/BrondelAgent.h"

using MathLib::Vec3f;

// The old id is overwritten without removing its entity, so a mask still worn would stay in the
// world. DeleteMask is the call that removes one.
void BrondelAgent::InitMask() {
    maskEntityID = -1;
    maskType = 0;
    maskActiveType = 0;
}

// An id of -1 means there is no mask entity, so a second call does nothing. maskType keeps its
// value; only the worn type is cleared.
void BrondelAgent::DeleteMask() {
    if (maskEntityID == -1) return;
    Entity::RemoveEntityFromWorld(maskEntityID);
    maskEntityID = -1;
    maskActiveType = 0;
    AgentTrace("%d mask off", id);
}

int BrondelAgent::InGasCloudProximity() {
    const Vec3f at = MyPos();
    // The test takes a segment, so one unit along world x stands for the agent's position.
    return SphereCollisionable::IsBlocking(at, at + Vec3f{1, 0, 0}, collisionId, 2048u, SphereCollisionable::kCSGas)
               ? 1
               : 0;
}

void BrondelAgent::AutoGasMask() {
    if (!InGasCloudProximity() || maskActiveType == 1) return;
    // A MASKON already waiting for type 1 is enough. maskActiveType is still not 1 until that
    // action makes the mask, so without this test repeated calls in the gas would queue more of
    // them.
    for (ActionEvent* e : actionQueue)
        if (ActionQueueIsActiveEvent(e) && e->type == MASKON && AgentVecInt(e->v1.y) == 1) return;
    AgentTrace("%d: gas, gas mask", id);
    SetMaskType(1);
    QueueMaskOnAction(nullptr);
}

// The event carries the entity id in v1.x and the type in v1.y. ProcessMaskOnAction works from
// that stored type, so a later change of maskType doesn't alter a queued action.
ActionEvent* BrondelAgent::QueueMaskOnAction(ActionEvent* parent) {
    return ActionQueueAdd(MASKON, -1, Vec3f{static_cast<float>(maskEntityID), static_cast<float>(maskType), 0}, parent);
}
ActionEvent* BrondelAgent::QueueMaskOffAction(ActionEvent* parent) {
    return ActionQueueAdd(MASKOFF, -1, Vec3f{static_cast<float>(maskEntityID), static_cast<float>(maskType), 0},
                          parent);
}

namespace {
// The shared start, resume, removal and interrupt handling of the two mask
// actions; the interrupt's resume test is given by the caller.
int MaskActionCommon(BrondelAgent& a, ActionEvent* e, bool resumeAtZero) {
    // Returns 1 when the state was dealt with here, and -1 when the caller must run its own step.
    switch (e->state) {
    case ACTION_STATE_START:
    case ACTION_STATE_RESUME: {
        if (!e->parent) {
            ActionEvent* keep = BrondelAgent::ActionQueueGetRootEvent(a.ActionQueueGetActiveEvent());
            // The pointers are copied first because the removals below change the queue being
            // indexed.
            std::vector<ActionEvent*> older;
            for (int i = 0; i < a.ActionQueueCount(); ++i) older.push_back(a.ActionQueueGetEvent(i));
            for (ActionEvent* q : older)
                if (q != e && q != keep && !q->parent && BrondelAgent::ActionQueueIsActiveEvent(q) &&
                    (q->type == MASKON || q->type == MASKOFF) && a.ActionQueueFindEvent(q) != -1)
                    a.ActionQueueRemove(q);
        }
        // Only a fresh start goes back to step 0; a resumed action keeps the step the interrupt
        // chose.
        if (e->state == ACTION_STATE_START) e->step = 0;
        e->childPending = 0;
        e->state = ACTION_STATE_PROCESS;
        return 1;
    }
    case ACTION_STATE_REMOVE:
        if (!e->parent) a.ActionQueueCascadeRemove(e, 0);
        e->step = 0;
        return 1;
    case ACTION_STATE_INTERRUPT:
        if (!e->parent) a.ActionQueueCascadeRemove(e, 0);
        // Step 1 with a pending child means the animation was cut short. It is played again only
        // if the mask still has to change; otherwise the action resumes at step 1 and just
        // finishes.
        if (e->step == 1 && e->childPending && resumeAtZero) e->step = 0;
        e->state = ACTION_STATE_RESUME;
        return 1;
    default:
        return -1;
    }
}
} // namespace

int BrondelAgent::ProcessMaskOnAction() {
    ActionEvent* e = GetActionEvent();
    e->interruptible = 0;
    const int type = AgentVecInt(e->v1.y);
    const int common = MaskActionCommon(*this, e, type != maskActiveType);
    if (common >= 0) return common;
    switch (e->step) {
    case 0:
        maskType = type;
        QueueChildAnimPending(e, BAMA_MASKON, -1.0f);
        e->step = 1;
        return 1;
    case 1:
        e->childPending = 0;
        // If the right type is already on, the action ends without making a second mask.
        if (type != maskActiveType) {
            // MakeMask takes no argument, so maskType is set again in case it was changed since
            // step 0.
            maskType = type;
            MakeMask();
        }
        ActionQueueRemove(e);
        return 1;
    default:
        return 0;
    }
}

// The values stored in the event are not read: step 1 removes whatever mask is worn when it runs.
int BrondelAgent::ProcessMaskOffAction() {
    ActionEvent* e = GetActionEvent();
    e->interruptible = 0;
    const int common = MaskActionCommon(*this, e, maskActiveType != 0);
    if (common >= 0) return common;
    switch (e->step) {
    case 0:
        QueueChildAnimPending(e, BAMA_MASKOFF, -1.0f);
        e->step = 1;
        return 1;
    case 1:
        e->childPending = 0;
        if (maskActiveType != 0) DeleteMask();
        ActionQueueRemove(e);
        return 1;
    default:
        return 0;
    }
}
