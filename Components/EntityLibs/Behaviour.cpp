#include "Components/EntityLibs/Behaviour.h"

#include <cstdio>
#include <cstdlib>

#include "Components/EntityLibs/ThreadStacks.h"
#include "core/DbgPrint.h"
#include "platform/host/Console.h"

#if BRONDELS_SANITIZE
#include <sanitizer/common_interface_defs.h>
#endif

ThreadContext Thread::retBuf;

extern "C" void BehaviourThreadEntry();

namespace {
// Results of the switch back to the scheduler.
constexpr int kSlept = 1;
constexpr int kEnded = 2;

Thread* running = nullptr;

// The scheduler's stack as the sanitizer sees it, learnt on each switch in.
#if BRONDELS_SANITIZE
const void* schedulerBottom = nullptr;
std::size_t schedulerSize = 0;
void* schedulerFakeStack = nullptr;
#endif

inline void LeaveScheduler(void* stack) {
#if BRONDELS_SANITIZE
    __sanitizer_start_switch_fiber(&schedulerFakeStack, stack, ThreadStacks::kStackBytes);
#else
    (void)stack;
#endif
}
inline void BackInScheduler() {
#if BRONDELS_SANITIZE
    __sanitizer_finish_switch_fiber(schedulerFakeStack, nullptr, nullptr);
#endif
}
inline void InThread(void* fake) {
#if BRONDELS_SANITIZE
    __sanitizer_finish_switch_fiber(fake, &schedulerBottom, &schedulerSize);
#else
    (void)fake;
#endif
}
// `fake` null: the thread's frames are done with.
inline void LeaveThread(void** fake) {
#if BRONDELS_SANITIZE
    __sanitizer_start_switch_fiber(fake, schedulerBottom, schedulerSize);
#else
    (void)fake;
#endif
}
// Prefetches every cache line of [p, p + bytes).
inline void PrefetchLines(const void* p, std::size_t bytes) {
    const auto end = reinterpret_cast<std::uintptr_t>(p) + bytes;
    for (auto a = reinterpret_cast<std::uintptr_t>(p) & ~std::uintptr_t{63}; a < end; a += 64)
        __builtin_prefetch(reinterpret_cast<const void*>(a));
}
// What a resumed thread reads of its stack before it next sleeps: the frames
// of Sleep and of the state function's loop above the saved stack pointer.
constexpr std::size_t kHotStackBytes = 128;
} // namespace

// ---- threads ------------------------------------------------------------------------

Thread::Thread(BEHAVIOURMODEL* o, int start, bool trigger)
    : context{}, owner(o), startState(start), isTrigger(trigger) {}

// Nothing runs on a deleted thread: a suspended thread's frames are simply
// abandoned with its stack.
Thread::~Thread() {
    ThreadStacks::Give(stack);
}

Thread* Thread::Running() {
    return running;
}

void BehaviourThreadMain(Thread* t) {
    InThread(nullptr);
    t->owner->Despatch(t->startState, t->isTrigger);
    LeaveThread(nullptr);
    RestoreContext(&Thread::retBuf, kEnded);
}

extern "C" void BehaviourThreadMainC(Thread* t) {
    BehaviourThreadMain(t);
}

// One scheduler context: behaviour is run by the world, never from inside a
// behaviour thread.
static void StopIfInsideAThread() {
    if (!running) return;
    std::fprintf(stderr, "FATAL: behaviour run from inside a behaviour thread (entity behaviour must be run by "
                         "the world, not by another strat)\n");
    std::abort();
}

bool Thread::Prepare() {
    StopIfInsideAThread();
    if (!stack) {
        if (owner && owner->threadRefused) return false;
        stack = ThreadStacks::Take();
        if (!stack) {
            // Said once for the refused thread; its strat runs no more.
            platform::ConsoleError("ERROR: behaviour threads: all %d stacks are in use: a strat's thread is refused\n",
                                    ThreadStacks::Made());
            if (owner) owner->threadRefused = true;
            return false;
        }
    }
    if (!started) {
        // A fresh start on the top of the thread's stack: the first frame is
        // the entry routine, which calls Despatch with the start state.
        StoreContext(&context);
        SetStackPointer(&context, ThreadStacks::Top(stack));
        context.rip = reinterpret_cast<std::uint64_t>(&BehaviourThreadEntry);
        context.rbx = reinterpret_cast<std::uint64_t>(this);
        started = true;
    }
    return true;
}

// The two halves of a switch are macros rather than functions: a function
// that calls StoreContext is never inlined, and each call level around a
// switch adds a mispredicted return to every round trip.
//
// Runs thread `t` until it sleeps or ends; `ended` tells which.
#define BEHAVIOUR_RUN_THREAD(t, ended)                                                                                 \
    do {                                                                                                               \
        ended = true;                                                                                                  \
        if ((t)->Prepare()) {                                                                                          \
            running = (t);                                                                                             \
            int result_ = StoreContext(&Thread::retBuf);                                                               \
            if (result_ == 0) {                                                                                        \
                LeaveScheduler((t)->stack);                                                                            \
                RestoreContext(&(t)->context, kSlept);                                                                 \
            }                                                                                                          \
            BackInScheduler();                                                                                         \
            running = nullptr;                                                                                         \
            ended = result_ == kEnded;                                                                                 \
            if (ended) (t)->started = false;                                                                           \
        }                                                                                                              \
    } while (0)

// On the running thread `t`: back to the scheduler until resumed.
#define BEHAVIOUR_SLEEP(t)                                                                                             \
    do {                                                                                                               \
        if (StoreContext(&(t)->context) == 0) {                                                                        \
            LeaveThread(&(t)->fakeStack);                                                                              \
            RestoreContext(&Thread::retBuf, kSlept);                                                                   \
        }                                                                                                              \
        InThread((t)->fakeStack);                                                                                      \
    } while (0)

bool Thread::RunBehaviour() {
    bool ended;
    BEHAVIOUR_RUN_THREAD(this, ended);
    return ended;
}

void Thread::Sleep() {
    if (running != this) return; // only the running thread can sleep
    BEHAVIOUR_SLEEP(this);
}

// ---- the behaviour model ---------------------------------------------------------------

BEHAVIOURMODEL::BEHAVIOURMODEL() : mainThread(new Thread(this, 0, false)) {
    if (!mainThread) DbgPrint("ERROR: BEHAVIOURMODEL: no memory for the main thread\n");
}

BEHAVIOURMODEL* BEHAVIOURMODEL::lastRun = nullptr;

BEHAVIOURMODEL::~BEHAVIOURMODEL() {
    if (lastRun == this) lastRun = nullptr;
    CleanUpTriggers(true);
    delete mainThread;
}

void BEHAVIOURMODEL::RunBehaviour() {
    StopIfInsideAThread();
    if (halted || threadRefused) return;
    // Not a separate function around the threads' runs: that would add a
    // call level to every switch (see the macros above).
    if (nextRun.model) {
        PrefetchLines(nextRun.model, sizeof(BEHAVIOURMODEL));
        PrefetchLines(nextRun.thread, sizeof(Thread));
        PrefetchLines(nextRun.stack, kHotStackBytes);
    }
    for (auto it = triggers.begin(); it != triggers.end();) {
        Trigger* t = *it;
        if (t->flags & TRIGGER_DELETE) {
            it = triggers.erase(it);
            delete t;
            continue;
        }
        if (t->flags & TRIGGER_SKIP) {
            ++it;
            continue;
        }
        currentThread = &t->thread;
        if (!t->fired) {
            TriggerChecks(t);
            if (t->fired) {
                Thread* th = &t->thread;
                bool ended;
                BEHAVIOUR_RUN_THREAD(th, ended);
                (void)ended;
            }
        } else {
            Thread* th = &t->thread;
            bool ended;
            BEHAVIOUR_RUN_THREAD(th, ended);
            if (ended) t->fired = false;
        }
        if (halted || threadRefused) {
            // Not noted for prefetching: it runs no more.
            currentThread = nullptr;
            return;
        }
        ++it;
    }
    if (!halted && !mainSuspended && mainThread) {
        Thread* th = currentThread = mainThread;
        bool ended;
        BEHAVIOUR_RUN_THREAD(th, ended);
        (void)ended;
    }
    currentThread = nullptr;
    NoteRun();
}

void BEHAVIOURMODEL::NoteRun() {
    if (lastRun) {
        lastRun->nextRun.model = this;
        lastRun->nextRun.thread = mainThread;
        lastRun->nextRun.stack =
            mainThread && mainThread->started ? reinterpret_cast<const void*>(mainThread->context.rsp) : nullptr;
    }
    lastRun = this;
}

int BEHAVIOURMODEL::Sleep() {
    Thread* t = currentThread;
    if (!t || running != t) return -1;
    BEHAVIOUR_SLEEP(t);
    if (t->isTrigger) return -1;
    int forced = pendingForcedState;
    pendingForcedState = -1;
    return forced;
}

void BEHAVIOURMODEL::TriggerNewState(int state) {
    lastForcedState = state;
    pendingForcedState = state;
    mainSuspended = false;
}

void BEHAVIOURMODEL::Append(Trigger* t) {
    triggers.push_back(t);
}

void BEHAVIOURMODEL::SetUpTriggers(int, const triggerset* table, int count) {
    for (int i = 0; table && i < count; ++i) {
        Trigger* t = new Trigger(this, table[i].state);
        if (!t) {
            DbgPrint("ERROR: BEHAVIOURMODEL: no memory for a trigger\n");
            return;
        }
        t->flags = TRIGGER_SCRIPT_SUSPENDABLE;
        t->condition = table[i].condition;
        t->threshold = table[i].threshold;
        Append(t);
    }
}

void BEHAVIOURMODEL::AddGlobalTrigger(int state, TRIGGERCONDITION condition, int extraFlags, float threshold) {
    Trigger* t = new Trigger(this, state);
    if (!t) {
        DbgPrint("ERROR: BEHAVIOURMODEL: no memory for a trigger\n");
        return;
    }
    t->global = true;
    t->condition = condition;
    t->threshold = threshold;
    t->flags |= extraFlags + TRIGGER_GLOBAL_ADDED;
    Append(t);
}

void BEHAVIOURMODEL::DeleteTrigger(int state, TRIGGERCONDITION condition, float threshold, int global) {
    for (Trigger* t : triggers) {
        if (t->global == (global > 0) && t->condition == condition && t->threshold == threshold &&
            t->targetState == state) {
            t->flags |= TRIGGER_DELETE;
            return;
        }
    }
}

void BEHAVIOURMODEL::KillAllTriggers() {
    for (Trigger* t : triggers) t->flags |= TRIGGER_DELETE;
}

void BEHAVIOURMODEL::CleanUpTriggers(bool all) {
    for (auto it = triggers.begin(); it != triggers.end();) {
        Trigger* t = *it;
        if (all || !t->global) {
            it = triggers.erase(it);
            delete t;
        } else {
            ++it;
        }
    }
}

Trigger* BEHAVIOURMODEL::RunningTrigger() {
    for (Trigger* t : triggers)
        if (currentThread == &t->thread) return t;
    return nullptr;
}

void BEHAVIOURMODEL::DeactivateTrigger() {
    if (Trigger* t = RunningTrigger()) t->fired = false;
}

void BEHAVIOURMODEL::EndCurrentTrigger() {
    if (Trigger* t = RunningTrigger()) t->flags |= TRIGGER_DELETE;
}

void BEHAVIOURMODEL::ScriptTriggerManagement(bool scriptStarts) {
    mainSuspended = scriptStarts;
    for (Trigger* t : triggers) {
        if (scriptStarts && (t->flags & TRIGGER_SCRIPT_SUSPENDABLE))
            t->flags |= TRIGGER_SKIP | TRIGGER_SCRIPT_SUSPENDED;
        else if (!scriptStarts && (t->flags & TRIGGER_SCRIPT_SUSPENDED))
            t->flags &= ~(TRIGGER_SKIP | TRIGGER_SCRIPT_SUSPENDED);
    }
}
