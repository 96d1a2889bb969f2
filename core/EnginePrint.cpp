// The engine print: formatted output to the console's standard output
// channel ("tty0:"), where the console's vprintf went. Its warning lines
// are checked like the game print's (BRONDELS_WARNINGS).
#include "core/EnginePrint.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "platform/host/Console.h"
#include "platform/host/GameWarnings.h"

extern "C" void DbgPrint(const char* fmt, ...) {
    va_list args, copy;
    va_start(args, fmt);
    va_copy(copy, args);
    platform::ConsoleVPrintf(0, fmt, args);
    if (platform::GameWarningsArmed()) {
        char buffer[4096];
        std::vsnprintf(buffer, sizeof buffer, fmt, copy);
        platform::NoteGameLine(buffer);
    }
    va_end(copy);
    va_end(args);
}
