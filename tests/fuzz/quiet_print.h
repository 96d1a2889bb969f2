// The game's printed lines go nowhere during a fuzzing run: every input
// would print them again.
#pragma once

#include <string>

#include "core/DbgPrint.h"

// Installs the silent capture hook on the first call.
inline void QuietGamePrint() {
    static bool quiet = [] {
        GamePrint::SetCaptureHook([](const std::string&) {});
        return true;
    }();
    (void)quiet;
}
