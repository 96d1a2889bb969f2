// Tests that read the demo disc the build writes (build/demo): without it
// the game's own code would stop the whole test program (a module that
// cannot load ends the process, a program that cannot be handed over to
// ends the game), so such tests are skipped with the reason instead and the
// program goes on.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace testdisc {

// True, with the reason, when a file the demo disc's tests need is missing.
inline bool DemoDiscMissing(std::string& why) {
    const std::string demo = BRONDELS_DEMO_DIR;
    for (const char* file : {"/disc/GAME.DIR", "/disc/REELBOOT", "/host/REELBOOT",
                             "/host/usr/local/sce/iop/modules/CDARB.IRX"}) {
        std::error_code ec;
        if (!std::filesystem::exists(demo + file, ec)) {
            why = "the demo disc is not built: " + demo + file + " is missing (build the demo target)";
            return true;
        }
    }
    return false;
}

} // namespace testdisc

// Skips the running test when the demo disc is missing.
#define BRONDELS_SKIP_WITHOUT_DEMO_DISC()                                                                   \
    do {                                                                                                    \
        std::string brondelsWhyMissing;                                                                     \
        if (testdisc::DemoDiscMissing(brondelsWhyMissing)) GTEST_SKIP() << brondelsWhyMissing;              \
    } while (0)
