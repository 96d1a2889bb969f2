// Behaviour-thread switches and mailbox traffic, each next to a peer on the
// same work: the Sleep/resume round trip of 1,000 strats against a bare loop
// of the same context switches, and a mailbox post and read against a
// standard deque of word vectors.
#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <deque>
#include <memory>
#include <vector>

#include "Components/EntityLibs/StratStd"
#include "Components/EntityLibs/ThreadStacks.h"

namespace {

constexpr int kStrats = 1000;

class Sleeper : public BEHAVIOURMODEL {
public:
    void Despatch(int, bool) override {
        for (;;) Sleep();
    }
};

// ---- the bare switch: the same routines in a minimal resume/yield pair,
// without the behaviour model's bookkeeping (triggers, flags, current
// thread, restart, sanitizer hooks) ----
struct BareFiber {
    ThreadContext ctx;
    void* stack;
};
ThreadContext bareScheduler;
BareFiber* bareCurrent = nullptr;

__attribute__((noinline)) void BareYield() {
    if (StoreContext(&bareCurrent->ctx) == 0) RestoreContext(&bareScheduler, 1);
}

__attribute__((noinline)) void BareResume(BareFiber& b) {
    bareCurrent = &b;
    if (StoreContext(&bareScheduler) == 0) RestoreContext(&b.ctx, 1);
}

extern "C" void BareFiberMain() {
    for (;;) BareYield();
}

// The bare fibers' stacks come from the same pool and go back to it.
struct BareFiberSet {
    std::vector<BareFiber> fibers;
    ~BareFiberSet() {
        for (BareFiber& b : fibers) ThreadStacks::Give(b.stack);
    }
};

std::vector<BareFiber>& BareFibers() {
    static BareFiberSet set{[] {
        std::vector<BareFiber> f(kStrats);
        for (BareFiber& b : f) {
            b.stack = ThreadStacks::Take();
            StoreContext(&b.ctx);
            // Enter as if called: the slot below the top holds a (never used)
            // return address.
            char* top = static_cast<char*>(ThreadStacks::Top(b.stack)) - 8;
            *reinterpret_cast<void**>(top) = nullptr;
            SetStackPointer(&b.ctx, top);
            b.ctx.rip = reinterpret_cast<std::uint64_t>(&BareFiberMain);
        }
        return f;
    }()};
    return set.fibers;
}

void BareRound(std::vector<BareFiber>& fibers) {
    for (BareFiber& b : fibers) BareResume(b);
}

std::vector<std::unique_ptr<Sleeper>>& Strats() {
    static std::vector<std::unique_ptr<Sleeper>> strats = [] {
        std::vector<std::unique_ptr<Sleeper>> s;
        for (int i = 0; i < kStrats; ++i) s.push_back(std::make_unique<Sleeper>());
        return s;
    }();
    return strats;
}

void StratRound(std::vector<std::unique_ptr<Sleeper>>& strats) {
    for (auto& s : strats) s->RunBehaviour();
}

// Processor time of this thread (the switches all run on it): on a shared
// machine the wall clock also counts other programs' turns.
double ThreadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

template <class F> double Seconds(F f, int rounds) {
    const double t0 = ThreadSeconds();
    for (int i = 0; i < rounds; ++i) f();
    return ThreadSeconds() - t0;
}

// ---- the scheduler's cost per strat as the number of strats grows: a flat
// curve means a switch costs the same however many stacks there are. The
// counter ns_per_strat is one Sleep/resume round trip; ratio_to_100 divides
// it by the same cost of a round over only the first 100 of them. It runs
// first: up to 4,000 stacks of the pool's 4,096. ----
void BM_SchedulerPerStrat(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    std::vector<std::unique_ptr<Sleeper>> strats;
    for (int i = 0; i < n; ++i) strats.push_back(std::make_unique<Sleeper>());
    StratRound(strats);
    double ours = 0, small = 0;
    for (auto _ : state) {
        ours += Seconds([&] { StratRound(strats); }, 4) / (4.0 * n);
        // The peer: the first 100 of the same strats, alone.
        small += Seconds([&] {
                     for (int i = 0; i < 100; ++i) strats[static_cast<size_t>(i)]->RunBehaviour();
                 }, 40) / 4000.0;
    }
    state.counters["ns_per_strat"] = 1e9 * ours / static_cast<double>(state.iterations());
    state.counters["ratio_to_100"] = ours / small;
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_SchedulerPerStrat)->Arg(100)->Arg(500)->Arg(1000)->Arg(2000)->Arg(3000)->Arg(4000)->Iterations(100);

void BM_SleepResume1000Strats(benchmark::State& state) {
    auto& strats = Strats();
    for (auto _ : state) StratRound(strats);
    state.SetItemsProcessed(state.iterations() * kStrats);
}
BENCHMARK(BM_SleepResume1000Strats);

void BM_BareSwitch1000(benchmark::State& state) {
    auto& fibers = BareFibers();
    for (auto _ : state) BareRound(fibers);
    state.SetItemsProcessed(state.iterations() * kStrats);
}
BENCHMARK(BM_BareSwitch1000);

// Both on the same rounds, alternated; the counter is strats / bare.
void BM_SleepResumeVsBareRatio(benchmark::State& state) {
    auto& strats = Strats();
    auto& fibers = BareFibers();
    double ours = 0, bare = 0;
    for (auto _ : state) {
        ours += Seconds([&] { StratRound(strats); }, 20);
        bare += Seconds([&] { BareRound(fibers); }, 20);
    }
    state.counters["ratio"] = ours / bare;
}
BENCHMARK(BM_SleepResumeVsBareRatio)->Iterations(200);

// ---- messages: post 50 with a two-word supplement, read them all back ----
void PostAndReadOurs(Entity& e, packet* supp) {
    for (int i = 0; i < 50; ++i) e.PostMessage(1, 0x10004, {1, 2, 3}, i, supp);
    int sum = 0;
    while (e.GetNextMessage()) {
        int v = 0;
        e.ReadMessageID(v);
        if (e.ReadMessageSupplement(nullptr)) e.ReadSupplementINT(v);
        sum += v;
    }
    benchmark::DoNotOptimize(sum);
}

void PostAndReadPeer(std::deque<std::vector<int>>& q, const int* supp) {
    for (int i = 0; i < 50; ++i) {
        std::vector<int> block{0x10004, i, 1, 2, 3, 1};
        block.insert(block.end(), supp + 1, supp + 1 + supp[0]);
        q.push_back(std::move(block));
    }
    int sum = 0;
    while (!q.empty()) {
        std::vector<int> b = std::move(q.front());
        q.pop_front();
        sum += b[1] + b[6];
    }
    benchmark::DoNotOptimize(sum);
}

int kSupp[] = {2, 7, 8};

void BM_MessagePostRead50(benchmark::State& state) {
    Entity e;
    for (auto _ : state) PostAndReadOurs(e, kSupp);
    state.SetItemsProcessed(state.iterations() * 50);
}
BENCHMARK(BM_MessagePostRead50);

void BM_DequePostRead50(benchmark::State& state) {
    std::deque<std::vector<int>> q;
    for (auto _ : state) PostAndReadPeer(q, kSupp);
    state.SetItemsProcessed(state.iterations() * 50);
}
BENCHMARK(BM_DequePostRead50);

void BM_MessageVsDequeRatio(benchmark::State& state) {
    Entity e;
    std::deque<std::vector<int>> q;
    double ours = 0, peer = 0;
    for (auto _ : state) {
        ours += Seconds([&] { PostAndReadOurs(e, kSupp); }, 50);
        peer += Seconds([&] { PostAndReadPeer(q, kSupp); }, 50);
    }
    state.counters["ratio"] = ours / peer;
}
BENCHMARK(BM_MessageVsDequeRatio)->Iterations(200);

} // namespace

BENCHMARK_MAIN();
