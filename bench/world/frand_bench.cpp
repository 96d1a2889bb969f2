// The world's R250 generator beside GSL's R250, 10^7 draws each. The
// counter "ratio" is our time over GSL's (at most 1.0 expected).
#include <benchmark/benchmark.h>
#include <gsl/gsl_rng.h>

#include <chrono>

#include "world/WorldGroups.h"

namespace {

// Each benchmark iteration times one full run of our generator, then one of GSL's, and the summed
// seconds become per-iteration means and a ratio.
constexpr int kDraws = 10'000'000;

double TimeOurs() {
    // Resetting before the clock starts keeps its cost out of the timing and begins every run from
    // the same state.
    WorldRandom::Reset();
    auto t0 = std::chrono::steady_clock::now();
    float sum = 0.0f;
    for (int i = 0; i < kDraws; ++i) sum += frand();
    // Without this use of the sum, the optimiser could drop the loop being timed.
    benchmark::DoNotOptimize(sum);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double TimeGsl(gsl_rng* r) {
    auto t0 = std::chrono::steady_clock::now();
    double sum = 0.0;
    for (int i = 0; i < kDraws; ++i) sum += gsl_rng_uniform(r);
    benchmark::DoNotOptimize(sum);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_FrandBesideGslR250(benchmark::State& state) {
    gsl_rng* r = gsl_rng_alloc(gsl_rng_r250);
    // Seeded once, so GSL's sequence runs on from one iteration to the next.
    gsl_rng_set(r, 1);
    double ours = 0.0, peer = 0.0;
    for (auto _ : state) {
        ours += TimeOurs();
        peer += TimeGsl(r);
    }
    gsl_rng_free(r);
    state.counters["ours_s"] = ours / static_cast<double>(state.iterations());
    state.counters["gsl_s"] = peer / static_cast<double>(state.iterations());
    // The iteration count cancels, so totals serve here; a zero peer time gives 0 rather than a
    // division by zero.
    state.counters["ratio"] = peer > 0.0 ? ours / peer : 0.0;
}
BENCHMARK(BM_FrandBesideGslR250)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

BENCHMARK_MAIN();
