/*
 * Formats one printf-style message and prints it with a prefix while its channel is on, cutting
 * text beyond 255 characters.
 */
#include "game/agents/AgentTrace.h"

#include <cstdarg>
#include <cstdio>

#include "platform/ee/kernel.h"
#include "platform/host/Settings.h"

void AgentTrace(const char* fmt, ...) {
    if (!platform::TraceOn("agents")) return;
    char line[256];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(line, sizeof line, fmt, args);
    va_end(args);
    scePrintf("agents: %s\n", line);
}
