// Program entry: argument joining, hand-off detection, the start-up trace, the
// page pool and the objects handed to the renderer.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "Vorn/Vorn.h"
#include "core/Main.h"
#include "core/Ps2AlignedAllocator.h"
#include "core/WadFileManager.h"
#include "platform/host/Console.h"
#include "platform/host/Settings.h"
#include "tests/common/FreshCards.h"
#include "tests/common/DemoDisc.h"

namespace {

TEST(Main, JoinsArgumentsQuotingThoseWithBlanks) {
    char prog[] = "host0:brondels.elf", a[] = "-map", b[] = "a b", c[] = "-w", d[] = "x=1";
    char* argv[] = {prog, a, b, c, d, nullptr};
    char line[512];
    // The count includes the program name, which is left out of the line. With 3, only "-map" and
    // "a b" are joined, and the quotes keep the blank inside one argument.
    ASSERT_TRUE(JoinArguments(3, argv, line, sizeof line));
    EXPECT_STREQ("-map \"a b\"", line);
    ASSERT_TRUE(JoinArguments(5, argv, line, sizeof line));
    EXPECT_STREQ("-map \"a b\" -w x=1", line);
    ASSERT_TRUE(JoinArguments(1, argv, line, sizeof line));
    EXPECT_STREQ("", line);
}

TEST(Main, OverlongJoinedLineIsRefused) {
    // With the terminator, 511 characters fill the 512-byte buffer exactly and 512 would need 513.
    std::string fits(511, 'a'), over(512, 'a');
    char prog[] = "host0:brondels.elf";
    char line[512];
    char* argv1[] = {prog, fits.data(), nullptr};
    EXPECT_TRUE(JoinArguments(2, argv1, line, sizeof line));
    EXPECT_EQ(fits, line);
    char* argv2[] = {prog, over.data(), nullptr};
    EXPECT_FALSE(JoinArguments(2, argv2, line, sizeof line));
    // The buffer still held the 511 letters of the call before, so an empty string shows that a
    // refused line is cleared, neither cut short nor left as it was.
    EXPECT_STREQ("", line);
}

// The cases pin the form: one digit from 0 to 7 followed by a blank. "7 " passes with nothing
// after the blank, while "3" fails for lack of one and "8 x" for its digit.
TEST(Main, ReelbootHandOff) {
    struct Case {
        const char* arg;
        bool handOff;
    } cases[] = {{"3       movie", true}, {"0 x", true}, {"7 ", true}, {"8 x", false},
                 {"3a", false},           {"3", false},  {"", false},  {"-map", false}};
    for (const Case& c : cases) EXPECT_EQ(c.handOff, IsReelbootHandOff(c.arg)) << c.arg;
}

TEST(Main, CommandLineErrorReturnsOne) {
    std::string out;
    // Console output and stderr are gathered apart, because the trace goes to the first and the
    // user's error message to the second.
    platform::SetConsoleHook([&](int, const std::string& s) { out += s; });
    char prog[] = "host0:brondels.elf", a[] = "-map", b[] = "a", c[] = "-map", d[] = "b";
    char* argv[] = {prog, a, b, c, d, nullptr};
    testing::internal::CaptureStderr();
    EXPECT_EQ(1, BrondelsMain(5, argv));
    const std::string err = testing::internal::GetCapturedStderr();
    // The hook writes to the local string by reference, so it must be gone before the test
    // returns.
    platform::SetConsoleHook(nullptr);
    // The user sees why, and the options.
    EXPECT_NE(std::string::npos, err.find("command line: -map specified twice")) << err;
    EXPECT_NE(std::string::npos, err.find("usage: brondels")) << err;
    EXPECT_NE(std::string::npos, out.find("Check command line:  5 arguments\nMainLoop::Go()...\nInitCommandLine()....\n"
                                          "failed to Init Command line\n"));
}

// A disc boot ignores the arguments, prints the start-up trace in order and
// runs frames until BRONDELS_FRAMES ends the process.
TEST(MainDeathTest, DiscBootRunsFramesAndStops) {
    auto boot = [] {
        // EXPECT_EXIT matches only the child's stderr, so the console text is sent there.
        platform::SetConsoleHook([](int, const std::string& s) { std::fputs(s.c_str(), stderr); });
        platform::GetSettings().frameLimit = 3;
        platform::GetSettings().pace = false;
        // The same doubled -map makes the host boot above return 1. Here the start goes on, which
        // shows that the arguments were not parsed.
        char prog[] = "cdrom0:\\BRONDELS.ELF;1", a[] = "-map", b[] = "a", c[] = "-map", d[] = "b";
        char* argv[] = {prog, a, b, c, d, nullptr};
        BrondelsMain(5, argv);
    };
    // The boot has to end the process itself: if BrondelsMain merely returned, the death test
    // would fail.
    EXPECT_EXIT(boot(), ::testing::ExitedWithCode(0),
                "MainLoop::Go\\(\\)\\.\\.\\.\nInitCommandLine\\(\\)\\.\\.\\.\\.\nPs2MainLoop -> Initialise\\(\\)\n"
                "Initialised collision heap\n");
}

// A development boot of 1-01 with the host's idle pad starts its level
// with the controller in place: the controller checker never stops the
// world.
TEST(MainDeathTest, LevelOneBootFindsItsPadBeforeTheLevel) {
    // Comes first, so that without the demo disc the test is skipped before any boot is tried.
    BRONDELS_SKIP_WITHOUT_DEMO_DISC();
    auto boot = [] {
        platform::SetConsoleHook([](int, const std::string& s) { std::fputs(s.c_str(), stderr); });
        UseFreshCards();
        platform::GetSettings().frameLimit = 71; // 34 frames after 1-01's level start (frame 37)
        platform::GetSettings().pace = false;
        char prog[] = "host0:brondels.elf", map[] = "-map", level[] = "1-01";
        char* argv[] = {prog, map, level, nullptr};
        BrondelsMain(3, argv);
    };
    // The first condition proves that the level was loaded and the console text captured. Without
    // it, the missing "disconnected" would also hold for a boot that printed nothing.
    EXPECT_EXIT(boot(), ::testing::ExitedWithCode(0),
                ::testing::AllOf(::testing::HasSubstr("Strat memory usage post-load"),
                                 ::testing::Not(::testing::HasSubstr("disconnected"))));
}

TEST(PageAllocator, PagesComeFromThePoolOtherRequestsFromTheHeap) {
    Ps2AlignedAllocator pool;
    pool.Initialise();
    void* first = pool.Alloc(4096, 4096);
    void* second = pool.Alloc(4096, 4096);
    EXPECT_EQ(static_cast<char*>(first) + 4096, second);
    EXPECT_EQ(0u, reinterpret_cast<std::uintptr_t>(first) % 4096);
    // The same size with an alignment of 16 is not a page request: it goes to the heap, and the
    // pool's count stays at 2.
    void* other = pool.Alloc(4096, 16);
    EXPECT_EQ(2, pool.GetPagesInUse());
    pool.Free(first);
    EXPECT_EQ(first, pool.Alloc(4096, 4096)); // lowest free page again
    // Free has to tell heap blocks from pool pages. Neither this block nor a null pointer may
    // lower the page count.
    pool.Free(other);
    pool.Free(nullptr);
    EXPECT_EQ(2, pool.GetPagesInUse());
}

TEST(PageAllocatorDeathTest, ThePageAfterTheLastHaltsMagenta) {
    auto exhaust = [] {
        Ps2AlignedAllocator pool;
        pool.Initialise();
        // The bound is inclusive, so the loop makes kPageCount + 1 requests and the last one finds
        // the pool empty. No page is freed on the way.
        for (int i = 0; i <= Ps2AlignedAllocator::kPageCount; ++i) pool.Alloc(4096, 4096);
    };
    EXPECT_EXIT(exhaust(), ::testing::ExitedWithCode(3), "background 0xff00ff");
}

TEST(RendererHooks, FileManagerAndDependencies) {
    WadFileManager files;
    // runningFromCD is a global shared with other tests, so its value is put back after both media
    // types are checked.
    bool saved = runningFromCD;
    runningFromCD = true;
    EXPECT_EQ(1, files.GetMediaType());
    runningFromCD = false;
    EXPECT_EQ(3, files.GetMediaType());
    runningFromCD = saved;
    EXPECT_EQ(nullptr, files.GetHostFilePrefix());
    EXPECT_STREQ("Brondels", files.GetTitleName());

    AudioDependencyHandler audio;
    // The length counts the dot, so ".amp" is 4. Case is ignored, but the whole extension must
    // match: ".wavx" is refused although it begins with ".wav".
    EXPECT_TRUE(audio.HandleDependency("door", ".amp", 4));
    EXPECT_TRUE(audio.HandleDependency("door", ".WaV", 4));
    EXPECT_FALSE(audio.HandleDependency("door", ".tga", 4));
    EXPECT_FALSE(audio.HandleDependency("door", ".wavx", 5));

    // The manager has no answer of its own here: ".amp" is accepted only while the audio handler
    // is registered, and the same call fails once it is removed.
    Vorn::DependencyManager deps;
    deps.AddDependencyHandler(&audio);
    EXPECT_TRUE(deps.HandleDependency("door", ".amp", 4));
    EXPECT_FALSE(deps.HandleDependency("door", ".tga", 4));
    deps.RemoveDependencyHandler(&audio);
    EXPECT_FALSE(deps.HandleDependency("door", ".amp", 4));
}

} // namespace
