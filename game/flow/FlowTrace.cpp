/*
 * Formats the flow channel's trace lines and prints them with a prefix, doing no formatting work
 * while the channel is off.
 */
#include "game/flow/FlowTrace.h"

#include <cstdarg>
#include <cstdio>

#include "platform/ee/kernel.h"
#include "platform/host/Settings.h"

bool FlowTraceOn() {
    return platform::TraceOn("flow");
}

void FlowTrace(const char* fmt, ...) {
    if (!FlowTraceOn()) return;
    char line[512];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(line, sizeof line, fmt, args);
    va_end(args);
    scePrintf("flow: %s\n", line);
}
