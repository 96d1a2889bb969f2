// BRONDELS_TRACE: a comma-separated list of channels.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/host/Settings.h"

namespace {

// Puts a channel list into the environment, reloads the settings and asks which channels are on.
// The reload must follow each change, because the checks look at the state it leaves. Empty items
// between commas are skipped, so ",anim,," turns on anim alone.
TEST(Settings, TraceChannels) {
    struct {
        const char* value;
        bool anim, world;
    } cases[] = {{"anim", true, false}, {"world,anim", true, true}, {",anim,,", true, false},
                 {"", false, false}};
    for (auto& c : cases) {
        setenv("BRONDELS_TRACE", c.value, 1);
        platform::ReloadSettings();
        EXPECT_EQ(c.anim, platform::TraceOn("anim")) << c.value;
        EXPECT_EQ(c.world, platform::TraceOn("world")) << c.value;
    }
    EXPECT_FALSE(platform::TraceOn(nullptr));
    // Every channel of the table parses, all at once too.
    std::string all;
    for (const char* c : platform::TraceChannels()) {
        setenv("BRONDELS_TRACE", c, 1);
        platform::ReloadSettings();
        EXPECT_TRUE(platform::TraceOn(c)) << c;
        // The comma goes before each name but the first, so the joined list has no empty item.
        all += std::string(all.empty() ? "" : ",") + c;
    }
    setenv("BRONDELS_TRACE", all.c_str(), 1);
    platform::ReloadSettings();
    EXPECT_TRUE(platform::TraceOn("qib"));
    // Leaves no channel on for tests that run later in this process.
    unsetenv("BRONDELS_TRACE");
    platform::ReloadSettings();
    EXPECT_FALSE(platform::TraceOn("anim"));
}

} // namespace
