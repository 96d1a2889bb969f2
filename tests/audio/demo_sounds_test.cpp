// The demo disc's own sounds, made by name: each kind sounds like what it
// is (a shot cracks and dies away, a casing rings high, an impact on flesh
// thuds low, an explosion rumbles on), each weapon and each surface has a
// sound of its own, and no shared sound reaches full scale.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "game/player/Player.h"
#include "tools/lib/FrontEndWriter.h"
#include "tools/lib/GameSounds.h"
#include "tools/lib/SoundSynth.h"
#include "tools/lib/SoundWriter.h"

namespace {

constexpr std::uint32_t kRate = 11025;

// RMS in dB of full scale over [from, to) seconds.
double SynthLevel(const tools::WaveDesc& w, double from, double to) {
    const std::size_t a = std::min(w.samples.size(), static_cast<std::size_t>(from * w.rate));
    const std::size_t b = std::min(w.samples.size(), static_cast<std::size_t>(to * w.rate));
    double sum = 0.0;
    for (std::size_t i = a; i < b; ++i) sum += double(w.samples[i]) * w.samples[i];
    if (b <= a || sum <= 0.0) return -120.0;
    return 20.0 * std::log10(std::sqrt(sum / double(b - a)) / 32768.0);
}

// The sound's main frequency, read from its zero crossings over its loud
// part (the samples within 30 dB of its peak).
double SynthPitch(const tools::WaveDesc& w) {
    int peak = 0;
    for (std::int16_t s : w.samples) peak = std::max(peak, std::abs(int(s)));
    const double floor = peak * 0.0316;
    std::size_t crossings = 0, loud = 0;
    for (std::size_t i = 1; i < w.samples.size(); ++i) {
        if (std::abs(w.samples[i]) < floor && std::abs(w.samples[i - 1]) < floor) continue;
        ++loud;
        if ((w.samples[i] >= 0) != (w.samples[i - 1] >= 0)) ++crossings;
    }
    return loud ? 0.5 * double(crossings) * w.rate / double(loud) : 0.0;
}

// The time from the start until the level of 10 ms windows falls 20 dB
// below the loudest window.
double SynthDecay(const tools::WaveDesc& w) {
    const double step = 0.01, seconds = double(w.samples.size()) / w.rate;
    double loudest = -120.0;
    for (double t = 0.0; t < seconds; t += step) loudest = std::max(loudest, SynthLevel(w, t, t + step));
    double last = 0.0;
    for (double t = 0.0; t < seconds; t += step)
        if (SynthLevel(w, t, t + step) > loudest - 20.0) last = t + step;
    return last;
}

int SynthPeak(const tools::WaveDesc& w) {
    int peak = 0;
    for (std::int16_t s : w.samples) peak = std::max(peak, std::abs(int(s)));
    return peak;
}

TEST(DemoSounds, EachKindSoundsLikeWhatItIs) {
    const struct {
        const char* name;
        double lowHz, highHz; // the main frequency's range
        double maxDecay;      // seconds until 20 dB down
        int minPeak;
    } kinds[] = {
        // The player's rifle: a loud crack of noise, gone within a quarter second.
        {"Sfx\\Weapons\\Assault_Rifle_fire.wav", 700.0, 5000.0, 0.2, 20000},
        // A spent casing: a high brass ring.
        {"Sfx\\Weapons\\Shellcase01.wav", 2000.0, 5500.0, 0.2, 3000},
        // Rounds into a body and into wood: low thuds.
        {"Sfx\\Weapons\\bullet-impacts\\flesh\\01.wav", 40.0, 400.0, 0.12, 8000},
        {"Sfx\\Weapons\\bullet-impacts\\wood\\wood01.wav", 100.0, 600.0, 0.1, 8000},
        // A round on metal rings well above them.
        {"Sfx\\Weapons\\bullet-impacts\\metal\\metal01.wav", 900.0, 5000.0, 0.2, 5000},
        // A body falling: the lowest thud of all.
        {"Sfx\\Strat-specific\\Enemy\\bodyfall01.wav", 30.0, 200.0, 0.25, 10000},
        // A footstep on stone: a short, low tap.
        {"Sfx\\Footsteps\\cement_l.wav", 40.0, 400.0, 0.05, 5000},
        // The checkpoint's chime: two held notes.
        {"Sfx\\HUD\\CheckpointActivated.wav", 800.0, 1400.0, 0.35, 5000},
    };
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.name);
        const tools::WaveDesc w = tools::SynthSound(k.name, kRate);
        EXPECT_EQ(static_cast<std::size_t>(tools::SynthSeconds(k.name) * kRate + 0.5), w.samples.size());
        EXPECT_GE(SynthPeak(w), k.minPeak);
        const double pitch = SynthPitch(w);
        EXPECT_GE(pitch, k.lowHz);
        EXPECT_LE(pitch, k.highHz);
        EXPECT_LE(SynthDecay(w), k.maxDecay);
    }
    // An explosion rumbles on: a third of a second in, still within 20 dB of
    // its start, and low.
    const tools::WaveDesc blast = tools::SynthSound("Sfx\\Strat-specific\\grenades\\explosion.wav", kRate);
    EXPECT_GT(SynthLevel(blast, 0.3, 0.4), SynthLevel(blast, 0.0, 0.1) - 20.0);
    EXPECT_LT(SynthPitch(blast), 400.0);
}

// The loudest stretch of `seconds` (RMS, dB of full scale).
double LoudestLevel(const tools::WaveDesc& w, double seconds) {
    double loudest = -120.0;
    const double length = double(w.samples.size()) / w.rate;
    for (double t = 0.0; t + seconds <= length + 1e-9; t += 0.005)
        loudest = std::max(loudest, SynthLevel(w, t, t + seconds));
    return loudest;
}

// The blasts by kind against the shots: a grenade that blinds or stuns the
// room (the flash-bang, the EMP) is at least as loud as any single shot,
// over its whole length and over its loudest tenth of a second; no blast
// (those two, the concussion's two, a mine's) is more than 6 dB over the
// loudest shot's tenth of a second.
TEST(DemoSounds, GrenadesAreAsLoudAsAShotAndNoBlastFarLouder) {
    double shotLevel = -120.0, shotPeak = -120.0;
    for (const char* shot :
         {"Sfx\\Weapons\\Assault_Rifle_fire.wav", "Sfx\\Weapons\\Sniper_Rifle_fire.wav",
          "Sfx\\Weapons\\Machine_Gun_fire.wav", "Sfx\\Weapons\\Pistol_Silenced_fire.wav",
          "Sfx\\Weapons\\shotgun_blast01.wav", "Sfx\\Weapons\\enemy-weapons\\ak-47\\ak47-newloop.wav",
          "Sfx\\Weapons\\enemy-weapons\\glock17\\1.wav"}) {
        const tools::WaveDesc w = tools::SynthSound(shot, kRate);
        shotLevel = std::max(shotLevel, SynthLevel(w, 0.0, double(w.samples.size()) / w.rate));
        shotPeak = std::max(shotPeak, LoudestLevel(w, 0.1));
    }
    const struct {
        const char* name;
        bool blinds;
    } blasts[] = {
        {"Sfx\\Strat-specific\\grenades\\flashbang.wav", true},
        {"Sfx\\Strat-specific\\grenades\\emp-grenade.wav", true},
        {"Sfx\\Strat-specific\\grenades\\explosion.wav", false},
        {"Sfx\\Strat-specific\\grenades\\explosion2.wav", false},
        {"Sfx\\Strat-specific\\MotionDetectorMine\\bomb-explode01.wav", false},
    };
    for (const auto& b : blasts) {
        SCOPED_TRACE(b.name);
        const tools::WaveDesc w = tools::SynthSound(b.name, kRate);
        EXPECT_LE(SynthPeak(w), 32000);
        const double peak = LoudestLevel(w, 0.1);
        EXPECT_LE(peak, shotPeak + 6.0);
        if (!b.blinds) continue;
        EXPECT_GE(SynthLevel(w, 0.0, double(w.samples.size()) / w.rate), shotLevel);
        EXPECT_GE(peak, shotPeak);
    }
}

// The special rounds' reports (the rifle's and the PDW's magnum, tracer and
// armour-piercing rounds, the player's sound rows 26-29) are shots like
// their gun's own round (the assault rifle's, the machine gun's), a crack
// dying away as fast, and as loud over their loudest tenth of a second.
TEST(DemoSounds, SpecialRoundsSoundAsLoudAsTheirGunsOwnRound) {
    const char* const* rows = ENTITYVEXAPlayer::PlayerSoundsFilenames;
    const struct {
        const char* round;
        const char* gun;
    } rounds[] = {
        {rows[26], "Sfx\\Weapons\\Assault_Rifle_fire.wav"},
        {rows[27], "Sfx\\Weapons\\Assault_Rifle_fire.wav"},
        {rows[28], "Sfx\\Weapons\\Machine_Gun_fire.wav"},
        {rows[29], "Sfx\\Weapons\\Machine_Gun_fire.wav"},
    };
    for (const auto& r : rounds) {
        SCOPED_TRACE(r.round);
        const tools::WaveDesc round = tools::SynthSound(r.round, kRate), gun = tools::SynthSound(r.gun, kRate);
        EXPECT_GE(SynthPeak(round), 20000);
        EXPECT_NEAR(LoudestLevel(round, 0.1), LoudestLevel(gun, 0.1), 1.5);
        EXPECT_GE(SynthPitch(round), 700.0);
        EXPECT_LE(SynthPitch(round), 5000.0);
        EXPECT_LE(SynthDecay(round), SynthDecay(gun) + 0.03);
    }
}

// Two sounds are told apart by ear when their decay or their pitch differs
// by a fifth or more.
bool SynthDistinct(const tools::WaveDesc& a, const tools::WaveDesc& b) {
    const double da = SynthDecay(a), db = SynthDecay(b), pa = SynthPitch(a), pb = SynthPitch(b);
    return std::fabs(da - db) >= 0.2 * std::max(da, db) || std::fabs(pa - pb) >= 0.2 * std::max(pa, pb);
}

TEST(DemoSounds, EveryWeaponAndEverySurfaceSoundsItsOwn) {
    const std::vector<std::vector<std::string>> groups = {
        // The player's four guns and the NPCs' single-shot guns.
        {"Sfx\\Weapons\\Pistol_Silenced_fire.wav", "Sfx\\Weapons\\Assault_Rifle_fire.wav",
         "Sfx\\Weapons\\Sniper_Rifle_fire.wav", "Sfx\\Weapons\\Machine_Gun_fire.wav",
         "Sfx\\Weapons\\enemy-weapons\\glock17\\1.wav", "Sfx\\Weapons\\shotgun_blast01.wav"},
        // A round on each surface.
        {"Sfx\\Weapons\\bullet-impacts\\concrete\\concrete01.wav", "Sfx\\Weapons\\bullet-impacts\\flesh\\01.wav",
         "Sfx\\Weapons\\bullet-impacts\\glass\\glass01.wav", "Sfx\\Weapons\\bullet-impacts\\metal\\metal01.wav",
         "Sfx\\Weapons\\bullet-impacts\\pipes\\pipe01.wav", "Sfx\\Weapons\\bullet-impacts\\snow\\snow01.wav",
         "Sfx\\Weapons\\bullet-impacts\\water\\water01.wav", "Sfx\\Weapons\\bullet-impacts\\wood\\wood01.wav"},
        // Footsteps on each floor.
        {"Sfx\\Footsteps\\cement_l.wav", "Sfx\\Footsteps\\L-metal.wav", "Sfx\\Footsteps\\wood_L.wav",
         "Sfx\\Footsteps\\carpet_l.wav", "Sfx\\Footsteps\\snow_L.wav", "Sfx\\Footsteps\\ftwater_L01.wav"},
    };
    for (const std::vector<std::string>& group : groups)
        for (std::size_t i = 0; i < group.size(); ++i)
            for (std::size_t j = i + 1; j < group.size(); ++j) {
                SCOPED_TRACE(group[i] + " / " + group[j]);
                EXPECT_TRUE(SynthDistinct(tools::SynthSound(group[i], kRate), tools::SynthSound(group[j], kRate)));
            }
}

// Every shared sound is made by a rule of its kind (none is left the plain
// tone of a name without a rule), is heard and stays below full scale.
TEST(DemoSounds, EverySharedSoundHasItsKindAndNoneReachesFullScale) {
    const std::vector<std::string> names = tools::DemoGlobalSounds();
    ASSERT_FALSE(names.empty());
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(tools::IsDemoGlobalSound(name));
        const tools::WaveDesc w = tools::SynthSound(name, kRate);
        ASSERT_FALSE(w.samples.empty());
        EXPECT_NE(tools::ToneWave(tools::SynthSeconds(name), kRate).samples, w.samples) << "a plain tone";
        const int peak = SynthPeak(w);
        EXPECT_GE(peak, 1000);
        EXPECT_LE(peak, 32000);
    }
    // Names match without case, as the game looks them up.
    EXPECT_TRUE(tools::IsDemoGlobalSound("SFX\\WEAPONS\\ASSAULT_RIFLE_FIRE.WAV"));
    EXPECT_FALSE(tools::IsDemoGlobalSound("Sfx\\Weapons\\no-such-gun.wav"));
}

// The levels of the sound's 10 ms windows (dB of full scale).
std::vector<double> WindowLevels(const tools::WaveDesc& w) {
    std::vector<double> out;
    const double seconds = double(w.samples.size()) / w.rate;
    for (double t = 0.0; t + 0.01 <= seconds; t += 0.01) out.push_back(SynthLevel(w, t, t + 0.01));
    return out;
}

// The strongest period of 40 ms from `from` seconds, as a frequency (Hz),
// and how alike the wave is to itself one period on (normalised
// autocorrelation, 1 for a steady wave).
double Periodicity(const tools::WaveDesc& w, double from, double lowHz, double highHz, double& hertz) {
    const std::size_t a = static_cast<std::size_t>(from * w.rate), n = static_cast<std::size_t>(0.04 * w.rate);
    double best = 0.0;
    hertz = 0.0;
    for (std::size_t lag = std::size_t(w.rate / highHz); lag <= std::size_t(w.rate / lowHz); ++lag) {
        if (a + n + lag > w.samples.size()) break;
        double xy = 0.0, xx = 0.0, yy = 0.0;
        for (std::size_t i = a; i < a + n; ++i) {
            const double x = w.samples[i], y = w.samples[i + lag];
            xy += x * y;
            xx += x * x;
            yy += y * y;
        }
        const double r = xx > 0.0 && yy > 0.0 ? xy / std::sqrt(xx * yy) : 0.0;
        if (r > best) {
            best = r;
            hertz = double(w.rate) / double(lag);
        }
    }
    return best;
}

// Every spoken line the disc holds (briefings, radio and squad lines, the
// NPCs' dialogue, the player's shouts) sounds like speech: syllables that
// rise and fall by 20 dB or more several times a second, a voice pitched
// as a person's (70-300 Hz), a sound that changes from syllable to
// syllable (its brightness, read from the zero crossings, varies), and a
// level of speech (the loud windows' median between -24 and -12 dB).
TEST(DemoSounds, SpokenLinesSoundLikeSpeech) {
    const struct {
        const char* name;
        double seconds;
        int minSyllables;
    } lines[] = {
        {"Localised\\English\\Briefings\\Co-op\\30-01_Method.wav", 1.5, 4},
        {"Localised\\English\\Briefings\\03-01\\03-01_Mission.wav", 1.25, 3},
        {"Localised\\English\\00-00_GENERIC_DIALOGUES\\TOLVARD\\GENERIC_TOLVARD_006.wav", 1.0, 2},
        {"Speech\\Radio\\Demo03.wav", 2.0, 5},
        {"Final_Dialogue\\CHARACTER-EMOTIVES\\Generic-FemalePain\\Female_Pain001.wav", 0.6, 1},
    };
    for (const auto& line : lines) {
        SCOPED_TRACE(line.name);
        const tools::WaveDesc w = tools::SynthWave(line.name, line.seconds, kRate);
        ASSERT_EQ(static_cast<std::size_t>(line.seconds * kRate + 0.5), w.samples.size());
        EXPECT_NE(tools::ToneWave(line.seconds, kRate).samples, w.samples) << "a plain tone";
        EXPECT_LE(SynthPeak(w), 32000);
        const std::vector<double> levels = WindowLevels(w);
        const double loudest = *std::max_element(levels.begin(), levels.end());
        // Syllables: each rise above loudest - 10 dB after a dip below
        // loudest - 20 dB starts one.
        int syllables = 0;
        bool dipped = true;
        std::vector<double> loud;
        for (double l : levels) {
            if (l < loudest - 20.0) dipped = true;
            if (l > loudest - 10.0) {
                loud.push_back(l);
                if (dipped) ++syllables;
                dipped = false;
            }
        }
        EXPECT_GE(syllables, line.minSyllables);
        std::sort(loud.begin(), loud.end());
        ASSERT_FALSE(loud.empty());
        EXPECT_GT(loud[loud.size() / 2], -24.0);
        EXPECT_LT(loud[loud.size() / 2], -12.0);
        // A person's pitch in the loud windows, and a brightness that
        // changes through the line.
        int pitched = 0, windows = 0;
        double brightest = 0.0, dullest = 1.0e9;
        for (std::size_t k = 0; k + 4 < levels.size(); ++k) {
            if (levels[k] < loudest - 6.0 || levels[k + 3] < loudest - 6.0) continue;
            ++windows;
            double hertz = 0.0;
            if (Periodicity(w, 0.01 * double(k), 60.0, 400.0, hertz) > 0.5 && hertz >= 70.0 && hertz <= 300.0)
                ++pitched;
            tools::WaveDesc part;
            part.rate = w.rate;
            part.samples.assign(w.samples.begin() + std::ptrdiff_t(k * kRate / 100),
                                w.samples.begin() + std::ptrdiff_t((k + 3) * kRate / 100));
            const double zc = SynthPitch(part);
            brightest = std::max(brightest, zc);
            dullest = std::min(dullest, zc);
        }
        ASSERT_GT(windows, 0);
        EXPECT_GE(pitched * 2, windows) << "most loud windows carry a voice's pitch";
        if (line.minSyllables >= 3) {
            EXPECT_GT(brightest, dullest * 1.4) << "every syllable sounds the same";
        }
    }
    // A woman's voice is pitched above a man's.
    double man = 0.0, woman = 0.0;
    const tools::WaveDesc m = tools::SynthWave("Final_Dialogue\\CHARACTER-EMOTIVES\\Generic-MalePain\\Male_Pain001.wav", 0.6, kRate);
    const tools::WaveDesc f = tools::SynthWave("Final_Dialogue\\CHARACTER-EMOTIVES\\Generic-FemalePain\\Female_Pain001.wav", 0.6, kRate);
    Periodicity(m, 0.1, 60.0, 400.0, man);
    Periodicity(f, 0.1, 60.0, 400.0, woman);
    EXPECT_GT(woman, man * 1.3);
}

// The title's music moves (an arpeggio over four chords: its notes' pitches
// change every eighth of a second and take at least five values over the
// loop), sits at the missions' music level (-40 to -32 dB of full scale
// over its loop) and starts and ends its loop near silence, so the seam
// does not click.
TEST(DemoSounds, TitleMusicMovesAtTheMissionsLevel) {
    const tools::WaveDesc w = tools::SynthWave(tools::kFrontEndMusic, 4.0, 22050, 220.0);
    ASSERT_EQ(88200u, w.samples.size());
    const double level = SynthLevel(w, 0.0, 4.0);
    EXPECT_GT(level, -40.0);
    EXPECT_LT(level, -32.0);
    EXPECT_LT(std::abs(int(w.samples.front())), 200);
    EXPECT_LT(std::abs(int(w.samples.back())), 200);
    std::vector<double> pitches;
    for (int k = 0; k < 32; ++k) {
        double hertz = 0.0;
        Periodicity(w, k * 0.125 + 0.01, 150.0, 600.0, hertz);
        pitches.push_back(std::round(hertz / 10.0) * 10.0);
    }
    std::vector<double> distinct = pitches;
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    EXPECT_GE(distinct.size(), 5u);
    int changes = 0;
    for (std::size_t k = 1; k < pitches.size(); ++k) changes += pitches[k] != pitches[k - 1];
    EXPECT_GE(changes, 20);
}

// The hums (a prop's idle hum, a machine's, a room's) and a place's steady
// sounds (wind, a hiss, a crackle) are written as loops over their whole
// length, whose seam is no bigger a step than any step inside them, so an
// entity asking for the hum every frame hears it on without a gap or a
// click; other sounds are one-shots.
TEST(DemoSounds, HumsAreSeamlessLoops) {
    for (const char* name : {"Sfx\\Level-specific\\DMatch-Specific\\HealthPoint\\Idle.wav",
                             "Sfx\\Level-specific\\DMatch-Specific\\Bagman\\idle.wav",
                             "Sfx\\Strat-specific\\DestructableVendingMachine\\soda-machinehum.wav",
                             "Sfx\\Ambience\\office_hum.wav", "Sfx\\Ambience\\yard_wind_loop.wav",
                             "Sfx\\Ambience\\gas_hiss_loop.wav", "Sfx\\Ambience\\sparks_crackle_loop.wav"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(tools::SynthLoops(name));
        const tools::WaveDesc w = tools::SynthSound(name, kRate);
        ASSERT_GT(w.samples.size(), 1000u);
        EXPECT_TRUE(w.loop);
        EXPECT_EQ(0u, w.loopStart);
        EXPECT_EQ(w.samples.size(), std::size_t(w.loopLength));
        int largest = 0;
        for (std::size_t i = 1; i < w.samples.size(); ++i)
            largest = std::max(largest, std::abs(int(w.samples[i]) - int(w.samples[i - 1])));
        EXPECT_LE(std::abs(int(w.samples.front()) - int(w.samples.back())), largest);
    }
    EXPECT_FALSE(tools::SynthLoops("Sfx\\Weapons\\Assault_Rifle_fire.wav"));
    EXPECT_FALSE(tools::SynthSound("Sfx\\Weapons\\Assault_Rifle_fire.wav", kRate).loop);
}

// The largest normalised cross-correlation of two sounds within 2 ms of
// each other (1: the same recording).
double Likeness(const tools::WaveDesc& a, const tools::WaveDesc& b) {
    const std::size_t n = std::min(a.samples.size(), b.samples.size());
    double ea = 0.0, eb = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        ea += double(a.samples[i]) * a.samples[i];
        eb += double(b.samples[i]) * b.samples[i];
    }
    const long shift = long(0.002 * a.rate);
    double best = 0.0;
    for (long lag = -shift; lag <= shift; ++lag) {
        double sum = 0.0;
        for (long i = std::max(0L, -lag); i < long(n) && i + lag < long(n); ++i)
            sum += double(a.samples[std::size_t(i)]) * b.samples[std::size_t(i + lag)];
        best = std::max(best, std::fabs(sum) / std::sqrt(ea * eb));
    }
    return best;
}

// Where a sound has variants to be picked at random (the rounds striking a
// body or a wall, the enemies' three shots of a gun), no two are the same
// recording: each pair correlates below 0.8.
TEST(DemoSounds, VariantsAreNotTheSameRecording) {
    const std::vector<std::vector<std::string>> sets = {
        {"Sfx\\Weapons\\bullet-impacts\\flesh\\01.wav", "Sfx\\Weapons\\bullet-impacts\\flesh\\02.wav",
         "Sfx\\Weapons\\bullet-impacts\\flesh\\03.wav", "Sfx\\Weapons\\bullet-impacts\\flesh\\04.wav",
         "Sfx\\Weapons\\bullet-impacts\\flesh\\05.wav"},
        {"Sfx\\Weapons\\bullet-impacts\\concrete\\concrete01.wav", "Sfx\\Weapons\\bullet-impacts\\concrete\\concrete02.wav",
         "Sfx\\Weapons\\bullet-impacts\\concrete\\concrete03.wav", "Sfx\\Weapons\\bullet-impacts\\concrete\\concrete04.wav"},
        {"Sfx\\Weapons\\enemy-weapons\\glock17\\1.wav", "Sfx\\Weapons\\enemy-weapons\\glock17\\2.wav",
         "Sfx\\Weapons\\enemy-weapons\\glock17\\3.wav"},
        {"Sfx\\Weapons\\enemy-weapons\\Spas\\Franchi_SPAS12_01.wav", "Sfx\\Weapons\\enemy-weapons\\Spas\\Franchi_SPAS12_02.wav",
         "Sfx\\Weapons\\enemy-weapons\\Spas\\Franchi_SPAS12_03.wav"},
    };
    for (const std::vector<std::string>& set : sets)
        for (std::size_t i = 0; i < set.size(); ++i)
            for (std::size_t j = i + 1; j < set.size(); ++j) {
                SCOPED_TRACE(set[i] + " / " + set[j]);
                EXPECT_LT(Likeness(tools::SynthSound(set[i], kRate), tools::SynthSound(set[j], kRate)), 0.8);
            }
}

} // namespace
