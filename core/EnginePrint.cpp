// The engine print: formatted output to the console's standard output
// channel ("tty0:"), where the console's vprintf went.
#include "core/EnginePrint.h"

#include <cstdarg>

#include "platform/host/Console.h"

extern "C" void DbgPrint(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    platform::ConsoleVPrintf(0, fmt, args);
    va_end(args);
}
