// The host's sound output: 48 kHz stereo, 800 samples per vertical blank.
// Sources (the sound processor, later the game's mixer) add their samples
// into each blank's block; BRONDELS_AUDIO_OUT=FILE.wav writes the result.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform {

constexpr unsigned kSoundOutRate = 48000;
constexpr unsigned kSoundOutSamplesPerBlank = 800;

// Starts the output once: every vertical blank from now on writes 800
// samples (silence when no source plays); opens BRONDELS_AUDIO_OUT when set.
void SoundOutStart();

// Adds `frames` stereo samples (left, right interleaved, 32-bit sums) to mix.
using SoundSource = std::function<void(std::int32_t* mix, unsigned frames)>;
// Starts the output (once; opens BRONDELS_AUDIO_OUT when set) and adds a
// source; returns its id.
int SoundOutAddSource(SoundSource source);
void SoundOutRemoveSource(int id);

// Live sound: every block also goes to a sink that plays it (the sound card
// through SDL2 audio when BRONDELS_SOUND is on), kept two to four blocks
// ahead of what it plays (plus what the device takes at a time). A sink found
// empty has played silence meanwhile (an underrun: a frame took longer than
// a blank), and is topped up with silence before the block; a sink more
// than four blocks ahead (frames run faster than the display) skips it.
class SoundSink {
public:
    virtual ~SoundSink() = default;
    // Appends bytes (16-bit little-endian stereo) to what will be played.
    virtual void Queue(const std::uint8_t* bytes, std::uint32_t size) = 0;
    // Bytes queued and not played yet.
    virtual std::uint32_t Queued() const = 0;
    // Bytes the device takes from the queue at a time.
    virtual std::uint32_t Chunk() const { return 0; }
};
// Tests: the sink the blocks go to from now on (null: none).
void SoundOutSetSink(SoundSink* sink);
// Times the sink was found empty, and blocks skipped because it was full.
std::uint64_t SoundOutUnderruns();
std::uint64_t SoundOutSkipped();
// Whether the sound card plays the output (BRONDELS_SOUND, a device found).
bool SoundOutLive();

// The final mix's limiter. The sources' sum may pass full scale (a shot at
// point blank over the music at full volume); rather than wrap or clip it,
// the mix is turned down just enough to keep every sample within the
// ceiling (about -0.2 dB of full scale): the gain drops at once to what the
// loudest sample needs, then recovers towards 1 with a time constant of
// 50 ms (the same gain on both channels, so the stereo image holds). A mix
// that stays under the ceiling passes unchanged, sample for sample.
constexpr std::int32_t kSoundOutCeiling = 32000;
constexpr double kSoundOutLimiterRelease = 0.050; // seconds
// The limiter's gain now (1 while the mix has stayed under the ceiling).
double SoundOutLimiterGain();
// The limiter's gain back to 1: done whenever the sound processor is reset
// or a sound module starts on it, so a loud moment of a run before does not
// turn down the first fifth of a second of the next.
void SoundOutResetLimiter();

// The speakers the output plays to, as the audio driver's speaker mode sets
// them. With mono both channels carry half the sum of the two, before the
// limiter: a sound panned to one side is heard alike on both, and a centred
// one as loud as in stereo. Otherwise (stereo, and the modes for more
// speakers, which this two-channel output plays as stereo) the channels
// leave as mixed. Stereo at start.
void SoundOutSetMono(bool mono);
bool SoundOutMono();

// Tests: every finished block's samples (limited, interleaved) are appended.
void SoundOutCapture(std::vector<std::int16_t>* sink);
// Opens a WAV file for the output (append: continue the file a previous
// program of this run wrote). False when it cannot be opened.
bool SoundOutOpenWav(const std::string& path, bool append = false);
// Writes the WAV header's sizes and closes the file (also run at exit).
void SoundOutCloseWav();
// Before handing over to the other program: finishes the file and marks the
// run so that the next program continues it.
void SoundOutHandOff();

} // namespace platform
