#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "Components/EntityLibs/ThreadStacks.h"
#include "EntitySandbox.h"

namespace {

int gFrame = 0;
std::vector<std::string> gLog;
void Log(const std::string& s) {
    gLog.push_back(std::to_string(gFrame) + ":" + s);
}

// States: 0 Init (returns 1 at once, or after one sleep), 1 records itself
// and waits, 5 the state a trigger forces.
class StateStrat : public TestStrat {
public:
    bool initSleeps = false;
    int forcedSeen = -2;
    int Init() {
        Log("init");
        if (initSleeps && SleepInState() >= 0) return 0;
        return 1;
    }
    int One() {
        Log("one");
        for (;;) {
            int r = SleepInState();
            if (r >= 0) return r;
        }
    }
    int Five() {
        Log("five");
        for (;;) {
            int r = SleepInState();
            if (r >= 0) return r;
        }
    }
    int Fire() {
        Log("fire");
        return 2;
    }
    int Force() {
        Log("force");
        TriggerNewState(5);
        return 3;
    }
    using Fn = int (StateStrat::*)();
    static constexpr Fn kStates[] = {&StateStrat::Init,  &StateStrat::One, &StateStrat::Fire,
                                     &StateStrat::Force, nullptr,          &StateStrat::Five};
    void Despatch(int state, bool isTrigger) override { DespatchStates(this, state, isTrigger, kStates); }
};

struct Behaviour : SandboxWorld {
    void SetUp() override {
        gFrame = 0;
        gLog.clear();
    }
    void Step(int n) {
        for (int i = 0; i < n; ++i) {
            ++gFrame;
            world->RunEntities();
        }
    }
};

TEST_F(Behaviour, InitWithoutSleepRunsNextStateOneFrameLater) {
    auto* a = Add(new StateStrat);
    auto* b = Add(new StateStrat);
    b->initSleeps = true;
    EXPECT_FALSE(a->GetMainThread()->HasStack()); // nothing runs before the first frame
    Step(3);
    // a: Init in frame 1 returns 1 without sleeping: state 1 costs a frame.
    // b: Init sleeps once and returns 1 in frame 2, where state 1 runs too.
    EXPECT_EQ(gLog, (std::vector<std::string>{"1:init", "1:init", "2:one", "2:one"}));
}

TEST_F(Behaviour, FrameTriggersFireByThreshold) {
    auto* every = Add(new StateStrat);
    auto* third = Add(new StateStrat);
    every->AddGlobalTrigger(2, TRIGGER_FRAMES, 0, 1.0f);
    third->AddGlobalTrigger(2, TRIGGER_FRAMES, 0, 3.0f);
    Step(9);
    int fires[2] = {0, 0};
    // Entities run in order, so "fire" entries alternate by owner per frame;
    // count them by frame instead.
    for (int f = 1; f <= 9; ++f) {
        int n = 0;
        for (const auto& l : gLog) n += l == std::to_string(f) + ":fire";
        fires[0] += n >= 1;
        fires[1] += n == 2;
    }
    EXPECT_EQ(fires[0], 9);
    EXPECT_EQ(fires[1], 3); // frames 3, 6, 9
    EXPECT_EQ(third->GetTriggers().front()->accumulator, 0.0f);
}

// Strats of the two behaviour layouts, each with a state 2 that logs: the
// basic layout (collision and behaviour, no scripts) keeps the behaviour
// model's trigger checks, which test nothing; the sentient layout tests
// every condition.
class BasicLayoutStrat : public ENTITYsentient_basic {
public:
    int Init() { return 1; }
    int Wait() {
        for (;;) {
            const int r = SleepInState();
            if (r >= 0) return r;
        }
    }
    int Fire() {
        Log("fire");
        return 2;
    }
    using Fn = int (BasicLayoutStrat::*)();
    static constexpr Fn kStates[] = {&BasicLayoutStrat::Init, &BasicLayoutStrat::Wait, &BasicLayoutStrat::Fire};
    void Despatch(int state, bool isTrigger) override { DespatchStates(this, state, isTrigger, kStates); }
};
class SentientLayoutStrat : public ENTITYsentient {
public:
    int Init() { return 1; }
    int Wait() {
        for (;;) {
            const int r = SleepInState();
            if (r >= 0) return r;
        }
    }
    int Fire() {
        Log("fire");
        return 2;
    }
    using Fn = int (SentientLayoutStrat::*)();
    static constexpr Fn kStates[] = {&SentientLayoutStrat::Init, &SentientLayoutStrat::Wait,
                                     &SentientLayoutStrat::Fire};
    void Despatch(int state, bool isTrigger) override { DespatchStates(this, state, isTrigger, kStates); }
};

TEST_F(Behaviour, OnlyTheSentientLayoutFiresItsTriggers) {
    struct Case {
        const char* name;
        TRIGGERCONDITION condition;
        float threshold;
        unsigned int raise; // first-flag-word bit raised before each frame
    } cases[] = {
        {"frames", TRIGGER_FRAMES, 1.0f, 0},
        {"collided", TRIGGER_COLLIDED, 0.0f, ENTITY_COLLIDED},
        {"signal", TRIGGER_SIGNAL, 0.0f, ENTITY_SELECTION_PENDING},
        {"always", TRIGGER_MAP_SCRIPT, 0.0f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (bool sentient : {false, true}) {
            gLog.clear();
            Entity* e = sentient ? static_cast<Entity*>(Add(new SentientLayoutStrat))
                                 : static_cast<Entity*>(Add(new BasicLayoutStrat));
            dynamic_cast<BEHAVIOURMODEL*>(e)->AddGlobalTrigger(2, c.condition, 0, c.threshold);
            for (int f = 0; f < 4; ++f) {
                e->flagsA |= c.raise;
                Step(1);
            }
            const auto fired = std::count(gLog.begin(), gLog.end(), std::to_string(gFrame) + ":fire");
            EXPECT_EQ(sentient ? 1 : 0, fired) << (sentient ? "sentient" : "basic");
            e->RemoveMeFromWorld(false);
            Step(1);
        }
    }
}

TEST_F(Behaviour, SecondsTriggerFiresWhenStepsExceedThreshold) {
    TestStrat::frameStep = 0.5f;
    auto* s = Add(new StateStrat);
    s->AddGlobalTrigger(2, TRIGGER_SECONDS, 0, 2.0f);
    Step(5);
    TestStrat::frameStep = 1.0f / 30.0f;
    // Sums 0.5, 1.0, 1.5, 2.0 (not above 2.0), 2.5: fires in frame 5.
    EXPECT_EQ(std::count(gLog.begin(), gLog.end(), "5:fire"), 1);
    EXPECT_EQ(std::count(gLog.begin(), gLog.end(), "4:fire"), 0);
}

TEST_F(Behaviour, TriggerNewStateFromTriggerTakesEffectThatFrame) {
    auto* s = Add(new StateStrat);
    Step(2); // in state 1, sleeping
    triggerset local[] = {{2, TRIGGER_FRAMES, 100.0f}};
    s->SetUpTriggers(1, local, 1);
    s->AddGlobalTrigger(3, TRIGGER_SIGNAL, 0, 0);
    s->flagsA |= ENTITY_SELECTION_PENDING;
    Step(1);
    EXPECT_EQ(gLog.back(), "3:five");
    EXPECT_EQ(std::count(gLog.begin(), gLog.end(), "3:force"), 1);
    // The state change dropped the state-local trigger, kept the global one.
    ASSERT_EQ(s->GetTriggers().size(), 1u);
    EXPECT_TRUE(s->GetTriggers().front()->global);
    EXPECT_EQ(s->lastForcedState, 5);
}

TEST_F(Behaviour, SleepResults) {
    StateStrat s;
    EXPECT_EQ(s.Sleep(), -1); // no current thread
    s.TriggerNewState(4);
    EXPECT_FALSE(s.mainSuspended);
}

// Sleeps deep down a call chain with live locals on every level.
class DeepStrat : public TestStrat {
public:
    int checksum = 0;
    int resumed = 0;
    int Dive(int depth) {
        volatile char pad[256];
        for (int i = 0; i < 256; ++i) pad[i] = static_cast<char>(depth + i);
        int below = 0;
        if (depth > 0)
            below = Dive(depth - 1);
        else
            for (int f = 0; f < 3; ++f) {
                Sleep();
                ++resumed;
            }
        int sum = below;
        for (int i = 0; i < 256; ++i) sum += pad[i];
        return sum;
    }
    void Despatch(int, bool) override {
        checksum = Dive(200);
        Sleep();
    }
};

TEST_F(Behaviour, DeepCallChainSurvivesSleep) {
    auto* d = Add(new DeepStrat);
    Step(5);
    EXPECT_EQ(d->resumed, 3);
    int expected = 0;
    for (int depth = 0; depth <= 200; ++depth)
        for (int i = 0; i < 256; ++i) expected += static_cast<char>(depth + i);
    EXPECT_EQ(d->checksum, expected);
}

// A Despatch that returns at once: the thread ends every frame and starts
// over the next.
class EmptyStrat : public TestStrat {
public:
    int despatches = 0;
    int triggerRuns = 0;
    void Despatch(int, bool isTrigger) override {
        if (isTrigger)
            ++triggerRuns;
        else
            ++despatches;
    }
};

TEST_F(Behaviour, EndedThreadStartsOverAtItsStartState) {
    auto* e = Add(new EmptyStrat);
    e->AddGlobalTrigger(7, TRIGGER_SIGNAL, 0, 0);
    e->flagsA |= ENTITY_SELECTION_PENDING;
    Step(4);
    EXPECT_EQ(e->despatches, 4);
    // Fired in frame 1 (ends; stays fired), runs again in frame 2, where its
    // end clears the fired flag; after that the signal is tested again.
    EXPECT_EQ(e->triggerRuns, 2);
    EXPECT_FALSE(e->GetTriggers().front()->fired);
}

// A thread deleted while suspended runs nothing more: the destructor of a
// local of the suspended frame never runs.
struct Sentinel {
    bool* flag;
    ~Sentinel() { *flag = true; }
};
class SuspendedStrat : public TestStrat {
public:
    static inline bool destroyed = false;
    void Despatch(int, bool) override {
        Sentinel s{&destroyed};
        for (;;) Sleep();
    }
};

TEST_F(Behaviour, DeletingSuspendedThreadRunsNothing) {
    SuspendedStrat::destroyed = false;
    auto* s = Add(new SuspendedStrat);
    s->AddGlobalTrigger(0, TRIGGER_FRAMES, 0, 1.0f);
    Step(2);
    int pooled = ThreadStacks::Pooled();
    s->KillAllTriggers();
    Step(1); // deletes the trigger with its suspended thread
    EXPECT_EQ(ThreadStacks::Pooled(), pooled + 1);
    int id = s->id;
    Entity::RemoveEntityFromWorld(id);
    Step(1);
    EXPECT_EQ(world->GetEntityFromWorld(id), nullptr);
    EXPECT_FALSE(SuspendedStrat::destroyed);
    EXPECT_EQ(ThreadStacks::Pooled(), pooled + 2);
}

class SelfRemovingStrat : public TestStrat {
public:
    int after = 0;
    void Despatch(int, bool) override {
        Sleep();
        RemoveMeFromWorld(true);
        ++after; // never reached: the thread stops at once
    }
};

TEST_F(Behaviour, RemovalFromOwnBehaviourStopsAtOnce) {
    auto* s = Add(new SelfRemovingStrat);
    int id = s->id;
    Step(2);
    EXPECT_TRUE(Entity::IsDependeeRemoved(id));
    Step(2);
    EXPECT_EQ(world->GetEntityFromWorld(id), nullptr);
}

TEST_F(Behaviour, TriggerBookkeeping) {
    StateStrat s;
    s.AddGlobalTrigger(1, TRIGGER_FRAMES, 0, 2.0f);
    s.AddGlobalTrigger(1, TRIGGER_FRAMES, 0, 2.0f);
    triggerset local[] = {{2, TRIGGER_SECONDS, 1.0f}};
    s.SetUpTriggers(0, local, 1);
    s.DeleteTrigger(1, TRIGGER_FRAMES, 2.0f, 1);
    int flagged = 0;
    for (Trigger* t : s.GetTriggers()) flagged += t->flags & TRIGGER_DELETE;
    EXPECT_EQ(flagged, 1); // two identical triggers need two calls
    s.ScriptTriggerManagement(true);
    EXPECT_TRUE(s.mainSuspended);
    EXPECT_EQ(s.GetTriggers().back()->flags, TRIGGER_SCRIPT_SUSPENDABLE | TRIGGER_SKIP | TRIGGER_SCRIPT_SUSPENDED);
    EXPECT_EQ(s.GetTriggers().front()->flags & TRIGGER_SKIP, 0);
    s.ScriptTriggerManagement(false);
    EXPECT_EQ(s.GetTriggers().back()->flags, TRIGGER_SCRIPT_SUSPENDABLE);
    s.CleanUpTriggers(false);
    EXPECT_EQ(s.GetTriggers().size(), 2u);
}

class NestingStrat : public TestStrat {
public:
    BEHAVIOURMODEL* other = nullptr;
    void Despatch(int, bool) override { other->RunBehaviour(); }
};

TEST_F(Behaviour, RunningBehaviourInsideAThreadStops) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto nest = [] {
        NestingStrat a;
        NestingStrat b;
        a.other = &b;
        a.RunBehaviour();
    };
    EXPECT_DEATH(nest(), "from inside a behaviour thread");
}

} // namespace

namespace {

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winfinite-recursion"
class Bottomless : public TestStrat {
public:
    static int Down(int n) {
        volatile char pad[1024];
        pad[0] = static_cast<char>(n);
        return Down(n + 1) + pad[0];
    }
    void Despatch(int, bool) override { Down(0); }
};
#pragma GCC diagnostic pop

TEST(BehaviourStacks, OverflowStopsWithAMessage) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto overflow = [] {
        Bottomless b;
        b.RunBehaviour();
    };
    EXPECT_DEATH(overflow(), "behaviour thread stack overflow");
}

} // namespace

namespace {

class SleepForever : public BEHAVIOURMODEL {
public:
    void Despatch(int, bool) override {
        for (;;) Sleep();
    }
};

// More strats than stacks: each refused thread is said once, the strat runs
// no more, and later frames say nothing.
TEST(BehaviourThreads, StratsBeyondTheStackPoolAreRefusedOnce) {
    const int available = ThreadStacks::kMaxStacks - ThreadStacks::Made() + ThreadStacks::Pooled();
    std::vector<std::unique_ptr<SleepForever>> strats;
    for (int i = 0; i < 10000; ++i) strats.push_back(std::make_unique<SleepForever>());
    ::testing::internal::CaptureStderr();
    for (auto& s : strats) s->RunBehaviour();
    std::string first = ::testing::internal::GetCapturedStderr();
    ::testing::internal::CaptureStderr();
    for (int frame = 0; frame < 3; ++frame)
        for (auto& s : strats) s->RunBehaviour();
    std::string later = ::testing::internal::GetCapturedStderr();
    int said = 0;
    for (std::size_t at = first.find("thread is refused"); at != std::string::npos;
         at = first.find("thread is refused", at + 1))
        ++said;
    EXPECT_EQ(10000 - available, said);
    EXPECT_EQ("", later);
    int refused = 0;
    for (auto& s : strats) refused += s->threadRefused ? 1 : 0;
    EXPECT_EQ(10000 - available, refused);
    EXPECT_FALSE(strats.front()->threadRefused);
    EXPECT_TRUE(strats.back()->threadRefused);
    // Deleting strats gives their stacks back for new ones.
    strats.erase(strats.begin(), strats.begin() + 10);
    SleepForever late;
    late.RunBehaviour();
    EXPECT_FALSE(late.threadRefused);
}

// Each run notes where the strat run now keeps its state in the strat run
// before it. A strat deleted after its run is written no more, neither by the
// next run nor by later frames.
TEST(BehaviourThreads, DeletedStratIsNotWrittenByLaterRuns) {
    alignas(SleepForever) unsigned char buffer[sizeof(SleepForever)];
    auto* gone = new (buffer) SleepForever;
    gone->RunBehaviour();
    gone->~SleepForever();
    std::memset(buffer, 0x5a, sizeof buffer);
    SleepForever a, b;
    for (int frame = 0; frame < 2; ++frame) {
        a.RunBehaviour();
        b.RunBehaviour();
    }
    EXPECT_TRUE(std::all_of(buffer, buffer + sizeof buffer, [](unsigned char c) { return c == 0x5a; }));
}

} // namespace
