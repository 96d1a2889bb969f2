// The fixed-block heap: one block of memory taken once from the C heap and
// never grown, carved by a boundary-tag allocator with an unordered, doubly
// linked free list (first fit, splitting from the low end, merging with both
// neighbours on free).
//
// Layout of a heap of capacity n (all words 32-bit, links are byte offsets
// from the start of the heap's memory, 0 meaning none):
//   0: "CMHP", 4: free-list head, 8: allocated bytes, 12: 0xFFFFFFFF,
//   16: the blocks (n bytes), 16 + n: 0xFFFFFFFF.
// A block is a multiple of 16 bytes: header {size | allocated bit 31, next
// free, previous free, unused}, the caller's memory from byte 16, and a
// trailer word (size | allocated bit) in its last 4 bytes.
// Behind the end sentinel the heap keeps one bit per 16-byte granule marking
// the start of each allocated block; freeing checks it, so a pointer that is
// not a live allocation of this heap is refused in constant time.
#pragma once

#include <cstdint>

#include "core/IAllocator.h"

struct CHeapMem; // the heap's memory, laid out as above

CHeapMem* CHeapCreate(unsigned int n);
void CHeapDestroy(CHeapMem* heap);
void MarkBlockAsFree(char* block, unsigned int size, CHeapMem* heap);
void* CHeapAlloc(CHeapMem* heap, unsigned int bytes);
void* CHeapAllocInternal(CHeapMem* heap, char* block, unsigned int size);
void CHeapFree(CHeapMem* heap, void* p);
char* CHeapFirstBlock(CHeapMem* heap, bool* isFree);
char* CHeapNextBlock(CHeapMem* heap, char const* p, bool* isFree);
void CHeapGetStats(CHeapMem* heap, int* totalFree, int* largestFree);

class CHeap : public Interfaces::IAllocator {
public:
    explicit CHeap(unsigned int size);
    ~CHeap() override;
    CHeap(const CHeap&) = delete;
    CHeap& operator=(const CHeap&) = delete;

    void* Allocate(unsigned int bytes) override;
    void Free(void* p) override;

    // Sizes are block sizes, header and trailer included.
    void GetStats(int& totalFree, int& allocated, int& largestFree) const;
    // Lists every allocated block on the game print.
    void DumpAllocations() const;

    CHeapMem* GetMem() const { return heap; }

private:
    CHeapMem* heap;
};
