// The engine print: formatted output to the console's standard output
// channel ("tty0:"), where the console's vprintf went. Its warning lines
// are checked like the game print's (BRONDELS_WARNINGS).
#include "core/EnginePrint.h"

#include <cstdarg>

#include "platform/host/Console.h"
#include "platform/host/GameWarnings.h"

extern "C" void EngineDbgPrint(const char* fmt, ...) {
    va_list args, copy;
    va_start(args, fmt);
    va_copy(copy, args);
    platform::ConsoleVPrintf(0, fmt, args);
    platform::NoteFormatted(platform::LineKind::Text, platform::NoteAs::Lines, fmt, copy);
    va_end(copy);
    va_end(args);
}
