// The audio library's helpers: lists, clamps, the random generator, strings
// and unit conversions.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "audio/Common/SndCommon.h"

using namespace KAV;

// The expected values follow from seed = seed * 22695477 + 1 modulo 2^32, with the upper 16 bits
// returned: seed 1 becomes 22695478, and 22695478 / 65536 gives 346. The 32898 shows that bit 15
// is kept.
TEST(SndUtil, RandIsTheLinearCongruentialGenerator) {
    // The seed is one static shared by all users of the generator, so the test puts it back at the
    // end.
    const std::uint32_t saved = Util::_seed;
    Util::srand(1);
    EXPECT_EQ(346, Util::rand());
    EXPECT_EQ(22695478u, Util::_seed);
    EXPECT_EQ(32898, Util::rand());
    EXPECT_EQ(43750, Util::rand());
    Util::_seed = saved;
}

// mstricmp() gives 0 for equal strings, 1 for a difference in either direction and -1 when one
// side is null, so its result cannot order strings.
TEST(SndUtil, StringHelpers) {
    const struct {
        const char* a;
        const char* b;
        int expect;
    } cases[] = {
        {"CSndVoice", "csndvoice", 0}, {"abc", "abc", 0},  {"abc", "ab", 1},  {"ab", "abc", 1},
        {"b", "a", 1},                 {"a", "b", 1},      {nullptr, "a", -1}, {"a", nullptr, -1},
        {"\xC4", "\xE4", 1}, // only ASCII capitals fold
    };
    for (const auto& c : cases) EXPECT_EQ(c.expect, Util::mstricmp(c.a, c.b)) << (c.a ? c.a : "null");
    EXPECT_EQ('a', Util::tolower('A'));
    // '[' comes directly after 'Z' in ASCII, which checks the upper bound of the folding.
    EXPECT_EQ('[', Util::tolower('['));
    EXPECT_EQ(5u, Util::strlen("hello"));
    char dst[8] = "xxxxxxx";
    Util::strcpy(dst, nullptr);
    Util::strcpy(nullptr, "a");
    EXPECT_STREQ("xxxxxxx", dst);
    Util::strcpy(dst, "ab");
    EXPECT_STREQ("ab", dst);
}

// Levels are hundredths of a decibel, 2000 * log10(gain): 0.5 gives -602. Zero, negative and NaN
// gains give -10000, yet tiny positive gains go lower, down to the limit of a short: 4e-17 works
// out near -32796 and is held at -32768.
TEST(SndMath, LevelConversions) {
    const struct {
        float gain;
        short level;
    } toLevel[] = {
        {0.5f, -602},      {0.001f, -6000},  {0.0001f, -8000}, {0.000001f, -12000}, {0.0f, -10000},
        {-1.0f, -10000},   {1.0f, 0},        {2.0f, 0},        {4e-17f, -32768},    {1e-30f, -32768},
        {std::numeric_limits<float>::quiet_NaN(), -10000},
    };
    for (const auto& c : toLevel) EXPECT_EQ(c.level, Math::Linear2Decibels(c.gain)) << c.gain;
    EXPECT_NEAR(1.0e-5, Math::Decibels2Linear(-9999), 1e-7);
    EXPECT_EQ(0.0f, Math::Decibels2Linear(-10000));
    EXPECT_EQ(0.0f, Math::Decibels2Linear(-20000));
    EXPECT_EQ(1.0f, Math::Decibels2Linear(0));
    EXPECT_EQ(1.0f, Math::Decibels2Linear(300));
    // 10^(-600 / 2000) * 16383 is 8210.9, cut to 8210.
    EXPECT_EQ(8210, static_cast<int>(Math::Decibels2Linear(-600) * 16383.0f));
}

TEST(SndMath, PitchConversions) {
    const struct {
        float ratio;
        short pitch;
    } cases[] = {{2.0f, 4096}, {0.5f, -4096}, {1.0f, 0}, {0.0f, -32768}, {-3.0f, -32768}, {1e30f, 32767}};
    for (const auto& c : cases) EXPECT_EQ(c.pitch, Math::RatioToPitch(c.ratio)) << c.ratio;
    EXPECT_FLOAT_EQ(2.0f, Math::PitchToRatio(4096));
    EXPECT_FLOAT_EQ(0.5f, Math::PitchToRatio(-4096));
}

TEST(SndRange, ClampsAndNotANumber) {
    const float lo = 0.0f, hi = 1.0f, nan = std::numeric_limits<float>::quiet_NaN(), big = 3.0f, mid = 0.25f;
    // RANGE yields one of its arguments itself, not a copy, hence the compared addresses. NaN
    // falls to the lower bound.
    EXPECT_EQ(&lo, &RANGE(lo, nan, hi));
    EXPECT_EQ(&hi, &RANGE(lo, big, hi));
    EXPECT_EQ(&mid, &RANGE(lo, mid, hi));
    const short slo = -5, shi = 5, sv = -9;
    EXPECT_EQ(-5, RANGE(slo, sv, shi));
    EXPECT_EQ(4u, RANGE(0u, 9u, 4u));
    EXPECT_EQ(SPEAKER_51, RANGE(SPEAKER_MONO, static_cast<eSpeakerMode>(9), SPEAKER_51));
    EXPECT_EQ(SPEAKER_MONO, RANGE(SPEAKER_MONO, static_cast<eSpeakerMode>(-2), SPEAKER_51));
}

TEST(SndList, InsertAndRemoveTwice) {
    _LIST_ENTRY head, a, b;
    InitializeListHead(&head);
    InsertTailList(&head, &a);
    InsertTailList(&head, &b);
    EXPECT_EQ(&a, head.Flink);
    EXPECT_EQ(&b, head.Blink);
    EXPECT_EQ(&a, RemoveEntryList(&a));
    // A removed entry is linked to itself, so a second removal only relinks the entry with itself
    // and leaves its former neighbours alone.
    EXPECT_EQ(&a, a.Flink);
    EXPECT_EQ(&a, a.Blink);
    RemoveEntryList(&a); // again: nothing changes
    EXPECT_EQ(&b, head.Flink);
    EXPECT_EQ(&b, head.Blink);
    EXPECT_EQ(&head, b.Flink);
    EXPECT_EQ(&head, b.Blink);
}
