// The renderer's door to the graphics library and the GS privileged
// registers.
#pragma once

#include <cstdint>

#include "platform/ee/libgraph.h"

namespace gsport {

enum Privileged { PMODE, SMODE2, DISPFB1, DISPLAY1, DISPFB2, DISPLAY2, BGCOLOR };

void WritePrivileged(Privileged reg, std::uint64_t value);
std::uint64_t ReadPrivileged(Privileged reg);
// Reads a width x height PSMCT32 rectangle at (0, 0) of the buffer at block
// bp (buffer width bw x 64) back into main memory and waits.
void StoreImage(void* dest, unsigned bp, unsigned bw, unsigned width, unsigned height);
// The same without waiting for the GS: `dest` holds the rectangle once
// WaitForStoredImages (platform/ee/libgraph.h) returns.
void StoreImageLater(void* dest, unsigned bp, unsigned bw, unsigned width, unsigned height);
// The vector units' debug bits and the VU0 interrupt handler.
void DebugBits();

} // namespace gsport
