// Level 1-01 heard: the development boot's sound output (the radio line
// streamed from the package file, the chime from sound memory, then 1-02)
// probed second by second from the level's start against the committed
// levels, and two runs writing the same WAV bytes.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "core/Main.h"
#include "platform/host/Frame.h"
#include "platform/host/Settings.h"
#include "platform/hw/Gs.h"
#include "tests/audio/SoundProbe.h"
#include "tests/common/BootSnapshot.h"
#include "tests/common/FreshCards.h"
#include "tests/common/DemoDisc.h"

namespace {

constexpr unsigned kSeconds = 8; // the chime, the radio line, 1-01's end and 1-02's start
constexpr long long kFrames = 40 + kSeconds * 60;

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Boots "-map 1-01" in a child writing `wav`; returns the frame of the
// level's start (-1 when the boot failed).
long long Boot(const std::string& wav, const std::string& log) {
    std::remove(wav.c_str());
    const bool ok = RunBootChild([&] {
        if (!std::freopen(log.c_str(), "w", stdout)) _exit(3);
        UseFreshCards();
        platform::Settings& s = platform::GetSettings();
        s.frameLimit = kFrames;
        s.pace = false;
        s.trace = {"world"};
        s.audioOut = wav;
        // The clock follows the blanks; each blank's number is printed, so
        // the level's start is found between them.
        UseHandDrivenClock([] { std::printf("blank %llu\n", static_cast<unsigned long long>(platform::VBlankCount())); });
        char prog[] = "host0:brondels.elf", map[] = "-map", level[] = "1-01";
        char* argv[] = {prog, map, level, nullptr};
        // No picture taken: the drawing's pixel work is left out (the child ends
        // with the boot); what the boot prints is the same.
        platform::hw::gs::SkipPixels(!platform::PictureRead(s));
        BrondelsMain(3, argv);
        _exit(4);
    });
    if (!ok) return -1;
    std::ifstream in(log);
    std::string line;
    long long blank = 0;
    while (std::getline(in, line)) {
        if (line.rfind("blank ", 0) == 0) blank = std::stoll(line.substr(6));
        if (line.rfind("world: level start 1-01", 0) == 0) return blank;
    }
    return -1;
}

} // namespace

TEST(Level101Sound, MatchesItsGoldenAndRepeatsByteForByte) {
    BRONDELS_SKIP_WITHOUT_DEMO_DISC();
    const std::string dir = BRONDELS_TEST_TMP;
    const long long start = Boot(dir + "/level101_a.wav", dir + "/level101_a.txt");
    ASSERT_GE(start, 0) << "the boot failed or never started 1-01";
    const std::vector<std::int16_t> samples = soundprobe::ReadWav(dir + "/level101_a.wav");
    const std::string got = soundprobe::SecondLevels(samples, static_cast<std::size_t>(start), kSeconds);
    {
        std::ofstream out(dir + "/level101_sound.txt");
        out << got;
    }
    const std::string golden = Slurp(std::string(BRONDELS_SOURCE_DIR) + "/tests/audio/golden/level101_sound.txt");
    EXPECT_EQ(golden, got) << "the levels are in " << dir << "/level101_sound.txt";
    // Something sounds in the first seconds: the probe hears the voices.
    const std::vector<soundprobe::Level> frames = soundprobe::FrameLevels(samples);
    ASSERT_GT(frames.size(), static_cast<std::size_t>(start + 180));
    double loudest = soundprobe::kSilence;
    for (long long f = start; f < start + 180; ++f) loudest = std::max(loudest, frames[f].left);
    EXPECT_GT(loudest, -40.0);
    // The second run writes the same bytes.
    ASSERT_EQ(start, Boot(dir + "/level101_b.wav", dir + "/level101_b.txt"));
    EXPECT_TRUE(Slurp(dir + "/level101_a.wav") == Slurp(dir + "/level101_b.wav"));
}
