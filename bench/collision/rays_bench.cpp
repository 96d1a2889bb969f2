// Rays through triangle trees beside Bullet on the same triangles (decoded
// from our trees) and the same seeded segments: rays per second of each,
// their ratio (ours / Bullet) and the number of nearest hits whose distances
// differ by more than 0.01. Ours is the manager's RayCast against the tree as
// a passive object (the broad phase, the object's frame, the tree, the hit
// records); Bullet is what its users call for the same answer,
// btCollisionWorld::rayTest against the mesh as a static object of a world
// (its broad phase, the object's frame, the BVH, the nearest-hit callback).
// ratio_peer_shape_only keeps the figure against the BVH shape's own
// performRaycast alone, without Bullet's world around it.
#include <benchmark/benchmark.h>

#include <btBulletCollisionCommon.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <random>

#include "bench/BulletMeshWorld.h"
#include "collision/CollFile.h"
#include "collision/RayCast.h"
#include "collision/Collision.h"
#include "tools/lib/CollisionWriter.h"
#include "tools/lib/DemoCollision.h"

using namespace Collision;

namespace {

struct Scene {
    TriTree tree;
    // Ours: the tree as a passive object of a manager, cast through RayCast.
    std::unique_ptr<MCollisionMgr> mgr;
    BTree btree;
    MRayObject* ray = nullptr;
    std::vector<std::pair<V3, V3>> segments;
    BulletMeshWorld bullet;
};

std::unique_ptr<Scene> MakeScene(const std::vector<tools::ColTri>& tris, float lo, float hi, unsigned seed,
                                 unsigned leaf) {
    SetCollisionScale(100.0);
    auto s = std::make_unique<Scene>();
    tools::Bytes bytes;
    std::string err;
    tools::TriTreeOptions opt;
    opt.leafTriangles = leaf;
    if (!tools::WriteTriTree(tris, bytes, err, opt)) return nullptr;
    ByteCursor in(bytes.data(), bytes.size());
    if (!ReadTriTree(in, s->tree)) return nullptr;
    s->mgr = std::make_unique<MCollisionMgr>(nullptr, nullptr);
    if (!LoadBTree(s->tree, s->btree)) return nullptr;
    MColObject* o = s->mgr->New_MColObject();
    o->btree = &s->btree;
    o->iAm = 0x2F;
    o->ownerId = 1;
    o->SignalStateHasChanged();
    s->mgr->SetObjDisposition(o, MCollisionMgr::PASSIVE_TREE);
    s->ray = s->mgr->New_MRayObject();
    s->ray->flags |= RAY_MANUAL;
    s->bullet.Build(s->tree);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(lo, hi);
    for (int i = 0; i < 4096; ++i) s->segments.push_back({{u(rng), u(rng), u(rng)}, {u(rng), u(rng), u(rng)}});
    return s;
}

struct Nearest : btTriangleRaycastCallback {
    Nearest(const btVector3& from, const btVector3& to) : btTriangleRaycastCallback(from, to, kF_FilterBackfaces) {}
    btScalar reportHit(const btVector3&, btScalar fraction, int, int) override {
        if (fraction < best) best = fraction;
        return fraction;
    }
    btScalar best = 2;
};

// The nearest front-facing hit, as our rays report it.
struct Closest : btCollisionWorld::ClosestRayResultCallback {
    Closest(const btVector3& from, const btVector3& to) : ClosestRayResultCallback(from, to) {
        m_flags = btTriangleRaycastCallback::kF_FilterBackfaces;
    }
};

void RunRays(benchmark::State& state, Scene* s) {
    if (!s) {
        state.SkipWithError("scene could not be built");
        return;
    }
    double oursTime = 0, bulletTime = 0, shapeTime = 0;
    std::int64_t rays = 0, differ = 0;
    std::vector<float> ours(s->segments.size()), theirs(s->segments.size()), shapeOnly(s->segments.size());
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        for (size_t i = 0; i < s->segments.size(); ++i) {
            const V3 a = s->segments[i].first, b = s->segments[i].second;
            // 0x200000: every cast tests afresh.
            const MRayObjRec* h = RayCastOn(*s->mgr, MathLib::Vec3f{a.x, a.y, a.z}, MathLib::Vec3f{b.x, b.y, b.z}, 0x2F,
                                            0, 0x200000 | 0xFFFF, s->ray);
            ours[i] = h ? h->contact.depth : -1.0f;
        }
        auto t1 = std::chrono::steady_clock::now();
        for (size_t i = 0; i < s->segments.size(); ++i) {
            const V3 a = s->segments[i].first, b = s->segments[i].second;
            const btVector3 from(a.x, a.y, a.z), to(b.x, b.y, b.z);
            Closest cb(from, to);
            s->bullet.world->rayTest(from, to, cb);
            theirs[i] = cb.hasHit() ? cb.m_closestHitFraction * Len(b - a) : -1.0f;
        }
        auto t2 = std::chrono::steady_clock::now();
        for (size_t i = 0; i < s->segments.size(); ++i) {
            const V3 a = s->segments[i].first, b = s->segments[i].second;
            const btVector3 from(a.x, a.y, a.z), to(b.x, b.y, b.z);
            Nearest cb(from, to);
            s->bullet.shape->performRaycast(&cb, from, to);
            shapeOnly[i] = cb.best <= 1 ? cb.best * Len(b - a) : -1.0f;
        }
        auto t3 = std::chrono::steady_clock::now();
        oursTime += std::chrono::duration<double>(t1 - t0).count();
        bulletTime += std::chrono::duration<double>(t2 - t1).count();
        shapeTime += std::chrono::duration<double>(t3 - t2).count();
        rays += static_cast<std::int64_t>(s->segments.size());
        benchmark::DoNotOptimize(ours.data());
        benchmark::DoNotOptimize(theirs.data());
        benchmark::DoNotOptimize(shapeOnly.data());
    }
    // Bullet's two ways must give the same nearest hits, else the world's
    // figure is not the same work.
    for (size_t i = 0; i < theirs.size(); ++i)
        if ((theirs[i] < 0) != (shapeOnly[i] < 0) || std::fabs(theirs[i] - shapeOnly[i]) > 1e-3f) {
            state.SkipWithError("Bullet's world and shape casts disagree");
            return;
        }
    for (size_t i = 0; i < ours.size(); ++i)
        if ((ours[i] < 0) != (theirs[i] < 0) || std::fabs(ours[i] - theirs[i]) > 0.01f) ++differ;
    state.counters["ours_rays_per_s"] = double(rays) / oursTime;
    state.counters["bullet_rays_per_s"] = double(rays) / bulletTime;
    state.counters["ratio"] = oursTime / bulletTime; // ours / Bullet time
    state.counters["ratio_peer_shape_only"] = oursTime / shapeTime;
    state.counters["hits_differing"] = double(differ);
}

void BM_RaysDemoLevel(benchmark::State& state) {
    static std::unique_ptr<Scene> s = MakeScene(tools::DemoLevelTriangles("1-01"), -3200, 3200, 11, 2);
    RunRays(state, s.get());
}
BENCHMARK(BM_RaysDemoLevel)->Unit(benchmark::kMillisecond);

void BM_RaysRandomScene(benchmark::State& state) {
    static std::unique_ptr<Scene> s = [] {
        std::mt19937 rng(42);
        std::uniform_real_distribution<float> pos(-10000, 10000), off(-60, 60);
        std::vector<tools::ColTri> tris(100000);
        for (tools::ColTri& t : tris) {
            const float c[3] = {pos(rng), pos(rng), pos(rng)};
            for (auto& v : t.v)
                for (int a = 0; a < 3; ++a) v[a] = c[a] + off(rng);
            t.id = 1;
        }
        return MakeScene(tris, -10000, 10000, 12, 8);
    }();
    RunRays(state, s.get());
}
BENCHMARK(BM_RaysRandomScene)->Unit(benchmark::kMillisecond);

} // namespace
