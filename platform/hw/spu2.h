// Stand-in for the sound processor (SPU2): its 2 MB sound memory, the master
// and sound-data input volumes, core 0's sound-data input, fed by a looping
// block transfer from I/O-processor memory, and 48 voices playing 16-bit PCM
// from sound memory or from stream rings in I/O-processor memory, with a
// reverb on the voices that send to it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform::hw {

constexpr std::uint32_t kSpu2MemorySize = 2u << 20;
// Core 0's sound-data input: two 1,024-byte units played in turn, each 512
// bytes of left then 512 bytes of right samples (16-bit, 48 kHz).
constexpr std::uint32_t kSpu2InputArea = 0x4000;
constexpr std::uint32_t kSpu2Unit = 1024;
constexpr unsigned kSpu2UnitSamples = 256;

// Parameter codes of the volumes used here.
constexpr unsigned kSpu2MasterLeft = 0x0980;  // + core
constexpr unsigned kSpu2MasterRight = 0x0A80; // + core
constexpr unsigned kSpu2InputLeft = 0x0F80;   // core 0
constexpr unsigned kSpu2InputRight = 0x1080;  // core 0

std::uint8_t* Spu2Memory();
void Spu2SetParam(unsigned code, unsigned value);
unsigned Spu2GetParam(unsigned code);
// Writes sound memory; false (nothing written) when it would pass its end.
bool Spu2Write(std::uint32_t spuAddress, const std::uint8_t* src, std::size_t bytes);

// The looping block transfer: the IOP region [iopAddr, iopAddr + size) is
// copied unit by unit into the input area, each unit as it starts playing,
// beginning with the unit at `start`. Returns the next unit's IOP address.
std::uint32_t Spu2BlockStart(std::uint32_t iopAddr, std::uint32_t size, std::uint32_t start);
// Stops copying; returns the address from which playback continues: the
// unit playing now. Started again at that address, it resumes at the sample
// where it stopped, so a pause neither skips nor repeats sound.
std::uint32_t Spu2BlockStop();
// The next unit's IOP address (0 when no transfer ever ran).
std::uint32_t Spu2BlockStatus();

// ---- voices ----
constexpr unsigned kSpu2Voices = 48;
constexpr unsigned kSpu2FullVolume = 16383;
// What a voice plays: 16-bit little-endian PCM, mono or interleaved stereo.
struct Spu2Source {
    bool ring = false;           // a stream ring in IOP memory (else sound memory)
    std::uint32_t address = 0;   // sound-memory address, or the ring's IOP address
    std::uint32_t bytes = 0;     // the sound's length in bytes
    std::uint32_t ringBytes = 0; // the ring's size (a multiple of 4)
    bool stereo = false;
    bool loop = false; // the whole region repeats
};
// Starts the voice at the source's first sample (phase 0, not paused).
// False (the voice stays off) when the source lies outside its memory.
bool Spu2VoiceKeyOn(unsigned voice, const Spu2Source& source);
void Spu2VoiceKeyOff(unsigned voice);
// A paused voice keeps its place and phase and sounds nothing.
void Spu2VoicePause(unsigned voice, bool paused);
bool Spu2VoicePaused(unsigned voice);
// The step per output sample, 4096 = one source sample (48 kHz).
void Spu2VoiceSetPitch(unsigned voice, std::uint16_t step);
// 0 to 16383 each.
void Spu2VoiceSetVolume(unsigned voice, std::uint16_t left, std::uint16_t right);
void Spu2VoiceSetReverb(unsigned voice, bool send);
// Keyed on and not yet at the end of its source (paused voices sound).
bool Spu2VoiceSounding(unsigned voice);
// Whole source samples played since the key-on.
std::uint64_t Spu2VoicePosition(unsigned voice);
// The voices' master volume, 0 to 16383 (16383 at start).
void Spu2SetVoiceMaster(unsigned volume);
// The reverb: mode 0 off, modes 1-9 the delay sets, depths 0-16383. An
// unknown mode turns it off and returns false.
bool Spu2SetReverb(unsigned mode, unsigned left, unsigned right);
// Adds `frames` samples of every sounding voice (and the reverb) to mix.
void Spu2MixVoices(std::int32_t* mix, unsigned frames);
// Tests: whether runs of samples inside sound memory may take the
// processor's vector path (AVX2, when it has it); both paths give the same
// output. Returns the previous choice.
bool Spu2UseVectorPath(bool on);
// Runs first in every Spu2Render (the sound module's blank work).
void Spu2SetBlankHook(void (*hook)());

// Plays `frames` samples into mix (stereo, interleaved): the blank hook, the
// voices, then the input x input volume / 0x7FFF x master / 0x3FFF.
void Spu2Render(std::int32_t* mix, unsigned frames);
// Connects the output to the host's sound output (once); every sound
// module's start calls it, and it sets the output's limiter back to 1.
void Spu2Attach();
// The processor as at power-on (sound memory cleared, voices off, volumes,
// the input's transfer and the reverb forgotten; still attached), and the
// output's limiter back to 1.
void Spu2Reset();

} // namespace platform::hw
