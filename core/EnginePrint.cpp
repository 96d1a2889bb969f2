// The engine print: straight to the standard library's formatted output.
#include "core/EnginePrint.h"

#include <cstdarg>
#include <cstdio>

extern "C" void DbgPrint(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    std::vprintf(fmt, args);
    va_end(args);
}
