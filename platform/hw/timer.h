// Stand-in for the main processor's timer 0, as the movie player paces its
// work on it: T0_MODE 0x83 counts horizontal blanks. The host has no beam,
// so the count advances by 8 lines at every read (16-bit wrap): loops that
// poll it end after a fixed number of passes, whatever the host's speed.
#pragma once

#include <cstdint>

namespace platform::hw {

constexpr std::uint32_t kT0_COUNT = 0x10000000;
constexpr std::uint32_t kT0_MODE = 0x10000010;
constexpr std::uint32_t kT0_COMP = 0x10000020;
constexpr std::uint32_t kT0_HOLD = 0x10000030;
constexpr unsigned kTimerLinesPerRead = 8;

// Maps timer 0's registers into the register accessor (once).
void Timer0Attach();

} // namespace platform::hw
