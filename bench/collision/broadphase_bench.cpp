// The broad phase against Bullet's btDbvtBroadphase on the same boxes: 100,
// 1,000 and 10,000 boxes at constant density over a plane, a few overlaps
// each, moved by seeded steps every frame (the frames' boxes are made before
// timing; both sides only read them). Ours re-sorts the active list and
// sweeps it into a counting buffer; Bullet sets every proxy's box and
// calculates its overlapping pairs. The exact overlapping pairs of both must
// agree in number. Reported: pairs per second, and after the run the ratio
// ours / Bullet of the time per frame for each size.
#include <benchmark/benchmark.h>

#include <btBulletCollisionCommon.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "collision/Collision.h"

using namespace Collision;
using MathLib::Vec4f;

namespace {

// The boxes of a run of frames, all made before timing from seeded steps:
// Step() moves to the next frame, running through them forth and back so
// that the boxes keep moving by small steps however long the benchmark runs.
struct Scene {
    static constexpr int kFrames = 64;
    std::vector<std::vector<Vec4f>> los, his;
    int frame = 0, direction = 1;
    float side = 0;

    explicit Scene(int n) {
        std::mt19937 rng(77);
        // About one box per 20 x 20 of plane; boxes of 4 to 12 give a few overlaps each.
        side = std::sqrt(static_cast<float>(n)) * 20.0f;
        std::uniform_real_distribution<float> pos(0, side), size(4, 12), h(0, 10);
        std::vector<Vec4f> lo, hi;
        for (int i = 0; i < n; ++i) {
            Vec4f a{pos(rng), h(rng), pos(rng), 0};
            float s = size(rng);
            lo.push_back(a);
            hi.push_back(a + Vec4f{s, s, s, 0});
        }
        std::uniform_real_distribution<float> d(-0.5f, 0.5f);
        for (int f = 0; f < kFrames; ++f) {
            los.push_back(lo);
            his.push_back(hi);
            for (std::size_t i = 0; i < lo.size(); ++i) {
                Vec4f m{d(rng), d(rng) * 0.1f, d(rng), 0};
                lo[i] = lo[i] + m;
                hi[i] = hi[i] + m;
            }
        }
    }
    const std::vector<Vec4f>& Lo() const { return los[static_cast<std::size_t>(frame)]; }
    const std::vector<Vec4f>& Hi() const { return his[static_cast<std::size_t>(frame)]; }
    void Step() {
        if (frame + direction < 0 || frame + direction >= kFrames) direction = -direction;
        frame += direction;
    }
};

void Count(void* ctx, MColObject*, MColObject*) { ++*static_cast<std::uint64_t*>(ctx); }

bool Overlap(const btVector3& a0, const btVector3& a1, const btVector3& b0, const btVector3& b1) {
    return a1.x() >= b0.x() && b1.x() >= a0.x() && a1.y() >= b0.y() && b1.y() >= a0.y() && a1.z() >= b0.z() &&
           b1.z() >= a0.z();
}


// Our side: every box an active object of group 1 whose overlaps are only
// counted into `counter`.
struct OurBoxes {
    MCollisionMgr mgr{nullptr, nullptr};
    std::vector<MColObject*> objs;
    ObjOverlapBuffer* buf = nullptr;
    OurBoxes(const Scene& scene, std::uint64_t* counter) {
        const std::size_t n = scene.Lo().size();
        for (std::size_t i = 0; i < n; ++i) {
            MColObject* o = mgr.New_MColObject();
            o->state = 0;
            o->iAm = o->collideWith = 1;
            o->ownerId = static_cast<std::uint32_t>(i + 1);
            o->boundsMin = scene.Lo()[i];
            o->boundsMax = scene.Hi()[i];
            objs.push_back(o);
            mgr.Objects()->activeList.Add(o);
        }
        buf = &mgr.Buffers()->objOverlap;
        buf->observer = Count;
        buf->observerContext = counter;
        buf->observeOnly = true;
    }
    ~OurBoxes() {
        for (MColObject* o : objs) {
            mgr.Objects()->activeList.Rmv(o);
            o->disposition = MCollisionMgr::NONE;
            mgr.Delete_MColObject(o);
        }
    }
    void Move(const Scene& scene) {
        for (std::size_t i = 0; i < objs.size(); ++i) {
            objs[i]->boundsMin = scene.Lo()[i];
            objs[i]->boundsMax = scene.Hi()[i];
        }
    }
    // Re-sorts the active list and sweeps it into the counting buffer.
    void Sweep() {
        mgr.Objects()->activeList.Update();
        mgr.Objects()->activeList.Collide_ActiveActive(buf);
    }
};

btVector3 Bt(const Vec4f& p) { return btVector3(p.x, p.y, p.z); }

// Bullet's side: a proxy per box in a btDbvtBroadphase.
struct BulletBoxes {
    std::unique_ptr<btDbvtBroadphase> bp = std::make_unique<btDbvtBroadphase>();
    std::unique_ptr<btDefaultCollisionConfiguration> config = std::make_unique<btDefaultCollisionConfiguration>();
    std::unique_ptr<btCollisionDispatcher> dispatcher = std::make_unique<btCollisionDispatcher>(config.get());
    std::vector<btBroadphaseProxy*> proxies;
    explicit BulletBoxes(const Scene& scene) {
        for (std::size_t i = 0; i < scene.Lo().size(); ++i)
            proxies.push_back(bp->createProxy(Bt(scene.Lo()[i]), Bt(scene.Hi()[i]), BOX_SHAPE_PROXYTYPE, nullptr, 1, 1,
                                              dispatcher.get()));
    }
    ~BulletBoxes() {
        for (btBroadphaseProxy* p : proxies) bp->destroyProxy(p, dispatcher.get());
    }
    void Move(const Scene& scene) {
        for (std::size_t i = 0; i < proxies.size(); ++i)
            bp->setAabb(proxies[i], Bt(scene.Lo()[i]), Bt(scene.Hi()[i]), dispatcher.get());
    }
    // Calculates the overlapping pairs; the cache keeps pairs of enlarged
    // boxes, so the exact overlaps among them are counted.
    std::uint64_t ExactPairs() {
        bp->calculateOverlappingPairs(dispatcher.get());
        btBroadphasePairArray& arr = bp->getOverlappingPairCache()->getOverlappingPairArray();
        std::uint64_t exact = 0;
        for (int k = 0; k < arr.size(); ++k) {
            btBroadphaseProxy* a = arr[k].m_pProxy0;
            btBroadphaseProxy* b = arr[k].m_pProxy1;
            exact += Overlap(a->m_aabbMin, a->m_aabbMax, b->m_aabbMin, b->m_aabbMax);
        }
        return exact;
    }
};

std::map<int, double> oursTime, bulletTime;

void Ours(benchmark::State& state) {
    Scene scene(static_cast<int>(state.range(0)));
    std::uint64_t pairs = 0, last = 0;
    OurBoxes ours(scene, &pairs);
    for (auto _ : state) {
        scene.Step();
        ours.Move(scene);
        std::uint64_t before = pairs;
        ours.Sweep();
        last = pairs - before;
    }
    state.counters["pairs/s"] = benchmark::Counter(static_cast<double>(pairs), benchmark::Counter::kIsRate);
    state.counters["pairs/frame"] = static_cast<double>(last);
}

void Bullet(benchmark::State& state) {
    Scene scene(static_cast<int>(state.range(0)));
    BulletBoxes bullet(scene);
    std::uint64_t pairs = 0, last = 0;
    for (auto _ : state) {
        scene.Step();
        bullet.Move(scene);
        const std::uint64_t exact = bullet.ExactPairs();
        pairs += exact;
        last = exact;
    }
    state.counters["pairs/s"] = benchmark::Counter(static_cast<double>(pairs), benchmark::Counter::kIsRate);
    state.counters["pairs/frame"] = static_cast<double>(last);
}

// Both sides see the same seeded frames: the pair counts of a fixed run must agree.
void CheckCounts(int n, int frames) {
    {
        Scene a(n), b(n);
        std::uint64_t ours = 0;
        OurBoxes mine(a, &ours);
        BulletBoxes bullet(b);
        for (int f = 0; f < frames; ++f) {
            a.Step();
            b.Step();
            mine.Move(a);
            bullet.Move(b);
            ours = 0;
            mine.Sweep();
            const std::uint64_t exact = bullet.ExactPairs();
            if (exact != ours) {
                std::fprintf(stderr, "broad phase: %d boxes, frame %d: ours %llu pairs, Bullet %llu\n", n, f,
                             static_cast<unsigned long long>(ours), static_cast<unsigned long long>(exact));
                std::exit(1);
            }
        }
    }
    std::printf("broad phase: %d boxes, %d frames: pair counts agree\n", n, frames);
}

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            std::string name = r.benchmark_name();
            auto slash = name.rfind('/');
            int n = std::atoi(name.c_str() + slash + 1);
            double t = r.GetAdjustedCPUTime(); // processor time: other load on the machine does not count
            if (name.rfind("Ours", 0) == 0)
                oursTime[n] = t;
            else
                bulletTime[n] = t;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

BENCHMARK(Ours)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(Bullet)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    for (int n : {100, 1000, 10000}) CheckCounts(n, 20);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (int n : {100, 1000, 10000})
        if (bulletTime[n] > 0) std::printf("broad phase %5d boxes: ours / Bullet = %.2f\n", n, oursTime[n] / bulletTime[n]);
    if (oursTime[1000] > 0)
        std::printf("ours 1,000 -> 10,000 boxes: %.1fx the time (target at most 14x)\n", oursTime[10000] / oursTime[1000]);
    benchmark::Shutdown();
    return 0;
}
