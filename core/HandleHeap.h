// The handle heap: a heap over one fixed area whose blocks are reached through
// reference handles. A block is freed when its last handle goes, and free
// neighbours merge at once. Block records live outside the area (in a
// small-object allocator), so the area holds only payload. No block is ever
// moved.
#pragma once

#include <cstdint>

#include "core/IAllocator.h"
#include "core/SmallAlloc.h"

namespace TavrenMemMgt {

class MHPool {
public:
    using OnFree = void (*)(void* start, unsigned int size);

    struct MHRefrence;

    struct MHHeapBlock {
        ~MHHeapBlock();
        char* start;
        char* end;
        unsigned int size;
        MHHeapBlock* previous;
        MHHeapBlock* next;
        MHHeapBlock* previousFree;
        MHHeapBlock* nextFree;
        MHRefrence* handles; // null while the block is free
        MHPool* pool;
        OnFree onFree;
        std::uint8_t fixed; // ends a run in the placement rule; never set here
        std::uint8_t spare;
        std::uint8_t state; // bit 1 set while free
        std::uint8_t hookKind;
        std::uint32_t hookData;
    };

    // A handle on a block: the block's start, the neighbouring handles of the
    // same block, and the block (null for an empty handle).
    struct MHRefrence {
        MHRefrence() = default;
        explicit MHRefrence(MHHeapBlock* block);
        MHRefrence(MHRefrence const& other);
        ~MHRefrence();
        MHRefrence& operator=(MHRefrence const& other);
        unsigned int GetAllocSize() const { return block ? block->size : 0; }

        void* data = nullptr;
        MHRefrence* previous = nullptr;
        MHRefrence* next = nullptr;
        MHHeapBlock* block = nullptr;

    private:
        void LinkTo(MHHeapBlock* target);
        void Release();
    };

    // The outside release hook; null in this program.
    struct ReleaseHook {
        virtual ~ReleaseHook() {}
        virtual void Release(std::uint32_t hookData) = 0;
    };
    static ReleaseHook* d3di;

    explicit MHPool(PageSmallAlloc* records);
    virtual ~MHPool();
    MHPool(const MHPool&) = delete;
    MHPool& operator=(const MHPool&) = delete;
    virtual int MemType() const = 0;

    void SetPoolPtrs(char* area, unsigned int size);
    // The caller wraps the result in a handle at once; null when no single free
    // block is large enough (with a message), or for 0 bytes.
    MHHeapBlock* AttemptAlloc(unsigned int bytes, OnFree onFree);
    MHHeapBlock* AllocInBlock(MHHeapBlock* block, unsigned int size, bool atStart, bool second, OnFree onFree);
    MHHeapBlock* SplitBlock(MHHeapBlock* block, char* at);
    void BlockIsFreeTryToMerge(MHHeapBlock* block);

    MHHeapBlock* NewMHHeapBlock();
    void DeleteMHHeapBlock(MHHeapBlock* block);

    MHHeapBlock* FirstBlock() const { return first; }
    MHHeapBlock* FreeList() const { return freeHead; }
    char* AreaStart() const { return start; }
    char* AreaEnd() const { return end; }

private:
    void PushFree(MHHeapBlock* block);
    void UnlinkFree(MHHeapBlock* block);
    void UnlinkAddress(MHHeapBlock* block);

    PageSmallAlloc* records;
    char* start = nullptr;
    char* end = nullptr;
    MHHeapBlock* first = nullptr;
    MHHeapBlock* freeHead = nullptr;
};

// A handle heap whose area comes from an aligned page source.
class Normal_Mem_Pool : public MHPool {
public:
    Normal_Mem_Pool(AlignedMemAllocator* source, PageSmallAlloc* records, unsigned int bytes);
    ~Normal_Mem_Pool() override;
    int MemType() const override { return 0; }

private:
    AlignedMemAllocator* source;
    char* area = nullptr;
};

// Helpers shared with the pooled strings' pools, whose block records have the
// same address chain (previous, next, size) and free list (previousFree,
// nextFree).
template <class Block> void FreeListPush(Block*& head, Block* block) {
    block->previousFree = nullptr;
    block->nextFree = head;
    if (head) head->previousFree = block;
    head = block;
}

template <class Block> void FreeListUnlink(Block*& head, Block* block) {
    if (block->previousFree)
        block->previousFree->nextFree = block->nextFree;
    else
        head = block->nextFree;
    if (block->nextFree) block->nextFree->previousFree = block->previousFree;
    block->previousFree = block->nextFree = nullptr;
}

// The placement rule inside a larger free block: the allocation packs
// against the larger run of held blocks beside it (a lower run counts one
// more, so ties go low; no neighbour below counts as the largest run), so free
// space stays in one stretch. True when the low end is taken.
template <class Block, class Held> bool PlaceAtLowEnd(const Block* block, Held held) {
    std::uint32_t lower = 0xFFFFFFFFu;
    if (block->previous) {
        lower = 1;
        for (const Block* b = block->previous; b && held(b); b = b->previous) lower += b->size;
    }
    std::uint32_t upper = 0xFFFFFFFEu;
    if (block->next) {
        upper = 0;
        for (const Block* b = block->next; b && held(b); b = b->next) upper += b->size;
    }
    return upper < lower;
}

// The collision heap (set by the start-up).
extern Normal_Mem_Pool* normalRamPool;

// Formats into a 2,048-byte buffer and writes it to the console.
void local_printf(char const* format, ...) __attribute__((format(printf, 1, 2)));

} // namespace TavrenMemMgt
