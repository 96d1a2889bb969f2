// Hashed names, the animation table, the open-file limit and bone sets.
#include <gtest/gtest.h>

#include <vector>

#include "Components/Zuld/Zuld.h"
#include "RigFiles.h"

namespace {

using ZULD::Bitfield;
using ZULD::HashedString;

TEST(HashedString, HashIgnoresAsciiCaseOnly) {
    struct {
        const char* text;
        std::uint32_t hash;
    } cases[] = {{"", 0u}, {"A", 126u}, {"a", 126u}, {"Walk", 296583u}, {"WALK", 296583u}, {"\xE9", 0xFFFFFFF6u}};
    for (auto& c : cases) {
        HashedString h(c.text, HashedString::kBorrowed);
        EXPECT_EQ(c.hash, h.GetHash()) << c.text;
    }
    // The ownership argument differs between the two sides, so equality must depend on the text
    // alone.
    EXPECT_TRUE(HashedString("Walk", 2) == HashedString("wALK", 1));
    EXPECT_FALSE(HashedString("Walk", 2) == HashedString("Walks", 2));
    EXPECT_TRUE(HashedString("", 2) == HashedString("", 1));
    HashedString copy;
    copy = HashedString("Idle", HashedString::kOwned);
    EXPECT_EQ(HashedString::kOwned, copy.GetOwnership());
    // The temporary assigned from is already destroyed here, so the copy cannot be relying on its
    // buffer.
    EXPECT_STREQ("Idle", copy.GetText());
    // The argument points into the string's own storage; freeing that before copying would read
    // released memory.
    copy.SetString(copy.GetText()); // its own text
    EXPECT_STREQ("Idle", copy.GetText());
    EXPECT_EQ(HashedString("IDLE", 2).GetHash(), copy.GetHash());
    HashedString empty;
    empty = HashedString("", HashedString::kOwned);
    EXPECT_EQ(0u, empty.GetHash());
    EXPECT_EQ(0, empty.GetLength());
}

struct Named : ZULD::SingleAnimation {
    // The cast selects the constructor taking an open file. A bare nullptr would fit the one
    // taking a file name just as well.
    explicit Named(const char* n) : SingleAnimation(HashedString(n, HashedString::kOwned), static_cast<ZULD::ZULDFile*>(nullptr)) {}
};

TEST(AnimationTable, BucketsAndLastAddedWins) {
    // The expected count is half the largest power of two not above the argument: 10 gives 8 / 2 =
    // 4, 31 gives 16 / 2 = 8, 100 gives 64 / 2 = 32.
    EXPECT_EQ(4, ZULD::AnimationTable(10).GetNumBuckets());
    EXPECT_EQ(8, ZULD::AnimationTable(16).GetNumBuckets());
    EXPECT_EQ(8, ZULD::AnimationTable(31).GetNumBuckets());
    EXPECT_EQ(16, ZULD::AnimationTable(32).GetNumBuckets());
    EXPECT_EQ(32, ZULD::AnimationTable(100).GetNumBuckets());
    ZULD::AnimationTable t(3);
    auto* first = new Named("Walk");
    auto* second = new Named("WALK");
    t.Add(first);
    t.Add(new Named("Idle"));
    EXPECT_EQ(first, t.Get(HashedString("walk", 2)));
    // The names differ only in case and so share a hash; the later entry must hide the earlier
    // one.
    t.Add(second);
    EXPECT_EQ(second, t.Get(HashedString("walk", 2)));
    EXPECT_EQ(nullptr, t.Get(HashedString("Run", 2)));
}

TEST(ZULDFile, SeventeenthOpenIsRefusedUntilAClose) {
    rigtest::MemoryArchive files;
    files.Add("a.kfa", tools::Bytes(8, 1));
    std::vector<ZULD::ZULDFile*> open;
    for (int i = 0; i < 16; ++i) open.push_back(ZULD::ZULDFile::OpenFile("a.kfa"));
    for (auto* f : open) ASSERT_NE(nullptr, f);
    EXPECT_EQ(nullptr, ZULD::ZULDFile::OpenFile("a.kfa"));
    EXPECT_EQ(nullptr, ZULD::ZULDFile::OpenFile("missing.kfa"));
    ZULD::ZULDFile::CloseFile(open[3]);
    // The new handle goes back into the slot just closed, so the final loop closes each handle
    // once.
    open[3] = ZULD::ZULDFile::OpenFile("a.kfa");
    EXPECT_NE(nullptr, open[3]);
    // Reads report short reads and never run past the entry.
    int v = 0;
    EXPECT_TRUE(open[0]->ReadInt(v));
    EXPECT_EQ(0x01010101, v);
    float f4[2];
    // Four of the eight bytes remain but two floats need eight. MemoryFile fails the whole read
    // and moves to the end, so not even one float is counted and the next ReadInt fails too.
    EXPECT_EQ(0u, open[0]->ReadFloatArray(f4, 2));
    EXPECT_TRUE(open[0]->AtEOF());
    EXPECT_FALSE(open[0]->ReadInt(v));
    for (auto* f : open) ZULD::ZULDFile::CloseFile(f);
    // The count is shared by the whole process, so a handle left open would lower the limit for
    // later tests.
    EXPECT_EQ(0, ZULD::ZULDFile::NumOpen());
}

TEST(ReadString, StopsAtTheBufferAndTheEntry) {
    rigtest::MemoryArchive files;
    files.Add("long", tools::Bytes(5000, 'x'));
    files.Add("short", tools::BytesOf("ab"));
    std::vector<char> buf(ZULD::kStringBufferSize);
    auto* f = ZULD::ZULDFile::OpenFile("long");
    EXPECT_FALSE(ZULD::ReadString(f, buf.data()));
    // The text is cut to 4095 characters plus a terminator, so the buffer is a valid string even
    // when the read reports failure.
    EXPECT_EQ(4095u, std::strlen(buf.data()));
    ZULD::ZULDFile::CloseFile(f);
    f = ZULD::ZULDFile::OpenFile("short");
    EXPECT_FALSE(ZULD::ReadString(f, buf.data())); // no terminator before the end
    ZULD::ZULDFile::CloseFile(f);
}

Bitfield Bits(int size, std::initializer_list<int> bits) {
    Bitfield b;
    b.Initialise(size);
    for (int i : bits) b.Set(i, true);
    return b;
}

TEST(Bitfield, Operations) {
    struct {
        const char* what;
        Bitfield a, b;
        bool aCoversB;
    } covers[] = {
        {"empty is covered", Bits(40, {1, 2}), Bits(0, {}), true},
        {"heap bit 65 beyond inline", Bits(64 - 1, {0, 1, 2, 40}), Bits(70, {65}), false},
        {"subset", Bits(100, {3, 70, 99}), Bits(80, {3, 70}), true},
        {"missing bit", Bits(100, {3}), Bits(80, {3, 70}), false},
        {"extra own words do not matter", Bits(128, {100}), Bits(10, {}), true},
    };
    // Words missing from the shorter set count as zero: a 63-bit set cannot cover bit 65, while
    // surplus words on the left do no harm.
    for (auto& c : covers) EXPECT_EQ(c.aCoversB, c.a.Covers(c.b)) << c.what;

    Bitfield small = Bits(10, {});
    // The wider operand makes the inline set grow onto the heap, and it must gain bit 70 as well
    // as bit 3.
    small |= Bits(80, {3, 70});
    EXPECT_TRUE(small.IsHeap());
    EXPECT_TRUE(small.Get(3) && small.Get(70));
    Bitfield big = Bits(128, {1, 95, 96, 127});
    // Bit 96 is past the end of a 96-bit set, so setting it has no effect. The mask's missing
    // fourth word counts as zero, which clears 96 and 127, while big keeps its 128 / 32 = 4 words.
    big &= Bits(96, {1, 2, 95, 96});
    EXPECT_EQ(4, big.NumWords());
    EXPECT_TRUE(big.Get(1) && big.Get(95));
    EXPECT_FALSE(big.Get(96) || big.Get(127) || big.Get(2));
    Bitfield both = Bits(40, {5, 6}) & Bits(40, {6, 7});
    EXPECT_TRUE(both.Get(6));
    EXPECT_FALSE(both.Get(5) || both.Get(7));
    Bitfield copy = big; // heap words duplicated
    // If the copy shared its heap words with big, clearing bit 1 here would clear it there too.
    copy.Set(1, false);
    EXPECT_TRUE(big.Get(1));
    // Bit 33 lies in the second 32-bit word, which a 40-bit set still holds inline.
    Bitfield s = Bits(40, {33});
    s.Set(33, false);
    EXPECT_FALSE(s.Get(33));
    EXPECT_FALSE(s.IsHeap());
}

} // namespace
