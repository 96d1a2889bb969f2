// The small-object allocator.
#include <gtest/gtest.h>

#include "core/SanitizerPoison.h"

#include <cstring>
#include <map>
#include <random>
#include <set>

#include "core/SmallAlloc.h"
#include "tests/core/MemoryTestSupport.h"

namespace {

// Drives the page-based small-object allocator against a counting page source, so each test can
// compare the slots handed out with the 4096-byte pages requested and still held. Sizes are
// multiples of 16 up to 2032, and the caller passes the same size again when freeing. A page
// serves one size at a time, with its slots starting 16 bytes in, and it goes back to the source
// once its last slot is freed. Rounding a slot's address down to 4096 therefore identifies its
// page, which the placement checks rely on.
std::uintptr_t PageOf(const void* p) {
    return reinterpret_cast<std::uintptr_t>(p) & ~std::uintptr_t{4095};
}

TEST(PageSmallAlloc, SixteenBytePagesAreTakenAndReturned) {
    memtest::CountingPageSource source;
    TavrenMemMgt::PageSmallAlloc alloc(&source, 4);
    std::vector<void*> slots;
    slots.push_back(alloc.Alloc(16));
    EXPECT_EQ(1u, source.outstanding.size());
    EXPECT_EQ((std::vector<unsigned int>{4096}), source.requests);
    // With the slot above this makes 255, exactly one page: (4096 - 16) / 16 = 255. The next
    // request has to open a second page.
    for (int i = 0; i < 254; ++i) slots.push_back(alloc.Alloc(16));
    EXPECT_EQ(1, alloc.GetPageCount());
    for (void* p : slots) EXPECT_EQ(PageOf(slots[0]), PageOf(p));
    slots.push_back(alloc.Alloc(16));
    EXPECT_EQ(2, alloc.GetPageCount());
    EXPECT_NE(PageOf(slots[0]), PageOf(slots.back()));
    EXPECT_EQ(256, alloc.GetObjectCount());
    for (void* p : slots) alloc.FreeAlloc(16, p);
    EXPECT_EQ(0, alloc.GetPageCount());
    EXPECT_EQ(0, alloc.GetObjectCount());
    EXPECT_TRUE(source.outstanding.empty());
}

TEST(PageSmallAlloc, SlotsPerPageFollowTheClassSize) {
    // Slots per page are (4096 - 16) / size rounded down: for 48 bytes 4080 / 48 = 85, for 1024
    // bytes 3 with 1008 bytes left over.
    struct Case {
        unsigned int size, slots;
    } cases[] = {{16, 255}, {32, 127}, {48, 85}, {1024, 3}, {2032, 2}};
    for (const Case& c : cases) {
        memtest::CountingPageSource source;
        TavrenMemMgt::PageSmallAlloc alloc(&source, 4);
        std::set<void*> seen;
        for (unsigned int i = 0; i < c.slots; ++i) {
            char* p = static_cast<char*>(alloc.Alloc(c.size));
            ASSERT_NE(nullptr, p);
            std::uintptr_t offset = reinterpret_cast<std::uintptr_t>(p) - PageOf(p);
            EXPECT_EQ(16 + i * c.size, offset) << c.size; // address order, behind the header
            EXPECT_TRUE(seen.insert(p).second);
        }
        EXPECT_EQ(1, alloc.GetPageCount()) << c.size;
        ASSERT_NE(nullptr, alloc.Alloc(c.size));
        EXPECT_EQ(2, alloc.GetPageCount()) << c.size;
    }
}

TEST(PageSmallAlloc, BadSizesAndLowPointersAreRefused) {
    memtest::CountingPageSource source;
    TavrenMemMgt::PageSmallAlloc alloc(&source, 4);
    memtest::Capture capture;
    // 8 and 24 are not multiples of 16, while 2048 is one but exceeds the 2032 limit. 0xFFFFFFF0
    // is also a multiple of 16, and adding 16 to it would wrap to 0 in 32 bits.
    for (unsigned int size : {0u, 8u, 24u, 2033u, 2048u, 0xFFFFFFF0u}) EXPECT_EQ(nullptr, alloc.Alloc(size)) << size;
    EXPECT_TRUE(source.requests.empty());
    alloc.FreeAlloc(16, nullptr);
    // 4095 is the last address whose page rounds down to 0, so there is no page header to reach
    // from it.
    alloc.FreeAlloc(16, reinterpret_cast<void*>(4095));
    EXPECT_EQ(0, alloc.GetObjectCount());
}

TEST(PageSmallAlloc, SourceWithoutPagesGivesNull) {
    memtest::CountingPageSource source(1);
    TavrenMemMgt::PageSmallAlloc alloc(&source, 4);
    EXPECT_NE(nullptr, alloc.Alloc(2032));
    EXPECT_NE(nullptr, alloc.Alloc(2032));
    EXPECT_EQ(nullptr, alloc.Alloc(2032));
    // The one page belongs to the 2032-byte class, so its 16 spare bytes (4096 - 16 - 2 * 2032)
    // cannot serve another size.
    EXPECT_EQ(nullptr, alloc.Alloc(16));
    EXPECT_EQ(2, alloc.GetObjectCount());
}

// Random churn over every class: slots never overlap, contents survive, a
// full page that loses a slot serves again, and everything goes back.
TEST(PageSmallAlloc, RandomChurnKeepsSlotsDisjointAndReturnsAllPages) {
    memtest::CountingPageSource source;
    TavrenMemMgt::PageSmallAlloc alloc(&source, 4);
    // The fixed seed repeats the same sequence on each run, so a failure can be reproduced.
    std::mt19937 rng(99);
    std::map<char*, unsigned int> live;
    for (int op = 0; op < 20000; ++op) {
        if (!live.empty() && rng() % 2) {
            auto it = live.begin();
            std::advance(it, rng() % live.size());
            // Each slot was filled with its size / 16, at most 127 and so within a signed char. A
            // 48-byte slot must still hold 3 in every byte.
            for (unsigned int i = 0; i < it->second; ++i) ASSERT_EQ(static_cast<char>(it->second / 16), it->first[i]);
            alloc.FreeAlloc(it->second, it->first);
            live.erase(it);
        } else {
            // One draw in eight picks from all 127 classes; the others stay within 16 to 64 bytes,
            // so those pages fill up and lose slots again.
            unsigned int size = 16 * (rng() % 8 == 0 ? 1 + rng() % 127 : 1 + rng() % 4);
            char* p = static_cast<char*>(alloc.Alloc(size));
            ASSERT_NE(nullptr, p);
            // The map is ordered by address, so checking the nearest live slot on either side is
            // enough to rule out an overlap with any.
            auto next = live.lower_bound(p);
            ASSERT_TRUE(next == live.end() || p + size <= next->first);
            if (next != live.begin()) {
                ASSERT_LE(std::prev(next)->first + std::prev(next)->second, p);
            }
            std::memset(p, static_cast<int>(size / 16), size);
            live[p] = size;
        }
        ASSERT_EQ(static_cast<int>(live.size()), alloc.GetObjectCount());
    }
    for (auto& entry : live) alloc.FreeAlloc(entry.second, entry.first);
    EXPECT_EQ(0, alloc.GetPageCount());
    EXPECT_TRUE(source.outstanding.empty());
}

#if defined(BRONDELS_SANITIZE)
TEST(PageSmallAlloc, SanitizerBuildRefusesForeignAndRepeatedFrees) {
    memtest::CountingPageSource source;
    TavrenMemMgt::PageSmallAlloc alloc(&source, 4);
    char* a = static_cast<char*>(alloc.Alloc(32));
    char* b = static_cast<char*>(alloc.Alloc(32));
    memtest::Capture capture;
    alloc.FreeAlloc(32, a);
    alloc.FreeAlloc(32, a);
    // This address is a multiple of 16 but lies in the middle of a 32-byte slot; the next one is
    // not even aligned. Only b stays counted.
    alloc.FreeAlloc(32, b + 16);
    alloc.FreeAlloc(32, b + 4);
    EXPECT_EQ(1, alloc.GetObjectCount());
    EXPECT_EQ(3u, static_cast<std::size_t>(std::count(capture.game.begin(), capture.game.end(), '\n')));
    // The chain is intact: the freed slot is handed out once.
    EXPECT_EQ(a, alloc.Alloc(32));
    // Had the second free linked the slot in again, this call would return it a second time.
    EXPECT_NE(a, alloc.Alloc(32));
}
#endif

} // namespace

#if BRONDELS_ASAN
#include <sanitizer/asan_interface.h>

namespace {
TEST(PageSmallAlloc, SanitizerBuildPoisonsFreeSlots) {
    memtest::CountingPageSource source;
    TavrenMemMgt::PageSmallAlloc alloc(&source, 4);
    char* a = static_cast<char*>(alloc.Alloc(64));
    char* b = static_cast<char*>(alloc.Alloc(64));
    EXPECT_FALSE(__asan_region_is_poisoned(a, 64));
    // The slots start at offsets 16, 80 and 144, so this probes the third one, which was never
    // handed out.
    EXPECT_TRUE(__asan_address_is_poisoned(b + 64 + 8)); // the next, unused slot
    alloc.FreeAlloc(64, a);
    EXPECT_TRUE(__asan_address_is_poisoned(a + 8));
    // The freed slot is reused before the untouched third one, and its whole 64 bytes must become
    // accessible again.
    EXPECT_EQ(a, alloc.Alloc(64));
    EXPECT_FALSE(__asan_region_is_poisoned(a, 64));
}
} // namespace
#endif
