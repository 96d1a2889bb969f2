// The "agents" trace channel: one line per change (assembly, orders, queued
// and removed actions, re-anchors, positions sent, paths, lines, damage,
// scripts, map switches), never one per frame.
#pragma once

// Prints "agents: " and the text on tty0 when BRONDELS_TRACE names "agents".
void AgentTrace(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
