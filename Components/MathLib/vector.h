// The maths library's vectors: Vec2f and Vec3f are plain float records,
// Vec4f is one 16-byte quadword worked on four lanes at a time with SSE.
// Also the shared constant vectors, the 8192-step sine table and the
// truncating float-to-int conversion.
#pragma once

#include <xmmintrin.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>

namespace MathLib {

// Single-precision pi, bit pattern 0x40490FDB.
inline constexpr float gPI = std::bit_cast<float>(0x40490FDBu);

struct Vec2f {
    float x, y;

    bool IsNan() const { return std::isnan(static_cast<double>(x)) || std::isnan(static_cast<double>(y)); }
};

struct Vec3f {
    float x, y, z;

    float Magnitude() const { return std::sqrt(x * x + y * y + z * z); }
    bool IsNan() const {
        return std::isnan(static_cast<double>(x)) || std::isnan(static_cast<double>(y)) ||
               std::isnan(static_cast<double>(z));
    }
};

inline Vec3f operator-(Vec3f const& a, Vec3f const& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline Vec3f operator+(Vec3f const& a, Vec3f const& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline Vec3f operator*(Vec3f const& a, float s) {
    return {a.x * s, a.y * s, a.z * s};
}
inline bool operator==(Vec3f const& a, Vec3f const& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z;
}
inline Vec3f Cross(Vec3f const& a, Vec3f const& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// Unit length; a zero vector comes back as it is.
inline Vec3f Normalised(Vec3f const& v) {
    const float m = v.Magnitude();
    return m > 0.0f ? v * (1.0f / m) : v;
}

// Four colour bytes R, G, B, A in memory order (a packed word with R in its
// lowest byte).
struct Vec4c {
    std::uint8_t r, g, b, a;

    static Vec4c FromWord(std::uint32_t w) {
        return {std::uint8_t(w), std::uint8_t(w >> 8), std::uint8_t(w >> 16), std::uint8_t(w >> 24)};
    }
    constexpr std::uint32_t Word() const {
        return std::uint32_t(r) | std::uint32_t(g) << 8 | std::uint32_t(b) << 16 | std::uint32_t(a) << 24;
    }
};

struct alignas(16) Vec4f {
    float x, y, z, w;

    __m128 m() const { return _mm_load_ps(&x); }
    static Vec4f From(__m128 v) {
        Vec4f r;
        _mm_store_ps(&r.x, v);
        return r;
    }
    constexpr Vec3f Xyz() const { return {x, y, z}; }

    // Shared constants (constant-initialised from their integer images, so
    // they hold from the very first static initialiser on).
    static const Vec4f _fabs_mask;
    static const Vec4f _fneg_mask;
    static const Vec4f _three;
    static const Vec4f _half;
    static const Vec4f _xyzw_eq_zero[4];
    static const Vec4f _sign_sel[16];
};

// Integer images the mask constants are built from.
extern const std::uint32_t _fabs_mask_i[4];
extern const std::uint32_t _fneg_mask_i[4];
extern const std::uint32_t _xyzw_eq_zero_i[8];

inline Vec4f operator+(Vec4f const& a, Vec4f const& b) {
    return Vec4f::From(_mm_add_ps(a.m(), b.m()));
}
inline Vec4f operator-(Vec4f const& a, Vec4f const& b) {
    return Vec4f::From(_mm_sub_ps(a.m(), b.m()));
}
inline Vec4f operator*(Vec4f const& a, Vec4f const& b) {
    return Vec4f::From(_mm_mul_ps(a.m(), b.m()));
}
inline Vec4f operator*(Vec4f const& a, float s) {
    return Vec4f::From(_mm_mul_ps(a.m(), _mm_set1_ps(s)));
}
inline bool operator==(Vec4f const& a, Vec4f const& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}

// Sum of the four lanes of v, added x, y, z, w in this order.
inline float SumLanes(__m128 v) {
    __m128 s = _mm_add_ss(v, _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 1, 1)));
    s = _mm_add_ss(s, _mm_movehl_ps(v, v));
    s = _mm_add_ss(s, _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 3, 3, 3)));
    return _mm_cvtss_f32(s);
}

// Four-lane dot product x·x' + y·y' + z·z' + w·w', summed in this order.
inline float Dot4(Vec4f const& a, Vec4f const& b) {
    return SumLanes(_mm_mul_ps(a.m(), b.m()));
}
// v.x·a + v.y·b + v.z·c + v.w·d, added in this order, four lanes at once.
inline __m128 Combine4(__m128 v, __m128 a, __m128 b, __m128 c, __m128 d) {
    __m128 s = _mm_mul_ps(_mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 0, 0, 0)), a);
    s = _mm_add_ps(s, _mm_mul_ps(_mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 1, 1)), b));
    s = _mm_add_ps(s, _mm_mul_ps(_mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 2, 2, 2)), c));
    return _mm_add_ps(s, _mm_mul_ps(_mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 3, 3, 3)), d));
}

// The four-lane dot products of one vector with three others at once (in
// lanes 0 to 2; lane 3 is 0), each summed x, y, z, w in order like Dot4.
class DotWith3 {
public:
    DotWith3(__m128 a0, __m128 a1, __m128 a2) : x_(a0), y_(a1), z_(a2), w_(_mm_setzero_ps()) {
        _MM_TRANSPOSE4_PS(x_, y_, z_, w_);
    }
    __m128 operator()(__m128 v) const { return Combine4(v, x_, y_, z_, w_); }

private:
    __m128 x_, y_, z_, w_;
};

// Four-lane length.
inline float Length4(Vec4f const& a) {
    return std::sqrt(Dot4(a, a));
}

// Cross product of the x, y, z lanes; the fourth lane of the result is 0.
inline __m128 Cross3(__m128 a, __m128 b) {
    __m128 a1 = _mm_shuffle_ps(a, a, _MM_SHUFFLE(3, 0, 2, 1)); // y z x
    __m128 b1 = _mm_shuffle_ps(b, b, _MM_SHUFFLE(3, 0, 2, 1));
    __m128 a2 = _mm_shuffle_ps(a, a, _MM_SHUFFLE(3, 1, 0, 2)); // z x y
    __m128 b2 = _mm_shuffle_ps(b, b, _MM_SHUFFLE(3, 1, 0, 2));
    __m128 r = _mm_sub_ps(_mm_mul_ps(a1, b2), _mm_mul_ps(a2, b1));
    return _mm_and_ps(r, Vec4f::_xyzw_eq_zero[3].m());
}
inline Vec4f Cross(Vec4f const& a, Vec4f const& b) {
    return Vec4f::From(Cross3(a.m(), b.m()));
}

inline Vec4f Abs(Vec4f const& a) {
    return Vec4f::From(_mm_and_ps(a.m(), Vec4f::_fabs_mask.m()));
}
inline Vec4f Neg(Vec4f const& a) {
    return Vec4f::From(_mm_xor_ps(a.m(), Vec4f::_fneg_mask.m()));
}

// Truncation toward zero by the conversion instruction; NaN and values
// outside the int range give INT_MIN. Written as the instruction itself so
// the compiler cannot fold a constant argument with other rules.
inline int FloatToInt(float f) {
    int r;
    asm("cvttss2si %1, %0" : "=r"(r) : "x"(f));
    return r;
}

// sin(2·pi·i / 8192) for i = 0 .. 10239 (the last 2048 entries repeat the
// first quarter turn so a cosine index needs no wrap).
extern const std::array<float, 10240> Sine_Table;

// Step index of an angle in radians: the fraction of a step is dropped.
inline int SineStep(float radians) {
    constexpr float kStepsPerRadian = 8192.0f / (gPI + gPI);
    return FloatToInt(radians * kStepsPerRadian);
}
inline float TableSin(float radians) {
    return Sine_Table[static_cast<unsigned>(SineStep(radians)) & 8191u];
}
inline float TableCos(float radians) {
    return Sine_Table[(static_cast<unsigned>(SineStep(radians)) + 2048u) & 8191u];
}

} // namespace MathLib
