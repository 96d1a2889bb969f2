// The game's main loop headless on the scalable level "9-01" at 1, 4, 16 and
// 64 rooms: the brondels program runs "-map 9-01" frames flat out with no
// window, from a demo folder mkdemo writes for that room count, with the level
// drawn (its rooms from the player stand-in's eye, the light buffer and the
// post-effect). The figure is processor time per frame (the program's user
// and system time, all its threads) over a stretch of frames after the level
// has started and drawn for a second, read from inside one run (/proc, at
// the frames the `gs` trace names), and its growth against one and four
// rooms: the measure later work on the frame is held to. BM_MissionFrame
// takes the same figure over a mission's steady frames (3-01 in play, 8-01's
// grenade and effects scenes, 0-30, 41-01 split four ways).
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
#include <iterator>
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

// One run of the program: the demo folder, the level, its players and game
// type (0: unset), the frames whose stretch is measured (after `first` up to
// and including `last`), and for the mission scenes a pad script, a card
// written by mkcard, the drawing threads (0: unset, the program chooses)
// and arguments after the level's.
struct RunSpec {
    std::string demo;
    const char* level = "9-01";
    int players = 0, gameType = 0;
    long first = kWarmFrames, last = kWarmFrames + kMeasuredFrames;
    std::string pads;        // a pad script (players above write their own)
    std::string card;        // mkcard's arguments after the folder
    int gsThreads = 0;
    std::vector<std::string> args;
};

// Runs the program through the measured stretch with the `gs` trace on and
// reads, from inside that one run, its processor time and the wall clock
// when the trace shows frame `first` and when it shows the stretch's last
// frame.
Stretch RunFrames(const RunSpec& run) {
    Stretch out;
    const std::string& demo = run.demo;
    // A fresh card folder for a mission scene, with its card where it has one.
    const std::string cards = demo + (run.card.empty() && run.pads.empty() ? "/cards" : "/cards_scene");
    if (!run.card.empty() || !run.pads.empty()) {
        std::filesystem::remove_all(cards);
        std::filesystem::create_directories(cards);
        if (!run.card.empty() &&
            std::system((std::string(BRONDELS_TOOLS_DIR) + "/mkcard " + cards + " " + run.card + " > /dev/null").c_str()) != 0)
            return out;
    }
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
        setenv("BRONDELS_FRAMES", std::to_string(run.last + 1).c_str(), 1);
        setenv("BRONDELS_PACE", "off", 1);
        setenv("BRONDELS_TRACE", "gs", 1);
        setenv("BRONDELS_CARDS", cards.c_str(), 1);
        unsetenv("BRONDELS_WINDOW");
        if (run.gsThreads > 0) setenv("BRONDELS_GS_THREADS", std::to_string(run.gsThreads).c_str(), 1);
        if (run.gameType > 0) setenv("BRONDELS_GAMETYPE", std::to_string(run.gameType).c_str(), 1);
        if (!run.pads.empty()) setenv("BRONDELS_PADS", run.pads.c_str(), 1);
        const int players = run.players;
        if (players > 0 && !run.pads.empty()) {
            setenv("BRONDELS_PLAYERS", std::to_string(players).c_str(), 1);
        } else if (players > 0) {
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
        std::vector<const char*> argv = {program.c_str(), "-map", run.level};
        for (const std::string& a : run.args) argv.push_back(a.c_str());
        argv.push_back(nullptr);
        execv(program.c_str(), const_cast<char* const*>(argv.data()));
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
        if (frame == run.first) {
            cpu0 = ProcessSeconds(child);
            wall0 = std::chrono::steady_clock::now();
        } else if (frame > run.first && frame <= run.last) {
            pixels += px;
            if (frame == run.last) {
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
    out.pixels = static_cast<double>(pixels) / static_cast<double>(run.last - run.first);
    return out;
}

Stretch RunFrames(const std::string& demo, const char* level = "9-01", int players = 0, int gameType = 0) {
    RunSpec run;
    run.demo = demo;
    run.level = level;
    run.players = players;
    run.gameType = gameType;
    return RunFrames(run);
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

// A mission's steady frame: 3-01 in play, 8-01's grenade scene (the throw,
// the blast and its effects, the look up at the fittings and down again)
// and effects scene (the shots at the range's panels' sparks, the walk to
// the office, the burst at the guard), the particle test level 0-30 (its
// smoke, sparks and gas) and 41-01 split four ways (four players in the
// match). The figure is the whole frame's processor time over frames 300 to
// 600 (the grenade scene 660 to 960), read from inside one run, on one
// drawing thread (argument 1) and with the drawing threads the program
// chooses (argument 0), and the wall time: no peer, our own frame's cost
// (the targets: 10 ms of processor time on one drawing thread,
// 16.7 ms of wall time on two cores).
struct MissionScene {
    const char* name;
    const char* level;
    long first, last;
    const char* pads; // under the sources
    const char* card; // mkcard's arguments, or ""
    int players;
    bool invulnerable;
};
constexpr MissionScene kMissionScenes[] = {
    {"3-01 in play", "3-01", 300, 600, "", "", 0, false},
    {"8-01 grenade", "8-01", 660, 960, "tests/GameEntities/golden/blasts_801.pads", "grenade=0", 0, true},
    {"8-01 effects", "8-01", 300, 600, "tests/GameEntities/golden/effects_801.pads", "", 0, true},
    {"0-30 particles", "0-30", 300, 600, "", "", 0, false},
    {"41-01 four players", "41-01", 300, 600, "tests/game/player/golden/four_4001.pads", "", 4, false},
};

void BM_MissionFrame(benchmark::State& state) {
    const MissionScene& scene = kMissionScenes[state.range(0)];
    const int threads = static_cast<int>(state.range(1));
    const std::string demo = DemoFor(1);
    if (demo.empty()) {
        state.SkipWithError("mkdemo failed");
        return;
    }
    RunSpec run;
    run.demo = demo;
    run.level = scene.level;
    run.first = scene.first;
    run.last = scene.last;
    run.players = scene.players;
    run.gsThreads = threads;
    if (*scene.pads) run.pads = std::string(BRONDELS_SOURCE_DIR) + "/" + scene.pads;
    run.card = scene.card;
    if (scene.invulnerable) run.args = {"-worldvariable", "PlayerInvulnerable=1"};
    std::vector<double> runs, walls;
    double pixels = 0;
    const double frames = static_cast<double>(scene.last - scene.first);
    for (auto _ : state) {
        const Stretch s = RunFrames(run);
        if (s.cpuSeconds < 0) {
            state.SkipWithError("the scene did not run its frames");
            return;
        }
        runs.push_back(s.cpuSeconds / frames);
        walls.push_back(s.wallSeconds / frames);
        pixels = s.pixels;
        state.SetIterationTime(runs.back());
    }
    std::sort(runs.begin(), runs.end());
    std::sort(walls.begin(), walls.end());
    state.SetLabel(std::string(scene.name) + (threads ? ", one drawing thread" : ", drawing threads chosen"));
    state.counters["cpu_ms_per_frame"] = runs[runs.size() / 2] * 1e3;
    state.counters["wall_ms_per_frame"] = walls[walls.size() / 2] * 1e3;
    state.counters["gs_pixels_per_frame"] = pixels;
}
void MissionArgs(benchmark::internal::Benchmark* b) {
    for (int scene = 0; scene < static_cast<int>(std::size(kMissionScenes)); ++scene)
        for (const int threads : {1, 0}) b->Args({scene, threads});
}
BENCHMARK(BM_MissionFrame)->Apply(MissionArgs)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
