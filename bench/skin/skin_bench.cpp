// Skinning a mesh by its bones: Skin::Update (the skin program on VU0 over
// the vertex records staged in the scratchpad by DMA, a chunk's records in
// one call, results written through the run table into the mesh packet)
// against osgAnimation's RigTransformSoftware updating a RigGeometry, as
// its update callback does each frame (vertex groups built before timing):
// 2,000 and 20,000 vertices, three weighted bones each out of 32, the same
// bone matrices (osgAnimation's bones placed in skeleton space with
// identity bind matrices). Per vertex, ours transforms (x, y, z, 1) by
// each of its three bones, sums the three by weight and turns the normal
// by the first bone, packed to three bytes; the peer blends one matrix per
// group of vertices with the same bones and weights (in double precision),
// then transforms each vertex's position by it (with the divide by w) and
// its normal by its 3 x 3 part. Positions are compared (at most 1e-3
// apart) before timing. Reported: ours / peer processor time per update.
#include <benchmark/benchmark.h>

#include <osgAnimation/Bone>
#include <osgAnimation/RigGeometry>
#include <osgAnimation/RigTransformSoftware>
#include <osgAnimation/Skeleton>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include <emmintrin.h>

#include "backend/Skin.h"
#include "backend/VUCodeMgr.h"
#include "backend/memorymanager.h"
#include "backend/models.h"
#include "backend/qibformat.h"
#include "backend/qibobjects.h"
#include "platform/hw/Bus.h"
#include "tools/lib/QibWriterSkin.h"

namespace {

constexpr int kBones = 32;

double ThreadNanos() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e9 + double(t.tv_nsec);
}

// The mesh: n vertices (whole triangles: 1,998 of 2,000) on a seeded cloud,
// each moved by three bones with weights 0.5, 0.3 and 0.2; the bones a flat
// list under bone 0.
tools::SkinnedModelContent Mesh(int n) {
    n = n / 3 * 3;
    tools::SkinnedModelContent c;
    for (int i = 0; i < kBones; ++i) {
        tools::SkinnedBone b;
        b.name = "B" + std::to_string(i);
        b.parent = i == 0 ? -1 : 0;
        b.local = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        c.bones.push_back(b);
    }
    std::uint32_t s = 12345;
    auto next = [&s] {
        s = s * 1664525u + 1013904223u;
        return float(s >> 8) / float(1u << 24);
    };
    for (int i = 0; i < n; ++i) {
        tools::SkinnedVertex v;
        v.v.x = 100 * next() - 50;
        v.v.y = 100 * next() - 50;
        v.v.z = 100 * next() - 50;
        v.v.nx = 0, v.v.ny = 1, v.v.nz = 0;
        const int a = i / 72 % kBones; // a batch's bones stay few
        v.bones = {a, (a + 1) % kBones, (a + 2) % kBones};
        v.weights = {0.5f, 0.3f, 0.2f};
        c.triangles.push_back(v);
    }
    return c;
}

// Each bone turned by its own angle about y and moved.
std::vector<MathLib::Matrix> BoneMatrices() {
    std::vector<MathLib::Matrix> m(kBones, MathLib::Matrix::_identity);
    for (int i = 0; i < kBones; ++i) {
        const float a = 0.1f * float(i), c = std::cos(a), s = std::sin(a);
        m[std::size_t(i)].row[0] = MathLib::Vec4f{c, 0, -s, 0};
        m[std::size_t(i)].row[2] = MathLib::Vec4f{s, 0, c, 0};
        m[std::size_t(i)].row[3] = MathLib::Vec4f{float(i), 2.0f * float(i % 5), -float(i % 3), 1};
    }
    return m;
}

struct Ours {
    explicit Ours(int n) : arena(16u << 20) {
        gVU0CodeMgr = &vu0;
        Skin::Init();
        tools::QibWriter w;
        tools::AddSkinnedModel(w, "mesh.amf", Mesh(n));
        const tools::Bytes file = w.Finish();
        layer.mLayer = 5;
        QibLoadPackage("bench.qib", file.data(), file.size(), arena, layer);
        record = model::At(QibFindInCatalogs(layer.mModels, "mesh.amf"));
        const auto m = BoneMatrices();
        matrices = static_cast<MathLib::Matrix*>(platform::hw::BusAlloc(m.size() * sizeof(MathLib::Matrix), 64));
        std::copy(m.begin(), m.end(), matrices);
    }
    ~Ours() {
        platform::hw::BusFree(matrices);
        if (layer.mHeap) layer.mHeap->Destroy();
        QibReleaseLayer(layer.mLayer, nullptr);
        gVU0CodeMgr = nullptr;
    }
    void Update() { Skin::Update(record, matrices); }
    // The positions the skin wrote, packet batch by batch.
    std::vector<float> Positions() const {
        std::vector<float> out;
        const meshrecord* mesh = record->Mesh(0);
        for (std::uint32_t at = mesh->Packet();;) {
            const std::uint8_t* tag = platform::hw::BusPointer(at, 16);
            std::uint32_t t;
            std::memcpy(&t, tag, 4);
            if ((t >> 28) == 6) break;
            const std::uint32_t qwc = t & 0xFFFF;
            const std::uint8_t* p = platform::hw::BusPointer(at + 16, 16 * qwc);
            for (std::uint32_t i = 0; i + 4 <= 16 * qwc; i += 4) {
                std::uint32_t code;
                std::memcpy(&code, p + i, 4);
                if ((code >> 24) != 0x68) continue;
                const std::uint32_t num = (code >> 16) & 0xFF;
                for (std::uint32_t k = 0; k < 3 * num; ++k) {
                    float f;
                    std::memcpy(&f, p + i + 4 + 4 * k, 4);
                    out.push_back(f);
                }
                break;
            }
            at += 16 + 16 * qwc;
        }
        return out;
    }
    VUCodeMgr vu0{0};
    CMemoryManager arena;
    QibLayerRecords layer;
    model* record = nullptr;
    MathLib::Matrix* matrices = nullptr;
};

struct Peer {
    explicit Peer(int count) {
        const tools::SkinnedModelContent c = Mesh(count);
        const int n = int(c.triangles.size());
        const auto m = BoneMatrices();
        skeleton = new osgAnimation::Skeleton;
        for (int i = 0; i < kBones; ++i) {
            osg::ref_ptr<osgAnimation::Bone> b = new osgAnimation::Bone(c.bones[std::size_t(i)].name);
            b->setMatrixInSkeletonSpace(osg::Matrix(&m[std::size_t(i)].row[0].x));
            b->setInvBindMatrixInSkeletonSpace(osg::Matrix::identity());
            skeleton->addChild(b);
        }
        auto* vertices = new osg::Vec3Array;
        auto* normals = new osg::Vec3Array;
        auto* map = new osgAnimation::VertexInfluenceMap;
        for (int i = 0; i < n; ++i) {
            const tools::SkinnedVertex& v = c.triangles[std::size_t(i)];
            vertices->push_back(osg::Vec3(v.v.x, v.v.y, v.v.z));
            normals->push_back(osg::Vec3(v.v.nx, v.v.ny, v.v.nz));
            for (int k = 0; k < 3; ++k) {
                osgAnimation::VertexInfluence& inf = (*map)[c.bones[std::size_t(v.bones[std::size_t(k)])].name];
                inf.setName(c.bones[std::size_t(v.bones[std::size_t(k)])].name);
                // The weight as the vertex record holds it (x 4096 in 16 bits).
                const float weight = std::round(v.weights[std::size_t(k)] * 4096.0f) / 4096.0f;
                inf.push_back(osgAnimation::VertexIndexWeight(unsigned(i), weight));
            }
        }
        osg::ref_ptr<osg::Geometry> source = new osg::Geometry;
        source->setVertexArray(vertices);
        source->setNormalArray(normals, osg::Array::BIND_PER_VERTEX);
        source->addPrimitiveSet(new osg::DrawArrays(GL_TRIANGLES, 0, n));
        rig = new osgAnimation::RigGeometry;
        rig->setSourceGeometry(source.get());
        rig->copyFrom(*source);
        rig->setInfluenceMap(map);
        rig->setSkeleton(skeleton.get());
        rig->setRigTransformImplementation(new osgAnimation::RigTransformSoftware);
        // What the rig's update callback does on its first update in a scene
        // graph; here the skeleton is given and its space is the mesh's.
        rig->getRigTransformImplementation()->prepareData(*rig);
        rig->setNeedToComputeMatrix(false);
    }
    void Update() { rig->update(); }
    std::vector<float> Positions() const {
        std::vector<float> out;
        const auto* v = dynamic_cast<const osg::Vec3Array*>(rig->getVertexArray());
        if (!v) return out;
        for (const osg::Vec3& p : *v)
            for (int k = 0; k < 3; ++k) out.push_back(p[k]);
        return out;
    }
    osg::ref_ptr<osgAnimation::Skeleton> skeleton;
    osg::ref_ptr<osgAnimation::RigGeometry> rig;
};

// The skin program's arithmetic alone, with nothing of the VU0 stand-in,
// the scratchpad or the run table: per vertex the three bone transforms of
// (x, y, z, 1) summed by weight and the normal by bone A, in the program's
// operation order, from the same vertex records and bone matrices. Its time
// is the floor of the three-transform method (osgAnimation blends one matrix
// per group of vertices with the same bones and weights, then transforms
// once); its positions are checked equal to ours bit for bit.
struct Arithmetic {
    struct Batch {
        std::vector<MathLib::Matrix> bones; // in the batch's order, as VU0 holds them
        const std::uint8_t* records = nullptr;
        int count = 0;
    };
    Arithmetic(model* m, const MathLib::Matrix* matrices) {
        const std::uint8_t* skin = platform::hw::BusPointer(m->SkinAddress(), 8);
        std::int32_t batches = 0;
        std::uint32_t table = 0;
        std::memcpy(&batches, skin, 4);
        std::memcpy(&table, skin + 4, 4);
        for (std::int32_t b = 0; b < batches; ++b) {
            const std::uint8_t* rec = platform::hw::BusPointer(table + 16u * std::uint32_t(b), 16);
            std::int32_t bones = 0, count = 0;
            std::uint32_t indices = 0, records = 0;
            std::memcpy(&bones, rec, 4);
            std::memcpy(&indices, rec + 4, 4);
            std::memcpy(&records, rec + 8, 4);
            std::memcpy(&count, rec + 12, 4);
            Batch batch;
            const std::uint8_t* idx = platform::hw::BusPointer(indices, 2u * std::uint32_t(bones));
            for (std::int32_t i = 0; i < bones; ++i) {
                std::uint16_t k;
                std::memcpy(&k, idx + 2 * i, 2);
                batch.bones.push_back(matrices[k]);
            }
            batch.records = platform::hw::BusPointer(records, 32u * std::uint32_t(count));
            batch.count = count;
            list.push_back(std::move(batch));
            vertices += count;
        }
        positions.assign(std::size_t(vertices) * 3, 0.0f);
        normals.assign(std::size_t(vertices) * 3, 0);
    }
    void Update() {
        float* pos = positions.data();
        std::int8_t* nrm = normals.data();
        const __m128 scale = _mm_set1_ps(1.0f / 4096.0f);
        for (const Batch& b : list) {
            const MathLib::Matrix* bones = b.bones.data();
            // The first vertex's bones are named by the last record.
            const std::uint8_t* prev = b.records + 32 * (b.count - 1);
            for (int i = 0; i < b.count; ++i) {
                const std::uint8_t* r = b.records + 32 * i;
                std::int32_t a;
                std::uint16_t bb, bc;
                std::memcpy(&a, prev + 12, 4);
                std::memcpy(&bb, prev + 22, 2);
                std::memcpy(&bc, prev + 30, 2);
                const MathLib::Matrix& A = bones[std::uint32_t(a) / 4];
                const MathLib::Matrix& B = bones[bb / 4u];
                const MathLib::Matrix& C = bones[bc / 4u];
                const __m128i h = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r + 16));
                const __m128 n = _mm_mul_ps(_mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpacklo_epi16(h, h), 16)), scale);
                const __m128 w = _mm_mul_ps(_mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpackhi_epi16(h, h), 16)), scale);
                const __m128 x = _mm_set1_ps(reinterpret_cast<const float*>(r)[0]);
                const __m128 y = _mm_set1_ps(reinterpret_cast<const float*>(r)[1]);
                const __m128 z = _mm_set1_ps(reinterpret_cast<const float*>(r)[2]);
                const __m128 one = _mm_set1_ps(1.0f);
                auto transform = [&](const MathLib::Matrix& M) {
                    __m128 t = _mm_add_ps(_mm_mul_ps(x, M.row[0].m()), _mm_mul_ps(y, M.row[1].m()));
                    t = _mm_add_ps(t, _mm_mul_ps(z, M.row[2].m()));
                    return _mm_add_ps(t, _mm_mul_ps(one, M.row[3].m()));
                };
                __m128 p = _mm_add_ps(_mm_setzero_ps(), _mm_mul_ps(_mm_shuffle_ps(w, w, 0x00), transform(A)));
                p = _mm_add_ps(p, _mm_mul_ps(_mm_shuffle_ps(w, w, 0x55), transform(B)));
                p = _mm_add_ps(p, _mm_mul_ps(_mm_shuffle_ps(w, w, 0xAA), transform(C)));
                __m128 t = _mm_add_ps(_mm_mul_ps(_mm_shuffle_ps(n, n, 0x00), A.row[0].m()),
                                      _mm_mul_ps(_mm_shuffle_ps(n, n, 0x55), A.row[1].m()));
                t = _mm_add_ps(t, _mm_mul_ps(_mm_shuffle_ps(n, n, 0xAA), A.row[2].m()));
                alignas(16) float out[4];
                alignas(16) std::int32_t packed[4];
                _mm_store_ps(out, p);
                _mm_store_si128(reinterpret_cast<__m128i*>(packed), _mm_cvttps_epi32(_mm_mul_ps(t, _mm_set1_ps(16.0f))));
                std::memcpy(pos, out, 12);
                nrm[0] = std::int8_t(packed[0]), nrm[1] = std::int8_t(packed[1]), nrm[2] = std::int8_t(packed[2]);
                pos += 3;
                nrm += 3;
                prev = r;
            }
        }
    }
    std::vector<Batch> list;
    int vertices = 0;
    std::vector<float> positions;
    std::vector<std::int8_t> normals;
};

void BM_SkinUpdateVsRigTransformSoftware(benchmark::State& state) {
    const int n = int(state.range(0));
    Ours ours(n);
    Peer peer(n);
    if (!ours.record) {
        state.SkipWithError("the mesh did not load");
        return;
    }
    ours.Update();
    peer.Update();
    const std::vector<float> a = ours.Positions(), b = peer.Positions();
    if (a.size() != b.size() || a.empty()) {
        state.SkipWithError(("vertex counts differ: " + std::to_string(a.size()) + " and " + std::to_string(b.size())).c_str());
        return;
    }
    double worst = 0;
    for (std::size_t i = 0; i < a.size(); ++i) worst = std::max(worst, double(std::fabs(a[i] - b[i])));
    if (worst > 1e-3) {
        std::fprintf(stderr, "worst %g; vertex 0: ours %g %g %g, peer %g %g %g\n", worst, a[0], a[1], a[2], b[0], b[1], b[2]);
        state.SkipWithError("positions differ");
        return;
    }
    Arithmetic floor(ours.record, ours.matrices);
    floor.Update();
    if (floor.positions.size() != a.size() || std::memcmp(floor.positions.data(), a.data(), 4 * a.size()) != 0) {
        state.SkipWithError("the arithmetic alone differs from the skin's positions");
        return;
    }
    for (auto _ : state) ours.Update();
    const int rounds = n > 5000 ? 100 : 1000;
    double t0 = ThreadNanos();
    for (int i = 0; i < rounds; ++i) ours.Update();
    const double mine = (ThreadNanos() - t0) / rounds;
    t0 = ThreadNanos();
    for (int i = 0; i < rounds; ++i) peer.Update();
    const double theirs = (ThreadNanos() - t0) / rounds;
    t0 = ThreadNanos();
    for (int i = 0; i < rounds; ++i) floor.Update();
    const double arithmetic = (ThreadNanos() - t0) / rounds;
    state.counters["ours_ns"] = mine;
    state.counters["peer_ns"] = theirs;
    state.counters["ratio"] = mine / theirs;
    state.counters["max_position_diff"] = worst;
    // The three-transform arithmetic alone, against the peer and within ours.
    state.counters["arith_ns"] = arithmetic;
    state.counters["arith_ratio"] = arithmetic / theirs;
}
BENCHMARK(BM_SkinUpdateVsRigTransformSoftware)->Arg(2000)->Arg(20000)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
