// The high-resolution clock: a 64-bit count at 9,216,000 ticks per second,
// starting at 0 on its first query.
#pragma once

#include <cstdint>

namespace ProfileAndTiming {

class IHighResolutionTimer {
public:
    virtual ~IHighResolutionTimer() {}
    virtual std::uint64_t QueryPerformanceCounter() = 0;
    virtual std::uint64_t QueryPerformanceFrequency() = 0;
};

class InterfaceManager {
public:
    static IHighResolutionTimer* GetHighResolutionTimerInterface();
};

class PS2_HighResolutionTimer {
public:
    static std::uint32_t timer1_overflow_count;
    static int Timer1_InterruptHandler(int cause);
    static std::uint64_t QueryPerformanceCounter();
    static std::uint64_t QueryPerformanceFrequency();
    // Host: restarts the clock so that the next query reads 0 again (tests).
    static void ResetForTest();
};

} // namespace ProfileAndTiming

class PS2HighRezTimer : public ProfileAndTiming::IHighResolutionTimer {
public:
    std::uint64_t QueryPerformanceCounter() override;
    std::uint64_t QueryPerformanceFrequency() override;
    static PS2HighRezTimer* _singleton;
};

namespace LeakDetect {
void Stop();
}
