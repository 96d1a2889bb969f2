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

// The length of one vertical blank of the 60 Hz display on the blank clock.
inline constexpr std::uint64_t kBlankNs = 16666667;

// Blank mode (runs with pacing off): the clock is manual, starts at 0 and
// advances exactly one vertical blank (kBlankNs) at each VBlank, whatever the
// host's speed, so a pad script replays the same frames on any machine.
// Turning it off leaves the clock manual where it stands.
void SetBlankClock(bool on);
bool IsBlankClock();

// The host's own time in nanoseconds (CLOCK_MONOTONIC), whatever the game
// clock does: manual and blank modes leave it running. What the host itself
// measures (the window's frame rate) reads it, never the game's timers.
std::uint64_t RealClockNs();
// Tests: the real clock read from `source` in place of CLOCK_MONOTONIC;
// nullptr goes back to the monotonic clock.
void SetRealClockSource(std::uint64_t (*source)());

} // namespace platform
