// Stand-in for the sound processor (SPU2): its 2 MB sound memory, the master
// and sound-data input volumes, and core 0's sound-data input, fed by a
// looping block transfer from I/O-processor memory. Only what the movie
// player's streamed sound uses is modelled; voices are the audio library's.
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

// Plays `frames` samples into mix (stereo, interleaved): input x input
// volume / 0x7FFF x master / 0x3FFF.
void Spu2Render(std::int32_t* mix, unsigned frames);
// Connects the output to the host's sound output (once).
void Spu2Attach();
void Spu2Reset();

} // namespace platform::hw
