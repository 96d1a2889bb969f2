// The one platform clock: CLOCK_MONOTONIC, or a hand-driven clock for tests.
#include "platform/host/Clock.h"

#include <ctime>

namespace platform {
namespace {

struct ClockState {
    bool manual = false;
    bool blank = false;
    bool started = false;
    std::uint64_t origin = 0;
    std::uint64_t manualNow = 0;
    std::uint64_t (*realSource)() = nullptr;
};

ClockState& State() {
    static ClockState s;
    return s;
}

std::uint64_t Monotonic() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<std::uint64_t>(ts.tv_nsec);
}

} // namespace

// The first real reading fixes the origin, so times start near 0. Manual mode leaves the origin
// alone: switching back to real time also counts the time spent in manual mode.
std::uint64_t ClockNowNs() {
    ClockState& s = State();
    if (s.manual) return s.manualNow;
    if (!s.started) {
        s.started = true;
        s.origin = Monotonic();
    }
    return Monotonic() - s.origin;
}

void SetManualClock(bool manual) {
    ClockState& s = State();
    // Only the change from real to manual resets the time; a repeated call with true keeps the
    // current value.
    if (manual && !s.manual) s.manualNow = 0;
    s.manual = manual;
}

bool IsManualClock() { return State().manual; }

void AdvanceClockNs(std::uint64_t ns) { State().manualNow += ns; }

void SetClockNs(std::uint64_t ns) { State().manualNow = ns; }

void SetBlankClock(bool on) {
    ClockState& s = State();
    // Entering blank mode restarts at 0 even if the clock was already manual; a repeated call
    // while it is on does not rewind it.
    if (on && !s.blank) {
        s.manual = true;
        s.manualNow = 0;
    }
    s.blank = on;
}

bool IsBlankClock() { return State().blank; }

std::uint64_t RealClockNs() {
    const ClockState& s = State();
    return s.realSource ? s.realSource() : Monotonic();
}

void SetRealClockSource(std::uint64_t (*source)()) { State().realSource = source; }

} // namespace platform
