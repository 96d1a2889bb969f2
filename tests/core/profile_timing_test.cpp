// The high-resolution clock, driven by hand through the platform clock.
#include <gtest/gtest.h>

#include "core/ProfileAndTiming.h"
#include "platform/host/Clock.h"

using ProfileAndTiming::PS2_HighResolutionTimer;

namespace {

// Puts the timer on a hand-driven clock and resets it on both sides of a test, so neither a start
// time nor a count carries over. Beginning at 5 s rather than 0 shows that counts run from the
// timer's own start.
class ProfileClock : public ::testing::Test {
protected:
    void SetUp() override {
        platform::SetManualClock(true);
        platform::SetClockNs(5'000'000'000ull); // the clock starts wherever the platform clock is
        PS2_HighResolutionTimer::ResetForTest();
    }
    void TearDown() override {
        platform::SetManualClock(false);
        PS2_HighResolutionTimer::ResetForTest();
    }
};

} // namespace

TEST_F(ProfileClock, StartsAtZeroAndCountsAt9216000Hz) {
    // The frequency does not start the clock.
    EXPECT_EQ(9216000u, PS2_HighResolutionTimer::QueryPerformanceFrequency());
    platform::AdvanceClockNs(3'000'000);
    // The first counter query starts the clock, so the 3 ms before it are not counted.
    EXPECT_EQ(0u, PS2_HighResolutionTimer::QueryPerformanceCounter());
    platform::AdvanceClockNs(1'000'000);
    // 1 ms at 9,216,000 Hz is 9,216 ticks.
    EXPECT_EQ(9216u, PS2_HighResolutionTimer::QueryPerformanceCounter());
    // 10 ms later: 92,160 ticks more, across an overflow of the 16-bit count.
    const std::uint32_t overflowsBefore = PS2_HighResolutionTimer::timer1_overflow_count;
    platform::AdvanceClockNs(10'000'000);
    EXPECT_EQ(9216u + 92160u, PS2_HighResolutionTimer::QueryPerformanceCounter());
    // The total goes from 9,216 to 101,376, passing 65,536 once and staying below 131,072, hence
    // exactly one more overflow.
    EXPECT_EQ(overflowsBefore + 1, PS2_HighResolutionTimer::timer1_overflow_count);
    EXPECT_EQ(9216000u, PS2_HighResolutionTimer::QueryPerformanceFrequency());
    // A long run: one hour, exact.
    platform::AdvanceClockNs(3600'000'000'000ull - 11'000'000);
    // The 11 ms already counted were taken off the advance, so the total is one hour:
    // 33,177,600,000 ticks, more than 32 bits can hold.
    EXPECT_EQ(3600ull * 9216000u, PS2_HighResolutionTimer::QueryPerformanceCounter());
}

TEST_F(ProfileClock, InterfaceAndTimeLineCallback) {
    ProfileAndTiming::IHighResolutionTimer* timer =
        ProfileAndTiming::InterfaceManager::GetHighResolutionTimerInterface();
    ASSERT_NE(nullptr, timer);
    EXPECT_EQ(timer, ProfileAndTiming::InterfaceManager::GetHighResolutionTimerInterface());
    EXPECT_EQ(9216000u, timer->QueryPerformanceFrequency());
    // This query also starts the clock; without it the half second below would not show in the
    // fence's stamp.
    EXPECT_EQ(0u, timer->QueryPerformanceCounter());
    platform::AdvanceClockNs(500'000'000);
    ProfileAndTiming::PS2_GPU_FENCE fence{};
    ProfileAndTiming::TimeLineCallBack::TimeLineCallback.CallBack(timer, &fence);
    // Half of 9,216,000: the callback stamps the fence with the timer's current count and leaves
    // the shared timers array at zero.
    EXPECT_EQ(4608000u, fence.time_stamp);
    for (std::uint64_t t : ProfileAndTiming::PS2_GPU_FENCE::timers) ASSERT_EQ(0u, t);
    EXPECT_EQ(2048u, sizeof ProfileAndTiming::PS2_GPU_FENCE::timers / sizeof(std::uint64_t));
}
