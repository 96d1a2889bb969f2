// The renderer's door to the graphics library and the GS privileged
// registers.
#pragma once

#include <cstdint>

struct RendererDispEnv;
struct RendererDrawEnv;

namespace gsport {

enum Privileged { PMODE, SMODE2, DISPFB1, DISPLAY1, DISPFB2, DISPLAY2, BGCOLOR };

// Resets the GIF path and the GS: NTSC, interlaced, field mode.
void ResetGraph();
// Fills the double-buffer record for 640 x 224 PSMCT32 with the Z format
// (pages 0, 70, Z 140) and, with clear set, its clearing sprites.
void SetDefDBuff(RendererDispEnv disp[2], RendererDrawEnv draw[2], unsigned zFormat, bool clear);
// Shows display environment i and sends draw environment i.
void SwapDBuff(RendererDispEnv disp[2], RendererDrawEnv draw[2], int i);
// Waits for the vertical blank; returns the field parity.
int SyncV();
// Waits until the GS path has finished all drawing.
void SyncPath();
void WritePrivileged(Privileged reg, std::uint64_t value);
std::uint64_t ReadPrivileged(Privileged reg);
// Sends a GIF packet of A+D writes on path 3 and waits for it.
void PutDrawEnv(const void* gifPacket, int qwords);
// Reads a width x height PSMCT32 rectangle at (0, 0) of the buffer at block
// bp (buffer width bw x 64) back into main memory and waits.
void StoreImage(void* dest, unsigned bp, unsigned bw, unsigned width, unsigned height);
// Installs the vertical-blank callback.
void SyncVCallback(int (*callback)(int));
// Debug bits of the vector units and the VU0 interrupt handler.
void DebugBits();

} // namespace gsport
