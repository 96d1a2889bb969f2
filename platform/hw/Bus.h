// Stand-in for the console's main memory as the DMA controller sees it: 32 MB
// at bus address 0, seen again through the uncached (+0x20000000) and
// uncached-accelerated (+0x30000000) views; bit 31 of a DMA address selects
// the scratchpad instead.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace platform::hw {

constexpr std::uint32_t kBusMemorySize = 32u << 20;
constexpr std::uint32_t kUncachedView = 0x20000000u;
constexpr std::uint32_t kUncachedAccelView = 0x30000000u;
constexpr std::uint32_t kSprBit = 0x80000000u;

// The 32 MB, 64-byte aligned. Bytes persist for the whole run.
std::uint8_t* BusMemory();

// Allocates from bus memory: everything a DMA channel reads or writes lives
// here. Returns null (no message) when no block of that size is free.
// Address 0 is never handed out. `align` is a power of two, at least 16.
void* BusAlloc(std::size_t bytes, std::size_t align = 16);
void BusFree(void* p);
// Bytes handed out and not freed (tests).
std::size_t BusBytesInUse();

// True when p lies inside bus memory.
bool InBusMemory(const void* p);

// The bus address of a host pointer into bus memory (or, with the SPR bit,
// into the scratchpad). Returns 0 for any other pointer.
std::uint32_t BusAddress(const void* p);

namespace detail {
// The 32 MB once allocated (null until first used).
extern constinit std::atomic<std::uint8_t*> gBusMemory;
std::uint8_t* BusPointerSlow(std::uint32_t address, std::size_t bytes);
} // namespace detail

// The bytes behind a bus address in any of its views; with the SPR bit set,
// the scratchpad (offset wrapped to 16 KB). Null when the address is outside
// main memory. `bytes` is the length the caller will touch: it must fit too.
// Main memory is translated here (every transfer and packet walk asks);
// the scratchpad and the first use take the call.
inline std::uint8_t* BusPointer(std::uint32_t address, std::size_t bytes = 1) {
    std::uint8_t* const memory = detail::gBusMemory.load(std::memory_order_acquire);
    if ((address & kSprBit) || !memory) return detail::BusPointerSlow(address, bytes);
    const std::uint32_t view = address & 0x70000000u;
    if (view != 0 && view != kUncachedView && view != kUncachedAccelView) return nullptr;
    const std::uint32_t off = address & 0x0FFFFFFFu;
    if (off >= kBusMemorySize || bytes > kBusMemorySize - off) return nullptr;
    return memory + off;
}

// The same bytes through the uncached view: packets patched while DMA may
// read them are written through this. On the host the view is the same
// memory, so the pointer is unchanged; the address gains the view's bit.
template <class T> T* Uncached(T* p) { return p; }
inline std::uint32_t UncachedAddress(const void* p) { return BusAddress(p) | kUncachedView; }

} // namespace platform::hw
