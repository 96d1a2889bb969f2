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

// Profiling time line. Only the skeletons exist: the particle system's
// time-line bridge derives from ITimeLineToEngine, nothing calls the
// callbacks, and the fence timer table stays zero.
class ITimeLineToEngine {
public:
    virtual ~ITimeLineToEngine() = 0;
    virtual void BeginTimeLineFrame() = 0;
    virtual void EndTimeLineFrame() = 0;
};

// A fence record: the time stamp a fence callback writes.
struct PS2_GPU_FENCE {
    std::uint64_t time_stamp;
    static std::uint64_t timers[2048];
};

class IGPU_FenceCallBack {
public:
    virtual ~IGPU_FenceCallBack() {}
    // fence points at a PS2_GPU_FENCE.
    virtual void CallBack(IHighResolutionTimer* timer, void* fence) = 0;
};

class TimeLineCallBack : public IGPU_FenceCallBack {
public:
    // Stores the timer's current count into the fence's time stamp.
    void CallBack(IHighResolutionTimer* timer, void* fence) override;
    static TimeLineCallBack TimeLineCallback;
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
