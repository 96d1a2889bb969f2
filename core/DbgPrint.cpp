// The game print. The console's build compiled it empty; here its lines go
// to a test's capture hook, to the `dbg` trace channel and to the check of
// unexpected warnings (BRONDELS_WARNINGS), whichever is listening.
#include "core/DbgPrint.h"

#include <cstdarg>
#include <cstdio>

#include "platform/host/Console.h"
#include "platform/host/GameWarnings.h"
#include "platform/host/Settings.h"

namespace {
GamePrint::Hook& CaptureHook() {
    static GamePrint::Hook hook;
    return hook;
}
} // namespace

void GamePrint::SetCaptureHook(Hook hook) { CaptureHook() = std::move(hook); }

namespace {

void VDbgPrint(platform::LineKind kind, const char* fmt, va_list args) {
    va_list copy;
    va_copy(copy, args);
    const bool traced = platform::TraceOn("dbg");
    if (CaptureHook() || traced) {
        char buffer[4096];
        std::vsnprintf(buffer, sizeof buffer, fmt, args);
        if (CaptureHook()) CaptureHook()(buffer);
        // A print may hold several lines, or none finished: the channel
        // shows each as its own "dbg: " line.
        if (traced) {
            const char* line = buffer;
            while (*line) {
                const char* end = line;
                while (*end && *end != '\n') ++end;
                platform::ConsolePrintf(0, "dbg: %.*s\n", static_cast<int>(end - line), line);
                line = *end ? end + 1 : end;
            }
        }
    }
    platform::NoteFormatted(kind, platform::NoteAs::Lines, fmt, copy);
    va_end(copy);
}

} // namespace

// The game's texts carry no kind: the check judges them by their words.
void DbgPrint(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    VDbgPrint(platform::LineKind::Text, fmt, args);
    va_end(args);
}

void DbgReport(platform::LineKind kind, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    VDbgPrint(kind, fmt, args);
    va_end(args);
}
