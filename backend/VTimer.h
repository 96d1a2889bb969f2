// The back end's count of vertical blanks.
#pragma once

// Raised by one at every vertical blank once InstallVTimer has run.
extern int VTimer;
// Hooks the count to the vertical blank (once; later calls do nothing).
void InstallVTimer();
