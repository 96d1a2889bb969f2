// The game's main loop headless on the scalable level "9-01" at 1, 4, 16 and
// 64 rooms: the brondels program runs "-map 9-01" frames flat out with no
// window, from a demo folder mkdemo writes for that room count, with the level
// drawn (its rooms from the player stand-in's eye, the light buffer and the
// post-effect). The figure is processor time per frame (the program's user
// and system time, all its threads) over a stretch of frames after the level
// has started and drawn for a second, read from inside one run (/proc, at
// the frames the `gs` trace names), and its growth against one and four
// rooms: the measure later work on the frame is held to.
// There is no peer: this is our own frame's cost.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr long kWarmFrames = 90;      // start-up, the level's load (it starts about frame 24) and its first second
constexpr long kMeasuredFrames = 240; // the stretch measured after them

// The demo folder for n rooms (and, beyond 3, that many parked cars on
// 8-01), written once by mkdemo.
std::string DemoFor(int n, int cars = 3) {
    const std::string dir = std::string(BRONDELS_BENCH_TMP) + "/frame_demo_" + std::to_string(n) +
                            (cars > 3 ? "_cars_" + std::to_string(cars) : std::string());
    if (!std::filesystem::exists(dir + "/.done")) {
        const std::string cmd = std::string(BRONDELS_TOOLS_DIR) + "/mkdemo " + dir + " --rooms " + std::to_string(n) +
                                (cars > 3 ? " --cars " + std::to_string(cars) : std::string());
        if (std::system(cmd.c_str()) != 0) return "";
        std::FILE* f = std::fopen((dir + "/.done").c_str(), "w");
        if (f) std::fclose(f);
    }
    return dir;
}

// The processor seconds (user and system, every thread) a running process
// has used, from /proc; -1 when it cannot be read.
double ProcessSeconds(pid_t pid) {
    std::FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
    if (!f) return -1;
    char buf[1024];
    const std::size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    buf[n] = 0;
    // Fields after the command's closing parenthesis: state is field 3,
    // utime 14 and stime 15.
    const char* p = std::strrchr(buf, ')');
    if (!p) return -1;
    unsigned long long utime = 0, stime = 0;
    if (std::sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &utime, &stime) != 2) return -1;
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

struct Stretch {
    double cpuSeconds = -1, wallSeconds = -1;
    double pixels = 0; // GS pixels written a frame over the stretch
};

// Runs the program through the measured stretch with the `gs` trace on and
// reads, from inside that one run, its processor time and the wall clock
// when the trace shows frame kWarmFrames and when it shows the stretch's
// last frame.
Stretch RunFrames(const std::string& demo, const char* level = "9-01", int players = 0, int gameType = 0) {
    Stretch out;
    int fds[2];
    if (pipe(fds) != 0) return out;
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        dup2(fds[1], STDOUT_FILENO);
        close(fds[0]);
        close(fds[1]);
        std::freopen("/dev/null", "w", stderr);
        setenv("BRONDELS_DISC", (demo + "/disc").c_str(), 1);
        setenv("BRONDELS_HOST", (demo + "/host").c_str(), 1);
        setenv("BRONDELS_FRAMES", std::to_string(kWarmFrames + kMeasuredFrames + 1).c_str(), 1);
        setenv("BRONDELS_PACE", "off", 1);
        setenv("BRONDELS_TRACE", "gs", 1);
        setenv("BRONDELS_CARDS", (demo + "/cards").c_str(), 1);
        unsetenv("BRONDELS_WINDOW");
        if (gameType > 0) setenv("BRONDELS_GAMETYPE", std::to_string(gameType).c_str(), 1);
        if (players > 0) {
            setenv("BRONDELS_PLAYERS", std::to_string(players).c_str(), 1);
            // Every player confirms its first equipment page at frame 30, so
            // the level has restarted into the match before the measured
            // stretch.
            const std::string pads = demo + "/equipment" + std::to_string(players) + ".pads";
            if (std::FILE* f = std::fopen(pads.c_str(), "w")) {
                std::fputs("tap 0 on\n", f);
                for (int p = 0; p < players; ++p) std::fprintf(f, "plug %d dualshock2\n", p);
                std::fputs("next 30\n", f);
                for (int p = 0; p < players; ++p) std::fprintf(f, "press %d cross\n", p);
                std::fputs("next 2\n", f);
                for (int p = 0; p < players; ++p) std::fprintf(f, "release %d all\n", p);
                std::fclose(f);
                setenv("BRONDELS_PADS", pads.c_str(), 1);
            }
        }
        const std::string program = std::string(BRONDELS_PROGRAM_DIR) + "/brondels";
        execl(program.c_str(), program.c_str(), "-map", level, static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    std::FILE* in = fdopen(fds[0], "r");
    double cpu0 = -1, cpu1 = -1;
    std::chrono::steady_clock::time_point wall0, wall1;
    unsigned long long pixels = 0;
    char line[512];
    while (in && std::fgets(line, sizeof line, in)) {
        long frame = 0;
        unsigned long long px = 0;
        if (std::sscanf(line, "gs %ld: prims %*u %*[^)]) pixels %llu", &frame, &px) < 1) continue;
        if (frame == kWarmFrames) {
            cpu0 = ProcessSeconds(child);
            wall0 = std::chrono::steady_clock::now();
        } else if (frame > kWarmFrames && frame <= kWarmFrames + kMeasuredFrames) {
            pixels += px;
            if (frame == kWarmFrames + kMeasuredFrames) {
                cpu1 = ProcessSeconds(child);
                wall1 = std::chrono::steady_clock::now();
            }
        }
    }
    if (in) std::fclose(in);
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return out;
    if (cpu0 < 0 || cpu1 < 0) return out;
    out.cpuSeconds = cpu1 - cpu0;
    out.wallSeconds = std::chrono::duration<double>(wall1 - wall0).count();
    out.pixels = static_cast<double>(pixels) / static_cast<double>(kMeasuredFrames);
    return out;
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
    std::vector<double> runs, walls;
    double pixels = 0;
    for (auto _ : state) {
        const Stretch s = RunFrames(demo);
        if (s.cpuSeconds < 0) {
            state.SkipWithError("brondels -map 9-01 did not run its frames");
            return;
        }
        runs.push_back(s.cpuSeconds / static_cast<double>(kMeasuredFrames));
        walls.push_back(s.wallSeconds / static_cast<double>(kMeasuredFrames));
        pixels = s.pixels;
        state.SetIterationTime(runs.back());
    }
    // The median run.
    std::sort(runs.begin(), runs.end());
    std::sort(walls.begin(), walls.end());
    const double perFrame = runs[runs.size() / 2];
    PerFrame()[rooms] = perFrame;
    state.counters["rooms"] = rooms;
    state.counters["cpu_ms_per_frame"] = perFrame * 1e3;
    state.counters["wall_ms_per_frame"] = walls[walls.size() / 2] * 1e3;
    // Pixels the GS wrote a frame: the level is drawn (the loading screen
    // alone writes under a million).
    state.counters["gs_pixels_per_frame"] = pixels;
    auto one = PerFrame().find(1);
    if (one != PerFrame().end() && one->second > 0) state.counters["growth_vs_1_room"] = perFrame / one->second;
    auto four = PerFrame().find(4);
    if (four != PerFrame().end() && four->second > 0) state.counters["growth_vs_4_rooms"] = perFrame / four->second;
}
BENCHMARK(BM_FrameOnScalableLevel)->Arg(1)->Arg(4)->Arg(16)->Arg(64)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// The deathmatch level "40-01" split between 1, 2 and 4 standing players,
// each with its view, camera and body: the views share one screen of
// pixels, so only the geometry and the entities' work repeat. The figure is
// the whole frame's processor time (the GS stand-in's drawing included),
// with each view's share and the growth against one player (the target:
// four players at most 4.4 times one).
std::map<int, double>& PerFrameByPlayers() {
    static std::map<int, double> seconds;
    return seconds;
}

void BM_FrameOnDeathmatchLevel(benchmark::State& state) {
    const int players = static_cast<int>(state.range(0));
    const std::string demo = DemoFor(1);
    if (demo.empty()) {
        state.SkipWithError("mkdemo failed");
        return;
    }
    std::vector<double> runs;
    for (auto _ : state) {
        const Stretch s = RunFrames(demo, "40-01", players);
        if (s.cpuSeconds < 0) {
            state.SkipWithError("brondels -map 40-01 did not run its frames");
            return;
        }
        runs.push_back(s.cpuSeconds / static_cast<double>(kMeasuredFrames));
        state.SetIterationTime(runs.back());
    }
    std::sort(runs.begin(), runs.end());
    const double perFrame = runs[runs.size() / 2];
    PerFrameByPlayers()[players] = perFrame;
    state.counters["players"] = players;
    state.counters["cpu_ms_per_frame"] = perFrame * 1e3;
    state.counters["cpu_ms_per_view"] = perFrame * 1e3 / players;
    auto one = PerFrameByPlayers().find(1);
    if (one != PerFrameByPlayers().end() && one->second > 0) state.counters["growth_vs_1_player"] = perFrame / one->second;
}
BENCHMARK(BM_FrameOnDeathmatchLevel)->Arg(1)->Arg(2)->Arg(4)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// King of the hill (game type 6) on "40-01", whose map holds the hills, with
// four players: the same frames and equipment rule as the deathmatch figure,
// the hill's occupancy test, hold times and markers added to every frame.
void BM_FrameOnHillLevel(benchmark::State& state) {
    const int players = static_cast<int>(state.range(0));
    const std::string demo = DemoFor(1);
    if (demo.empty()) {
        state.SkipWithError("mkdemo failed");
        return;
    }
    std::vector<double> runs;
    for (auto _ : state) {
        const Stretch s = RunFrames(demo, "40-01", players, 6);
        if (s.cpuSeconds < 0) {
            state.SkipWithError("brondels -map 40-01 (king of the hill) did not run its frames");
            return;
        }
        runs.push_back(s.cpuSeconds / static_cast<double>(kMeasuredFrames));
        state.SetIterationTime(runs.back());
    }
    std::sort(runs.begin(), runs.end());
    const double perFrame = runs[runs.size() / 2];
    state.counters["players"] = players;
    state.counters["cpu_ms_per_frame"] = perFrame * 1e3;
    state.counters["cpu_ms_per_view"] = perFrame * 1e3 / players;
}
BENCHMARK(BM_FrameOnHillLevel)->Arg(4)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// The props level "8-01" with its car park of 3 parked cars (the saloon, van
// and truck: 36 parts) against the same level with 20 (241 parts): the
// same frames from the player's start, the same view of the range (the
// further cars stand in the car park, out of it), so the difference is the
// cars' and their parts' own frame work (they rest: a few distance checks a
// frame each). The figure is the frame's processor time and its growth
// against the 3-car level.
std::map<int, double>& PerFrameByCars() {
    static std::map<int, double> seconds;
    return seconds;
}

void BM_FrameOnCarPark(benchmark::State& state) {
    const int cars = static_cast<int>(state.range(0));
    const std::string demo = DemoFor(1, cars);
    if (demo.empty()) {
        state.SkipWithError("mkdemo failed");
        return;
    }
    std::vector<double> runs;
    for (auto _ : state) {
        const Stretch s = RunFrames(demo, "8-01");
        if (s.cpuSeconds < 0) {
            state.SkipWithError("brondels -map 8-01 did not run its frames");
            return;
        }
        runs.push_back(s.cpuSeconds / static_cast<double>(kMeasuredFrames));
        state.SetIterationTime(runs.back());
    }
    std::sort(runs.begin(), runs.end());
    const double perFrame = runs[runs.size() / 2];
    PerFrameByCars()[cars] = perFrame;
    state.counters["cars"] = cars;
    state.counters["cpu_ms_per_frame"] = perFrame * 1e3;
    auto three = PerFrameByCars().find(3);
    if (three != PerFrameByCars().end() && three->second > 0) state.counters["growth_vs_3_cars"] = perFrame / three->second;
}
BENCHMARK(BM_FrameOnCarPark)->Arg(3)->Arg(20)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
