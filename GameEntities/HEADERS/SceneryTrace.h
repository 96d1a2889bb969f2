// The scenery and ambient effects' lines on the "props" trace channel.
#pragma once

#include <cstdarg>
#include <cstdio>

#include "platform/ee/kernel.h"
#include "platform/host/Settings.h"

inline void SceneryTrace(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
inline void SceneryTrace(const char* fmt, ...) {
    if (!platform::TraceOn("props")) return;
    char line[256];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(line, sizeof line, fmt, args);
    va_end(args);
    scePrintf("props: %s\n", line);
}
