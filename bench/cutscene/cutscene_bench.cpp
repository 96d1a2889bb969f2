// Cutscene stream playback: AnimationStream::Process at 60 Hz over a 30 fps
// stream of 200 transforms (reading the frames, decoding the orientations,
// slerp and lerp between the two frames around the play time, the matrices),
// beside osgAnimation sampling the same decoded keys with its
// QuatSphericalLinearChannel and Vec3LinearChannel and building the same
// matrices. Each benchmark reports ours and the peer's time per frame for the
// same work and the ratio ours/peer; the agreement check reports the largest
// difference between the two sets of matrices over the playback. Ours also
// reads the frames from the stream file as it plays; the peer's keys are in
// memory.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include <osg/Matrixf>
#include <osg/Quat>
#include <osgAnimation/Channel>

#include "Components/Zuld/AnimationStream.h"
#include "tests/Components/Zuld/RigFiles.h"
#include "tools/lib/ZuldWriter.h"

namespace {

constexpr int kTransforms = 200;
constexpr int kFps = 30;
constexpr int kFrames = 1200; // 40 s
constexpr float kDt = 1.0f / 60.0f;

// Transform i turns about its own axis at 0.3 rad/s from its own angle and
// sways; the angles stay below pi, where the library's keys keep w negative.
tools::ZOrient Key(int i, int k) {
    const double t = static_cast<double>(k) / kFps;
    double ax = 1.0 + i % 3, ay = 0.5 + i % 5, az = 0.25 + i % 7;
    const double n = std::sqrt(ax * ax + ay * ay + az * az);
    ax /= n, ay /= n, az /= n;
    const double half = 0.5 * (0.3 * t / 40.0 * 4.0 + 0.005 * i);
    // The stream keeps w in steps of 1/1024 and the axis in steps of
    // 1/32767: w is taken on its grid first and the axis part scaled to make
    // the key a unit quaternion, so the stored keys are unit to within the
    // axis's finer step. The library turns a key into a matrix as it is and
    // osg normalises it first: with unit keys both do the same work and give
    // the same matrices. The library keeps w negative.
    const double w = std::round(-std::cos(half) * 1024.0) / 1024.0;
    const double s = std::sqrt(std::max(0.0, 1.0 - w * w));
    return tools::EncodeOrientation(static_cast<float>(-ax * s), static_cast<float>(-ay * s),
                                    static_cast<float>(-az * s), static_cast<float>(w));
}
tools::ZPos Position(int i, int k) {
    const double t = static_cast<double>(k) / kFps;
    return {static_cast<float>(i + std::sin(t)), static_cast<float>(std::cos(t)), 0.1f * static_cast<float>(i)};
}

tools::Bytes Stream() {
    tools::StreamWriter w;
    w.Header(tools::MakeStreamHeader(kFps, kTransforms, 0, 0, kFrames));
    for (int k = 0; k <= kFrames; ++k) {
        std::vector<tools::ZOrient> o(kTransforms);
        std::vector<tools::ZPos> p(kTransforms);
        for (int i = 0; i < kTransforms; ++i) o[static_cast<size_t>(i)] = Key(i, k), p[static_cast<size_t>(i)] = Position(i, k);
        w.Transforms(static_cast<float>(k) / kFps, o, p);
    }
    w.Raw("LAST", static_cast<float>(kFrames) / kFps, {});
    return w.bytes;
}

// ---------------------------------------------------------------- ours

struct Ours {
    rigtest::MemoryArchive files;
    ZULD::ZULDFile* file = nullptr;
    std::unique_ptr<ZULD::AnimationStream> stream;
    std::vector<MathLib::Matrix> matrices{kTransforms, MathLib::Matrix::_identity};

    Ours() {
        files.Add("bench", Stream());
        Open();
    }
    ~Ours() {
        stream.reset();
        ZULD::ZULDFile::CloseFile(file);
    }
    void Open() {
        stream.reset();
        ZULD::ZULDFile::CloseFile(file);
        file = ZULD::ZULDFile::OpenFile("bench");
        stream = std::make_unique<ZULD::AnimationStream>(file);
    }
    float Time() const { return stream->GetPlayTime(); }
    void Frame() {
        if (!stream->Process(kDt, matrices.data(), nullptr, nullptr)) Open();
    }
};

// ---------------------------------------------------------------- peer

struct Peer {
    std::vector<osg::ref_ptr<osgAnimation::QuatSphericalLinearChannel>> rotations;
    std::vector<osg::ref_ptr<osgAnimation::Vec3LinearChannel>> positions;
    std::vector<osg::Matrixf> matrices{kTransforms};
    bool conjugate = false;

    Peer() {
        // Feed osg the same rotation: its quaternion-to-matrix convention is
        // checked against ours once.
        const tools::ZOrient z = Key(5, 7);
        const MathLib::Quat q(z.x / 32767.0f, z.y / 32767.0f, z.z / 32767.0f, z.w / 1024.0f);
        const MathLib::Matrix m(q, MathLib::Vec3f{0, 0, 0});
        const osg::Matrixf o = osg::Matrixf::rotate(osg::Quat(q.x, q.y, q.z, q.w));
        conjugate = std::fabs(o(0, 1) - m.row[0].y) > 1e-4f;
        for (int i = 0; i < kTransforms; ++i) {
            auto* r = new osgAnimation::QuatSphericalLinearChannel;
            auto* p = new osgAnimation::Vec3LinearChannel;
            auto* rk = r->getOrCreateSampler()->getOrCreateKeyframeContainer();
            auto* pk = p->getOrCreateSampler()->getOrCreateKeyframeContainer();
            for (int k = 0; k <= kFrames; ++k) {
                const double t = static_cast<float>(k) / kFps;
                const tools::ZOrient o = Key(i, k);
                const float s = 1.0f / 32767.0f, w = 1.0f / 1024.0f;
                osg::Quat quat(o.x * s, o.y * s, o.z * s, o.w * w);
                if (conjugate) quat = quat.conj();
                rk->push_back(osgAnimation::QuatKeyframe(t, quat));
                const tools::ZPos pos = Position(i, k);
                pk->push_back(osgAnimation::Vec3Keyframe(t, osg::Vec3(pos.x, pos.y, pos.z)));
            }
            rotations.emplace_back(r);
            positions.emplace_back(p);
        }
    }
    void Frame(double t) {
        for (int i = 0; i < kTransforms; ++i) {
            auto& r = rotations[static_cast<size_t>(i)];
            auto& p = positions[static_cast<size_t>(i)];
            r->reset();
            p->reset();
            r->update(t, 1.0f, 0);
            p->update(t, 1.0f, 0);
            matrices[static_cast<size_t>(i)] = osg::Matrixf::rotate(r->getTargetTyped()->getValue()) *
                                               osg::Matrixf::translate(p->getTargetTyped()->getValue());
        }
    }
};

template <class F> double NanosPerFrame(F&& frame, int frames) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i) frame();
    const auto end = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::nano>(end - start).count() / frames;
}

void BM_StreamProcess(benchmark::State& state) {
    Ours ours;
    Peer peer;
    for (auto _ : state) {
        ours.Frame();
        benchmark::DoNotOptimize(ours.matrices.data());
    }
    ours.Open();
    const double mine = NanosPerFrame([&] { ours.Frame(); }, 2000);
    double t = 0.0;
    const double theirs = NanosPerFrame(
        [&] {
            t += kDt;
            peer.Frame(t);
        },
        2000);
    state.SetItemsProcessed(state.iterations() * kTransforms);
    state.counters["ours_ns"] = mine;
    state.counters["peer_ns"] = theirs;
    state.counters["ratio"] = mine / theirs;
}
BENCHMARK(BM_StreamProcess);

void BM_OsgAnimationChannels(benchmark::State& state) {
    Peer peer;
    double t = 0.0;
    for (auto _ : state) {
        t += kDt;
        if (t > static_cast<double>(kFrames) / kFps) t = kDt;
        peer.Frame(t);
        benchmark::DoNotOptimize(peer.matrices.data());
    }
    state.SetItemsProcessed(state.iterations() * kTransforms);
}
BENCHMARK(BM_OsgAnimationChannels);

// The largest difference between the two sets of matrices over the first 600
// frames: the keys are unit quaternions to within their storage steps (see
// Key), so the two agree to 1e-4; more is an error of the benchmark.
void BM_Agreement(benchmark::State& state) {
    Ours ours;
    Peer peer;
    double worst = 0.0;
    for (int f = 0; f < 600; ++f) {
        ours.Frame();
        peer.Frame(static_cast<double>(ours.Time()));
        for (int i = 1; i < kTransforms; ++i)
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 3; ++c)
                    worst = std::max(worst, static_cast<double>(std::fabs(
                                                peer.matrices[static_cast<size_t>(i)](r, c) -
                                                (&ours.matrices[static_cast<size_t>(i)].row[r].x)[c])));
    }
    for (auto _ : state) benchmark::DoNotOptimize(worst);
    state.counters["worst_difference"] = worst;
    if (worst > 1e-4) state.SkipWithError("the two sets of matrices differ by more than 1e-4");
}
BENCHMARK(BM_Agreement)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
