// The game's main loop headless on the scalable level "9-01" at 1, 4, 16 and
// 64 rooms: the brondels program runs "-map 9-01" frames flat out with no
// window, from a demo folder mkdemo writes for that room count. The figure is
// processor time per frame (the program's user and system time, all its
// threads) over a stretch of frames after the level has started, and its
// growth against one room: the measure later work on the frame is held to.
// There is no peer: this is our own frame's cost.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr long kWarmFrames = 60;     // start-up and the level's load
constexpr long kMeasuredFrames = 240; // the stretch measured after them

// The demo folder for n rooms, written once by mkdemo.
std::string DemoFor(int n) {
    const std::string dir = std::string(BRONDELS_BENCH_TMP) + "/frame_demo_" + std::to_string(n);
    if (!std::filesystem::exists(dir + "/.done")) {
        const std::string cmd = std::string(BRONDELS_TOOLS_DIR) + "/mkdemo " + dir + " --rooms " + std::to_string(n);
        if (std::system(cmd.c_str()) != 0) return "";
        std::FILE* f = std::fopen((dir + "/.done").c_str(), "w");
        if (f) std::fclose(f);
    }
    return dir;
}

// Runs the program for the frames; its processor seconds, or -1 when it did
// not end with exit code 0.
double RunFrames(const std::string& demo, long frames) {
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        std::freopen("/dev/null", "w", stdout);
        std::freopen("/dev/null", "w", stderr);
        setenv("BRONDELS_DISC", (demo + "/disc").c_str(), 1);
        setenv("BRONDELS_HOST", (demo + "/host").c_str(), 1);
        setenv("BRONDELS_FRAMES", std::to_string(frames).c_str(), 1);
        setenv("BRONDELS_PACE", "off", 1);
        unsetenv("BRONDELS_WINDOW");
        unsetenv("BRONDELS_TRACE");
        const std::string program = std::string(BRONDELS_PROGRAM_DIR) + "/brondels";
        execl(program.c_str(), program.c_str(), "-map", "9-01", static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

std::map<int, double>& PerFrame() {
    static std::map<int, double> seconds;
    return seconds;
}

void BM_FrameOnScalableLevel(benchmark::State& state) {
    const int rooms = static_cast<int>(state.range(0));
    const std::string demo = DemoFor(rooms);
    if (demo.empty()) {
        state.SkipWithError("mkdemo failed");
        return;
    }
    std::vector<double> runs;
    for (auto _ : state) {
        // The difference of a short and a long run leaves out start-up and
        // loading: what remains is kMeasuredFrames frames of the level.
        const double warm = RunFrames(demo, kWarmFrames);
        const double full = RunFrames(demo, kWarmFrames + kMeasuredFrames);
        if (warm < 0 || full < 0) {
            state.SkipWithError("brondels -map 9-01 did not run its frames");
            return;
        }
        runs.push_back((full - warm) / static_cast<double>(kMeasuredFrames));
        state.SetIterationTime(runs.back());
    }
    // The median run.
    std::sort(runs.begin(), runs.end());
    const double perFrame = runs[runs.size() / 2];
    PerFrame()[rooms] = perFrame;
    state.counters["rooms"] = rooms;
    state.counters["cpu_ms_per_frame"] = perFrame * 1e3;
    auto one = PerFrame().find(1);
    if (one != PerFrame().end() && one->second > 0) state.counters["growth_vs_1_room"] = perFrame / one->second;
}
BENCHMARK(BM_FrameOnScalableLevel)->Arg(1)->Arg(4)->Arg(16)->Arg(64)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
