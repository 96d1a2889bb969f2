// The "props" trace channel: one line per event of a prop, weapon or effect
// entity (blasts made, pulses, flashes, gas spheres, collision blocks, light
// fittings changing state), never one per frame.
#pragma once

// Prints "props: " and the text on tty0 when BRONDELS_TRACE names "props".
void PropsTrace(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
