// Frame pacing of the host: one vertical blank per frame-loop iteration.
// Everything interrupt-driven or asynchronous is delivered at the vertical
// blank (counters, pad polling, disc and memory-card completions).
#pragma once

#include <cstdint>
#include <functional>

namespace platform {

// Runs one vertical blank: the counts rise, every handler runs in the order
// it was added, then the frame's snapshot and limit apply (see FrameCount).
void VBlank();
std::uint64_t VBlankCount();

using VBlankHandler = std::function<void()>;
// Returns an id for RemoveVBlankHandler.
int AddVBlankHandler(VBlankHandler handler);
void RemoveVBlankHandler(int id);

// A vertical blank held to the display's rate (as FrameHook waits), without
// counting a frame: the graphics library's wait for the vertical blank.
void PacedVBlank();
// Nanoseconds the frame loop has slept waiting for the display so far (the
// window's title tells the busy time of a frame from it).
std::uint64_t PacingSleepNs();

// Called from a wait or spin loop: delivers held DMA transfers and runs one
// vertical blank with every completion.
void WaitPoint();

// Called by the game once per frame-loop iteration: when the iteration had
// no vertical blank of its own, waits for the next one of the 60 Hz display
// (only on the real clock, and unless BRONDELS_PACE=off) and runs it.
void FrameHook();
// Frames of the sitting: one per vertical blank, carried across a hand-off.
// At each blank the snapshot is written when BRONDELS_SNAPSHOT asks for the
// frame, and when BRONDELS_FRAMES frames have passed the process ends with
// exit code 0.
std::uint64_t FrameCount();
void ResetFrameCount();

} // namespace platform
