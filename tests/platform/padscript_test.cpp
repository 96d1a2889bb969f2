// The host pad device and its script: statements, timing, bad input.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/ee/mtap.h"
#include "platform/ee/pad.h"
#include "platform/host/PadScript.h"
#include "platform/host/Settings.h"

namespace {

// Checks the pad device through the same calls a game makes: each test opens all eight pads, loads
// a script as text or through the BRONDELS_PADS setting, then moves time on with Poll and reads
// back states and button masks. Loading applies the script's first step at once, so the n-th poll
// after it shows the script's n-th frame, counted from 0. The device is one shared global, which
// is why the tests end with scePadEnd, and those that set environment variables unset them and
// reload the settings.
alignas(64) unsigned char g_buffers[8][256];

// Pad code i is port i / 4, slot i % 4, the numbering the scripts use: code 1 is port 0 slot 1,
// code 4 is port 1 slot 0. The buffers are static because the pad library keeps using the memory
// it is given after the open call returns.
void OpenAll() {
    scePadInit(0);
    sceMtapPortOpen(0);
    sceMtapPortOpen(1);
    for (int i = 0; i < 8; ++i) scePadPortOpen(i / 4, i % 4, g_buffers[i]);
}

// The pad reports a held button as a 0 bit, so the two bytes are joined, inverted and cut to 16
// bits: with cross alone held the result is 1 << 14. A failed read gives all 32 bits set, which no
// 16-bit mask can equal, so it cannot pass for a pad at rest.
unsigned Buttons(int port, int slot) {
    unsigned char r[32];
    if (scePadRead(port, slot, r) == 0) return 0xFFFFFFFFu;
    return ~(r[2] | r[3] << 8) & 0xFFFFu;
}

// The script in frames: cross at 0 and 1 ("next 2" holds the step for two frames), start at 2, the
// multitap from 3 on. The load stands at frame 0, so the first poll still sees cross and the
// second already sees start.
TEST(PadScript, StepsAdvanceOnePerPoll) {
    OpenAll();
    ASSERT_TRUE(platform::pads::LoadScriptText("# a comment\n"
                                               "plug 0 digital   # found at the next poll\n"
                                               "press 0 cross; next 2\n"
                                               "release 0 all; press 0 start; next\n"
                                               "tap 0 on; plug 1 digital; unplug 0\n"));
    // A plugged pad is not usable at once: it stays in the find state until a poll has passed. The
    // pad plugged in the last step goes through the same change further down.
    EXPECT_EQ(platform::pad::kStateFindPad, scePadGetState(0, 0));
    platform::pads::Poll();
    EXPECT_EQ(platform::pad::kStateStable, scePadGetState(0, 0));
    EXPECT_EQ(1u << 14, Buttons(0, 0));
    platform::pads::Poll();
    EXPECT_EQ(1u << 3, Buttons(0, 0));
    EXPECT_EQ(0, scePadGetState(0, 1)); // no multitap yet
    EXPECT_EQ(0, sceMtapGetConnection(0));
    platform::pads::Poll();
    EXPECT_EQ(0, scePadGetState(0, 0));
    EXPECT_EQ(1, sceMtapGetConnection(0));
    EXPECT_EQ(platform::pad::kStateFindPad, scePadGetState(0, 1));
    for (int i = 0; i < 5; ++i) platform::pads::Poll(); // the last step holds
    EXPECT_EQ(platform::pad::kStateStable, scePadGetState(0, 1));
    EXPECT_EQ(0u, Buttons(0, 1));
    scePadEnd();
}

// One refused statement makes the load return false, yet the rest of the script is still taken.
// Messages carry the line number within the text, so each check below ties a message to its own
// line.
TEST(PadScript, BadStatementsAreReportedAndSkipped) {
    OpenAll();
    std::string errors;
    EXPECT_FALSE(platform::pads::LoadScriptText("plug 9 digital\n"
                                                "plug 0 joystick\n"
                                                "press 0 banana\n"
                                                "stick 0 1 2 3\n"
                                                "wiggle 0\n"
                                                "next -1\n"
                                                "plug 0 digital; press 0 square\n",
                                                &errors));
    EXPECT_NE(std::string::npos, errors.find("line 1: pad port code must be 0 to 7"));
    EXPECT_NE(std::string::npos, errors.find("line 2: unknown pad kind 'joystick'"));
    EXPECT_NE(std::string::npos, errors.find("line 3: unknown button 'banana'"));
    EXPECT_NE(std::string::npos, errors.find("line 4:"));
    EXPECT_NE(std::string::npos, errors.find("line 5: unknown statement 'wiggle'"));
    EXPECT_NE(std::string::npos, errors.find("line 6: 'next' takes"));
    // One poll is enough because the refused "next -1" opens no new step: plug and press both
    // belong to the first one.
    platform::pads::Poll();
    EXPECT_EQ(1u << 15, Buttons(0, 0)); // the good statements still apply
    scePadEnd();
}

// "key" presses on pad 0 what the keys press in the keyboard's default
// mapping; a key that presses no button (a stick key, an unknown name) is
// reported and skipped.
TEST(PadScript, KeysPressWhatTheKeyboardsDefaultMappingPresses) {
    OpenAll();
    std::string errors;
    EXPECT_FALSE(platform::pads::LoadScriptText("plug 0 digital; next\n"
                                                "key Return; next\n"
                                                "release 0 all; key Space Q; next\n"
                                                "release 0 all; key F V Down Backspace; next\n"
                                                "key W\n"
                                                "key Banana\n"
                                                "release 0 all; key\n",
                                                &errors));
    // These lines belong to the script's last step, since "key W" follows the fourth "next".
    EXPECT_NE(std::string::npos, errors.find("line 5: key 'W' presses no pad button"));
    EXPECT_NE(std::string::npos, errors.find("line 6: key 'Banana' presses no pad button"));
    EXPECT_NE(std::string::npos, errors.find("line 7: 'key' needs keys"));
    platform::pads::Poll(); // found, on the second step
    EXPECT_EQ(1u << 3, Buttons(0, 0)); // start
    platform::pads::Poll();
    EXPECT_EQ(1u << 14 | 1u << 12, Buttons(0, 0)); // cross, triangle
    platform::pads::Poll();
    EXPECT_EQ(1u << 15 | 1u << 13 | 1u << 6 | 1u << 0, Buttons(0, 0)); // square, circle, down, select
    platform::pads::Poll();
    EXPECT_EQ(0u, Buttons(0, 0));
    scePadEnd();
}

// A missing file and a folder both fall back to the idle pad, with the same
// message.
TEST(PadScript, UnreadableFileFallsBackToOneIdlePad) {
    // A folder is tried besides a missing path because opening one can succeed where reading it
    // fails.
    for (std::string path : {std::string("/nonexistent/pads.txt"), ::testing::TempDir()}) {
        setenv("BRONDELS_PADS", path.c_str(), 1);
        platform::ReloadSettings();
        testing::internal::CaptureStderr();
        // The capture surrounds OpenAll because the script named by the settings is read as the
        // pads are opened, not when the settings are reloaded.
        OpenAll();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(std::string::npos, err.find("BRONDELS_PADS: cannot read")) << path << ": " << err;
        unsetenv("BRONDELS_PADS");
        platform::ReloadSettings();
        platform::pads::Poll();
        EXPECT_EQ(platform::pad::kStateStable, scePadGetState(0, 0)) << path;
        // Index -1 asks for the number of modes in the pad's table instead of one entry of it.
        EXPECT_EQ(2, scePadInfoMode(0, 0, platform::pad::kInfoModeTable, -1)) << path;
        EXPECT_EQ(0, scePadGetState(1, 0)) << path;
        scePadEnd();
    }
}

TEST(PadScript, ScriptFileFromSettings) {
    const std::filesystem::path dir = std::filesystem::path(BRONDELS_TEST_TMP) / "padscript";
    std::filesystem::create_directories(dir);
    const std::filesystem::path file = dir / "pads.txt";
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before OpenAll reads it.
    std::ofstream(file) << "plug 4 digital\npress 4 l1\n";
    setenv("BRONDELS_PADS", file.c_str(), 1);
    platform::ReloadSettings();
    OpenAll();
    unsetenv("BRONDELS_PADS");
    platform::ReloadSettings();
    platform::pads::Poll();
    // A script that loads replaces the idle pad: only code 4 was plugged, so port 0 stays empty.
    EXPECT_EQ(0, scePadGetState(0, 0));
    EXPECT_EQ(1u << 10, Buttons(1, 0));
    scePadEnd();
}

// A program started by a hand-off carries on from the step the sitting
// reached: four frames into "cross for 3, start for 5, then nothing", start
// is let go at the fourth poll, as it would have been without the hand-off.
TEST(PadScript, HandOffCarriesOnFromTheStepReached) {
    const std::filesystem::path dir = std::filesystem::path(BRONDELS_TEST_TMP) / "padscript";
    std::filesystem::create_directories(dir);
    const std::filesystem::path file = dir / "handoff.txt";
    std::ofstream(file) << "plug 0 digital\npress 0 cross; next 3\nrelease 0 all; press 0 start; next 5\n"
                           "release 0 all\n";
    setenv("BRONDELS_PADS", file.c_str(), 1);
    // Four frames are already played, so the first poll is frame 5. Start is held over frames 3 to
    // 7, which leaves polls for 5, 6 and 7 before the release at 8.
    setenv("BRONDELS_SESSION_FRAMES", "4", 1);
    platform::ReloadSettings();
    OpenAll();
    unsetenv("BRONDELS_PADS");
    unsetenv("BRONDELS_SESSION_FRAMES");
    platform::ReloadSettings();
    // One decimal mask per poll: start is 1 << 3, hence 8.
    std::string held;
    for (int i = 0; i < 6; ++i) {
        platform::pads::Poll();
        held += std::to_string(Buttons(0, 0)) + " ";
    }
    EXPECT_EQ("8 8 8 0 0 0 ", held);
    scePadEnd();
    // Past the script's end the last step holds.
    OpenAll();
    ASSERT_TRUE(platform::pads::LoadScriptText("plug 0 digital; press 0 cross; next 2; press 0 start"));
    // The skip goes far beyond the two steps. Start is pressed with no release before it, so cross
    // must still be held too: skipping applies the steps passed over and does not just jump to the
    // last.
    platform::pads::SkipPolls(1000);
    platform::pads::Poll();
    EXPECT_EQ((1u << 14) | (1u << 3), Buttons(0, 0));
    scePadEnd();
}

} // namespace
