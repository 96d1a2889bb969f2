// The host's microphone behind the USB microphone module: 16 kHz mono 16-bit
// samples from SDL2 capture or a WAV file, or silence (BRONDELS_MIC).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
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

// The rates a WAV file handed to the microphone may have: a rate outside
// them is refused (a file claiming 1 Hz would turn a few kilobytes into
// gigabytes of 16 kHz samples).
constexpr unsigned kMicWavMinRate = 8000;
constexpr unsigned kMicWavMaxRate = 48000;

// A RIFF WAV file of 8- or 16-bit PCM (or float) at 8,000-48,000 Hz and any
// channel count, turned into 16 kHz mono 16-bit samples as they are asked
// for: the resampler is fed a few thousand of the file's frames at a time,
// so what is held is the file's own samples and a small window.
class MicWavReader {
public:
    MicWavReader();
    ~MicWavReader();
    MicWavReader(const MicWavReader&) = delete;
    MicWavReader& operator=(const MicWavReader&) = delete;
    // False with a message when the bytes are not such a file.
    bool Open(const std::uint8_t* data, std::size_t size, std::string& error);
    // Appends at most `want` of the next samples; returns how many (0 once
    // the file's samples are all given).
    std::size_t Read(std::vector<std::int16_t>& out, std::size_t want);
    // The samples the whole file gives, and how many were given so far.
    std::size_t Length() const;
    std::size_t Position() const;
    void Close();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Reads a whole WAV file as MicWavReader does into 16 kHz mono 16-bit
// samples. False with a message when it is not one.
bool MicrophoneDecodeWav(const std::uint8_t* data, std::size_t size, std::vector<std::int16_t>& out,
                         std::string& error);

// Tests: closes the microphone and forgets the start, so the next start
// reads the settings again; the position in a WAV file is forgotten.
void MicrophoneReset();
// Tests: samples consumed from the WAV file so far.
std::size_t MicrophoneWavPosition();

} // namespace platform
