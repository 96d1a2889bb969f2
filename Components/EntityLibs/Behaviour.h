// Behaviour of a strat: the state machine of an entity runs on a cooperative
// thread of its own, and a Sleep anywhere down a state function's call chain
// suspends that thread until the entity's next frame. Triggers run target
// states on threads of their own when their condition holds.
//
// Each thread runs on a stack of its own (see ThreadStacks.h), switched by
// the register context routines in ThreadContext.S; a thread gets its stack
// on its first run and gives it back when it is deleted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>

#include "Components/EntityLibs/EntityMemory.h"

// The registers a switch keeps: callee-saved registers, stack pointer,
// return address and the floating-point control words.
struct alignas(16) ThreadContext {
    std::uint64_t rbx, rbp, r12, r13, r14, r15, rsp, rip;
    std::uint32_t mxcsr;
    std::uint16_t fpuControl;
    std::uint16_t unused[5];
};

extern "C" {
// Saves the context and returns 0; returns again with RestoreContext's value.
int StoreContext(ThreadContext* ctx) __attribute__((returns_twice));
// Resumes the StoreContext that filled ctx, which then returns value.
[[noreturn]] void RestoreContext(ThreadContext* ctx, int value);
void SetStackPointer(ThreadContext* ctx, void* sp);
void* GetStackPointer(ThreadContext* ctx);
}

class BEHAVIOURMODEL;

class Thread : public EntityPoolAllocated {
public:
    Thread(BEHAVIOURMODEL* owner, int startState, bool isTrigger);
    ~Thread() override;
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;
    virtual bool IsTrigger() const { return isTrigger; }

    // Switches into the thread until it sleeps or its Despatch returns; true
    // when it ended. An ended thread starts over at its start state when run
    // again. Must not be called from inside a behaviour thread.
    bool RunBehaviour();
    // Called on the running thread: back to the scheduler until resumed.
    void Sleep();

    // The hold count: raised and lowered by strats around work that must not
    // be interrupted by a forced state.
    void RaiseHoldCount() { ++holdCount; }
    void LowerHoldCount() {
        if (holdCount > 0) --holdCount;
    }
    int GetHoldCount() const { return holdCount; }

    bool HasStack() const { return stack != nullptr; }
    int GetStartState() const { return startState; }
    // The thread running now, or null on the scheduler's side.
    static Thread* Running();

    static ThreadContext retBuf;

private:
    friend void BehaviourThreadMain(Thread*);
    // Checks the caller is outside every thread and readies the thread's
    // stack and context; false when no stack could be had.
    bool Prepare();
    friend class BEHAVIOURMODEL;
    ThreadContext context;
    void* stack = nullptr;
    BEHAVIOURMODEL* owner;
    int startState;
    bool isTrigger;
    bool started = false; // a context to resume exists
    int holdCount = 0;
    void* fakeStack = nullptr; // sanitizer bookkeeping of the thread's frames
};

enum TRIGGERCONDITION : int {
    TRIGGER_SECONDS = 0,
    TRIGGER_FRAMES = 1,
    TRIGGER_COLLIDED = 2,
    TRIGGER_SIGNAL = 3,
    TRIGGER_ANIMATION = 5,
    TRIGGER_FLAG_SCRIPT = 6,
    TRIGGER_MAP_SCRIPT = 7,
};

enum : int {
    TRIGGER_DELETE = 0x1,
    TRIGGER_SKIP = 0x2,
    TRIGGER_GLOBAL_ADDED = 0x4,
    TRIGGER_SCRIPT_SUSPENDABLE = 0x20,
    TRIGGER_SCRIPT_SUSPENDED = 0x40,
};

struct triggerset {
    int state;
    TRIGGERCONDITION condition;
    float threshold;
};

class Trigger : public EntityPoolAllocated {
public:
    Trigger(BEHAVIOURMODEL* owner, int state)
        : targetState(state), condition(TRIGGER_SECONDS), threshold(0), accumulator(0), thread(owner, state, true),
          fired(false), global(false), flags(0) {}
    int targetState;
    TRIGGERCONDITION condition;
    float threshold;
    float accumulator;
    Thread thread;
    bool fired;
    bool global;
    int flags;
};

class BEHAVIOURMODEL {
public:
    BEHAVIOURMODEL();
    virtual ~BEHAVIOURMODEL();
    BEHAVIOURMODEL(const BEHAVIOURMODEL&) = delete;
    BEHAVIOURMODEL& operator=(const BEHAVIOURMODEL&) = delete;
    virtual void TriggerChecks(Trigger*) {}
    virtual void Despatch(int state, bool isTrigger) = 0;

    void RunBehaviour();
    int Sleep();
    void TriggerNewState(int state);
    void SetUpTriggers(int, const triggerset* table, int count);
    void AddGlobalTrigger(int state, TRIGGERCONDITION condition, int extraFlags, float threshold);
    void DeleteTrigger(int state, TRIGGERCONDITION condition, float threshold, int global);
    void KillAllTriggers();
    void CleanUpTriggers(bool all);
    void DeactivateTrigger();
    void EndCurrentTrigger();
    void ScriptTriggerManagement(bool scriptStarts);

    // The strat convention for Despatch: table[state - firstState] is the
    // state function, which returns the next state. Never returns.
    template <class C, std::size_t N>
    void DespatchStates(C* self, int state, bool isTrigger, int (C::*const (&table)[N])(), int firstState = 0);
    // What a state function does at each wait: mark the state as slept in and
    // sleep; a result of 0 or more is a forced state to return at once. The
    // mark is made again on waking: trigger threads that ran meanwhile share
    // the flag and cleared it.
    int SleepInState() {
        sleptInState = true;
        int r = Sleep();
        sleptInState = true;
        return r;
    }

    using TriggerList = std::list<Trigger*, EntityMemoryAllocator<Trigger*>>;
    const TriggerList& GetTriggers() const { return triggers; }
    Thread* GetMainThread() const { return mainThread; }
    Thread* GetCurrentThread() const { return currentThread; }

    bool sleptInState = false;
    bool halted = false;
    // One of the strat's threads could not have a stack (every stack is in
    // use): the strat runs no more and its entity leaves the world, as an
    // entity the full entity table refuses.
    bool threadRefused = false;
    bool mainSuspended = false;
    int lastForcedState = -1;

protected:
    Thread* currentThread = nullptr;
    Thread* mainThread;
    TriggerList triggers;
    int pendingForcedState = -1;

private:
    Trigger* RunningTrigger();
    void Append(Trigger* t);
    void NoteRun();

    // Strats run in the same order every frame, so the strat run after this
    // one last frame is likely to be so again. Its hot memory - the model,
    // its main thread and the stack lines where that thread sleeps - lies in
    // pages of its own for every strat, and with thousands of strats waiting
    // on it in turn costs more than the switch itself. Each run prefetches
    // the memory noted here, so the wait overlaps with this strat's run.
    // Kept as bare addresses: only ever prefetched, never read, so a strat
    // deleted since costs nothing.
    struct NextRunHint {
        const void* model = nullptr;
        const void* thread = nullptr;
        const void* stack = nullptr;
    };
    NextRunHint nextRun;
    // The strat run last, which is given the hint of the one run now; a
    // deleted strat takes itself out.
    static BEHAVIOURMODEL* lastRun;
};

template <class C, std::size_t N>
void BEHAVIOURMODEL::DespatchStates(C* self, int state, bool isTrigger, int (C::*const (&table)[N])(), int firstState) {
    int (C::*const* states)() = table; // by pointer: GCC's bounds check misreads the array reference
    int next = state;
    for (;;) {
        sleptInState = false;
        long index = static_cast<long>(state) - firstState;
        if (index >= 0 && index < static_cast<long>(N) && states[index]) next = (self->*states[index])();
        if (isTrigger) {
            state = next;
            DeactivateTrigger();
            Sleep();
            continue;
        }
        if (next != state) CleanUpTriggers(false);
        state = next;
        if (sleptInState) continue;
        int forced = Sleep();
        if (forced == -1 || forced == state) continue;
        CleanUpTriggers(false);
        state = forced;
    }
}
