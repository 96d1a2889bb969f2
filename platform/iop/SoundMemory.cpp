// Stand-in for the sound processor's sound memory.
#include "platform/iop/SoundMemory.h"

#include <cstring>
#include <vector>

namespace platform::iop {

// Keeps one zeroed buffer, created on first use, and puts writes through the same bounds check
// that SoundMemoryAt gives readers.
std::uint8_t* SoundMemory() {
    static std::vector<std::uint8_t> memory(kSoundMemorySize, 0);
    return memory.data();
}

bool SoundMemoryWrite(std::uint32_t address, const std::uint8_t* src, std::size_t bytes) {
    if (!SoundMemoryAt(address, bytes)) return false;
    if (bytes) std::memcpy(SoundMemory() + address, src, bytes);
    return true;
}

const std::uint8_t* SoundMemoryAt(std::uint32_t address, std::size_t bytes) {
    // The end address itself passes with zero bytes, so an empty write there succeeds without
    // copying.
    if (address > kSoundMemorySize || bytes > kSoundMemorySize - address) return nullptr;
    return SoundMemory() + address;
}

} // namespace platform::iop
