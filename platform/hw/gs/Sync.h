// What the GS thread and the band workers wait with (Thread.cpp): the
// steady clock, sleeps and wakes on a 32-bit word, how long a thread that
// has run out of work looks for more before it sleeps, the processors the
// process may run on, and the clock the GS's timing decisions read.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

namespace platform::hw::gs::detail {

// How long a thread that has run out of work (the GS thread without
// commands, a band worker without items) keeps looking for more before it
// sleeps: a frame's commands and primitives come a few microseconds apart,
// and waking a sleeping thread costs the waker tens of microseconds (then
// the thread as long again to start). An idle game keeps no thread awake
// longer than this.
constexpr std::chrono::microseconds kSpin{200};

// The steady clock in nanoseconds.
std::int64_t NowNs();
// The clock the timing decisions read (the wait limit for the GS thread,
// the thread-count choice's frame times): the steady clock, or the one a
// test put in (SetGsClock).
std::int64_t DecisionNs();

// Sleeps while `word` holds `value`, at most `timeoutNs` (0: until woken).
// It may return early (a wake, a signal): callers look again.
void FutexWait(std::atomic<std::uint32_t>& word, std::uint32_t value, std::int64_t timeoutNs = 0);
// Wakes every thread sleeping on `word`.
void FutexWakeAll(std::atomic<std::uint32_t>& word);

// The processors this process may run on (at least 1).
int Processors();

} // namespace platform::hw::gs::detail
