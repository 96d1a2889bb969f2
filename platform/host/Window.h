// The host window: with BRONDELS_WINDOW=N (scale 1-4) the display read-out
// is shown, N times enlarged, at every vertical blank. Without the setting
// SDL is never started. Closing the window ends the run with exit code 0.
#pragma once

namespace platform {

// Shows the current read-out when a window was asked for (opens it on first
// use; with no display available, prints one message and stays headless).
void PresentWindow();

} // namespace platform
