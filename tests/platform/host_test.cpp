// The host layer: boot choice, clock, vertical blanks, console channels,
// the sound log's file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/host/Clock.h"
#include "platform/host/Console.h"
#include "platform/host/Entry.h"
#include "platform/host/Frame.h"
#include "platform/host/Settings.h"
#include "platform/host/SoundLog.h"
#include "platform/host/SoundOut.h"

namespace {

// Holds the argument list from the latest RecordArgs call. It outlives each test, so a test that
// expects no call has to empty it first.
std::vector<std::string> g_args;
// Stands in for the program's main. It replaces the earlier list instead of adding to it, and
// returns 7 so that a result passed through RunProgram can be told from the 0 that help gives.
int RecordArgs(int argc, char** argv) {
    g_args.assign(argv, argv + argc);
    return 7;
}

// Without a forced boot, a bare command line selects Disc and extra arguments select Host. In both
// cases the boot path takes the place of argv[0], and the remaining arguments follow unchanged.
TEST(HostEntry, BootFollowsArguments) {
    platform::GetSettings().bootForced = false;
    char prog[] = "brondels";
    char a1[] = "-map";
    char a2[] = "2-01";
    char* none[] = {prog, nullptr};
    EXPECT_EQ(7, platform::RunProgram(1, none, {"cdrom0:\\X.ELF;1", "host0:x.elf", &RecordArgs}));
    EXPECT_EQ(platform::BootMode::Disc, platform::CurrentBoot());
    EXPECT_EQ(std::vector<std::string>({"cdrom0:\\X.ELF;1"}), g_args);

    char* some[] = {prog, a1, a2, nullptr};
    platform::RunProgram(3, some, {"cdrom0:\\X.ELF;1", "host0:x.elf", &RecordArgs});
    EXPECT_EQ(platform::BootMode::Host, platform::CurrentBoot());
    EXPECT_EQ(std::vector<std::string>({"host0:x.elf", "-map", "2-01"}), g_args);

    // The same three arguments that just led to a Host boot now run with Disc forced: the disc
    // path comes first, and "-map" and "2-01" are still passed on.
    platform::GetSettings().bootForced = true;
    platform::GetSettings().boot = platform::BootMode::Disc;
    platform::RunProgram(3, some, {"cdrom0:\\X.ELF;1", "host0:x.elf", &RecordArgs});
    EXPECT_EQ(std::vector<std::string>({"cdrom0:\\X.ELF;1", "-map", "2-01"}), g_args);
    // The settings are shared by the whole process, so the forced boot must not carry over into
    // later tests.
    platform::GetSettings().bootForced = false;
}

TEST(HostClock, ManualClockIsDrivenByHand) {
    platform::SetManualClock(true);
    EXPECT_EQ(0u, platform::ClockNowNs());
    platform::AdvanceClockNs(1500);
    EXPECT_EQ(1500u, platform::ClockNowNs());
    platform::SetManualClock(false);
}

// The first blank runs both handlers and gives "ab"; with a removed, the second adds only "b",
// hence "abb". Both lambdas hold a reference to the local string, so both must be removed before
// the test returns: later tests raise blanks too.
TEST(HostFrame, VBlankHandlersRunInOrderAndCanBeRemoved) {
    std::string seen;
    int a = platform::AddVBlankHandler([&] { seen += 'a'; });
    int b = platform::AddVBlankHandler([&] { seen += 'b'; });
    platform::VBlank();
    platform::RemoveVBlankHandler(a);
    platform::VBlank();
    platform::RemoveVBlankHandler(b);
    EXPECT_EQ("abb", seen);
}

TEST(HostEntry, HelpPrintsTheUsageAndRunsNothing) {
    char prog[] = "brondels";
    char help[] = "--help";
    char* argv[] = {prog, help, nullptr};
    // Drops what an earlier test recorded; otherwise the emptiness check below could fail although
    // the program never ran.
    g_args.clear();
    testing::internal::CaptureStdout();
    EXPECT_EQ(0, platform::RunProgram(2, argv, {"cdrom0:\\X.ELF;1", "host0:x.elf", &RecordArgs, "x", "usage: x\n"}));
    EXPECT_EQ("usage: x\n", testing::internal::GetCapturedStdout());
    EXPECT_TRUE(g_args.empty());
}

// Output files and folders named by the settings are checked before the
// run: each bad one is named.
TEST(HostEntry, OutputSettingsAreCheckedAtStart) {
    const std::string tmp = ::testing::TempDir();
    struct Case {
        std::string audio, log, snapshots;
        const char* named; // nullptr: accepted
    };
    // The temporary folder itself serves as a bad file name, because a folder cannot be opened for
    // writing as a file. The snapshot case puts a folder beneath /proc/version, which on Linux is
    // a file and can have no children. A log named "-" is accepted.
    const Case cases[] = {
        {"", "", "", nullptr},
        {tmp + "/out.wav", "-", "", nullptr},
        {"/nonexistent-folder/out.wav", "", "", "BRONDELS_AUDIO_OUT"},
        {tmp, "", "", "BRONDELS_AUDIO_OUT"},
        {"", "/nonexistent-folder/sound.log", "", "BRONDELS_SOUNDLOG"},
        {"", tmp, "", "BRONDELS_SOUNDLOG"},
        {"", "", "/proc/version/snapshots", "BRONDELS_SNAPSHOT_DIR"},
    };
    for (const Case& c : cases) {
        // A fresh local object for each case, so nothing carries over between cases and the
        // process-wide settings stay untouched.
        platform::Settings s;
        s.audioOut = c.audio;
        s.soundLog = c.log;
        if (!c.snapshots.empty()) {
            s.snapshotDir = c.snapshots;
            s.snapshotFrames = {{1, 1}};
        }
        std::string error;
        EXPECT_EQ(c.named == nullptr, platform::CheckOutputSettings(s, error)) << c.audio << c.log << c.snapshots;
        if (c.named) {
            // Position 0 means the message must begin with the variable's name; a name found later
            // in the text, or not at all, fails.
            EXPECT_EQ(0u, error.find(c.named)) << error;
        }
    }
}

TEST(HostConsole, HookSeesChannels) {
    std::vector<std::pair<int, std::string>> got;
    platform::SetConsoleHook([&](int ch, const std::string& t) { got.emplace_back(ch, t); });
    platform::ConsolePrintf(2, "x=%d\n", 5);
    platform::ConsolePrintf(9, "y");
    // The hook writes to the local vector by reference, so it has to be gone before the vector is.
    platform::SetConsoleHook(nullptr);
    ASSERT_EQ(2u, got.size());
    EXPECT_EQ(2, got[0].first);
    EXPECT_EQ("x=5\n", got[0].second);
    // Channel 9 is reported to the hook as channel 0.
    EXPECT_EQ(0, got[1].first);
}

// Each console channel reaches its stream only when BRONDELS_TTY names it;
// tty0 also when a trace is asked for. Errors reach standard error always.
TEST(HostConsole, ChannelsFollowTheSetting) {
    platform::Settings& settings = platform::GetSettings();
    // A full copy, since the loop below changes both the shown flags and the trace list.
    const platform::Settings saved = settings;
    struct Case {
        bool tty0, tty1, tty2;
        const char* trace;
        const char* out;
        const char* err;
    };
    // In the third case all flags are off, yet the trace entry alone brings out "zero". Channels 1
    // and 2 go to standard error with a tag in front, while channel 0 goes to standard output
    // without one.
    const Case cases[] = {
        {false, false, false, nullptr, "", "bad\n"},
        {true, false, false, nullptr, "zero\n", "bad\n"},
        {false, false, false, "world", "zero\n", "bad\n"},
        {false, true, false, nullptr, "", "[tty1] one\nbad\n"},
        {false, true, true, nullptr, "", "[tty1] one\n[tty2] two\nbad\n"},
    };
    for (const Case& c : cases) {
        settings.ttyShown[0] = c.tty0;
        settings.ttyShown[1] = c.tty1;
        settings.ttyShown[2] = c.tty2;
        settings.trace.clear();
        if (c.trace) settings.trace.push_back(c.trace);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        platform::ConsolePrintf(0, "zero\n");
        platform::ConsolePrintf(1, "one\n");
        platform::ConsolePrintf(2, "two\n");
        platform::ConsoleError("bad\n");
        // Fetching the text also ends the capture. Both must end in each round, because GoogleTest
        // allows one capture per stream at a time.
        EXPECT_EQ(c.err, testing::internal::GetCapturedStderr());
        EXPECT_EQ(c.out, testing::internal::GetCapturedStdout());
    }
    settings = saved;
}

} // namespace

namespace {

// The sound log writes to the file the settings name when each line is
// written: a run that names another file (a child boot forked after the
// process wrote its own lines) gets its lines there, not in the first file.
TEST(HostSoundLog, LinesGoToTheFileTheSettingsNameNow) {
    platform::Settings& settings = platform::GetSettings();
    const std::string saved = settings.soundLog;
    const std::string dir = std::string(BRONDELS_TEST_TMP) + "/sound_log";
    std::filesystem::create_directories(dir);
    // A file that cannot be opened reads as an empty string, so a missing log shows up as a failed
    // comparison below.
    const auto read = [](const std::string& path) {
        std::ostringstream text;
        text << std::ifstream(path).rdbuf();
        return text.str();
    };
    settings.soundLog = dir + "/first.log";
    platform::SoundLogWrite("one");
    settings.soundLog = dir + "/second.log";
    platform::SoundLogWrite("two");
    // The third line is written under the restored setting and before the files are read, so the
    // exact comparisons also show that it landed in neither of them.
    settings.soundLog = saved;
    platform::SoundLogWrite("three");
    EXPECT_EQ("one\n", read(dir + "/first.log"));
    EXPECT_EQ("two\n", read(dir + "/second.log"));
    platform::SoundLogClear();
}

// Likewise the recording: the output started for one file, a run naming
// another records there.
TEST(HostSoundOut, TheRecordingGoesToTheFileTheSettingsNameNow) {
    platform::Settings& settings = platform::GetSettings();
    const std::string saved = settings.audioOut;
    const std::string dir = std::string(BRONDELS_TEST_TMP) + "/sound_out";
    std::filesystem::create_directories(dir);
    settings.audioOut = dir + "/first.wav";
    platform::SoundOutStart();
    settings.audioOut = dir + "/second.wav";
    // Started again with no close in between: the changed name alone has to move the recording to
    // the second file.
    platform::SoundOutStart();
    platform::SoundOutCloseWav();
    settings.audioOut = saved;
    EXPECT_TRUE(std::filesystem::exists(dir + "/first.wav"));
    // This one must stop the test on failure, because file_size throws when the file is missing.
    ASSERT_TRUE(std::filesystem::exists(dir + "/second.wav"));
    EXPECT_EQ(44u, std::filesystem::file_size(dir + "/second.wav")); // its header, no blank yet
}

// Settings that name no recording end the one running: the blanks after
// them write nothing to the file the earlier settings named.
TEST(HostSoundOut, SettingsWithoutARecordingEndTheRunningOne) {
    platform::Settings& settings = platform::GetSettings();
    const std::string saved = settings.audioOut;
    const std::string dir = std::string(BRONDELS_TEST_TMP) + "/sound_out_end";
    std::filesystem::create_directories(dir);
    settings.audioOut = dir + "/recorded.wav";
    platform::SoundOutStart();
    platform::VBlank();
    // One blank adds 3200 bytes to the 44 of the header, giving 3244. The size is read while the
    // recording is still running, so each blank's data must have reached the file by then.
    ASSERT_EQ(44u + 3200u, std::filesystem::file_size(dir + "/recorded.wav"));
    settings.audioOut.clear();
    // A start with an empty name is what ends the recording. Were it still running, the two blanks
    // below would bring the file to 44 + 3 * 3200 = 9644 bytes.
    platform::SoundOutStart();
    platform::VBlank();
    platform::VBlank();
    EXPECT_EQ(44u + 3200u, std::filesystem::file_size(dir + "/recorded.wav"));
    platform::SoundOutCloseWav();
    settings.audioOut = saved;
}

} // namespace
