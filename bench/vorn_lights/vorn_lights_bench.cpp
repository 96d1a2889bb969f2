// The engine's per-frame object-lighting pass on the demo level beside
// Bullet. Ours: ObjectLightInfo::Update over 512 moving objects and 64 point
// map lights, casting its shadow rays (at most 200 a frame) through the
// collision manager against level 1-01's collision tree. Peer: the same
// nearest-three-lights choice in plain C++ for every object, and Bullet's
// btCollisionWorld::rayTest over the same triangles answering the very rays
// our pass cast that frame (recorded while ours runs, so both answer the same
// segments). Moving the objects is outside both timings. The counter "ratio"
// is ours / peer time; "shadow_answers_differing" counts rays whose hit or
// miss differs between the two.
#include <benchmark/benchmark.h>

#include <btBulletCollisionCommon.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include "Components/MathLib/RandKnuth.h"
#include "Vorn/CollisionManager.h"
#include "Vorn/LightManager.h"
#include "Vorn/ObjectLightInfo.h"
#include "Vorn/PS2/QIBBaseObj.h"
#include "Vorn/PS2/QIBFrame.h"
#include "Vorn/PS2/QIBLights.h"
#include "Vorn/Vorn.h"
#include "Vorn/VornInternal.h"
#include "backend/baseobj.h"
#include "bench/BulletMeshWorld.h"
#include "collision/CollFile.h"
#include "collision/Collision.h"
#include "collision/RayCast.h"
#include "tools/lib/CollisionWriter.h"
#include "tools/lib/DemoCollision.h"

namespace {

using MathLib::Vec3f;
using MathLib::Vec4f;

constexpr int kObjects = 512;
constexpr int kLights = 64;

// The level's collision tree as a passive object of a manager; each cast is
// recorded with its answer while recording is on.
struct LevelCollision : Vorn::ICollisionManager {
    Collision::TriTree tree;
    std::unique_ptr<Collision::MCollisionMgr> mgr;
    Collision::BTree btree;
    Collision::MRayObject* ray = nullptr;
    struct Cast {
        Vec3f from, to;
        bool hit;
    };
    std::vector<Cast> casts;

    bool RayCast(const Vec3f& from, const Vec3f& to) override {
        const bool hit = Collision::RayCastOn(*mgr, from, to, 0x2F, 0, 0x200000 | 0xFFFF, ray) != nullptr;
        casts.push_back({from, to, hit});
        return hit;
    }
};

struct Scene {
    LevelCollision collision;
    std::vector<tools::ColTri> triangles;
    BulletMeshWorld bullet;
    std::vector<baseobj*> objects;
    std::vector<Vec3f> lightAt;
    Vorn::ObjectLightInfo info;
    bool ok = false;
};

bool BuildCollision(Scene& s) {
    Collision::SetCollisionScale(100.0);
    s.triangles = tools::DemoLevelTriangles("1-01");
    tools::Bytes bytes;
    std::string err;
    if (!tools::WriteTriTree(s.triangles, bytes, err, tools::TriTreeOptions{})) return false;
    Collision::ByteCursor in(bytes.data(), bytes.size());
    if (!Collision::ReadTriTree(in, s.collision.tree)) return false;
    s.collision.mgr = std::make_unique<Collision::MCollisionMgr>(nullptr, nullptr);
    if (!Collision::LoadBTree(s.collision.tree, s.collision.btree)) return false;
    Collision::MColObject* o = s.collision.mgr->New_MColObject();
    o->btree = &s.collision.btree;
    o->iAm = 0x2F;
    o->ownerId = 1;
    o->SignalStateHasChanged();
    s.collision.mgr->SetObjDisposition(o, Collision::MCollisionMgr::PASSIVE_TREE);
    s.collision.ray = s.collision.mgr->New_MRayObject();
    s.collision.ray->flags |= Collision::RAY_MANUAL;
    // Bullet: the same triangles (decoded from our tree) in a collision world.
    s.bullet.Build(s.collision.tree);
    return true;
}

// Object i's position at frame f: circling slowly over both rooms.
Vec3f ObjectAt(int i, int f) {
    const float a = 0.05f * float(f) + 0.37f * float(i);
    const float x = 100.0f + float((i * 37) % 1800) + 40.0f * std::cos(a);
    const float z = 100.0f + float((i * 53) % 800) + 40.0f * std::sin(a);
    return Vec3f{x, 60.0f + float(i % 5) * 20.0f, z};
}

void Place(baseobj* o, const Vec3f& at) {
    MathLib::Matrix m = MathLib::Matrix::_identity;
    m.row[3] = Vec4f{at.x, at.y, at.z, 1.0f};
    Vorn::QIBSetBaseObjMatrix(o, m);
}

// The scene lives from the first benchmark to the end of main, which takes it
// down before the engine's pools go (a static scene outlived them).
Scene* gScene = nullptr;

Scene* MakeScene() {
    if (!gScene) gScene = new Scene;
    Scene& s = *gScene;
    if (s.ok) return &s;
    if (!BuildCollision(s)) return nullptr;
    Vorn::VornInitBlock block;
    block.collisionManager = &s.collision;
    Vorn::InitialiseVorn(block);
    Vorn::ILightManagerInternal* lights = Vorn::theVornInternal.GetLightManagerInternal();
    // 64 point map lights on an 8 x 8 grid over both rooms, 250 up, range 600.
    for (int i = 0; i < kLights; ++i) {
        Vorn::MapLight record;
        record.kind = 1;
        record.colourIndex = 16 + i;
        record.intensity = 1.0f;
        record.second = 600.0f;
        record.colour = Vorn::Colour(255, 255, 255, 255);
        record.pointRecord = 1; // its position is the record's vector
        const Vec3f at{125.0f + 250.0f * float(i % 8), 250.0f, 60.0f + 125.0f * float(i / 8)};
        record.vector = Vec4f{at.x, at.y, at.z, 1.0f};
        auto* light = new Vorn::WrappedLight(record, i);
        light->SetActive(true);
        light->CastShadows(true);
        lights->RegisterLight(light);
        s.lightAt.push_back(at);
    }
    for (int i = 0; i < kObjects; ++i) {
        baseobj* o = Vorn::QIBCreateBaseObj(nullptr);
        o->mBounds[0] = Vec4f{-10.0f, -10.0f, -10.0f, 0.0f};
        o->mBounds[1] = Vec4f{10.0f, 10.0f, 10.0f, 0.0f};
        Place(o, ObjectAt(i, 0));
        s.info.RegisterObject(o);
        s.info.SetObjectShadowFlag(o, true); // receives world shadows: its rays are cast every frame
        s.objects.push_back(o);
    }
    s.ok = true;
    return &s;
}

// The peer's light choice: the three nearest lights whose range reaches the
// object's centre, by distance over range, ties to the lower index.
void NearestThree(const std::vector<Vec3f>& lights, const Vec3f& p, int out[3]) {
    float best[3] = {1e30f, 1e30f, 1e30f};
    out[0] = out[1] = out[2] = -1;
    for (int l = 0; l < int(lights.size()); ++l) {
        const float dx = p.x - lights[size_t(l)].x, dy = p.y - lights[size_t(l)].y, dz = p.z - lights[size_t(l)].z;
        const float d = std::sqrt(dx * dx + dy * dy + dz * dz) / 600.0f;
        if (d >= 1.0f) continue;
        for (int k = 0; k < 3; ++k)
            if (d < best[k]) {
                for (int m = 2; m > k; --m) {
                    best[m] = best[m - 1];
                    out[m] = out[m - 1];
                }
                best[k] = d;
                out[k] = l;
                break;
            }
    }
}

void BM_ObjectLightPass(benchmark::State& state) {
    Scene* s = MakeScene();
    if (!s) {
        state.SkipWithError("scene could not be built");
        return;
    }
    MathLib::gRandKnuth.ReSeed(12345);
    Vorn::ILightManagerInternal* lights = Vorn::theVornInternal.GetLightManagerInternal();
    double ours = 0, peer = 0;
    std::int64_t rays = 0, differ = 0, frames = 0;
    int frame = 1;
    std::vector<int> chosen(3 * kObjects);
    for (auto _ : state) {
        for (int i = 0; i < kObjects; ++i) Place(s->objects[size_t(i)], ObjectAt(i, frame));
        ++frame;
        s->collision.casts.clear();
        const auto t0 = std::chrono::steady_clock::now();
        s->info.Update(lights, &s->collision);
        const auto t1 = std::chrono::steady_clock::now();
        for (int i = 0; i < kObjects; ++i) NearestThree(s->lightAt, ObjectAt(i, frame - 1), &chosen[size_t(3 * i)]);
        std::int64_t different = 0;
        for (const LevelCollision::Cast& c : s->collision.casts) {
            const btVector3 from(c.from.x, c.from.y, c.from.z), to(c.to.x, c.to.y, c.to.z);
            btCollisionWorld::ClosestRayResultCallback hit(from, to);
            hit.m_flags |= btTriangleRaycastCallback::kF_FilterBackfaces; // our trees are one-sided
            s->bullet.world->rayTest(from, to, hit);
            different += hit.hasHit() != c.hit;
        }
        const auto t2 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(chosen.data());
        ours += std::chrono::duration<double>(t1 - t0).count();
        peer += std::chrono::duration<double>(t2 - t1).count();
        rays += std::int64_t(s->collision.casts.size());
        differ += different;
        ++frames;
    }
    state.counters["rays_per_frame"] = frames ? double(rays) / double(frames) : 0.0;
    state.counters["ours_ms_per_frame"] = frames ? 1000.0 * ours / double(frames) : 0.0;
    state.counters["peer_ms_per_frame"] = frames ? 1000.0 * peer / double(frames) : 0.0;
    state.counters["ratio"] = peer > 0 ? ours / peer : 0.0; // ours / peer time
    state.counters["shadow_answers_differing"] = double(differ);
}
BENCHMARK(BM_ObjectLightPass)->Unit(benchmark::kMillisecond);

void DestroyScene() {
    if (!gScene) return;
    for (baseobj* o : gScene->objects) {
        gScene->info.DeregisterObject(o);
        Vorn::QIBDestroyBaseObj(o);
    }
    const bool started = gScene->ok;
    delete gScene;
    gScene = nullptr;
    if (started) Vorn::FinaliseVorn();
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    DestroyScene();
    return 0;
}
