// Stand-in for the main processor's kernel (console output, caches, the
// background-colour register, halts).
#include "platform/ee/kernel.h"

#include <cstdio>
#include <cstdlib>

#include "platform/host/Console.h"
#include "platform/host/Entry.h"

extern "C" int scePrintf(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    platform::ConsoleVPrintf(0, fmt, args);
    va_end(args);
    return 0;
}

extern "C" void FlushCache(int) {}
extern "C" void SyncDCache(void*, void*) {}

namespace platform {
namespace {
unsigned g_background = 0;
}

void SetBackgroundColour(unsigned rgb) { g_background = rgb & 0xffffffu; }
unsigned GetBackgroundColour() { return g_background; }

void HaltWithColour(unsigned rgb, const char* why) {
    SetBackgroundColour(rgb);
    std::fflush(stdout);
    std::fprintf(stderr, "HALT (background 0x%06x): %s\n", rgb & 0xffffffu, why ? why : "");
    std::fflush(stderr);
    std::_Exit(3);
}

bool WriteDevelopmentConsole(const char* text) {
    if (CurrentBoot() != BootMode::Host) return false;
    ConsolePrintf(0, "%s", text);
    return true;
}

} // namespace platform
