// The committed GS recordings replayed frame by frame: the fast paths on 1,
// 2, 4 and 8 threads beside the plain per-pixel path (the rasteriser as first
// written) and beside memcpy of the bytes the frame's pixels touch (the
// memory-bandwidth limit). Every side is checked to leave the plain path's
// video memory before timing; reports milliseconds a frame, by the wall
// clock (`frame_ms`) and in processor time of every thread of the process
// (`frame_cpu_ms`: the band workers' included, so thread counts compare the
// same work), and the drawing time of every band added up (`draw_ms`: what
// the threads spent inside the rasteriser, without waits and hand-out, from
// a replay of its own: timing each primitive costs two clock reads, which
// the other two leave out), for the ratios ours / plain and ours / memcpy.
//
// Beside the committed recordings, two steady level frames: level 1-03's
// frame 180 (about 2.6 s of level time after the level starts at frame 24:
// the rooms, the NPCs, the light buffer's full-screen multiply and the
// post-effect) and level 1-01's frame 200 (the frame the level-frame
// figures are taken on: some 55,000 primitives, the colour blend's four
// passes of 8 x 2 and 16 x 2 sprites page by page), and five mission
// frames (recordings 5-9: 3-01 in play, 8-01's grenade and effects scenes,
// 0-30, 41-01 split four ways), recorded when the benchmark starts by
// running the brondels program with BRONDELS_GSDUMP (their video-memory
// images make them too large to keep in the sources).
//
// BM_ReplaySteady replays each frame's records kSteadyPasses times in a row
// over the memory the last pass left (as a game draws frame after frame)
// and times the passes after the first: every band then starts with the
// rows it drew last in its own core's cache, where the first pass after
// the recorded state is restored (on the calling thread) starts with every
// row in that thread's cache. Its video memory after every pass is checked
// equal to the plain path's replayed the same way. Each round replays on
// one thread and on N in turn (alternated, so a change in the machine's
// load falls on both): `vs_one_thread` is ours on N threads ÷ ours on one
// by the wall clock, `cpu_vs_one_thread` the same in processor time.
#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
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
// The level frames recorded at run time (their hashes are not fixed: the
// plain path's replay is the reference): file, level, frame; for the
// mission frames the scene's pad script (under the sources), mkcard's
// arguments for its card, its players and whether the player is
// invulnerable.
struct LevelFrame {
    const char* file;
    const char* map;
    int frame;
    const char* pads = "";
    const char* card = "";
    int players = 0;
    bool invulnerable = false;
};
constexpr LevelFrame kLevelFrames[] = {
    {"level_frame_1_03_180.gsrec", "1-03", 180},
    {"level_frame_1_01_200.gsrec", "1-01", 200},
    // A mission's steady frames: 3-01 in play, 8-01's grenade scene after
    // the blast and its effects scene (the player walking to the office),
    // the particle test level 0-30, 41-01 split four ways.
    {"mission_frame_3_01_450.gsrec", "3-01", 450},
    {"mission_frame_8_01_grenade_740.gsrec", "8-01", 740, "tests/GameEntities/golden/blasts_801.pads", "grenade=0", 0,
     true},
    {"mission_frame_8_01_effects_450.gsrec", "8-01", 450, "tests/GameEntities/golden/effects_801.pads", "", 0, true},
    {"mission_frame_0_30_450.gsrec", "0-30", 450},
    {"mission_frame_41_01_four_450.gsrec", "41-01", 450, "tests/game/player/golden/four_4001.pads", "", 4},
};
const std::vector<Recording> kRecordings = {
#include "tests/platform/data/gs_recordings.inc"
    {kLevelFrames[0].file, 0}, {kLevelFrames[1].file, 0}, {kLevelFrames[2].file, 0}, {kLevelFrames[3].file, 0},
    {kLevelFrames[4].file, 0}, {kLevelFrames[5].file, 0}, {kLevelFrames[6].file, 0},
};

const LevelFrame* LevelFrameOf(const char* file) {
    for (const LevelFrame& f : kLevelFrames)
        if (std::strcmp(f.file, file) == 0) return &f;
    return nullptr;
}

// Records a level frame into the benchmarks' folder (once); its path, or ""
// when the run failed.
std::string RecordLevelFrame(const LevelFrame& lf) {
    const std::string dir = std::string(BRONDELS_BENCH_TMP);
    const std::string path = dir + "/" + lf.file;
    if (std::filesystem::exists(path)) return path;
    std::filesystem::create_directories(dir);
    // A fresh card folder, with the scene's card where it has one.
    const std::string cards = dir + "/cards_" + lf.file;
    std::filesystem::remove_all(cards);
    std::filesystem::create_directories(cards);
    if (*lf.card &&
        std::system((std::string(BRONDELS_PROGRAM_DIR) + "/tools/mkcard " + cards + " " + lf.card + " > /dev/null").c_str()) != 0)
        return "";
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        std::freopen("/dev/null", "w", stdout);
        std::freopen("/dev/null", "w", stderr);
        setenv("BRONDELS_FRAMES", std::to_string(lf.frame + 1).c_str(), 1);
        setenv("BRONDELS_PACE", "off", 1);
        setenv("BRONDELS_GS_THREADS", "1", 1);
        const std::string frame = std::to_string(lf.frame);
        setenv("BRONDELS_GSDUMP", (path + ":" + frame + "-" + frame).c_str(), 1);
        setenv("BRONDELS_CARDS", cards.c_str(), 1);
        unsetenv("BRONDELS_WINDOW");
        unsetenv("BRONDELS_TRACE");
        unsetenv("BRONDELS_PADS");
        unsetenv("BRONDELS_PLAYERS");
        if (*lf.pads) setenv("BRONDELS_PADS", (std::string(BRONDELS_SOURCE_DIR) + "/" + lf.pads).c_str(), 1);
        if (lf.players) setenv("BRONDELS_PLAYERS", std::to_string(lf.players).c_str(), 1);
        const std::string program = std::string(BRONDELS_PROGRAM_DIR) + "/brondels";
        if (lf.invulnerable)
            execl(program.c_str(), program.c_str(), "-map", lf.map, "-worldvariable", "PlayerInvulnerable=1",
                  static_cast<char*>(nullptr));
        else
            execl(program.c_str(), program.c_str(), "-map", lf.map, static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return "";
    return std::filesystem::exists(path) ? path : "";
}

constexpr int kSteadyPasses = 8;

struct Loaded {
    std::vector<std::uint8_t> body;
    std::vector<std::uint64_t> plainHashes;
    std::vector<std::uint64_t> plainSteadyHashes; // every pass, kSteadyPasses a frame
    std::uint64_t pixels = 0; // written over the whole recording
    int frames = 0;
};

// Replays once and returns the per-frame hashes, the pixels and the drawing
// time (wall clock, and processor time of every thread of the process).
// With passes > 1 each frame is replayed that many times and only the
// passes after the first are timed. The drawing time is measured only where
// `drawNs` asks for it: it reads the clock twice a primitive, which the
// frame and processor times would count.
std::vector<std::uint64_t> Run(const Loaded& l, bool hash, std::uint64_t* pixels, std::uint64_t* ns,
                               std::uint64_t* cpuNs = nullptr, int passes = 1, std::uint64_t* drawNs = nullptr) {
    std::vector<std::uint64_t> hashes;
    std::string error;
    gs::Replay(l.body.data(), l.body.size(), [&](const gs::ReplayedFrame& f) {
        hashes.push_back(f.vramHash);
        if (pixels) *pixels += f.stats.plainPixels + f.stats.spanPixels + f.stats.blockPixels;
        if (passes > 1 && f.pass == 0) return;
        if (ns) *ns += f.wallNs;
        if (cpuNs) *cpuNs += f.cpuNs;
        if (drawNs) *drawNs += f.stats.drawNs;
    }, error, hash, passes, drawNs != nullptr);
    return hashes;
}

Loaded& Get(int i) {
    static std::vector<Loaded> all(kRecordings.size());
    Loaded& l = all[std::size_t(i)];
    if (l.body.empty()) {
        std::string error;
        const LevelFrame* lf = LevelFrameOf(kRecordings[i].file);
        const std::string file = lf ? RecordLevelFrame(*lf)
                                    : std::string(BRONDELS_SOURCE_DIR) + "/tests/platform/data/" + kRecordings[i].file;
        if (file.empty() || !gs::LoadRecording(file, l.body, error)) l.body.clear();
        if (l.body.empty()) return l;
        gs::UsePlainPaths(true);
        gs::SetThreads(1);
        l.plainHashes = Run(l, true, &l.pixels, nullptr);
        l.plainSteadyHashes = Run(l, true, nullptr, nullptr, nullptr, kSteadyPasses);
        gs::UsePlainPaths(false);
        l.frames = static_cast<int>(l.plainHashes.size());
    }
    return l;
}

// The counters of a replay benchmark: times are per timed frame.
void Report(benchmark::State& state, bool same, double frames, std::uint64_t ns, std::uint64_t cpuNs,
            std::uint64_t drawNs) {
    state.counters["same_vram"] = same ? 1 : 0;
    state.counters["frame_ms"] = double(ns) / 1e6 / frames;
    state.counters["frame_cpu_ms"] = double(cpuNs) / 1e6 / frames;
    state.counters["draw_ms"] = double(drawNs) / 1e6 / frames;
}

// The recording a replay benchmark's first argument names, labelled; null
// (the benchmark skipped) when it does not replay.
Loaded* Recording(benchmark::State& state) {
    const int rec = static_cast<int>(state.range(0));
    Loaded& l = Get(rec);
    state.SetLabel(kRecordings[rec].file);
    if (l.frames == 0) {
        state.SkipWithError("the recording does not replay");
        return nullptr;
    }
    return &l;
}

// Arguments: the recording, the threads (0: the plain path on one thread).
void BM_Replay(benchmark::State& state) {
    Loaded* const rl = Recording(state);
    if (!rl) return;
    Loaded& l = *rl;
    const int threads = static_cast<int>(state.range(1));
    gs::UsePlainPaths(threads == 0);
    gs::SetThreads(threads == 0 ? 1 : threads);
    const bool same = Run(l, true, nullptr, nullptr) == l.plainHashes;
    // The drawing time from a replay of its own, outside the timing.
    std::uint64_t ns = 0, cpuNs = 0, drawNs = 0;
    Run(l, false, nullptr, nullptr, nullptr, 1, &drawNs);
    for (auto _ : state) Run(l, false, nullptr, &ns, &cpuNs, 1);
    gs::UsePlainPaths(false);
    gs::SetThreads(1);
    Report(state, same, double(state.iterations()) * l.frames, ns, cpuNs, drawNs * state.iterations());
    state.counters["pixels"] = double(l.pixels) / l.frames;
}

// Arguments: the recording, the threads (the fast paths). Each frame
// replayed kSteadyPasses times in a row; the passes after the first timed,
// on one thread and on the argument's in turn.
void BM_ReplaySteady(benchmark::State& state) {
    Loaded* const rl = Recording(state);
    if (!rl) return;
    Loaded& l = *rl;
    const int threads = static_cast<int>(state.range(1));
    gs::SetThreads(threads);
    const bool same = Run(l, true, nullptr, nullptr, nullptr, kSteadyPasses) == l.plainSteadyHashes;
    std::uint64_t ns = 0, cpuNs = 0, drawNs = 0, oneNs = 0, oneCpuNs = 0;
    Run(l, false, nullptr, nullptr, nullptr, kSteadyPasses, &drawNs);
    for (auto _ : state) {
        gs::SetThreads(1);
        Run(l, false, nullptr, &oneNs, &oneCpuNs, kSteadyPasses);
        gs::SetThreads(threads);
        Run(l, false, nullptr, &ns, &cpuNs, kSteadyPasses);
    }
    gs::SetThreads(1);
    const double frames = double(state.iterations()) * l.frames * (kSteadyPasses - 1);
    Report(state, same, frames, ns, cpuNs, drawNs * state.iterations());
    state.counters["one_thread_ms"] = double(oneNs) / 1e6 / frames;
    state.counters["vs_one_thread"] = oneNs ? double(ns) / double(oneNs) : 0;
    state.counters["cpu_vs_one_thread"] = oneCpuNs ? double(cpuNs) / double(oneCpuNs) : 0;
}

// memcpy of the frame buffer bytes every pixel of the recording writes (two
// a pixel: the post-effect's 16-bit buffers), time per frame.
void BM_ReplayMemcpyLimit(benchmark::State& state) {
    Loaded* const rl = Recording(state);
    if (!rl) return;
    const Loaded& l = *rl;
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
void SteadyArgs(benchmark::internal::Benchmark* b) {
    for (int r = 0; r < static_cast<int>(kRecordings.size()); ++r)
        for (int t : {1, 2, 4, 8}) b->Args({r, t});
}
void RecArgs(benchmark::internal::Benchmark* b) {
    for (int r = 0; r < static_cast<int>(kRecordings.size()); ++r) b->Args({r});
}

} // namespace

BENCHMARK(BM_Replay)->Apply(Args)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReplaySteady)->Apply(SteadyArgs)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReplayMemcpyLimit)->Apply(RecArgs)->Unit(benchmark::kMillisecond);
