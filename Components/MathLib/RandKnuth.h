// Knuth's subtractive generator adapted to floats: a ring of 28 quadwords,
// every draw delivers four values at once.
#pragma once

#include <cstdint>

#include "Components/MathLib/vector.h"

namespace MathLib {

class alignas(16) RandKnuth {
public:
    constexpr RandKnuth(int seed, float range)
        : m_invRange{1.0f / range, 1.0f / range, 1.0f / range, 1.0f / range}, m_twoInvRange{2.0f / range, 2.0f / range,
                                                                                            2.0f / range, 2.0f / range},
          m_range{range, range, range, range}, m_halfRange{range * 0.5f, range * 0.5f, range * 0.5f, range * 0.5f} {
        ReSeed(seed);
    }

    // Refills the table from the seed; range must be at least 1.
    constexpr void ReSeed(int seed) {
        const float range = m_range.x;
        // The magnitude is taken in 64 bits so INT_MIN does not overflow.
        const std::int64_t s = seed < 0 ? -static_cast<std::int64_t>(seed) : seed;
        const std::int64_t r = static_cast<std::int64_t>(range);
        float mj = static_cast<float>((1618033 - s) % r);
        float mk = 1.0f;
        // The seeding steps through the ring 21 entries at a time and so
        // reaches only every third entry: the whole ring starts at 0, so
        // equal seeds give equal sequences whatever ran before.
        for (float& v : m_table) v = 0.0f;
        m_table[111] = mj;
        for (int i = 1; i <= 110; ++i) {
            const int ii = (21 * i) % 111;
            m_table[ii] = mk;
            mk = mj - mk;
            if (mk < 0.0f) mk += range;
            mj = m_table[ii];
        }
        for (int pass = 0; pass < 4; ++pass) {
            for (int i = 1; i <= 110; ++i) {
                float v = m_table[i] - m_table[1 + (30 * i) % 111];
                if (v < 0.0f) v += range;
                m_table[i] = v;
            }
        }
        m_a = 27;
        m_b = 14;
    }

    // Four raw values in [0, range).
    Vec4f Rand() {
        m_a = m_a == 0 ? kQuads - 1 : m_a - 1;
        m_b = m_b == 0 ? kQuads - 1 : m_b - 1;
        float* pa = m_table + 4 * m_a;
        const __m128 v = _mm_sub_ps(_mm_load_ps(pa), _mm_load_ps(m_table + 4 * m_b));
        const __m128 neg = _mm_cmplt_ps(v, _mm_setzero_ps());
        const __m128 r = _mm_or_ps(_mm_and_ps(neg, _mm_add_ps(v, m_range.m())), _mm_andnot_ps(neg, v));
        _mm_store_ps(pa, r);
        return Vec4f::From(r);
    }
    // Four values in [0, 1).
    Vec4f RandUnit() { return Rand() * m_invRange; }
    // Four values in [-1, 1).
    Vec4f RandSigned() { return (Rand() - m_halfRange) * m_twoInvRange; }

    // Quadword index of pointer A (for tests of the ring).
    int PointerA() const { return m_a; }

private:
    static constexpr int kQuads = 28;

    Vec4f m_invRange;
    Vec4f m_twoInvRange;
    Vec4f m_range;
    Vec4f m_halfRange;
    alignas(16) float m_table[4 * kQuads]{};
    // The two pointers into the ring, as quadword indices (an index keeps
    // the generator valid when it is copied).
    int m_a = 27;
    int m_b = 14;
};

// The shared instance: seed 12345, range 4,000,000.
extern RandKnuth gRandKnuth;

} // namespace MathLib
