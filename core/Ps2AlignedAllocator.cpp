// The page pool.
#include "core/Ps2AlignedAllocator.h"

#include <cstdlib>
#include <cstring>

#include "platform/ee/kernel.h"

// Serves page-sized, page-aligned requests from one preallocated block with a used flag per page,
// and passes other requests to the C heap. Initialise must run before the first page request:
// until then the page count is zero, so the search finds nothing and the program halts. Free tells
// the two sources apart by address.
Ps2AlignedAllocator ps2Allocator;

namespace {
constexpr unsigned int kMagenta = 0xff00ff;

// Doubles up from the pointer size, so an alignment of 48 becomes 64.
void* AlignedFromHeap(unsigned int size, unsigned int alignment) {
    // posix_memalign wants a power of two no smaller than a pointer.
    std::size_t align = sizeof(void*);
    while (align < alignment) align <<= 1;
    void* p = nullptr;
    // A zero size asks for one byte, so a null result means failure and not an empty block.
    if (posix_memalign(&p, align, size ? size : 1) != 0) return nullptr;
    return p;
}
} // namespace

Ps2AlignedAllocator::~Ps2AlignedAllocator() {
    std::free(pool);
    std::free(pageUsed);
}

void Ps2AlignedAllocator::Initialise() {
    pool = static_cast<unsigned char*>(AlignedFromHeap(kPoolSize, kPageSize));
    pageUsed = static_cast<unsigned char*>(std::malloc(kPageCount));
    if (!pool || !pageUsed) platform::HaltWithColour(kMagenta, "Ps2AlignedAllocator: no memory for the page pool");
    pageCount = kPageCount;
    std::memset(pageUsed, 0, kPageCount);
}

void* Ps2AlignedAllocator::Alloc(unsigned int size, unsigned int alignment) {
    if (size == kPageSize && alignment == kPageSize) {
        for (int i = 0; i < pageCount; ++i) {
            if (!pageUsed[i]) {
                pageUsed[i] = 1;
                return pool + static_cast<std::size_t>(i) * kPageSize;
            }
        }
        platform::HaltWithColour(kMagenta, "Ps2AlignedAllocator: every page of the pool is in use");
    }
    void* p = AlignedFromHeap(size, alignment);
    if (!p) platform::HaltWithColour(kMagenta, "Ps2AlignedAllocator: the C heap is out of memory");
    return p;
}

void Ps2AlignedAllocator::Free(void* p) {
    if (!p) return;
    unsigned char* c = static_cast<unsigned char*>(p);
    if (pool && c >= pool && c < pool + kPoolSize) {
        // The division drops the offset within the page: 8200 bytes into the pool clears flag 2.
        pageUsed[(c - pool) / kPageSize] = 0;
        return;
    }
    std::free(p);
}

int Ps2AlignedAllocator::GetPagesInUse() const {
    int used = 0;
    // Flags are 0 or 1, so their sum is the count.
    for (int i = 0; i < pageCount; ++i) used += pageUsed[i];
    return used;
}
