// Linked into every test program: each test gets the host settings and the
// console as they were before it, whatever it changed (a disc folder, a
// frame limit, a trace channel, a console hook), and starts at frame 0, so
// the programs pass run whole, in order and shuffled, as well as one test at
// a time.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/host/Console.h"
#include "platform/host/Controllers.h"
#include "platform/host/Frame.h"
#include "platform/host/Settings.h"

namespace testtmp {

// A test that runs a copy of its own program (a child boot) hands it its
// folder through this variable, so the two share their files.
constexpr const char* kInheritedFolder = "TEST_SCRATCH_FOLDER";

const char* Folder() {
    static const std::string folder = [] {
        std::error_code ignored;
        if (const char* inherited = std::getenv(kInheritedFolder); inherited && *inherited) {
            std::filesystem::create_directories(inherited, ignored);
            return std::string(inherited);
        }
        const std::string root = BRONDELS_TEST_TMP_ROOT;
        // Folders of test processes that have ended go first.
        for (const auto& entry : std::filesystem::directory_iterator(root, ignored)) {
            const std::string name = entry.path().filename().string();
            if (name.size() < 2 || name[0] != 'p' || name.find_first_not_of("0123456789", 1) != std::string::npos)
                continue;
            const long pid = std::strtol(name.c_str() + 1, nullptr, 10);
            if (pid > 0 && pid != static_cast<long>(::getpid()) && ::kill(static_cast<pid_t>(pid), 0) != 0 &&
                errno == ESRCH)
                std::filesystem::remove_all(entry.path(), ignored);
        }
        const std::string mine = root + "/p" + std::to_string(::getpid());
        std::filesystem::create_directories(mine, ignored);
        ::setenv(kInheritedFolder, mine.c_str(), 1);
        return mine;
    }();
    return folder.c_str();
}

} // namespace testtmp

namespace {

class KeepHostSettings : public testing::EmptyTestEventListener {
    // A test starts at frame 0 of its sitting, as it does run alone (frames
    // are vertical blanks, and every earlier test ran some).
    void OnTestStart(const testing::TestInfo&) override {
        saved_ = platform::GetSettings();
        platform::ResetFrameCount();
    }
    void OnTestEnd(const testing::TestInfo&) override {
        platform::GetSettings() = saved_;
        platform::SetConsoleHook(nullptr);
    }
    platform::Settings saved_;
};

[[maybe_unused]] const bool kRegistered = [] {
#ifdef BRONDELS_TEST_TMP
    // Tests write their scratch files, traces and pictures under one folder
    // of the build. A fresh build has none yet, and a program's death tests
    // run before any test that would make it.
    std::error_code ignored;
    std::filesystem::create_directories(BRONDELS_TEST_TMP, ignored);
#endif
#ifdef BRONDELS_TEST_TMP_ROOT
    // The expected warnings a gated run meets are recorded for the suite's
    // last step (its runs and the programs they start alike), unless the
    // test's environment names another record.
    if (!std::getenv("BRONDELS_WARNINGS_MET")) {
        ::setenv("BRONDELS_WARNINGS_MET", BRONDELS_TEST_TMP_ROOT "/expected_warnings_met.txt", 1);
        platform::GetSettings().warningsMetFile = BRONDELS_TEST_TMP_ROOT "/expected_warnings_met.txt";
    }
#endif
    // The tests read the game's own prints on standard output, as a
    // developer's console shows them (a user's run leaves tty0 off).
    platform::GetSettings().ttyShown[0] = true;
    // A controller plugged into the machine running the tests must not
    // press anything in them: tests that want controllers attach SDL's
    // virtual ones and turn the devices on themselves.
    platform::controllers::UseDevices(false);
    testing::UnitTest::GetInstance()->listeners().Append(new KeepHostSettings);
    return true;
}();

} // namespace
