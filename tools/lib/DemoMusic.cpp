// The demo music: a bank container of note waves and one control table
// whose controls "Intro", "Level", "Tension" and "Sting" play on the player
// "Music". At 100 beats a minute a beat lasts 600 ms and a 4/4 bar 2400 ms.
#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

#include "tools/lib/SoundBankWriter.h"
#include "tools/lib/SoundSynth.h"
#include "tools/lib/SoundWriter.h"

namespace tools {

namespace {

constexpr std::uint32_t kBeat = 600, kBar = 4 * kBeat;

// The waves, by dependency index (the control table reaches each through a
// reference row naming its identifier). Each track plays one wave from its
// start: the intro's one-bar phrases, and two-bar stems of the loops (the
// bass and the tune in two variants each, the hats at two speeds, the
// drone), each as long as the loop it belongs to.
enum MusicWave : std::uint32_t {
    kPhrase1,
    kPhrase2,
    kPhrase3,
    kBassC,
    kBassA,
    kTuneG,
    kTuneD,
    kHats,
    kFastHats,
    kDrone,
    kChime,
    kWaveCount
};

constexpr std::uint32_t kMusicRate = 11025;

Bytes MusicGuid(std::uint32_t n) {
    Bytes id = {'B', 'R', 'M', 'U', 'S', 'I', 'C', static_cast<std::uint8_t>(n < 10 ? '0' + n : 'A' + n - 10)};
    id.resize(16, static_cast<std::uint8_t>(n));
    return id;
}

// A stem: `length` ms of silence with a note of `hertz` lasting `seconds`
// at each of `starts` (ms).
WaveDesc Stem(const char* name, std::uint32_t length, std::initializer_list<std::uint32_t> starts,
              std::initializer_list<double> hertz, double seconds) {
    WaveDesc w;
    w.rate = kMusicRate;
    w.name = name;
    w.samples.assign(std::size_t(length) * kMusicRate / 1000, 0);
    auto h = hertz.begin();
    for (std::uint32_t start : starts) {
        const WaveDesc note = SynthWave(name, seconds, kMusicRate, *h);
        if (h + 1 != hertz.end()) ++h;
        const std::size_t at = std::size_t(start) * kMusicRate / 1000;
        for (std::size_t i = 0; i < note.samples.size() && at + i < w.samples.size(); ++i)
            w.samples[at + i] = note.samples[i];
    }
    return w;
}

std::vector<std::uint32_t> Every(std::uint32_t step, std::uint32_t length) {
    std::vector<std::uint32_t> out;
    for (std::uint32_t t = 0; t < length; t += step) out.push_back(t);
    return out;
}

WaveDesc StemEvery(const char* name, std::uint32_t length, std::uint32_t step, double hertz, double seconds) {
    WaveDesc w = Stem(name, length, {}, {hertz}, seconds);
    for (std::uint32_t start : Every(step, length)) {
        const WaveDesc note = SynthWave(name, seconds, kMusicRate, hertz);
        const std::size_t at = std::size_t(start) * kMusicRate / 1000;
        for (std::size_t i = 0; i < note.samples.size() && at + i < w.samples.size(); ++i)
            w.samples[at + i] = note.samples[i];
    }
    return w;
}

BankTrack OnePlay(BankEvent play) {
    BankTrack t;
    t.events = {play};
    return t;
}

// The music track: the loop start, tempo, 4/4, the play that keeps it
// running (looping for ever), and the loop end after two bars. The loop
// start comes first so that each pass enters the tempo and signature again.
BankTrack GlobalTrack(std::uint32_t mask) {
    BankTrack t;
    t.flags = 1;
    t.variationMask = mask;
    t.events = {MarkerEvent(0, 1), TempoEvent(0, 100.0f), SignatureEvent(0, 4, 4), PlayEvent(0, 0xFFFF, 0),
                MarkerEvent(2 * kBar, 2)};
    return t;
}

} // namespace

Bytes DemoChimeGuid() {
    Bytes id = {'B', 'R', 'C', 'H', 'I', 'M', 'E', '1'};
    id.resize(16, 0x11);
    return id;
}

Bytes DemoMusicContainer(const Bytes& chimeGuid) {
    constexpr double C3 = 130.81, E3 = 164.81, G3 = 196.00, A3 = 220.00, C4 = 261.63, D4 = 293.66;
    const std::uint32_t loop = 2 * kBar;
    std::vector<WaveDesc> waves = {
        Stem("Music\\Demo\\Phrase1.wav", kBar, {0, kBeat, 2 * kBeat, 3 * kBeat}, {C3, E3, G3, C4}, 0.5),
        Stem("Music\\Demo\\Phrase2.wav", kBar, {0, kBeat, 2 * kBeat, 3 * kBeat}, {E3, G3, A3, C4}, 0.5),
        Stem("Music\\Demo\\Phrase3.wav", kBar, {0, kBeat, 2 * kBeat, 3 * kBeat}, {G3, A3, C4, D4}, 0.5),
        StemEvery("Music\\Demo\\BassC.wav", loop, 2 * kBeat, C3, 0.5),
        StemEvery("Music\\Demo\\BassA.wav", loop, 2 * kBeat, A3, 0.5),
        StemEvery("Music\\Demo\\TuneG.wav", loop, kBeat, G3, 0.4),
        StemEvery("Music\\Demo\\TuneD.wav", loop, kBeat, D4, 0.4),
        StemEvery("Music\\Demo\\Hats.wav", loop, kBeat / 2, 5200.0, 0.06),
        StemEvery("Music\\Demo\\FastHats.wav", loop, kBeat / 4, 5200.0, 0.06),
        StemEvery("Music\\Demo\\Drone.wav", loop, kBar, 87.31, 1.2)};
    std::vector<Bytes> forms;
    for (std::uint32_t n = 0; n < kChime; ++n) {
        waves[n].guid = MusicGuid(n);
        forms.push_back(WriteWave(waves[n]));
    }
    // The chime, under the identifier the level's own chime carries.
    WaveDesc chime = SynthWave("Sfx\\Demo\\Chime.wav", 0.5, 22050, 1200.0);
    chime.guid = chimeGuid;
    forms.push_back(WriteWave(chime));

    SoundBankDesc bank;
    bank.name = "Music\\Demo Music";
    bank.buckets = 7;
    for (std::uint32_t n = 0; n < kChime; ++n) bank.references.push_back(MusicGuid(n));
    bank.references.push_back(chimeGuid);
    // Variation tables: 0 the intro's phrases (sound rows), 1-2 the level's
    // bass and tune by the music track's mask (dependency rows).
    bank.variations = {{{0, 0, 0, 0xFFFF}, {1, 0, 0, 0xFFFF}, {2, 0, 0, 0xFFFF}},
                       {{kBassC, 0x1, 0, 0xFFFF}, {kBassA, 0x2, 0, 0xFFFF}},
                       {{kTuneG, 0x1, 0, 0xFFFF}, {kTuneD, 0x2, 0, 0xFFFF}}};
    // 12 dB down, as the other levels' music, so that the game's sounds
    // (the player's shots first) stand above it.
    auto musicSound = [](std::uint16_t layer) {
        BankSound s;
        s.player = "Music";
        s.layer = layer;
        s.priority = 100;
        s.volume = 75; // steps of 16 mB
        return s;
    };
    // Sounds 0-2: the intro's one-bar phrases.
    for (std::uint32_t phrase : {kPhrase1, kPhrase2, kPhrase3}) {
        BankSound s = musicSound(2);
        s.tracks = {OnePlay(PlayEvent(0, phrase))};
        bank.sounds.push_back(s);
    }
    // Sound 3: the level's loop: the music track (mask 0x3: one of two
    // variants), the bass and the tune of that variant, and the hats, whose
    // pitch and volume vary on each pass.
    {
        BankSound s = musicSound(1);
        s.tracks = {GlobalTrack(0x3), OnePlay(PlayVariationEvent(0, 1, 0x20)), OnePlay(PlayVariationEvent(0, 2, 0x20)),
                    OnePlay(PlayRandomEvent(0, kHats, -300, 300, -600, 0))};
        bank.sounds.push_back(s);
    }
    // Sound 4: tension: the drone on each bar and hats twice as fast.
    {
        BankSound s = musicSound(1);
        s.tracks = {GlobalTrack(0), OnePlay(PlayEvent(0, kDrone)), OnePlay(PlayEvent(0, kFastHats))};
        bank.sounds.push_back(s);
    }
    // Sound 5: the sting, on a layer of its own.
    {
        BankSound s = musicSound(3);
        s.tracks = {OnePlay(PlayEvent(0, kChime))};
        bank.sounds.push_back(s);
    }
    // Row 0: the tension's fades; row 1: the level's, whose fade-out lasts
    // longer than a bar so that a handover at the next bar ends it. Each
    // track of a fading voice steps its fade, so a row's times are the
    // fade's length times the sound's tracks: the tension's three tracks
    // fade in over 2 s, the level's four fade out over 3 s.
    bank.crossfades = {{3 * 2000, 3 * 2000}, {4 * 2000, 4 * 3000}};
    BankControl intro;
    intro.name = "Intro";
    intro.sound = 0;
    intro.variationTable = 0;
    BankControl level;
    level.name = "Level";
    level.sound = 3;
    level.flags = 0x4;
    level.crossfade = 1;
    BankControl tension;
    tension.name = "Tension";
    tension.sound = 4;
    tension.flags = 0x10 | 0x2;
    tension.crossfade = 0;
    BankControl sting;
    sting.name = "Sting";
    sting.sound = 5;
    sting.flags = 0x80;
    bank.controls = {intro, level, tension, sting};
    forms.push_back(WriteSoundBank(bank));
    return WriteContainer(Bytes(24, 0), forms);
}

Bytes CarParkMusicContainer() {
    // Three stems as long as the two-bar loop at 100 bpm, so the music never
    // stops between passes: the calm tune (a note a beat), the alarm's siren
    // on each half beat and its low note on each bar under it.
    constexpr double D3 = 146.83, F3 = 174.61, A3 = 220.00;
    const std::uint32_t loop = 2 * kBar;
    const std::vector<WaveDesc> waves = {
        Stem("Music\\CarPark\\Calm.wav", loop, {0, kBeat, 2 * kBeat, 3 * kBeat, kBar, kBar + kBeat, kBar + 2 * kBeat, kBar + 3 * kBeat},
             {D3, F3, A3, F3, D3, F3, A3, F3}, 0.6),
        StemEvery("Music\\CarPark\\Siren.wav", loop, kBeat / 2, 880.0, 0.3),
        Stem("Music\\CarPark\\Low.wav", loop, {0, kBar}, {D3}, 0.6)};
    auto guid = [](std::uint32_t n) {
        Bytes id = {'B', 'R', 'C', 'A', 'R', 'P', 'K', static_cast<std::uint8_t>('0' + n)};
        id.resize(16, static_cast<std::uint8_t>(0x40 + n));
        return id;
    };
    std::vector<Bytes> forms;
    SoundBankDesc bank;
    bank.name = "Music\\Car Park Music";
    bank.buckets = 3;
    for (std::uint32_t n = 0; n < waves.size(); ++n) {
        WaveDesc w = waves[n];
        w.guid = guid(n);
        forms.push_back(WriteWave(w));
        bank.references.push_back(guid(n));
    }
    // Both on the music's layer, so the alarm takes over from the calm tune.
    // 12 dB down, so that the game's sounds (the player's shots first)
    // stand above it.
    auto musicSound = [](std::initializer_list<BankTrack> tracks) {
        BankSound s;
        s.player = "Music";
        s.layer = 1;
        s.priority = 100;
        s.volume = 75; // steps of 16 mB
        s.tracks = tracks;
        return s;
    };
    bank.sounds = {musicSound({GlobalTrack(0), OnePlay(PlayEvent(0, 0))}),
                   musicSound({GlobalTrack(0), OnePlay(PlayEvent(0, 1)), OnePlay(PlayEvent(0, 2))})};
    BankControl calm;
    calm.name = "calm";
    calm.sound = 0;
    BankControl alarm;
    alarm.name = "alarm";
    alarm.sound = 1;
    bank.controls = {calm, alarm};
    forms.push_back(WriteSoundBank(bank));
    return WriteContainer(Bytes(24, 0), forms);
}

Bytes MissionMusicContainer(const std::string& bank, double root) {
    // A plucked note added into the wave: a sine with its octave, rising in
    // 5 ms and dying away over `seconds`.
    const std::uint32_t loop = 2 * kBar;
    std::vector<double> mix(std::size_t(loop) * kMusicRate / 1000, 0.0);
    auto pluck = [&mix](std::uint32_t at, double hertz, double seconds, double amplitude) {
        const std::size_t from = std::size_t(at) * kMusicRate / 1000;
        const std::size_t n = static_cast<std::size_t>(seconds * kMusicRate);
        for (std::size_t i = 0; i < n && from + i < mix.size(); ++i) {
            const double t = static_cast<double>(i) / kMusicRate;
            const double env = std::min(1.0, t / 0.005) * std::exp(-t * 3.0 / seconds);
            mix[from + i] += amplitude * env *
                             (std::sin(2 * 3.14159265358979 * hertz * t) + 0.3 * std::sin(4 * 3.14159265358979 * hertz * t));
        }
    };
    // The bass: the root, then its fifth, a half note each.
    for (std::uint32_t b = 0; b < 4; ++b) pluck(b * 2 * kBeat, b % 2 ? root * 1.5 : root, 1.1, 8000.0);
    // The tune: a note a beat from the minor scale an octave up.
    const double scale[] = {1.0, 9.0 / 8.0, 6.0 / 5.0, 4.0 / 3.0, 3.0 / 2.0, 8.0 / 5.0, 9.0 / 5.0, 2.0};
    const int steps[8] = {0, 2, 4, 2, 3, 4, 6, 4};
    for (std::uint32_t b = 0; b < 8; ++b) pluck(b * kBeat, 2.0 * root * scale[steps[b]], 0.5, 4500.0);
    // The hats: a short high tick on each off-beat.
    for (std::uint32_t b = 0; b < 8; ++b) pluck(b * kBeat + kBeat / 2, 4800.0, 0.04, 2000.0);
    // A soft drone on the root and its fifth under it all, each a whole
    // number of periods in the loop so that the loop's seam is seamless.
    const double seconds = loop / 1000.0;
    for (double hertz : {root, root * 1.5}) {
        const double f = std::round(hertz * seconds) / seconds;
        for (std::size_t i = 0; i < mix.size(); ++i)
            mix[i] += 1200.0 * std::sin(2 * 3.14159265358979 * f * static_cast<double>(i) / kMusicRate);
    }
    WaveDesc wave;
    wave.rate = kMusicRate;
    wave.name = bank + "\\Loop.wav";
    for (double v : mix) wave.samples.push_back(static_cast<std::int16_t>(std::lround(std::max(-30000.0, std::min(30000.0, v)))));
    // The bank's own identifier: its name's hash.
    const std::uint32_t hash = SoundBankHash(bank);
    wave.guid = {'B', 'R', 'M', 'I', 'S', static_cast<std::uint8_t>(hash), static_cast<std::uint8_t>(hash >> 8),
                 static_cast<std::uint8_t>(hash >> 16)};
    wave.guid.resize(16, static_cast<std::uint8_t>(hash >> 24));
    SoundBankDesc desc;
    desc.name = bank;
    desc.buckets = 3;
    desc.references = {wave.guid};
    BankSound calm;
    calm.player = "Music";
    calm.layer = 1;
    calm.priority = 100;
    calm.volume = 75; // -12 dB (steps of 16 mB)
    calm.tracks = {GlobalTrack(0), OnePlay(PlayEvent(0, 0))};
    desc.sounds = {calm};
    BankControl control;
    control.name = "calm";
    control.sound = 0;
    desc.controls = {control};
    return WriteContainer(Bytes(24, 0), {WriteWave(wave), WriteSoundBank(desc)});
}

} // namespace tools
