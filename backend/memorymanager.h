// The back end's memory pools: the two-ended package arena and the heap of
// variable-sized blocks, both kept in bus memory so that DMA can read what
// they hold. Every field and block header holds 32-bit bus addresses.
#pragma once

#include <cstdint>

// A snapshot of the arena's two ends.
struct CMemoryState {
    std::uint32_t mBottom = 0;
    std::uint32_t mTop = 0;
};

class CMemoryManager {
public:
    enum eDirection { eTopDown = 0, eBottomUp = 1, eBoth = 2 };

    explicit CMemoryManager(unsigned int size);
    ~CMemoryManager();
    CMemoryManager(const CMemoryManager&) = delete;
    CMemoryManager& operator=(const CMemoryManager&) = delete;

    // Takes size bytes (rounded up to 16) from the end the direction names;
    // the arena running out stops the program in FlashBorder. Returns the
    // host pointer of the block in bus memory.
    void* Allocate(unsigned int size, eDirection direction);
    CMemoryState GetState();
    // Rolls the named ends back. A state that would break
    // base <= bottom <= top <= end is refused with a message.
    void RestoreState(CMemoryState& state, eDirection direction);
    void Report(const char* label);

    // Free bytes between the two ends.
    std::uint32_t FreeBytes() const { return mTop - mBottom; }

    std::uint32_t mBase = 0;
    std::uint32_t mBottom = 0;
    std::uint32_t mEnd = 0;
    std::uint32_t mTop = 0;
    std::int32_t mDirection = eBottomUp;
    // Host bookkeeping: a number no other arena of this run had, so that
    // what was made in an arena knows when the arena is new.
    std::uint32_t mSerial = 0;
};

// The fatal signal of an exhausted arena: flashes the border colour. On this
// host it alternates the colour and black once per vertical blank and ends
// the program with status 1 after 120 blanks.
[[noreturn]] void FlashBorder(int colour);

// The heap of variable-sized blocks. The record lives at the start of the
// range it manages, in bus memory; its fields are 32-bit bus addresses.
class TDynamicMemoryManager {
public:
    // Block header words and flags.
    static constexpr std::uint32_t kAllocated = 1;
    static constexpr std::uint32_t kDeferredFree = 2;
    // Bit 0 of an allocated block's owner word: its deferred free is pending.
    static constexpr std::uint32_t kPending = 1;

    // Builds a heap inside [memory, memory + size); memory is in bus memory.
    // Returns null (with a message) when the range cannot hold one block.
    static TDynamicMemoryManager* Create(void* memory, unsigned int size);
    // Forgets the heap (its memory stays with whoever owns it).
    void Destroy();

    void* Allocate(unsigned int size, bool deferred = false);
    // Whether Allocate(size) would find a free block (it halts when not).
    bool CanAllocate(unsigned int size) const;
    void Free(void* address);
    void FreeInternal(std::uint32_t block);
    void AddToFree(std::uint32_t block);
    void RemoveFromFree(std::uint32_t block);
    std::uint32_t FreeAfter(std::uint32_t block, unsigned int keep);
    void FreeAfter(void* address, void* end);
    void Update();

    // Frees to the heap holding p, else to the global allocator: objects made
    // by operator new and heap objects share one deleting path.
    static void Release(void* p);
    // The live heap whose range holds p, or null.
    static TDynamicMemoryManager* HeapHolding(const void* p);

    // Bus address of this record and of the range it manages.
    std::uint32_t Address() const;
    std::uint32_t RangeEnd() const { return mRangeEnd; }
    // Size of the block whose header is at block (distance to the next one).
    static std::uint32_t BlockSize(std::uint32_t block);

    std::uint32_t mHead[4];      // sentinel header: prev, next, free prev, free next
    std::uint32_t mEndBlock;
    std::int32_t mFreeBytes;
    std::uint32_t mDeferred[3];
    std::uint32_t mRangeEnd;     // one past the managed range (host bookkeeping)

private:
    TDynamicMemoryManager() = default;
    bool CheckBlock(std::uint32_t block, const char* what) const;
};

// The global dynamic heap, created by the renderer's start-up.
extern TDynamicMemoryManager* manager;
extern void* stratHeap;
