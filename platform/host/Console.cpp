// Console output channels of the host (tty0 on stdout, tty1/tty2 on stderr
// when BRONDELS_TTY asks for them).
#include "platform/host/Console.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

#include "platform/host/GameWarnings.h"
#include "platform/host/Settings.h"

namespace platform {
namespace {

ConsoleHook& Hook() {
    static ConsoleHook hook;
    return hook;
}

// Per channel: whether the next byte starts a new line (for the prefix).
bool g_atLineStart[3] = {true, true, true};

} // namespace

void SetConsoleHook(ConsoleHook hook) { Hook() = std::move(hook); }

void ConsoleWrite(int channel, const char* data, std::size_t size) {
    if (channel < 0 || channel > 2) channel = 0;
    if (Hook()) {
        Hook()(channel, std::string(data, size));
        return;
    }
    if (!ConsoleChannelShown(channel)) return;
    if (channel == 0) {
        std::fwrite(data, 1, size, stdout);
        std::fflush(stdout);
        return;
    }
    for (std::size_t i = 0; i < size; ++i) {
        if (g_atLineStart[channel]) {
            std::fprintf(stderr, "[tty%d] ", channel);
            g_atLineStart[channel] = false;
        }
        std::fputc(data[i], stderr);
        if (data[i] == '\n') g_atLineStart[channel] = true;
    }
    std::fflush(stderr);
}

bool ConsoleChannelShown(int channel) {
    if (channel < 0 || channel > 2) channel = 0;
    const Settings& s = GetSettings();
    // The traces print on tty0: asking for one shows the channel.
    return s.ttyShown[channel] || (channel == 0 && !s.trace.empty());
}

namespace {

// An error for the user: on standard error, or the console hook a test
// installs, and noted by the check as a line of its kind.
void VReportToUser(LineKind kind, const char* fmt, va_list args) {
    va_list copy;
    va_copy(copy, args);
    if (Hook()) {
        ConsoleVPrintf(0, fmt, args);
    } else {
        std::fflush(stdout);
        std::vfprintf(stderr, fmt, args);
        std::fflush(stderr);
    }
    NoteFormatted(kind, NoteAs::Lines, fmt, copy);
    va_end(copy);
}

} // namespace

void ConsoleError(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    VReportToUser(LineKind::Error, fmt, args);
    va_end(args);
}

void ReportToUser(LineKind kind, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    VReportToUser(kind, fmt, args);
    va_end(args);
}

void Report(LineKind kind, const char* fmt, ...) {
    va_list args, copy;
    va_start(args, fmt);
    va_copy(copy, args);
    ConsoleVPrintf(0, fmt, args);
    NoteFormatted(kind, NoteAs::Lines, fmt, copy);
    va_end(copy);
    va_end(args);
}

void ConsoleVPrintf(int channel, const char* fmt, va_list args) {
    va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    if (n <= 0) return;
    std::vector<char> buf(static_cast<std::size_t>(n) + 1);
    std::vsnprintf(buf.data(), buf.size(), fmt, args);
    ConsoleWrite(channel, buf.data(), static_cast<std::size_t>(n));
}

void ConsolePrintf(int channel, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    ConsoleVPrintf(channel, fmt, args);
    va_end(args);
}

} // namespace platform
