// The package arena, the dynamic heap and their failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "tests/common/CaptureOutput.h"
#include "backend/memorymanager.h"
#include "platform/host/Frame.h"
#include "platform/hw/Bus.h"
#include "platform/hw/Regs.h"

namespace {

// Gives the 32-bit bus address, the form in which the managers keep mBase, mTop and mEndBlock, so
// pointers can be compared with those fields.
std::uint32_t Addr(const void* p) { return platform::hw::BusAddress(p); }

// A heap over a fresh bus range.
struct Heap {
    explicit Heap(unsigned size) : memory(platform::hw::BusAlloc(size)), m(TDynamicMemoryManager::Create(memory, size)) {}
    // Destroy runs before BusFree so that the heap is torn down while its range is still
    // allocated. Blocks still allocated at this point are not freed one by one.
    ~Heap() {
        if (m) m->Destroy();
        platform::hw::BusFree(memory);
    }
    // Must stay declared before m: members are initialised in declaration order, and m's
    // initialiser passes memory to Create.
    void* memory;
    TDynamicMemoryManager* m;
};

// Counts free blocks by walking the list through raw words: word 3 of the manager holds the first
// free block and word 3 of each block the next, as offsets from BusMemory(). The walk ends at
// mEndBlock, so a full heap gives 0. A change to either layout must be matched here.
int FreeBlocks(TDynamicMemoryManager* m) {
    int n = 0;
    std::uint32_t* head = reinterpret_cast<std::uint32_t*>(m);
    std::uint32_t b = head[3];
    while (b != m->mEndBlock) {
        ++n;
        b = reinterpret_cast<std::uint32_t*>(platform::hw::BusMemory() + b)[3];
    }
    return n;
}

} // namespace

TEST(Arena, EdgeCases) {
    CMemoryManager a(100);
    // Sizes round up to 16, so 100 becomes 112.
    EXPECT_EQ(112u, a.mEnd - a.mBase);
    EXPECT_EQ(1, a.mDirection);
    void* p = a.Allocate(1, CMemoryManager::eBottomUp);
    EXPECT_EQ(a.mBase, Addr(p));
    EXPECT_EQ(a.mBase + 16, a.mBottom);
    // Top-down returns the lowered top.
    void* q = a.Allocate(17, CMemoryManager::eTopDown);
    // 17 bytes round up to 32, taken off the end.
    EXPECT_EQ(a.mEnd - 32, Addr(q));
    EXPECT_EQ(a.mTop, Addr(q));
    // eBoth follows mDirection.
    a.mDirection = CMemoryManager::eTopDown;
    void* r = a.Allocate(16, CMemoryManager::eBoth);
    EXPECT_EQ(a.mEnd - 48, Addr(r));
    // Exactly the free space succeeds.
    EXPECT_EQ(48u, a.FreeBytes());
    a.Allocate(48, CMemoryManager::eBottomUp);
    EXPECT_EQ(0u, a.FreeBytes());
}

TEST(Arena, RestoreState) {
    CMemoryManager a(1024);
    CMemoryState s = a.GetState();
    a.Allocate(64, CMemoryManager::eBottomUp);
    a.Allocate(64, CMemoryManager::eTopDown);
    std::uint32_t bottom = a.mBottom, top = a.mTop;
    // The direction picks which end is put back: eTopDown resets the top and leaves the bottom
    // allocation in place, while eBoth below resets the two together.
    a.RestoreState(s, CMemoryManager::eTopDown);
    EXPECT_EQ(bottom, a.mBottom);
    EXPECT_EQ(a.mEnd, a.mTop);
    a.Allocate(64, CMemoryManager::eTopDown);
    a.RestoreState(s, CMemoryManager::eBoth);
    EXPECT_EQ(a.mBase, a.mBottom);
    EXPECT_EQ(a.mEnd, a.mTop);
    (void)top;
    // A state that would put the bottom above the top is refused.
    CMemoryState bad{a.mEnd, a.mBase};
    a.RestoreState(bad, CMemoryManager::eBoth);
    EXPECT_EQ(a.mBase, a.mBottom);
    EXPECT_EQ(a.mEnd, a.mTop);
    // Only 16 bytes below the base and still under the top, so this one tests the lower bound
    // alone.
    CMemoryState outside{a.mBase - 16, a.mTop};
    a.RestoreState(outside, CMemoryManager::eBottomUp);
    EXPECT_EQ(a.mBase, a.mBottom);
}

TEST(ArenaDeathTest, ExhaustionFlashesTheBorder) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            CMemoryManager a(64);
            a.Allocate(64, CMemoryManager::eBottomUp);
            a.Allocate(1, CMemoryManager::eBottomUp);
        },
        ::testing::ExitedWithCode(1), "Package arena exhausted: 1 bytes asked, 0 free");
    // A size that wraps 32 bits when rounded is still too large.
    testing::internal::CaptureStdout();
    // Adding 15 to 0xFFFFFFF8 wraps to 7, which would round down to 0 and seem to fit. The message
    // reports the size as asked, before rounding.
    EXPECT_EXIT(
        {
            CMemoryManager a(64);
            std::printf("%p\n", a.Allocate(0xFFFFFFF8u, CMemoryManager::eBottomUp));
        },
        ::testing::ExitedWithCode(1), "4294967288 bytes asked, 64 free");
    testing::internal::GetCapturedStdout();
}

TEST(Heap, CreateAndBlockSizes) {
    Heap h(4096);
    ASSERT_NE(nullptr, h.m);
    // Word 1 of the manager is the address of its first block.
    std::uint32_t first = reinterpret_cast<std::uint32_t*>(h.m)[1];
    EXPECT_EQ(std::int32_t(h.m->mEndBlock - first), h.m->mFreeBytes);
    EXPECT_EQ(0u, Addr(h.m) & 15);
    std::int32_t before = h.m->mFreeBytes;
    void* p = h.m->Allocate(1);
    // A 16-byte header sits in front of the memory handed out, which is why tests pass Addr(p) -
    // 16 to BlockSize. One byte rounds to 16, plus the header makes a 32-byte block.
    EXPECT_EQ(first + 16, Addr(p));
    EXPECT_EQ(before - 32, h.m->mFreeBytes);
    EXPECT_EQ(32u, TDynamicMemoryManager::BlockSize(Addr(p) - 16));
    h.m->Free(p);
    EXPECT_EQ(before, h.m->mFreeBytes);
    EXPECT_EQ(1, FreeBlocks(h.m));
}

TEST(Heap, SplitRuleAndBestFit) {
    Heap h(4096);
    // Carve free blocks of 48 and 64 bytes between allocated ones.
    void* a = h.m->Allocate(32);  // 48
    // s1 and s2 stay allocated so that a and b cannot merge with each other or with the rest of
    // the heap when freed.
    void* s1 = h.m->Allocate(1);
    void* b = h.m->Allocate(48);  // 64
    void* s2 = h.m->Allocate(1);
    h.m->Free(a);
    h.m->Free(b);
    // 32 needs 48: the 48-byte block fits exactly.
    void* c = h.m->Allocate(32);
    EXPECT_EQ(a, c);
    // 16 needs 32: the 64-byte block is 32 larger, so it is split.
    void* d = h.m->Allocate(16);
    EXPECT_EQ(b, d);
    EXPECT_EQ(32u, TDynamicMemoryManager::BlockSize(Addr(d) - 16));
    h.m->Free(c);
    // 1 needs 32: the 32-byte tail split off b fits best.
    void* e = h.m->Allocate(1);
    EXPECT_EQ(Addr(d) + 32, Addr(e));
    // 1 again: only the 48-byte block is left below the rest; 16 larger, so not split.
    void* f = h.m->Allocate(1);
    EXPECT_EQ(a, f);
    // Splitting 48 into 32 + 16 would leave a piece with room for a header and nothing else, so
    // the caller gets the whole block.
    EXPECT_EQ(48u, TDynamicMemoryManager::BlockSize(Addr(f) - 16));
    for (void* p : {s1, s2, d, e, f}) h.m->Free(p);
    EXPECT_EQ(1, FreeBlocks(h.m));
}

TEST(Heap, FreeingThreeNeighboursInAnyOrderLeavesOneBlock) {
    // Must start sorted, as next_permutation stops after the last ordering; from here the loop
    // covers all six. An order such as 0, 2, 1 makes the last free join neighbours on both sides.
    std::array<int, 3> order{0, 1, 2};
    do {
        Heap h(2048);
        std::int32_t before = h.m->mFreeBytes;
        void* p[3];
        for (void*& q : p) q = h.m->Allocate(40);
        for (int i : order) h.m->Free(p[i]);
        EXPECT_EQ(1, FreeBlocks(h.m));
        EXPECT_EQ(before, h.m->mFreeBytes);
    } while (std::next_permutation(order.begin(), order.end()));
}

// Both freed blocks are 48 bytes, so best fit ties and the one freed last is reused first.
TEST(Heap, EqualSizesNewestFirst) {
    Heap h(4096);
    void* a = h.m->Allocate(32);
    void* s1 = h.m->Allocate(1);
    void* b = h.m->Allocate(32);
    void* s2 = h.m->Allocate(1);
    h.m->Free(a);
    h.m->Free(b);
    EXPECT_EQ(b, h.m->Allocate(32));
    (void)s1;
    (void)s2;
}

TEST(Heap, DeferredFreeWaitsThreeUpdates) {
    Heap h(4096);
    // Deferral is chosen here, at allocation; the later Free call is the ordinary one. The guard
    // block keeps p from merging with the free space behind it.
    void* p = h.m->Allocate(100, true);
    void* guard = h.m->Allocate(1);
    h.m->Free(p);
    std::int32_t held = h.m->mFreeBytes;
    h.m->Update();
    h.m->Update();
    EXPECT_EQ(held, h.m->mFreeBytes);
    EXPECT_NE(p, h.m->Allocate(100)); // not reusable yet
    h.m->Update();
    // The allocation above took 112 + 16 = 128 bytes, so the count fell to held - 128; rising
    // above that shows the third Update gave p's block back.
    EXPECT_GT(h.m->mFreeBytes, held - 128);
    EXPECT_EQ(p, h.m->Allocate(100));
    (void)guard;
}

TEST(Heap, BadFreesAreRefused) {
    Heap h(4096);
    Heap other(1024);
    h.m->Free(nullptr);
    void* p = h.m->Allocate(64);
    void* q = h.m->Allocate(64);
    std::int32_t before = h.m->mFreeBytes;
    testout::Begin();
    h.m->Free(static_cast<std::uint8_t*>(p) + 16); // inside a block
    void* foreign = other.m->Allocate(16);
    h.m->Free(foreign);
    int local = 0;
    h.m->Free(&local);
    h.m->Free(p);
    h.m->Free(p); // twice
    // Takes 64 + 16 = 80 bytes, the same amount that freeing p returned, so the count is back at
    // before and stays there while d is held.
    void* d = h.m->Allocate(64, true);
    h.m->Free(d);
    h.m->Free(d); // twice while deferred
    std::string out = testout::End();
    EXPECT_NE(std::string::npos, out.find("not a block of this heap"));
    EXPECT_NE(std::string::npos, out.find("already free"));
    EXPECT_EQ(before, h.m->mFreeBytes); // p back, d still held
    h.m->Update();
    h.m->Update();
    h.m->Update();
    h.m->Free(q);
    EXPECT_EQ(1, FreeBlocks(h.m));
}

TEST(Heap, FreeAfterShrinksInsideTheBlockOnly) {
    Heap h(4096);
    auto* p = static_cast<std::uint8_t*>(h.m->Allocate(200));
    void* guard = h.m->Allocate(1);
    std::int32_t before = h.m->mFreeBytes;
    h.m->FreeAfter(p, p + 500); // past the block: ignored
    h.m->FreeAfter(p, p - 64);  // before it: ignored
    EXPECT_EQ(before, h.m->mFreeBytes);
    // 40 rounds to 48, plus the header is 64. The block was 208 + 16 = 224, so 160 bytes return to
    // the heap.
    h.m->FreeAfter(p, p + 40);  // keeps 48 + header
    EXPECT_EQ(64u, TDynamicMemoryManager::BlockSize(platform::hw::BusAddress(p) - 16));
    EXPECT_EQ(before + 160, h.m->mFreeBytes);
    h.m->Free(p);
    h.m->Free(guard);
    EXPECT_EQ(1, FreeBlocks(h.m));
}

TEST(Heap, ReleaseFindsTheOwningHeap) {
    Heap h(2048);
    std::int32_t before = h.m->mFreeBytes;
    void* p = h.m->Allocate(64);
    // Release is static and gets only the pointer; the restored byte count shows that it found h.
    TDynamicMemoryManager::Release(p);
    EXPECT_EQ(before, h.m->mFreeBytes);
    TDynamicMemoryManager::Release(::operator new(32)); // global allocator
    TDynamicMemoryManager::Release(nullptr);
}

TEST(HeapDeathTest, ExhaustionEndsTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            Heap h(1024);
            h.m->Allocate(4096);
        },
        ::testing::ExitedWithCode(1), "");
}

TEST(ArenaDeathTest, FlashBorderAlternatesRedAndBlackEachBlank) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            int blanks = 0;
            platform::AddVBlankHandler([&blanks] {
                // The post-increment makes this print on blanks 1 to 3, while the test below sees
                // the count already raised and fires on the 120th. The handler must be added
                // before FlashBorder, which ends the process.
                if (blanks++ < 3)
                    std::fprintf(stderr, "bg %llx\n", static_cast<unsigned long long>(
                                                          platform::hw::Read64(platform::hw::kGS_BGCOLOR)));
                if (blanks == 120) std::fprintf(stderr, "blank 120\n");
            });
            FlashBorder(255);
        },
        ::testing::ExitedWithCode(1), "bg ff\nbg 0\nbg ff\n(.|\n)*blank 120");
}
