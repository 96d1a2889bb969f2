/*
 * Runs the thinking of one NPC as a stack of instructions, the front one handled by the member
 * function for its kind. BrainPeriodicUpdate is the full step: senses and events first, then an
 * instruction step and the body, or a reduced step while the NPC is out of action.
 * BrainEveryTickUpdate only carries on the movement named in tickMovementInstruction. Handlers may
 * clear the stack or cause the brain's removal while they run, so records wait in `cleared` and
 * the brain itself goes at the end of an update.
 */
#include "game/ai/Brain.h"

#include <algorithm>

#include "collision/Collision.h"
#include "core/DbgPrint.h"
#include "game/ai/AIController.h"
#include "game/ai/AINPC.h"
#include "game/ai/AITrace.h"
#include "world/World.h"

// ---- timers ----

float BrainTimer::Now() {
    return theWorld ? theWorld->gameTime : 0.0f;
}

void BrainTimer::StartTimer() {
    if (theWorld) start = theWorld->gameTime;
}

bool BrainTimer::TimerExpired() const {
    // The comparison is strict: started at 10 with duration 2, the timer is still running at 12
    // and expired just after.
    return start + duration < Now();
}

// True strictly inside a window after the start, whatever the duration: started at 10, with 1 and
// 3, it holds between 11 and 13.
bool BrainTimer::TimerExpired(float from, float to) const {
    const float now = Now();
    return start + from < now && now < start + to;
}

// Picks a duration from min up to, but not including, max; without a world it is min. The start is
// untouched, so a fresh run also needs StartTimer.
void BrainTimer::SetDuration(float min, float max) {
    float d = theWorld ? theWorld->WORLDRandRange(min, max) : min;
    // A draw that rounds up to the top of a float range would reach max.
    if (max > min && d >= max) d = min;
    duration = d;
}

float BrainTimer::GetTimeElapsed() const {
    const float e = Now() - start;
    // Held between 0 and the duration: started at 10 with duration 2, a clock of 15 gives 2 and a
    // clock of 9 gives 0.
    return e < 0.0f ? 0.0f : (e > duration ? duration : e);
}

// ---- the brain ----

const char* Brain::KindName(int kind) {
    // Indexed by kind, so the order must match the BIK values, as in the constructor's handler
    // table. A kind added without a name would leave a null pointer here.
    static const char* const kNames[BIK_NUM_KINDS] = {"Idle",
                                                      "RunScript",
                                                      "Alert",
                                                      "GoToPoint",
                                                      "GoToVisiblePoint",
                                                      "GoToEntity",
                                                      "ASPath",
                                                      "Aim",
                                                      "Fire",
                                                      "SeekTarget",
                                                      "LookAround",
                                                      "TargetHidden",
                                                      "Wander",
                                                      "GoToLastKnownPos",
                                                      "CombatPoint",
                                                      "PlayAnim",
                                                      "TurnToPoint",
                                                      "Die",
                                                      "ScriptStart",
                                                      "ScriptEnd",
                                                      "StrafeAndMove",
                                                      "EvadeGrenade",
                                                      "RetreatToCombatPoint",
                                                      "CloseToTarget",
                                                      "Panic",
                                                      "PanicToPlayer",
                                                      "Cower"};
    return kind >= 0 && kind < BIK_NUM_KINDS ? kNames[kind] : "?";
}

Brain::Brain(int id) : hostId(id) {
    // The brain counts its time from when it is made: the world's clock runs
    // on through every level, so a brain of a later level (or one spawned
    // late) would otherwise take the whole time before it as its first step.
    ownUpdateTime = BrainTimer::Now();
    ClearAllFlags();
    FlagAgent::CreateMasks();
    targetChoiceTimer.SetDuration(1.0f, 2.0f);
    targetChoiceTimer.StartTimer();
    if (TheAIController) TheAIController->AddBrain(this);
    static const Handler kHandlers[BIK_NUM_KINDS] = {&Brain::Idle,
                                                     &Brain::RunScript,
                                                     &Brain::Alert,
                                                     &Brain::GoToPoint,
                                                     &Brain::GoToVisiblePoint,
                                                     &Brain::GoToEntity,
                                                     &Brain::ASPath,
                                                     &Brain::Aim,
                                                     &Brain::Fire,
                                                     &Brain::SeekTarget,
                                                     &Brain::LookAround,
                                                     &Brain::TargetHidden,
                                                     &Brain::Wander,
                                                     &Brain::GoToLastKnownPos,
                                                     &Brain::CombatPoint,
                                                     &Brain::PlayAnim,
                                                     &Brain::TurnToPoint,
                                                     &Brain::Die,
                                                     &Brain::ScriptStart,
                                                     &Brain::ScriptEnd,
                                                     &Brain::StrafeAndMove,
                                                     &Brain::EvadeGrenade,
                                                     &Brain::RetreatToCombatPoint,
                                                     &Brain::CloseToTarget,
                                                     &Brain::Panic,
                                                     &Brain::PanicToPlayer,
                                                     &Brain::Cower};
    for (int k = 0; k < BIK_NUM_KINDS; ++k) handlers[k] = kHandlers[k];
    // Event 0: the spawn effect.
    DeliverMessage(new BrainMessage{0, -1, {0, 0, 0}, 0});
    yellTimer.SetDuration(2.0f, 4.0f);
    hearingTimer.SetDuration(0.5f);
    dropToAIState = 0;
    // The brain keeps these rays for its whole life; the destructor gives them back.
    for (auto& ray : rays) ray = GetRay();
    AITrace("brain registered for %d", hostId);
}

Brain::~Brain() {
    for (auto& ray : rays) {
        if (ray) FreeRay(ray);
        ray = nullptr;
    }
    // The stack goes before `cleared`, because with a handler marked as running its records move
    // to that list instead of being deleted.
    ClearInstructionStack();
    for (BrainInstruction* i : cleared) delete i;
    cleared.clear();
    if (TheAIController) TheAIController->RemoveBrain(this);
    // The controller the brain registered with, when no longer the current
    // one, lets it go too.
    if (stampOwner) stampOwner->RemoveBrain(this);
    delete path;
    path = nullptr;
    for (BrainMessage* m : messages) delete m;
    messages.clear();
    AITrace("brain of %d unregistered", hostId);
}

ENTITYVEXAAINPC* Brain::GetHost() {
    // Looked up on first use and then kept. A missing entity, or one that is no AI NPC, gives null
    // and is looked up again at the next call.
    if (!host) host = dynamic_cast<ENTITYVEXAAINPC*>(EntityFromWorld(hostId));
    return host;
}

ENTITYVEXAEnemyNPC* Brain::GetHostEnemy() {
    // Uses only the pointer already found, so this is null until GetHost has succeeded.
    return host ? host->hostEnemy : nullptr;
}

ENTITYVEXACivilian* Brain::GetHostCivilian() {
    return host ? host->hostCivilian : nullptr;
}

void Brain::GoToAlert() {
    if (GetHost()) host->aware = 2;
}

bool Brain::IsAlerted() {
    return GetHost() && host->aware == 2;
}

float Brain::TimeSinceLastUpdate() const {
    return BrainTimer::Now() - LastUpdateTime();
}

float Brain::LastUpdateTime() const {
    // The shared stamp counts only when it is newer than the brain's own time and not from the
    // frame the brain was pinned in. With pinSeq 7, a stamp of seq 8 and time 30 gives 30, unless
    // its frame equals walkedFrame; then the brain's own time holds.
    if (stamp && stamp->seq > pinSeq && stamp->frame != walkedFrame) return stamp->time;
    return ownUpdateTime;
}

void Brain::SetLastUpdateTime(float t) {
    ownUpdateTime = t;
    // Stamps up to the present number now count as older than this time; only a later one can
    // replace it.
    pinSeq = stampSeq;
}

void Brain::JoinStamp(AIController* owner, const BrainUpdateStamp* s) {
    // Takes over the time reached under the former stamp before the new one is attached, so
    // changing owner does not lose it.
    LeaveStamp();
    stampOwner = owner;
    stamp = s;
    pinSeq = stampSeq;
    walkedFrame = -1;
}

void Brain::LeaveStamp() {
    // Must come before the stamp is dropped, since LastUpdateTime reads it.
    ownUpdateTime = LastUpdateTime();
    stampOwner = nullptr;
    stamp = nullptr;
}

void Brain::PinForFullUpdate(int frame) {
    // Freezes the time of the previous update and ignores a stamp made in this frame. Otherwise
    // the full update to come would measure its step from that stamp.
    ownUpdateTime = LastUpdateTime();
    pinSeq = stampSeq;
    walkedFrame = frame;
}

void Brain::DeleteAfterUpdate() {
    // Only a mark, because a handler of this brain may still be on the call stack. Clearing the
    // host makes the running update skip its remaining host steps.
    deleteAfterUpdate = true;
    host = nullptr;
}

// ---- the stack ----

void Brain::PushBrainInstruction(BrainInstruction* instruction) {
    if (!instruction) return;
    // The stack owns what is pushed, and a refused instruction is deleted, so the caller must not
    // use its pointer afterwards.
    if (static_cast<int>(stack.size()) >= kMaxBrainStackDepth) {
        DbgPrint("WARNING: Brain::PushBrainInstruction: stack of %d full, %s refused.\n", hostId,
                 KindName(instruction->kind));
        AITrace("%d: push %s refused, stack full", hostId, KindName(instruction->kind));
        delete instruction;
        return;
    }
    // Forgets the drop to AI state, so that the same state can be asked for again afterwards and
    // is not turned away as a repeat.
    if (instruction->kind == BIK_EVADE_GRENADE) dropToAIState = 0;
    stack.push_front(instruction);
    AITrace("%d: push %s (depth %d)", hostId, KindName(instruction->kind), static_cast<int>(stack.size()));
}

void Brain::DeleteRecord(BrainInstruction* i) {
    // The record may belong to the handler now running, which still uses it; the step that called
    // the handler frees it afterwards.
    if (handlerRunning)
        cleared.push_back(i);
    else
        delete i;
}

void Brain::ClearInstructionStack() {
    if (!stack.empty()) AITrace("%d: stack cleared (%d)", hostId, static_cast<int>(stack.size()));
    for (BrainInstruction* i : stack) DeleteRecord(i);
    stack.clear();
    // Both may point at records just given up.
    tickMovementInstruction = nullptr;
    currentInstruction = nullptr;
}

void Brain::StartScript(int script) {
    ClearInstructionStack();
    auto* run = new BrainInstruction(BIK_RUN_SCRIPT);
    run->operand = script;
    PushBrainInstruction(run);
}

int Brain::DefaultAIState() {
    if (!GetHost() || (!host->hostEnemy && !host->hostCivilian)) return -1;
    return host->GetDefaultAIState();
}

void Brain::PushDropToAIInstruction(int state) {
    int resolved = state;
    if (state == -1) {
        resolved = DefaultAIState();
        if (resolved == -1) return; // neither an enemy nor a civilian
    }
    // Compares the state asked for, not the resolved one. Asking for 3 while 3 is in force does
    // nothing, but -1 passes even when the default is in force, so an enemy whose stack ran empty
    // gets its instruction again.
    if (state == dropToAIState) return;
    dropToAIState = resolved;
    AITrace("%d: drop to AI, state %d", hostId, resolved);
    switch (resolved) {
    case 1:
    case 2: {
        auto* seek = new BrainInstructionRoute(BIK_SEEK_TARGET);
        if (resolved == 2) seek->SetFlag(11);
        PushBrainInstruction(seek);
        break;
    }
    case 3:
    case 4: {
        auto* point = new BrainInstructionCombatPoint;
        if (resolved == 4) point->SetFlag(1);
        PushBrainInstruction(point);
        break;
    }
    // States 5 and 6 push no instruction; they change the body state instead, to 5 and 12, both
    // out of action.
    case 5:
        SetFlag(98);
        SetFlag(97);
        if (GetHost() && host->bodyState != 4 && host->bodyState != 5) host->ChangeBodyState(5);
        break;
    case 6:
        if (GetHost()) host->ChangeBodyState(12);
        break;
    case 7:
        PushBrainInstruction(new BrainInstructionRoute(BIK_RETREAT_TO_COMBAT_POINT));
        break;
    case 20:
        PushBrainInstruction(new BrainInstruction(BIK_COWER));
        break;
    case 21:
        PushBrainInstruction(new BrainInstructionRoute(BIK_PANIC));
        break;
    case 22:
        PushBrainInstruction(new BrainInstructionRoute(BIK_PANIC_TO_PLAYER));
        break;
    default:
        DbgPrint("BRAIN: ReadScript(): Drop to AI state is barf\n");
        break;
    }
}

bool Brain::DoingNothing() const {
    // An NPC dropped to AI counts as busy even with an empty stack.
    if (dropToAIState != 0) return false;
    if (stack.empty()) return true;
    return currentInstruction && currentInstruction->kind == BIK_IDLE;
}

// ---- the steps ----

void Brain::InstructionStep() {
    // Only a movement named during this step may be carried on by the ticks that follow.
    tickMovementInstruction = nullptr;
    if (!stack.empty()) {
        // Remembered because the handler may push another instruction in front or clear the stack.
        BrainInstruction* ran = stack.front();
        currentInstruction = ran;
        int kind = ran->kind;
        Handler h = kind >= 0 && kind < BIK_NUM_KINDS ? handlers[kind] : &Brain::Stand;
        handlerRunning = true;
        const int result = (this->*h)(nullptr);
        handlerRunning = false;
        if (result == BIS_DONE) {
            // The record that ran goes only when it is still on the stack: a
            // handler may have cleared the stack (its record then waits in
            // `cleared`).
            auto it = std::find(stack.begin(), stack.end(), ran);
            if (it != stack.end()) {
                // Erased where it was found, not popped from the front: an instruction the handler
                // pushed above it stays and runs next.
                stack.erase(it);
                AITrace("%d: %s finished (depth %d)", hostId, KindName(kind), static_cast<int>(stack.size()));
                delete ran;
            }
            activity = 1;
            currentInstruction = nullptr;
            tickMovementInstruction = nullptr;
        }
        for (BrainInstruction* i : cleared) delete i;
        cleared.clear();
    }
    if (deleteAfterUpdate) return; // the NPC left the world during the step
    // The successor is chosen now but runs at the next step: an alerted enemy falls back to its
    // default AI state, others idle.
    if (stack.empty()) {
        if (GetHost() && host->IsEnemy() && IsAlerted()) {
            PushDropToAIInstruction(-1);
        } else {
            auto* idle = new BrainInstruction(BIK_IDLE);
            idle->timer.duration = 100.0f;
            PushBrainInstruction(idle);
        }
    }
}

void Brain::OutOfActionStep() {
    if (stack.empty()) return;
    currentInstruction = stack.front();
    // A script in front goes on running, and its result is ignored, so its record stays. With
    // another kind in front the whole stack goes, including a script further down.
    if (currentInstruction->kind == BIK_RUN_SCRIPT) {
        handlerRunning = true;
        RunScript(nullptr);
        handlerRunning = false;
        for (BrainInstruction* i : cleared) delete i;
        cleared.clear();
    } else {
        ClearInstructionStack();
    }
}

// The answer is flag 93, set while the host is out of action; the return value is 1 in every case.
// Without a host the flag keeps its last value.
int Brain::IsMyEntityAlive() {
    if (!host) return 1;
    if (HostOutOfAction())
        SetFlag(93);
    else
        ClearFlag(93);
    return 1;
}

int Brain::BrainPeriodicUpdate(bool* inAction) {
    if (inAction) *inAction = false;
    if (!GetHost()) return 0;
    if (!host->IsInitialised()) {
        if (inAction) *inAction = !IsFlagSet(93);
        return 1;
    }
    updating = true;
    ClearFlag(101);
    IsMyEntityAlive();
    UpdateMyInfo();
    // The host is tested again before each step, since any of them may lead to DeleteAfterUpdate,
    // which clears it.
    if (host && host->IsEnemy()) Look();
    if (host) Listen();
    if (host) Yell();
    if (host) CheckEvents();
    const bool outOfAction = IsFlagSet(93);
    if (outOfAction) {
        OutOfActionStep();
    } else {
        InstructionStep();
        // Flag 93 is read afresh, because the instruction may have put the NPC out of action.
        if (host && !IsFlagSet(93) && host->IsEnemy()) UpdateTargetInfo();
        if (host) {
            host->flags.SetFlag(45);
            UpdateMyBody();
        }
        // Comes last, so that the steps above still measure from the previous update. The
        // out-of-action branch leaves the time alone.
        SetLastUpdateTime(BrainTimer::Now());
    }
    updating = false;
    // Written before the brain may be deleted, as the flag is the brain's own.
    if (inAction) *inAction = !IsFlagSet(93);
    if (deleteAfterUpdate) {
        AITrace("brain of %d deleted after its update", hostId);
        // The caller still gets 1, so it must not touch the brain after this call without
        // expecting it to be gone.
        delete this;
    }
    return 1;
}

int Brain::BrainEveryTickUpdate() {
    if (tickMovementInstruction && GetHost()) {
        updating = true;
        // Up for the length of this pass only, which sets it apart from the full update.
        SetFlag(96);
        IsMyEntityAlive();
        UpdateMyInfo();
        handlerRunning = true;
        // Called directly with the record as argument, whereas InstructionStep passes null and
        // goes through the handler table.
        if (tickMovementInstruction->kind == BIK_GO_TO_ENTITY)
            GoToEntity(tickMovementInstruction);
        else
            GoToVisiblePoint(tickMovementInstruction);
        handlerRunning = false;
        ClearFlag(96);
        auto* walk = dynamic_cast<BrainInstructionWalk*>(tickMovementInstruction);
        // Leg status 3 ends the carrying on until a full step names a movement again. If the
        // handler cleared the stack, the pointer is already null and the cast gives null too.
        if (!walk || walk->legStatus == 3) tickMovementInstruction = nullptr;
        UpdateMyBody();
        for (BrainInstruction* i : cleared) delete i;
        cleared.clear();
        updating = false;
        if (deleteAfterUpdate) {
            delete this;
            // Leaves at once, since setting the update time below would write to the deleted
            // brain.
            return 1;
        }
    }
    SetLastUpdateTime(BrainTimer::Now());
    return 1;
}
