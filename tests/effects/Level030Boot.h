// A development boot of the particle test level ("-map 0-30") in a forked
// child on the hand-driven clock (1/60 s a vertical blank, pacing off): the
// child writes the lines of the asked trace channels, each after the blank it
// came in, and the snapshots of the asked frames into a folder; the parent
// reads both back. Frames are counted from the boot's start; LevelStartFrame
// gives the blank of the world's "level start" line, from which the level's
// scenes name their frames.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/host/Console.h"
#include "tests/common/BootSnapshot.h"

struct Level030Run {
    bool ok = false;
    std::string lines; // "BLANK channel: text" a line
    std::string dir;
};

inline Level030Run BootLevel030(const std::string& dir, long long frames, const std::vector<long long>& snapshots,
                                const std::vector<std::string>& channels, const std::string& padScript = {},
                                const std::vector<std::string>& extraArgs = {},
                                const std::function<void(platform::Settings&)>& more = {}) {
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string linesPath = dir + "/lines.txt";
    Level030Run run;
    run.dir = dir;
    run.ok = RunBootChild([&] {
        static long long blanks = 0;
        static std::FILE* out = nullptr;
        static std::vector<std::string> prefixes;
        out = std::fopen(linesPath.c_str(), "w");
        for (const std::string& c : channels) prefixes.push_back(c + ": ");
        UseHandDrivenClock([] { ++blanks; });
        platform::SetConsoleHook([](int, const std::string& s) {
            for (const std::string& p : prefixes)
                if (s.rfind(p, 0) == 0 && out) {
                    std::fprintf(out, "%lld %s", blanks, s.c_str());
                    std::fflush(out);
                }
        });
        platform::Settings& settings = platform::GetSettings();
        UseFreshCards();
        settings.frameLimit = frames;
        settings.pace = false;
        settings.trace = channels;
        if (std::find(channels.begin(), channels.end(), "world") == channels.end()) settings.trace.push_back("world");
        prefixes.push_back("world: level start");
        settings.padScript = padScript;
        for (long long f : snapshots) settings.snapshotFrames.push_back({f, f});
        settings.snapshotDir = dir;
        if (more) more(settings);
        std::vector<std::string> args = {"host0:brondels.elf", "-map", "0-30"};
        args.insert(args.end(), extraArgs.begin(), extraArgs.end());
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        BrondelsMain(int(args.size()), argv.data()); // ends the process itself at the frame limit
        _exit(3);
    });
    std::ifstream in(linesPath);
    std::stringstream s;
    s << in.rdbuf();
    run.lines = s.str();
    return run;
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
