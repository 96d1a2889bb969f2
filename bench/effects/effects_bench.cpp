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
#include <osg/BlendFunc>
#include <osg/DisplaySettings>
#include <osg/Image>
#include <osg/Point>
#include <osg/PointSprite>
#include <osg/State>
#include <osg/Texture2D>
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

#include "Vorn/PrimitiveRenderer.h"
#include "Vorn/VornInternal.h"
#include "backend/gsregs.h"
#include "backend/memorymanager.h"
#include "backend/qibobjects.h"
#include "backend/texture.h"
#include "bench/MesaPeer.h"
#include "platform/hw/Gs.h"
#include "platform/hw/Vif.h"
#include "tests/backend/fx_rig.h"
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
         Vec3f gravity = {0, -kGravity, 0}, float speed = kSpeed, float spread = 0.0f, bool fadeSize = true,
         int texture = -1)
        : system(&Effects::default_allocator_object) {
        Effects::SeedRandom(1);
        system.SetEmitter(new Effects::AxialPointEmitter(origin, axis, float(n) / 2.0f, 0, speed, speed, spread, 0));
        system.SetRenderer(renderer);
        projectile = new Effects::ProjectileAttribute(gravity);
        system.AddAttribute(projectile);
        system.AddAttribute(new Effects::FadingAlphaColourAttribute(0xFFFFFF, 255, kLife));
        if (fadeSize)
            system.AddAttribute(new Effects::FadingSizeAttribute(kSize, kLife));
        else
            system.AddAttribute(new Effects::ConstantSizeAttribute(kSize));
        system.AddAttribute(new Effects::ConstantTextureAttribute(texture));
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

// ---- drawing -------------------------------------------------------------------

constexpr int kW = 640, kH = 448;

// The draw benchmarks' effect, in pixels (y down): thrown up from the
// bottom middle at 900 a second within 0.4 of the vertical, falling back
// at 970, additive, 2 x 2 sprites of the 8 x 8 white texture.
Ours* DrawEffect(int n, Effects::IParticleRenderer* renderer, int texture = -1) {
    // Size 2 for every particle: the fading size gives way to a constant.
    return new Ours(n, renderer, Vec3f{320, 440, 0.5f}, Vec3f{0, -1, 0}, Vec3f{0, kGravity, 0}, 900.0f, 0.4f, false,
                    texture);
}

// Our side of a draw: the back end's renderer on the game data with the
// drawing programs bound, screen = position + (1728, 1824), the 8 x 8 white
// texture at block 9000 selected, the GS drawing on this thread.
struct DrawRig {
    DrawRig() {
        namespace hw = platform::hw;
        hw::gs::SetThreads(1);
        const float m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1000, 0}, {1728, 1824, 0, 1}};
        std::vector<std::uint32_t> w = {0x01000404u, 0x6C0403FBu};
        for (const auto& row : m)
            for (float f : row) {
                std::uint32_t b;
                std::memcpy(&b, &f, 4);
                w.push_back(b);
            }
        hw::vif::Feed(1, w.data(), w.size());
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) hw::gs::WritePixel(gs::PSMCT32, 9000, 1, x, y, 0x80FFFFFFu);
        for (auto [reg, value] :
             {std::pair<std::uint32_t, std::uint64_t>{gs::TEX0_1, gs::Tex0(9000, 1, gs::PSMCT32, 3, 3, 1, 0)},
              {gs::TEX1_1, 0},
              {gs::CLAMP_1, 0},
              {gs::XYOFFSET_1, gs::XyOffset(1728 * 16, 1824 * 16)},
              {gs::SCISSOR_1, gs::Scissor(0, kW - 1, 0, kH - 1)}})
            hw::gs::WriteReg(reg, value);
        // The back end's 8 x 8 white texture: the point sprites draw with it
        // when they name none, the quads by its handle.
        savedWhite = gWhiteTexture;
        gWhiteTexture = nullptr;
        rig.g.mArena = new CMemoryManager(1 << 16); // where the texture's upload packet lives
        CreateWhiteTexture();
        white = gWhiteTexture;
        handle = white ? QibHandleOf(white, QibFamily::Texture) : 0;
    }
    ~DrawRig() {
        QibUnregisterObject(handle);
        gWhiteTexture = savedWhite;
        delete rig.g.mArena;
        rig.g.mArena = nullptr;
    }
    void Finish() {
        rig.Flush();
        platform::hw::gs::ReadPixel(gs::PSMCT32, 0, 10, 0, 0); // waits for the drawing
    }
    fxrig::FxRig rig;
    TTexture* savedWhite = nullptr;
    // Kept for the process: the renderers that cached it are gone by then.
    TTexture* white = nullptr;
    std::uint32_t handle = 0;
};

// The peer's draw: the same particles copied into an osgParticle system as
// points of size 2, drawn by its drawImplementation in an OSMesa context
// with the same texture and additive blending.
struct PeerDraw {
    bool Make(int w, int h, bool quads = false) {
        ctx = benchpeer::MakePixelContext(buf, w, h, 0);
        if (!ctx) return false;
        samples.Create();
        state = new osg::State;
        // A context of its own each time: osg keeps GL objects by context
        // id, and an earlier context's texture names mean nothing here.
        static unsigned contexts = 0;
        osg::DisplaySettings::instance()->setMaxNumberOfGraphicsContexts(contexts + 1);
        state->setContextID(contexts++);
        state->initializeExtensionProcs();
        state->setFrameStamp(new osg::FrameStamp); // the draw reads its frame number
        info = osg::RenderInfo(state.get(), nullptr);
        ps = new osgParticle::ParticleSystem;
        ps->setFreezeOnCull(false);
        ps->setParticleScaleReferenceFrame(osgParticle::ParticleSystem::LOCAL_COORDINATES);
        osgParticle::Particle& t = ps->getDefaultParticleTemplate();
        t.setShape(quads ? osgParticle::Particle::QUAD : osgParticle::Particle::POINT);
        t.setLifeTime(1e6);
        // osgParticle's quad reaches `size` from the centre: half ours.
        const float size = quads ? kSize / 2 : kSize;
        t.setSizeRange(osgParticle::rangef(size, size));
        t.setAlphaRange(osgParticle::rangef(1.0f, 1.0f));
        stateSet = new osg::StateSet;
        osg::ref_ptr<osg::Image> image = new osg::Image;
        image->allocateImage(8, 8, 1, GL_RGBA, GL_UNSIGNED_BYTE);
        std::memset(image->data(), 0xFF, 8 * 8 * 4);
        osg::ref_ptr<osg::Texture2D> texture = new osg::Texture2D(image.get());
        texture->setFilter(osg::Texture::MIN_FILTER, osg::Texture::NEAREST);
        texture->setFilter(osg::Texture::MAG_FILTER, osg::Texture::NEAREST);
        stateSet->setTextureAttributeAndModes(0, texture.get(), osg::StateAttribute::ON);
        if (!quads) {
            auto* sprite = new osg::PointSprite;
            stateSet->setTextureAttributeAndModes(0, sprite, osg::StateAttribute::ON);
            stateSet->setAttribute(new osg::Point(kSize));
        }
        stateSet->setAttributeAndModes(new osg::BlendFunc(GL_SRC_ALPHA, GL_ONE), osg::StateAttribute::ON);
        stateSet->setMode(GL_LIGHTING, osg::StateAttribute::OFF);
        stateSet->setMode(GL_DEPTH_TEST, osg::StateAttribute::OFF);
        ps->setStateSet(stateSet.get());
        return true;
    }
    ~PeerDraw() {
        ps = nullptr;
        stateSet = nullptr;
        state = nullptr;
        if (ctx) OSMesaDestroyContext(ctx);
    }
    // The live particles' positions, as osgParticle particles.
    void CopyFrom(const Ours& ours) {
        while (ps->numParticles() > 0) ps->destroyParticle(0);
        for (int i = 0; i < ours.Live(); ++i) {
            osgParticle::Particle* p = ps->createParticle(nullptr);
            const Vec3f q = *ours.projectile->Position(i);
            p->setPosition(osg::Vec3(q.x, q.y, 0.0f));
            p->setVelocity(osg::Vec3(0, 0, 0));
        }
        osg::NodeVisitor nv;
        ps->update(0.0, nv); // current size, alpha and colour from the ranges
    }
    void Draw() {
        state->apply(stateSet.get());
        state->applyProjectionMatrix(new osg::RefMatrix(osg::Matrix::ortho(0, kW, kH, 0, -1, 1)));
        state->applyModelViewMatrix(new osg::RefMatrix(osg::Matrix::identity()));
        samples.Begin();
        ps->drawImplementation(info);
        samples.End();
        glFinish();
    }
    std::vector<std::uint8_t> buf;
    OSMesaContext ctx = nullptr;
    benchpeer::SamplesQuery samples;
    osg::ref_ptr<osg::State> state;
    osg::RenderInfo info;
    osg::ref_ptr<osgParticle::ParticleSystem> ps;
    osg::ref_ptr<osg::StateSet> stateSet;
};

// Our particles through a primitive renderer's Render (the back end's
// packets, DMA, VU1 and the GS) against osgParticle's draw of the same
// particles; the pixels written must agree within 1%.
void Draw(benchmark::State& state, bool quads) {
    const int n = int(state.range(0));
    DrawRig rig;
    Vorn::IVorn* savedVorn = Vorn::theVornEngine;
    Vorn::theVornEngine = &Vorn::theVornInternal;
    Effects::ParticleRendererBase* renderer = nullptr;
    if (quads)
        renderer = Effects::VornBillboardParticleRenderer::MakeCameraFacing();
    else
        renderer = new Effects::VornPointSpriteParticleRenderer;
    std::unique_ptr<Ours> ours(DrawEffect(n, renderer, quads ? int(rig.handle) : -1));
    if (!ours->ok) {
        Vorn::theVornEngine = savedVorn;
        state.SkipWithError("our system did not start");
        return;
    }
    for (int f = 0; f < kWarmFrames; ++f) ours->Step();
    auto* primitives = dynamic_cast<Vorn::IQIBRenderable*>(renderer->primitiveRenderer);
    PeerDraw peer;
    if (!primitives || !peer.Make(kW, kH, quads)) {
        Vorn::theVornEngine = savedVorn;
        state.SkipWithError("no OSMesa context");
        return;
    }
    peer.CopyFrom(*ours);
    // One untimed draw each: the counts of pixels written must agree.
    auto oursDraw = [&] {
        platform::hw::gs::ResetPixelsWritten();
        primitives->Render(8);
        rig.Finish();
        return platform::hw::gs::PixelsWritten();
    };
    const std::uint64_t oursPx = oursDraw();
    peer.Draw();
    GLuint peerPx = 0;
    peer.samples.Result(peerPx);

    const bool same = std::fabs(double(oursPx) - double(peerPx)) <= 0.01 * double(std::max<GLuint>(peerPx, 1));
    state.counters["ours_px"] = double(oursPx);
    state.counters["osg_px"] = double(peerPx);
    state.counters["same"] = same ? 1 : 0;
    if (!same) {
        Vorn::theVornEngine = savedVorn;
        state.SkipWithError(("pixels written differ: ours " + std::to_string(oursPx) + ", osgParticle " + std::to_string(peerPx)).c_str());
        return;
    }
    std::vector<double> oursNs, peerNs;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            auto t0 = Clock::now();
            oursDraw();
            auto t1 = Clock::now();
            peer.Draw();
            auto t2 = Clock::now();
            oursNs.push_back(std::chrono::duration<double, std::nano>(t1 - t0).count());
            peerNs.push_back(std::chrono::duration<double, std::nano>(t2 - t1).count());
        }
    }
    state.counters["ours_us"] = Median(oursNs) / 1000.0;
    state.counters["osg_us"] = Median(peerNs) / 1000.0;
    state.counters["ratio"] = Median(oursNs) / Median(peerNs);
    state.counters["live"] = ours->Live();
    ours.reset();
    Vorn::theVornEngine = savedVorn;
}
void BM_ParticleDraw(benchmark::State& state) {
    Draw(state, false);
}
void BM_BillboardDraw(benchmark::State& state) {
    Draw(state, true);
}
BENCHMARK(BM_ParticleDraw)->Arg(1000)->Arg(10000)->Arg(100000)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BillboardDraw)->Arg(1000)->Arg(10000)->Arg(100000)->Iterations(2)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
