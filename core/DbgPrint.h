// The game print. Game code reports "ERROR: " and "WARNING: " messages with
// it; in this build its body prints nothing. Tests that need to see the
// messages install a capture hook.
#pragma once

#include <functional>
#include <string>

void DbgPrint(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

namespace GamePrint {
// While a hook is installed, every game print is formatted and handed to it.
using Hook = std::function<void(const std::string&)>;
void SetCaptureHook(Hook hook);
} // namespace GamePrint
