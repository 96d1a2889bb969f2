// The squad level heard in 3D: the pad script puts the walking agents on
// the leader's left, then turns the leader round so their steps come from
// its right. Per-second levels of the sound output against the golden, and
// the near side at least 6 dB above the far side in the two seconds the
// player trace names: the second before the turn and the second after it.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "core/Main.h"
#include "platform/host/Settings.h"
#include "tests/audio/SoundProbe.h"
#include "tests/common/BootSnapshot.h"
#include "tests/common/FreshCards.h"
#include "tests/common/DemoDisc.h"

namespace {

constexpr unsigned kSeconds = 10;
constexpr long long kFrames = kSeconds * 60;
// The pad script's turn: frames 210-255.
constexpr unsigned kBeforeTurn = 2;
constexpr unsigned kAfterTurn = 4;

std::string SlurpPan(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool BootPan(const std::string& wav, const std::string& log) {
    std::remove(wav.c_str());
    return RunBootChild([&] {
        if (!std::freopen(log.c_str(), "w", stdout)) _exit(3);
        UseFreshCards();
        platform::Settings& s = platform::GetSettings();
        s.frameLimit = kFrames;
        s.pace = false;
        s.trace = {"player"};
        s.audioOut = wav;
        s.padScript = std::string(BRONDELS_SOURCE_DIR) + "/tests/audio/golden/pan_104.pads";
        // The clock follows the blanks, so the run repeats.
        UseHandDrivenClock([] {});
        char prog[] = "host0:brondels.elf", map[] = "-map", level[] = "1-04";
        char* argv[] = {prog, map, level, nullptr};
        BrondelsMain(3, argv);
        _exit(4);
    });
}

} // namespace

TEST(Pan104Sound, TheAgentsStepsMoveFromTheLeftToTheRightWhenTheLeaderTurns) {
    BRONDELS_SKIP_WITHOUT_DEMO_DISC();
    const std::string dir = BRONDELS_TEST_TMP;
    ASSERT_TRUE(BootPan(dir + "/pan_104.wav", dir + "/pan_104.txt"));
    const std::vector<std::int16_t> samples = soundprobe::ReadWav(dir + "/pan_104.wav");
    const std::string got = soundprobe::SecondLevels(samples, 0, kSeconds);
    std::ofstream(dir + "/pan_104_sound.txt") << got;
    EXPECT_EQ(SlurpPan(std::string(BRONDELS_SOURCE_DIR) + "/tests/audio/golden/pan_104_sound.txt"), got)
        << "the levels are in " << dir << "/pan_104_sound.txt";
    // The seconds' levels, left and right.
    std::istringstream lines(got);
    double left[kSeconds] = {}, right[kSeconds] = {};
    unsigned s = 0;
    double l = 0, r = 0;
    while (lines >> s >> l >> r)
        if (s < kSeconds) {
            left[s] = l;
            right[s] = r;
        }
    EXPECT_GE(left[kBeforeTurn] - right[kBeforeTurn], 6.0) << "before the turn the steps are on the left";
    EXPECT_GE(right[kAfterTurn] - left[kAfterTurn], 6.0) << "after the turn they are on the right";
}
