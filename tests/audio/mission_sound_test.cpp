// Sound probes of the whole-program runs, the audio form of their picture
// probes: the campaign loop (mission 2 on 3-01, and the title page left
// idle before the attract movie), the co-op mission on 30-01 and a match on
// 41-01. The runs are the tests reelboot_campaign_loop_replays,
// reelboot_coop_campaign_from_the_boot and reelboot_match_from_the_boot,
// which write their sound log ("sound.log") and sound output ("sound.wav");
// the probes run after them over those files, in the folders
// BRONDELS_CAMPAIGN_SOUND, BRONDELS_COOP_SOUND and BRONDELS_MATCH_SOUND
// name. Without the folders they are skipped. The log's frames are the
// sitting's, as the sound output counts them. Beside the music they hear the
// title page's music move at the missions' level, the co-op briefing speak,
// the match's health station hum on without a restart while the briefcase
// of another mode stays silent, and the menus' clicks sit well under the
// match's shots and near the title's music.
#include <gtest/gtest.h>

#include <algorithm>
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
    // The title's music sits within 6 dB of the mission's, and moves: over
    // every second its frames' levels span 3 dB or more (a held chord stays
    // flat).
    const long long mission = soundprobe::FirstFrame(run.log, "control calm of Music\\Bank Music played");
    const long long missionEnd = soundprobe::FirstFrame(run.log, "pause Game3D on", mission);
    const double missionLevel = soundprobe::MedianLevel(run.frames, mission + 30, missionEnd, true);
    const double titleLevel = soundprobe::MedianLevel(run.frames, handOver - 1800 + 60, handOver - 10, true);
    EXPECT_NEAR(titleLevel, missionLevel, 6.0);
    for (long long second = handOver - 1800 + 60; second + 60 < handOver - 10; second += 60) {
        SCOPED_TRACE(second);
        double low = 0.0, high = soundprobe::kSilence;
        for (long long f = second; f < second + 60; ++f) {
            low = std::min(low, run.frames[std::size_t(f)].left);
            high = std::max(high, run.frames[std::size_t(f)].left);
        }
        EXPECT_GT(high - low, 3.0) << "the title's music stands still";
    }
}

// The co-op briefing's spoken lines sound like speech, not a held tone: while
// each line plays (from its start to its end or stop) its frames rise to a
// speaking level (loudest above -24 dB) and fall back at least 15 dB between
// syllables, several times a second.
TEST(MissionSound, CoopBriefingSpeaksAndMissionCarriesItsMusic) {
    SoundRun run;
    if (!ReadRun("BRONDELS_COOP_SOUND", run)) GTEST_SKIP() << "runs after reelboot_coop_campaign_from_the_boot";
    ASSERT_FALSE(run.frames.empty());
    EXPECT_EQ(0u, soundprobe::ClippedSamples(run.samples));
    int lines = 0;
    for (const soundprobe::Voice& line : soundprobe::Voices(run.log, "briefings\\co-op\\")) {
        SCOPED_TRACE(line.sound);
        ASSERT_GT(line.end, line.start + 30) << "a briefing line shorter than half a second";
        ++lines;
        double loudest = soundprobe::kSilence;
        for (long long f = line.start; f < line.end; ++f) loudest = std::max(loudest, run.frames[std::size_t(f)].left);
        EXPECT_GT(loudest, -24.0);
        int syllables = 0;
        bool dipped = true;
        for (long long f = line.start; f < line.end; ++f) {
            const double v = run.frames[std::size_t(f)].left;
            if (v < loudest - 15.0) dipped = true;
            if (v > loudest - 6.0 && dipped) {
                ++syllables;
                dipped = false;
            }
        }
        EXPECT_GE(syllables * 60, 2 * (line.end - line.start)) << "fewer than two syllables a second";
    }
    EXPECT_GE(lines, 2) << "the co-op briefing spoke no line";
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

// The menus' clicks against the match's shots and the title's music: every
// select, back and scroll click of the run (the front end's and the match's
// menus) sits at least 10 dB under the loudest of player 0's rifle shots;
// each heard over the title page's music stands 3 dB or more over the
// music's median level (heard) and less than 6 dB over its loudest frame
// (near it: about as loud as its notes).
TEST(MissionSound, MatchMenuClicksSitWellUnderAShotAndNearTheTitleMusic) {
    SoundRun run;
    if (!ReadRun("BRONDELS_MATCH_SOUND", run)) GTEST_SKIP() << "runs after reelboot_match_from_the_boot";
    double shot = soundprobe::kSilence;
    for (const soundprobe::Voice& v : soundprobe::Voices(run.log, "sound sfx\\weapons\\assault_rifle_fire.wav"))
        shot = std::max(shot, soundprobe::LoudestFrame(run.frames, v.start, v.start + 4));
    ASSERT_GT(shot, -30.0) << "no shot was heard";
    const std::vector<soundprobe::Voice> music = soundprobe::Voices(run.log, "sound music\\vexa test 1 ps2.wav");
    const std::vector<soundprobe::Voice> clicks = soundprobe::Voices(run.log, "sound sfx\\front-end\\");
    ASSERT_FALSE(music.empty());
    ASSERT_FALSE(clicks.empty());
    // The title's music alone: from half a second in to the first click.
    ASSERT_GT(clicks[0].start, music[0].start + 90);
    const double median = soundprobe::MedianLevel(run.frames, music[0].start + 30, clicks[0].start, true);
    const double loudest = soundprobe::LoudestFrame(run.frames, music[0].start + 30, clicks[0].start - 1);
    int overMusic = 0;
    for (const soundprobe::Voice& c : clicks) {
        SCOPED_TRACE(c.sound + " at frame " + std::to_string(c.start));
        ASSERT_GT(c.end, c.start);
        const double click = soundprobe::LoudestFrame(run.frames, c.start, c.end);
        EXPECT_LE(click, shot - 10.0) << "the loudest shot: " << shot;
        if (c.start < music[0].start || (music[0].end >= 0 && c.end > music[0].end)) continue;
        ++overMusic;
        EXPECT_GE(click, median + 3.0) << "the title's music, its median: " << median;
        EXPECT_LT(click, loudest + 6.0) << "the title's music, its loudest frame: " << loudest;
    }
    EXPECT_GE(overMusic, 3);
}

// A match's health station hums on from where it stands: its idle hum is
// started once (a loop, not a sound started again each time it ends, ten or
// more times a minute), and the briefcase, which deathmatch hides, is never
// heard.
TEST(MissionSound, MatchPropsHumWithoutRestartsInTheirModeOnly) {
    SoundRun run;
    if (!ReadRun("BRONDELS_MATCH_SOUND", run)) GTEST_SKIP() << "runs after reelboot_match_from_the_boot";
    std::vector<long long> starts;
    for (const soundprobe::LogLine& l : run.log)
        if (l.text.find("voice start") != std::string::npos &&
            l.text.find("sound sfx\\level-specific\\dmatch-specific\\healthpoint\\idle.wav") != std::string::npos)
            starts.push_back(l.frame);
    ASSERT_FALSE(starts.empty()) << "the health station never hummed";
    // Started again only when it comes back into hearing or the level
    // restarts: at most twice and once more a minute.
    const long long span = static_cast<long long>(run.frames.size());
    EXPECT_LE(static_cast<long long>(starts.size()), 2 + span / 3600) << "the hum restarts as it ends";
    EXPECT_EQ(-1, soundprobe::FirstFrame(run.log, "sound sfx\\level-specific\\dmatch-specific\\bagman\\idle.wav volume"))
        << "the briefcase hums in deathmatch";
}

} // namespace
