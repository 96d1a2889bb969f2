// The broad phase against Bullet's btDbvtBroadphase on the same boxes: 100,
// 1,000 and 10,000 boxes at constant density over a plane, a few overlaps
// each, moved by seeded steps every frame. Ours re-sorts the active list and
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

struct Scene {
    std::vector<Vec4f> lo, hi;
    std::mt19937 rng;
    float side = 0;

    explicit Scene(int n) : rng(77) {
        // About one box per 20 x 20 of plane; boxes of 4 to 12 give a few overlaps each.
        side = std::sqrt(static_cast<float>(n)) * 20.0f;
        std::uniform_real_distribution<float> pos(0, side), size(4, 12), h(0, 10);
        for (int i = 0; i < n; ++i) {
            Vec4f a{pos(rng), h(rng), pos(rng), 0};
            float s = size(rng);
            lo.push_back(a);
            hi.push_back(a + Vec4f{s, s, s, 0});
        }
    }
    void Step() {
        std::uniform_real_distribution<float> d(-0.5f, 0.5f);
        for (std::size_t i = 0; i < lo.size(); ++i) {
            Vec4f m{d(rng), d(rng) * 0.1f, d(rng), 0};
            lo[i] = lo[i] + m;
            hi[i] = hi[i] + m;
        }
    }
};

void Count(void* ctx, MColObject*, MColObject*) { ++*static_cast<std::uint64_t*>(ctx); }

bool Overlap(const btVector3& a0, const btVector3& a1, const btVector3& b0, const btVector3& b1) {
    return a1.x() >= b0.x() && b1.x() >= a0.x() && a1.y() >= b0.y() && b1.y() >= a0.y() && a1.z() >= b0.z() &&
           b1.z() >= a0.z();
}


std::map<int, double> oursTime, bulletTime;

void Ours(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    Scene scene(n);
    MCollisionMgr mgr(nullptr, nullptr);
    std::vector<MColObject*> objs;
    for (int i = 0; i < n; ++i) {
        MColObject* o = mgr.New_MColObject();
        o->state = 0;
        o->iAm = o->collideWith = 1;
        o->ownerId = static_cast<std::uint32_t>(i + 1);
        o->boundsMin = scene.lo[static_cast<std::size_t>(i)];
        o->boundsMax = scene.hi[static_cast<std::size_t>(i)];
        objs.push_back(o);
        mgr.Objects()->activeList.Add(o);
    }
    ObjOverlapBuffer& buf = mgr.Buffers()->objOverlap;
    std::uint64_t pairs = 0, last = 0;
    buf.observer = Count;
    buf.observerContext = &pairs;
    buf.observeOnly = true;

    for (auto _ : state) {
        scene.Step();
        for (int i = 0; i < n; ++i) {
            objs[static_cast<std::size_t>(i)]->boundsMin = scene.lo[static_cast<std::size_t>(i)];
            objs[static_cast<std::size_t>(i)]->boundsMax = scene.hi[static_cast<std::size_t>(i)];
        }
        std::uint64_t before = pairs;
        mgr.Objects()->activeList.Update();
        mgr.Objects()->activeList.Collide_ActiveActive(&buf);
        last = pairs - before;

    }
    state.counters["pairs/s"] = benchmark::Counter(static_cast<double>(pairs), benchmark::Counter::kIsRate);
    state.counters["pairs/frame"] = static_cast<double>(last);
    for (MColObject* o : objs) {
        mgr.Objects()->activeList.Rmv(o);
        o->disposition = MCollisionMgr::NONE;
        mgr.Delete_MColObject(o);
    }
}

void Bullet(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    Scene scene(n);
    auto bp = std::make_unique<btDbvtBroadphase>();
    auto dispatcherConfig = std::make_unique<btDefaultCollisionConfiguration>();
    auto dispatcher = std::make_unique<btCollisionDispatcher>(dispatcherConfig.get());
    std::vector<btBroadphaseProxy*> proxies;
    auto v = [](const Vec4f& p) { return btVector3(p.x, p.y, p.z); };
    for (int i = 0; i < n; ++i)
        proxies.push_back(bp->createProxy(v(scene.lo[static_cast<std::size_t>(i)]), v(scene.hi[static_cast<std::size_t>(i)]),
                                          BOX_SHAPE_PROXYTYPE, nullptr, 1, 1, dispatcher.get()));
    std::uint64_t pairs = 0, last = 0;
    for (auto _ : state) {
        scene.Step();
        for (int i = 0; i < n; ++i)
            bp->setAabb(proxies[static_cast<std::size_t>(i)], v(scene.lo[static_cast<std::size_t>(i)]),
                        v(scene.hi[static_cast<std::size_t>(i)]), dispatcher.get());
        bp->calculateOverlappingPairs(dispatcher.get());
        // The cache keeps pairs of enlarged boxes: count the exact overlaps.
        btBroadphasePairArray& arr = bp->getOverlappingPairCache()->getOverlappingPairArray();
        std::uint64_t exact = 0;
        for (int k = 0; k < arr.size(); ++k) {
            btBroadphaseProxy* a = arr[k].m_pProxy0;
            btBroadphaseProxy* b = arr[k].m_pProxy1;
            exact += Overlap(a->m_aabbMin, a->m_aabbMax, b->m_aabbMin, b->m_aabbMax);
        }
        pairs += exact;
        last = exact;
    }
    state.counters["pairs/s"] = benchmark::Counter(static_cast<double>(pairs), benchmark::Counter::kIsRate);
    state.counters["pairs/frame"] = static_cast<double>(last);
    for (btBroadphaseProxy* p : proxies) bp->destroyProxy(p, dispatcher.get());
}

// Both sides see the same seeded frames: the pair counts of a fixed run must agree.
void CheckCounts(int n, int frames) {
    Scene a(n), b(n);
    MCollisionMgr mgr(nullptr, nullptr);
    std::vector<MColObject*> objs;
    for (int i = 0; i < n; ++i) {
        MColObject* o = mgr.New_MColObject();
        o->state = 0;
        o->iAm = o->collideWith = 1;
        o->ownerId = static_cast<std::uint32_t>(i + 1);
        o->boundsMin = a.lo[static_cast<std::size_t>(i)];
        o->boundsMax = a.hi[static_cast<std::size_t>(i)];
        objs.push_back(o);
        mgr.Objects()->activeList.Add(o);
    }
    ObjOverlapBuffer& buf = mgr.Buffers()->objOverlap;
    std::uint64_t ours = 0;
    buf.observer = Count;
    buf.observerContext = &ours;
    buf.observeOnly = true;
    auto bp = std::make_unique<btDbvtBroadphase>();
    auto config = std::make_unique<btDefaultCollisionConfiguration>();
    auto dispatcher = std::make_unique<btCollisionDispatcher>(config.get());
    std::vector<btBroadphaseProxy*> proxies;
    auto v = [](const Vec4f& p) { return btVector3(p.x, p.y, p.z); };
    for (int i = 0; i < n; ++i)
        proxies.push_back(bp->createProxy(v(b.lo[static_cast<std::size_t>(i)]), v(b.hi[static_cast<std::size_t>(i)]),
                                          BOX_SHAPE_PROXYTYPE, nullptr, 1, 1, dispatcher.get()));
    for (int f = 0; f < frames; ++f) {
        a.Step();
        b.Step();
        for (int i = 0; i < n; ++i) {
            objs[static_cast<std::size_t>(i)]->boundsMin = a.lo[static_cast<std::size_t>(i)];
            objs[static_cast<std::size_t>(i)]->boundsMax = a.hi[static_cast<std::size_t>(i)];
            bp->setAabb(proxies[static_cast<std::size_t>(i)], v(b.lo[static_cast<std::size_t>(i)]),
                        v(b.hi[static_cast<std::size_t>(i)]), dispatcher.get());
        }
        ours = 0;
        mgr.Objects()->activeList.Update();
        mgr.Objects()->activeList.Collide_ActiveActive(&buf);
        bp->calculateOverlappingPairs(dispatcher.get());
        btBroadphasePairArray& arr = bp->getOverlappingPairCache()->getOverlappingPairArray();
        std::uint64_t exact = 0;
        for (int k = 0; k < arr.size(); ++k)
            exact += Overlap(arr[k].m_pProxy0->m_aabbMin, arr[k].m_pProxy0->m_aabbMax, arr[k].m_pProxy1->m_aabbMin,
                             arr[k].m_pProxy1->m_aabbMax);
        if (exact != ours) {
            std::fprintf(stderr, "broad phase: %d boxes, frame %d: ours %llu pairs, Bullet %llu\n", n, f,
                         static_cast<unsigned long long>(ours), static_cast<unsigned long long>(exact));
            std::exit(1);
        }
    }
    for (btBroadphaseProxy* p : proxies) bp->destroyProxy(p, dispatcher.get());
    for (MColObject* o : objs) {
        mgr.Objects()->activeList.Rmv(o);
        o->disposition = MCollisionMgr::NONE;
        mgr.Delete_MColObject(o);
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
            double t = r.GetAdjustedRealTime();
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
