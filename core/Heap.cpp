// The fixed-block heap.
#include "core/Heap.h"

#include <cstdlib>
#include <cstring>

#include "core/EnginePrint.h"
#include "core/SanitizerPoison.h"

namespace {

// Carves one C-heap area into blocks tagged at both ends, so freeing can inspect both neighbours
// without a search. CHeapAlloc walks the free list from its head and CHeapAllocInternal takes the
// low end of the first block that fits; CHeapFree checks the start bit, then merges. The tags, the
// free list, the start bits and the allocated total describe the same blocks and have to change
// together. CHeap wraps these functions and answers requests with null when creation failed.
constexpr std::uint32_t kAllocatedBit = 0x80000000u;
// Has the allocated bit set, so CHeapFree takes either end of the area for a held neighbour and
// never merges past it. No block's tag equals it: the largest, an allocated block of 0x7FFFFFF0
// bytes, is 0xFFFFFFF0.
constexpr std::uint32_t kSentinel = 0xFFFFFFFFu;
constexpr std::uint32_t kMerged = 0xDEADBEEFu;
constexpr unsigned int kFirstBlock = 16;
// Largest request whose block size (bytes + 20 rounded up to 16) fits 32 bits.
constexpr unsigned int kLargestRequest = 0xFFFFFFDCu;
// The capacity is kept in front of the heap's memory, outside its layout.
constexpr std::size_t kPrefix = 16;

char* Base(CHeapMem* heap) {
    return reinterpret_cast<char*>(heap);
}

std::uint32_t& Word(CHeapMem* heap, std::uint32_t offset) {
    return *reinterpret_cast<std::uint32_t*>(Base(heap) + offset);
}
std::uint32_t& FreeHead(CHeapMem* heap) {
    return Word(heap, 4);
}
std::uint32_t& AllocatedBytes(CHeapMem* heap) {
    return Word(heap, 8);
}
std::uint32_t Capacity(CHeapMem* heap) {
    return *reinterpret_cast<std::uint32_t*>(Base(heap) - kPrefix);
}

std::size_t BitmapOffset(std::uint32_t capacity) {
    return (std::size_t{capacity} + 20 + 7) & ~std::size_t{7};
}
std::uint8_t* Bitmap(CHeapMem* heap) {
    return reinterpret_cast<std::uint8_t*>(Base(heap) + BitmapOffset(Capacity(heap)));
}
// One bit stands for 16 bytes of the block area: the block at offset 16 is bit 0 of byte 0, and
// one at 160 is granule 9, bit 1 of byte 1.
void SetStartBit(CHeapMem* heap, std::uint32_t block, bool on) {
    std::uint32_t granule = (block - kFirstBlock) / 16;
    std::uint8_t mask = static_cast<std::uint8_t>(1u << (granule & 7));
    if (on)
        Bitmap(heap)[granule >> 3] |= mask;
    else
        Bitmap(heap)[granule >> 3] &= static_cast<std::uint8_t>(~mask);
}
bool StartBit(CHeapMem* heap, std::uint32_t block) {
    std::uint32_t granule = (block - kFirstBlock) / 16;
    return (Bitmap(heap)[granule >> 3] >> (granule & 7)) & 1u;
}

std::uint32_t OffsetOf(CHeapMem* heap, const char* p) {
    return static_cast<std::uint32_t>(p - Base(heap));
}
std::uint32_t SizeOf(std::uint32_t tag) {
    return tag & ~kAllocatedBit;
}
bool IsFreeTag(std::uint32_t tag) {
    return (tag & kAllocatedBit) == 0;
}

void SetTags(CHeapMem* heap, std::uint32_t block, std::uint32_t tag) {
    Word(heap, block) = tag;
    Word(heap, block + SizeOf(tag) - 4) = tag;
}

void Unlink(CHeapMem* heap, std::uint32_t block) {
    std::uint32_t next = Word(heap, block + 4);
    std::uint32_t prev = Word(heap, block + 8);
    if (prev)
        Word(heap, prev + 4) = next;
    else
        FreeHead(heap) = next;
    if (next) Word(heap, next + 8) = prev;
}

// In sanitizer builds the caller's part of every free block is poisoned, so a
// use after free is reported. Headers and each block's last 8 bytes (its
// trailer's granule) stay readable for the heap's own walks.
void HidePayload(CHeapMem* heap, std::uint32_t block) {
    // The 24 are the header's 16 bytes and the last 8. A 16-byte block would make this wrap; none
    // gets here, since splitting does not call it and freed blocks start at 32 bytes.
    PoisonRegion(Base(heap) + block + 16, SizeOf(Word(heap, block)) - 24);
}

} // namespace

CHeapMem* CHeapCreate(unsigned int n) {
    // Blocks are multiples of 16 and their sizes must fit 31 bits.
    n &= ~15u;
    // The limit is the largest multiple of 16 below 2^31; one step more would run into the
    // allocated bit of the tag.
    if (n > 0x7FFFFFF0u) {
        EngineDbgPrint("WARNING: CHeapCreate: %u bytes is more than a heap can hold.\n", n);
        return nullptr;
    }
    std::size_t bitmapBytes = (n / 16 + 7) / 8;
    char* raw = static_cast<char*>(std::malloc(kPrefix + BitmapOffset(n) + bitmapBytes));
    if (!raw) {
        EngineDbgPrint("WARNING: CHeapCreate: no memory for a heap of %u bytes.\n", n);
        return nullptr;
    }
    std::memcpy(raw, &n, sizeof n);
    CHeapMem* heap = reinterpret_cast<CHeapMem*>(raw + kPrefix);
    std::memcpy(Base(heap), "CMHP", 4);
    FreeHead(heap) = 0;
    AllocatedBytes(heap) = 0;
    Word(heap, 12) = kSentinel;
    Word(heap, kFirstBlock + n) = kSentinel;
    std::memset(Bitmap(heap), 0, bitmapBytes);
    // A block needs room for its header and trailer.
    if (n >= 32)
        MarkBlockAsFree(Base(heap) + kFirstBlock, n, heap);
    else if (n > 0)
        Word(heap, kFirstBlock) = kSentinel;
    return heap;
}

void CHeapDestroy(CHeapMem* heap) {
    if (!heap) return;
    UnpoisonRegion(Base(heap), BitmapOffset(Capacity(heap)));
    std::free(Base(heap) - kPrefix);
}

// Pushes the block on the front of the free list, so the memory freed last is tried first. The
// size serves as the tag, because a free block has the allocated bit clear.
void MarkBlockAsFree(char* block, unsigned int size, CHeapMem* heap) {
    std::uint32_t at = OffsetOf(heap, block);
    SetTags(heap, at, size);
    std::uint32_t head = FreeHead(heap);
    Word(heap, at + 4) = head;
    Word(heap, at + 8) = 0;
    if (head) Word(heap, head + 8) = at;
    FreeHead(heap) = at;
    HidePayload(heap, at);
}

void* CHeapAlloc(CHeapMem* heap, unsigned int bytes) {
    if (bytes == 0) return nullptr;
    if (heap && bytes <= kLargestRequest) {
        // Adds 16 bytes of header and 4 of trailer and rounds up to 16: 12 bytes make a block of
        // 32, 13 make one of 48. The check above keeps the sum from wrapping, as 0xFFFFFFDC + 35
        // is exactly 0xFFFFFFFF.
        std::uint32_t size = (bytes + 35) & ~15u;
        for (std::uint32_t block = FreeHead(heap); block; block = Word(heap, block + 4))
            if (Word(heap, block) >= size) return CHeapAllocInternal(heap, Base(heap) + block, size);
    }
    EngineDbgPrint("WARNING: Heap exhausted, Alloc returning NULL.\n");
    return nullptr;
}

void* CHeapAllocInternal(CHeapMem* heap, char* blockPtr, unsigned int size) {
    std::uint32_t block = OffsetOf(heap, blockPtr);
    std::uint32_t blockSize = Word(heap, block);
    std::uint32_t rest = blockSize - size;
    // Sizes are multiples of 16, so a rest below 16 is 0 and the block fits exactly. A rest of 16
    // still becomes a free block, filled by its tag, two links and trailer; no request fits it,
    // but it merges when a neighbour is freed.
    if (rest < 16) size = blockSize;
    UnpoisonRegion(blockPtr + 16, size - 16);
    if (rest < 16) {
        Unlink(heap, block);
    } else {
        // The remainder takes the free block's place in the list.
        std::uint32_t remainder = block + size;
        std::uint32_t next = Word(heap, block + 4);
        std::uint32_t prev = Word(heap, block + 8);
        // The remainder's header lies in what was payload of the free block, so it is opened
        // before the tags are written; the bytes behind it stay poisoned.
        UnpoisonRegion(Base(heap) + remainder, 16);
        SetTags(heap, remainder, rest);
        Word(heap, remainder + 4) = next;
        Word(heap, remainder + 8) = prev;
        if (prev)
            Word(heap, prev + 4) = remainder;
        else
            FreeHead(heap) = remainder;
        if (next) Word(heap, next + 8) = remainder;
    }
    SetTags(heap, block, size | kAllocatedBit);
    SetStartBit(heap, block, true);
    AllocatedBytes(heap) += size;
    return blockPtr + 16;
}

void CHeapFree(CHeapMem* heap, void* p) {
    if (!p || !heap) return;
    // Compared as integers: p may belong to no part of this heap at all.
    std::uintptr_t offset = reinterpret_cast<std::uintptr_t>(p) - reinterpret_cast<std::uintptr_t>(Base(heap));
    // An address below the base wraps to a huge offset and fails the upper limit. The smallest
    // caller offset is 32, the first block at 16 plus its header.
    bool inside = offset >= kFirstBlock + 16 && offset < kFirstBlock + Capacity(heap) && offset % 16 == 0;
    if (!inside || !StartBit(heap, static_cast<std::uint32_t>(offset - 16))) {
        EngineDbgPrint("ERROR: CHeapFree: %p is not an allocation of this heap, ignored.\n", p);
        return;
    }
    std::uint32_t block = static_cast<std::uint32_t>(offset - 16);
    std::uint32_t size = SizeOf(Word(heap, block));
    // Cleared before the block is merged, so a second free of the same pointer is refused above.
    SetStartBit(heap, block, false);
    AllocatedBytes(heap) -= size;

    std::uint32_t lowerTag = Word(heap, block - 4);
    std::uint32_t upperTag = Word(heap, block + size);
    bool lowerFree = IsFreeTag(lowerTag);
    bool upperFree = IsFreeTag(upperTag);
    // The upper block leaves the list while its links are still intact. With 32 free below, 48
    // freed here and 64 free above, merged is 112 and the lower block grows to 144.
    if (upperFree) Unlink(heap, block + size);
    std::uint32_t merged = size + (upperFree ? upperTag : 0);
    if (lowerFree) {
        // The lower block grows in place and keeps its position in the list.
        SetTags(heap, block - lowerTag, lowerTag + merged);
        Word(heap, block) = kMerged;
        HidePayload(heap, block - lowerTag);
    } else if (upperFree) {
        MarkBlockAsFree(Base(heap) + block, merged, heap);
    } else {
        MarkBlockAsFree(Base(heap) + block, size, heap);
    }
}

namespace {
char* CallerPointerAt(CHeapMem* heap, std::uint32_t block, bool* isFree) {
    std::uint32_t tag = Word(heap, block);
    if (tag == kSentinel) return nullptr;
    if (isFree) *isFree = IsFreeTag(tag);
    return Base(heap) + block + 16;
}
} // namespace

char* CHeapFirstBlock(CHeapMem* heap, bool* isFree) {
    return CallerPointerAt(heap, kFirstBlock, isFree);
}

// p must be a caller pointer of an existing block: the size is read from the tag 16 bytes below it
// without a check.
char* CHeapNextBlock(CHeapMem* heap, char const* p, bool* isFree) {
    std::uint32_t block = OffsetOf(heap, p) - 16;
    return CallerPointerAt(heap, block + SizeOf(Word(heap, block)), isFree);
}

void CHeapGetStats(CHeapMem* heap, int* totalFree, int* largestFree) {
    int total = 0, largest = 0;
    bool isFree = false;
    for (char* p = CHeapFirstBlock(heap, &isFree); p; p = CHeapNextBlock(heap, p, &isFree)) {
        if (!isFree) continue;
        // Block sizes are 20 bytes above what a caller can get: a largest block of 64 serves a
        // request of 44 at most.
        int size = static_cast<int>(SizeOf(Word(heap, OffsetOf(heap, p) - 16)));
        total += size;
        if (size > largest) largest = size;
    }
    if (totalFree) *totalFree = total;
    if (largestFree) *largestFree = largest;
}

CHeap::CHeap(unsigned int size) : heap(CHeapCreate(size)) {}

CHeap::~CHeap() {
    CHeapDestroy(heap);
}

void* CHeap::Allocate(unsigned int bytes) {
    return CHeapAlloc(heap, bytes);
}

void CHeap::Free(void* p) {
    CHeapFree(heap, p);
}

void CHeap::GetStats(int& totalFree, int& allocated, int& largestFree) const {
    totalFree = allocated = largestFree = 0;
    if (!heap) return;
    CHeapGetStats(heap, &totalFree, &largestFree);
    allocated = static_cast<int>(AllocatedBytes(heap));
}

void CHeap::DumpAllocations() const {
    if (!heap) return;
    // Blocks are named by their offset from the pool's base, not by host
    // addresses: the listing is the same in every run of the same game.
    EngineDbgPrint("CHeap (offsets from its base):\n");
    bool isFree = false;
    // The offset printed is that of the caller's memory, and the size leaves out only the header:
    // a 12-byte request shows as 16, with its trailer.
    for (char* p = CHeapFirstBlock(heap, &isFree); p; p = CHeapNextBlock(heap, p, &isFree))
        if (!isFree)
            EngineDbgPrint("Allocated block at +0x%x size %d\n", static_cast<unsigned>(OffsetOf(heap, p)),
                     static_cast<int>(SizeOf(Word(heap, OffsetOf(heap, p) - 16))) - 16);
}
