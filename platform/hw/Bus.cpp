// Stand-in for the console's main memory on the bus: 32 MB with a first-fit
// allocator for everything DMA reads or writes.
#include "platform/hw/Bus.h"

#include <cstdlib>
#include <iterator>
#include <map>

#include "platform/ee/Scratchpad.h"

namespace platform::hw {

// Read without the allocator's guard on every address translation.
constinit std::atomic<std::uint8_t*> detail::gBusMemory{nullptr};

namespace {

struct BusState {
    std::uint8_t* memory = nullptr;
    // Free blocks (offset -> size) and blocks in use (offset -> size).
    std::map<std::uint32_t, std::uint32_t> free;
    // Keyed by the offset handed out, so a pointer given back finds its size here. Offsets and
    // sizes in both maps are multiples of 16, and no two free blocks touch, since BusFree joins
    // neighbours.
    std::map<std::uint32_t, std::uint32_t> used;
    std::size_t inUse = 0;
};

BusState& S() {
    static BusState s = [] {
        BusState b;
        b.memory = static_cast<std::uint8_t*>(std::aligned_alloc(64, kBusMemorySize));
        // From here on BusPointer translates main memory inline instead of calling BusPointerSlow.
        detail::gBusMemory.store(b.memory, std::memory_order_release);
        // The first 64 bytes stay out of the pool: address 0 is never a block.
        b.free[64] = kBusMemorySize - 64;
        return b;
    }();
    return s;
}

// On first use the pointer is still null, and S() allocates the memory and publishes it.
inline std::uint8_t* Memory() {
    std::uint8_t* m = detail::gBusMemory.load(std::memory_order_acquire);
    return m ? m : S().memory;
}

} // namespace

std::uint8_t* BusMemory() { return Memory(); }

void* BusAlloc(std::size_t bytes, std::size_t align) {
    BusState& s = S();
    if (align < 16) align = 16;
    if (bytes == 0) bytes = 16;
    // Tested before the size is rounded up and narrowed to 32 bits, so neither step can overflow.
    if (bytes > kBusMemorySize) return nullptr;
    std::uint32_t size = static_cast<std::uint32_t>((bytes + 15) & ~std::size_t(15));
    for (auto it = s.free.begin(); it != s.free.end(); ++it) {
        std::uint32_t start = it->first, len = it->second;
        std::uint32_t aligned = static_cast<std::uint32_t>((start + align - 1) & ~(align - 1));
        // The order matters with unsigned values: the gap before the aligned start must fit in the
        // block before it is subtracted from its length.
        if (aligned < start || aligned - start > len || len - (aligned - start) < size) continue;
        s.free.erase(it);
        // The gap skipped for alignment stays free: a block at 64 asked for with align 128 starts
        // at 128 and leaves 64 bytes at 64.
        if (aligned > start) s.free[start] = aligned - start;
        std::uint32_t tail = start + len - (aligned + size);
        if (tail) s.free[aligned + size] = tail;
        s.used[aligned] = size;
        s.inUse += size;
        return s.memory + aligned;
    }
    return nullptr;
}

void BusFree(void* p) {
    if (!p) return;
    BusState& s = S();
    if (!InBusMemory(p)) return;
    std::uint32_t off = static_cast<std::uint32_t>(static_cast<std::uint8_t*>(p) - s.memory);
    auto u = s.used.find(off);
    // A second free of the same block, or a pointer into the middle of one, ends here without
    // effect.
    if (u == s.used.end()) return;
    std::uint32_t size = u->second;
    s.used.erase(u);
    s.inUse -= size;
    auto next = s.free.lower_bound(off);
    if (next != s.free.end() && next->first == off + size) {
        size += next->second;
        next = s.free.erase(next);
    }
    // After the erase, next is still the first free block beyond this one, so the entry before it
    // is the only candidate for joining from below.
    if (next != s.free.begin()) {
        auto prev = std::prev(next);
        if (prev->first + prev->second == off) {
            prev->second += size;
            return;
        }
    }
    s.free[off] = size;
}

std::size_t BusBytesInUse() { return S().inUse; }

bool InBusMemory(const void* p) {
    auto b = reinterpret_cast<std::uintptr_t>(Memory());
    auto a = reinterpret_cast<std::uintptr_t>(p);
    return a >= b && a < b + kBusMemorySize;
}

std::uint32_t BusAddress(const void* p) {
    if (InBusMemory(p))
        return static_cast<std::uint32_t>(static_cast<const std::uint8_t*>(p) - Memory());
    auto spr = reinterpret_cast<std::uintptr_t>(ee::Scratchpad());
    auto a = reinterpret_cast<std::uintptr_t>(p);
    if (a >= spr && a < spr + ee::kScratchpadSize) return kSprBit | static_cast<std::uint32_t>(a - spr);
    return 0;
}

std::uint8_t* detail::BusPointerSlow(std::uint32_t address, std::size_t bytes) {
    if (address & kSprBit) {
        // The offset wraps but the length does not: 0x80004010 gives offset 0x10, while a span
        // running past the 16 KB end gives null.
        std::uint32_t off = address & (ee::kScratchpadSize - 1);
        if (bytes > ee::kScratchpadSize - off) return nullptr;
        return ee::Scratchpad() + off;
    }
    std::uint32_t view = address & 0x70000000u;
    if (view != 0 && view != kUncachedView && view != kUncachedAccelView) return nullptr;
    std::uint32_t off = address & 0x0FFFFFFFu;
    // Compared by subtraction, as off + bytes could wrap for a huge length.
    if (off >= kBusMemorySize || bytes > kBusMemorySize - off) return nullptr;
    return Memory() + off;
}

} // namespace platform::hw
