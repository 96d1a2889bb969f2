// Pooled strings.
#include <gtest/gtest.h>

#include <cstring>

#include "core/MString.h"
#include "tests/core/MemoryTestSupport.h"

namespace {

using MString::MStr;
using MString::MStrHddr;

class PooledStrings : public ::testing::Test {
protected:
    // The program's string data (built once at start-up) is set aside and
    // comes back whole for later tests.
    void SetUp() override {
        MStrHddr::GlobalData& g = MStrHddr::gMStrdata;
        savedPools = g.pools;
        savedTable = g.table;
        savedPages = g.pages;
        savedRecords = g.records;
        g.table = nullptr; // kept, not freed, by the build below
        g.Build(&source, &records);
    }
    void TearDown() override {
        MStrHddr::GlobalData& g = MStrHddr::gMStrdata;
        delete[] g.table;
        g.pools = savedPools;
        g.table = savedTable;
        g.pages = savedPages;
        g.records = savedRecords;
    }
    MStrHddr::MemPool* savedPools = nullptr;
    MStrHddr** savedTable = nullptr;
    TavrenMemMgt::AlignedMemAllocator* savedPages = nullptr;
    TavrenMemMgt::PageSmallAlloc* savedRecords = nullptr;
    MStrHddr::MemPool* Pools() const { return MStrHddr::gMStrdata.pools; }

    memtest::CountingPageSource source;
    TavrenMemMgt::PageSmallAlloc records{&source, 4};
};

TEST(MStrHash, KnownValues) {
    EXPECT_EQ(1910u, MStrHddr::ComputeHash("abc", 3));
    EXPECT_EQ(0u, MStrHddr::ComputeHash(nullptr, 3));
    EXPECT_EQ(0u, MStrHddr::ComputeHash("", 0));
    // Bytes count as signed chars: a high byte differs from its unsigned value.
    EXPECT_LT(MStrHddr::ComputeHash("\xe9t\xe9", 3), 2048u);
}

TEST_F(PooledStrings, EmptyTextsMakeEmptyHandlesAndNoPool) {
    MStr empty("");
    MStr none(nullptr);
    for (const MStr* s : {&empty, &none}) {
        EXPECT_EQ(nullptr, s->c_str());
        EXPECT_EQ(nullptr, s->GetHeader());
    }
    EXPECT_EQ(nullptr, Pools());
    EXPECT_EQ(0, records.GetObjectCount());
}

TEST_F(PooledStrings, EqualTextsShareOneHeader) {
    MStr a("door");
    MStr b("door");
    MStr c("window");
    ASSERT_NE(nullptr, a.GetHeader());
    EXPECT_EQ(a.GetHeader(), b.GetHeader());
    EXPECT_EQ(a.c_str(), b.c_str());
    EXPECT_STREQ("door", a.c_str());
    EXPECT_NE(a.GetHeader(), c.GetHeader());
    std::set<const MStr*> users;
    for (MStr* u = a.GetHeader()->users; u; u = u->GetNextUser()) users.insert(u);
    EXPECT_EQ((std::set<const MStr*>{&a, &b}), users);
    {
        MStr copy(a);
        EXPECT_EQ(a.c_str(), copy.c_str());
    }
    b = c;
    EXPECT_EQ(&a, a.GetHeader()->users);
    EXPECT_EQ(nullptr, a.GetNextUser());
}

TEST_F(PooledStrings, TextsArePaddedWithRoomForTheTerminator) {
    struct Case {
        const char* text;
        unsigned int padded;
    } cases[] = {{"abc", 4}, {"abcd", 8}, {"a", 4}, {"abcdefg", 8}, {"abcdefgh", 12}};
    for (const Case& c : cases) {
        MStr s(c.text);
        ASSERT_NE(nullptr, s.GetHeader());
        EXPECT_EQ(c.padded, s.GetHeader()->paddedLength) << c.text;
        EXPECT_EQ(c.padded, s.GetHeader()->block->size) << c.text;
        for (unsigned int i = std::strlen(c.text); i < c.padded; ++i) EXPECT_EQ('\0', s.c_str()[i]);
    }
}

TEST_F(PooledStrings, ALongerStoredTextDoesNotMatchItsPrefix) {
    MStr longer("abcde");
    MStr shorter("abcd");
    EXPECT_EQ(longer.GetHeader()->paddedLength, shorter.GetHeader()->paddedLength);
    EXPECT_NE(longer.GetHeader(), shorter.GetHeader());
    EXPECT_STREQ("abcd", shorter.c_str());
}

TEST_F(PooledStrings, FirstTextOpensOnePoolAtItsLowEnd) {
    MStr first("first");
    ASSERT_NE(nullptr, Pools());
    EXPECT_EQ(nullptr, Pools()->next);
    EXPECT_EQ(0x40000, Pools()->end - Pools()->start);
    EXPECT_EQ(1, std::count(source.requests.begin(), source.requests.end(), 0x40000u));
    EXPECT_EQ(Pools()->start, first.c_str());
    // The rest of the area lies above a held block with nothing above it:
    // the next text packs at the top; then the lower run (8 bytes, counting
    // one more) is the larger and the third packs at the bottom.
    MStr second("second");
    EXPECT_EQ(Pools()->end - 8, second.c_str());
    MStr third("third");
    EXPECT_EQ(Pools()->start + 8, third.c_str());
    EXPECT_EQ(1, std::count(source.requests.begin(), source.requests.end(), 0x40000u));
}

TEST_F(PooledStrings, TextsLargerThanAPoolAreRefused) {
    std::string big(0x40000, 'x');
    MStr s(big.c_str());
    EXPECT_EQ(nullptr, s.GetHeader());
    EXPECT_EQ(0, records.GetObjectCount());
}

} // namespace
