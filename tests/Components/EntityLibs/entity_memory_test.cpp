// Entity memory facade and entity time.
#include <gtest/gtest.h>

#include <vector>

#include "Components/EntityLibs/EntityMemory.h"
#include "core/ProfileAndTiming.h"
#include "platform/host/Clock.h"

namespace {

// Counts both directions of traffic and can play a full heap: with room false it returns null and
// does not throw, though the attempt is still counted.
class CountingAllocator : public Interfaces::IAllocator {
public:
    void* Allocate(unsigned int size) override {
        ++allocations;
        return room ? ::operator new(size) : nullptr;
    }
    void Free(void* p) override {
        ++frees;
        ::operator delete(p);
    }
    bool room = true;
    int allocations = 0;
    int frees = 0;
};

// The constructor counter tells whether a new expression got as far as constructing the object.
struct Thing : EntityPoolAllocated {
    Thing() { ++constructed; }
    static inline int constructed = 0;
    int value[4] = {};
};

TEST(EntityMemory, RoutesThroughCurrentAllocatorAndNullSkipsConstructor) {
    // Remembered and put back at the end, because the counting allocator lives on this test's
    // stack.
    Interfaces::IAllocator* before = EntityMemory::GetAllocator();
    CountingAllocator counting;
    EntityMemory::SetAllocator(&counting);
    Thing* t = new Thing;
    ASSERT_NE(nullptr, t);
    delete t;
    EXPECT_EQ(1, counting.allocations);
    EXPECT_EQ(1, counting.frees);

    counting.room = false;
    Thing::constructed = 0;
    // The allocation function hands back null, and the new expression then yields null without
    // running the constructor.
    Thing* none = new Thing;
    EXPECT_EQ(nullptr, none);
    EXPECT_EQ(0, Thing::constructed);
    EntityMemory::SetAllocator(before);
}

TEST(EntityTime, ArithmeticAndSeconds) {
    EntityTime a(100), b(250);
    EXPECT_EQ(150u, (b - a).GetTicks());
    // Ticks are unsigned 64-bit, so 100 - 250 wraps to 2^64 - 150.
    EXPECT_EQ(0xffffffffffffff6aull, (a - b).GetTicks());
    EXPECT_TRUE(a <= b);
    EXPECT_FALSE(b <= a);
    EXPECT_FLOAT_EQ(1.0f, EntityTime(9216000).ToSeconds());
    EXPECT_EQ(0.0f, EntityTime().ToSeconds());
    // The top bit must be read as a large count and not as a sign.
    EXPECT_GT(EntityTime(1ull << 63).ToSeconds(), 0.0f);
}

TEST(EntityTime, FollowsTheHandDrivenClock) {
    // The clock is made manual before the timer is reset, so that the timer starts from a time
    // that stands still.
    platform::SetManualClock(true);
    ProfileAndTiming::PS2_HighResolutionTimer::ResetForTest();
    EXPECT_EQ(0u, EntityTime::GetCurrent().GetTicks());
    platform::AdvanceClockNs(10'000'000); // 10 ms
    // 9216000 ticks per second * 0.01 s = 92160. The next advance completes one full second.
    EXPECT_EQ(92160u, EntityTime::GetCurrent().GetTicks());
    platform::AdvanceClockNs(990'000'000);
    EXPECT_EQ(9216000u, EntityTime::GetCurrent().GetTicks());
    EXPECT_EQ(9216000u, ProfileAndTiming::PS2_HighResolutionTimer::QueryPerformanceFrequency());
    platform::SetManualClock(false);
    ProfileAndTiming::PS2_HighResolutionTimer::ResetForTest();
}

} // namespace
