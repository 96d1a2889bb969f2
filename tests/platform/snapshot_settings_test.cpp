// The snapshot frame list of BRONDELS_SNAPSHOT.
#include <gtest/gtest.h>

#include "platform/host/Settings.h"

// Parses frame numbers and ranges into inclusive pairs, a lone 45 giving {45, 45}. The second
// parse must replace what the first left in the vector. Frame 0, falling ranges and empty items
// are refused.
TEST(SnapshotSettings, FrameRanges) {
    std::vector<std::pair<long long, long long>> r;
    ASSERT_TRUE(platform::ParseFrameRanges("5", r));
    EXPECT_EQ((std::vector<std::pair<long long, long long>>{{5, 5}}), r);
    ASSERT_TRUE(platform::ParseFrameRanges("1-30,45,50-50", r));
    EXPECT_EQ((std::vector<std::pair<long long, long long>>{{1, 30}, {45, 45}, {50, 50}}), r);
    for (const char* bad : {"", "0", "x", "3-1", "1,", ",1", "1--2", "-4", "1-", "2 ", "1.5"})
        EXPECT_FALSE(platform::ParseFrameRanges(bad, r)) << bad;
}
