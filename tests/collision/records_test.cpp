// The shape records as bytes and the collision stream reader over an entry.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Vorn/FileManager.h"
#include "collision/Collision.h"
#include "collision/MReadBase.h"
#include "tests/Vorn/MemoryFiles.h"

namespace {

using namespace Collision;

using Entry = testfiles::MemoryFile;

// Appends the low byte first whatever the host's own order, so 0x1234 becomes 34 12 00 00. The
// tests build their input streams from this and PutF.
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
// Writes the float's bit pattern, not its value converted to an integer.
void PutF(std::vector<std::uint8_t>& out, float f) {
    std::uint32_t v;
    std::memcpy(&v, &f, 4);
    Put32(out, v);
}

// Nodes take 32 bytes each, so node 3 starts at byte 96, with its id at 16 and its bone at 24
// within it. The tree's own fields follow the nodes from byte 512.
TEST(Records, SphereTreeBytesAndStream) {
    STree t;
    t.nodes[3].sphere.v = MathLib::Vec4f{1, 2, 3, 4};
    t.nodes[3].id = 0x1234;
    t.nodes[3].bone = -1;
    t.enabled = 0x8;
    t.lastIndex = 3;
    std::vector<std::uint8_t> bytes(STree::kRecordSize);
    t.WriteTo(bytes.data());
    EXPECT_EQ(bytes[512], 0x8);
    EXPECT_EQ(bytes[514], 3);
    EXPECT_EQ(bytes[3 * 32 + 16], 0x34);
    EXPECT_EQ(bytes[3 * 32 + 24], 0xFF);
    Entry file(bytes);
    FileAdapter stream(&file);
    STree back;
    back.InitFromStream(&stream);
    EXPECT_EQ(back.nodes[3].sphere.v, (MathLib::Vec4f{1, 2, 3, 4}));
    EXPECT_EQ(back.nodes[3].bone, -1);
    EXPECT_EQ(back.enabled, 0x8);
    EXPECT_EQ(back.lastIndex, 3);
}

TEST(Records, StreamReadsAreErrorFlags) {
    Entry file({1, 2});
    FileAdapter stream(&file);
    std::uint8_t buf[4] = {9, 9, 9, 9};
    EXPECT_TRUE(stream.ReadData(buf, 4)) << "a short read fails";
    EXPECT_EQ(buf[0], 9) << "and reads nothing";
    // The failed read did not move the position, so both bytes are still there.
    EXPECT_FALSE(stream.ReadData(buf, 2));
    EXPECT_EQ(buf[1], 2);
    EXPECT_TRUE(stream.IsFromPKG());

    // A block size beyond the entry allocates and reads nothing.
    std::vector<std::uint8_t> big;
    // The size word asks for 1000 bytes and only 16 follow it. The size is still handed back,
    // although the read fails.
    Put32(big, 1000);
    big.resize(20);
    Entry bigFile(big);
    FileAdapter bigStream(&bigFile);
    TavrenMemMgt::MHPool::MHRefrence handle;
    unsigned int size = 0;
    EXPECT_TRUE(bigStream.ReadMHRefrence(handle, CollisionHeap(), &size));
    EXPECT_EQ(handle.data, nullptr);
    EXPECT_EQ(size, 1000u);
    std::vector<std::uint8_t> none;
    // Here the 4 bytes asked for are present, so the null pool is the only cause of failure.
    Put32(none, 4);
    none.resize(8);
    Entry noneFile(none);
    FileAdapter noneStream(&noneFile);
    EXPECT_TRUE(noneStream.ReadMHRefrence(handle, nullptr, &size)) << "no pool, no block";
    EXPECT_EQ(handle.data, nullptr);
}

TEST(Records, CapsuleListStreamAndCopy) {
    std::vector<std::uint8_t> bytes;
    Put32(bytes, 2);
    // Two records of 48 bytes, each made of nine floats and three words.
    Put32(bytes, 96);
    for (int i = 0; i < 2; ++i) {
        // The second record has 1 added to every float, so its b.y is 11 and its radius 3.5.
        for (float f : {0.f, 0.f, 0.f, 1.f, 0.f, 10.f, 0.f, 1.f, 2.5f}) PutF(bytes, f + static_cast<float>(i));
        // Each of the first two words packs two 16-bit fields, low half first: lookFor 1 and iAm
        // 8, then id 7 and bone -1.
        for (std::uint32_t w : {0x00080001u, 0xFFFF0007u, 0u}) Put32(bytes, w);
    }
    Entry file(bytes);
    FileAdapter stream(&file);
    MC_CapsuleList list;
    list.InitFromStream(&stream);
    ASSERT_EQ(list.Count(), 2u);
    const MC_Capsule& c = list.Capsules()[1];
    EXPECT_EQ(c.b.y, 11.0f);
    EXPECT_EQ(c.radius, 3.5f);
    EXPECT_EQ(c.lookFor, 1);
    EXPECT_EQ(c.iAm, 8);
    EXPECT_EQ(c.id, 7);
    EXPECT_EQ(c.bone, -1);
    MC_CapsuleList copy;
    copy = list;
    ASSERT_EQ(copy.Count(), 2u);
    EXPECT_NE(copy.Capsules(), list.Capsules()) << "each copy has its own block";
    EXPECT_EQ(copy.Capsules()[1].radius, 3.5f);
    // A count above what the block holds is cut to the block.
    bytes[0] = 9;
    Entry more(bytes);
    FileAdapter moreStream(&more);
    // The count now says 9, but 96 bytes hold only two records.
    list.InitFromStream(&moreStream);
    EXPECT_EQ(list.Count(), 2u);
}

} // namespace
