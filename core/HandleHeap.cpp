// The handle heap.
#include "core/HandleHeap.h"

#include <cstdarg>
#include <cstdio>

#include "platform/ee/kernel.h"

namespace TavrenMemMgt {

// Divides one memory area into blocks kept in an address-ordered list, with the free ones also on
// a free list. A block is kept in use by the MHRefrence handles linked to it, and releasing the
// last one frees it and merges it with free neighbours. Merging recognises a free neighbour by its
// lack of handles, so a block from AttemptAlloc needs a handle before any other block is released.
// Block records come from a separate small allocator, so a split can fail even when the area has
// room.
Normal_Mem_Pool* normalRamPool = nullptr;
MHPool::ReleaseHook* MHPool::d3di = nullptr;

namespace {
// Largest request whose rounding up to 16 fits 32 bits.
constexpr unsigned int kLargestRequest = 0xFFFFFFF0u;
constexpr std::uint8_t kFreeBit = 2;

void ReportOutOfMemory(unsigned int size) {
    local_printf("Out of mananged memory! tried to allocate %d bytes\n", static_cast<int>(size));
}
} // namespace

void local_printf(char const* format, ...) {
    char buffer[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    // Printed through "%s" so that percent signs in the finished text are not read as formats.
    scePrintf("%s", buffer);
}

MHPool::MHHeapBlock::~MHHeapBlock() {
    if (hookData && (hookKind == 1 || hookKind == 2) && d3di) d3di->Release(hookData);
    hookData = 0;
}

// ---- handles -------------------------------------------------------------

MHPool::MHRefrence::MHRefrence(MHHeapBlock* target) {
    if (!target) return;
    data = target->start;
    LinkTo(target);
}

MHPool::MHRefrence::MHRefrence(MHRefrence const& other) : data(other.data) {
    if (other.block) LinkTo(other.block);
}

MHPool::MHRefrence::~MHRefrence() {
    Release();
}

MHPool::MHRefrence& MHPool::MHRefrence::operator=(MHRefrence const& other) {
    // Also covers self-assignment, where releasing first could drop the last handle and free the
    // block about to be linked.
    if (data == other.data) return *this;
    Release();
    data = other.data;
    if (other.block) LinkTo(other.block);
    return *this;
}

// Adds the handle at the front of the block's list. A null previous marks the head, which Release
// relies on when it unlinks.
void MHPool::MHRefrence::LinkTo(MHHeapBlock* target) {
    block = target;
    previous = nullptr;
    next = target->handles;
    if (next) next->previous = this;
    target->handles = this;
}

// Clearing block makes a second call do nothing. The handle is fully unlinked before the block is
// freed, since freeing may delete the record and run a callback.
void MHPool::MHRefrence::Release() {
    MHHeapBlock* held = block;
    if (!held) return;
    if (previous)
        previous->next = next;
    else
        held->handles = next;
    if (next) next->previous = previous;
    previous = next = nullptr;
    block = nullptr;
    if (!held->handles) held->pool->BlockIsFreeTryToMerge(held);
}

// ---- the pool ------------------------------------------------------------

MHPool::MHPool(PageSmallAlloc* recordAllocator) : records(recordAllocator) {}

MHPool::~MHPool() {
    // Every record goes back to the record allocator.
    while (first) {
        // Read before the record is deleted. Only records are returned here; onFree callbacks do
        // not run.
        MHHeapBlock* next = first->next;
        DeleteMHHeapBlock(first);
        first = next;
    }
}

MHPool::MHHeapBlock* MHPool::NewMHHeapBlock() {
    MHHeapBlock* block = NewSmallObject<MHHeapBlock>(records);
    if (!block) return nullptr;
    block->state = kFreeBit;
    block->pool = this;
    return block;
}

void MHPool::DeleteMHHeapBlock(MHHeapBlock* block) {
    DeleteSmallObject(records, block);
}

// The whole area becomes one free block. With a null area, size 0 or no record available, the pool
// stays empty and allocations fail.
void MHPool::SetPoolPtrs(char* area, unsigned int size) {
    start = area;
    end = area ? area + size : nullptr;
    first = freeHead = nullptr;
    if (!area || size == 0) return;
    MHHeapBlock* block = NewMHHeapBlock();
    if (!block) return;
    block->start = start;
    block->end = end;
    block->size = size;
    first = freeHead = block;
}

void MHPool::PushFree(MHHeapBlock* block) {
    FreeListPush(freeHead, block);
}

void MHPool::UnlinkFree(MHHeapBlock* block) {
    FreeListUnlink(freeHead, block);
}

void MHPool::UnlinkAddress(MHHeapBlock* block) {
    if (block->previous)
        block->previous->next = block->next;
    else
        first = block->next;
    if (block->next) block->next->previous = block->previous;
}

MHPool::MHHeapBlock* MHPool::AttemptAlloc(unsigned int bytes, OnFree onFree) {
    if (bytes == 0) return nullptr;
    // Without this check, rounding a larger request up to 16 would wrap to 0.
    if (bytes > kLargestRequest) {
        ReportOutOfMemory(bytes);
        return nullptr;
    }
    unsigned int size = (bytes + 15) & ~15u;
    MHHeapBlock* chosen = nullptr;
    // Takes the first exact fit, otherwise the largest block that is big enough. With free blocks
    // of 64, 256 and 128, a request for 100 rounds to 112 and takes 256, while a request for 120
    // rounds to 128 and takes the exact one.
    for (MHHeapBlock* block = freeHead; block; block = block->nextFree) {
        if (block->size == size) {
            chosen = block;
            break;
        }
        if (block->size > size && (!chosen || block->size > chosen->size)) chosen = block;
    }
    if (!chosen) {
        ReportOutOfMemory(size);
        return nullptr;
    }
    return AllocInBlock(chosen, size, false, false, onFree);
}

// Expects a free block and a size already rounded to 16. The unnamed flag has no effect.
MHPool::MHHeapBlock* MHPool::AllocInBlock(MHHeapBlock* block, unsigned int size, bool atStart, bool, OnFree onFree) {
    if (!block || block->size < size) return nullptr;
    MHHeapBlock* chosen = block;
    if (block->size > size) {
        bool low = atStart || PlaceAtLowEnd(block, [](const MHHeapBlock* b) { return b->handles && !b->fixed; });
        // For 112 bytes from a 256-byte block, low placement splits at 112 and uses bytes 0 to
        // 111; high placement splits at 144 and uses 144 to 255. Both parts are on the free list
        // afterwards, so the chosen one can be unlinked either way.
        MHHeapBlock* upper = SplitBlock(block, low ? block->start + size : block->end - size);
        if (!upper) {
            ReportOutOfMemory(size);
            return nullptr;
        }
        if (!low) chosen = upper;
    }
    UnlinkFree(chosen);
    chosen->onFree = onFree;
    chosen->fixed = 0;
    chosen->state &= static_cast<std::uint8_t>(~kFreeBit);
    return chosen;
}

// The record is obtained before anything changes, so a failure leaves the block whole. The old end
// and next are copied to the upper part before the lower one is cut.
MHPool::MHHeapBlock* MHPool::SplitBlock(MHHeapBlock* block, char* at) {
    MHHeapBlock* upper = NewMHHeapBlock();
    if (!upper) return nullptr;
    upper->start = at;
    upper->end = block->end;
    upper->size = static_cast<unsigned int>(upper->end - at);
    upper->previous = block;
    upper->next = block->next;
    if (block->next) block->next->previous = upper;
    block->next = upper;
    PushFree(upper);
    block->end = at;
    block->size = static_cast<unsigned int>(at - block->start);
    return upper;
}

void MHPool::BlockIsFreeTryToMerge(MHHeapBlock* block) {
    // Callback, start and size are saved now because merging may change or delete this record.
    OnFree onFree = block->onFree;
    block->onFree = nullptr;
    block->state |= kFreeBit;
    char* freedStart = block->start;
    unsigned int freedSize = block->size;

    MHHeapBlock* above = block->next;
    if (above && !above->handles) {
        block->end = above->end;
        block->size += above->size;
        UnlinkAddress(above);
        UnlinkFree(above);
        DeleteMHHeapBlock(above);
    }
    // A free block below absorbs this one and is already on the free list, so only the address
    // link is removed. Freeing 112 bytes between free blocks of 64 and 80 leaves one block of 256.
    MHHeapBlock* below = block->previous;
    if (below && !below->handles) {
        below->end = block->end;
        below->size += block->size;
        UnlinkAddress(block);
        DeleteMHHeapBlock(block);
    } else {
        PushFree(block);
    }
    // Runs last, when both lists are consistent again, and receives the freed block's own range,
    // not the merged one.
    if (onFree) onFree(freedStart, freedSize);
}

// ---- a pool over an aligned page source ----------------------------------------

Normal_Mem_Pool::Normal_Mem_Pool(AlignedMemAllocator* pageSource, PageSmallAlloc* recordAllocator, unsigned int bytes)
    : MHPool(recordAllocator), source(pageSource) {
    if (bytes > kLargestRequest) {
        ReportOutOfMemory(bytes);
        return;
    }
    unsigned int rounded = (bytes + 15) & ~15u;
    // A null source or zero bytes gives no area and an empty pool.
    area = static_cast<char*>(source && rounded ? source->Alloc(rounded, 4096) : nullptr);
    if (!area && rounded) ReportOutOfMemory(rounded);
    SetPoolPtrs(area, rounded);
}

Normal_Mem_Pool::~Normal_Mem_Pool() {
    // The base destructor runs after this and touches only the records, not the area's memory.
    if (area) source->Free(area);
    area = nullptr;
}

} // namespace TavrenMemMgt
