// Stand-in for the sound processor's 2 MB sound memory as the I/O
// processor's modules reach it: reads into it and the sound module's voices.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform::iop {

constexpr std::uint32_t kSoundMemorySize = 2u << 20;

std::uint8_t* SoundMemory();
// Writes sound memory; false (nothing written) when it would pass its end.
bool SoundMemoryWrite(std::uint32_t address, const std::uint8_t* src, std::size_t bytes);
// The bytes at [address, address + bytes), or null when outside.
const std::uint8_t* SoundMemoryAt(std::uint32_t address, std::size_t bytes);

} // namespace platform::iop
