// The demo music: a bank container of note waves and one control table
// whose controls "Intro", "Level", "Tension" and "Sting" play on the player
// "Music". At 100 beats a minute a beat lasts 600 ms and a 4/4 bar 2400 ms.
#include <string>
#include <vector>

#include "tools/lib/SoundBankWriter.h"
#include "tools/lib/SoundSynth.h"
#include "tools/lib/SoundWriter.h"

namespace tools {

namespace {

constexpr std::uint32_t kBeat = 600, kBar = 4 * kBeat;

// The waves, by dependency index (the control table reaches each through a
// reference row naming its identifier).
enum MusicWave : std::uint32_t { kC3, kE3, kG3, kA3, kC4, kD4, kHat, kDrone, kChime, kWaveCount };

Bytes MusicGuid(std::uint32_t n) {
    Bytes id = {'B', 'R', 'M', 'U', 'S', 'I', 'C', static_cast<std::uint8_t>('0' + n)};
    id.resize(16, static_cast<std::uint8_t>(n));
    return id;
}

BankTrack Phrase(std::initializer_list<std::uint32_t> notes) {
    BankTrack t;
    std::uint32_t time = 0;
    for (std::uint32_t n : notes) {
        t.events.push_back(PlayEvent(time, n));
        time += kBeat;
    }
    return t;
}

// The music track: tempo, 4/4, a two-bar loop, looping for ever.
BankTrack GlobalTrack(std::uint32_t mask) {
    BankTrack t;
    t.flags = 1;
    t.variationMask = mask;
    t.events = {TempoEvent(0, 100.0f), SignatureEvent(0, 4, 4), MarkerEvent(0, 1), MarkerEvent(2 * kBar, 2)};
    return t;
}

BankTrack Hats(std::uint32_t step) {
    BankTrack t;
    for (std::uint32_t time = 0; time < 2 * kBar; time += step)
        t.events.push_back(PlayRandomEvent(time, kHat, -300, 300, -600, 0));
    return t;
}

} // namespace

Bytes DemoChimeGuid() {
    Bytes id = {'B', 'R', 'C', 'H', 'I', 'M', 'E', '1'};
    id.resize(16, 0x11);
    return id;
}

Bytes DemoMusicContainer(const Bytes& chimeGuid) {
    struct Note {
        const char* name;
        double seconds, hertz;
    };
    const Note notes[kChime] = {{"Music\\Demo\\C3.wav", 0.5, 130.81}, {"Music\\Demo\\E3.wav", 0.5, 164.81},
                                {"Music\\Demo\\G3.wav", 0.5, 196.00}, {"Music\\Demo\\A3.wav", 0.5, 220.00},
                                {"Music\\Demo\\C4.wav", 0.4, 261.63}, {"Music\\Demo\\D4.wav", 0.4, 293.66},
                                {"Music\\Demo\\Hat.wav", 0.06, 5200.0}, {"Music\\Demo\\Drone.wav", 1.2, 87.31}};
    std::vector<Bytes> forms;
    for (std::uint32_t n = 0; n < kChime; ++n) {
        WaveDesc w = SynthWave(notes[n].name, notes[n].seconds, 11025, notes[n].hertz);
        w.guid = MusicGuid(n);
        forms.push_back(WriteWave(w));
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
                       {{kC3, 0x1, 0, 0xFFFF}, {kA3, 0x2, 0, 0xFFFF}},
                       {{kG3, 0x1, 0, 0xFFFF}, {kD4, 0x2, 0, 0xFFFF}}};
    auto musicSound = [](std::uint16_t layer) {
        BankSound s;
        s.player = "Music";
        s.layer = layer;
        s.priority = 100;
        return s;
    };
    // Sounds 0-2: the intro's one-bar phrases.
    for (auto phrase : {Phrase({kC3, kE3, kG3, kC4}), Phrase({kE3, kG3, kA3, kC4}), Phrase({kG3, kA3, kC4, kD4})}) {
        BankSound s = musicSound(2);
        s.tracks = {phrase};
        bank.sounds.push_back(s);
    }
    // Sound 3: the level's loop: the music track (mask 0x3: one of two
    // variants), the bass on each half bar, the tune on each beat, the hats.
    {
        BankSound s = musicSound(1);
        BankTrack bass, tune;
        for (std::uint32_t time = 0; time < 2 * kBar; time += 2 * kBeat)
            bass.events.push_back(PlayVariationEvent(time, 1, 0x20));
        for (std::uint32_t time = 0; time < 2 * kBar; time += kBeat)
            tune.events.push_back(PlayVariationEvent(time, 2, 0x20));
        s.tracks = {GlobalTrack(0x3), bass, tune, Hats(kBeat / 2)};
        bank.sounds.push_back(s);
    }
    // Sound 4: tension: the drone on each bar and hats twice as fast.
    {
        BankSound s = musicSound(1);
        BankTrack drone;
        for (std::uint32_t time = 0; time < 2 * kBar; time += kBar) drone.events.push_back(PlayEvent(time, kDrone));
        s.tracks = {GlobalTrack(0), drone, Hats(kBeat / 4)};
        bank.sounds.push_back(s);
    }
    // Sound 5: the sting, on a layer of its own.
    {
        BankSound s = musicSound(3);
        s.tracks = {Phrase({kChime})};
        bank.sounds.push_back(s);
    }
    bank.crossfades = {{2000, 2000}};
    BankControl intro;
    intro.name = "Intro";
    intro.sound = 0;
    intro.variationTable = 0;
    BankControl level;
    level.name = "Level";
    level.sound = 3;
    level.flags = 0x4;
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
    // Four note waves: the calm tune's three and the alarm's siren note.
    struct Note {
        const char* name;
        double seconds, hertz;
    };
    const Note notes[4] = {{"Music\\CarPark\\D3.wav", 0.6, 146.83},
                           {"Music\\CarPark\\F3.wav", 0.6, 174.61},
                           {"Music\\CarPark\\A3.wav", 0.6, 220.00},
                           {"Music\\CarPark\\Siren.wav", 0.3, 880.00}};
    auto guid = [](std::uint32_t n) {
        Bytes id = {'B', 'R', 'C', 'A', 'R', 'P', 'K', static_cast<std::uint8_t>('0' + n)};
        id.resize(16, static_cast<std::uint8_t>(0x40 + n));
        return id;
    };
    std::vector<Bytes> forms;
    SoundBankDesc bank;
    bank.name = "Music\\Car Park Music";
    bank.buckets = 3;
    for (std::uint32_t n = 0; n < 4; ++n) {
        WaveDesc w = SynthWave(notes[n].name, notes[n].seconds, 11025, notes[n].hertz);
        w.guid = guid(n);
        forms.push_back(WriteWave(w));
        bank.references.push_back(guid(n));
    }
    auto musicSound = [](std::initializer_list<BankTrack> tracks) {
        BankSound s;
        s.player = "Music";
        s.layer = 1;
        s.priority = 100;
        s.tracks = tracks;
        return s;
    };
    // Sound 0, "calm": the slow tune, a note a beat. Sound 1, "alarm": the
    // siren on each half beat over the low note.
    BankTrack siren;
    for (std::uint32_t time = 0; time < kBar; time += kBeat / 2) siren.events.push_back(PlayEvent(time, 3));
    bank.sounds = {musicSound({GlobalTrack(0), Phrase({0, 1, 2, 1})}), musicSound({GlobalTrack(0), siren, Phrase({0})})};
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

} // namespace tools
