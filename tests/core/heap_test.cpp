// The fixed-block heap.
#include <gtest/gtest.h>

#include "core/SanitizerPoison.h"

#include <cstring>
#include <map>
#include <random>
#include <string>

#include "core/Heap.h"
#include "tests/core/MemoryTestSupport.h"

namespace {

// Drives CHeap through Allocate and Free and judges the result by reading the heap's own
// bookkeeping words as offsets from GetMem. Word reads one such word, FreeList follows the links
// from the head stored at offset 4, and the tests compare both with hand-worked layouts or with a
// shadow map of live blocks. Blocks start at offset 16, and a tag word holds the block size with
// the top bit set while allocated. Console output is captured where refused requests must print. A
// final test, built only under the address sanitizer, follows payload poisoning.
std::uint32_t Word(const CHeap& heap, std::uint32_t offset) {
    std::uint32_t w;
    std::memcpy(&w, reinterpret_cast<const char*>(heap.GetMem()) + offset, 4);
    return w;
}

// The free list as (offset, size) pairs, head first.
std::vector<std::pair<std::uint32_t, std::uint32_t>> FreeList(const CHeap& heap) {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> list;
    // Offset 0 ends the list, which is unambiguous because the first block starts at 16. A block's
    // size is at its start and its link 4 bytes further on.
    for (std::uint32_t block = Word(heap, 4); block; block = Word(heap, block + 4))
        list.push_back({block, Word(heap, block)});
    return list;
}

std::uint32_t OffsetOf(const CHeap& heap, const void* p) {
    return static_cast<std::uint32_t>(static_cast<const char*>(p) - reinterpret_cast<const char*>(heap.GetMem()));
}

// Counts whole blocks, tags and rounding included, so one 12-byte request reports 32.
int Allocated(const CHeap& heap) {
    int totalFree, allocated, largest;
    heap.GetStats(totalFree, allocated, largest);
    return allocated;
}

TEST(CHeap, BlockSizeTable) {
    // The block size is (bytes + 35) with the low four bits cleared: 12 gives 47, so 32, while 13
    // gives 48. The pairs 12/13 and 28/29 sit on either side of a step.
    struct Case {
        unsigned int bytes;
        int block;
    } cases[] = {{1, 32}, {12, 32}, {13, 48}, {28, 48}, {29, 64}, {1000, 1024}};
    for (const Case& c : cases) {
        CHeap heap(4096);
        void* p = heap.Allocate(c.bytes);
        ASSERT_NE(nullptr, p);
        EXPECT_EQ(0u, reinterpret_cast<std::uintptr_t>(p) % 16);
        EXPECT_EQ(c.block, Allocated(heap)) << c.bytes;
        // The tag lies 16 bytes below the caller's pointer; a live 48-byte block reads 0x80000030.
        EXPECT_EQ(static_cast<std::uint32_t>(c.block) | 0x80000000u, Word(heap, OffsetOf(heap, p) - 16));
    }
}

// Three 12-byte requests take 32-byte blocks at 16, 48 and 80, leaving a tail of 928 bytes at 112.
// Freeing b makes 48 the head. Freeing a joins it to b as 64 bytes at 16, still the head. Freeing
// c then closes the gap to the tail.
TEST(CHeap, FreeingMiddleThenFirstMergesIntoOneBlockAtTheHead) {
    CHeap heap(1024);
    void* a = heap.Allocate(12);
    void* b = heap.Allocate(12);
    void* c = heap.Allocate(12);
    ASSERT_TRUE(a && b && c);
    heap.Free(b);
    auto list = FreeList(heap);
    ASSERT_EQ(2u, list.size());
    EXPECT_EQ(OffsetOf(heap, b) - 16, list[0].first);
    heap.Free(a);
    list = FreeList(heap);
    ASSERT_EQ(2u, list.size());
    EXPECT_EQ((std::pair<std::uint32_t, std::uint32_t>{16, 64}), list[0]);
    EXPECT_EQ((std::pair<std::uint32_t, std::uint32_t>{16 + 96, 1024 - 96}), list[1]);
    heap.Free(c);
    EXPECT_EQ((std::vector<std::pair<std::uint32_t, std::uint32_t>>{{16, 1024}}), FreeList(heap));
}

// Random allocations and frees checked against a shadow of the live blocks:
// blocks tile the heap, no two free blocks touch, the free list holds exactly
// the free blocks, payloads are never overwritten, and a request fails only
// when no free block is large enough; each request takes the first block of
// the list that is large enough.
TEST(CHeap, RandomSequenceMatchesShadowModel) {
    constexpr unsigned int kCapacity = 64 * 1024;
    CHeap heap(kCapacity);
    std::mt19937 rng(1234);
    std::map<char*, unsigned int> live; // caller pointer -> requested bytes
    auto fill = [](char* p, unsigned int n) {
        // The pattern is the low byte of the address divided by 16. Payloads are 16-byte aligned,
        // so the shift drops only zero bits and neighbouring blocks get different bytes.
        std::memset(p, static_cast<int>(reinterpret_cast<std::uintptr_t>(p) >> 4), n);
    };
    auto intact = [](const char* p, unsigned int n) {
        for (unsigned int i = 0; i < n; ++i)
            if (p[i] != static_cast<char>(reinterpret_cast<std::uintptr_t>(p) >> 4)) return false;
        return true;
    };
    // Walks the blocks by address, adding each size to reach the next. An ASSERT here returns from
    // the lambda only, so callers test HasFatalFailure before going on.
    auto check = [&](std::uint32_t* largestOut = nullptr) {
        std::uint32_t offset = 16, allocatedSum = 0, largestFree = 0;
        bool previousFree = false;
        std::set<std::uint32_t> freeBlocks;
        std::size_t liveSeen = 0;
        // The word after the last block is all ones. No block tag can equal it, since sizes are
        // multiples of 16 and leave the low four bits clear.
        while (Word(heap, offset) != 0xFFFFFFFFu) {
            std::uint32_t tag = Word(heap, offset), size = tag & 0x7FFFFFFFu;
            ASSERT_EQ(tag, Word(heap, offset + size - 4));
            ASSERT_EQ(0u, size % 16);
            bool isFree = !(tag & 0x80000000u);
            ASSERT_FALSE(isFree && previousFree) << "two free blocks touch at " << offset;
            char* caller = reinterpret_cast<char*>(heap.GetMem()) + offset + 16;
            if (isFree) {
                freeBlocks.insert(offset);
                largestFree = std::max(largestFree, size);
            } else {
                // Must come before live[caller], which would insert an entry for an unknown
                // pointer and so upset the size comparison below.
                ASSERT_TRUE(live.count(caller));
                ASSERT_EQ((live[caller] + 35) & ~15u, size);
                allocatedSum += size;
                ++liveSeen;
            }
            previousFree = isFree;
            offset += size;
        }
        ASSERT_EQ(16 + kCapacity, offset);
        ASSERT_EQ(live.size(), liveSeen);
        // The heap's running total at offset 8 must equal the sum of allocated block sizes, not of
        // requested bytes.
        ASSERT_EQ(allocatedSum, Word(heap, 8));
        std::set<std::uint32_t> listed;
        for (auto& entry : FreeList(heap)) ASSERT_TRUE(listed.insert(entry.first).second);
        ASSERT_EQ(freeBlocks, listed);
        if (largestOut) *largestOut = largestFree;
    };
    memtest::Capture capture;
    for (int op = 0; op < 4000; ++op) {
        if (!live.empty() && rng() % 100 < 45) {
            auto it = live.begin();
            std::advance(it, rng() % live.size());
            ASSERT_TRUE(intact(it->first, it->second));
            heap.Free(it->first);
            live.erase(it);
        } else {
            unsigned int bytes = 1 + rng() % 3000;
            std::uint32_t largestBefore = 0;
            // Taken before Allocate, which changes the free list; a failed request is judged
            // against the largest block as it stood.
            check(&largestBefore);
            if (HasFatalFailure()) return;
            // First fit in list order: the first listed block large enough.
            std::uint32_t expected = 0;
            for (auto& entry : FreeList(heap))
                if (entry.second >= ((bytes + 35) & ~15u)) {
                    expected = entry.first;
                    break;
                }
            char* p = static_cast<char*>(heap.Allocate(bytes));
            ASSERT_EQ(expected, p ? OffsetOf(heap, p) - 16 : 0u);
            if (!p) {
                ASSERT_LT(largestBefore, (bytes + 35) & ~15u);
                continue;
            }
            fill(p, bytes);
            live[p] = bytes;
        }
        check();
        if (HasFatalFailure()) return;
    }
    // Shows that the run really did fill the heap, so the failure branch above was exercised.
    EXPECT_NE(std::string::npos, capture.console.find("WARNING: Heap exhausted, Alloc returning NULL.\n"));
    for (auto& entry : live) heap.Free(entry.first);
    // The shadow must be emptied before check, which expects as many allocated blocks as live
    // entries.
    live.clear();
    check();
    EXPECT_EQ((std::vector<std::pair<std::uint32_t, std::uint32_t>>{{16, kCapacity}}), FreeList(heap));
    EXPECT_EQ(0, Allocated(heap));
}

TEST(CHeap, ExhaustionReturnsNullAndLeavesTheHeapUsable) {
    constexpr unsigned int n = 256;
    CHeap heap(n);
    memtest::Capture capture;
    // 237 + 35 is 272, one step above the 256-byte heap. 236 + 35 is 271, which rounds down to 256
    // and takes it whole.
    EXPECT_EQ(nullptr, heap.Allocate(n - 19));
    EXPECT_EQ("WARNING: Heap exhausted, Alloc returning NULL.\n", capture.console);
    void* whole = heap.Allocate(n - 20);
    ASSERT_NE(nullptr, whole);
    EXPECT_TRUE(FreeList(heap).empty());
    int totalFree, allocated, largest;
    heap.GetStats(totalFree, allocated, largest);
    EXPECT_EQ(0, totalFree);
    EXPECT_EQ(static_cast<int>(n), allocated);
    EXPECT_EQ(0, largest);

    capture.console.clear();
    EXPECT_EQ(nullptr, heap.Allocate(1));
    EXPECT_EQ(static_cast<int>(n), Allocated(heap));
    // Requests whose rounding would wrap are refused, not turned into small ones.
    EXPECT_EQ(nullptr, heap.Allocate(0xFFFFFFDDu));
    // 0xFFFFFFDD is the smallest request for which adding 35 wraps, giving exactly 0. This one
    // would wrap to 34 and pass for a 32-byte block.
    EXPECT_EQ(nullptr, heap.Allocate(0xFFFFFFFFu));
    const std::string warning = "WARNING: Heap exhausted, Alloc returning NULL.\n";
    EXPECT_EQ(warning + warning + warning, capture.console);

    heap.Free(whole);
    capture.console.clear();
    EXPECT_EQ(nullptr, heap.Allocate(0));
    EXPECT_EQ("", capture.console);
    EXPECT_NE(nullptr, heap.Allocate(100));
}

TEST(CHeap, ForeignAndRepeatedFreesAreRefused) {
    CHeap heap(1024);
    CHeap other(1024);
    char* a = static_cast<char*>(heap.Allocate(40));
    char* b = static_cast<char*>(heap.Allocate(40));
    char* elsewhere = static_cast<char*>(other.Allocate(40));
    int local = 0;
    memtest::Capture capture;
    heap.Free(a);
    auto listAfterFirstFree = FreeList(heap);
    // In order: a block already freed, an aligned address inside a live payload, a misaligned one,
    // a live block of another heap, and a stack variable. Each refusal prints one line, hence the
    // five newlines counted below.
    for (void* bad : std::initializer_list<void*>{a, b + 16, b + 1, elsewhere, &local}) heap.Free(bad);
    EXPECT_EQ(listAfterFirstFree, FreeList(heap));
    // Only b remains: 40 + 35 is 75, which rounds down to 64.
    EXPECT_EQ(64, Allocated(heap));
    EXPECT_EQ(5u, static_cast<std::size_t>(std::count(capture.console.begin(), capture.console.end(), '\n')));
    heap.Free(nullptr);
    heap.Free(b);
    EXPECT_EQ(0, Allocated(heap));
}

TEST(CHeap, DumpListsAllocatedBlocksInAddressOrder) {
    CHeap heap(1024);
    void* a = heap.Allocate(12);
    void* b = heap.Allocate(100);
    void* c = heap.Allocate(1);
    heap.Free(b);
    memtest::Capture capture;
    heap.DumpAllocations();
    // Each block by its offset from the pool's base, never a host address.
    const auto offset = [&](void* p) {
        return static_cast<unsigned>(static_cast<char*>(p) - reinterpret_cast<char*>(heap.GetMem()));
    };
    char expected[256];
    // The printed size is the 32-byte block less 16, so requests of 12 and 1 both show 16. With
    // b's 128-byte block between them, a is at +0x20 and c at +0xc0.
    std::snprintf(expected, sizeof expected,
                  "CHeap (offsets from its base):\nAllocated block at +0x%x size 16\nAllocated block at +0x%x size 16\n",
                  offset(a), offset(c));
    EXPECT_EQ(expected, capture.console);
    EXPECT_EQ(std::string::npos, capture.console.find("0x7f"));
}

} // namespace

#if BRONDELS_ASAN
#include <sanitizer/asan_interface.h>

namespace {
TEST(CHeap, SanitizerBuildPoisonsFreedPayloads) {
    CHeap heap(1024);
    char* a = static_cast<char*>(heap.Allocate(100));
    char* b = static_cast<char*>(heap.Allocate(100));
    EXPECT_FALSE(__asan_region_is_poisoned(a, 100));
    heap.Free(a);
    EXPECT_TRUE(__asan_address_is_poisoned(a));
    EXPECT_TRUE(__asan_address_is_poisoned(a + 80));
    heap.Free(b); // merges with a and the tail
    EXPECT_TRUE(__asan_address_is_poisoned(b));
    char* whole = static_cast<char*>(heap.Allocate(1024 - 20));
    // The request takes all 1024 bytes, so it starts at a's old address. Poison must be lifted
    // over both old payloads and over the former tags between them.
    EXPECT_EQ(a, whole);
    EXPECT_FALSE(__asan_region_is_poisoned(whole, 1024 - 20));
}
} // namespace
#endif
