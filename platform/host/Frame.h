// Frame pacing of the host: one vertical blank per frame-loop iteration.
// Everything interrupt-driven or asynchronous is delivered at the vertical
// blank (counters, pad polling, disc and memory-card completions).
#pragma once

#include <cstdint>
#include <functional>

namespace platform {

// Runs one vertical blank: the count rises, then every handler runs in the
// order it was added.
void VBlank();
std::uint64_t VBlankCount();

using VBlankHandler = std::function<void()>;
// Returns an id for RemoveVBlankHandler.
int AddVBlankHandler(VBlankHandler handler);
void RemoveVBlankHandler(int id);

// A vertical blank held to the display's rate (as FrameHook waits), without
// counting a frame: the graphics library's wait for the vertical blank.
void PacedVBlank();

// Called from a wait or spin loop: delivers held DMA transfers and runs one
// vertical blank with every completion.
void WaitPoint();

// Called by the game once per frame-loop iteration: waits for the next
// vertical blank of the 60 Hz display (only on the real clock, and unless
// BRONDELS_PACE=off), runs it, then, when BRONDELS_FRAMES frames have
// passed, ends the process with exit code 0.
void FrameHook();
std::uint64_t FrameCount();
void ResetFrameCount();

} // namespace platform
