// Entity memory and entity time: the allocation facade every entity-side
// object goes through, and a point in time of the high-resolution clock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>

#include "core/IAllocator.h"

class EntityMemory {
public:
    // Replaces the allocator behind every entity-side allocation (no check).
    static void SetAllocator(Interfaces::IAllocator* allocator);
    static Interfaces::IAllocator* GetAllocator();
    // Null when the current allocator has no room.
    static void* Allocate(unsigned int size);
    static void Free(void* p);
};

// Base of the classes whose objects live in entity memory. A null result of
// operator new never runs a constructor: new returns null instead.
class EntityPoolAllocated {
public:
    virtual ~EntityPoolAllocated() {}
    static void* operator new(std::size_t size) noexcept;
    static void operator delete(void* p) noexcept;
};

// A standard-library allocator over entity memory, for the framework's lists
// and vectors. Exhaustion is reported as std::bad_alloc by the containers.
template <class T>
struct EntityMemoryAllocator {
    using value_type = T;
    EntityMemoryAllocator() noexcept = default;
    template <class U>
    EntityMemoryAllocator(const EntityMemoryAllocator<U>&) noexcept {}
    T* allocate(std::size_t n) {
        if (n == 0) return nullptr; // the heaps answer null for zero bytes
        if (n > std::numeric_limits<unsigned int>::max() / sizeof(T)) throw std::bad_alloc();
        void* p = EntityMemory::Allocate(static_cast<unsigned int>(n * sizeof(T)));
        if (!p) throw std::bad_alloc();
        return static_cast<T*>(p);
    }
    void deallocate(T* p, std::size_t) noexcept {
        if (p) EntityMemory::Free(p);
    }
    template <class U>
    bool operator==(const EntityMemoryAllocator<U>&) const noexcept { return true; }
    template <class U>
    bool operator!=(const EntityMemoryAllocator<U>&) const noexcept { return false; }
};

// A point in time: a count of the 9,216,000 Hz clock.
class EntityTime {
public:
    EntityTime() : ticks(0) {}
    explicit EntityTime(std::uint64_t t) : ticks(t) {}
    static EntityTime GetCurrent();
    float ToSeconds() const;
    std::uint64_t GetTicks() const { return ticks; }

    friend EntityTime operator-(EntityTime a, EntityTime b) { return EntityTime(a.ticks - b.ticks); }
    friend bool operator==(EntityTime a, EntityTime b) { return a.ticks == b.ticks; }
    friend bool operator<=(EntityTime a, EntityTime b) { return a.ticks <= b.ticks; }

private:
    std::uint64_t ticks;
};
