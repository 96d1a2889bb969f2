// Level 8-01 booted for development (`-map 8-01 -worldvariable
// PlayerInvulnerable=1`) with a pad script of the golden folder, on the
// hand-driven clock (1/60 s a frame), in a fresh copy of the test program
// (nothing earlier tests left in this process reaches it). The child writes
// the lines of the channels asked for to standard error, each after the
// frame it came in; it may also take snapshots and write the sound log (a
// scene with the sound log fails on any sound it asked for and the disc
// does not hold) and the sound output. The 8-01 pad scenes (scenery,
// furniture, effects) share it: each keeps its own child test, whose body
// is RunProps801Child.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "core/Main.h"
#include "platform/host/Console.h"
#include "platform/host/Settings.h"
#include "platform/hw/Gs.h"
#include "tests/audio/SoundProbe.h"
#include "tests/common/BootSnapshot.h"
#include "tests/common/FreshCards.h"
#include "tests/common/SceneRun.h"

inline const std::string kProps801Golden = std::string(BRONDELS_SOURCE_DIR) + "/tests/GameEntities/golden/";

#ifdef BRONDELS_SANITIZE
inline constexpr bool kProps801Short = true; // every frame draws the whole screen: slow there
#else
inline constexpr bool kProps801Short = false;
#endif

// One run: the pad script (a file of the golden folder), the frames, the
// channels whose lines come back, the snapshots (frames into a folder) and
// whether the sound log is written (Props801SoundLog names its file).
struct Props801Run {
    std::string pads;
    long long frames = 0;
    std::vector<std::string> channels = {"props"};
    std::string shotsDir;
    std::vector<long long> shots;
    bool soundLog = false;
    bool soundOut = false; // the sound output as a WAV file (Props801SoundOut names it)
    std::string cardsDir;  // the cards folder the boot plays with (empty: a fresh one)
};

inline std::string ReadProps801File(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The sound log of a run on `pads`: in the shared root (the child is a
// fresh process with a temporary folder of its own), one for each pad
// script, as the scenes may run at once.
inline std::string Props801SoundLog(const std::string& pads) {
    return std::string(BRONDELS_TEST_TMP_ROOT) + "/" + pads + ".sound.log";
}

// The sound output of a run on `pads`, beside its sound log.
inline std::string Props801SoundOut(const std::string& pads) {
    return std::string(BRONDELS_TEST_TMP_ROOT) + "/" + pads + ".wav";
}

inline std::vector<std::string> SplitProps801List(const char* text) {
    std::vector<std::string> out;
    std::stringstream in(text ? text : "");
    for (std::string item; std::getline(in, item, ',');)
        if (!item.empty()) out.push_back(item);
    return out;
}

// The child test's body: boots 8-01 with the run its parent put in the
// environment, or skips when the test runs on its own.
inline void RunProps801Child() {
    const char* pads = std::getenv("PROPS_801_CHILD_PADS");
    const char* frames = std::getenv("PROPS_801_CHILD_FRAMES");
    if (!pads || !frames) GTEST_SKIP() << "runs only as an 8-01 pad test's child";
    static std::vector<std::string> prefixes;
    for (const std::string& c : SplitProps801List(std::getenv("PROPS_801_CHILD_CHANNELS"))) prefixes.push_back(c + ": ");
    static long long blanks = 0;
    UseHandDrivenClock([] { ++blanks; });
    platform::SetConsoleHook([](int, const std::string& s) {
        for (const std::string& p : prefixes)
            if (s.rfind(p, 0) == 0) {
                std::fprintf(stderr, "%lld %s", blanks, s.c_str());
                return;
            }
    });
    platform::Settings& settings = platform::GetSettings();
    if (const char* cards = std::getenv("PROPS_801_CHILD_CARDS"))
        settings.cardsDir = cards;
    else
        UseFreshCards();
    settings.frameLimit = std::atoll(frames);
    settings.pace = false;
    settings.trace = SplitProps801List(std::getenv("PROPS_801_CHILD_CHANNELS"));
    settings.padScript = kProps801Golden + pads;
    if (const char* dir = std::getenv("PROPS_801_CHILD_SHOTS_DIR")) {
        settings.snapshotDir = dir;
        for (const std::string& f : SplitProps801List(std::getenv("PROPS_801_CHILD_SHOTS")))
            settings.snapshotFrames.push_back({std::atoll(f.c_str()), std::atoll(f.c_str())});
    }
    if (std::getenv("PROPS_801_CHILD_SOUNDLOG")) settings.soundLog = Props801SoundLog(pads);
    if (std::getenv("PROPS_801_CHILD_SOUNDOUT")) settings.audioOut = Props801SoundOut(pads);
    char prog[] = "host0:brondels.elf", map[] = "-map", level[] = "8-01", var[] = "-worldvariable",
         invulnerable[] = "PlayerInvulnerable=1";
    char* argv[] = {prog, map, level, var, invulnerable, nullptr};
    // No picture taken: the drawing's pixel work is left out (the child ends
    // with the boot); what the boot prints is the same.
    platform::hw::gs::SkipPixels(!platform::PictureRead(settings));
    CheckSceneRun(5, argv);
    BrondelsMain(5, argv);
    _exit(3); // the frame limit ends the program; returning is a failure
}

// Runs the child test `childTest` on `run`; its lines, "" on failure. The
// snapshot folder is made afresh and the sound log removed first.
inline std::string Props801Lines(const std::string& childTest, const Props801Run& run) {
    std::filesystem::create_directories(BRONDELS_TEST_TMP_ROOT);
    std::filesystem::remove(Props801SoundLog(run.pads));
    std::filesystem::remove(Props801SoundOut(run.pads));
    if (!run.shotsDir.empty()) {
        std::filesystem::remove_all(run.shotsDir);
        std::filesystem::create_directories(run.shotsDir);
    }
    auto join = [](const auto& items) {
        std::string out;
        for (const auto& i : items) {
            std::stringstream s;
            s << i;
            out += (out.empty() ? "" : ",") + s.str();
        }
        return out;
    };
    const std::string channels = join(run.channels), shots = join(run.shots), frames = std::to_string(run.frames);
    const std::string filter = "--gtest_filter=" + childTest;
    char path[] = "/tmp/brondels_props_801_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return "";
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        dup2(fd, 2);
        setenv("PROPS_801_CHILD_PADS", run.pads.c_str(), 1);
        setenv("PROPS_801_CHILD_FRAMES", frames.c_str(), 1);
        setenv("PROPS_801_CHILD_CHANNELS", channels.c_str(), 1);
        if (!run.shotsDir.empty() && !run.shots.empty()) {
            setenv("PROPS_801_CHILD_SHOTS_DIR", run.shotsDir.c_str(), 1);
            setenv("PROPS_801_CHILD_SHOTS", shots.c_str(), 1);
        }
        if (run.soundLog) setenv("PROPS_801_CHILD_SOUNDLOG", "1", 1);
        if (run.soundOut) setenv("PROPS_801_CHILD_SOUNDOUT", "1", 1);
        if (!run.cardsDir.empty()) setenv("PROPS_801_CHILD_CARDS", run.cardsDir.c_str(), 1);
        execl("/proc/self/exe", "props_801_child", filter.c_str(), static_cast<char*>(nullptr));
        _exit(4);
    }
    int status = 0;
    waitpid(child, &status, 0);
    const std::string out = ReadProps801File(path);
    close(fd);
    unlink(path);
    if (!(WIFEXITED(status) && WEXITSTATUS(status) == 0)) {
        ADD_FAILURE() << "boot ended with status " << status << ":\n" << out;
        return "";
    }
    // Every sound the scene asked for is on the disc: its sound log holds
    // no "no sound" line.
    if (run.soundLog) {
        for (const std::string& name : soundprobe::MissingSounds(Props801SoundLog(run.pads)))
            ADD_FAILURE() << "the scene asked for a sound the disc does not hold: " << name;
    }
    return out;
}

// The frame-prefixed lines whose text (after the frame) starts with one of
// the prefixes.
inline std::string KeepProps801Lines(const std::string& lines, std::initializer_list<const char*> prefixes) {
    std::stringstream in(lines), kept;
    std::string line;
    while (std::getline(in, line)) {
        const size_t space = line.find(' ');
        if (space == std::string::npos || line.find_first_not_of("0123456789") != space) continue;
        for (const char* p : prefixes)
            if (line.compare(space + 1, std::string(p).size(), p) == 0) {
                kept << line << '\n';
                break;
            }
    }
    return kept.str();
}

// The text against the golden file NAME of the golden folder; a differing
// text is written beside the test's files, and the failure names it.
inline void ExpectProps801Golden(const std::string& text, const std::string& name) {
    const std::string golden = ReadProps801File(kProps801Golden + name);
    const std::string fresh = std::string(BRONDELS_TEST_TMP_ROOT) + "/" + name;
    if (text != golden) std::ofstream(fresh) << text;
    EXPECT_EQ(text, golden) << "the new lines are in " << fresh;
}

// Pixels of the block [x0, x1) x [y0, y1) that differ between two pictures
// by more than `threshold` in a channel.
inline int Props801Differing(const BootPicture& a, const BootPicture& b, int x0, int y0, int x1, int y1,
                             int threshold = 24) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            for (int c = 0; c < 3; ++c)
                if (std::abs(int(a.At(x, y)[c]) - int(b.At(x, y)[c])) > threshold) {
                    ++n;
                    break;
                }
    return n;
}

// Whether the crosshair shows at the view's centre: its white arms (the
// row through (320, 223) and the two middle columns) stand out, and the
// block round them holds no other white (a white-out, or the crosshair
// drawn as a flat square, fails).
inline bool Props801CrosshairShows(const BootPicture& p) {
    auto white = [&](int x, int y) {
        const std::uint8_t* c = p.At(x, y);
        return c[0] >= 200 && c[1] >= 200 && c[2] >= 200;
    };
    int arms = 0, off = 0;
    for (int x = 296; x < 344; ++x) arms += white(x, 223);
    for (int y = 200; y < 246; ++y) arms += int(white(319, y)) + int(white(320, y));
    for (int y = 200; y < 246; ++y)
        for (int x = 296; x < 344; ++x)
            if (std::abs(y - 223) > 4 && (x < 315 || x > 324)) off += white(x, y);
    return arms >= 60 && off == 0;
}

// The summed brightness (r + g + b) of a block.
inline long long Props801Brightness(const BootPicture& p, int x0, int y0, int x1, int y1) {
    long long sum = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) sum += int(p.At(x, y)[0]) + int(p.At(x, y)[1]) + int(p.At(x, y)[2]);
    return sum;
}
