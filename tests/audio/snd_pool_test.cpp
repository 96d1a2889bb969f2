// Object pools, the pool manager and the audio memory allocator.
#include <gtest/gtest.h>

#include <vector>

#include "audio/Common/SndEmitter.h"
#include "audio/Common/SndPool.h"
#include "audio/KAV.h"
#include "audio/Ps2/SndBufferClient.h"
#include "audio/Ps2/SndBufferMixin.h"
#include "audio/Ps2/SndDriverPS2.h"
#include "tests/audio/KavTestSupport.h"

using namespace KAV;

namespace {

struct Item {
    _LIST_ENTRY m_link;
    int value[6];
};

// A pool of our own per test, registered with no manager.
template <unsigned kGrow> struct TestPool : CSndPool<Item> {
    TestPool() : CSndPool<Item>(kGrow, "Item") {}
    // Objects still out go back first, because ReleaseFreeBlocks frees nothing while one is in
    // use. The loop calls Release and not Give, since Give would erase from the vector being
    // walked.
    ~TestPool() override {
        // Give the blocks back whatever is still out.
        ISndPool::_POOLSTATS s{};
        GetPoolStats(&s);
        for (Item* i : out) Release(i);
        ReleaseFreeBlocks();
        // A null Flink means the pool was never linked. A linked one has to leave the list before
        // its memory goes, or its neighbours would point at a dead entry.
        if (m_managerLink.entry.Flink) RemoveEntryList(&m_managerLink.entry);
    }
    // Get hands out raw storage, so the link is set to point at itself before use. A null result
    // is passed on and not recorded in out.
    Item* Take() {
        auto* i = static_cast<Item*>(Get());
        if (i) {
            InitializeListHead(&i->m_link);
            out.push_back(i);
        }
        return i;
    }
    // The object leaves out before it is released, so the destructor cannot release it a second
    // time.
    void Give(Item* i) {
        std::erase(out, i);
        Release(i);
    }
    std::vector<Item*> out;
};

// Returns a copy of the counters, so a snapshot taken earlier does not change as the pool is used.
ISndPool::_POOLSTATS Stats(ISndPool& p) {
    ISndPool::_POOLSTATS s{};
    p.GetPoolStats(&s);
    return s;
}

} // namespace

TEST(SndPool, FirstGetTakesOneBlockOfGrowCountPlusOneSlots) {
    TestPool<PoolGrow::CSndVoice> pool;
    auto* memory = static_cast<CSndMemAllocator*>(ISndMemory::GetManager());
    // Only the difference is checked, as other pools may already hold main memory.
    const std::uint32_t before = memory->MainBytes();
    ASSERT_NE(nullptr, pool.Take());
    // Slots are rounded up to 16 bytes. With 8-byte pointers an Item is 16 + 24 = 40 bytes and its
    // slot 48.
    const std::uint32_t slot = (sizeof(Item) + 15) / 16 * 16;
    EXPECT_EQ(257u * slot, memory->MainBytes() - before);
    const ISndPool::_POOLSTATS s = Stats(pool);
    // The statistics count bare objects: neither the rounding nor the extra slot is in totalBytes.
    EXPECT_EQ(256u * sizeof(Item), s.totalBytes);
    EXPECT_EQ(256u, s.growCount);
    EXPECT_EQ(1u, s.inUse);
    EXPECT_EQ(255u, s.free);
    EXPECT_EQ(sizeof(Item), s.objectSize);
    EXPECT_EQ(1u, s.peak);
}

TEST(SndPool, FreedObjectsComeBackInTheOrderFreed) {
    TestPool<4> pool;
    Item* a[4];
    for (Item*& i : a) i = pool.Take();
    Item* fifth = pool.Take(); // a second block
    EXPECT_EQ(2u * 4u * sizeof(Item), Stats(pool).totalBytes);
    pool.Give(a[2]);
    pool.Give(a[0]);
    // The three unused slots of the second block first, then the freed ones.
    for (int i = 0; i < 3; ++i) EXPECT_NE(nullptr, pool.Take());
    // Freed objects join the tail of the free list, so a[2], given back before a[0], is also
    // handed out before it.
    EXPECT_EQ(a[2], pool.Take());
    EXPECT_EQ(a[0], pool.Take());
    // In use went 5, then 3 after two were given back, then 3 + 3 + 2 = 8, which is the new peak.
    EXPECT_EQ(8u, Stats(pool).peak);
    (void)fifth;
}

TEST(SndPool, FreeBlocksGoOnlyWhenNothingIsInUse) {
    TestPool<8> pool;
    Item* one = pool.Take();
    pool.ReleaseFreeBlocks();
    // One object out of eight keeps the whole block, so the total is unchanged.
    EXPECT_EQ(8u * sizeof(Item), Stats(pool).totalBytes);
    pool.Give(one);
    pool.ReleaseFreeBlocks();
    const ISndPool::_POOLSTATS s = Stats(pool);
    EXPECT_EQ(0u, s.totalBytes);
    EXPECT_EQ(0u, s.free);
    EXPECT_NE(nullptr, pool.Take()); // and it grows again
}

TEST(SndPool, AFailingBlockGivesNullAndNoObject) {
    TestPool<4> pool;
    // A limit of 1 byte makes the next block fail. The limit is static and outlives the test, so
    // it has to be put back to 0 below.
    CSndMemAllocator::_mainLimit = 1;
    EXPECT_EQ(nullptr, pool.Take());
    const std::uint32_t inUse = Stats(CSndBufferMixin::_pool).inUse;
    // With a free slot at hand, new would succeed without asking for memory, so the failure can be
    // checked only when the pool has none.
    if (Stats(CSndBufferMixin::_pool).free == 0) {
        EXPECT_EQ(nullptr, new CSndBufferMixin(nullptr)); // no constructor runs on null
        EXPECT_EQ(inUse, Stats(CSndBufferMixin::_pool).inUse);
    }
    CSndMemAllocator::_mainLimit = 0;
    EXPECT_NE(nullptr, pool.Take());
}

TEST(SndPoolManager, FindsPoolsWithoutCaseAndSumsThem) {
    // The pools are constructed before the first lookup by name.
    ConstructSndPools();
    ISndPoolManager* m = ISndPoolManager::GetManager();
    EXPECT_EQ(&CSndBufferClient::_pool, m->GetPool("csndbufferclient"));
    EXPECT_EQ(&CSndBufferMixin::_pool, m->GetPool("CSNDBUFFERMIXIN"));
    EXPECT_EQ(&CSndCustom3DContext::_pool, m->GetPool("CSndCustom3DContext"));
    EXPECT_EQ(nullptr, m->GetPool("CSndNothing"));
    const std::uint32_t before = m->GetTotalMem();
    auto* context = new CSndCustom3DContext;
    ASSERT_NE(nullptr, context);
    // Starting at 7 proves that GetPan2D writes both values and does not just leave them alone.
    int left = 7, right = 7;
    context->GetPan2D(&left, &right);
    EXPECT_EQ(0, left);
    EXPECT_EQ(0, right);
    delete context;
    // The total may equal the earlier one, when the pool already had a free slot for the context.
    EXPECT_LE(before, m->GetTotalMem());
    EXPECT_EQ(Stats(CSndCustom3DContext::_pool).totalBytes > 0, m->GetTotalMem() > 0);
}

// Sound memory through the module.
struct SoundMemory : ::testing::Test {
    kavtest::SoundModule module;
    sceSifClientData& client = CSndDriver::_clientData;
    // Sound memory needs this first. ASSERT_EQ returns from Bind alone, so a failed bind does not
    // stop the calling test by itself.
    void Bind() { ASSERT_EQ(0, sceSifBindRpc(&client, CSndDriver::kServer, 0)); }
    ISndMemory& m() { return *ISndMemory::GetManager(); }
    // Sound memory blocks come back as pointers that hold sound addresses such as 0x5000. They are
    // compared as numbers and not dereferenced.
    static std::uint32_t A(void* p) { return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(p)); }
};

TEST_F(SoundMemory, UnboundGivesNothing) {
    EXPECT_EQ(nullptr, m().MemAlloc(64, 1));
    EXPECT_EQ(0u, m().GetState().mLow);
}

TEST_F(SoundMemory, SizeZeroAndOtherFlagsGiveNull) {
    Bind();
    EXPECT_EQ(nullptr, m().MemAlloc(0, 0));
    EXPECT_EQ(nullptr, m().MemAlloc(0, 1));
    // Flag 0 and flag 1 pick the two kinds of memory; any other value, such as 2, gives null.
    EXPECT_EQ(nullptr, m().MemAlloc(64, 2));
    void* p = m().MemAlloc(100, 0);
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(0u, reinterpret_cast<std::uintptr_t>(p) % 64);
    m().MemFree(p, 0);
}

TEST_F(SoundMemory, TwoEndsStatesAndDirections) {
    Bind();
    const ISndMemory::CState start = m().GetState();
    EXPECT_EQ(0x5000u, start.mLow);
    EXPECT_EQ(2u << 20, start.mHigh);
    EXPECT_EQ(0x5000u, A(m().MemAlloc(100, 1))); // low end, 64-byte steps
    // The first 100 bytes took two 64-byte steps, so the next block starts at 0x5000 + 0x80. Its
    // single byte takes one step and leaves mLow at 0x50C0.
    EXPECT_EQ(0x5080u, A(m().MemAlloc(1, 1)));
    m().SetDirection(ISndMemory::DIRECTION_HIGH);
    // The high end grows downwards: the block starts at the new mHigh, 0x200000 - 0x80 = 0x1FFF80.
    EXPECT_EQ((2u << 20) - 128, A(m().MemAlloc(128, 1)));
    const ISndMemory::CState both = m().GetState();
    EXPECT_EQ(0x50C0u, both.mLow);
    EXPECT_EQ((2u << 20) - 128, both.mHigh);
    // Restoring with direction 0 moves the high end only, 1 the low, 2 both.
    m().SetDirection(ISndMemory::DIRECTION_HIGH);
    m().RestoreState(start);
    EXPECT_EQ(0x50C0u, m().GetState().mLow);
    EXPECT_EQ(2u << 20, m().GetState().mHigh);
    m().SetDirection(ISndMemory::DIRECTION_LOW);
    m().RestoreState(start);
    EXPECT_EQ(0x5000u, m().GetState().mLow);
    m().SetDirection(ISndMemory::DIRECTION_BOTH);
    m().MemAlloc(64, 1);
    m().RestoreState(start);
    EXPECT_EQ(0x5000u, m().GetState().mLow);
    EXPECT_EQ(2u << 20, m().GetState().mHigh);
    // Freeing a block gives back everything above it on the low end.
    m().SetDirection(ISndMemory::DIRECTION_LOW);
    void* a = m().MemAlloc(64, 1);
    m().MemAlloc(64, 1);
    m().MemFree(a, 1);
    // The second block lay above the first, so it is gone too, although it was never freed itself.
    EXPECT_EQ(A(a), m().GetState().mLow);
    // The ends meet: nothing more is handed out.
    EXPECT_NE(nullptr, m().MemAlloc((2u << 20) - 0x5000, 1));
    // The last block took 0x200000 - 0x5000 = 0x1FB000 bytes, an exact multiple of 64. The two
    // ends are now equal, and neither direction has room.
    EXPECT_EQ(nullptr, m().MemAlloc(64, 1));
    m().SetDirection(ISndMemory::DIRECTION_HIGH);
    EXPECT_EQ(nullptr, m().MemAlloc(64, 1));
}

TEST_F(SoundMemory, PendingRecordsGoBeforeTheAllocation) {
    // A recording server in the module's place.
    static std::vector<std::pair<unsigned, std::vector<std::uint8_t>>> calls;
    calls.clear();
    // The lambda captures nothing and reaches calls because it is static. It copies the sent
    // bytes, since the send buffer may be reused after the call.
    platform::SifRegisterServer(CSndDriver::kServer, [](unsigned fno, const void* send, int ssize, void* recv, int) {
        const auto* p = static_cast<const std::uint8_t*>(send);
        calls.push_back({fno, std::vector<std::uint8_t>(p, p + ssize)});
        std::memset(recv, 0, CSndDriver::kStatusBytes);
        std::uint32_t address = 0x9000;
        // The address at byte 40 of the status is what MemAlloc returns below.
        std::memcpy(static_cast<std::uint8_t*>(recv) + 40, &address, 4);
    });
    Bind();
    const std::uint8_t record[32] = {1};
    ASSERT_EQ(1, CSndDriver::RpcAddBatch(CSndDriver::KAVCMD_UPDATE, record, sizeof record));
    m().SetDirection(ISndMemory::DIRECTION_HIGH);
    // Drops the calls made by the bind and by SetDirection, which already sent the first record.
    // Only the second record is pending when MemAlloc runs.
    calls.clear();
    ASSERT_EQ(1, CSndDriver::RpcAddBatch(CSndDriver::KAVCMD_UPDATE, record, sizeof record));
    EXPECT_EQ(0x9000u, A(m().MemAlloc(64, 1)));
    ASSERT_EQ(2u, calls.size());
    EXPECT_EQ(15u, calls[0].first);
    EXPECT_EQ(48u, calls[0].second.size()); // the record and the end record, to 16 bytes
    EXPECT_EQ(2u, calls[1].first);
    // The middle word is the requested size. The request is sent as 16 bytes, of which the first
    // 12 are compared.
    const std::uint32_t want[3] = {0, 64, 0};
    ASSERT_EQ(16u, calls[1].second.size());
    EXPECT_EQ(0, std::memcmp(want, calls[1].second.data(), 12));
}
