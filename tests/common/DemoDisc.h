// Tests that read the demo disc the build writes (build/demo): without it
// the game's own code would stop the whole test program (a module that
// cannot load ends the process, a program that cannot be handed over to
// ends the game), so such tests are skipped with the reason instead and the
// program goes on.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/host/Settings.h"

namespace testdisc {

// The disc and host folders the program boots from (BRONDELS_DISC and
// BRONDELS_HOST, by default the build's demo folders), whatever a test has
// set since.
inline platform::Settings BootFolders() {
    platform::Settings settings;
    std::string error;
    platform::ParseSettings([](const char* name) { return std::getenv(name); }, settings, error);
    return settings;
}

inline std::string DemoHostDir() {
    return BootFolders().hostDir;
}

// True, with the reason, when a file the demo disc's tests need is missing
// from those folders.
inline bool DemoDiscMissing(std::string& why) {
    const platform::Settings settings = BootFolders();
    const std::string files[] = {settings.discDir + "/GAME.DIR", settings.discDir + "/REELBOOT",
                                 settings.hostDir + "/REELBOOT",
                                 settings.hostDir + "/usr/local/sce/iop/modules/CDARB.IRX"};
    for (const std::string& file : files) {
        std::error_code ec;
        if (!std::filesystem::exists(file, ec)) {
            why = "the demo disc is not built: " + file + " is missing (build the demo target)";
            return true;
        }
    }
    return false;
}

} // namespace testdisc

// Skips the running test when the demo disc is missing (in a fixture's
// SetUp: the fixture's TearDown still runs).
#define BRONDELS_SKIP_WITHOUT_DEMO_DISC()                                                                   \
    do {                                                                                                    \
        std::string brondelsWhyMissing;                                                                     \
        if (testdisc::DemoDiscMissing(brondelsWhyMissing)) GTEST_SKIP() << brondelsWhyMissing;              \
    } while (0)
