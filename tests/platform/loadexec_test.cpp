// LoadExecPS2: which calls start the other program, and which return.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/ee/kernel.h"
#include "platform/host/Settings.h"

namespace {

// Carries a launch back to the test as an exception: the launcher never returns, so a throw stands
// for a started program, and a LoadExecPS2 call that comes back without one has refused.
struct Launched {
    std::string path, argument;
};

[[noreturn]] void RecordLaunch(const char* path, const char* argument) { throw Launched{path, argument}; }

TEST(LoadExecPS2, StartsOnlyAProgramThatIsThereWithOneArgument) {
    namespace fs = std::filesystem;
    const fs::path disc = fs::path(BRONDELS_TEST_TMP) / "loadexec" / "disc";
    const fs::path host = fs::path(BRONDELS_TEST_TMP) / "loadexec" / "host";
    fs::create_directories(disc);
    fs::create_directories(host);
    std::ofstream(disc / "BRONDELS.ELF") << "x";
    std::ofstream(disc / "REELBOOT") << "x";
    std::ofstream(host / "REELBOOT") << "x";
    // Present on the disc, so its refusal below comes from its name, not from a missing file.
    std::ofstream(disc / "OTHER.ELF") << "x";
    setenv("BRONDELS_DISC", disc.c_str(), 1);
    setenv("BRONDELS_HOST", host.c_str(), 1);
    platform::ReloadSettings();
    platform::SetLauncher(&RecordLaunch);

    struct Case {
        const char* path;
        int argc;
        bool starts;
    };
    const Case cases[] = {
        {"cdrom:\\BRONDELS.ELF", 1, true}, {"cdrom0:\\REELBOOT;1", 1, true}, {"host:REELBOOT", 1, true},
        {"host:BRONDELS.ELF", 1, false},   // the development folder lacks it
        {"cdrom:\\OTHER.ELF", 1, false},   // not a program of this system
        {"mc0:REELBOOT", 1, false},        // no such device for programs
        {"cdrom:\\..\\REELBOOT", 1, false},
        {"cdrom:\\REELBOOT", 2, false},    // exactly one argument
        {"cdrom:\\REELBOOT", 0, false},
    };
    // The second argument is real, so the case with argc 2 is refused for its count alone.
    char arg0[] = "0       copyrigh", arg1[] = "x";
    char* argv[] = {arg0, arg1, nullptr};
    for (const Case& c : cases) {
        bool started = false;
        try {
            LoadExecPS2(c.path, c.argc, argv);
        } catch (const Launched& l) {
            started = true;
            // The launcher gets the path as the caller wrote it: "cdrom0:\REELBOOT;1" keeps its
            // device and ";1", though the file on disc is plain REELBOOT.
            EXPECT_EQ(l.path, c.path);
            EXPECT_EQ(l.argument, "0       copyrigh");
        }
        EXPECT_EQ(started, c.starts) << c.path << " " << c.argc;
    }
    // The launcher and the environment outlast this test; left set, they would reach later tests
    // in the same process.
    platform::SetLauncher(nullptr);
    unsetenv("BRONDELS_DISC");
    unsetenv("BRONDELS_HOST");
    platform::ReloadSettings();
}

TEST(LoadExecPS2, SessionFramesMustBeACount) {
    setenv("BRONDELS_SESSION_FRAMES", "120", 1);
    platform::ReloadSettings();
    EXPECT_EQ(platform::GetSettings().sessionFrames, 120);
    setenv("BRONDELS_SESSION_FRAMES", "12x", 1);
    // The reload exits, so it runs in a child process. "12x" starts with a valid number, which
    // shows that trailing text is refused rather than read as 12.
    EXPECT_EXIT(platform::ReloadSettings(), ::testing::ExitedWithCode(1), "BRONDELS_SESSION_FRAMES=12x");
    unsetenv("BRONDELS_SESSION_FRAMES");
    platform::ReloadSettings();
}

} // namespace
