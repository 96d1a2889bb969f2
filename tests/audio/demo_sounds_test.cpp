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

} // namespace
