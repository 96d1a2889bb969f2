// Stand-in for timer 0: a horizontal-blank count that advances as it is read.
#include "platform/hw/timer.h"

#include "platform/hw/Regs.h"

namespace platform::hw {
namespace {

// Holds the timer's state in three variables that the Read and Write callbacks share once
// Timer0Attach has mapped them.
std::uint32_t gCount = 0, gMode = 0, gComp = 0;

std::uint64_t Read(std::uint32_t address) {
    switch (address) {
    case kT0_COUNT: {
        std::uint32_t v = gCount;
        // Mode bit 0x80 lets the count run. The caller gets the value from before the step, so a
        // read at 0xFFF8 returns 0xFFF8 and leaves 0.
        if (gMode & 0x80) gCount = (gCount + kTimerLinesPerRead) & 0xFFFF;
        return v;
    }
    case kT0_MODE: return gMode;
    case kT0_COMP: return gComp;
    default: return 0;
    }
}

void Write(std::uint32_t address, std::uint64_t value) {
    switch (address) {
    case kT0_COUNT: gCount = static_cast<std::uint32_t>(value) & 0xFFFF; break;
    case kT0_MODE: gMode = static_cast<std::uint32_t>(value) & 0x3FF; break;
    case kT0_COMP: gComp = static_cast<std::uint32_t>(value) & 0xFFFF; break;
    default: break;
    }
}

} // namespace

void Timer0Attach() {
    static bool attached = false;
    if (attached) return;
    attached = true;
    // The range takes in kT0_HOLD, which reads as 0 and ignores writes.
    MapRegisters(kT0_COUNT, kT0_HOLD + 0xF, &Read, &Write);
}

} // namespace platform::hw
