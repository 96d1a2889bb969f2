// Entity memory and entity time.
#include "Components/EntityLibs/EntityMemory.h"

#include <cstdlib>

#include "core/ProfileAndTiming.h"

namespace {

// The allocator in force until the game installs the strat heap.
class DefaultAllocator : public Interfaces::IAllocator {
public:
    void* Allocate(unsigned int size) override { return std::malloc(size); }
    void Free(void* p) override { std::free(p); }
};

// A function-local static is built on first use, so entity memory already works while other
// globals are being constructed.
DefaultAllocator& TheDefaultAllocator() {
    static DefaultAllocator allocator;
    return allocator;
}

Interfaces::IAllocator*& Current() {
    static Interfaces::IAllocator* current = &TheDefaultAllocator();
    return current;
}

} // namespace

void EntityMemory::SetAllocator(Interfaces::IAllocator* allocator) {
    // Free goes to whichever allocator is current, not to the one that supplied the block, so
    // blocks must not outlive a switch between allocators that cannot free each other's memory.
    Current() = allocator;
}

Interfaces::IAllocator* EntityMemory::GetAllocator() {
    return Current();
}

void* EntityMemory::Allocate(unsigned int size) {
    return Current()->Allocate(size);
}

void EntityMemory::Free(void* p) {
    Current()->Free(p);
}

void* EntityPoolAllocated::operator new(std::size_t size) noexcept {
    // A larger size would be cut short by the cast to unsigned int and yield a block too small for
    // the object.
    if (size > 0xffffffffu) return nullptr;
    return EntityMemory::Allocate(static_cast<unsigned int>(size));
}

void EntityPoolAllocated::operator delete(void* p) noexcept {
    EntityMemory::Free(p);
}

EntityTime EntityTime::GetCurrent() {
    return EntityTime(ProfileAndTiming::InterfaceManager::GetHighResolutionTimerInterface()->QueryPerformanceCounter());
}

float EntityTime::ToSeconds() const {
    std::uint64_t perSecond =
        ProfileAndTiming::InterfaceManager::GetHighResolutionTimerInterface()->QueryPerformanceFrequency();
    // The division is done in double because a float holds whole tick counts exactly only up to
    // 2^24.
    return static_cast<float>(static_cast<double>(ticks) / static_cast<double>(perSecond));
}
