// A scene test's boot written as the command a user would type
// (tests/e2e/scene_runs.txt: the test's name, then the settings, the program
// and its arguments). The README's commands that are such a run are that
// test's (tests/readme_commands.sh), so the test checks, as its boot starts,
// that its arguments and the settings that decide what the game does are
// the command's: the same frames, pad script, players, game type and the
// rest, fresh cards; at least the command's trace channels and snapshots,
// and its sound log, sound output and effects dump where it writes them.
//
// The parent test holds a SceneRunCheck over its boot; the boot's child
// calls CheckSceneRun just before the game's entry, and ends with exit code
// 5 and the differences on standard error when the boot is not the command.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/host/Settings.h"
#include "platform/host/SquadHooks.h"

// One row of the table: the command's settings and arguments, as written.
struct SceneRunRow {
    bool found = false;
    std::string program;
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
};

inline std::string SceneRunTable() { return std::string(BRONDELS_SOURCE_DIR) + "/tests/e2e/scene_runs.txt"; }

// The row of test `name` (found false when the table has none). Words are
// split at spaces (the commands in the table use no quotes); a fresh
// folder reads as "@FRESH@".
inline SceneRunRow ReadSceneRun(const std::string& name) {
    SceneRunRow row;
    std::ifstream in(SceneRunTable());
    for (std::string line; std::getline(in, line);) {
        // A fresh folder, $(mktemp -d), is one word.
        for (size_t at; (at = line.find("$(mktemp -d)")) != std::string::npos;) line.replace(at, 12, "@FRESH@");
        std::stringstream words(line);
        std::string first;
        if (!(words >> first) || first != name) continue;
        row.found = true;
        for (std::string w; words >> w;) {
            const size_t eq = w.find('=');
            if (row.program.empty() && eq != std::string::npos && w.rfind("BRONDELS_", 0) == 0)
                row.env[w.substr(0, eq)] = w.substr(eq + 1);
            else if (row.program.empty())
                row.program = w;
            else
                row.args.push_back(w);
        }
        break;
    }
    return row;
}

// The differences between the boot about to start (`settings`, the game's
// arguments after its own name) and the row's command; empty when the boot
// is the command.
inline std::vector<std::string> SceneRunDifferences(const SceneRunRow& row, const platform::Settings& settings,
                                                    const std::vector<std::string>& args) {
    std::vector<std::string> out;
    if (!row.found) return {"the table has no row for this test"};
    if (row.program != "./build/brondels") out.push_back("program " + row.program + ", the boot is brondels");
    if (row.args != args) out.push_back("other arguments");
    // The command's settings as the program reads them. A path under tests/
    // is the sources' file.
    std::map<std::string, std::string> env = row.env;
    for (auto& [key, value] : env)
        if (value.rfind("tests/", 0) == 0) value = std::string(BRONDELS_SOURCE_DIR) + "/" + value;
    platform::Settings want;
    std::string error;
    // Reading settings also sets the squad's test hooks: the boot's stay.
    const platform::SquadHooks hooks = platform::GetSquadHooks();
    const bool read = platform::ParseSettings(
            [&env](const char* key) -> const char* {
                const auto it = env.find(key);
                return it == env.end() ? nullptr : it->second.c_str();
            },
            want, error);
    platform::GetSquadHooks() = hooks;
    if (!read) return {"the row's settings do not read: " + error};
    auto differs = [&out](bool same, const char* what) {
        if (!same) out.push_back(what);
    };
    auto samePath = [](const std::string& a, const std::string& b) {
        if (a.empty() || b.empty()) return a == b;
        std::error_code ec1, ec2;
        return std::filesystem::weakly_canonical(a, ec1) == std::filesystem::weakly_canonical(b, ec2);
    };
    differs(env.count("BRONDELS_CARDS") && env["BRONDELS_CARDS"] == "@FRESH@", "the row's cards are not fresh");
    {
        std::error_code ec;
        differs(!std::filesystem::exists(settings.cardsDir, ec) || std::filesystem::is_empty(settings.cardsDir, ec),
                "the boot's cards are not fresh");
    }
    differs(want.frameLimit == settings.frameLimit, "BRONDELS_FRAMES");
    differs(samePath(want.padScript, settings.padScript), "BRONDELS_PADS");
    differs(want.pace == settings.pace, "BRONDELS_PACE");
    differs(want.players == settings.players, "BRONDELS_PLAYERS");
    differs(want.gameType == settings.gameType, "BRONDELS_GAMETYPE");
    differs(want.cheats == settings.cheats, "BRONDELS_CHEATS");
    differs(want.trayOpen == settings.trayOpen, "BRONDELS_TRAY");
    differs(want.bootForced == settings.bootForced && want.boot == settings.boot, "BRONDELS_BOOT");
    differs(want.restartFrame == settings.restartFrame && want.restartKeep == settings.restartKeep, "BRONDELS_RESTART");
    differs(want.debugSwitches == settings.debugSwitches, "BRONDELS_DEBUG_SWITCHES");
    differs(want.renderSwitches == settings.renderSwitches, "BRONDELS_RENDER_SWITCHES");
    differs(want.cutsceneName == settings.cutsceneName && want.cutsceneFrame == settings.cutsceneFrame,
            "BRONDELS_CUTSCENE");
    differs(want.clockFixed == settings.clockFixed && want.clockYear == settings.clockYear &&
                want.clockMonth == settings.clockMonth && want.clockDay == settings.clockDay &&
                want.clockHour == settings.clockHour && want.clockMinute == settings.clockMinute &&
                want.clockSecond == settings.clockSecond && want.clockTwelveHour == settings.clockTwelveHour,
            "BRONDELS_CLOCK");
    differs(want.frontEndMenuAll == settings.frontEndMenuAll && want.frontEndStart == settings.frontEndStart &&
                want.frontEndCompleted == settings.frontEndCompleted,
            "BRONDELS_FRONTEND");
    differs(want.mic == settings.mic, "BRONDELS_MIC");
    for (const std::string& channel : want.trace)
        if (std::find(settings.trace.begin(), settings.trace.end(), channel) == settings.trace.end())
            out.push_back("BRONDELS_TRACE: the boot does not print " + channel);
    for (const auto& frames : want.snapshotFrames)
        if (std::find(settings.snapshotFrames.begin(), settings.snapshotFrames.end(), frames) ==
            settings.snapshotFrames.end())
            out.push_back("BRONDELS_SNAPSHOT: the boot takes no picture at " + std::to_string(frames.first));
    differs(want.soundLog.empty() || !settings.soundLog.empty(), "BRONDELS_SOUNDLOG");
    differs(want.audioOut.empty() || !settings.audioOut.empty(), "BRONDELS_AUDIO_OUT");
    differs(want.fxDump.empty() || !settings.fxDump.empty(), "BRONDELS_FXDUMP");
    return out;
}

// The parent's side: while it lives, the boots this test starts check
// themselves against the test's row (when `on`: a shortened run, as under
// the sanitizers, is not the command).
class SceneRunCheck {
public:
    explicit SceneRunCheck(bool on = true) {
        if (!on) return;
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        const std::string name = std::string(info->test_suite_name()) + "." + info->name();
        EXPECT_TRUE(ReadSceneRun(name).found) << SceneRunTable() << " has no row for " << name;
        setenv("SCENE_RUN_CHECK", name.c_str(), 1);
        on_ = true;
    }
    ~SceneRunCheck() {
        if (on_) unsetenv("SCENE_RUN_CHECK");
    }
    SceneRunCheck(const SceneRunCheck&) = delete;
    SceneRunCheck& operator=(const SceneRunCheck&) = delete;

private:
    bool on_ = false;
};

// The child's side, just before the game's entry (argv as the game gets it,
// its own name first): nothing unless the parent holds a SceneRunCheck.
inline void CheckSceneRun(int argc, char** argv) {
    const char* name = std::getenv("SCENE_RUN_CHECK");
    if (!name) return;
    const std::vector<std::string> args(argv + 1, argv + argc);
    const std::vector<std::string> differences =
        SceneRunDifferences(ReadSceneRun(name), platform::GetSettings(), args);
    if (differences.empty()) return;
    std::fprintf(stderr, "the boot of %s is not its command in %s:\n", name, SceneRunTable().c_str());
    for (const std::string& d : differences) std::fprintf(stderr, "  %s\n", d.c_str());
    std::fflush(stderr);
    _exit(5);
}
