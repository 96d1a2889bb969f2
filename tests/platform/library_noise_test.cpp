// What a library writes to standard error while a device starts: shown as
// it came when the device started, kept off the terminal (and on the
// device's trace channel only) when it did not.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/host/LibraryNoise.h"
#include "platform/host/Settings.h"

namespace {

struct NoiseCase {
    const char* name;
    bool started;      // End's `shown`
    bool traced;       // the channel on
    bool onStderr;     // the library's lines on standard error
    bool onTrace;      // ... and on the trace
};

TEST(LibraryNoise, ShownWhenTheDeviceStartsElseOnlyOnTheTrace) {
    const std::vector<NoiseCase> cases = {
        {"started", true, false, true, false},
        {"started, traced", true, true, true, false},
        {"not started", false, false, false, false},
        {"not started, traced", false, true, false, true},
    };
    const std::string said = "ALSA lib pcm.c:1:(open) Unknown PCM default\nerror: no display\n";
    for (const NoiseCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string>& trace = platform::GetSettings().trace;
        const std::vector<std::string> before = trace;
        if (c.traced) trace.push_back("sound");
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        std::fputs("before\n", stderr);
        std::string caught;
        {
            platform::LibraryNoise noise;
            // A library writes straight to the descriptor, past stdio.
            ASSERT_EQ(static_cast<ssize_t>(said.size()), write(2, said.data(), said.size()));
            noise.End(c.started, "sound");
            caught = noise.Caught();
        }
        std::fputs("after\n", stderr);
        const std::string err = ::testing::internal::GetCapturedStderr();
        const std::string out = ::testing::internal::GetCapturedStdout();
        trace = before;
        EXPECT_EQ(said, caught);
        EXPECT_EQ(c.onStderr ? "before\n" + said + "after\n" : "before\nafter\n", err);
        EXPECT_EQ(c.onTrace ? "sound: library: ALSA lib pcm.c:1:(open) Unknown PCM default\n"
                              "sound: library: error: no display\n"
                            : "",
                  out);
    }
}

// A catch not ended by hand shows what it caught when it goes (a device
// start that returns early without a word of its own hides nothing).
TEST(LibraryNoise, NotEndedShowsWhatItCaught) {
    ::testing::internal::CaptureStderr();
    {
        platform::LibraryNoise noise;
        std::fputs("library line\n", stderr);
    }
    EXPECT_EQ("library line\n", ::testing::internal::GetCapturedStderr());
}

} // namespace
