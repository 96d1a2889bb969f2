// Posing skinned instances per frame: for 1 and 100 instances of a body of
// 32 or 64 bones, the bridge's QIBUpdateMatrices (hierarchy accumulation in
// the scratchpad, offset x accumulated into the base object's bone
// matrices) and QIBGetBounds (the box of the bone boxes under those
// matrices), against glm doing the same accumulation, offset products and
// box bounds on the same poses. Pose sampling is on neither side: both
// start each frame from the same precomputed local matrices. Reported: ours
// / glm processor time per frame and the largest matrix and bound
// differences.
#include <benchmark/benchmark.h>

#include <glm/glm.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <ctime>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Vorn/PS2/QIBBaseObj.h"
#include "Vorn/PS2/QIBFrame.h"
#include "backend/baseobj.h"
#include "backend/memorymanager.h"
#include "backend/models.h"
#include "backend/qibformat.h"
#include "backend/qibobjects.h"
#include "platform/hw/Bus.h"
#include "tools/lib/QibWriterSkin.h"

namespace {

using MathLib::Matrix;

constexpr int kFrames = 8; // poses cycled through

// A body of n bones: two chains from bone 1 (a trunk and a limb), each
// bone a little turned and 5 up its parent.
std::vector<tools::SkinnedBone> Bones(int n) {
    std::vector<tools::SkinnedBone> bones(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        tools::SkinnedBone& b = bones[std::size_t(i)];
        b.name = "B" + std::to_string(i);
        b.parent = i == 0 ? -1 : i == 1 ? 0 : i == n / 2 ? 1 : i - 1;
        const float a = 0.05f * float(i % 7);
        b.local = {std::cos(a), std::sin(a), 0, 0, -std::sin(a), std::cos(a), 0, 0, 0, 0, 1, 0, 0, i ? 5.0f : 0.0f, 0, 1};
    }
    return bones;
}

// The package of the body, loaded.
struct Package {
    explicit Package(int n) : arena(4u << 20) {
        tools::QibWriter w;
        tools::AddSkinnedModel(w, "body.amf", tools::BoneBoxBody("", Bones(n), 1.0f, 0x80808080u));
        const tools::Bytes file = w.Finish();
        layer.mLayer = 5;
        QibLoadPackage("bench.qib", file.data(), file.size(), arena, layer);
        record = model::At(QibFindInCatalogs(layer.mModels, "body.amf"));
    }
    ~Package() {
        if (layer.mHeap) layer.mHeap->Destroy();
        QibReleaseLayer(layer.mLayer, nullptr);
    }
    CMemoryManager arena;
    QibLayerRecords layer;
    model* record = nullptr;
};

// The poses: every bone's local matrix at rest, turned by a frame's angle.
std::vector<std::vector<Matrix>> Poses(model* m) {
    const int n = m->MatrixCount();
    const auto* bones = reinterpret_cast<const MatInfo*>(
        platform::hw::BusPointer(m->BoneRecords(), std::size_t(n) * MatInfo::kBytes));
    std::vector<std::vector<Matrix>> poses(kFrames);
    for (int f = 0; f < kFrames; ++f)
        for (int i = 0; i < n; ++i) {
            Matrix l = bones[i].Local();
            const float a = 0.1f * float(f) * float((i % 3) - 1), c = std::cos(a), s = std::sin(a);
            const MathLib::Vec4f r0 = l.row[0], r2 = l.row[2];
            l.row[0] = MathLib::Vec4f{c * r0.x - s * r2.x, c * r0.y - s * r2.y, c * r0.z - s * r2.z, 0};
            l.row[2] = MathLib::Vec4f{s * r0.x + c * r2.x, s * r0.y + c * r2.y, s * r0.z + c * r2.z, 0};
            poses[std::size_t(f)].push_back(l);
        }
    return poses;
}

struct Ours {
    Ours(model* m, int instances) {
        for (int k = 0; k < instances; ++k) {
            Instance in;
            in.object = Vorn::QIBCreateBaseObj(m);
            ZULD::Skeleton* skeleton = nullptr;
            Skin* skin = nullptr;
            Vorn::QIBGetNewSkeletonAndSkin(skeleton, skin, in.object, in.animated, in.accumulated, in.count, nullptr);
            list.push_back(in);
        }
    }
    ~Ours() {
        for (Instance& in : list) {
            Vorn::QIBFreeMatrices(in.animated);
            Vorn::QIBFreeMatrices(in.accumulated);
            Vorn::QIBDestroyBaseObj(in.object);
        }
    }
    void Frame(const std::vector<Matrix>& pose) {
        for (Instance& in : list) {
            std::memcpy(static_cast<void*>(in.animated), pose.data(), pose.size() * sizeof(Matrix));
            Vorn::QIBUpdateMatrices(nullptr, nullptr, in.object, in.animated, in.accumulated);
            bounds = Vorn::QIBGetBounds(in.object);
        }
    }
    struct Instance {
        baseobj* object = nullptr;
        Matrix* animated = nullptr;
        Matrix* accumulated = nullptr;
        int count = 0;
    };
    std::vector<Instance> list;
    const MathLib::Vec4f* bounds = nullptr;
};

// glm: matrices held as our rows in glm's columns, so a product of ours
// (a x b) is glm's (b * a).
struct Peer {
    Peer(model* m, int instances) {
        const int n = m->MatrixCount();
        const auto* bones = reinterpret_cast<const MatInfo*>(
            platform::hw::BusPointer(m->BoneRecords(), std::size_t(n) * MatInfo::kBytes));
        const std::uint8_t* boxes = platform::hw::BusPointer(m->BoneBoxes(), std::size_t(n) * 32);
        for (int i = 0; i < n; ++i) {
            parent.push_back(i == 0 ? -1 : bones[i].Parent());
            const Matrix o = bones[i].Offset();
            offset.push_back(glm::make_mat4(&o.row[0].x));
            glm::vec3 lo, hi;
            std::memcpy(&lo, boxes + 32 * i, 12);
            std::memcpy(&hi, boxes + 32 * i + 16, 12);
            centre.push_back((lo + hi) * 0.5f);
            extent.push_back((hi - lo) * 0.5f);
            empty.push_back(lo.x == hi.x);
        }
        acc.assign(std::size_t(instances), std::vector<glm::mat4>(std::size_t(n)));
        skin.assign(std::size_t(instances), std::vector<glm::mat4>(std::size_t(n)));
        local.assign(std::size_t(n), glm::mat4(1.0f));
    }
    void Frame(const std::vector<Matrix>& pose) {
        const std::size_t n = parent.size();
        for (std::size_t k = 0; k < acc.size(); ++k) {
            std::memcpy(static_cast<void*>(local.data()), pose.data(), n * 64);
            std::vector<glm::mat4>& a = acc[k];
            std::vector<glm::mat4>& s = skin[k];
            glm::vec3 lo(0.0f), hi(0.0f);
            for (std::size_t i = 0; i < n; ++i) {
                a[i] = parent[i] < 0 ? local[i] : a[std::size_t(parent[i])] * local[i];
                s[i] = a[i] * offset[i];
                if (empty[i]) continue;
                const glm::vec4 c = s[i] * glm::vec4(centre[i], 1.0f);
                const glm::vec3 e = glm::abs(glm::vec3(s[i][0])) * extent[i].x + glm::abs(glm::vec3(s[i][1])) * extent[i].y +
                                    glm::abs(glm::vec3(s[i][2])) * extent[i].z;
                lo = glm::min(lo, glm::vec3(c) - e);
                hi = glm::max(hi, glm::vec3(c) + e);
            }
            boundsLo = lo;
            boundsHi = hi;
        }
    }
    std::vector<int> parent;
    std::vector<glm::mat4> offset, local;
    std::vector<glm::vec3> centre, extent;
    std::vector<bool> empty;
    std::vector<std::vector<glm::mat4>> acc, skin;
    glm::vec3 boundsLo{0.0f}, boundsHi{0.0f};
};

// Processor time of this thread: the machine the benchmarks share is busy.
double ThreadNanos() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e9 + double(t.tv_nsec);
}

template <class F> double NanosPerFrame(F&& frame, int rounds) {
    const double start = ThreadNanos();
    for (int i = 0; i < rounds; ++i) frame(i % kFrames);
    return (ThreadNanos() - start) / rounds;
}

void BM_PoseAndBoundsVsGlm(benchmark::State& state) {
    const int instances = int(state.range(0)), bones = int(state.range(1));
    Package package(bones);
    if (!package.record) {
        state.SkipWithError("the body did not load");
        return;
    }
    const auto poses = Poses(package.record);
    Ours ours(package.record, instances);
    Peer peer(package.record, instances);
    // Equal results first: every bone matrix and the box, frame by frame.
    double worstMatrix = 0, worstBound = 0;
    for (int f = 0; f < kFrames; ++f) {
        ours.Frame(poses[std::size_t(f)]);
        peer.Frame(poses[std::size_t(f)]);
        const baseobj* o = ours.list.back().object;
        for (int i = 0; i < bones; ++i) {
            const float* a = &o->mBoneMatrices[i].row[0].x;
            const float* b = &peer.skin.back()[std::size_t(i)][0][0];
            for (int c = 0; c < 16; ++c) worstMatrix = std::max(worstMatrix, double(std::fabs(a[c] - b[c])));
        }
        for (int c = 0; c < 3; ++c) {
            worstBound = std::max(worstBound, double(std::fabs((&ours.bounds[0].x)[c] - peer.boundsLo[c])));
            worstBound = std::max(worstBound, double(std::fabs((&ours.bounds[1].x)[c] - peer.boundsHi[c])));
        }
    }
    if (worstMatrix > 1e-4 || worstBound > 1e-3) {
        state.SkipWithError("ours and glm differ");
        return;
    }
    for (auto _ : state) ours.Frame(poses[0]);
    const int rounds = instances > 1 ? 200 : 5000;
    const double mine = NanosPerFrame([&](int f) { ours.Frame(poses[std::size_t(f)]); }, rounds);
    const double theirs = NanosPerFrame([&](int f) { peer.Frame(poses[std::size_t(f)]); }, rounds);
    state.counters["ours_ns_per_frame"] = mine;
    state.counters["glm_ns_per_frame"] = theirs;
    state.counters["ratio"] = mine / theirs;
    state.counters["max_matrix_diff"] = worstMatrix;
    state.counters["max_bound_diff"] = worstBound;
}
BENCHMARK(BM_PoseAndBoundsVsGlm)->Args({1, 32})->Args({1, 64})->Args({100, 32})->Args({100, 64})->Unit(benchmark::kMicrosecond);

} // namespace
BENCHMARK_MAIN();
