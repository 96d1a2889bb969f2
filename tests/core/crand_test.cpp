// The shared random sequence against the C library's own generator: the
// same draws for every seed, including 0 and seeds past the int range.
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/CRand.h"

namespace {

// The C library's generator on its own state (random_r), so the test
// leaves the library's shared rand() sequence alone.
struct LibraryGenerator {
    char buffer[128] = {};
    random_data data = {};
    explicit LibraryGenerator(unsigned seed) { initstate_r(seed, buffer, sizeof buffer, &data); }
    int Next() {
        std::int32_t r = 0;
        random_r(&data, &r);
        return r;
    }
};

TEST(CRand, EveryDrawEqualsTheLibraryForManySeeds) {
    const unsigned seeds[] = {0u, 1u, 2u, 7u, 12345u, 127773u, 0x7fffffffu, 0x80000000u, 3000000000u, 0xffffffffu};
    for (unsigned seed : seeds) {
        SCOPED_TRACE(seed);
        LibraryGenerator lib(seed);
        crand::Generator ours(seed);
        int mismatches = 0, first = -1;
        for (int i = 0; i < 200000; ++i)
            if (lib.Next() != ours.Next() && mismatches++ == 0) first = i;
        EXPECT_EQ(mismatches, 0) << "first differing draw " << first;
    }
    for (unsigned seed = 3; seed < 2000; seed += 7) {
        LibraryGenerator lib(seed);
        crand::Generator ours(seed);
        for (int i = 0; i < 400; ++i) ASSERT_EQ(lib.Next(), ours.Next()) << "seed " << seed << " draw " << i;
    }
}

TEST(CRand, UnseededIsSeedOneAndReseedingRestarts) {
    crand::Generator fresh;
    LibraryGenerator lib(1);
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(fresh.Next(), lib.Next());
    crand::Generator g(99);
    const int a = g.Next(), b = g.Next();
    for (int i = 0; i < 50; ++i) g.Next();
    g.Seed(99);
    EXPECT_EQ(g.Next(), a);
    EXPECT_EQ(g.Next(), b);
}

TEST(CRand, SharedSequenceIsOneStreamAcrossCallers) {
    const crand::Generator saved = crand::Shared();
    crand::Seed(7);
    LibraryGenerator lib(7);
    // Draws taken in turns by different users continue one sequence.
    for (int i = 0; i < 300; ++i) {
        const int draw = crand::Rand();
        ASSERT_EQ(draw, lib.Next()) << i;
        ASSERT_GE(draw, 0);
        ASSERT_LE(draw, crand::kMax);
    }
    crand::Shared() = saved;
}

} // namespace
