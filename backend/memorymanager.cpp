// The package arena, the dynamic heap and the arena's fatal border flash.
#include "backend/memorymanager.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "core/DebugOutput.h"
#include "platform/host/Frame.h"
#include "platform/hw/Bus.h"
#include "platform/hw/Regs.h"
#include "platform/host/Console.h"
#include "platform/host/GameWarnings.h"

// Hands out bus memory in two ways. The arena moves two marks towards each other from its ends and
// gets space back only by restoring saved marks. The dynamic heap keeps a header before each
// block, links its free blocks in order of size and merges free neighbours; blocks marked for
// deferred freeing wait through three lists that Update moves on. Both work in steps of 16 bytes
// and end the program when an allocation does not fit. Release finds the heap a pointer belongs to
// and leaves other pointers to the global delete.
TDynamicMemoryManager* manager = nullptr;
void* stratHeap = nullptr;

namespace {

// Makes no check: the caller must already know that the address is a block header in bus memory.
std::uint32_t* Words(std::uint32_t address) {
    return reinterpret_cast<std::uint32_t*>(platform::hw::BusMemory() + address);
}

// 1 and 16 give 16, 17 gives 32. The addition is done in 64 bits, so it does not wrap before the
// result is narrowed.
std::uint32_t Round16(std::uint64_t v) { return static_cast<std::uint32_t>((v + 15) & ~std::uint64_t(15)); }

} // namespace

// ---------------------------------------------------------------------------
// CMemoryManager

CMemoryManager::CMemoryManager(unsigned int size) {
    static std::uint32_t serial = 0;
    mSerial = ++serial;
    std::uint64_t rounded = (std::uint64_t(size) + 15) & ~std::uint64_t(15);
    // The size is compared before the request so that an oversized one fails here. The rounded
    // size then fits the 32-bit marks set below.
    void* p = rounded <= platform::hw::kBusMemorySize ? platform::hw::BusAlloc(rounded, 64) : nullptr;
    if (!p) {
        platform::ConsoleError("CMemoryManager: no bus memory for an arena of %u bytes\n", size);
        return;
    }
    // Both marks start at the ends of the range. Free space is what lies between mBottom and mTop.
    mBase = mBottom = platform::hw::BusAddress(p);
    mEnd = mTop = mBase + static_cast<std::uint32_t>(rounded);
    mDirection = eBottomUp;
}

CMemoryManager::~CMemoryManager() {
    // Gives back the whole arena at once, so every pointer handed out from it dies here. An arena
    // that got no memory has nothing to free.
    if (mBase) platform::hw::BusFree(platform::hw::BusMemory() + mBase);
}

// eBoth stands for the arena's own direction. The result needs no null test, as running out ends
// the program. A size of 0 moves no mark, so the next request from that end can get the same
// address.
void* CMemoryManager::Allocate(unsigned int size, eDirection direction) {
    int d = direction == eBoth ? mDirection : direction;
    std::uint64_t rounded = (std::uint64_t(size) + 15) & ~std::uint64_t(15);
    // If the marks had crossed, the unsigned difference would be huge; it is taken as 0 instead.
    std::uint64_t available = mTop >= mBottom ? mTop - mBottom : 0;
    if (available < rounded || mBase == 0) {
        std::fflush(stdout);
        platform::ReportToUser(platform::LineKind::Error, "Package arena exhausted: %u bytes asked, %u free\n", size,
                               static_cast<unsigned>(available));
        // Does not return, so the marks below move only when the request fits.
        FlashBorder(255);
    }
    std::uint32_t r = static_cast<std::uint32_t>(rounded);
    std::uint32_t address;
    // In an arena from 0x1000 to 0x2000, 20 bytes are rounded to 32. From the bottom that gives
    // 0x1000 and leaves the mark at 0x1020; from the top it gives 0x1FE0, as the mark moves first.
    if (d != eTopDown) {
        address = mBottom;
        mBottom += r;
    } else {
        mTop -= r;
        address = mTop;
    }
    return platform::hw::BusMemory() + address;
}

void CMemoryManager::Report(const char* label) {
    // The factor is 1 / 1048576, so the three sizes are printed in mebibytes.
    StreamPrint("B(%.3f), T(%.3f), Free(%.3f), U(%X), D(%X), %s - %s\n",
                double(float(mBottom - mBase) * 9.5367431640625e-07f),
                double(float(mEnd - mTop) * 9.5367431640625e-07f),
                double(float(std::int32_t(mTop - mBottom)) * 9.5367431640625e-07f), mBottom, mTop,
                mDirection ? "BottomUp" : "TopDown", label ? label : "");
}

// A state is only the two marks. Taking one reserves nothing and copies no contents.
CMemoryState CMemoryManager::GetState() {
    Report("Stored State");
    return {mBottom, mTop};
}

// Whatever was allocated from the chosen end after the state was taken becomes free again, without
// destructors being run. The end that was not chosen keeps its present mark.
void CMemoryManager::RestoreState(CMemoryState& state, eDirection direction) {
    Report("Restoring State");
    std::uint32_t bottom = (direction == eBottomUp || direction == eBoth) ? state.mBottom : mBottom;
    std::uint32_t top = (direction == eTopDown || direction == eBoth) ? state.mTop : mTop;
    // Both new marks are tested together before either is stored, so a refused restore changes
    // nothing. This also catches an old bottom mark that now lies above the top.
    if (!(mBase <= bottom && bottom <= top && top <= mEnd)) {
        platform::ConsoleError("CMemoryManager: refused a restore to bottom %X, top %X outside the arena %X-%X\n", bottom,
                    top, mBase, mEnd);
        return;
    }
    mBottom = bottom;
    mTop = top;
    Report("Restored State");
}

// Alternates the colour on even blanks with black on odd ones for 120 blanks, then exits with
// status 1. It does not return, and Allocate relies on that.
void FlashBorder(int colour) {
    for (int blank = 0; blank < 120; ++blank) {
        platform::hw::Write64(platform::hw::kGS_BGCOLOR, (blank & 1) ? 0 : std::uint64_t(std::uint32_t(colour)));
        platform::WaitPoint();
    }
    std::fflush(stdout);
    std::exit(1);
}

// ---------------------------------------------------------------------------
// TDynamicMemoryManager
//
// Block header words: [0] previous header in address order with the two
// flags, [1] next header, [2] free-list previous or (allocated) the owning
// heap, [3] free-list next or deferred-list next.

namespace {

// Create adds a heap and Destroy takes it out; HeapHolding searches only these.
std::vector<TDynamicMemoryManager*>& Heaps() {
    static std::vector<TDynamicMemoryManager*> heaps;
    return heaps;
}

// Headers lie on multiples of 16, so the low bits of a link are free to hold the two flags. Mask
// them off before using word 0 as an address.
constexpr std::uint32_t kFlags = 3;

} // namespace

// Also serves as the head of both block lists and as the owner mark in each allocated block.
std::uint32_t TDynamicMemoryManager::Address() const {
    return platform::hw::BusAddress(this);
}

// Counts the 16 bytes of the header as well. The size is not stored but follows from the next
// link, so changing that link resizes the block.
std::uint32_t TDynamicMemoryManager::BlockSize(std::uint32_t block) {
    return Words(block)[1] - block;
}

// Lays out the heap object, one free block and a 16-byte end block inside the caller's range. The
// memory stays the caller's and has to outlive the heap.
TDynamicMemoryManager* TDynamicMemoryManager::Create(void* memory, unsigned int size) {
    std::uint32_t start = platform::hw::BusAddress(memory);
    if (!start || !platform::hw::BusPointer(start, size)) {
        platform::ConsoleError("TDynamicMemoryManager: the range %p (%u bytes) is not in bus memory\n", memory, size);
        return nullptr;
    }
    std::uint64_t base = Round16(start);
    std::uint64_t first = base + Round16(sizeof(TDynamicMemoryManager));
    std::uint64_t endBlock = (std::uint64_t(start) + size - 16) & ~std::uint64_t(15);
    // The first test rejects the case in which taking off 16 would have wrapped. The second asks
    // for a header and at least 16 usable bytes between the heap object and the end block.
    if (std::uint64_t(start) + size < 16 || endBlock < first + 32) {
        platform::ConsoleError("TDynamicMemoryManager: a range of %u bytes holds no block\n", size);
        return nullptr;
    }
    auto* m = new (platform::hw::BusMemory() + base) TDynamicMemoryManager;
    std::uint32_t head = static_cast<std::uint32_t>(base);
    std::uint32_t f = static_cast<std::uint32_t>(first), e = static_cast<std::uint32_t>(endBlock);
    m->mHead[0] = kAllocated;
    m->mHead[1] = f;
    m->mHead[2] = 0;
    m->mHead[3] = e;
    m->mEndBlock = e;
    std::uint32_t* eb = Words(e);
    // The end block counts as allocated, so it is not taken for free space. It closes both lists,
    // which lets searches compare with mEndBlock instead of null.
    eb[0] = f | kAllocated;
    eb[1] = e + 16;
    eb[2] = head;
    eb[3] = 0;
    std::uint32_t* fb = Words(f);
    fb[0] = head;
    fb[1] = e;
    fb[2] = head;
    fb[3] = e;
    m->mFreeBytes = 0;
    m->mDeferred[0] = m->mDeferred[1] = m->mDeferred[2] = 0;
    m->mRangeEnd = start + size;
    m->mHead[3] = e;
    // Headers are included, as in BlockSize, so later additions and subtractions balance.
    m->mFreeBytes = static_cast<std::int32_t>(e - f);
    // The first block sits alone on the free list.
    m->mHead[3] = f;
    eb[2] = f;
    Heaps().push_back(m);
    return m;
}

// Only takes the heap off the list. Its blocks and range are left as they are, but Release no
// longer recognises pointers into it.
void TDynamicMemoryManager::Destroy() {
    auto& h = Heaps();
    for (auto it = h.begin(); it != h.end(); ++it)
        if (*it == this) {
            h.erase(it);
            break;
        }
}

// The heap object's own address and the end block are outside the accepted range.
TDynamicMemoryManager* TDynamicMemoryManager::HeapHolding(const void* p) {
    if (!platform::hw::InBusMemory(p)) return nullptr;
    std::uint32_t a = platform::hw::BusAddress(p);
    for (TDynamicMemoryManager* m : Heaps())
        if (a > m->Address() && a < m->mEndBlock) return m;
    return nullptr;
}

// The ends of the free list live in mHead[3] and in word 2 of the end block. The block's own links
// stay stale until AddToFree or Allocate rewrites them.
void TDynamicMemoryManager::RemoveFromFree(std::uint32_t block) {
    std::uint32_t* b = Words(block);
    std::uint32_t prev = b[2], next = b[3];
    if (prev == Address()) mHead[3] = next;
    else Words(prev)[3] = next;
    if (next == mEndBlock) Words(mEndBlock)[2] = prev;
    else Words(next)[2] = prev;
}

// Keeps the list in ascending size, so the first block that fits is also the smallest that fits. A
// block of equal size goes in front of the others. The size must be final before this call.
void TDynamicMemoryManager::AddToFree(std::uint32_t block) {
    std::uint32_t size = BlockSize(block);
    std::uint32_t head = Address();
    std::uint32_t prev = head, cur = mHead[3];
    while (cur != mEndBlock && BlockSize(cur) < size) {
        prev = cur;
        cur = Words(cur)[3];
    }
    std::uint32_t* b = Words(block);
    b[2] = prev;
    b[3] = cur;
    if (prev == head) mHead[3] = block;
    else Words(prev)[3] = block;
    // Also right at the end of the list, where `cur` is the end block and its word 2 holds the
    // last free block.
    Words(cur)[2] = block;
}

// Uses the same rounding and search as Allocate, so a true answer means that an Allocate of that
// size made next will not end the program.
bool TDynamicMemoryManager::CanAllocate(unsigned int size) const {
    const std::uint64_t need64 = (std::uint64_t(size) + 31) & ~std::uint64_t(15);
    std::uint32_t cur = mHead[3];
    while (cur != mEndBlock && BlockSize(cur) < need64) cur = Words(cur)[3];
    return cur != mEndBlock;
}

void* TDynamicMemoryManager::Allocate(unsigned int size, bool deferred) {
    // Adds the header and rounds up: 1 and 16 bytes need 32, 17 need 48.
    std::uint64_t need64 = (std::uint64_t(size) + 31) & ~std::uint64_t(15);
    std::uint32_t cur = mHead[3];
    while (cur != mEndBlock && BlockSize(cur) < need64) cur = Words(cur)[3];
    if (cur == mEndBlock) {
        platform::ConsoleError("Allocation Failed\n");
        std::fflush(stdout);
        std::exit(1);
    }
    std::uint32_t need = static_cast<std::uint32_t>(need64);
    RemoveFromFree(cur);
    // Splits only when at least 32 bytes remain, a header and 16 usable bytes. With a need of 32,
    // a block of 64 is split, while one of 48 is handed out whole.
    if (BlockSize(cur) > need + 16) {
        std::uint32_t rest = FreeAfter(cur, need);
        (void)rest;
    }
    std::uint32_t* b = Words(cur);
    b[0] |= kAllocated | (deferred ? kDeferredFree : 0);
    // The owner mark is what CheckBlock later compares to tell this heap's blocks from others.
    b[2] = Address();
    b[3] = 0;
    // Done after the split, so just the part handed out is taken off; the remainder was counted as
    // free all along.
    mFreeBytes -= static_cast<std::int32_t>(BlockSize(cur));
    return platform::hw::BusMemory() + cur + 16;
}

// Cuts the block `keep` bytes from its header and puts the tail on the free list; 0 means it was
// too small to cut. `keep` must be a multiple of 16. mFreeBytes is left to the caller, since
// Allocate cuts a free block and the public shrink an allocated one.
std::uint32_t TDynamicMemoryManager::FreeAfter(std::uint32_t block, unsigned int keep) {
    std::uint32_t size = BlockSize(block);
    if (std::uint64_t(keep) + 16 >= size) return 0;
    std::uint32_t split = block + keep;
    std::uint32_t* b = Words(block);
    std::uint32_t oldNext = b[1];
    std::uint32_t* s = Words(split);
    s[0] = block;
    s[1] = oldNext;
    b[1] = split;
    std::uint32_t* n = Words(oldNext);
    // The following block gets a new back link but keeps its own flags, which share the word.
    n[0] = split | (n[0] & kFlags);
    AddToFree(split);
    return split;
}

bool TDynamicMemoryManager::CheckBlock(std::uint32_t block, const char* what) const {
    // A real block: inside the range, its neighbours link back to it and it
    // is allocated by this heap.
    std::uint32_t first = mHead[1];
    // Range and alignment come first, so that the header read below lies inside the heap.
    if (block < first || block >= mEndBlock || (block & 15) != 0) {
        platform::ConsoleError("TDynamicMemoryManager: %s of %X, not a block of this heap\n", what, block + 16);
        return false;
    }
    const std::uint32_t* b = Words(block);
    std::uint32_t prev = b[0] & ~kFlags, next = b[1];
    // `next` and `prev` are bounded before they are followed, so a random pointer cannot lead the
    // check outside the heap.
    bool linked = next > block && next <= mEndBlock && (next & 15) == 0 && prev < block &&
                  (prev == Address() ? mHead[1] == block : (prev >= first && Words(prev)[1] == block)) &&
                  (Words(next)[0] & ~kFlags) == block;
    if (!linked || (b[2] & ~kPending) != Address()) {
        platform::ConsoleError("TDynamicMemoryManager: %s of %X, not a block of this heap\n", what, block + 16);
        return false;
    }
    // A block waiting for its deferred free still carries the allocated flag, so the pending bit
    // is needed to catch a second free.
    if (!(b[0] & kAllocated) || (b[2] & kPending)) {
        platform::ConsoleError("TDynamicMemoryManager: %s of %X, already free\n", what, block + 16);
        return false;
    }
    return true;
}

void TDynamicMemoryManager::Free(void* address) {
    if (!address) return;
    if (!platform::hw::InBusMemory(address)) {
        platform::ConsoleError("TDynamicMemoryManager: free of %p, not a block of this heap\n", address);
        return;
    }
    std::uint32_t block = platform::hw::BusAddress(address) - 16;
    if (!CheckBlock(block, "free")) return;
    std::uint32_t* b = Words(block);
    // A deferred block only joins the newest waiting list. Until Update frees it, its contents
    // stay untouched and its bytes are not counted as free.
    if (b[0] & kDeferredFree) {
        b[2] |= kPending;
        b[3] = mDeferred[0];
        mDeferred[0] = block;
        return;
    }
    FreeInternal(block);
}

// Merges with a free block on either side before the block goes on the list. With free neighbours
// of 64 and 48, a block of 32 becomes one of 144. Only its own size is added to mFreeBytes, as the
// neighbours were counted already.
void TDynamicMemoryManager::FreeInternal(std::uint32_t block) {
    mFreeBytes += static_cast<std::int32_t>(BlockSize(block));
    std::uint32_t* b = Words(block);
    std::uint32_t prev = b[0] & ~kFlags;
    if (prev != Address() && !(Words(prev)[0] & kAllocated)) {
        // A neighbour has to leave the free list before its size changes, because the list is
        // sorted by size.
        RemoveFromFree(prev);
        std::uint32_t next = b[1];
        Words(prev)[1] = next;
        std::uint32_t* n = Words(next);
        n[0] = prev | (n[0] & kFlags);
        // The earlier block takes over, and the step below then joins the following block to it.
        block = prev;
        b = Words(block);
    }
    std::uint32_t next = b[1];
    if (next != mEndBlock && !(Words(next)[0] & kAllocated)) {
        RemoveFromFree(next);
        std::uint32_t after = Words(next)[1];
        b[1] = after;
        std::uint32_t* a = Words(after);
        a[0] = block | (a[0] & kFlags);
    }
    b[0] &= ~kFlags;
    AddToFree(block);
}

// Shrinks an allocated block so that it ends at `end`, rounded up to 16, and frees the rest. The
// block keeps its address.
void TDynamicMemoryManager::FreeAfter(void* address, void* end) {
    if (!address || !platform::hw::InBusMemory(address)) return;
    std::uint32_t block = platform::hw::BusAddress(address) - 16;
    if (!CheckBlock(block, "shrink")) return;
    std::uint64_t e = platform::hw::InBusMemory(end) ? Round16(platform::hw::BusAddress(end)) : 0;
    // An end outside the block is ignored.
    if (e < std::uint64_t(block) + 16 || e > Words(block)[1]) return;
    std::uint32_t split = FreeAfter(block, static_cast<std::uint32_t>(e - block));
    // The tail came from an allocated block, so unlike in Allocate its bytes have to be added
    // here.
    if (split) mFreeBytes += static_cast<std::int32_t>(BlockSize(split));
}

// Frees the oldest list and moves the other two on. A block freed now goes to list 1 at the first
// Update, to list 2 at the second, and is released at the third.
void TDynamicMemoryManager::Update() {
    std::uint32_t block = mDeferred[2];
    while (block) {
        std::uint32_t* b = Words(block);
        // Read before FreeInternal, which reuses the same word as a free-list link.
        std::uint32_t next = b[3];
        b[0] &= ~kDeferredFree;
        b[2] &= ~kPending;
        FreeInternal(block);
        block = next;
    }
    // Oldest first: in the other order a list would be overwritten before it was moved.
    mDeferred[2] = mDeferred[1];
    mDeferred[1] = mDeferred[0];
    mDeferred[0] = 0;
}

void TDynamicMemoryManager::Release(void* p) {
    if (!p) return;
    // Heaps are found by address, so blocks must be released before their heap is destroyed;
    // afterwards the pointer would go to the global delete.
    if (TDynamicMemoryManager* m = HeapHolding(p)) {
        m->Free(p);
        return;
    }
    ::operator delete(p);
}
