// The memory managers as the start-up builds them.
#include <gtest/gtest.h>

#include "core/HandleHeap.h"
#include "core/HostPoolScale.h"
#include "core/MString.h"
#include "core/Main.h"
#include "core/MainLoop.h"
#include "core/Ps2AlignedAllocator.h"
#include "tests/core/MemoryTestSupport.h"

namespace {

// Free plus allocated bytes give the heap's full size whatever has already been taken from it, so
// the checks below hold even if start-up code or an earlier test left blocks in use.
int Capacity(const CHeap& heap) {
    int totalFree, allocated, largest;
    heap.GetStats(totalFree, allocated, largest);
    return totalFree + allocated;
}

TEST(MemoryStartUp, StaticsBuildHeapsSmallObjectsAndPooledStrings) {
    ConstructStaticObjects();
    ASSERT_TRUE(stratAllocator && effectsAllocator);
    EXPECT_EQ(static_cast<int>(1048576 * kHostPoolScale), Capacity(*stratAllocator));
    EXPECT_EQ(static_cast<int>(131072 * kHostPoolScale), Capacity(*effectsAllocator));
    EXPECT_EQ(&internalSmallObjAlloc, smallObjAlloc);
    EXPECT_EQ(&ps2Allocator, MString::MStrHddr::gMStrdata.pages);
    EXPECT_EQ(&internalSmallObjAlloc, MString::MStrHddr::gMStrdata.records);

    // The text must not be empty: an empty one gets a null header and would never reach the two
    // allocators wired up above.
    MString::MStr text("memory start-up");
    ASSERT_NE(nullptr, text.GetHeader());
    EXPECT_STREQ("memory start-up", text.c_str());
    EXPECT_GE(ps2Allocator.GetPagesInUse(), 2); // header and block records
}

TEST(MemoryStartUp, InitialiseBuildsTheCollisionHeap) {
    ConstructStaticObjects();
    // Initialise() overwrites this global, so the earlier pool is kept aside and put back once the
    // test has deleted its own.
    TavrenMemMgt::Normal_Mem_Pool* saved = TavrenMemMgt::normalRamPool;
    {
        memtest::Capture capture;
        Ps2MainLoop loop;
        loop.Initialise();
        EXPECT_EQ("Ps2MainLoop -> Initialise()\nInitialised collision heap\n", capture.console);
    }
    TavrenMemMgt::Normal_Mem_Pool* pool = TavrenMemMgt::normalRamPool;
    ASSERT_NE(nullptr, pool);
    EXPECT_EQ(static_cast<std::ptrdiff_t>(4195072 * kHostPoolScale), pool->AreaEnd() - pool->AreaStart());
    {
        // The inner scope ends the handle's life before the pool under it is deleted. 112 is the
        // next multiple of 16 above 100, and the first block starts exactly at the area's start.
        TavrenMemMgt::MHPool::MHRefrence block(pool->AttemptAlloc(100, nullptr));
        EXPECT_EQ(112u, block.GetAllocSize());
        EXPECT_EQ(pool->AreaStart(), block.data);
    }
    delete pool;
    TavrenMemMgt::normalRamPool = saved;
}

} // namespace
