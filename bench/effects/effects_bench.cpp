// The particle runtime beside osgParticle doing the same effect: particles
// born at N/2 a second from one point along one axis at one speed, living
// 2 s (N live in the steady state), falling at 970 a second squared, their
// alpha and size fading to 0 over the life.
// - BM_ParticleUpdate/N: one frame's Update of our ParticleSystem (axial
//   emitter, projectile, fading alpha, fading size, constant texture and
//   blend, on the default allocator) against osgParticle's update traversal
//   (ModularEmitter with a ConstantRateCounter, PointPlacer and
//   RadialShooter, ModularProgram with an AccelOperator, the
//   ParticleSystem's template giving life, size, alpha and colour ranges,
//   a ParticleSystemUpdater), frame stamps 1/60 s apart. This version of
//   osgParticle runs its processors and updater in the cull traversal (an
//   update traversal leaves them idle): a CullVisitor steps the group of
//   emitter, program and updater, the particle system's geode outside it
//   so nothing is culled or sorted. Live counts (every frame) and the
//   highest particle's height are compared first.
//   vs_memcpy: our time over a memcpy of the bytes one update reads and
//   writes (the state block), the memory-bandwidth floor.
// Times are this thread's processor time, five alternated rounds, medians;
// ratio = ours / osgParticle.
#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <osg/FrameStamp>
#include <osg/Geode>
#include <osg/Group>
#include <osgParticle/AccelOperator>
#include <osgParticle/ConstantRateCounter>
#include <osgParticle/ModularEmitter>
#include <osgParticle/ModularProgram>
#include <osgParticle/ParticleSystem>
#include <osgParticle/ParticleSystemUpdater>
#include <osgParticle/PointPlacer>
#include <osgParticle/RadialShooter>
#include <osg/Viewport>
#include <osgUtil/CullVisitor>
#include <osgUtil/RenderStage>
#include <osgUtil/StateGraph>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "Vorn/VornInternal.h"
#include "bench/MesaPeer.h"
#include "effects/Attributes.h"
#include "effects/Emitters.h"
#include "effects/ParticleRenderers.h"

namespace {

using Clock = benchpeer::ThreadClock;
using MathLib::Vec3f;

constexpr float kDt = 1.0f / 60.0f;
constexpr float kGravity = 970.0f;
// Fast enough that osgParticle's velocity-first step (g dt t / 2 behind at
// age t) stays within 1% of the exact height.
constexpr float kSpeed = 2500.0f;
constexpr float kLife = 2.0f;
constexpr float kSize = 2.0f;
constexpr int kWarmFrames = 150; // 2.5 s: past one whole life
constexpr int kCheckFrames = 60;
constexpr int kRounds = 5;
constexpr int kFramesPerRound = 8;

// A renderer that draws nothing (the update alone is timed).
struct NoRenderer : Effects::IParticleRenderer {
    void SetParticleSource(Effects::IParticleSource*) override {}
    bool Initialise() override { return true; }
    bool Start() override { return true; }
    bool Render() override { return false; }
    void Stop() override {}
};

// Our side: the effect on the default allocator.
struct Ours {
    Ours(int n, Effects::IParticleRenderer* renderer, Vec3f origin = {0, 0, 0}, Vec3f axis = {0, 1, 0},
         Vec3f gravity = {0, -kGravity, 0}, float speed = kSpeed, float spread = 0.0f)
        : system(&Effects::default_allocator_object) {
        Effects::SeedRandom(1);
        system.SetEmitter(new Effects::AxialPointEmitter(origin, axis, float(n) / 2.0f, 0, speed, speed, spread, 0));
        system.SetRenderer(renderer);
        projectile = new Effects::ProjectileAttribute(gravity);
        system.AddAttribute(projectile);
        system.AddAttribute(new Effects::FadingAlphaColourAttribute(0xFFFFFF, 255, kLife));
        system.AddAttribute(new Effects::FadingSizeAttribute(kSize, kLife));
        system.AddAttribute(new Effects::ConstantTextureAttribute(-1));
        system.AddAttribute(new Effects::ConstantBlendAttribute(Vorn::BLENDING_ADDITIVE));
        ok = system.Initialise() && system.Start(0.0f);
    }
    void Step() {
        ++frame;
        system.Update(float(frame) * kDt);
    }
    int Live() const { return system.GetParticleCount(); }
    float Highest(int axis = 1) const {
        float best = -1e30f;
        for (int i = 0; i < system.GetParticleCount(); ++i) best = std::max(best, (&projectile->Position(i)->x)[axis]);
        return best;
    }
    // The bytes one update walks: every live element.
    std::size_t StateBytes() const {
        return std::size_t(system.GetParticleCount()) * system.stateBuffer->GetElementSize();
    }

    Effects::ParticleSystem system;
    Effects::ProjectileAttribute* projectile = nullptr;
    int frame = 0;
    bool ok = false;
};

// The peer: osgParticle's modular emitter and program on one particle
// system, stepped by the update traversal.
struct Peer {
    explicit Peer(int n) {
        ps = new osgParticle::ParticleSystem;
        ps->setFreezeOnCull(false);
        osgParticle::Particle& t = ps->getDefaultParticleTemplate();
        t.setLifeTime(kLife);
        t.setSizeRange(osgParticle::rangef(kSize, 0.0f));
        t.setAlphaRange(osgParticle::rangef(1.0f, 0.0f));
        t.setColorRange(osgParticle::rangev4(osg::Vec4(1, 1, 1, 1), osg::Vec4(1, 1, 1, 1)));
        auto* emitter = new osgParticle::ModularEmitter;
        emitter->setParticleSystem(ps.get());
        auto* counter = new osgParticle::ConstantRateCounter;
        counter->setNumberOfParticlesPerSecondToCreate(double(n) / 2.0);
        emitter->setCounter(counter);
        auto* placer = new osgParticle::PointPlacer;
        placer->setCenter(0, 0, 0);
        emitter->setPlacer(placer);
        auto* shooter = new osgParticle::RadialShooter;
        shooter->setThetaRange(0, 0); // along z
        shooter->setPhiRange(0, 0);
        shooter->setInitialSpeedRange(kSpeed, kSpeed);
        emitter->setShooter(shooter);
        auto* program = new osgParticle::ModularProgram;
        program->setParticleSystem(ps.get());
        auto* accel = new osgParticle::AccelOperator;
        accel->setAcceleration(osg::Vec3(0, 0, -kGravity));
        program->addOperator(accel);
        geode = new osg::Geode;
        geode->addDrawable(ps.get());
        auto* updater = new osgParticle::ParticleSystemUpdater;
        updater->addParticleSystem(ps.get());
        root = new osg::Group;
        root->addChild(emitter);
        root->addChild(program);
        root->addChild(updater);
        root->setCullingActive(false);
        stamp = new osg::FrameStamp;
        visitor = new osgUtil::CullVisitor;
        graph = new osgUtil::StateGraph;
        stage = new osgUtil::RenderStage;
        visitor->setStateGraph(graph.get());
        visitor->setRenderStage(stage.get());
        visitor->setFrameStamp(stamp.get());
        viewport = new osg::Viewport(0, 0, 640, 448);
        projection = new osg::RefMatrix(osg::Matrix::ortho(-1000, 1000, -1000, 1000, -1000, 1000));
        modelView = new osg::RefMatrix(osg::Matrix::identity());
        frame = 1;
        Step(); // the first frame: the processors take their start
    }
    void Step() {
        const double t = double(frame - 1) * double(kDt);
        stamp->setFrameNumber(unsigned(frame));
        stamp->setReferenceTime(t);
        stamp->setSimulationTime(t);
        visitor->reset();
        visitor->pushViewport(viewport.get());
        visitor->pushProjectionMatrix(projection.get());
        visitor->pushModelViewMatrix(modelView.get(), osg::Transform::ABSOLUTE_RF);
        root->accept(*visitor);
        visitor->popModelViewMatrix();
        visitor->popProjectionMatrix();
        visitor->popViewport();
        stage->reset();
        graph->clean();
        ++frame;
    }
    int Live() const { return ps->numParticles() - ps->numDeadParticles(); }
    float Highest() const {
        float best = -1e30f;
        for (int i = 0; i < ps->numParticles(); ++i)
            if (ps->getParticle(i)->isAlive()) best = std::max(best, ps->getParticle(i)->getPosition().z());
        return best;
    }

    osg::ref_ptr<osgParticle::ParticleSystem> ps;
    osg::ref_ptr<osg::Group> root;
    osg::ref_ptr<osg::Geode> geode;
    osg::ref_ptr<osg::FrameStamp> stamp;
    osg::ref_ptr<osgUtil::CullVisitor> visitor;
    osg::ref_ptr<osgUtil::StateGraph> graph;
    osg::ref_ptr<osgUtil::RenderStage> stage;
    osg::ref_ptr<osg::Viewport> viewport;
    osg::ref_ptr<osg::RefMatrix> projection, modelView;
    int frame = 0;
};

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// ns per particle of ours by count, for the growth between sizes.
std::map<int, double>& PerParticle() {
    static std::map<int, double> m;
    return m;
}

void BM_ParticleUpdate(benchmark::State& state) {
    const int n = int(state.range(0));
    Ours ours(n, new NoRenderer);
    Peer peer(n);
    if (!ours.ok) {
        state.SkipWithError("our system did not start");
        return;
    }
    for (int f = 0; f < kWarmFrames; ++f) {
        ours.Step();
        peer.Step();
    }
    // Equal results before timing: live counts every frame, the highest
    // particle's height (osgParticle steps velocity before position).
    double heightDiff = 0.0;
    for (int f = 0; f < kCheckFrames; ++f) {
        ours.Step();
        peer.Step();
        const int a = ours.Live(), b = peer.Live();
        if (std::abs(a - b) > std::max(1, b / 100)) {
            state.SkipWithError(("live counts differ: ours " + std::to_string(a) + ", osgParticle " + std::to_string(b))
                                    .c_str());
            return;
        }
        const double ha = ours.Highest(), hb = peer.Highest();
        heightDiff = std::max(heightDiff, std::fabs(ha - hb));
        if (std::fabs(ha - hb) > 0.01 * std::fabs(hb)) {
            state.SkipWithError(("highest particles differ: ours " + std::to_string(ha) + ", osgParticle " + std::to_string(hb)).c_str());
            return;
        }
    }
    const std::size_t block = std::size_t(ours.system.GetMaximumParticles()) * ours.system.stateBuffer->GetElementSize();
    std::vector<std::uint8_t> from(block), to(block);
    std::vector<double> oursNs, peerNs, copyNs;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            auto t0 = Clock::now();
            for (int f = 0; f < kFramesPerRound; ++f) ours.Step();
            auto t1 = Clock::now();
            for (int f = 0; f < kFramesPerRound; ++f) peer.Step();
            auto t2 = Clock::now();
            for (int f = 0; f < kFramesPerRound; ++f) {
                std::memcpy(to.data(), from.data(), ours.StateBytes());
                benchmark::DoNotOptimize(to.data());
            }
            auto t3 = Clock::now();
            oursNs.push_back(std::chrono::duration<double, std::nano>(t1 - t0).count() / kFramesPerRound);
            peerNs.push_back(std::chrono::duration<double, std::nano>(t2 - t1).count() / kFramesPerRound);
            copyNs.push_back(std::chrono::duration<double, std::nano>(t3 - t2).count() / kFramesPerRound);
        }
    }
    const double o = Median(oursNs), p = Median(peerNs), c = Median(copyNs);
    const double perParticle = o / double(std::max(1, ours.Live()));
    PerParticle()[n] = perParticle;
    state.counters["ours_us"] = o / 1000.0;
    state.counters["osg_us"] = p / 1000.0;
    state.counters["ratio"] = o / p;
    state.counters["ns_per_particle"] = perParticle;
    state.counters["vs_memcpy"] = o / std::max(c, 1.0);
    state.counters["live"] = ours.Live();
    state.counters["osg_live"] = peer.Live();
    state.counters["max_height_diff"] = heightDiff;
    if (n == 100000 && PerParticle().count(10000))
        state.counters["growth_100k_vs_10k"] = perParticle / PerParticle()[10000];
}
BENCHMARK(BM_ParticleUpdate)->Arg(1000)->Arg(10000)->Arg(100000)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
