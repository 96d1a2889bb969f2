// The game print. Game code reports "ERROR: " and "WARNING: " messages with
// it; the console's build printed nothing. Here its lines reach the `dbg`
// trace channel, the warning check (BRONDELS_WARNINGS) and the capture hook
// tests install.
#pragma once

#include <functional>
#include <string>

#include "platform/host/GameWarnings.h"

void DbgPrint(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// The game print of a line that says its kind: shown and captured as
// DbgPrint's, and heard by the warning check whatever its words.
void DbgReport(platform::LineKind kind, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

namespace GamePrint {
// While a hook is installed, every game print is formatted and handed to it.
using Hook = std::function<void(const std::string&)>;
void SetCaptureHook(Hook hook);
} // namespace GamePrint
