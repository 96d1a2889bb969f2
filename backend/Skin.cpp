// Skinning on vector unit 0 in macro mode. The EE stages each batch's
// vertex records in the scratchpad by DMA channel 9 (two halves, so the next
// chunk arrives while VU0 works on the current one), loads the batch's bone
// matrices into VU0 data memory and drives the skin program two vertices at
// a time; results go to the model's streams through a TSkinUpdater.
#include "backend/Skin.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>

#include <immintrin.h>

#include "backend/VUCodeMgr.h"
#include "backend/dmaport.h"
#include "backend/models.h"
#include "platform/ee/Scratchpad.h"
#include "platform/host/Frame.h"
#include "platform/hw/Bus.h"
#include "platform/hw/Dmac.h"
#include "platform/hw/Regs.h"
#include "platform/hw/Vu.h"
#include "platform/host/GameWarnings.h"

using platform::hw::BusPointer;
static_assert(sizeof(MathLib::Matrix) == 64, "a bone matrix is four quadwords in VU0 data memory");
namespace vu = platform::hw::vu;

int Skin::fSkinMicrocodeID = -1;
int Skin::sChunks = 0;
bool Skin::sEightLanes = true;
bool Skin::sWideRegisters = true;

extern unsigned int* Skin_DMA_Start;
extern unsigned int* Skin_DMA_End;

namespace {

constexpr std::uint32_t kSkinInit = 0, kSkinPing = 7, kSkinPong = 31;
constexpr std::uint32_t kD_STAT = 0x1000E010, kD_PCR = 0x1000E020;
constexpr std::uint32_t kD9_CHCR = 0x1000D400, kD9_MADR = 0x1000D410, kD9_QWC = 0x1000D420,
                        kD9_SADR = 0x1000D480;
constexpr std::uint32_t kPositions = 0x1540, kNormals = 0x1D40;
constexpr int kSpinLimit = 100000;

// The program block: VIF no-operation, MPG of 55 instruction pairs at micro
// address 0 whose first words are the set's signature, four no-operations
// (the block is whole quadwords).
constexpr unsigned kPairs = 55;
struct Block {
    unsigned int words[2 + 2 * kPairs + 4];
};
constexpr Block MakeBlock() {
    Block b{};
    b.words[1] = 0x4A000000u | (kPairs << 16);
    b.words[2] = 0x55564252u; // "RBVU"
    b.words[3] = 0x4E494B53u; // "SKIN"
    return b;
}
Block gBlock = MakeBlock();
constexpr std::uint64_t kSignature = 0x4E494B5355564252ull;

std::int32_t Bits(float f) {
    std::int32_t i;
    std::memcpy(&i, &f, 4);
    return i;
}

// Where a bone's rows lie in VU0 data memory: its quadword address (checked
// per batch to be a multiple of 4 below 4 x its bones, so all four rows lie
// inside the 4 KB; the mask only keeps the reads there).
inline const float* BoneRows(const std::uint8_t* data, std::uint32_t at) {
    return reinterpret_cast<const float*>(data + (at & 0xFCu) * 16);
}

// One vertex of the skin program. p = (x, y, z, 1); n and w the normal and
// weights scaled by 1/4096; a, b, c the bones' rows. The unit's four-lane
// operations map onto SSE lane for lane: each bone's row products are
// summed in row order, the weighted sum starts from zero, and no multiply
// is fused with an add. The position comes back with w = 1; the normal
// truncated to integers (out of range: 0x80000000, as the scalar conversion
// gives), the fourth lane 0.
inline void SkinMath(__m128 p, __m128 n, __m128 w, const float* a, const float* b, const float* c, __m128& position,
                     __m128i& normal) {
    const __m128 px = _mm_shuffle_ps(p, p, _MM_SHUFFLE(0, 0, 0, 0));
    const __m128 py = _mm_shuffle_ps(p, p, _MM_SHUFFLE(1, 1, 1, 1));
    const __m128 pz = _mm_shuffle_ps(p, p, _MM_SHUFFLE(2, 2, 2, 2));
    const __m128 pw = _mm_shuffle_ps(p, p, _MM_SHUFFLE(3, 3, 3, 3));
    auto transform = [&](const float* m) {
        __m128 t = _mm_add_ps(_mm_mul_ps(px, _mm_loadu_ps(m)), _mm_mul_ps(py, _mm_loadu_ps(m + 4)));
        t = _mm_add_ps(t, _mm_mul_ps(pz, _mm_loadu_ps(m + 8)));
        return _mm_add_ps(t, _mm_mul_ps(pw, _mm_loadu_ps(m + 12)));
    };
    const __m128 ta = transform(a), tb = transform(b), tc = transform(c);
    __m128 pos = _mm_add_ps(_mm_setzero_ps(), _mm_mul_ps(_mm_shuffle_ps(w, w, _MM_SHUFFLE(0, 0, 0, 0)), ta));
    pos = _mm_add_ps(pos, _mm_mul_ps(_mm_shuffle_ps(w, w, _MM_SHUFFLE(1, 1, 1, 1)), tb));
    pos = _mm_add_ps(pos, _mm_mul_ps(_mm_shuffle_ps(w, w, _MM_SHUFFLE(2, 2, 2, 2)), tc));
    // The normal by bone A's rotation.
    __m128 t = _mm_add_ps(_mm_mul_ps(_mm_shuffle_ps(n, n, _MM_SHUFFLE(0, 0, 0, 0)), _mm_loadu_ps(a)),
                          _mm_mul_ps(_mm_shuffle_ps(n, n, _MM_SHUFFLE(1, 1, 1, 1)), _mm_loadu_ps(a + 4)));
    t = _mm_add_ps(t, _mm_mul_ps(_mm_shuffle_ps(n, n, _MM_SHUFFLE(2, 2, 2, 2)), _mm_loadu_ps(a + 8)));
    normal = _mm_and_si128(_mm_cvttps_epi32(_mm_mul_ps(t, _mm_set1_ps(16.0f))), _mm_set_epi32(0, -1, -1, -1));
    const __m128 one = _mm_set_ss(1.0f);
    position = _mm_shuffle_ps(pos, _mm_shuffle_ps(pos, one, _MM_SHUFFLE(0, 0, 2, 2)), _MM_SHUFFLE(2, 0, 1, 0));
}

// A vertex record's eight 16-bit values sign-extended, four per register:
// (nx, ny, nz, bone B) and (wA, wB, wC, bone C), the first three of each
// scaled by 1/4096 (exact: a power of two).
inline void RecordHalves(const std::uint8_t* rec, __m128i& lo, __m128i& hi) {
    const __m128i h = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rec + 16));
    lo = _mm_srai_epi32(_mm_unpacklo_epi16(h, h), 16);
    hi = _mm_srai_epi32(_mm_unpackhi_epi16(h, h), 16);
}

// (x, y, z, 1) from a record's first quadword.
inline __m128 RecordPosition(const float* q) {
    const __m128 p = _mm_loadu_ps(q);
    return _mm_shuffle_ps(p, _mm_shuffle_ps(p, _mm_set_ss(1.0f), _MM_SHUFFLE(0, 0, 2, 2)), _MM_SHUFFLE(2, 0, 1, 0));
}

// The bones a record names for the vertex after it.
inline void NextBones(const std::uint8_t* rec, std::uint32_t bones[3]) {
    std::uint16_t a, b, c;
    std::memcpy(&a, rec + 12, 2); // the low half of the position's integer word
    std::memcpy(&b, rec + 22, 2);
    std::memcpy(&c, rec + 30, 2);
    bones[0] = a, bones[1] = b, bones[2] = c;
}

// Records one at a time in SSE lanes.
void SkinRecordsSse(const std::uint8_t* data, const std::uint8_t* rec, int n, std::uint32_t bones[3],
                    std::uint8_t* pos, std::uint8_t* nrm) {
    const __m128 scale = _mm_set1_ps(1.0f / 4096.0f);
    for (int i = 0; i < n; ++i, rec += 32, pos += 12, nrm += 3) {
        __m128i lo, hi;
        RecordHalves(rec, lo, hi);
        __m128 position;
        __m128i normal;
        SkinMath(RecordPosition(reinterpret_cast<const float*>(rec)), _mm_mul_ps(_mm_cvtepi32_ps(lo), scale),
                 _mm_mul_ps(_mm_cvtepi32_ps(hi), scale), BoneRows(data, bones[0]), BoneRows(data, bones[1]),
                 BoneRows(data, bones[2]), position, normal);
        alignas(16) float p[4];
        alignas(16) std::uint32_t q[4];
        _mm_store_ps(p, position);
        _mm_store_si128(reinterpret_cast<__m128i*>(q), normal);
        std::memcpy(pos, p, 12);
        nrm[0] = std::uint8_t(q[0]), nrm[1] = std::uint8_t(q[1]), nrm[2] = std::uint8_t(q[2]);
        NextBones(rec, bones);
    }
}

// Element (r, c) of the three bones' rows for eight vertices, lane by lane:
// broadcast when all eight vertices name the same bones, else gathered.
struct SameBones {
    const float *a, *b, *c;
    [[gnu::target("avx2"), gnu::always_inline]] __m256 A(int e) const { return _mm256_broadcast_ss(a + e); }
    [[gnu::target("avx2"), gnu::always_inline]] __m256 B(int e) const { return _mm256_broadcast_ss(b + e); }
    [[gnu::target("avx2"), gnu::always_inline]] __m256 C(int e) const { return _mm256_broadcast_ss(c + e); }
};
struct LaneBones {
    const float* data;
    __m256i a, b, c; // each lane's bone as a float index into data memory
    [[gnu::target("avx2"), gnu::always_inline]] __m256 A(int e) const {
        return _mm256_i32gather_ps(data, _mm256_add_epi32(a, _mm256_set1_epi32(e)), 4);
    }
    [[gnu::target("avx2"), gnu::always_inline]] __m256 B(int e) const {
        return _mm256_i32gather_ps(data, _mm256_add_epi32(b, _mm256_set1_epi32(e)), 4);
    }
    [[gnu::target("avx2"), gnu::always_inline]] __m256 C(int e) const {
        return _mm256_i32gather_ps(data, _mm256_add_epi32(c, _mm256_set1_epi32(e)), 4);
    }
};

// A record's 16-bit values from their 32-bit pairs, sign-extended.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i Low16(__m256i v) {
    return _mm256_srai_epi32(_mm256_slli_epi32(v, 16), 16);
}
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i High16(__m256i v) { return _mm256_srai_epi32(v, 16); }
[[gnu::target("avx2"), gnu::always_inline]] inline __m256 Scaled(__m256i v, __m256 scale) {
    return _mm256_mul_ps(_mm256_cvtepi32_ps(v), scale);
}

// The eight-lane vertex inputs, a vertex a lane.
struct Lanes8 {
    __m256 x, y, z, nx, ny, nz, wa, wb, wc;
};

// Component k of the position and normal for eight vertices: each lane
// does the four-lane form's operations for that component in its order
// (row products summed in row order, the weighted sum from zero, nothing
// fused), so the results are the same bit for bit.
template <class Bones>
[[gnu::target("avx2"), gnu::always_inline]] inline void Component8(const Lanes8& v, const Bones& m, int k, __m256& p,
                                                                   __m256i& q) {
    const __m256 one = _mm256_set1_ps(1.0f);
    __m256 ta = _mm256_add_ps(_mm256_mul_ps(v.x, m.A(k)), _mm256_mul_ps(v.y, m.A(4 + k)));
    ta = _mm256_add_ps(ta, _mm256_mul_ps(v.z, m.A(8 + k)));
    ta = _mm256_add_ps(ta, _mm256_mul_ps(one, m.A(12 + k)));
    __m256 s = _mm256_add_ps(_mm256_setzero_ps(), _mm256_mul_ps(v.wa, ta));
    __m256 tb = _mm256_add_ps(_mm256_mul_ps(v.x, m.B(k)), _mm256_mul_ps(v.y, m.B(4 + k)));
    tb = _mm256_add_ps(tb, _mm256_mul_ps(v.z, m.B(8 + k)));
    tb = _mm256_add_ps(tb, _mm256_mul_ps(one, m.B(12 + k)));
    s = _mm256_add_ps(s, _mm256_mul_ps(v.wb, tb));
    __m256 tc = _mm256_add_ps(_mm256_mul_ps(v.x, m.C(k)), _mm256_mul_ps(v.y, m.C(4 + k)));
    tc = _mm256_add_ps(tc, _mm256_mul_ps(v.z, m.C(8 + k)));
    tc = _mm256_add_ps(tc, _mm256_mul_ps(one, m.C(12 + k)));
    p = _mm256_add_ps(s, _mm256_mul_ps(v.wc, tc));
    __m256 t = _mm256_add_ps(_mm256_mul_ps(v.nx, m.A(k)), _mm256_mul_ps(v.ny, m.A(4 + k)));
    t = _mm256_add_ps(t, _mm256_mul_ps(v.nz, m.A(8 + k)));
    q = _mm256_cvttps_epi32(_mm256_mul_ps(t, _mm256_set1_ps(16.0f)));
}

// Eight results into their places: positions as x, y, z per vertex (three
// 32-byte stores), normals as each integer's low byte, three a vertex.
[[gnu::target("avx2"), gnu::always_inline]] inline void Store8(const __m256 p[3], const __m256i q[3], std::uint8_t* pos,
                                                               std::uint8_t* nrm) {
    const __m256i i0 = _mm256_setr_epi32(0, 0, 0, 1, 1, 1, 2, 2), i1 = _mm256_setr_epi32(2, 3, 3, 3, 4, 4, 4, 5),
                  i2 = _mm256_setr_epi32(5, 5, 6, 6, 6, 7, 7, 7);
    float* out = reinterpret_cast<float*>(pos);
    _mm256_storeu_ps(out, _mm256_blend_ps(_mm256_blend_ps(_mm256_permutevar8x32_ps(p[2], i0), _mm256_permutevar8x32_ps(p[0], i0), 0x49),
                                          _mm256_permutevar8x32_ps(p[1], i0), 0x92));
    _mm256_storeu_ps(out + 8, _mm256_blend_ps(_mm256_blend_ps(_mm256_permutevar8x32_ps(p[2], i1), _mm256_permutevar8x32_ps(p[0], i1), 0x92),
                                              _mm256_permutevar8x32_ps(p[1], i1), 0x24));
    _mm256_storeu_ps(out + 16, _mm256_blend_ps(_mm256_blend_ps(_mm256_permutevar8x32_ps(p[2], i2), _mm256_permutevar8x32_ps(p[0], i2), 0x24),
                                               _mm256_permutevar8x32_ps(p[1], i2), 0x49));
    const __m256i byte = _mm256_set1_epi32(0xFF);
    const __m256i packed = _mm256_or_si256(_mm256_and_si256(q[0], byte),
                                           _mm256_or_si256(_mm256_slli_epi32(_mm256_and_si256(q[1], byte), 8),
                                                           _mm256_slli_epi32(_mm256_and_si256(q[2], byte), 16)));
    const __m256i squeezed = _mm256_shuffle_epi8(packed, _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1,
                                                                          0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1));
    const __m256i together = _mm256_permutevar8x32_epi32(squeezed, _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(nrm), _mm256_castsi256_si128(together));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(nrm + 16), _mm256_extracti128_si256(together, 1));
}

template <class Bones>
[[gnu::target("avx2"), gnu::always_inline]] inline void Skin8(const Lanes8& v, const Bones& m, std::uint8_t* pos,
                                                              std::uint8_t* nrm) {
    __m256 p[3];
    __m256i q[3];
    Component8(v, m, 0, p[0], q[0]);
    Component8(v, m, 1, p[1], q[1]);
    Component8(v, m, 2, p[2], q[2]);
    Store8(p, q, pos, nrm);
}

// Eight vertices at a time, a vertex a lane, the records transposed in
// registers. Returns how many it did (a multiple of 8).
[[gnu::target("avx2"), gnu::always_inline]] inline int SkinRecords8(const std::uint8_t* data, const std::uint8_t* rec,
                                                                    int n, std::uint32_t bones[3], std::uint8_t* pos,
                                                                    std::uint8_t* nrm) {
    const float* d = reinterpret_cast<const float*>(data);
    const __m256 scale = _mm256_set1_ps(1.0f / 4096.0f);
    const __m256i lowHalf = _mm256_set1_epi32(0xFFFF), boneMask = _mm256_set1_epi32(0xFC);
    const __m256i previous = _mm256_setr_epi32(7, 0, 1, 2, 3, 4, 5, 6), last = _mm256_set1_epi32(7);
    __m256i carryA = _mm256_set1_epi32(int(bones[0])), carryB = _mm256_set1_epi32(int(bones[1])),
            carryC = _mm256_set1_epi32(int(bones[2]));
    int i = 0;
    for (; i + 8 <= n; i += 8, rec += 256, pos += 96, nrm += 24) {
        _mm_prefetch(reinterpret_cast<const char*>(rec + 512), _MM_HINT_T0);
        _mm_prefetch(reinterpret_cast<const char*>(rec + 576), _MM_HINT_T0);
        const float* f = reinterpret_cast<const float*>(rec);
        const __m256 t0 = _mm256_unpacklo_ps(_mm256_loadu_ps(f), _mm256_loadu_ps(f + 8));
        const __m256 t1 = _mm256_unpackhi_ps(_mm256_loadu_ps(f), _mm256_loadu_ps(f + 8));
        const __m256 t2 = _mm256_unpacklo_ps(_mm256_loadu_ps(f + 16), _mm256_loadu_ps(f + 24));
        const __m256 t3 = _mm256_unpackhi_ps(_mm256_loadu_ps(f + 16), _mm256_loadu_ps(f + 24));
        const __m256 t4 = _mm256_unpacklo_ps(_mm256_loadu_ps(f + 32), _mm256_loadu_ps(f + 40));
        const __m256 t5 = _mm256_unpackhi_ps(_mm256_loadu_ps(f + 32), _mm256_loadu_ps(f + 40));
        const __m256 t6 = _mm256_unpacklo_ps(_mm256_loadu_ps(f + 48), _mm256_loadu_ps(f + 56));
        const __m256 t7 = _mm256_unpackhi_ps(_mm256_loadu_ps(f + 48), _mm256_loadu_ps(f + 56));
        const __m256 s0 = _mm256_shuffle_ps(t0, t2, 0x44), s1 = _mm256_shuffle_ps(t0, t2, 0xEE);
        const __m256 s2 = _mm256_shuffle_ps(t1, t3, 0x44), s3 = _mm256_shuffle_ps(t1, t3, 0xEE);
        const __m256 s4 = _mm256_shuffle_ps(t4, t6, 0x44), s5 = _mm256_shuffle_ps(t4, t6, 0xEE);
        const __m256 s6 = _mm256_shuffle_ps(t5, t7, 0x44), s7 = _mm256_shuffle_ps(t5, t7, 0xEE);
        // Columns: x, y, z, the integer word, then the 16-bit pairs
        // (nx, ny), (nz, bone B), (wA, wB), (wC, bone C).
        Lanes8 v;
        v.x = _mm256_permute2f128_ps(s0, s4, 0x20);
        v.y = _mm256_permute2f128_ps(s1, s5, 0x20);
        v.z = _mm256_permute2f128_ps(s2, s6, 0x20);
        const __m256i word = _mm256_castps_si256(_mm256_permute2f128_ps(s3, s7, 0x20));
        const __m256i nxy = _mm256_castps_si256(_mm256_permute2f128_ps(s0, s4, 0x31));
        const __m256i nzb = _mm256_castps_si256(_mm256_permute2f128_ps(s1, s5, 0x31));
        const __m256i wab = _mm256_castps_si256(_mm256_permute2f128_ps(s2, s6, 0x31));
        const __m256i wcc = _mm256_castps_si256(_mm256_permute2f128_ps(s3, s7, 0x31));
        v.nx = Scaled(Low16(nxy), scale), v.ny = Scaled(High16(nxy), scale), v.nz = Scaled(Low16(nzb), scale);
        v.wa = Scaled(Low16(wab), scale), v.wb = Scaled(High16(wab), scale), v.wc = Scaled(Low16(wcc), scale);
        // Each vertex takes the bones the record before it names.
        const __m256i nextA = _mm256_and_si256(word, lowHalf);
        const __m256i nextB = _mm256_srli_epi32(nzb, 16), nextC = _mm256_srli_epi32(wcc, 16);
        const __m256i atA = _mm256_and_si256(_mm256_blend_epi32(_mm256_permutevar8x32_epi32(nextA, previous), carryA, 1), boneMask);
        const __m256i atB = _mm256_and_si256(_mm256_blend_epi32(_mm256_permutevar8x32_epi32(nextB, previous), carryB, 1), boneMask);
        const __m256i atC = _mm256_and_si256(_mm256_blend_epi32(_mm256_permutevar8x32_epi32(nextC, previous), carryC, 1), boneMask);
        carryA = _mm256_permutevar8x32_epi32(nextA, last);
        carryB = _mm256_permutevar8x32_epi32(nextB, last);
        carryC = _mm256_permutevar8x32_epi32(nextC, last);
        const std::uint32_t a0 = std::uint32_t(_mm256_cvtsi256_si32(atA)), b0 = std::uint32_t(_mm256_cvtsi256_si32(atB)),
                            c0 = std::uint32_t(_mm256_cvtsi256_si32(atC));
        const __m256i same = _mm256_and_si256(
            _mm256_cmpeq_epi32(atA, _mm256_set1_epi32(int(a0))),
            _mm256_and_si256(_mm256_cmpeq_epi32(atB, _mm256_set1_epi32(int(b0))), _mm256_cmpeq_epi32(atC, _mm256_set1_epi32(int(c0)))));
        if (_mm256_movemask_epi8(same) == -1)
            Skin8(v, SameBones{d + 4 * a0, d + 4 * b0, d + 4 * c0}, pos, nrm);
        else
            Skin8(v, LaneBones{d, _mm256_slli_epi32(atA, 2), _mm256_slli_epi32(atB, 2), _mm256_slli_epi32(atC, 2)}, pos, nrm);
    }
    bones[0] = std::uint32_t(_mm256_cvtsi256_si32(carryA));
    bones[1] = std::uint32_t(_mm256_cvtsi256_si32(carryB));
    bones[2] = std::uint32_t(_mm256_cvtsi256_si32(carryC));
    return i;
}

// The same eight-lane code, compiled for AVX2 alone and for processors
// that also have AVX-512's 32 vector registers (and its broadcast operands):
// the same instructions on 256-bit lanes, with fewer values spilled.
[[gnu::target("avx2")]] int SkinRecordsAvx2(const std::uint8_t* data, const std::uint8_t* rec, int n,
                                            std::uint32_t bones[3], std::uint8_t* pos, std::uint8_t* nrm) {
    return SkinRecords8(data, rec, n, bones, pos, nrm);
}
[[gnu::target("avx2,avx512f,avx512vl")]] int SkinRecordsAvx512(const std::uint8_t* data, const std::uint8_t* rec, int n,
                                                               std::uint32_t bones[3], std::uint8_t* pos,
                                                               std::uint8_t* nrm) {
    return SkinRecords8(data, rec, n, bones, pos, nrm);
}

// One vertex on the unit's registers: in vf[in..in+2], bones at
// vi[b0..b0+2]; out normal in vf[nOut], position in vf[pOut]; its integers
// become the next vertex's bone addresses in vi[next..next+2].
void SkinVertex(vu::Unit& u, int in, int b0, int nOut, int pOut, int next) {
    const __m128 scale = _mm_set1_ps(1.0f / 4096.0f); // exact: a power of two
    const __m128 n = _mm_mul_ps(_mm_cvtepi32_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(u.vf[in + 1]))), scale);
    const __m128 w = _mm_mul_ps(_mm_cvtepi32_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(u.vf[in + 2]))), scale);
    __m128 position;
    __m128i normal;
    SkinMath(RecordPosition(u.vf[in]), n, w, BoneRows(u.data, u.vi[b0]), BoneRows(u.data, u.vi[b0 + 1]),
             BoneRows(u.data, u.vi[b0 + 2]), position, normal);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(u.vf[nOut]), normal);
    _mm_storeu_ps(u.vf[pOut], position);
    u.vi[next] = static_cast<std::uint16_t>(Bits(u.vf[in][3]));
    u.vi[next + 1] = static_cast<std::uint16_t>(Bits(u.vf[in + 1][3]));
    u.vi[next + 2] = static_cast<std::uint16_t>(Bits(u.vf[in + 2][3]));
}

const bool kAvx2 = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
const bool kAvx512 = (__builtin_cpu_init(), __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl"));

// The skin program over n records in a row: vertex i takes its bones from
// record i - 1, the first from `bones` (quadword addresses), which ends
// holding those the last record names; positions (12 bytes) and normals
// (3 bytes) back to back.
void SkinRecords(const std::uint8_t* data, const std::uint8_t* rec, int n, std::uint32_t bones[3], std::uint8_t* pos,
                 std::uint8_t* nrm) {
    int wide = 0;
    if (Skin::sEightLanes && kAvx512 && Skin::sWideRegisters) wide = SkinRecordsAvx512(data, rec, n, bones, pos, nrm);
    else if (Skin::sEightLanes && kAvx2) wide = SkinRecordsAvx2(data, rec, n, bones, pos, nrm);
    SkinRecordsSse(data, rec + 32 * wide, n - wide, bones, pos + 12 * wide, nrm + 3 * wide);
}

std::uint32_t RunSkin(vu::Unit& u, std::uint32_t entry) {
    if (entry == kSkinPing) SkinVertex(u, 1, 1, 18, 19, 4);
    else if (entry == kSkinPong) SkinVertex(u, 4, 4, 20, 21, 1);
    return entry; // SkinInit: bone A is read where it is used
}

void PlaceBlockInBusMemory() {
    static bool placed = false;
    if (placed) return;
    vu::RegisterProgram(kSignature, RunSkin);
    if (void* bus = dmaport::AllocBus(sizeof(Block))) {
        std::memcpy(bus, &gBlock, sizeof(Block));
        Skin_DMA_Start = static_cast<unsigned int*>(bus);
        Skin_DMA_End = Skin_DMA_Start + sizeof(Block) / sizeof(unsigned int);
    }
    placed = true;
}

// A vertex record into VU0 float registers: the position with its integer
// word, then the eight 16-bit values sign-extended, four per register.
void LoadVertex(vu::Unit& u, const std::uint8_t* rec, int reg) {
    std::memcpy(u.vf[reg], rec, 16);
    const __m128i h = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rec + 16));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(u.vf[reg + 1]), _mm_srai_epi32(_mm_unpacklo_epi16(h, h), 16));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(u.vf[reg + 2]), _mm_srai_epi32(_mm_unpackhi_epi16(h, h), 16));
}

// A vertex's results from VU0 registers into the scratchpad: the position's
// x, y, z, and the normal's three integers cut to their low bytes.
void StoreResult(const vu::Unit& u, int position, int normal, std::uint8_t* pos, std::uint8_t* nrm) {
    std::memcpy(pos, u.vf[position], 12);
    std::uint32_t q[3];
    std::memcpy(q, u.vf[normal], 12);
    nrm[0] = static_cast<std::uint8_t>(q[0]);
    nrm[1] = static_cast<std::uint8_t>(q[1]);
    nrm[2] = static_cast<std::uint8_t>(q[2]);
}

void StartChunk(std::uint32_t records, int count, std::uint32_t half) {
    using platform::hw::Write32;
    Write32(kD_PCR, 0x200);
    Write32(kD_STAT, 0x200);
    Write32(kD9_QWC, std::uint32_t(2 * count));
    Write32(kD9_MADR, records);
    Write32(kD9_SADR, half);
    Write32(kD9_CHCR, 0x101);
    ++Skin::sChunks;
}

bool WaitChunk() {
    for (int i = 0; i < kSpinLimit; ++i) {
        if (platform::hw::dmac::Cpcond0()) return true;
        platform::WaitPoint();
    }
    platform::ReportToUser(platform::LineKind::Error, "Skin: scratchpad transfer did not end\n");
    return false;
}

std::set<std::uint32_t>& Reported() {
    static auto* s = new std::set<std::uint32_t>;
    return *s;
}

void ReportOnce(const model* m, const char* what) {
    if (Reported().insert(m->Address()).second)
        platform::ReportToUser(platform::LineKind::RefusedData, "Skin: model at %X: %s\n", m->Address(), what);
}

// Every record's three bone addresses (the position's integer word, the
// 16-bit values at 22 and 30) are multiples of 4 below limit: records
// one at a time, the verdict gathered without a branch per record.
bool BoneAddressesFitScalar(const std::uint8_t* v, std::int32_t count, std::uint32_t limit) {
    std::uint32_t bad = 0;
    for (std::int32_t i = 0; i < count; ++i) {
        const std::uint8_t* r = v + 32 * i;
        std::uint32_t a0;
        std::uint16_t a1, a2;
        std::memcpy(&a0, r + 12, 4);
        std::memcpy(&a1, r + 22, 2);
        std::memcpy(&a2, r + 30, 2);
        bad |= (a0 | a1 | a2) & 3u;
        bad |= std::uint32_t(a0 >= limit) | std::uint32_t(a1 >= limit) | std::uint32_t(a2 >= limit);
    }
    return bad == 0;
}

// The same a record a register: its eight words masked to the three
// addresses (words 3, and the high halves of 5 and 7), the largest of each
// and their low bits gathered, then compared once.
[[gnu::target("avx2")]] bool BoneAddressesFitAvx2(const std::uint8_t* v, std::int32_t count, std::uint32_t limit) {
    const __m256i keep = _mm256_setr_epi32(0, 0, 0, -1, 0, int(0xFFFF0000u), 0, int(0xFFFF0000u));
    __m256i largest = _mm256_setzero_si256(), low = _mm256_setzero_si256();
    __m256i largest2 = largest, low2 = low; // two chains, two records a step
    std::int32_t i = 0;
    for (; i + 2 <= count; i += 2) {
        const __m256i a = _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(v + 32 * i)), keep);
        const __m256i b = _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(v + 32 * i + 32)), keep);
        largest = _mm256_max_epu32(largest, a);
        low = _mm256_or_si256(low, a);
        largest2 = _mm256_max_epu32(largest2, b);
        low2 = _mm256_or_si256(low2, b);
    }
    if (i < count) {
        const __m256i a = _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(v + 32 * i)), keep);
        largest = _mm256_max_epu32(largest, a);
        low = _mm256_or_si256(low, a);
    }
    largest = _mm256_max_epu32(largest, largest2);
    low = _mm256_or_si256(low, low2);
    alignas(32) std::uint32_t big[8], bits[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(big), largest);
    _mm256_store_si256(reinterpret_cast<__m256i*>(bits), low);
    const std::uint32_t misaligned = (bits[3] & 3u) | ((bits[5] | bits[7]) & (3u << 16));
    return misaligned == 0 && big[3] < limit && (big[5] >> 16) < limit && (big[7] >> 16) < limit;
}

bool BoneAddressesFit(const std::uint8_t* v, std::int32_t count, std::uint32_t limit) {
    if (count <= 0) return true;
    return Skin::sEightLanes && kAvx2 ? BoneAddressesFitAvx2(v, count, limit) : BoneAddressesFitScalar(v, count, limit);
}

// The batch's bone indices and vertex bone addresses are usable.
bool BatchValid(const model* m, std::int32_t bones, std::uint32_t indices, std::uint32_t records, std::int32_t count) {
    if (bones > Skin::kMaxBones) {
        ReportOnce(m, "a batch has more bones than VU0 holds; skipped");
        return false;
    }
    const std::uint8_t* idx = bones ? BusPointer(indices, 2u * std::uint32_t(bones)) : nullptr;
    const std::uint8_t* v = count ? BusPointer(records, 32u * std::uint32_t(count)) : nullptr;
    if ((bones && !idx) || (count && !v)) {
        ReportOnce(m, "a batch lies outside memory; skipped");
        return false;
    }
    for (std::int32_t i = 0; i < bones; ++i) {
        std::uint16_t b;
        std::memcpy(&b, idx + 2 * i, 2);
        if (b >= std::uint32_t(m->MatrixCount() > 0 ? m->MatrixCount() : 0)) {
            ReportOnce(m, "a batch names a bone past the matrix count; skipped");
            return false;
        }
    }
    if (!BoneAddressesFit(v, count, 4u * std::uint32_t(bones))) {
        ReportOnce(m, "a vertex names a bone outside its batch; batch skipped");
        return false;
    }
    return true;
}

} // namespace

unsigned int* Skin_DMA_Start = gBlock.words;
unsigned int* Skin_DMA_End = gBlock.words + sizeof(Block) / sizeof(unsigned int);

void Skin::Init() {
    if (!gVU0CodeMgr) return;
    PlaceBlockInBusMemory();
    fSkinMicrocodeID = gVU0CodeMgr->AssignIdForMicroCode(Skin_DMA_Start, Skin_DMA_End);
}

// ---- output cursor ----

namespace {
struct RunEntry {
    std::uint16_t position;
    std::int16_t normal;
    std::uint16_t count;
};
bool ReadRun(std::uint32_t address, RunEntry& e) {
    const std::uint8_t* p = BusPointer(address, 6);
    if (!p) return false;
    std::memcpy(&e.position, p, 2);
    std::memcpy(&e.normal, p + 2, 2);
    std::memcpy(&e.count, p + 4, 2);
    return true;
}
} // namespace

TSkinUpdater::TSkinUpdater(model* m) {
    std::int32_t runs = m->SkinRunCount() > 0 ? m->SkinRunCount() : 0;
    mEntry = m->SkinRunTable();
    mEnd = mEntry + 6u * std::uint32_t(runs);
    RunEntry e{};
    if (runs && ReadRun(mEntry, e)) {
        mPosition = (m->Address() + e.position) | platform::hw::kUncachedAccelView;
        mNormal = mPosition + std::uint32_t(std::int32_t(e.normal));
    } else {
        mEntry = mEnd;
    }
}

int TSkinUpdater::Next(int want, std::uint8_t*& positions, std::uint8_t*& normals) {
    if (want <= 0) return 0;
    for (;;) {
        if (mEntry >= mEnd) return 0;
        RunEntry e{};
        if (!ReadRun(mEntry, e)) return 0;
        const int k = std::min(want, int(e.count) - mWritten);
        if (k > 0) {
            positions = BusPointer(mPosition + 12u * std::uint32_t(mWritten), 12u * std::uint32_t(k));
            normals = BusPointer(mNormal + 3u * std::uint32_t(mWritten), 3u * std::uint32_t(k));
            return positions && normals ? k : 0;
        }
        mEntry += 6;
        mWritten = 0;
        if (mEntry >= mEnd || !ReadRun(mEntry, e)) return 0;
        mPosition += e.position;
        mNormal = mPosition + std::uint32_t(std::int32_t(e.normal));
    }
}

bool TSkinUpdater::Write(const std::uint8_t* positions, const std::uint8_t* normals, int count) {
    while (count > 0) {
        std::uint8_t *p, *n;
        const int k = Next(count, p, n);
        if (k == 0) return false;
        std::memcpy(p, positions, 12u * std::uint32_t(k));
        std::memcpy(n, normals, 3u * std::uint32_t(k));
        positions += 12 * k;
        normals += 3 * k;
        Written(k);
        count -= k;
    }
    return true;
}

bool TSkinUpdater::RunsInside(model* m) {
    const std::uint64_t lo = m->Address();
    const std::uint64_t hi = lo + m->CopySize();
    TSkinUpdater u(m);
    std::uint64_t pos = u.mPosition & ~platform::hw::kUncachedAccelView;
    for (std::uint32_t at = m->SkinRunTable(); at < u.mEnd; at += 6) {
        RunEntry e{};
        if (!ReadRun(at, e)) return false;
        if (at != m->SkinRunTable()) pos += e.position;
        std::int64_t nrm = std::int64_t(pos) + e.normal;
        if (pos < lo || pos + 12u * e.count > hi || nrm < std::int64_t(lo) || std::uint64_t(nrm) + 3u * e.count > hi)
            return false;
    }
    return true;
}

// ---- update ----

void Skin::Update(model* m, MathLib::Matrix* boneMatrices) {
    if (!m || !boneMatrices) return;
    const std::uint8_t* skin = BusPointer(m->SkinAddress(), 8);
    if (!skin) return;
    if (m->CopySize() == 0 || !TSkinUpdater::RunsInside(m)) {
        ReportOnce(m, "skin runs lie outside the model; not skinned");
        return;
    }
    if (gVU0CodeMgr && fSkinMicrocodeID >= 0) gVU0CodeMgr->SetMicroCode(fSkinMicrocodeID);
    TSkinUpdater out(m);
    vu::Unit& u = vu::GetUnit(0);
    std::int32_t batches;
    std::uint32_t batchTable;
    std::memcpy(&batches, skin, 4);
    std::memcpy(&batchTable, skin + 4, 4);
    if (batches < 0) batches = 0;
    const std::uint8_t* table = batches ? BusPointer(batchTable, 16u * std::uint32_t(batches)) : nullptr;
    if (batches && !table) {
        ReportOnce(m, "batch table outside memory; not skinned");
        return;
    }
    // With the skin set bound, its program runs straight from here over
    // whole spans of records; otherwise the unit is driven vertex by vertex.
    const bool direct = vu::Bound(0) == kSignature;
    platform::ee::ClaimScratchpad("Skin");
    std::uint8_t* spr = platform::ee::Scratchpad();
    bool more = true;
    for (std::int32_t b = 0; b < batches && more; ++b) {
        std::int32_t bones, count;
        std::uint32_t indices, records;
        std::memcpy(&bones, table + 16 * b, 4);
        std::memcpy(&indices, table + 16 * b + 4, 4);
        std::memcpy(&records, table + 16 * b + 8, 4);
        std::memcpy(&count, table + 16 * b + 12, 4);
        if (bones < 0) bones = 0;
        if (count < 0) count = 0;
        if (count == 0 || !BatchValid(m, bones, indices, records, count)) continue;

        std::uint32_t half = 0;
        int first = std::min(count, kChunk);
        StartChunk(records, first, half);
        // Bone matrices into VU0 data memory, four quadwords each from
        // quadword 0 (at most 64 bones: they fit without wrapping).
        const std::uint8_t* idx = BusPointer(indices, 2u * std::uint32_t(bones));
        for (std::int32_t i = 0; i < bones; ++i) {
            std::uint16_t bi;
            std::memcpy(&bi, idx + 2 * i, 2);
            std::memcpy(u.data + 64 * i, &boneMatrices[bi], 64);
        }
        // Seed the first vertex's bones from the batch's last record.
        const std::uint8_t* last = BusPointer(records + 32u * std::uint32_t(count - 1), 32);
        std::int32_t w;
        std::memcpy(&w, last + 12, 4);
        u.vi[1] = static_cast<std::uint16_t>(w);
        std::memcpy(&u.vi[2], last + 22, 2);
        std::memcpy(&u.vi[3], last + 30, 2);
        std::uint32_t carry[3] = {u.vi[1], u.vi[2], u.vi[3]};

        for (int done = 0; done < count && more;) {
            int n = std::min(count - done, kChunk);
            if (!WaitChunk()) {
                more = false;
                break;
            }
            const std::uint32_t cur = half;
            if (done + n < count) {
                half ^= 0x2000;
                StartChunk(records + 32u * std::uint32_t(done + n), std::min(count - done - n, kChunk), half);
            }
            if (direct) RunSkin(u, kSkinInit);
            else vu::Call(0, kSkinInit);
            const std::uint8_t* rec = spr + cur;
            if (direct) {
                // The bound program over the whole chunk, its results
                // straight into the runs.
                for (int left = n; left > 0;) {
                    std::uint8_t *pos, *nrm;
                    const int k = out.Next(left, pos, nrm);
                    if (k == 0) {
                        ReportOnce(m, "more skinned vertices than the run table holds; the rest are dropped");
                        more = false;
                        break;
                    }
                    SkinRecords(u.data, rec, k, carry, pos, nrm);
                    out.Written(k);
                    rec += 32 * k;
                    left -= k;
                }
                for (int r = 0; r < 3; ++r) u.vi[1 + r] = std::uint16_t(carry[r]);
                done += n;
                continue;
            }
            std::uint8_t* pos = spr + cur + kPositions;
            std::uint8_t* nrm = spr + cur + kNormals;
            int i = 0;
            for (; i + 1 < n; i += 2) {
                LoadVertex(u, rec + 32 * i, 1);
                vu::Call(0, kSkinPing);
                LoadVertex(u, rec + 32 * (i + 1), 4);
                vu::Call(0, kSkinPong);
                StoreResult(u, 19, 18, pos + 12 * i, nrm + 3 * i);
                StoreResult(u, 21, 20, pos + 12 * (i + 1), nrm + 3 * (i + 1));
            }
            if (i < n) { // an odd count ends on a SkinPing
                LoadVertex(u, rec + 32 * i, 1);
                vu::Call(0, kSkinPing);
                StoreResult(u, 19, 18, pos + 12 * i, nrm + 3 * i);
            }
            if (!out.Write(pos, nrm, n)) {
                ReportOnce(m, "more skinned vertices than the run table holds; the rest are dropped");
                more = false;
            }
            done += n;
        }
        if (!more) platform::hw::dmac::RunQueued();
    }
    platform::ee::ReleaseScratchpad("Skin");
}
