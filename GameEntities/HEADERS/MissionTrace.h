// The "mission" trace channel: one line per change of a mission entity
// (door states with the request that moved them, airlock answers, charge
// steps, lift states), never one per frame.
#pragma once

// Prints "mission: " and the text on tty0 when BRONDELS_TRACE names "mission".
void MissionTrace(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
