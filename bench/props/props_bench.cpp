// A scatter volley's impact bursts: 20 impacts on concrete, each spawning
// three polynomial bursts (sparks, dust, chips) as the bullets do; the 60
// bursts are built by their entities and run through the particle runtime
// to their end. Ours only: no library builds an entity's effect the same
// way, and the per-particle work has its peer in the effects benchmark.
// Reported against the 60 Hz frame's budget (16.7 ms).
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "GameEntities/HEADERS/ParticleSystems.h"
#include "Vorn/VornInternal.h"
#include "effects/ParticleSystem.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kFrameBudgetMs = 1000.0 / 60.0;
constexpr float kStep = 1.0f / 60.0f;

// One impact's three bursts, as the bullet's impact writes them: sparks
// (additive, fast, short), dust (smoke, slow) and chips (falling).
void Impact(int n, std::vector<std::unique_ptr<PolynomialParticleSystem>>& out) {
    for (int kind = 0; kind < 3; ++kind) {
        auto p = std::make_unique<PolynomialParticleSystem>();
        p->matrix = MathLib::Matrix::_identity;
        p->matrix.row[3] = MathLib::Vec4f{float(n % 5) * 40.0f, 100.0f, float(n / 5) * 40.0f, 1.0f};
        p->NumParticles = kind == 0 ? 4 : kind == 1 ? 10 : 6;
        p->FixedLifeSpan = 1;
        p->LifeSpan = kind == 0 ? 0.3f : kind == 1 ? 1.5f : 0.8f;
        p->SpreadTimeScale = 1.0f;
        p->SpreadTimeCoefficientOne = MathLib::Vec3f{100, 100, 100};
        p->ForceTimeCoefficientOne = MathLib::Vec3f{0, 200, 0};
        p->ForceTimeCoefficientTwo = MathLib::Vec3f{0, -200, 0};
        p->ColourTimeCoefficientZero = MathLib::Vec3f{1, 1, 0.5f};
        p->AlphaTimeCoefficientZero = 1.0f;
        p->AlphaTimeCoefficientOne = -1.0f;
        p->SizeTimeCoefficientZero = kind == 1 ? 20.0f : 4.0f;
        p->BlendTypeA = 4;
        p->BlendTypeB = kind == 0 ? 0 : 6;
        p->ENTITYLoadModel(kind == 1 ? "Particles\\particle_smoke_1.tga" : "Particles\\particle_1.tga", nullptr);
        out.push_back(std::move(p));
    }
}

void BM_ImpactBursts(benchmark::State& state) {
    // The renderers need the renderer's primitive renderers to start.
    Vorn::IVorn* savedVorn = Vorn::theVornEngine;
    Vorn::theVornEngine = &Vorn::theVornInternal;
    double busiestBuildMs = 0.0, volleyMs = 0.0;
    int frames = 0, built = 0;
    for (auto _ : state) {
        std::vector<std::unique_ptr<PolynomialParticleSystem>> bursts;
        busiestBuildMs = 0.0;
        const auto start = Clock::now();
        // The volley lands over four frames, five impacts a frame.
        float t = 0.0f;
        frames = 0;
        for (bool live = true; live; ++frames, t += kStep) {
            if (frames < 4) {
                const auto b0 = Clock::now();
                for (int i = 0; i < 5; ++i) Impact(frames * 5 + i, bursts);
                const double ms = std::chrono::duration<double, std::milli>(Clock::now() - b0).count();
                if (ms > busiestBuildMs) busiestBuildMs = ms;
            }
            live = frames < 4;
            for (auto& p : bursts)
                if (p->system && !p->system->IsFinished()) {
                    p->system->Update(t);
                    live = true;
                }
        }
        volleyMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        built = 0;
        for (auto& p : bursts) built += p->system != nullptr;
    }
    Vorn::theVornEngine = savedVorn;
    state.counters["bursts_built"] = built;
    state.counters["frames"] = frames;
    state.counters["busiest_build_ms"] = busiestBuildMs;
    state.counters["busiest_build_of_budget"] = busiestBuildMs / kFrameBudgetMs;
    state.counters["volley_ms"] = volleyMs;
    state.counters["volley_ms_per_frame_of_budget"] = volleyMs / frames / kFrameBudgetMs;
}
BENCHMARK(BM_ImpactBursts)->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
