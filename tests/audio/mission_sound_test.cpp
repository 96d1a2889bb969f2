// Sound probes of the whole-program runs, the audio form of their picture
// probes: the campaign loop (mission 2 on 3-01, and the title page left
// idle before the attract movie), the co-op mission on 30-01 and a match on
// 41-01. The runs are the tests reelboot_campaign_loop_replays,
// reelboot_coop_campaign_from_the_boot and reelboot_match_from_the_boot,
// which write their sound log ("sound.log") and sound output ("sound.wav");
// the probes run after them over those files, in the folders
// BRONDELS_CAMPAIGN_SOUND, BRONDELS_COOP_SOUND and BRONDELS_MATCH_SOUND
// name. Without the folders they are skipped. The log's frames are the
// sitting's, as the sound output counts them.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/audio/SoundProbe.h"

namespace {


struct SoundRun {
    std::vector<std::int16_t> samples;
    std::vector<soundprobe::Level> frames;
    std::vector<soundprobe::LogLine> log;
};

// The run whose folder the variable names; false when it is not set.
bool ReadRun(const char* variable, SoundRun& run) {
    const char* dir = std::getenv(variable);
    if (!dir) return false;
    run.samples = soundprobe::ReadWav(std::string(dir) + "/sound.wav");
    run.frames = soundprobe::FrameLevels(run.samples);
    run.log = soundprobe::ReadSoundLog(std::string(dir) + "/sound.log");
    return true;
}

// Music that plays throughout: from half a second after its control starts
// until the game pauses (the mission's end screen), no frame falls silent,
// and it sits in the middle (the two channels' median levels within 1 dB).
void ExpectMusicThroughout(const SoundRun& run, const std::string& bank, long long minFrames) {
    const long long from = soundprobe::FirstFrame(run.log, "control calm of " + bank + " played");
    ASSERT_GE(from, 0) << "the mission's music never started";
    const long long to = soundprobe::FirstFrame(run.log, "pause Game3D on", from);
    ASSERT_GT(to, from + minFrames) << "the mission was played for less than the probe needs";
    ASSERT_GE(static_cast<long long>(run.frames.size()), to);
    EXPECT_GT(soundprobe::QuietestFrame(run.frames, from + 30, to), -50.0)
        << "a frame of the mission's play fell silent";
    const double left = soundprobe::MedianLevel(run.frames, from + 30, to, true);
    const double right = soundprobe::MedianLevel(run.frames, from + 30, to, false);
    EXPECT_GT(left, -40.0);
    EXPECT_NEAR(left, right, 1.0);
}

TEST(MissionSound, CampaignMissionAndTitlePageCarryTheirMusic) {
    SoundRun run;
    if (!ReadRun("BRONDELS_CAMPAIGN_SOUND", run)) GTEST_SKIP() << "runs after reelboot_campaign_loop_replays";
    ASSERT_FALSE(run.frames.empty());
    EXPECT_EQ(0u, soundprobe::ClippedSamples(run.samples));
    // The first play of mission 2.
    ExpectMusicThroughout(run, "Music\\Bank Music", 600);
    // The title page left idle for the 1,800 frames before the attract
    // movie: its music loops on to the hand-over (the front end's music
    // voice stops there).
    long long handOver = -1;
    for (const soundprobe::LogLine& l : run.log)
        if (l.text.find("voice stop") != std::string::npos &&
            l.text.find("sound music\\vexa test 1 ps2.wav") != std::string::npos && l.frame > handOver)
            handOver = l.frame;
    ASSERT_GT(handOver, 1800) << "the front end's music never stopped for the attract movie";
    EXPECT_GT(soundprobe::QuietestFrame(run.frames, handOver - 1800 + 60, handOver - 10), -50.0)
        << "the title page fell silent while left idle";
}

TEST(MissionSound, CoopMissionCarriesItsMusic) {
    SoundRun run;
    if (!ReadRun("BRONDELS_COOP_SOUND", run)) GTEST_SKIP() << "runs after reelboot_coop_campaign_from_the_boot";
    ASSERT_FALSE(run.frames.empty());
    EXPECT_EQ(0u, soundprobe::ClippedSamples(run.samples));
    ExpectMusicThroughout(run, "Music\\Coop Music", 600);
}

// Each of the player's rifle shots stands at least 10 dB above the match's
// sound before the first of them (the median of the ten seconds before: the
// props' hums, footsteps), in both channels alike (the player's own gun is
// heard from where the listener is).
TEST(MissionSound, MatchPlayersShotsAreHeard) {
    SoundRun run;
    if (!ReadRun("BRONDELS_MATCH_SOUND", run)) GTEST_SKIP() << "runs after reelboot_match_from_the_boot";
    ASSERT_FALSE(run.frames.empty());
    EXPECT_EQ(0u, soundprobe::ClippedSamples(run.samples));
    std::vector<long long> shots;
    for (const soundprobe::LogLine& l : run.log)
        if (l.text.find("voice start") != std::string::npos &&
            l.text.find("sound sfx\\weapons\\assault_rifle_fire.wav") != std::string::npos)
            shots.push_back(l.frame);
    ASSERT_GE(shots.size(), 5u) << "the match's kills are shots";
    ASSERT_GT(shots.front(), 600);
    const double before = soundprobe::MedianLevel(run.frames, shots.front() - 600, shots.front(), true);
    for (long long shot : shots) {
        SCOPED_TRACE(shot);
        ASSERT_LT(shot + 4, static_cast<long long>(run.frames.size()));
        soundprobe::Level loudest{soundprobe::kSilence, soundprobe::kSilence};
        for (long long f = shot; f < shot + 4; ++f)
            if (run.frames[std::size_t(f)].left + run.frames[std::size_t(f)].right > loudest.left + loudest.right)
                loudest = run.frames[std::size_t(f)];
        EXPECT_GT(loudest.left, -30.0);
        EXPECT_GT(loudest.left, before + 10.0);
        EXPECT_NEAR(loudest.left, loudest.right, 3.0);
    }
}

} // namespace
