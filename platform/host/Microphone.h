// The host's microphone behind the USB microphone module: 16 kHz mono 16-bit
// samples from SDL2 capture or a WAV file, or silence (BRONDELS_MIC).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

constexpr unsigned kMicRate = 16000;

enum class MicSource { Off, Sdl, Wav };

// Opens what BRONDELS_MIC names (once; the USB microphone module's start):
// off hears silence; "sdl" or "sdl:NAME" opens SDL2 capture, and a device
// that does not open gives one message and silence; otherwise the setting is
// a WAV file, and a file that cannot be read stops the program with a
// message.
void MicrophoneStart();
// The source in use (Off before the start).
MicSource MicrophoneSource();
// Whether a microphone is attached (a source other than off was asked for).
bool MicrophoneAttached();

// The speech kit listens from now on (true) or stops listening (false).
// Capture queued while nobody listened is dropped; a WAV file carries on
// from where the last listening stopped.
void MicrophoneListen(bool listening);
// Appends the next samples heard while listening: `want` samples from a WAV
// file (silence past its end) or from the silent microphone; from SDL
// capture, what its capture thread recorded since the last read (at most the
// last ten seconds).
void MicrophoneRead(std::vector<std::int16_t>& out, unsigned want);
// Called at every poll while not listening: capture queued meanwhile is
// dropped so that the device's queue does not grow.
void MicrophoneIdle();

// Reads a RIFF WAV file of 8- or 16-bit PCM at any rate and channel count
// into 16 kHz mono 16-bit samples. False with a message when it is not one.
bool MicrophoneDecodeWav(const std::uint8_t* data, std::size_t size, std::vector<std::int16_t>& out,
                         std::string& error);

// Tests: closes the microphone and forgets the start, so the next start
// reads the settings again; the position in a WAV file is forgotten.
void MicrophoneReset();
// Tests: samples consumed from the WAV file so far.
std::size_t MicrophoneWavPosition();

} // namespace platform
