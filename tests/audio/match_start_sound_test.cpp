// The start of a deathmatch heard (the development boot of 40-01 with
// tests/game/player/golden/dm_4001.pads, as the split-screen scene runs
// it): both players confirm their equipment pages in one frame, two menu
// clicks at once, and player 0 fires from frame 211. The two clicks
// together stay at least 3 dB under each of the shots in the sound output.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/Main.h"
#include "platform/host/Settings.h"
#include "tests/audio/SoundProbe.h"
#include "tests/common/BootSnapshot.h"
#include "tests/common/DemoDisc.h"
#include "tests/common/FreshCards.h"

namespace {

// Boots "-map 40-01" with the scene's pads to the first shots in a child
// writing the sound output and log; false when the boot failed.
bool BootMatchStart(const std::string& wav, const std::string& log) {
    std::remove(wav.c_str());
    std::remove(log.c_str());
    return RunBootChild([&] {
        if (!std::freopen("/dev/null", "w", stdout)) _exit(3); // the game's own prints
        UseFreshCards();
        UseHandDrivenClock();
        platform::Settings& s = platform::GetSettings();
        s.frameLimit = 240;
        s.pace = false;
        s.padScript = std::string(BRONDELS_SOURCE_DIR) + "/tests/game/player/golden/dm_4001.pads";
        s.audioOut = wav;
        s.soundLog = log;
        char prog[] = "host0:brondels.elf", map[] = "-map", level[] = "40-01";
        char* argv[] = {prog, map, level, nullptr};
        BrondelsMain(3, argv);
        _exit(4);
    });
}

TEST(MatchStartSound, TwoConfirmsInOneFrameStayUnderAShot) {
    BRONDELS_SKIP_WITHOUT_DEMO_DISC();
    const std::string dir = BRONDELS_TEST_TMP;
    ASSERT_TRUE(BootMatchStart(dir + "/match_start.wav", dir + "/match_start.log"));
    const std::vector<soundprobe::Level> frames =
        soundprobe::FrameLevels(soundprobe::ReadWav(dir + "/match_start.wav"));
    const std::vector<soundprobe::LogLine> log = soundprobe::ReadSoundLog(dir + "/match_start.log");
    const std::vector<soundprobe::Voice> clicks = soundprobe::Voices(log, "sound sfx\\front-end\\select.wav");
    ASSERT_GE(clicks.size(), 2u);
    ASSERT_EQ(clicks[0].start, clicks[1].start) << "the two confirms are not in one frame";
    ASSERT_GT(clicks[0].end, clicks[0].start);
    const double both = soundprobe::LoudestFrame(frames, clicks[0].start, std::max(clicks[0].end, clicks[1].end));
    EXPECT_GT(both, -40.0) << "the confirms were not heard";
    const std::vector<soundprobe::Voice> shots = soundprobe::Voices(log, "sound sfx\\weapons\\assault_rifle_fire.wav");
    ASSERT_GE(shots.size(), 3u);
    for (const soundprobe::Voice& shot : shots) {
        SCOPED_TRACE("the shot at frame " + std::to_string(shot.start));
        EXPECT_LE(both, soundprobe::LoudestFrame(frames, shot.start, shot.start + 4) - 3.0);
    }
}

} // namespace
