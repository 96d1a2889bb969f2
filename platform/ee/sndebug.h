// Stand-in for the target debugger's console output (snputs).
#pragma once

#include <functional>
#include <string>

// Writes text to the debugger's console. The host has no debugger: the text
// goes to standard error, each line prefixed "[dbg] ".
extern "C" int snputs(const char* text);

namespace platform {
// Tests see the debugger console's text through this hook instead.
using DebuggerConsoleHook = std::function<void(const std::string&)>;
void SetDebuggerConsoleHook(DebuggerConsoleHook hook);
} // namespace platform
