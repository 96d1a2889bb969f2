// The fixed-block heap and the small-object allocator against the C library's
// malloc/free on the same level-like churn. The small-object allocator runs
// on the game's own page pool (Ps2AlignedAllocator: 128 pages times the host
// scale, 1 MB), so the churn is one that fits it: about 300 live objects of
// 16 to 1,008 bytes (multiples of 16), 100,000 operations per run. The ratio
// counters are our time divided by malloc's (below 1 means faster).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <vector>

#include "core/Heap.h"
#include "core/Ps2AlignedAllocator.h"
#include "core/SmallAlloc.h"

namespace {

constexpr int kSlots = 600; // a slot is taken or freed at random: ~300 live
constexpr int kOperations = 100000;

struct Op {
    int slot;
    unsigned int size;
};

const std::vector<Op>& Churn() {
    static const std::vector<Op> ops = [] {
        std::mt19937 rng(2026);
        std::vector<Op> list;
        list.reserve(kOperations);
        for (int i = 0; i < kOperations; ++i)
            list.push_back({static_cast<int>(rng() % kSlots), 16u * (1 + static_cast<unsigned int>(rng() % 63))});
        return list;
    }();
    return ops;
}

struct MallocSide {
    void* Alloc(unsigned int size) { return std::malloc(size); }
    void Free(unsigned int, void* p) { std::free(p); }
};

struct CHeapSide {
    CHeap heap{8u << 20};
    void* Alloc(unsigned int size) { return heap.Allocate(size); }
    void Free(unsigned int, void* p) { heap.Free(p); }
};

// The game's page pool (a second one, built as the game builds its own):
// when it runs out it halts the program, as in the game.
struct SmallSide {
    Ps2AlignedAllocator pages;
    TavrenMemMgt::PageSmallAlloc alloc{&pages, 4};
    SmallSide() { pages.Initialise(); }
    void* Alloc(unsigned int size) { return alloc.Alloc(size); }
    void Free(unsigned int size, void* p) { alloc.FreeAlloc(size, p); }
};

// One run of the churn; false when an allocation failed.
template <class Side> bool RunChurn(Side& side) {
    void* live[kSlots] = {};
    unsigned int sizes[kSlots] = {};
    bool ok = true;
    for (const Op& op : Churn()) {
        void*& slot = live[op.slot];
        if (slot) {
            side.Free(sizes[op.slot], slot);
            slot = nullptr;
            continue;
        }
        slot = side.Alloc(op.size);
        if (!slot) {
            ok = false;
            continue;
        }
        sizes[op.slot] = op.size;
        static_cast<char*>(slot)[0] = 1;
        benchmark::DoNotOptimize(slot);
    }
    for (int i = 0; i < kSlots; ++i)
        if (live[i]) side.Free(sizes[i], live[i]);
    return ok;
}

template <class Side> void BM_Churn(benchmark::State& state) {
    Side side;
    for (auto _ : state)
        if (!RunChurn(side)) state.SkipWithError("allocation failed");
    state.SetItemsProcessed(state.iterations() * kOperations);
}
BENCHMARK_TEMPLATE(BM_Churn, MallocSide)->Name("Churn/malloc");
BENCHMARK_TEMPLATE(BM_Churn, CHeapSide)->Name("Churn/CHeap");
BENCHMARK_TEMPLATE(BM_Churn, SmallSide)->Name("Churn/PageSmallAlloc");

template <class Side> double TimedRun(Side& side) {
    auto start = std::chrono::steady_clock::now();
    RunChurn(side);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The three side by side, interleaved, on the same sequence.
void BM_Ratios(benchmark::State& state) {
    MallocSide malloc;
    CHeapSide heap;
    SmallSide small;
    double tMalloc = 0, tHeap = 0, tSmall = 0;
    for (auto _ : state) {
        tMalloc += TimedRun(malloc);
        tHeap += TimedRun(heap);
        tSmall += TimedRun(small);
    }
    state.counters["pages_in_use_after"] = small.pages.GetPagesInUse();
    state.counters["CHeap/malloc"] = tHeap / tMalloc;
    state.counters["PageSmallAlloc/malloc"] = tSmall / tMalloc;
}
BENCHMARK(BM_Ratios)->Name("Churn/ratios")->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
