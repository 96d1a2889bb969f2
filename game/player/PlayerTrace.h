// The "player" trace channel: one line per change of a player's state
// (made, model fallback, falling, footstep, death start, body made, removed
// or switched), never one per frame.
#pragma once

// Prints "player: " and the text on tty0 when BRONDELS_TRACE names "player".
void PlayerTrace(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
