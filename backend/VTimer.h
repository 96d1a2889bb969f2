// The back end's count of vertical blanks.
#pragma once

#include <cstdint>

// Raised by one at every vertical blank once the back end's vertical-blank
// callback is in place (the back end's start-up or InstallVTimer).
extern volatile std::uint32_t VTimer;
// Puts the back end's vertical-blank callback in place (again: the same
// callback, so the count never runs twice as fast).
void InstallVTimer();
