// A development boot of the particle test level ("-map 0-30") in a fresh
// copy of the test program (nothing earlier tests left in this process
// reaches it), on the hand-driven clock (1/60 s a vertical blank, pacing
// off): the child writes the lines of the asked trace channels, each after
// the blank it came in, and the snapshots of the asked frames into a folder;
// the parent reads both back. Frames are counted from the boot's start;
// LevelStartFrame gives the blank of the world's "level start" line, from
// which the level's scenes name their frames. The test program holds the
// child test Level030Child.Boot, which calls RunLevel030Child.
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

#include "platform/host/Console.h"
#include "platform/hw/Gs.h"
#include "tests/common/BootSnapshot.h"
#include "tests/common/SceneRun.h"

struct Level030Run {
    bool ok = false;
    std::string lines; // "BLANK channel: text" a line
    std::string dir;
};

inline std::string JoinLevel030(const std::vector<std::string>& items) {
    std::string out;
    for (const std::string& s : items) out += (out.empty() ? "" : ",") + s;
    return out;
}

inline std::vector<std::string> SplitLevel030(const char* text) {
    std::vector<std::string> out;
    std::stringstream in(text ? text : "");
    for (std::string item; std::getline(in, item, ',');)
        if (!item.empty()) out.push_back(item);
    return out;
}

// Where a boot with sound writes its sound log and its sound output.
inline std::string Level030SoundLog(const std::string& dir) { return dir + "/sound.log"; }
inline std::string Level030Wav(const std::string& dir) { return dir + "/sound.wav"; }

// Boots 0-30 in a fresh copy of this program. `fxDump` sets BRONDELS_FXDUMP;
// with `sound` the boot writes its sound log and sound output in the folder
// (Level030SoundLog, Level030Wav).
inline Level030Run BootLevel030(const std::string& dir, long long frames, const std::vector<long long>& snapshots,
                                const std::vector<std::string>& channels, const std::string& padScript = {},
                                const std::string& fxDump = {}, bool sound = false) {
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string linesPath = dir + "/lines.txt";
    std::vector<std::string> shots;
    for (long long f : snapshots) shots.push_back(std::to_string(f));
    Level030Run run;
    run.dir = dir;
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        setenv("LEVEL030_CHILD_DIR", dir.c_str(), 1);
        setenv("LEVEL030_CHILD_FRAMES", std::to_string(frames).c_str(), 1);
        setenv("LEVEL030_CHILD_SNAPSHOTS", JoinLevel030(shots).c_str(), 1);
        setenv("LEVEL030_CHILD_CHANNELS", JoinLevel030(channels).c_str(), 1);
        setenv("LEVEL030_CHILD_PADS", padScript.c_str(), 1);
        setenv("LEVEL030_CHILD_FXDUMP", fxDump.c_str(), 1);
        setenv("LEVEL030_CHILD_SOUND", sound ? "1" : "", 1);
        execl("/proc/self/exe", "level030_child", "--gtest_filter=Level030Child.Boot", static_cast<char*>(nullptr));
        _exit(4);
    }
    int status = 0;
    waitpid(child, &status, 0);
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    std::ifstream in(linesPath);
    std::stringstream s;
    s << in.rdbuf();
    run.lines = s.str();
    return run;
}

// The child test's body: boots as the parent asked, or skips when the test
// runs on its own.
inline void RunLevel030Child() {
    const char* dirText = std::getenv("LEVEL030_CHILD_DIR");
    if (!dirText) GTEST_SKIP() << "runs only as the 0-30 tests' child";
    const std::string dir = dirText;
    static long long blanks = 0;
    static std::FILE* out = nullptr;
    static std::vector<std::string> prefixes;
    out = std::fopen((dir + "/lines.txt").c_str(), "w");
    const std::vector<std::string> channels = SplitLevel030(std::getenv("LEVEL030_CHILD_CHANNELS"));
    for (const std::string& c : channels) prefixes.push_back(c + ": ");
    prefixes.push_back("world: level start");
    UseHandDrivenClock([] { ++blanks; });
    platform::SetConsoleHook([](int, const std::string& s) {
        for (const std::string& p : prefixes)
            if (s.rfind(p, 0) == 0 && out) {
                std::fprintf(out, "%lld %s", blanks, s.c_str());
                std::fflush(out);
                return;
            }
    });
    platform::Settings& settings = platform::GetSettings();
    UseFreshCards();
    settings.frameLimit = std::atoll(std::getenv("LEVEL030_CHILD_FRAMES"));
    settings.pace = false;
    settings.trace = channels;
    if (std::find(channels.begin(), channels.end(), "world") == channels.end()) settings.trace.push_back("world");
    settings.padScript = std::getenv("LEVEL030_CHILD_PADS");
    settings.fxDump = std::getenv("LEVEL030_CHILD_FXDUMP");
    if (std::getenv("LEVEL030_CHILD_SOUND") && *std::getenv("LEVEL030_CHILD_SOUND")) {
        settings.soundLog = Level030SoundLog(dir);
        settings.audioOut = Level030Wav(dir);
    }
    for (const std::string& f : SplitLevel030(std::getenv("LEVEL030_CHILD_SNAPSHOTS")))
        settings.snapshotFrames.push_back({std::atoll(f.c_str()), std::atoll(f.c_str())});
    settings.snapshotDir = dir;
    std::string level = "0-30";
    char prog[] = "host0:brondels.elf", map[] = "-map";
    char* argv[] = {prog, map, level.data(), nullptr};
    // No picture taken: the drawing's pixel work is left out (the child ends
    // with the boot); what the boot prints is the same.
    platform::hw::gs::SkipPixels(!platform::PictureRead(settings));
    CheckSceneRun(3, argv);
    BrondelsMain(3, argv); // ends the process itself at the frame limit
    _exit(3);
}

// The blank of the first "world: level start" line; -1 when there is none.
inline long long LevelStartFrame(const std::string& lines) {
    const size_t at = lines.find(" world: level start");
    if (at == std::string::npos) return -1;
    const size_t start = lines.rfind('\n', at);
    return std::atoll(lines.c_str() + (start == std::string::npos ? 0 : start + 1));
}

// The lines of one channel with their blanks counted from the level's start
// ("F channel: text"), in order.
inline std::string ChannelFromLevelStart(const std::string& lines, const std::string& channel) {
    const long long start = LevelStartFrame(lines);
    const std::string prefix = channel + ": ";
    std::stringstream in(lines), kept;
    std::string line;
    while (std::getline(in, line)) {
        const size_t space = line.find(' ');
        if (space == std::string::npos || line.compare(space + 1, prefix.size(), prefix) != 0) continue;
        kept << (std::atoll(line.c_str()) - start) << line.substr(space) << '\n';
    }
    return kept.str();
}

// The frame (counted from the boot's start) of the first line holding `text`; -1 when none.
inline long long FrameOfLine(const std::string& lines, const std::string& text) {
    const size_t at = lines.find(text);
    if (at == std::string::npos) return -1;
    const size_t start = lines.rfind('\n', at);
    return std::atoll(lines.c_str() + (start == std::string::npos ? 0 : start + 1));
}
