// The "ai" trace channel: one line per change of the AI's state (controller
// built, players known, brains and instructions, NPCs, vocal sounds,
// bodies), never one per frame.
#pragma once

// Prints "ai: " and the text on tty0 when BRONDELS_TRACE names "ai".
void AITrace(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
