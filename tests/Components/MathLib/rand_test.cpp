// The subtractive random-number generator against a plain reference.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <new>
#include <vector>

#include "Components/MathLib/RandKnuth.h"

using MathLib::RandKnuth;
using MathLib::Vec4f;

namespace {

// Knuth's subtractive method as a plain scalar ring of 112 floats read four
// at a time, written independently of the library.
struct Reference {
    float range;
    float ring[112] = {};
    int a = 108, b = 56;

    Reference(long long seed, float r) : range(r) {
        long long s = seed < 0 ? -seed : seed;
        float mj = static_cast<float>((1618033 - s) % static_cast<long long>(r));
        ring[111] = mj;
        float mk = 1;
        for (int i = 1; i < 111; ++i) {
            int ii = 21 * i % 111;
            ring[ii] = mk;
            mk = mj - mk;
            if (mk < 0) mk += range;
            mj = ring[ii];
        }
        for (int k = 0; k < 4; ++k)
            for (int i = 1; i < 111; ++i) {
                ring[i] -= ring[1 + 30 * i % 111];
                if (ring[i] < 0) ring[i] += range;
            }
    }
    std::vector<float> Draw() {
        a = (a + 108) % 112;
        b = (b + 108) % 112;
        std::vector<float> out;
        for (int l = 0; l < 4; ++l) {
            float v = ring[a + l] - ring[b + l];
            if (v < 0) v += range;
            ring[a + l] = v;
            out.push_back(v);
        }
        return out;
    }
};

std::vector<float> Lanes(Vec4f const& v) {
    return {v.x, v.y, v.z, v.w};
}

} // namespace

TEST(MathRand, MatchesThePlainReference) {
    for (int seed : {12345, 5, 0, 2000000, INT_MAX}) {
        RandKnuth gen(seed, 4000000.0f);
        Reference ref(seed, 4000000.0f);
        for (int i = 0; i < 200; ++i) ASSERT_EQ(ref.Draw(), Lanes(gen.Rand())) << seed << " draw " << i;
    }
    // The shared generator starts as a fresh one with seed 12345.
    RandKnuth copy = MathLib::gRandKnuth;
    Reference ref(12345, 4000000.0f);
    EXPECT_EQ(ref.Draw(), Lanes(copy.Rand()));
}

TEST(MathRand, SeedsAndTheRing) {
    // Equal seeds give equal sequences whatever the storage held before.
    alignas(RandKnuth) unsigned char dirty[sizeof(RandKnuth)];
    std::memset(dirty, 0x5a, sizeof dirty);
    RandKnuth* a = new (dirty) RandKnuth(77, 1000.0f);
    RandKnuth b(77, 1000.0f);
    for (int i = 0; i < 60; ++i) ASSERT_EQ(Lanes(b.Rand()), Lanes(a->Rand()));
    // A used generator reseeded gives the sequence of a new one with that seed.
    for (int i = 0; i < 45; ++i) a->Rand();
    a->ReSeed(77);
    RandKnuth fresh(77, 1000.0f);
    for (int i = 0; i < 60; ++i) ASSERT_EQ(Lanes(fresh.Rand()), Lanes(a->Rand())) << "draw " << i;
    // A negative seed is its magnitude; INT_MIN does not overflow.
    RandKnuth neg(-5, 4000000.0f), pos(5, 4000000.0f);
    for (int i = 0; i < 60; ++i) ASSERT_EQ(Lanes(pos.Rand()), Lanes(neg.Rand()));
    RandKnuth lowest(INT_MIN, 4000000.0f);
    Reference ref(-static_cast<long long>(INT_MIN), 4000000.0f);
    for (int i = 0; i < 60; ++i) ASSERT_EQ(ref.Draw(), Lanes(lowest.Rand()));
    // One turn of the ring: the 28th draw uses quadword 27 again.
    RandKnuth turn(1, 4000000.0f);
    for (int i = 0; i < 27; ++i) turn.Rand();
    EXPECT_EQ(0, turn.PointerA());
    turn.Rand();
    EXPECT_EQ(27, turn.PointerA());
}

TEST(MathRand, LanesStayInTheirRanges) {
    RandKnuth gen(4242, 4000000.0f);
    for (int i = 0; i < 500; ++i) {
        for (float v : Lanes(gen.Rand())) ASSERT_TRUE(v >= 0.0f && v < 4000000.0f) << v;
        for (float v : Lanes(gen.RandUnit())) ASSERT_TRUE(v >= 0.0f && v < 1.0f) << v;
        for (float v : Lanes(gen.RandSigned())) ASSERT_TRUE(v >= -1.0f && v < 1.0f) << v;
    }
}
