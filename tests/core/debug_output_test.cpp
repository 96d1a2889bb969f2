// Debug output: stream prints on their channels, the redirected printf, the
// game print and the VU0 register dump.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "core/DbgPrint.h"
#include "core/DebugOutput.h"
#include "platform/ee/fileio.h"
#include "platform/ee/sndebug.h"
#include "platform/host/Console.h"

namespace {

// Follows debug text to its destinations. The fixture hooks the two host outputs, the numbered
// console channels and the debugger console, and stores what arrives, so tests can check both the
// text and the route it took. CTTYManager::Init runs after the hooks are set, and the handles it
// leaves in mHandle are shared state, closed and set to -1 after each test. The register test also
// borrows the host's VU0 registers and puts them back.
class DebugOutput : public ::testing::Test {
protected:
    void SetUp() override {
        platform::SetConsoleHook([this](int ch, const std::string& text) { console.emplace_back(ch, text); });
        platform::SetDebuggerConsoleHook([this](const std::string& text) { debugger.push_back(text); });
        CTTYManager::Init();
    }
    void TearDown() override {
        platform::SetConsoleHook(nullptr);
        platform::SetDebuggerConsoleHook(nullptr);
        for (int& h : CTTYManager::mHandle) {
            sceClose(h);
            h = -1;
        }
        // A handle left here by one test would send the next test's printf text to it instead of
        // to both consoles.
        gPrintfHandle = -1;
    }
    std::vector<std::pair<int, std::string>> console;
    std::vector<std::string> debugger;
};

} // namespace

TEST_F(DebugOutput, StreamPrintsKeepTheirChannels) {
    StreamPrint("stream %d\n", 1);
    DebugStreamPrint("debug %s\n", "two");
    ASSERT_EQ(2u, console.size());
    EXPECT_EQ(std::make_pair(1, std::string("stream 1\n")), console[0]);
    EXPECT_EQ(std::make_pair(2, std::string("debug two\n")), console[1]);
    // Text longer than the buffer is cut at 4,095 characters.
    const std::string longText(5000, 'x');
    StreamPrint("%s", longText.c_str());
    ASSERT_EQ(3u, console.size());
    EXPECT_EQ(std::string(4095, 'x'), console[2].second);
}

// Without a handle the text goes to the debugger console and to tty0.
TEST_F(DebugOutput, PrintfRedirectorSendsTwiceWithoutAHandle) {
    EXPECT_EQ(0, printfRedirector("value %d\n", 42));
    EXPECT_EQ(std::vector<std::string>{"value 42\n"}, debugger);
    ASSERT_EQ(1u, console.size());
    EXPECT_EQ(std::make_pair(0, std::string("value 42\n")), console[0]);
    // With a handle: one write to it, nothing else.
    gPrintfHandle = CTTYManager::mHandle[2];
    printfRedirector("to %s\n", "handle");
    // The debugger console still holds only the earlier line: a set handle replaces both default
    // destinations.
    EXPECT_EQ(1u, debugger.size());
    ASSERT_EQ(2u, console.size());
    EXPECT_EQ(std::make_pair(2, std::string("to handle\n")), console[1]);
}

TEST_F(DebugOutput, GamePrintAndAllocatorProbePrintNothing) {
    int evaluated = 0;
    ::testing::internal::CaptureStdout();
    // The increment shows that the arguments are still evaluated although nothing is printed, so
    // side effects in a call's arguments do happen.
    DbgPrint("ERROR: %d\n", ++evaluated);
    DebugCMU_P("label");
    // Pushes out buffered text, so that a stray print would show up in the capture.
    std::fflush(stdout);
    EXPECT_EQ("", ::testing::internal::GetCapturedStdout());
    EXPECT_EQ(1, evaluated);
    EXPECT_TRUE(console.empty());
    EXPECT_TRUE(debugger.empty());
}

TEST_F(DebugOutput, Vu0RegisterDump) {
    platform::Vu0Registers& regs = platform::HostVu0Registers();
    // regs refers to the shared registers themselves, so a copy is kept to restore at the end.
    const platform::Vu0Registers saved = regs;
    regs.vf[1][0] = 1.5f;
    regs.vf[1][3] = 1.0f;
    regs.vi[1] = 65535;
    regs.vf[20][1] = -2.25f;
    sceDevVu0Cnd cnd{};
    cnd.status[0] = 77;
    EXPECT_EQ(1, myDevVu0GetCnd(&cnd));
    EXPECT_EQ(1.5f, cnd.vf[1][0]);
    EXPECT_EQ(65535, cnd.vi[1]);
    EXPECT_EQ(77u, cnd.status[0]); // other fields are left as they were

    EXPECT_EQ(0, Vu0PrintRegs(6));
    std::string out;
    // Joined into one string, so the check does not depend on how the text was divided into
    // writes.
    for (const auto& [channel, text] : console) out += text;
    // One line for each of the 32 float registers, so the index is the register number.
    ASSERT_EQ(32u, debugger.size());
    // The number after the four floats is the last one's bit pattern as an integer: 1.0 is
    // 0x3F800000, or 1065353216. VF20 below has no VI column, as VU0 has only 16 integer
    // registers.
    EXPECT_EQ("VF01       1.5000       0.0000       0.0000       1.0000 1065353216 | VI01 65535\n", debugger[1]);
    EXPECT_EQ("VF20       0.0000      -2.2500       0.0000       0.0000 0\n", debugger[20]);
    EXPECT_NE(std::string::npos, out.find(debugger[20]));
    regs = saved;
}
