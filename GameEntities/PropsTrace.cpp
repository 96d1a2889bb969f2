/*
 * Prints formatted debug lines with a "props: " prefix while the "props" trace is on, cutting the
 * text after 255 characters.
 */
#include "GameEntities/HEADERS/PropsTrace.h"

#include <cstdarg>
#include <cstdio>

#include "platform/ee/kernel.h"
#include "platform/host/Settings.h"

bool PropsTraceOn() { return platform::TraceOn("props"); }

void PropsTrace(const char* fmt, ...) {
    if (!PropsTraceOn()) return;
    char line[256];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(line, sizeof line, fmt, args);
    va_end(args);
    scePrintf("props: %s\n", line);
}
