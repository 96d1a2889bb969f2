// Stand-in for the target debugger's console output.
#include "platform/ee/sndebug.h"

#include <cstdio>

namespace platform {
namespace {
// A function-local static is built on first use, so a hook can be installed even during static
// initialisation.
DebuggerConsoleHook& Hook() {
    static DebuggerConsoleHook hook;
    return hook;
}
// Kept across calls, so "ab" followed by "c\n" prints one prefix, not two.
bool g_atLineStart = true;
} // namespace

void SetDebuggerConsoleHook(DebuggerConsoleHook hook) {
    Hook() = std::move(hook);
}

} // namespace platform

extern "C" int snputs(const char* text) {
    if (!text) return 0;
    if (platform::Hook()) {
        platform::Hook()(text);
        return 0;
    }
    for (const char* p = text; *p; ++p) {
        if (platform::g_atLineStart) std::fputs("[dbg] ", stderr);
        std::fputc(*p, stderr);
        platform::g_atLineStart = *p == '\n';
    }
    std::fflush(stderr);
    return 0;
}
