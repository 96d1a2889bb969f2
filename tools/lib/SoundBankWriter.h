// Writer of sound banks: a control table ("AMPC": named controls, their
// sounds, tracks and events, variation tables, 3D rows, parameters with
// their curves, crossfade rows, references to other banks' resources by
// identifier, embedded waves and streams) and bank containers ("agcl").
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tools/lib/DemoBuilder.h"

namespace tools {

// One event record: a 12-byte head, then `data` (unless hasData is false)
// and the payload; the record's `extra` counts both.
struct BankEvent {
    std::uint32_t time = 0;
    std::uint8_t type = 2;
    std::uint16_t flags = 0;
    std::uint16_t arg = 1;
    bool hasData = true;
    std::uint32_t data = 0;
    Bytes payload;
};
// Event helpers: a play of dependency `dependency` (loop count `loops`), a
// play from variation table `table` (flags 0x4 | how), a play with random
// pitch and volume ranges, a marker (1 loop start, 2 loop end, 3 end), a
// tempo and a time signature at musical time `at`.
BankEvent PlayEvent(std::uint32_t time, std::uint32_t dependency, std::uint16_t loops = 1);
BankEvent PlayVariationEvent(std::uint32_t time, std::uint32_t table, std::uint16_t how = 0);
BankEvent PlayRandomEvent(std::uint32_t time, std::uint32_t dependency, std::int16_t pitchLow, std::int16_t pitchHigh,
                          std::int16_t volumeLow, std::int16_t volumeHigh);
BankEvent MarkerEvent(std::uint32_t time, std::uint32_t kind);
BankEvent TempoEvent(std::uint32_t time, float bpm, std::uint32_t at = 0);
BankEvent SignatureEvent(std::uint32_t time, std::uint8_t beats, std::uint8_t unit, std::uint32_t at = 0);
BankEvent StopEvent(std::uint32_t time);

struct BankTrack {
    std::uint16_t flags = 0; // bit 0: global
    std::uint32_t variationMask = 0;
    std::vector<BankEvent> events;
};

struct BankSound {
    std::vector<BankTrack> tracks;
    std::uint16_t volume = 0; // attenuation in steps of 16 mB
    std::uint8_t priority = 0;
    std::int16_t pitch = 0;
    std::uint16_t layer = 0xFFFF;
    std::string player; // empty: "Default"
    std::string group;  // empty: none
    std::uint16_t flags = 0;
    std::uint16_t params3D = 0xFFFF;
    std::uint32_t filter = 0;
};

struct BankControl {
    std::string name;
    std::uint16_t flags = 0;
    std::uint16_t sound = 0xFFFF;
    std::uint32_t variationTable = 0xFFFFFFFFu;
    std::uint16_t crossfade = 0;
    int bucket = -1; // -1: the name's bucket
};

struct BankVariation {
    std::uint32_t index = 0;
    std::uint32_t mask = 0;
    std::uint16_t low = 0, high = 0xFFFF;
};

struct Bank3D {
    std::uint16_t mode = 0;
    float minDistance = 1.0f, maxDistance = 1000.0f;
};

struct BankMapping {
    std::uint16_t track = 0;
    std::uint16_t type = 0; // 0 volume, 1 pitch
    std::vector<std::pair<std::uint16_t, std::int16_t>> points;
};

struct BankParameter {
    std::uint16_t sound = 0;
    std::string name;
    std::vector<BankMapping> mappings;
};

struct SoundBankDesc {
    std::string name; // a "name" chunk when not empty
    Bytes guid;       // a "guid" chunk when not empty
    std::uint32_t buckets = 31;
    std::string waveBank, streamBank; // empty: no name
    std::vector<BankControl> controls;
    std::vector<BankSound> sounds;
    std::vector<std::vector<BankVariation>> variations;
    std::vector<Bank3D> rows3D;
    std::vector<BankParameter> parameters;
    std::vector<std::pair<std::uint16_t, std::uint16_t>> crossfades; // {in, out}
    std::vector<Bytes> references; // 16-byte identifiers
    std::vector<Bytes> embedded;   // nested "WAVE"/"WAVS" forms, in dependency order
};

// Where each chunk's data lies in the written form (by chunk id; "trkl" and
// "ampw" give their first sub-chunk), for tests that damage a bank.
using SoundBankLayout = std::map<std::string, std::size_t>;

// The name's hash (a bucket is the hash modulo the bucket count).
std::uint32_t SoundBankHash(const std::string& name);
Bytes WriteSoundBank(const SoundBankDesc& desc, SoundBankLayout* layout = nullptr);

// A bank container: "XWDH" (the header bytes as given, none when empty)
// and the nested forms in order.
Bytes WriteContainer(const Bytes& header, const std::vector<Bytes>& forms);

// The demo music: note waves and the control table "Intro", "Level",
// "Tension" and "Sting" (every sound 12 dB down, as the other levels'
// music), in a container. `chimeGuid` names the wave the "Sting" plays by
// reference.
Bytes DemoMusicContainer(const Bytes& chimeGuid);
// The identifier the demo's chime carries.
Bytes DemoChimeGuid();
// 8-01's music: note waves and the control table "calm" and "alarm" (both
// on the player "Music", layer 1, 12 dB down), in a container.
Bytes CarParkMusicContainer();
// A mission's music: one wave of plucked notes and a control table named
// `bank` whose one control "calm" loops it (two bars at 100 beats a minute)
// on the player "Music", layer 1: a bass line on the root (`root` hertz)
// and its fifth, a tune of the root's minor scale, soft hats on the
// off-beats and a drone under them, 12 dB down so that the game's sounds
// stand above it.
Bytes MissionMusicContainer(const std::string& bank, double root);

} // namespace tools
