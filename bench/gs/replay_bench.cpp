// The committed GS recordings replayed frame by frame: the fast paths on 1,
// 2, 4 and 8 threads beside the plain per-pixel path (the rasteriser as first
// written) and beside memcpy of the bytes the frame's pixels touch (the
// memory-bandwidth limit). Every side is checked to leave the plain path's
// video memory before timing; reports milliseconds a frame, by the wall
// clock (`frame_ms`) and in processor time of every thread of the process
// (`frame_cpu_ms`: the band workers' included, so thread counts compare the
// same work), for the ratios ours / plain and ours / memcpy.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "platform/hw/Gs.h"
#include "platform/hw/GsRecord.h"

namespace {

namespace gs = platform::hw::gs;
using Clock = std::chrono::steady_clock;

struct Recording {
    const char* file;
    unsigned long long lastHash;
};
const std::vector<Recording> kRecordings = {
#include "tests/platform/data/gs_recordings.inc"
};

struct Loaded {
    std::vector<std::uint8_t> body;
    std::vector<std::uint64_t> plainHashes;
    std::uint64_t pixels = 0; // written over the whole recording
    int frames = 0;
};

// Replays once and returns the per-frame hashes, the pixels and the drawing
// time (wall clock, and processor time of every thread of the process).
std::vector<std::uint64_t> Run(const Loaded& l, bool hash, std::uint64_t* pixels, std::uint64_t* ns,
                               std::uint64_t* cpuNs = nullptr) {
    std::vector<std::uint64_t> hashes;
    std::string error;
    gs::Replay(l.body.data(), l.body.size(), [&](const gs::ReplayedFrame& f) {
        hashes.push_back(f.vramHash);
        if (pixels) *pixels += f.stats.plainPixels + f.stats.spanPixels + f.stats.blockPixels;
        if (ns) *ns += f.wallNs;
        if (cpuNs) *cpuNs += f.cpuNs;
    }, error, hash);
    return hashes;
}

Loaded& Get(int i) {
    static std::vector<Loaded> all(kRecordings.size());
    Loaded& l = all[std::size_t(i)];
    if (l.body.empty()) {
        std::string error;
        gs::LoadRecording(std::string(BRONDELS_SOURCE_DIR) + "/tests/platform/data/" + kRecordings[i].file, l.body, error);
        gs::UsePlainPaths(true);
        gs::SetThreads(1);
        l.plainHashes = Run(l, true, &l.pixels, nullptr);
        gs::UsePlainPaths(false);
        l.frames = static_cast<int>(l.plainHashes.size());
    }
    return l;
}

// Arguments: the recording, the threads (0: the plain path on one thread).
void BM_Replay(benchmark::State& state) {
    const int rec = static_cast<int>(state.range(0)), threads = static_cast<int>(state.range(1));
    Loaded& l = Get(rec);
    state.SetLabel(kRecordings[rec].file);
    if (l.frames == 0) {
        state.SkipWithError("the recording does not replay");
        return;
    }
    gs::UsePlainPaths(threads == 0);
    gs::SetThreads(threads == 0 ? 1 : threads);
    const bool same = Run(l, true, nullptr, nullptr) == l.plainHashes;
    std::uint64_t ns = 0, cpuNs = 0;
    for (auto _ : state) Run(l, false, nullptr, &ns, &cpuNs);
    gs::UsePlainPaths(false);
    gs::SetThreads(1);
    const double frames = double(state.iterations()) * l.frames;
    state.counters["same_vram"] = same ? 1 : 0;
    state.counters["frame_ms"] = double(ns) / 1e6 / frames;
    state.counters["frame_cpu_ms"] = double(cpuNs) / 1e6 / frames;
    state.counters["pixels"] = double(l.pixels) / l.frames;
}

// memcpy of the frame buffer bytes every pixel of the recording writes (two
// a pixel: the post-effect's 16-bit buffers), time per frame.
void BM_ReplayMemcpyLimit(benchmark::State& state) {
    const int rec = static_cast<int>(state.range(0));
    Loaded& l = Get(rec);
    state.SetLabel(kRecordings[rec].file);
    const std::size_t bytes = std::max<std::size_t>(1, std::size_t(l.pixels / std::max(1, l.frames)) * 2);
    std::vector<std::uint8_t> a(bytes, 1), b(bytes, 0);
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), bytes);
        benchmark::DoNotOptimize(b.data());
        benchmark::ClobberMemory();
    }
    state.counters["same_bytes"] = a == b ? 1 : 0;
}

void Args(benchmark::internal::Benchmark* b) {
    for (int r = 0; r < static_cast<int>(kRecordings.size()); ++r)
        for (int t : {0, 1, 2, 4, 8}) b->Args({r, t});
}
void RecArgs(benchmark::internal::Benchmark* b) {
    for (int r = 0; r < static_cast<int>(kRecordings.size()); ++r) b->Args({r});
}

} // namespace

BENCHMARK(BM_Replay)->Apply(Args)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReplayMemcpyLimit)->Apply(RecArgs)->Unit(benchmark::kMillisecond);
