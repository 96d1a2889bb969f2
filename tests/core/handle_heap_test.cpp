// The handle heap.
#include <gtest/gtest.h>

#include "core/HandleHeap.h"
#include "tests/core/MemoryTestSupport.h"

namespace {

using TavrenMemMgt::MHPool;
using Handle = MHPool::MHRefrence;

class HandleHeap : public ::testing::Test {
protected:
    // The pool's area at a known offset, for readable placement checks.
    std::ptrdiff_t At(const Handle& h) const { return static_cast<char*>(h.data) - pool->AreaStart(); }
    Handle Alloc(unsigned int bytes) { return Handle(pool->AttemptAlloc(bytes, nullptr)); }
    std::vector<std::pair<std::ptrdiff_t, unsigned int>> FreeBlocks() const {
        std::vector<std::pair<std::ptrdiff_t, unsigned int>> list;
        for (auto* b = pool->FreeList(); b; b = b->nextFree) list.push_back({b->start - pool->AreaStart(), b->size});
        return list;
    }
    void MakePool(unsigned int bytes) {
        pool = std::make_unique<TavrenMemMgt::Normal_Mem_Pool>(&source, &records, bytes);
    }

    memtest::CountingPageSource source;
    TavrenMemMgt::PageSmallAlloc records{&source, 4};
    std::unique_ptr<TavrenMemMgt::Normal_Mem_Pool> pool;
};

TEST_F(HandleHeap, PoolTakesItsRoundedAreaAndGivesItBack) {
    MakePool(4000);
    EXPECT_EQ(0, pool->MemType());
    EXPECT_EQ(4000 + 0, pool->AreaEnd() - pool->AreaStart());
    EXPECT_EQ(0u, reinterpret_cast<std::uintptr_t>(pool->AreaStart()) % 4096);
    pool.reset();
    MakePool(4001);
    EXPECT_EQ(4016, pool->AreaEnd() - pool->AreaStart());
    pool.reset();
    EXPECT_TRUE(source.outstanding.empty());
}

TEST_F(HandleHeap, SizesRoundToSixteenAndZeroIsQuiet) {
    MakePool(4096);
    memtest::Capture capture;
    EXPECT_EQ(nullptr, pool->AttemptAlloc(0, nullptr));
    Handle one = Alloc(1);
    EXPECT_EQ(16u, one.GetAllocSize());
    EXPECT_EQ(0, At(one)); // fresh pool: low end
    EXPECT_EQ(0u, Handle().GetAllocSize());
    EXPECT_EQ("", capture.console);
}

TEST_F(HandleHeap, PlacementPacksAgainstTheLargerRun) {
    MakePool(8192);
    Handle a = Alloc(64); // no block below: low end
    Handle b = Alloc(16); // free block at the top with blocks below: high end
    Handle c = Alloc(16); // below run 64, above run 16: low end
    Handle d = Alloc(4096);
    EXPECT_EQ(0, At(a));
    EXPECT_EQ(8176, At(b));
    EXPECT_EQ(64, At(c));
    EXPECT_EQ(80, At(d));
    // Free blocks of 64 and 8096 bytes: 48 bytes come out of the largest
    // block (not the best fit); an exact fit is taken whole.
    a = Handle();
    d = Handle();
    Handle f = Alloc(48);
    EXPECT_EQ(80, At(f));
    Handle e = Alloc(64);
    EXPECT_EQ(0, At(e));
    EXPECT_EQ((std::vector<std::pair<std::ptrdiff_t, unsigned int>>{{128, 8048}}), FreeBlocks());
}

TEST_F(HandleHeap, FreeingBetweenTwoFreeBlocksMergesAllThree) {
    MakePool(4096);
    Handle a = Alloc(64);
    Handle b = Alloc(64); // top
    Handle c = Alloc(64); // just above a
    ASSERT_EQ(64, At(c));
    a = Handle();
    int records = this->records.GetObjectCount();
    c = Handle();
    EXPECT_EQ(records - 2, this->records.GetObjectCount());
    EXPECT_EQ((std::vector<std::pair<std::ptrdiff_t, unsigned int>>{{0, 4032}}), FreeBlocks());
    EXPECT_EQ(pool->AreaStart(), pool->FirstBlock()->start);
    b = Handle();
    EXPECT_EQ((std::vector<std::pair<std::ptrdiff_t, unsigned int>>{{0, 4096}}), FreeBlocks());
    EXPECT_EQ(1, this->records.GetObjectCount());
}

std::vector<std::pair<void*, unsigned int>> freed;
void RecordFree(void* start, unsigned int size) {
    freed.push_back({start, size});
}

TEST_F(HandleHeap, LastHandleFreesTheBlockAndCallsBack) {
    MakePool(1024);
    freed.clear();
    auto* copy = new Handle(pool->AttemptAlloc(100, RecordFree));
    void* start = copy->data;
    {
        Handle first(*copy);
        EXPECT_EQ(start, first.data);
        delete copy; // the copy goes first: the block stays
        EXPECT_EQ(112u, first.GetAllocSize());
        EXPECT_TRUE(freed.empty());
        Handle same(first);
        same = first; // same data: nothing happens
        EXPECT_TRUE(freed.empty());
    }
    EXPECT_EQ((std::vector<std::pair<void*, unsigned int>>{{start, 112}}), freed);
    EXPECT_EQ((std::vector<std::pair<std::ptrdiff_t, unsigned int>>{{0, 1024}}), FreeBlocks());

    // Assigning another block releases the old one when it was its last handle.
    Handle h(pool->AttemptAlloc(16, RecordFree));
    Handle other = Alloc(32);
    freed.clear();
    h = other;
    EXPECT_EQ(1u, freed.size());
    EXPECT_EQ(32u, h.GetAllocSize());
    EXPECT_EQ(other.data, h.data);
}

TEST_F(HandleHeap, ExhaustionPrintsAndLeavesThePoolUnchanged) {
    MakePool(256);
    Handle a = Alloc(128);
    Handle b = Alloc(64);
    auto before = FreeBlocks();
    memtest::Capture capture;
    EXPECT_EQ(nullptr, pool->AttemptAlloc(65, nullptr));
    EXPECT_EQ("Out of mananged memory! tried to allocate 80 bytes\n", capture.console);
    EXPECT_EQ(nullptr, pool->AttemptAlloc(0xFFFFFFFFu, nullptr));
    EXPECT_EQ(before, FreeBlocks());
    Handle c = Alloc(64);
    EXPECT_EQ(64u, c.GetAllocSize());
    capture.console.clear();
    EXPECT_EQ(nullptr, pool->AttemptAlloc(1, nullptr)); // empty free list
    EXPECT_EQ("Out of mananged memory! tried to allocate 16 bytes\n", capture.console);
}

} // namespace
