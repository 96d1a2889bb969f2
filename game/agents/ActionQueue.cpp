// The agent's action queue: adding with the interrupt-or-wait rule, the
// processing pass, removal, cascades and the dispatch to the processors.
//
// Processors add and remove events while they run (a start step removing
// competitors, a clean-up queueing a fall-in). Removed events are therefore
// deleted only when no processor call is under way, and the cascade and
// delete-all walks go over a copy of the queue taken when they start.
#include <cmath>

#include "core/DbgPrint.h"
#include "game/agents/AgentTrace.h"
#include "game/agents/BrondelAgent.h"

namespace {
// Indexed directly by event type, so the order must follow the type numbers. A name left out at
// the end would leave a null entry, not a compile error.
const char* const kAgentActionTypeNames[kAgentActionTypes] = {
    "PLAYANIM",      "IDLE",   "MASKON",     "MASKOFF",    "MOVE",         "FALLIN",     "OPERATE",   "DOOR",
    "DOORWAIT",      "RESTRAIN", "AIMFIRE",  "SHOOTTARGET", "PRIMARYWEAPON", "SECONDARYWEAPON", "TERTIARYWEAPON",
    "STEALTHFIRE",   "DYNAMICFIRE", "SHOOT", "SHOOTCOVER", "LIGHTSTICK",   "GRENADECOWER", "DEATH"};
// Passes of the queue in one frame before it gives up for the frame.
constexpr int kActionQueueMaxPasses = 1000;
} // namespace

const char* AgentActionTypeName(int type) {
    // Null for a type outside the table; ActionQueueAddEx then prints "?".
    return type >= 0 && type < kAgentActionTypes ? kAgentActionTypeNames[type] : nullptr;
}

// Drops the fraction towards zero, so 2.9 gives 2 and -0.5 gives 0. The range is tested first
// because converting a float that does not fit an int is undefined. NaN, infinities and values out
// of range give -1, which a caller cannot tell from a real -1.
int AgentVecInt(float v) {
    if (!std::isfinite(v) || v < -2147483648.0f || v >= 2147483648.0f) return -1;
    return static_cast<int>(v);
}

void BrondelAgent::InitActionQueue() {
    // Forgets the pointers without deleting the events; ActionQueueDeleteAll is the one that frees
    // them.
    actionQueue.clear();
    currentEvent = nullptr;
}

ActionEvent* BrondelAgent::ActionQueueGetEvent(int index) const {
    return index >= 0 && index < ActionQueueCount() ? actionQueue[static_cast<size_t>(index)] : nullptr;
}

// The first entry not marked for removal counts as the running one. An event in the interrupt
// state still qualifies.
ActionEvent* BrondelAgent::ActionQueueGetActiveEvent() const {
    for (ActionEvent* e : actionQueue)
        if (ActionQueueIsActiveEvent(e)) return e;
    return nullptr;
}

// Compares addresses and never reads through e, so it can be asked about an event that may already
// be deleted.
int BrondelAgent::ActionQueueFindEvent(ActionEvent* e) const {
    for (size_t i = 0; i < actionQueue.size(); ++i)
        if (actionQueue[i] == e) return static_cast<int>(i);
    return -1;
}

void BrondelAgent::ActionQueueInsertEvent(int index, ActionEvent* e) {
    // A position of -1 from a failed ActionQueueFindEvent therefore means the front, and one past
    // the end means the back.
    if (index < 0) index = 0;
    if (index >= ActionQueueCount())
        actionQueue.push_back(e);
    else
        actionQueue.insert(actionQueue.begin() + index, e);
}

void BrondelAgent::ActionQueueSwapEvents(int a, int b) {
    if (a < 0 || b < 0 || a >= ActionQueueCount() || b >= ActionQueueCount()) return;
    std::swap(actionQueue[static_cast<size_t>(a)], actionQueue[static_cast<size_t>(b)]);
}

ActionEvent* BrondelAgent::ActionQueueGetRootEvent(ActionEvent* e) {
    // Parent chains are short; the bound keeps a damaged chain finite.
    for (int guard = 0; e && e->parent && guard < 64; ++guard) e = e->parent;
    return e;
}

bool BrondelAgent::ActionQueueIsChildEvent(ActionEvent* parent, ActionEvent* child) {
    return child && child->parent == parent;
}

bool BrondelAgent::ActionQueueIsActiveEvent(ActionEvent* e) {
    return e && e->state != ACTION_STATE_REMOVE;
}

bool BrondelAgent::ActionQueueIsValidActiveEvent(ActionEvent* e) const {
    // Membership is tested before the state, so a pointer no longer in the queue is not read.
    return e && ActionQueueFindEvent(e) != -1 && ActionQueueIsActiveEvent(e);
}

bool BrondelAgent::ActionQueueIsEventType(ActionEvent* e, int type) {
    return e && e->type == type;
}

bool BrondelAgent::ActionQueueIsImmediateEvent(ActionEvent* e) {
    // By the name table, types 4 to 11 (MOVE to SHOOTTARGET) are not immediate, while IDLE (1) and
    // SHOOT (17) are.
    return e && (e->type < 4 || e->type >= 12);
}

bool BrondelAgent::ActionQueueIsActiveRootType(int type) const {
    // Looks at the root, so while a child animation runs the answer is still the action it belongs
    // to.
    ActionEvent* root = ActionQueueGetRootEvent(ActionQueueGetActiveEvent());
    return root && root->type == type;
}

int BrondelAgent::ActionQueueCanInterruptEvent(ActionEvent* e) {
    if (!e) return 0;
    // An animation played for another action follows its direct parent's flag; its own is ignored.
    if (e->type == PLAYANIM && e->parent) return e->parent->interruptible;
    return e->interruptible;
}

int BrondelAgent::ActionQueueInterruptEvent(ActionEvent* e) {
    if (!e) return 0;
    // The state is set first so that the processor sees the interrupt. The event stays queued in
    // whatever state the processor leaves it.
    e->state = ACTION_STATE_INTERRUPT;
    return ActionQueueEventProcess(e);
}

// Unties e from every wait, marks it and runs its processor once more in the remove state. The
// memory stays valid until a later ActionQueueClean, so callers up the stack can still read e.
int BrondelAgent::ActionQueueRemove(ActionEvent* e) {
    if (!e) return 0;
    // pendingInterrupt counts the events waiting for e, so each one let go takes one off. This
    // walk ends before the processor runs, which may change the queue.
    for (ActionEvent* other : actionQueue)
        if (other && other->awaited == e) {
            other->awaited = nullptr;
            if (e->pendingInterrupt > 0) --e->pendingInterrupt;
        }
    // When e was itself waiting, the event it waited for must stop counting it: with two waiters,
    // 2 becomes 1. Otherwise that event would be interrupted for a successor that never comes.
    if (e->awaited) {
        if (ActionQueueIsValidActiveEvent(e->awaited) && e->awaited->pendingInterrupt > 0)
            --e->awaited->pendingInterrupt;
        e->awaited = nullptr;
    }
    if (scriptMoveEvent == e) scriptMoveEvent = nullptr;
    if (scriptOperateEvent == e) scriptOperateEvent = nullptr;
    e->state = ACTION_STATE_REMOVE;
    return ActionQueueEventProcess(e);
}

// Works depth first: grandchildren go before children, and e last. With alsoSelf 0 only the
// descendants are removed and e stays as it is.
void BrondelAgent::ActionQueueCascadeRemove(ActionEvent* e, int alsoSelf) {
    if (!e) return;
    const std::vector<ActionEvent*> snapshot = actionQueue;
    for (ActionEvent* child : snapshot)
        if (child && child->parent == e && ActionQueueFindEvent(child) != -1) ActionQueueCascadeRemove(child, 1);
    if (alsoSelf) ActionQueueRemove(e);
}

// With silent 0 the roots first get their removal step; otherwise the events are just freed.
void BrondelAgent::ActionQueueDeleteAll(int silent) {
    if (!silent) {
        const std::vector<ActionEvent*> snapshot = actionQueue;
        for (ActionEvent* e : snapshot)
            if (e && !e->parent && ActionQueueFindEvent(e) != -1) ActionQueueRemove(e);
    }
    // The queue is emptied before any event is deleted. The clear that follows is needed because a
    // moved-from vector has no guaranteed content.
    const std::vector<ActionEvent*> all = std::move(actionQueue);
    actionQueue.clear();
    for (ActionEvent* e : all) {
        // Repeated here because events freed silently have not been through ActionQueueRemove.
        if (scriptMoveEvent == e) scriptMoveEvent = nullptr;
        if (scriptOperateEvent == e) scriptOperateEvent = nullptr;
        delete e;
    }
}

void BrondelAgent::ActionQueueClean() {
    // Never under a processor: the event it works on may be among them.
    if (processorDepth > 0) return;
    std::vector<ActionEvent*> kept;
    kept.reserve(actionQueue.size());
    for (ActionEvent* e : actionQueue) {
        if (e && e->state == ACTION_STATE_REMOVE) {
            delete e;
            continue;
        }
        if (e) kept.push_back(e);
    }
    actionQueue = std::move(kept);
    // An event that points at a deleted one (parent, awaited) would be
    // read later: those links go with it.
    for (ActionEvent* e : actionQueue) {
        if (e->awaited && ActionQueueFindEvent(e->awaited) == -1) e->awaited = nullptr;
        if (e->parent && ActionQueueFindEvent(e->parent) == -1) e->parent = nullptr;
    }
}

ActionEvent* BrondelAgent::ActionQueueAdd(int type, int parameter, MathLib::Vec3f v1, ActionEvent* parent) {
    return ActionQueueAddEx(type, parameter, v1, MathLib::Vec3f{0, 0, 0}, MathLib::Vec3f{0, 0, 0}, parent);
}

// Places a new event by the first rule that fits: alone in an empty queue, directly before its
// active parent, before a running action that can be interrupted, or else waiting behind the
// running root. The queue owns the returned event and deletes it after removal.
ActionEvent* BrondelAgent::ActionQueueAddEx(int type, int parameter, MathLib::Vec3f v1, MathLib::Vec3f v2,
                                            MathLib::Vec3f v3, ActionEvent* parent) {
    auto* e = new ActionEvent;
    e->type = type;
    e->parameter = parameter;
    e->v1 = v1;
    e->v2 = v2;
    e->v3 = v3;
    e->parent = parent;
    AgentTrace("%d queues %s%s", id, AgentActionTypeName(type) ? AgentActionTypeName(type) : "?",
               parent ? " (child)" : "");
    // The processor sees the event once before it is queued, so ActionQueueFindEvent gives -1 for
    // it during this call. The processor may change the queue, so nothing about positions is
    // worked out earlier.
    ActionQueueEventProcess(e);
    ActionQueueClean();
    if (actionQueue.empty()) {
        ActionQueueInsertEvent(0, e);
        return e;
    }
    ActionEvent* running = nullptr;
    for (ActionEvent* q : actionQueue) {
        if (!ActionQueueIsActiveEvent(q)) continue;
        if (!running) running = q;
        // A parent that is not queued or is being removed never matches, and the event is then
        // placed like a root.
        if (parent && q == parent) {
            // Inserting invalidates the loop's iterators, so the return must follow at once.
            ActionQueueInsertEvent(ActionQueueFindEvent(q), e);
            return e;
        }
    }
    if (!running) {
        // Every entry was removed but not yet cleaned (a processor is under
        // way): the new event goes in front.
        ActionQueueInsertEvent(0, e);
        return e;
    }
    ActionEvent* runningRoot = ActionQueueGetRootEvent(running);
    // The running event, possibly a child, decides whether it may be interrupted, but the
    // interrupt or the wait applies to its root.
    if (ActionQueueCanInterruptEvent(running)) {
        ActionQueueInterruptEvent(runningRoot);
        // Looked up after the interrupt, whose processor may have moved things. If the root is
        // gone, -1 puts the event in front.
        ActionQueueInsertEvent(ActionQueueFindEvent(runningRoot), e);
        return e;
    }
    // The count on the root and the link on the new event belong together; ActionQueueRemove
    // undoes both.
    ++runningRoot->pendingInterrupt;
    e->awaited = runningRoot;
    int at = ActionQueueFindEvent(runningRoot) + 1;
    // Goes behind events that cannot be interrupted, but an immediate event stops at the first
    // non-immediate one. With a locked IDLE and a locked MOVE behind the root, a new SHOOT lands
    // between them and a new DOOR after both.
    for (; at < ActionQueueCount(); ++at) {
        ActionEvent* q = actionQueue[static_cast<size_t>(at)];
        if (ActionQueueCanInterruptEvent(q)) break;
        if (ActionQueueIsImmediateEvent(e) && !ActionQueueIsImmediateEvent(q)) break;
    }
    ActionQueueInsertEvent(at, e);
    return e;
}

// Processors take no arguments and find their event in currentEvent. Calls can nest, so the outer
// event is saved and restored, and processorDepth keeps ActionQueueClean from deleting anything
// until the outermost call returns.
int BrondelAgent::ActionQueueEventProcess(ActionEvent* e) {
    if (!e) return 0;
    ActionEvent* const previous = currentEvent;
    currentEvent = e;
    ++processorDepth;
    int result = 0;
    switch (e->type) {
    case PLAYANIM: result = ProcessPlayAnimAction(); break;
    case IDLE: result = ProcessIdleAction(); break;
    case MOVE: result = ProcessMoveAction(); break;
    case FALLIN: result = ProcessFallinAction(); break;
    case GRENADECOWER: result = ProcessGrenadeCowerAction(); break;
    case DEATH: result = ProcessDeathAction(); break;
    case MASKON: result = ProcessMaskOnAction(); break;
    case MASKOFF: result = ProcessMaskOffAction(); break;
    case OPERATE: result = ProcessOperateAction(); break;
    case DOOR: result = ProcessDoorAction(); break;
    case DOORWAIT: result = ProcessDoorWaitAction(); break;
    case RESTRAIN: result = ProcessRestrainAction(); break;
    case AIMFIRE: result = ProcessAimFireAction(); break;
    case SHOOTTARGET: result = ProcessShootTargetAction(); break;
    case PRIMARYWEAPON:
    case SECONDARYWEAPON:
    case TERTIARYWEAPON:
    case STEALTHFIRE:
    case DYNAMICFIRE: result = ProcessWeaponModeAction(); break;
    case SHOOT: result = ProcessShootAction(); break;
    case SHOOTCOVER: result = ProcessShootCoverAction(); break;
    case LIGHTSTICK: result = ProcessLightStickAction(); break;
    // A type without a processor yields 0, which ends the frame's processing in
    // ActionQueueProcess.
    default: break;
    }
    --processorDepth;
    currentEvent = previous ? previous : e;
    return result;
}

// Runs the front action until its processor returns 0; a nonzero result asks for another pass in
// the same frame.
int BrondelAgent::ActionQueueProcess() {
    int result = 0;
    for (int pass = 0; pass < kActionQueueMaxPasses; ++pass) {
        ActionQueueClean();
        if (actionQueue.empty()) return 0;
        ActionEvent* running = ActionQueueGetActiveEvent();
        if (!running) return 0;
        ActionEvent* root = ActionQueueGetRootEvent(running);
        // Interrupts queued earlier wait here until the running event allows them.
        if (root->pendingInterrupt != 0 && ActionQueueCanInterruptEvent(running)) {
            ActionQueueInterruptEvent(root);
            if (root->pendingInterrupt > 0) --root->pendingInterrupt;
            const int at = ActionQueueFindEvent(root);
            // Lets the event behind the root overtake it: a MOVE followed by a waiting DOOR
            // becomes DOOR, MOVE. The position is found after the interrupt because its processor
            // may have changed the queue.
            if (at != -1 && ActionQueueIsValidActiveEvent(ActionQueueGetEvent(at + 1))) ActionQueueSwapEvents(at, at + 1);
        }
        // Fetched again, since the interrupt and the swap may have put another event in front.
        result = ActionQueueEventProcess(ActionQueueGetActiveEvent());
        if (!result) return 0;
    }
    DbgPrint("WARNING: agent %d: its action queue asked for more than %d passes in one frame\n", id,
             kActionQueueMaxPasses);
    return result;
}

// Removes the other active roots whose type number is set as a bit in typeBits; MOVE, type 4, is
// bit value 16. Types of 32 and above are left out because the shift would be undefined. Called
// for a child, it does nothing.
void BrondelAgent::RemoveCompetingRoots(ActionEvent* self, unsigned int typeBits) {
    if (!self || self->parent) return;
    const std::vector<ActionEvent*> snapshot = actionQueue;
    for (ActionEvent* e : snapshot)
        if (e != self && !e->parent && ActionQueueIsActiveEvent(e) && e->type >= 0 && e->type < 32 &&
            (typeBits & (1u << e->type)) && ActionQueueFindEvent(e) != -1)
            ActionQueueRemove(e);
}

void BrondelAgent::LeaveActionQueue(ActionEvent* e) {
    e->interruptible = 0;
    // Only the children of a root are removed; e itself stays queued and is not marked here.
    if (!e->parent) ActionQueueCascadeRemove(e, 0);
}

// A fresh start resets the step, while a resumed action keeps it and carries on where it was. The
// result 1, handed on by a processor, asks for another pass at once.
int BrondelAgent::StartOrResumeRootAction(ActionEvent* e, unsigned int typeBits) {
    const bool starting = e->state == ACTION_STATE_START;
    // Cleared before the competitors are removed: their processors may queue events, and those
    // would interrupt this action if the flag were still set.
    if (starting) e->interruptible = 0;
    RemoveCompetingRoots(e, typeBits);
    if (starting) e->step = 0;
    e->childPending = 0;
    e->state = ACTION_STATE_PROCESS;
    return 1;
}
