// A development boot of one level (`-map L`) with a pad script, on the
// hand-driven clock (1/60 s a frame), run in a fresh copy of the test
// program, whose "mission", "player" and "world" lines come back each after
// the frame it came in. The mission-level pad tests share it; each keeps
// its own child test, which calls RunLevelPadsChild.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "core/Main.h"
#include "platform/host/Clock.h"
#include "platform/host/Console.h"
#include "platform/host/Frame.h"
#include "platform/host/Settings.h"
#include "platform/hw/Gs.h"
#include "tests/common/FreshCards.h"
#include "tests/common/SceneRun.h"

inline const std::string kLevelPadsGolden = std::string(BRONDELS_SOURCE_DIR) + "/tests/GameEntities/golden/";

#ifdef BRONDELS_SANITIZE
inline constexpr bool kLevelPadsShort = true; // every frame draws the whole screen: slow there
#else
inline constexpr bool kLevelPadsShort = false;
#endif

inline std::string ReadLevelPadsFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The split-screen game a multiplayer level boots with: its game type and
// player count; the settings' own defaults when not given.
struct LevelPadsGame {
    int gameType = platform::Settings{}.gameType;
    int players = platform::Settings{}.players;
};

// Pictures a boot takes: the snapshot channel writes each frame of the list
// as a PNG file into the folder (BootSnapshotPath names it).
struct LevelPadsSnapshots {
    std::string dir;
    std::vector<long long> frames;
};

// The child's boot: writes its "mission", "player" and "world" lines to
// standard error, each after the frame it came in.
inline void BootLevelPads(const std::string& levelName, long long frames, const std::string& pads,
                          const LevelPadsGame& game = {}, const LevelPadsSnapshots& shots = {}) {
    platform::SetManualClock(true);
    platform::SetClockNs(0);
    static long long blanks = 0;
    platform::AddVBlankHandler([] {
        platform::AdvanceClockNs(16666667);
        ++blanks;
    });
    platform::SetConsoleHook([](int, const std::string& s) {
        if (s.rfind("mission: ", 0) == 0 || s.rfind("player: ", 0) == 0 || s.rfind("world: ", 0) == 0)
            std::fprintf(stderr, "%lld %s", blanks, s.c_str());
    });
    platform::Settings& settings = platform::GetSettings();
    UseFreshCards();
    settings.frameLimit = frames;
    settings.pace = false;
    settings.trace = {"mission", "player", "world"};
    settings.padScript = pads;
    settings.gameType = game.gameType;
    settings.players = game.players;
    if (!shots.frames.empty()) {
        settings.snapshotDir = shots.dir;
        for (long long f : shots.frames) settings.snapshotFrames.push_back({f, f});
    }
    // A boot that takes no picture leaves out the drawing's pixel work, as
    // the game's own trace runs do (BRONDELS_PIXELS=read), and one that takes
    // pictures leaves it out after the last; its lines are the same. The
    // child process ends with the boot.
    settings.pixelsWhenRead = true;
    platform::hw::gs::SkipPixels(!platform::PictureRead(settings));
    std::string level = levelName;
    char prog[] = "host0:brondels.elf", map[] = "-map";
    char* argv[] = {prog, map, level.data(), nullptr};
    CheckSceneRun(3, argv);
    BrondelsMain(3, argv);
}

// The body of a level's child test: boots `level` with the frames and pad
// script LevelPadsLines passed, or skips when the test runs on its own.
inline void RunLevelPadsChild(const std::string& level) {
    const char* frames = std::getenv("LEVEL_PADS_CHILD_FRAMES");
    const char* pads = std::getenv("LEVEL_PADS_CHILD_PADS");
    if (!frames || !pads) GTEST_SKIP() << "runs only as the " << level << " pads test's child";
    LevelPadsGame game;
    if (const char* type = std::getenv("LEVEL_PADS_CHILD_TYPE")) game.gameType = std::atoi(type);
    if (const char* players = std::getenv("LEVEL_PADS_CHILD_PLAYERS")) game.players = std::atoi(players);
    LevelPadsSnapshots shots;
    if (const char* dir = std::getenv("LEVEL_PADS_CHILD_SNAPSHOT_DIR")) shots.dir = dir;
    if (const char* list = std::getenv("LEVEL_PADS_CHILD_SNAPSHOTS")) {
        std::stringstream in(list);
        for (long long f = 0; in >> f;) {
            shots.frames.push_back(f);
            if (in.peek() == ',') in.get();
        }
    }
    BootLevelPads(level, std::atoll(frames), pads, game, shots);
    _exit(3); // the frame limit ends the program; returning is a failure
}

// Runs the child test `childTest` in a fresh copy of this program (nothing
// earlier tests left in this process reaches it) and returns its lines, ""
// when it failed. With `shots`, the child also writes those pictures.
inline std::string LevelPadsLines(const std::string& childTest, long long frames, const std::string& pads,
                                  const LevelPadsGame& game = {}, const LevelPadsSnapshots& shots = {}) {
    char path[] = "/tmp/brondels_level_pads_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return "";
    std::fflush(nullptr);
    const std::string framesText = std::to_string(frames);
    const std::string filter = "--gtest_filter=" + childTest;
    const pid_t child = fork();
    if (child == 0) {
        dup2(fd, 2);
        setenv("LEVEL_PADS_CHILD_FRAMES", framesText.c_str(), 1);
        setenv("LEVEL_PADS_CHILD_PADS", pads.c_str(), 1);
        setenv("LEVEL_PADS_CHILD_TYPE", std::to_string(game.gameType).c_str(), 1);
        setenv("LEVEL_PADS_CHILD_PLAYERS", std::to_string(game.players).c_str(), 1);
        if (!shots.frames.empty()) {
            std::string list;
            for (long long f : shots.frames) list += (list.empty() ? "" : ",") + std::to_string(f);
            setenv("LEVEL_PADS_CHILD_SNAPSHOTS", list.c_str(), 1);
            setenv("LEVEL_PADS_CHILD_SNAPSHOT_DIR", shots.dir.c_str(), 1);
        }
        execl("/proc/self/exe", "level_pads_child", filter.c_str(), static_cast<char*>(nullptr));
        _exit(4);
    }
    int status = 0;
    waitpid(child, &status, 0);
    const std::string out = ReadLevelPadsFile(path);
    close(fd);
    unlink(path);
    if (!(WIFEXITED(status) && WEXITSTATUS(status) == 0)) {
        ADD_FAILURE() << "boot ended with status " << status << ":\n" << out;
        return "";
    }
    std::stringstream in(out), kept;
    std::string line;
    while (std::getline(in, line)) {
        const size_t space = line.find(' ');
        if (space == std::string::npos) continue;
        if (line.compare(space + 1, 9, "mission: ") == 0 || line.compare(space + 1, 8, "player: ") == 0 ||
            line.compare(space + 1, 7, "world: ") == 0)
            kept << line << '\n';
    }
    return kept.str();
}

// The lines of one channel, each still after its frame.
inline std::string LevelPadsChannelWithFrames(const std::string& lines, const std::string& prefix) {
    std::stringstream in(lines), kept;
    std::string line;
    while (std::getline(in, line)) {
        const size_t space = line.find(' ');
        if (line.compare(space + 1, prefix.size(), prefix) == 0) kept << line << '\n';
    }
    return kept.str();
}

// The lines of one channel without their frames.
inline std::string LevelPadsChannel(const std::string& lines, const std::string& prefix) {
    std::stringstream in(lines), kept;
    std::string line;
    while (std::getline(in, line)) {
        const size_t space = line.find(' ');
        if (line.compare(space + 1, prefix.size(), prefix) == 0) kept << line.substr(space + 1) << '\n';
    }
    return kept.str();
}
