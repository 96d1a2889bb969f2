// Stand-in for the I/O processor's memory and its heap.
#include "platform/iop/IopMemory.h"

#include <iterator>
#include <map>
#include <vector>

namespace platform::iop {
namespace {

// Backs IOP addresses with one zeroed array and books heap blocks apart from it in a map, so
// allocating, freeing or resetting leaves the bytes untouched.
struct Iop {
    std::vector<std::uint8_t> memory = std::vector<std::uint8_t>(kIopMemorySize, 0);
    std::map<std::uint32_t, std::uint32_t> used; // address -> size
};

Iop& State() {
    static Iop s;
    return s;
}

} // namespace

std::uint8_t* IopPointer(std::uint32_t address, std::size_t bytes) {
    // Subtracting only after the address check keeps this test from wrapping, as address + bytes
    // could.
    if (address >= kIopMemorySize || bytes > kIopMemorySize - address) return nullptr;
    return State().memory.data() + address;
}

std::uint32_t IopHeapAlloc(std::uint32_t bytes) {
    if (bytes == 0 || bytes > kIopHeapEnd - kIopHeapStart) return 0;
    std::uint32_t size = (bytes + 15) & ~15u;
    auto& used = State().used;
    std::uint32_t at = kIopHeapStart;
    // First fit: the map's ascending order keeps addr - at from wrapping. With 32-byte blocks at
    // 0x80000 and 0x80040, a 20-byte request rounds up to 32 and lands at 0x80020.
    for (auto& [addr, len] : used) {
        if (addr - at >= size) break;
        at = addr + len;
    }
    if (at > kIopHeapEnd || kIopHeapEnd - at < size) return 0;
    used[at] = size;
    return at;
}

bool IopHeapFree(std::uint32_t address) { return State().used.erase(address) == 1; }

void IopHeapReset() { State().used.clear(); }

std::uint32_t IopHeapBytesInUse() {
    std::uint32_t n = 0;
    for (auto& [a, s] : State().used) n += s;
    return n;
}

} // namespace platform::iop
