// Console output channels. "tty0:" (the game's own prints and the traces) is
// standard output, shown when BRONDELS_TTY names 0 or BRONDELS_TRACE names a
// channel; "tty1:" and "tty2:" (the debug channels) go to standard error, each
// line prefixed with its channel, when BRONDELS_TTY names them. Channels not
// asked for are dropped, so a healthy run prints only the host's own lines.
// Errors a user must see (bad files, a failing disc) go to standard error
// always, through ConsoleError.
#pragma once

#include <cstdarg>
#include <functional>
#include <string>

namespace platform {

// Writes bytes to console channel 0 to 2 (others are treated as 0).
void ConsoleWrite(int channel, const char* data, std::size_t size);
void ConsolePrintf(int channel, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void ConsoleVPrintf(int channel, const char* fmt, va_list args);

// An error or warning for the user: written to standard error whatever the
// channels shown (to the hook, as a tty0 write, while one is installed), and
// heard by the warning check as an error line whatever its words
// (ReportToUser in GameWarnings.h gives another kind).
void ConsoleError(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Whether a write to the channel reaches the real streams.
bool ConsoleChannelShown(int channel);

// Tests capture what reaches the console: the hook sees every write
// (channel, text) instead of the real streams while it is installed.
using ConsoleHook = std::function<void(int channel, const std::string& text)>;
void SetConsoleHook(ConsoleHook hook);

} // namespace platform
