// The one platform clock every timer of the game derives from.
#pragma once

#include <cstdint>

namespace platform {

// Nanoseconds since the clock's first reading. Runs read CLOCK_MONOTONIC;
// tests switch to a manual clock and drive it by hand.
std::uint64_t ClockNowNs();

// Manual mode: the clock stands still until AdvanceClockNs moves it.
void SetManualClock(bool manual);
bool IsManualClock();
void AdvanceClockNs(std::uint64_t ns);
void SetClockNs(std::uint64_t ns);

} // namespace platform
