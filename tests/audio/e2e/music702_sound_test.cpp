// The demo music on 7-02, heard: per-second levels from the level's start
// against the golden; the music in both channels from "Level" at 3 s; the
// handover of "Level" to "Tension" on a bar of the music's 100 bpm 4/4; and
// the profile's music volume at 0 silencing the "Music" player.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "FrontEnd/GameInfo.h"
#include "FrontEnd/SaveData.h"
#include "core/Main.h"
#include "platform/host/Frame.h"
#include "platform/host/Settings.h"
#include "platform/hw/Gs.h"
#include "tests/audio/SoundProbe.h"
#include "tests/common/BootSnapshot.h"
#include "tests/common/FreshCards.h"
#include "tests/common/DemoDisc.h"

namespace {

constexpr unsigned kSeconds = 30; // "Intro" at 1 s to "Tension" at 20 s and its first loops
constexpr long long kFrames = 60 + kSeconds * 60;
constexpr long long kBarMs = 2400; // 4 beats of 600 ms at 100 bpm

std::string SlurpMusic(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct MusicRun {
    long long start = -1; // the blank of the level's start
    std::string log;
};

// How a run's profile is set before the music starts (at blank 45).
enum class Volumes {
    Profile,  // as a fresh profile has them
    MusicOff, // the music volume at 0
    Full,     // the music and the game's sounds at full volume (10), in mono
};

// Boots "-map 7-02" in a child writing `wav`, with the `audio` and `world`
// traces; `volumes` sets the profile's volumes before the music starts; a
// `pads` script drives pad 0 and `soundLog` names the sound log.
MusicRun BootMusic(const std::string& wav, const std::string& log, Volumes volumes, const std::string& pads = "",
                   const std::string& soundLog = "") {
    std::remove(wav.c_str());
    MusicRun run;
    const bool ok = RunBootChild([&] {
        if (!std::freopen(log.c_str(), "w", stdout)) _exit(3);
        UseFreshCards();
        platform::Settings& s = platform::GetSettings();
        s.frameLimit = kFrames;
        s.pace = false;
        s.trace = {"world", "audio"};
        s.audioOut = wav;
        s.padScript = pads;
        s.soundLog = soundLog;
        UseHandDrivenClock([volumes] {
            const unsigned long long blank = platform::VBlankCount();
            std::printf("blank %llu\n", blank);
            // The options' road: the profile's bytes, then the game told.
            if (volumes != Volumes::Profile && blank == 45 && pGameInfo && pGameInfo->ActiveProfile[0]) {
                Save_Data& profile = *pGameInfo->ActiveProfile[0];
                if (volumes == Volumes::MusicOff) {
                    profile.SetU8(SaveOffset::MusicVolume, 0);
                    std::printf("music volume 0\n");
                } else {
                    // And the sound mode "Mono" (0).
                    profile.SetU8(SaveOffset::MusicVolume, 10);
                    profile.SetU8(SaveOffset::GameVolume, 10);
                    profile.SetU8(SaveOffset::SoundMode, 0);
                    std::printf("full volumes\n");
                }
                pGameInfo->TellGameAboutOptions(0);
            }
        });
        char prog[] = "host0:brondels.elf", map[] = "-map", level[] = "7-02";
        char* argv[] = {prog, map, level, nullptr};
        platform::hw::gs::SkipPixels(!platform::PictureRead(s));
        BrondelsMain(3, argv);
        _exit(4);
    });
    if (!ok) return run;
    run.log = SlurpMusic(log);
    std::istringstream in(run.log);
    std::string line;
    long long blank = 0;
    while (std::getline(in, line)) {
        if (line.rfind("blank ", 0) == 0) blank = std::stoll(line.substr(6));
        if (line.rfind("world: level start 7-02", 0) == 0 && run.start < 0) run.start = blank;
    }
    return run;
}

// The number after `key` in the first line holding `text` (after the line
// holding `after`, when given); -1 when there is none.
long long NumberAfter(const std::string& log, const std::string& text, const std::string& key,
                      const std::string& after = "") {
    std::istringstream in(log);
    std::string line;
    bool armed = after.empty();
    while (std::getline(in, line)) {
        if (!armed) {
            armed = line.find(after) != std::string::npos;
            continue;
        }
        const std::size_t at = line.find(text);
        if (at == std::string::npos) continue;
        const std::size_t k = line.find(key, at);
        if (k != std::string::npos) return std::stoll(line.substr(k + key.size()));
    }
    return -1;
}

// The number after `key` in the last line holding `text` before the line
// holding `before`.
long long LastNumberBefore(const std::string& log, const std::string& text, const std::string& key,
                           const std::string& before) {
    std::istringstream in(log);
    std::string line;
    long long found = -1;
    while (std::getline(in, line)) {
        if (line.find(before) != std::string::npos) break;
        const std::size_t at = line.find(text);
        if (at == std::string::npos) continue;
        const std::size_t k = line.find(key, at);
        if (k != std::string::npos) found = std::stoll(line.substr(k + key.size()));
    }
    return found;
}

} // namespace

TEST(Music702Sound, TheMusicLoopsHandsOverOnABarAndFollowsTheProfilesVolume) {
    BRONDELS_SKIP_WITHOUT_DEMO_DISC();
    const std::string dir = BRONDELS_TEST_TMP;
    const MusicRun on = BootMusic(dir + "/music_702.wav", dir + "/music_702.txt", Volumes::Profile);
    ASSERT_GE(on.start, 0) << "the boot failed or never started 7-02";
    const std::vector<std::int16_t> samples = soundprobe::ReadWav(dir + "/music_702.wav");
    const std::string got = soundprobe::SecondLevels(samples, static_cast<std::size_t>(on.start), kSeconds);
    std::ofstream(dir + "/music_702_sound.txt") << got;
    EXPECT_EQ(SlurpMusic(std::string(BRONDELS_SOURCE_DIR) + "/tests/audio/golden/music_702_sound.txt"), got)
        << "the levels are in " << dir << "/music_702_sound.txt";

    // The handover: "Tension" asked for while "Level" plays; "Level" stops
    // on the first bar after the request, counted from the start of its
    // loop (its loop-start marker is dispatched on the first tick after the
    // restart, so the bar falls within two ticks after restart + n bars).
    const long long restart =
        LastNumberBefore(on.log, "music Level restarts its loop", " at ", "control Tension of Music\\Demo Music played");
    const long long handover = NumberAfter(on.log, "music Level handed over at a bar", " bar at ");
    ASSERT_GT(restart, 0);
    ASSERT_GT(handover, restart);
    const long long sinceLoop = handover - restart;
    const long long offBar = sinceLoop % kBarMs;
    EXPECT_GT(offBar, 0) << "handed over " << sinceLoop << " ms into the loop";
    EXPECT_LT(offBar, 34) << "handed over " << sinceLoop << " ms into the loop";
    EXPECT_GE(sinceLoop, kBarMs);

    // The profile's music volume at 0: the music is gone; what is left is
    // the level's own sounds, which play in a few seconds only.
    const MusicRun off = BootMusic(dir + "/music_702_off.wav", dir + "/music_702_off.txt", Volumes::MusicOff);
    ASSERT_EQ(on.start, off.start);
    ASSERT_NE(std::string::npos, off.log.find("music volume 0"));
    const std::vector<std::int16_t> quiet = soundprobe::ReadWav(dir + "/music_702_off.wav");
    std::istringstream loud(got), soft(soundprobe::SecondLevels(quiet, static_cast<std::size_t>(off.start), kSeconds));
    unsigned s = 0, t = 0;
    double l = 0, r = 0, ql = 0, qr = 0;
    unsigned checked = 0, silent = 0;
    while (loud >> s >> l >> r && soft >> t >> ql >> qr) {
        if (s < 4) continue; // "Level" from 3 s on
        SCOPED_TRACE("second " + std::to_string(s));
        EXPECT_GT(l, -50.0) << "music on the left";
        EXPECT_GT(r, -50.0) << "music on the right";
        // Over the level's quiet seconds the music stands 3 dB above what is
        // left without it; where the level's own sounds are as loud as the
        // music (the 12 dB-down "Tension" under them) it adds to them.
        if (ql < -40.0) EXPECT_GT(l, ql + 3.0);
        else EXPECT_GE(l, ql);
        if (qr < -40.0) EXPECT_GT(r, qr + 3.0);
        else EXPECT_GE(r, qr);
        silent += ql <= soundprobe::kSilence && qr <= soundprobe::kSilence;
        ++checked;
    }
    EXPECT_EQ(kSeconds - 4, checked);
    EXPECT_GE(silent, checked * 2 / 3) << "without the music most seconds are silent";
}

// The player's rifle over the music, every volume at full: the rifle held
// down for half a second while "Level" plays (after the intro cutscene has
// handed the view back). Each shot stands well above the music (its loudest
// frame 10 dB or more over the music's median level in the second before
// the burst), and however the shots and the music add up, no sample of the
// whole run reaches full scale. The profile's sound mode is "Mono": from the
// frame after the game is told, every sample is the same on both channels.
TEST(Music702Sound, ThePlayersShotsStandAboveTheMusicUnclippedAtFullVolumeInMono) {
    BRONDELS_SKIP_WITHOUT_DEMO_DISC();
    const std::string dir = BRONDELS_TEST_TMP;
    const std::string pads = dir + "/music_702_shots.pads";
    std::ofstream(pads) << "plug 0 dualshock2\nnext 900\npress 0 r1\nnext 30\nrelease 0 all\nnext 60\n";
    const MusicRun run = BootMusic(dir + "/music_702_shots.wav", dir + "/music_702_shots.txt", Volumes::Full, pads,
                                   dir + "/music_702_shots.log");
    ASSERT_GE(run.start, 0) << "the boot failed or never started 7-02";
    ASSERT_NE(std::string::npos, run.log.find("full volumes"));
    const std::vector<std::int16_t> samples = soundprobe::ReadWav(dir + "/music_702_shots.wav");
    const std::vector<soundprobe::Level> frames = soundprobe::FrameLevels(samples);
    ASSERT_GE(static_cast<long long>(frames.size()), kFrames - 10);
    EXPECT_EQ(0u, soundprobe::ClippedSamples(samples));
    std::size_t apart = 0;
    for (std::size_t i = 46 * 2 * 800; i + 1 < samples.size(); i += 2) apart += samples[i] != samples[i + 1];
    EXPECT_EQ(0u, apart) << "samples differing between the channels in mono";
    const std::vector<soundprobe::LogLine> log = soundprobe::ReadSoundLog(dir + "/music_702_shots.log");
    const std::vector<soundprobe::Voice> shots = soundprobe::Voices(log, "assault_rifle_fire");
    ASSERT_GE(shots.size(), 3u) << "the rifle never fired";
    const double music = soundprobe::MedianLevel(frames, shots.front().start - 60, shots.front().start, true);
    EXPECT_GT(music, -50.0) << "no music under the shots";
    for (const soundprobe::Voice& shot : shots) {
        SCOPED_TRACE("shot at frame " + std::to_string(shot.start));
        EXPECT_GE(soundprobe::LoudestFrame(frames, shot.start, shot.start + 3), music + 10.0)
            << "the music's median: " << music;
    }
}
