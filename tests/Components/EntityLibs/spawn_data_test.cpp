/*
 * Checks the block of bytes that carries values from a spawner to its child. SpawnData keeps
 * separate write and read positions over one data area, and the values carry no type, so they must
 * be read in the order they were written. What does not fit is refused and reported, and a read
 * past the data gives zero. The static block in Entity is set up with room for the placement on
 * top of the caller's own bytes, and is deleted after use.
 */
#include "EntitySandbox.h"

namespace {

TEST(SpawnData, WrittenInOrderReadsBackIdentically) {
    SpawnData b;
    // 60 bytes, exactly what the eight writes need: 12 for a vector, 4 for an int, float or bool
    // and 8 for an effect. Reading a full block to its last byte is no overrun.
    ASSERT_TRUE(b.MakeSpawnData(24 + 4 + 4 + 4 + 12 + 4 + 8));
    EXPECT_TRUE(b.SetSpawnBlockVECTOR({1, 2, 3}));
    EXPECT_TRUE(b.SetSpawnBlockVECTOR({90, 0, -45}));
    EXPECT_TRUE(b.SetSpawnBlockINT(128));
    EXPECT_TRUE(b.SetSpawnBlockINT(4));
    EXPECT_TRUE(b.SetSpawnBlockFLOAT(1.0f));
    EXPECT_TRUE(b.SetSpawnBlockVECTOR({50, 10, 250}));
    EXPECT_TRUE(b.SetSpawnBlockBOOL(2));
    EXPECT_TRUE(b.SetSpawnBlockEFFECT({7, -1}));
    MathLib::Vec3f p = b.ReadSpawnBlockVECTOR();
    EXPECT_EQ(b.BytesRead(), 12);
    MathLib::Vec3f r = b.ReadSpawnBlockVECTOR();
    EXPECT_EQ((std::vector<float>{p.x, p.y, p.z, r.x, r.y, r.z}), (std::vector<float>{1, 2, 3, 90, 0, -45}));
    EXPECT_EQ(b.ReadSpawnBlockINT(), 128);
    EXPECT_EQ(b.ReadSpawnBlockINT(), 4);
    EXPECT_EQ(b.ReadSpawnBlockFLOAT(), 1.0f);
    MathLib::Vec3f v = b.ReadSpawnBlockVECTOR();
    EXPECT_EQ((std::vector<float>{v.x, v.y, v.z}), (std::vector<float>{50, 10, 250}));
    EXPECT_EQ(b.ReadSpawnBlockBOOL(), 2u);
    int before = b.BytesRead();
    effect e = b.ReadSpawnBlockEFFECT();
    EXPECT_EQ(b.BytesRead() - before, 8);
    EXPECT_EQ(e.kind, 7);
    EXPECT_EQ(e.script, -1);
    EXPECT_FALSE(b.ReadOverrun());
}

TEST(SpawnData, ReadsAndWritesStayInsideTheBlock) {
    PrintCapture capture;
    SpawnData b;
    ASSERT_TRUE(b.MakeSpawnData(8));
    EXPECT_TRUE(b.SetSpawnBlockINT(-5));
    EXPECT_FALSE(b.SetSpawnBlockVECTOR({1, 1, 1})); // 12 bytes do not fit in the 4 left
    // The refused vector left the write position alone, so the last four bytes are still free.
    EXPECT_TRUE(b.SetSpawnBlockINT(6));
    EXPECT_FALSE(b.SetSpawnBlockINT(7));
    EXPECT_EQ(b.ReadSpawnBlockINT(), -5);
    EXPECT_EQ(b.ReadSpawnBlockINT(), 6);
    EXPECT_EQ(b.ReadSpawnBlockINT(), 0); // past the end: a clean zero
    EXPECT_TRUE(b.ReadOverrun());
    EXPECT_EQ(b.BytesRead(), 8);

    SpawnData partly; // reads stop at what was written, not at the size
    ASSERT_TRUE(partly.MakeSpawnData(16));
    partly.SetSpawnBlockFLOAT(2.5f);
    EXPECT_EQ(partly.ReadSpawnBlockFLOAT(), 2.5f);
    // Twelve more bytes would fit the size of 16, but just four were written.
    MathLib::Vec3f v = partly.ReadSpawnBlockVECTOR();
    EXPECT_EQ(v.x, 0.0f);
    EXPECT_TRUE(partly.ReadOverrun());

    SpawnData none; // no data area at all
    EXPECT_FALSE(none.SetSpawnBlockINT(1));
    EXPECT_EQ(none.ReadSpawnBlockINT(), 0);
    EXPECT_GE(capture.Count("ERROR: SpawnData"), 5);
}

TEST(SpawnData, NegativeSizeAndExhaustionAreRefused) {
    PrintCapture capture;
    SpawnData b;
    EXPECT_FALSE(b.MakeSpawnData(-4));
    EXPECT_FALSE(b.HasData());
    EXPECT_EQ(capture.Count("negative size"), 1);

    struct Empty : Interfaces::IAllocator {
        void* Allocate(unsigned int) override { return nullptr; }
        void Free(void*) override {}
    } empty;
    Interfaces::IAllocator* old = EntityMemory::GetAllocator();
    EntityMemory::SetAllocator(&empty);
    // From here to the restore only EXPECT is used: an ASSERT would leave the function with the
    // local allocator still installed for later tests.
    EXPECT_FALSE(b.MakeSpawnData(16));
    EXPECT_FALSE(Entity::SetUpSpawnBlock(0, SPAWN_WORLD, 0)); // no block at all
    EXPECT_EQ(Entity::EntitySpawnBlock, nullptr);
    EntityMemory::SetAllocator(old);
    EXPECT_FALSE(b.HasData());
}

TEST(SpawnData, SetUpAddsPlacementRoom) {
    const struct {
        SpawnFlagTypes type;
        int own;
        int size;
    } cases[] = {{SPAWN_PARENT_MATRIX, 0, 0},
                 {SPAWN_RELATIVE, 8, 80},
                 {SPAWN_WORLD, 0, 72},
                 {SPAWN_RELATIVE_TO_BONE, 4, 80},
                 {SPAWN_NO_PLACEMENT, 12, 12}};
    for (const auto& c : cases) {
        ASSERT_TRUE(Entity::SetUpSpawnBlock(0, c.type, c.own));
        // SPAWN_RELATIVE with 8 own bytes gives 8 + 72 = 80. The bone placement needs 4 more, so 4
        // + 76 = 80; the parent matrix and no placement add nothing.
        EXPECT_EQ(Entity::EntitySpawnBlock->GetSize(), c.size);
        EXPECT_EQ(Entity::EntitySpawnBlock->HasData(), c.size > 0);
        Entity::DeleteSpawnBlock();
    }
    EXPECT_EQ(Entity::EntitySpawnBlock, nullptr);
    PrintCapture capture;
    // The 72 bytes for a world placement do not lift -100 above zero, so the sum of -28 is
    // refused.
    EXPECT_FALSE(Entity::SetUpSpawnBlock(0, SPAWN_WORLD, -100));
    Entity::DeleteSpawnBlock();
}

} // namespace
