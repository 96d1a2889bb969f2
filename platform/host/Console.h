// Console output channels: "tty0:" is standard output, "tty1:" and "tty2:"
// (the debug channels) go to standard error, each line prefixed with its
// channel, when BRONDELS_TTY names them; otherwise they are dropped.
#pragma once

#include <cstdarg>
#include <functional>
#include <string>

namespace platform {

// Writes bytes to console channel 0 to 2 (others are treated as 0).
void ConsoleWrite(int channel, const char* data, std::size_t size);
void ConsolePrintf(int channel, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void ConsoleVPrintf(int channel, const char* fmt, va_list args);

// Tests capture what reaches the console: the hook sees every write
// (channel, text) instead of the real streams while it is installed.
using ConsoleHook = std::function<void(int channel, const std::string& text)>;
void SetConsoleHook(ConsoleHook hook);

} // namespace platform
