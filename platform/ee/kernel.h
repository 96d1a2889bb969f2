// Stand-in for the main processor's kernel and runtime services.
#pragma once

#include <cstdarg>

// Console output of the kernel: "tty0:".
extern "C" int scePrintf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Caches are coherent on this host: these do nothing.
extern "C" void FlushCache(int mode);
extern "C" void SyncDCache(void* start, void* end);

// Replaces the running program with the one at `path` ("cdrom:\\REELBOOT",
// "host:BRONDELS.ELF"), passing it argv[0] .. argv[argc - 1]. Returns only
// when the program cannot be started (after a message).
extern "C" void LoadExecPS2(const char* path, int argc, char** argv);

namespace platform {

// What LoadExecPS2 does once the call has been checked: by default the host
// program named by the path's file ("BRONDELS.ELF": brondels, "REELBOOT":
// reelboot), beside the running one, replaces this process. Tests install a
// launcher that records the call and ends the run as the exec would (it must
// not return; a launcher that returns is taken as a failed start).
using Launcher = void (*)(const char* path, const char* argument);
void SetLauncher(Launcher launcher); // null: the default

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
