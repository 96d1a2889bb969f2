// The host window: with BRONDELS_WINDOW=N (scale 1-4) the display read-out
// is shown, N times enlarged, at every vertical blank (with BRONDELS_PACE=off
// at most 60 times a second of real time). Its title shows the frames per
// second reached over the last second and the time each frame kept the
// processor busy (beside the wait for the display), both on the host's real
// clock, paced or not. Without the setting
// SDL's video is never started. Closing the window ends the run with exit
// code 0.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// Shows the current read-out when a window was asked for (opens it on first
// use; with no display available, prints one message and stays headless).
void PresentWindow();
// Whether the window is open (the keyboard and mouse then drive pad 0).
bool WindowOpen();
// The title shown now.
std::string WindowTitle();
// Tests: the picture last presented, read back from the window's renderer
// as RGBA rows of the window's size; false without a window.
bool WindowReadBack(std::vector<std::uint8_t>& rgba, int& width, int& height);
// Tests: closes the window and SDL's video.
void CloseWindow();

} // namespace platform
