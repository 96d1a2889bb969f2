#include "GameEntities/HEADERS/PropsTrace.h"

#include <cstdarg>
#include <cstdio>

#include "platform/ee/kernel.h"
#include "platform/host/Settings.h"

void PropsTrace(const char* fmt, ...) {
    if (!platform::TraceOn("props")) return;
    char line[256];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(line, sizeof line, fmt, args);
    va_end(args);
    scePrintf("props: %s\n", line);
}
