// The high-resolution clock over the platform clock. The console built it
// from hardware timer 1 (a 16-bit count at 9,216,000 Hz) and an overflow
// count kept by the timer's interrupt; here the same count is derived from
// the platform clock, so the 16-bit split is kept only as a view of it.
#include "core/ProfileAndTiming.h"

#include "platform/host/Clock.h"

namespace ProfileAndTiming {
namespace {
constexpr std::uint64_t kTicksPerSecond = 9216000;
bool g_firstCall = true;
std::uint64_t g_originNs = 0;
} // namespace

std::uint32_t PS2_HighResolutionTimer::timer1_overflow_count = 0;

int PS2_HighResolutionTimer::Timer1_InterruptHandler(int cause) {
    // Overflows are derived from the platform clock on this host; the handler
    // only keeps the overflow count current when called for the timer cause.
    if (cause == 10 && !g_firstCall) {
        std::uint64_t ticks = QueryPerformanceCounter();
        timer1_overflow_count = static_cast<std::uint32_t>(ticks >> 16);
    }
    return 0;
}

std::uint64_t PS2_HighResolutionTimer::QueryPerformanceCounter() {
    std::uint64_t now = platform::ClockNowNs();
    if (g_firstCall) {
        g_firstCall = false;
        g_originNs = now;
        timer1_overflow_count = 0;
    }
    std::uint64_t ns = now - g_originNs;
    // ns * 9216000 / 1e9 without overflow for any realistic run:
    // 9216000 / 1e9 = 1152 / 125000.
    std::uint64_t ticks = (ns / 125000) * 1152 + ((ns % 125000) * 1152) / 125000;
    timer1_overflow_count = static_cast<std::uint32_t>(ticks >> 16);
    return (static_cast<std::uint64_t>(timer1_overflow_count) << 16) | (ticks & 0xffff);
}

std::uint64_t PS2_HighResolutionTimer::QueryPerformanceFrequency() { return kTicksPerSecond; }

void PS2_HighResolutionTimer::ResetForTest() {
    g_firstCall = true;
    timer1_overflow_count = 0;
}

ITimeLineToEngine::~ITimeLineToEngine() {}

std::uint64_t PS2_GPU_FENCE::timers[2048] = {};

TimeLineCallBack TimeLineCallBack::TimeLineCallback;

void TimeLineCallBack::CallBack(IHighResolutionTimer* timer, void* fence) {
    static_cast<PS2_GPU_FENCE*>(fence)->time_stamp = timer->QueryPerformanceCounter();
}

IHighResolutionTimer* InterfaceManager::GetHighResolutionTimerInterface() {
    if (!PS2HighRezTimer::_singleton) PS2HighRezTimer::_singleton = new PS2HighRezTimer;
    return PS2HighRezTimer::_singleton;
}

} // namespace ProfileAndTiming

PS2HighRezTimer* PS2HighRezTimer::_singleton = nullptr;

std::uint64_t PS2HighRezTimer::QueryPerformanceCounter() {
    return ProfileAndTiming::PS2_HighResolutionTimer::QueryPerformanceCounter();
}

std::uint64_t PS2HighRezTimer::QueryPerformanceFrequency() {
    return ProfileAndTiming::PS2_HighResolutionTimer::QueryPerformanceFrequency();
}

void LeakDetect::Stop() {}
