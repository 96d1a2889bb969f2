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

#include <emmintrin.h>

#include "backend/VUCodeMgr.h"
#include "backend/dmaport.h"
#include "backend/models.h"
#include "platform/ee/Scratchpad.h"
#include "platform/host/Frame.h"
#include "platform/hw/Bus.h"
#include "platform/hw/Dmac.h"
#include "platform/hw/Regs.h"
#include "platform/hw/Vu.h"

using platform::hw::BusPointer;
namespace vu = platform::hw::vu;

int Skin::fSkinMicrocodeID = -1;
int Skin::sChunks = 0;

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

// One vertex: in vf[in..in+2], bones at vi[b0..b0+2]; out normal in
// vf[nOut], position in vf[pOut]; its integers become the next vertex's
// bone addresses in vi[next..next+2]. The unit's four-lane operations map
// onto SSE lane for lane: each bone's row products are summed in row order,
// the weighted sum starts from zero, and no multiply is fused with an add.
void SkinVertex(vu::Unit& u, int in, int b0, int nOut, int pOut, int next) {
    const __m128 scale = _mm_set1_ps(1.0f / 4096.0f); // exact: a power of two
    __m128 p = _mm_loadu_ps(u.vf[in]);
    const __m128 one = _mm_set_ss(1.0f);
    // (x, y, z, 1): the fourth lane comes from `one`.
    p = _mm_shuffle_ps(p, _mm_shuffle_ps(p, one, _MM_SHUFFLE(0, 0, 2, 2)), _MM_SHUFFLE(2, 0, 1, 0));
    const __m128 n = _mm_mul_ps(_mm_cvtepi32_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(u.vf[in + 1]))), scale);
    const __m128 w = _mm_mul_ps(_mm_cvtepi32_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(u.vf[in + 2]))), scale);
    const __m128 px = _mm_shuffle_ps(p, p, _MM_SHUFFLE(0, 0, 0, 0));
    const __m128 py = _mm_shuffle_ps(p, p, _MM_SHUFFLE(1, 1, 1, 1));
    const __m128 pz = _mm_shuffle_ps(p, p, _MM_SHUFFLE(2, 2, 2, 2));
    const __m128 pw = _mm_shuffle_ps(p, p, _MM_SHUFFLE(3, 3, 3, 3));
    // One bone's transform of (x, y, z, 1), its rows read from data memory.
    auto transform = [&](std::uint32_t at) {
        __m128 t = _mm_add_ps(_mm_mul_ps(px, _mm_loadu_ps(reinterpret_cast<const float*>(u.Qword(at)))),
                              _mm_mul_ps(py, _mm_loadu_ps(reinterpret_cast<const float*>(u.Qword(at + 1)))));
        t = _mm_add_ps(t, _mm_mul_ps(pz, _mm_loadu_ps(reinterpret_cast<const float*>(u.Qword(at + 2)))));
        return _mm_add_ps(t, _mm_mul_ps(pw, _mm_loadu_ps(reinterpret_cast<const float*>(u.Qword(at + 3)))));
    };
    const std::uint32_t boneA = u.vi[b0], boneB = u.vi[b0 + 1], boneC = u.vi[b0 + 2];
    const __m128 ta = transform(boneA), tb = transform(boneB), tc = transform(boneC);
    __m128 pos = _mm_add_ps(_mm_setzero_ps(), _mm_mul_ps(_mm_shuffle_ps(w, w, _MM_SHUFFLE(0, 0, 0, 0)), ta));
    pos = _mm_add_ps(pos, _mm_mul_ps(_mm_shuffle_ps(w, w, _MM_SHUFFLE(1, 1, 1, 1)), tb));
    pos = _mm_add_ps(pos, _mm_mul_ps(_mm_shuffle_ps(w, w, _MM_SHUFFLE(2, 2, 2, 2)), tc));
    // The normal by bone A's rotation.
    const __m128 a0 = _mm_loadu_ps(reinterpret_cast<const float*>(u.Qword(boneA)));
    const __m128 a1 = _mm_loadu_ps(reinterpret_cast<const float*>(u.Qword(boneA + 1)));
    const __m128 a2 = _mm_loadu_ps(reinterpret_cast<const float*>(u.Qword(boneA + 2)));
    __m128 t = _mm_add_ps(_mm_mul_ps(_mm_shuffle_ps(n, n, _MM_SHUFFLE(0, 0, 0, 0)), a0),
                          _mm_mul_ps(_mm_shuffle_ps(n, n, _MM_SHUFFLE(1, 1, 1, 1)), a1));
    t = _mm_add_ps(t, _mm_mul_ps(_mm_shuffle_ps(n, n, _MM_SHUFFLE(2, 2, 2, 2)), a2));
    // Truncated to integers (out of range: 0x80000000, as the scalar
    // conversion gives), the fourth lane 0.
    __m128i packed = _mm_cvttps_epi32(_mm_mul_ps(t, _mm_set1_ps(16.0f)));
    packed = _mm_and_si128(packed, _mm_set_epi32(0, -1, -1, -1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(u.vf[nOut]), packed);
    // Position with w = 1.
    pos = _mm_shuffle_ps(pos, _mm_shuffle_ps(pos, one, _MM_SHUFFLE(0, 0, 2, 2)), _MM_SHUFFLE(2, 0, 1, 0));
    _mm_storeu_ps(u.vf[pOut], pos);
    u.vi[next] = static_cast<std::uint16_t>(Bits(u.vf[in][3]));
    u.vi[next + 1] = static_cast<std::uint16_t>(Bits(u.vf[in + 1][3]));
    u.vi[next + 2] = static_cast<std::uint16_t>(Bits(u.vf[in + 2][3]));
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
    std::printf("Skin: scratchpad transfer did not end\n");
    return false;
}

std::set<std::uint32_t>& Reported() {
    static auto* s = new std::set<std::uint32_t>;
    return *s;
}

void ReportOnce(const model* m, const char* what) {
    if (Reported().insert(m->Address()).second) std::printf("Skin: model at %X: %s\n", m->Address(), what);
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
    const std::uint32_t limit = 4u * std::uint32_t(bones);
    // Checked without a branch per vertex; the verdict is the same.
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
    if (bad) {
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

bool TSkinUpdater::Write(const std::uint8_t* positions, const std::uint8_t* normals, int count) {
    while (count > 0) {
        if (mEntry >= mEnd) return false;
        RunEntry e{};
        if (!ReadRun(mEntry, e)) return false;
        int k = std::min(count, int(e.count) - mWritten);
        if (k > 0) {
            std::uint8_t* p = BusPointer(mPosition + 12u * std::uint32_t(mWritten), 12u * std::uint32_t(k));
            std::uint8_t* n = BusPointer(mNormal + 3u * std::uint32_t(mWritten), 3u * std::uint32_t(k));
            if (!p || !n) return false;
            std::memcpy(p, positions, 12u * std::uint32_t(k));
            std::memcpy(n, normals, 3u * std::uint32_t(k));
            positions += 12 * k;
            normals += 3 * k;
            mWritten += k;
            count -= k;
        }
        if (count > 0) {
            mEntry += 6;
            mWritten = 0;
            if (mEntry >= mEnd || !ReadRun(mEntry, e)) return false;
            mPosition += e.position;
            mNormal = mPosition + std::uint32_t(std::int32_t(e.normal));
        }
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
    // With the skin set bound, its entries run straight from here: the
    // per-vertex calls skip the unit's program dispatch, nothing else.
    const bool direct = vu::Bound(0) == kSignature;
    auto call = [&u, direct](std::uint32_t entry) {
        if (direct) RunSkin(u, entry);
        else vu::Call(0, entry);
    };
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
        // Bone matrices into VU0 data memory, four quadwords each.
        u.vi[1] = 0;
        const std::uint8_t* idx = BusPointer(indices, 2u * std::uint32_t(bones));
        for (std::int32_t i = 0; i < bones; ++i) {
            std::uint16_t bi;
            std::memcpy(&bi, idx + 2 * i, 2);
            for (int r = 0; r < 4; ++r) u.StoreQ(u.vi[1]++, &boneMatrices[bi].row[r]);
        }
        // Seed the first vertex's bones from the batch's last record.
        const std::uint8_t* last = BusPointer(records + 32u * std::uint32_t(count - 1), 32);
        std::int32_t w;
        std::memcpy(&w, last + 12, 4);
        u.vi[1] = static_cast<std::uint16_t>(w);
        std::memcpy(&u.vi[2], last + 22, 2);
        std::memcpy(&u.vi[3], last + 30, 2);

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
            vu::Call(0, kSkinInit);
            std::uint8_t* pos = spr + cur + kPositions;
            std::uint8_t* nrm = spr + cur + kNormals;
            const std::uint8_t* rec = spr + cur;
            int i = 0;
            for (; i + 1 < n; i += 2) {
                LoadVertex(u, rec + 32 * i, 1);
                call(kSkinPing);
                LoadVertex(u, rec + 32 * (i + 1), 4);
                call(kSkinPong);
                StoreResult(u, 19, 18, pos + 12 * i, nrm + 3 * i);
                StoreResult(u, 21, 20, pos + 12 * (i + 1), nrm + 3 * (i + 1));
            }
            if (i < n) { // an odd count ends on a SkinPing
                LoadVertex(u, rec + 32 * i, 1);
                call(kSkinPing);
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
