// Skinning: chunking by DMA channel 9, the skin program against a scalar
// reference, the output runs and the refused batches.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "backend/Skin.h"
#include "backend/VUCodeMgr.h"
#include "backend/models.h"
#include "platform/hw/Bus.h"

namespace {

std::uint32_t Addr(const void* p) { return platform::hw::BusAddress(p); }

template <class T> void Put(std::uint8_t* p, T v) { std::memcpy(p, &v, sizeof v); }

// A skinned model: the record, one batch over two bones, the runs writing
// positions and normals into the model block after the record.
struct SkinnedModel {
    static constexpr std::uint32_t kOut = 256;
    // group: how many vertices in a row share their bones.
    SkinnedModel(int vertices, std::vector<std::uint16_t> runCounts, int bones = 2, int boneIndex1 = 1, int group = 1)
        : n(vertices), group(group) {
        block = static_cast<std::uint8_t*>(platform::hw::BusAlloc(kOut + 16u * std::uint32_t(n) + 64, 64));
        std::memset(block, 0, kOut + 16u * std::uint32_t(n) + 64);
        side = static_cast<std::uint8_t*>(platform::hw::BusAlloc(256 + 32u * std::uint32_t(n + 1), 16));
        std::memset(side, 0, 256 + 32u * std::uint32_t(n + 1));
        m = model::At(Addr(block));
        m->SetCopySize(kOut + 15u * std::uint32_t(n));
        m->SetMatrixCount(2);
        // Skin header, batch record, bone indices, run table, vertices.
        std::uint8_t* skin = side;
        std::uint8_t* batch = side + 16;
        std::uint8_t* idx = side + 32;
        std::uint8_t* runs = side + 48;
        std::uint8_t* verts = side + 256;
        Put<std::int32_t>(skin, 1);
        Put<std::uint32_t>(skin + 4, Addr(batch));
        Put<std::int32_t>(batch, bones);
        Put<std::uint32_t>(batch + 4, Addr(idx));
        Put<std::uint32_t>(batch + 8, Addr(verts));
        Put<std::int32_t>(batch + 12, n);
        Put<std::uint16_t>(idx, 0);
        Put<std::uint16_t>(idx + 2, std::uint16_t(boneIndex1));
        // Runs: positions back to back from kOut, normals after all positions.
        std::uint32_t pos = kOut, prev = 0;
        for (std::size_t r = 0; r < runCounts.size(); ++r) {
            std::uint8_t* e = runs + 6 * r;
            Put<std::uint16_t>(e, std::uint16_t(r == 0 ? pos : pos - prev));
            std::uint32_t nrm = kOut + 12u * std::uint32_t(n) + 3u * (pos - kOut) / 12u;
            Put<std::int16_t>(e + 2, std::int16_t(nrm - pos));
            Put<std::uint16_t>(e + 4, runCounts[r]);
            prev = pos;
            pos += 12u * runCounts[r];
        }
        m->SetSkin(Addr(skin));
        m->SetSkinRuns(std::int32_t(runCounts.size()), Addr(runs));
        for (int i = 0; i < n; ++i) {
            std::uint8_t* v = verts + 32 * i;
            float p[3] = {float(i % 7), 0.5f * float(i % 5), -float(i % 3)};
            std::memcpy(v, p, 12);
            int nb = (i + 1) % n; // the bones of the next vertex
            Put<std::int32_t>(v + 12, BoneA(nb));
            std::int16_t h[8] = {std::int16_t(4096), std::int16_t(-2048), std::int16_t(1024), std::int16_t(BoneB(nb)),
                                 std::int16_t(2048), std::int16_t(1024), std::int16_t(1024), std::int16_t(BoneC(nb))};
            std::memcpy(v + 16, h, 16);
        }
        matrices[0] = MathLib::Matrix::_identity;
        matrices[0].row[3] = MathLib::Vec4f{1, 2, 3, 1};
        matrices[1] = MathLib::Matrix(MathLib::Vec4f{0, 1, 0, 0}, MathLib::Vec4f{-1, 0, 0, 0},
                                      MathLib::Vec4f{0, 0, 1, 0}, MathLib::Vec4f{-4, 0, 5, 1});
    }
    ~SkinnedModel() {
        platform::hw::BusFree(block);
        platform::hw::BusFree(side);
    }
    int BoneA(int i) const { return 4 * (i / group % 2); }
    int BoneB(int i) const { return 4 * ((i / group + 1) % 2); }
    static int BoneC(int) { return 0; }

    // The scalar reference of vertex i.
    void Reference(int i, float pos[3], std::int8_t nrm[3]) const {
        float p[4] = {float(i % 7), 0.5f * float(i % 5), -float(i % 3), 1};
        const MathLib::Matrix* b[3] = {&matrices[BoneA(i) / 4], &matrices[BoneB(i) / 4], &matrices[BoneC(i) / 4]};
        float w[3] = {0.5f, 0.25f, 0.25f};
        float nn[3] = {1.0f, -0.5f, 0.25f};
        for (int c = 0; c < 3; ++c) {
            pos[c] = 0;
            for (int k = 0; k < 3; ++k) {
                const float* r = &b[k]->row[0].x;
                pos[c] += w[k] * (p[0] * r[c] + p[1] * r[4 + c] + p[2] * r[8 + c] + p[3] * r[12 + c]);
            }
            const float* a = &b[0]->row[0].x;
            nrm[c] = std::int8_t(std::int32_t((nn[0] * a[c] + nn[1] * a[4 + c] + nn[2] * a[8 + c]) * 16.0f));
        }
    }
    const std::uint8_t* Positions() const { return block + kOut; }
    const std::uint8_t* Normals() const { return block + kOut + 12 * n; }

    int n;
    int group;
    std::uint8_t* block;
    std::uint8_t* side;
    model* m;
    MathLib::Matrix matrices[2];
};

// A VU0 manager with the skin program registered, restored afterwards.
struct SkinProgram {
    SkinProgram() : saved(gVU0CodeMgr), savedId(Skin::fSkinMicrocodeID) {
        gVU0CodeMgr = &vu0;
        Skin::Init();
    }
    ~SkinProgram() {
        gVU0CodeMgr = saved;
        Skin::fSkinMicrocodeID = savedId;
    }
    VUCodeMgr vu0{0};
    VUCodeMgr* saved;
    int savedId;
};

} // namespace

TEST(Skin, MatchesScalarReferenceAcrossChunksAndRuns) {
    SkinProgram program;
    struct Case {
        const char* what;
        int vertices;
        std::vector<std::uint16_t> runs;
        int chunks;
    };
    const Case cases[] = {
        {"one chunk", 5, {5}, 1},
        {"169 vertices: 168 + 1", 169, {169}, 2},
        {"short runs continue at the next run", 169, {100, 50, 19}, 2},
        {"no vertices", 0, {0}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SkinnedModel s(c.vertices, c.runs);
        int before = Skin::sChunks;
        Skin::Update(s.m, s.matrices);
        EXPECT_EQ(c.chunks, Skin::sChunks - before);
        for (int i = 0; i < c.vertices; ++i) {
            float pos[3];
            std::int8_t nrm[3];
            s.Reference(i, pos, nrm);
            float got[3];
            std::memcpy(got, s.Positions() + 12 * i, 12);
            for (int k = 0; k < 3; ++k) {
                EXPECT_NEAR(pos[k], got[k], 1e-5) << i;
                EXPECT_EQ(nrm[k], std::int8_t(s.Normals()[3 * i + k])) << i;
            }
        }
    }
}

TEST(Skin, RefusedBatchesAndRunsWriteNothing) {
    SkinProgram program;
    const bool savedLanes = Skin::sEightLanes;
    struct Case {
        const char* what;
        int bones;
        int boneIndex1;
        std::vector<std::uint16_t> runs;
        bool noMatrices;
        bool runOutside;
        int pokeAt = 0; // a byte offset in vertex 3's record (0: none)
        std::uint32_t poke = 0;
    };
    const Case cases[] = {
        {"more than 64 bones", 65, 1, {6}, false, false},
        {"bone index past the matrix count", 2, 2, {6}, false, false},
        {"vertex bone address past its batch", 1, 1, {6}, false, false},
        {"no bone matrices", 2, 1, {6}, true, false},
        {"run outside the copy", 2, 1, {6}, false, true},
        {"bone A word past its batch in its high half", 2, 1, {6}, false, false, 12, 0x10000u},
        {"bone B address past its batch", 2, 1, {6}, false, false, 22, 8},
        {"bone C address not a multiple of 4", 2, 1, {6}, false, false, 30, 2},
    };
    for (bool eight : {true, false}) {
        Skin::sEightLanes = eight;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (eight ? ", eight lanes" : ", four lanes"));
            SkinnedModel s(6, c.runs, c.bones, c.boneIndex1);
            if (c.runOutside) s.m->SetCopySize(SkinnedModel::kOut + 8);
            std::uint8_t* rec = s.side + 256 + 32 * 3;
            if (c.pokeAt == 12) Put<std::uint32_t>(rec + 12, c.poke);
            else if (c.pokeAt) Put<std::uint16_t>(rec + c.pokeAt, std::uint16_t(c.poke));
            Skin::Update(s.m, c.noMatrices ? nullptr : s.matrices);
            for (int i = 0; i < 6 * 15; ++i) EXPECT_EQ(0, s.Positions()[i]) << i;
        }
    }
    Skin::sEightLanes = savedLanes;
}

TEST(Skin, ExtraVerticesStopAtTheRunTableEnd) {
    SkinProgram program;
    SkinnedModel s(10, {4});
    std::uint8_t guard[12];
    std::memcpy(guard, s.Positions() + 48, 12);
    Skin::Update(s.m, s.matrices);
    float pos[3];
    std::int8_t nrm[3];
    s.Reference(3, pos, nrm);
    float got[3];
    std::memcpy(got, s.Positions() + 36, 12);
    EXPECT_NEAR(pos[0], got[0], 1e-5);
    EXPECT_EQ(0, std::memcmp(guard, s.Positions() + 48, 12)); // nothing past the run
}

// The skin program's results bit for bit against the reference's operation
// order (products summed row by row, weighted sums from zero, the normal
// truncated after scaling by 16), with bone matrices whose products round:
// seeded fractions of both signs, a bone that flips the normal past the
// packed range, and positions that meet at negative zero; in the eight-lane
// and four-lane forms, with bones changing from vertex to vertex and shared
// by runs of vertices, and runs that end inside a group of eight.
TEST(Skin, ProgramMatchesReferenceBitForBit) {
    SkinProgram program;
    const bool savedLanes = Skin::sEightLanes, savedRegisters = Skin::sWideRegisters;
    std::uint32_t seed = 977;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return float(std::int32_t(seed >> 8) - (1 << 23)) / float(1 << 21); // about -4 .. 4
    };
    struct Case {
        const char* what;
        int group;
    };
    const Case cases[] = {{"seeded fractions", 1}, {"large normal rotation", 1}, {"zero translation", 1},
                          {"bones shared by sixteen vertices", 16}};
    // The forms the processor has: eight lanes with AVX-512's registers,
    // eight lanes in AVX2 alone, four lanes.
    const char* forms[] = {"eight lanes, wide registers", "eight lanes", "four lanes"};
    for (int form = 0; form < 3; ++form) {
        Skin::sEightLanes = form < 2;
        Skin::sWideRegisters = form == 0;
        for (int c = 0; c < 4; ++c) {
            SCOPED_TRACE(std::string(cases[c].what) + ", " + forms[form]);
            SkinnedModel s(169, {100, 69}, 2, 1, cases[c].group);
            for (MathLib::Matrix& m : s.matrices)
                for (MathLib::Vec4f& r : m.row) r = MathLib::Vec4f{next(), next(), next(), next()};
            if (c == 1) s.matrices[0].row[0] = MathLib::Vec4f{-40.0f, 37.5f, 20.25f, 0};
            if (c == 2)
                for (MathLib::Matrix& m : s.matrices) m.row[3] = MathLib::Vec4f{-0.0f, -0.0f, -0.0f, 1};
            Skin::Update(s.m, s.matrices);
            for (int i = 0; i < s.n; ++i) {
                float pos[3];
                std::int8_t nrm[3];
                s.Reference(i, pos, nrm);
                EXPECT_EQ(0, std::memcmp(pos, s.Positions() + 12 * i, 12)) << i;
                EXPECT_EQ(0, std::memcmp(nrm, s.Normals() + 3 * i, 3)) << i;
            }
        }
    }
    Skin::sEightLanes = savedLanes;
    Skin::sWideRegisters = savedRegisters;
}
