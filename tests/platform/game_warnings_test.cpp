// The check of the game's warning lines against the expected list
// (BRONDELS_WARNINGS), and the `dbg` channel that shows the game print.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/DbgPrint.h"
#include "core/DebugOutput.h"
#include "core/EnginePrint.h"
#include "platform/ee/kernel.h"
#include "platform/host/Console.h"
#include "platform/host/GameWarnings.h"
#include "platform/host/Settings.h"
#include "tests/common/TestTmp.h"
#include "tests/core/tool_shell.h"

namespace {

// The check's state outlives a test's settings: a test that arms it
// disarms it again, so the tests after it run unchecked as they expect.
void Disarm() {
    platform::GetSettings().warningsFile.clear();
    platform::GetSettings().warningsMetFile.clear();
    platform::ArmGameWarnings();
}

TEST(GameWarnings, TheListNeedsAReasonUnderEveryLine) {
    std::vector<platform::ExpectedWarning> list;
    std::string error;
    ASSERT_TRUE(platform::ParseExpectedWarnings(
                    "# head\n\nWARNING: A*\n    why one\n    # still the reason\nB failed\n\tbecause\n", list, error))
        << error;
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].pattern, "WARNING: A*");
    EXPECT_EQ(list[0].reason, "why one # still the reason");
    EXPECT_EQ(list[0].line, 3);
    EXPECT_EQ(list[1].reason, "because");
    EXPECT_EQ(list[1].line, 6);
    const struct {
        const char* text;
        const char* error;
    } bad[] = {
        {"WARNING: A\nWARNING: B\n  why\n", "line 1"},
        {"WARNING: A\n  why\nWARNING: B\n", "line 3"},
        {"  why, of nothing\n", "line 1"},
        {"  # an indented comment is a reason of nothing\n", "line 1"},
        {"WARNING: A\n  why\n*\n  everything\n", "line 3: \"*\" matches every line"},
        {"** *\n  everything\n", "matches every line"},
    };
    for (const auto& b : bad) {
        EXPECT_FALSE(platform::ParseExpectedWarnings(b.text, list, error)) << b.text;
        EXPECT_NE(error.find(b.error), std::string::npos) << error;
    }
}

TEST(GameWarnings, WhatCountsAsAWarningAndWhatAPatternMatches) {
    const struct {
        const char* line;
        bool warning;
    } lines[] = {
        {"WARNING: Tracer::Draw: Could not find material.", true},
        {"FAILED TO FIND MainPlayerIdle ", true},
        {"PATH: Error! No start node seen", true},
        {"Warning - no collision detected on an object", true},
        {"ENT CLASS ID 3 ENT VERSION ID 1", false},
        {"DEPENDER 4 NOW HAS 2 REFERENCES", false},
    };
    for (const auto& l : lines) EXPECT_EQ(platform::IsWarningLine(l.line), l.warning) << l.line;
    const struct {
        const char* pattern;
        const char* line;
        bool match;
    } cases[] = {
        {"FAILED TO FIND *", "FAILED TO FIND MainPlayerIdle ", true},
        {"FAILED TO FIND", "FAILED TO FIND MainPlayerIdle", false}, // the whole line
        {"* failed at *:*.", "Start failed at a/b.cpp:511.", true},
        {"a*b*c", "a-b-b-c", true},
        {"a*b*c", "a-c-b", false},
        {"*", "", true},
        {"x", "", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::MatchesWarningPattern(c.pattern, c.line), c.match) << c.pattern << " / " << c.line;
}

// A run with the list armed: an expected line passes, an unexpected one is
// said once on standard error however often it comes, and turns the frame
// limit's exit code to 6. Without BRONDELS_WARNINGS nothing is checked.
TEST(GameWarnings, AnUnexpectedLineIsSaidOnceAndFailsTheRun) {
    const std::string list = std::string(testtmp::Folder()) + "/expected_warnings.txt";
    std::ofstream(list) << "WARNING: known*\n    the test's own\n";
    platform::Settings& settings = platform::GetSettings();
    settings.warningsFile = list;
    platform::ArmGameWarnings();
    ASSERT_TRUE(platform::GameWarningsArmed());
    testing::internal::CaptureStderr();
    DbgPrint("WARNING: known one\n");
    DbgPrint("nothing wrong %d\n", 3);
    EXPECT_EQ(platform::GameWarningsExitCode(), 0);
    DbgPrint("WARNING: new %d\nand a second line failed\n", 7);
    DbgPrint("WARNING: new %d\n", 7);
    platform::ConsoleError("BRONDELS_X: an error for the user\n");
    const long long seen = platform::UnexpectedGameWarnings();
    const int code = platform::GameWarningsExitCode();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(seen, 4);
    EXPECT_EQ(code, 6);
    const std::string once = "unexpected game warning: WARNING: new 7\n";
    EXPECT_NE(err.find(once), std::string::npos) << err;
    EXPECT_EQ(err.find(once), err.rfind(once)) << err;
    EXPECT_NE(err.find("unexpected game warning: and a second line failed"), std::string::npos) << err;
    EXPECT_NE(err.find("unexpected game warning: BRONDELS_X: an error for the user"), std::string::npos) << err;
    EXPECT_EQ(err.find("known"), std::string::npos) << err;

    settings.warningsFile.clear();
    platform::ArmGameWarnings();
    EXPECT_FALSE(platform::GameWarningsArmed());
    DbgPrint("WARNING: new 7\n");
    EXPECT_EQ(platform::GameWarningsExitCode(), 0);
}

// An entry written for one level excuses its line only while the world runs
// that level; one that names no level or no line is refused.
TEST(GameWarnings, AnEntryForOneLevelExcusesItsLineOnThatLevelOnly) {
    const std::string list = std::string(testtmp::Folder()) + "/level_warnings.txt";
    std::ofstream(list) << "on level 1-05: WARNING: pool full*\n    the level's two blasts\n";
    platform::Settings& settings = platform::GetSettings();
    settings.warningsFile = list;
    platform::ArmGameWarnings();
    testing::internal::CaptureStderr();
    DbgPrint("WARNING: pool full before any level\n");
    platform::SetWarningLevel("1-05");
    DbgPrint("WARNING: pool full, 1-05\n");
    platform::SetWarningLevel("1-04");
    DbgPrint("WARNING: pool full, 1-04\n");
    const long long seen = platform::UnexpectedGameWarnings();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(seen, 2) << err;
    EXPECT_NE(err.find("pool full before any level"), std::string::npos) << err;
    EXPECT_NE(err.find("pool full, 1-04"), std::string::npos) << err;
    EXPECT_EQ(err.find("pool full, 1-05"), std::string::npos) << err;
    platform::SetWarningLevel("");
    Disarm();

    std::vector<platform::ExpectedWarning> parsed;
    std::string error;
    ASSERT_TRUE(platform::ParseExpectedWarnings("on level 3-01: X failed\n  why\n", parsed, error)) << error;
    ASSERT_EQ(parsed.size(), 1u);
    EXPECT_EQ(parsed[0].level, "3-01");
    EXPECT_EQ(parsed[0].pattern, "X failed");
    for (const char* bad : {"on level : X failed\n  why\n", "on level 3-01: *\n  why\n", "on level 3-01 X\n  why\n"}) {
        EXPECT_FALSE(platform::ParseExpectedWarnings(bad, parsed, error)) << bad;
        EXPECT_NE(error.find("on level NAME: LINE"), std::string::npos) << error;
    }
}

// A line that says its kind is checked whatever its words; only the free
// text of the game's prints is judged by them. Every print path reaches the
// check: the game print, the engine print, the console print, the errors for
// the user (a refused hand-off among them) and the host's own reports.
TEST(GameWarnings, ALineOfAKindIsCheckedWhateverItsWords) {
    const std::string list = std::string(testtmp::Folder()) + "/kinds_warnings.txt";
    std::ofstream(list) << "World: map file known.ent is missing*\n    the test's own\n";
    platform::Settings& settings = platform::GetSettings();
    settings.warningsFile = list;
    const struct {
        const char* what;
        void (*print)();
        long long counted;
    } cases[] = {
        {"free text without a warning word", [] { platform::NoteGameLine("map file gone\n"); }, 0},
        {"missing data", [] { platform::NoteGameLine("map file gone\n", platform::LineKind::MissingData); }, 1},
        {"refused data", [] { platform::NoteGameLine("bad map\n", platform::LineKind::RefusedData); }, 1},
        {"an expected line of a kind",
         [] { platform::Report(platform::LineKind::MissingData, "World: map file known.ent is missing: x\n"); }, 0},
        {"a report on tty0", [] { platform::Report(platform::LineKind::MissingData, "World: %s gone\n", "a.ent"); }, 1},
        {"a report to the user", [] { platform::ReportToUser(platform::LineKind::Warning, "GS: x is %s\n", "odd"); }, 1},
        {"an error for the user", [] { platform::ConsoleError("speech kit: no grammar\n"); }, 1},
        {"the console print's pieces", [] { scePrintf("engine: one "), scePrintf("failed\nhalf"); }, 1},
        {"the engine print", [] { EngineDbgPrint("WARNING: Heap exhausted\n"); }, 1},
        {"the game print of a kind", [] { DbgReport(platform::LineKind::MissingData, "no portal file\n"); }, 1},
        {"the game print's free text", [] { DbgPrint("no portal file\n"); }, 0},
        {"the debugger console's print", [] { printfRedirector("collision file failed\n"); }, 1},
        {"a refused hand-off", [] { LoadExecPS2("mc0:REELBOOT", 0, nullptr); }, 1},
    };
    for (const auto& c : cases) {
        platform::ArmGameWarnings();
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        c.print();
        const long long seen = platform::UnexpectedGameWarnings();
        testing::internal::GetCapturedStderr();
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(seen, c.counted) << c.what;
    }
    Disarm();
}

// Each entry a run meets is recorded once, by the list's file and line, in
// BRONDELS_WARNINGS_MET's file, which the runs of a suite share.
TEST(GameWarnings, TheEntriesARunMeetsAreRecorded) {
    const std::string dir = std::string(testtmp::Folder()) + "/met";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string list = dir + "/list.txt", met = dir + "/met.txt";
    std::ofstream(list) << "# head\nWARNING: one\n    why\nWARNING: two*\n    why\nWARNING: three\n    why\n";
    platform::Settings& settings = platform::GetSettings();
    settings.warningsFile = list;
    settings.warningsMetFile = met;
    platform::ArmGameWarnings();
    DbgPrint("WARNING: two a\nWARNING: one\n");
    DbgPrint("WARNING: two b\n");
    platform::ArmGameWarnings(); // the next program of a sitting records on its own
    DbgPrint("WARNING: two c\n");
    std::ifstream in(met);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), list + ":4\n" + list + ":2\n" + list + ":4\n");
    Disarm();
}

// After a suite's runs, the entries no run met are named: the last CTest
// step only reports them (a partial run meets some only), the check after
// the whole suite fails on them. Records of another list do not count.
TEST(GameWarnings, AnEntryNoRunMetIsNamedAsStale) {
    const std::string dir = std::string(testtmp::Folder()) + "/stale";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string list = dir + "/list.txt", met = dir + "/met.txt";
    std::ofstream(list) << "# head\nWARNING: one\n    why\n    # still why\nWARNING: two\n    why\n";
    const std::string script = std::string(BRONDELS_SOURCE_DIR) + "/tests/expected_warnings_met.sh";
    const struct {
        const char* mode;
        const char* records;
        int exit;
        bool oneNamed, twoNamed; // "list.txt:2: WARNING: one", ":5: WARNING: two" said
    } cases[] = {
        {"check", ":2\n:5\n:2\n", 0, false, false},
        {"check", ":2\n", 1, false, true},
        {"report", ":2\n", 0, false, true},
        {"check", "", 1, true, true},
    };
    for (const auto& c : cases) {
        std::string records;
        for (const char* r = c.records; *r; ++r) records += *r == ':' ? list + ":" : std::string(1, *r);
        std::ofstream(met) << records;
        int status = 0;
        const std::string out = testtool::Shell(script + " " + c.mode + " " + list + " " + met + " 2>&1", status);
        EXPECT_EQ(WEXITSTATUS(status), c.exit) << c.mode << " " << c.records << "\n" << out;
        EXPECT_EQ(out.find(list + ":2: WARNING: one") != std::string::npos, c.oneNamed) << out;
        EXPECT_EQ(out.find(list + ":5: WARNING: two") != std::string::npos, c.twoNamed) << out;
    }
    // A record of another list's line 5 is not this list's.
    std::ofstream(met) << list << ":2\n" << dir << "/other.txt:5\n";
    int status = 0;
    testtool::Shell(script + " check " + list + " " + met + " >/dev/null 2>&1", status);
    EXPECT_EQ(WEXITSTATUS(status), 1);
}

// The game and tests/expected_warnings_met.sh read the same entries from a
// list: blanks are spaces and tabs only, so a line of a form feed or one
// that starts with a vertical tab is an entry to both, and a line of blanks
// and a carriage return is blank to both.
TEST(GameWarnings, TheGameAndTheStaleCheckReadTheSameEntries) {
    const std::string dir = std::string(testtmp::Folder()) + "/readers";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string list = dir + "/list.txt", met = dir + "/met.txt";
    const std::string script = std::string(BRONDELS_SOURCE_DIR) + "/tests/expected_warnings_met.sh";
    const struct {
        const char* what;
        std::string text;
        std::vector<int> entries; // their lines
    } cases[] = {
        {"a form feed alone", "\f\n  why\n", {1}},
        {"a vertical tab first", "\vWARNING: A\n  why\n", {1}},
        {"a vertical tab after a space is a reason", "WARNING: A\n \v why\n", {1}},
        {"blanks and a carriage return", "WARNING: A\n  why\n \t\r\n\r\nWARNING: B\r\n\twhy\r\n", {1, 5}},
        {"comments", "# head\nWARNING: A\n  # why\n#WARNING: B\n", {2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<platform::ExpectedWarning> parsed;
        std::string error;
        ASSERT_TRUE(platform::ParseExpectedWarnings(c.text, parsed, error)) << error;
        std::vector<int> game;
        for (const platform::ExpectedWarning& e : parsed) game.push_back(e.line);
        EXPECT_EQ(game, c.entries);
        // With nothing met, the check names every entry with its line.
        std::ofstream(list, std::ios::binary) << c.text;
        std::ofstream(met).close();
        int status = 0;
        const std::string out = testtool::Shell(script + " report " + list + " " + met + " 2>&1", status);
        std::vector<int> stale;
        for (std::size_t at = out.find(list + ":"); at != std::string::npos; at = out.find(list + ":", at + 1))
            stale.push_back(std::atoi(out.c_str() + at + list.size() + 1));
        EXPECT_EQ(stale, c.entries) << out;
    }
}

TEST(GameWarnings, TheDbgChannelShowsEveryLineOfTheGamePrint) {
    std::string out;
    platform::SetConsoleHook([&](int channel, const std::string& s) {
        if (channel == 0) out += s;
    });
    platform::GetSettings().trace = {"dbg"};
    DbgPrint("FAILED TO FIND %s \n", "MainPlayerIdle");
    DbgPrint("two\nlines");
    platform::GetSettings().trace.clear();
    DbgPrint("not shown\n");
    platform::SetConsoleHook(nullptr);
    EXPECT_EQ(out, "dbg: FAILED TO FIND MainPlayerIdle \ndbg: two\ndbg: lines\n");
}

} // namespace
