// Stand-in for the I/O processor's own 2 MB of memory. Main-processor code
// holds IOP addresses only as numbers; the host modules and the SIF DMA reach
// the bytes through IopPointer.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform::iop {

constexpr std::uint32_t kIopMemorySize = 2u << 20;
// The heap that sceSifAllocIopHeap hands out (below it: the modules).
constexpr std::uint32_t kIopHeapStart = 0x00080000;
constexpr std::uint32_t kIopHeapEnd = kIopMemorySize;

// The bytes at an IOP address, or null when [address, address + bytes) is
// not inside IOP memory.
std::uint8_t* IopPointer(std::uint32_t address, std::size_t bytes = 1);

// The heap: addresses 16-byte aligned; 0 when no free block is large enough.
std::uint32_t IopHeapAlloc(std::uint32_t bytes);
// False when address is not a block of the heap.
bool IopHeapFree(std::uint32_t address);
void IopHeapReset();
std::uint32_t IopHeapBytesInUse();

} // namespace platform::iop
