// Stand-in for the main processor's kernel and runtime services.
#pragma once

#include <cstdarg>

// Console output of the kernel: "tty0:".
extern "C" int scePrintf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Caches are coherent on this host: these do nothing.
extern "C" void FlushCache(int mode);
extern "C" void SyncDCache(void* start, void* end);

namespace platform {

// The graphics chip's background-colour register (0xRRGGBB). The host keeps
// the last colour written so that tests and halts can report it.
void SetBackgroundColour(unsigned rgb);
unsigned GetBackgroundColour();

// A final, visible halt: sets the background colour, prints why on "tty0:"
// and standard error, and ends the process with a non-zero code.
[[noreturn]] void HaltWithColour(unsigned rgb, const char* why);

// The development host's console: writing to it succeeds only when a
// development host is attached (a development boot).
bool WriteDevelopmentConsole(const char* text);

} // namespace platform
