// The game print: empty, except for a test capture hook.
#include "core/DbgPrint.h"

#include <cstdarg>
#include <cstdio>

namespace {
GamePrint::Hook& CaptureHook() {
    static GamePrint::Hook hook;
    return hook;
}
} // namespace

void GamePrint::SetCaptureHook(Hook hook) { CaptureHook() = std::move(hook); }

void DbgPrint(const char* fmt, ...) {
    if (!CaptureHook()) return;
    char buffer[4096];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(buffer, sizeof buffer, fmt, args);
    va_end(args);
    CaptureHook()(buffer);
}
