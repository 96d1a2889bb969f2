// The host layer: boot choice, clock, vertical blanks, console channels.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/host/Clock.h"
#include "platform/host/Console.h"
#include "platform/host/Entry.h"
#include "platform/host/Frame.h"

namespace {

std::vector<std::string> g_args;
int RecordArgs(int argc, char** argv) {
    g_args.assign(argv, argv + argc);
    return 7;
}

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

    platform::GetSettings().bootForced = true;
    platform::GetSettings().boot = platform::BootMode::Disc;
    platform::RunProgram(3, some, {"cdrom0:\\X.ELF;1", "host0:x.elf", &RecordArgs});
    EXPECT_EQ(std::vector<std::string>({"cdrom0:\\X.ELF;1", "-map", "2-01"}), g_args);
    platform::GetSettings().bootForced = false;
}

TEST(HostClock, ManualClockIsDrivenByHand) {
    platform::SetManualClock(true);
    EXPECT_EQ(0u, platform::ClockNowNs());
    platform::AdvanceClockNs(1500);
    EXPECT_EQ(1500u, platform::ClockNowNs());
    platform::SetManualClock(false);
}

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

TEST(HostConsole, HookSeesChannels) {
    std::vector<std::pair<int, std::string>> got;
    platform::SetConsoleHook([&](int ch, const std::string& t) { got.emplace_back(ch, t); });
    platform::ConsolePrintf(2, "x=%d\n", 5);
    platform::ConsolePrintf(9, "y");
    platform::SetConsoleHook(nullptr);
    ASSERT_EQ(2u, got.size());
    EXPECT_EQ(2, got[0].first);
    EXPECT_EQ("x=5\n", got[0].second);
    EXPECT_EQ(0, got[1].first);
}

} // namespace
