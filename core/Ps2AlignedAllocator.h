// The page pool: 128 pages of 4,096 bytes (times kHostPoolScale: the pages
// hold pointer-rich small-object records) handed out one at a time to page
// requests; every other request goes to the C heap.
#pragma once

#include "core/HostPoolScale.h"
#include "core/IAllocator.h"

class Ps2AlignedAllocator : public TavrenMemMgt::AlignedMemAllocator {
public:
    static constexpr unsigned int kPageSize = 4096;
    static constexpr int kPageCount = 128 * kHostPoolScale;
    static constexpr unsigned int kPoolSize = kPageSize * kPageCount; // 0x80000 before scaling

    // Takes no memory: the entry unit's construction calls Initialise.
    Ps2AlignedAllocator() {}
    ~Ps2AlignedAllocator() override;
    Ps2AlignedAllocator(const Ps2AlignedAllocator&) = delete;
    Ps2AlignedAllocator& operator=(const Ps2AlignedAllocator&) = delete;

    // Takes the pool from the C heap and clears every page-used flag.
    void Initialise();

    // A request of exactly one page with page alignment takes the lowest free
    // page; any other comes from the C heap. No free page, or no C heap
    // memory, halts the program with a magenta background.
    void* Alloc(unsigned int size, unsigned int alignment) override;
    void Free(void* p) override;

    int GetPagesInUse() const;

private:
    unsigned char* pool = nullptr;
    int pageCount = 0;
    unsigned char* pageUsed = nullptr;
};

extern Ps2AlignedAllocator ps2Allocator;
