// The "props" trace channel: one line per event of the props and weapon
// entities (bullet impacts, gun shots and drops, shooter series, grenade
// effects, shells and glow sticks), never one per frame.
#pragma once

// Prints "props: " and the text on tty0 when BRONDELS_TRACE names "props".
void PropsTrace(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Whether the channel is on (to skip building a line's values).
bool PropsTraceOn();
