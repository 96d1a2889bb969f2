// A frame of 480 bullets in flight: 24 scatter volleys of 20 pellets fired
// across level 8-01's range at four standing bodies (the NPC bodies'
// capsules) and the panels and floor behind them. Ours times the bullets'
// whole frame: each bullet's UpdatePosition (its move, the projectile
// base's one RayCast, the glass post, the struck body's and the bullet's
// handlers, the hole's corner rays), and, apart, the same RayCast calls
// alone. The peer is Bullet: btCollisionWorld::rayTest with a
// ClosestRayResultCallback on the same segments, in a btDbvtBroadphase
// world holding the same triangles (those the bullets' surface mask 0x4000
// meets, as one btBvhTriangleMeshShape) and the bodies' part capsules
// (btCapsuleShape), built before any timing. Counters: ratio_rays (our rays
// alone / Bullet's rays, the equal work), ratio (our whole bullet frame /
// Bullet's rays) with rays_share (the share of our frame spent in the
// rays), the hits, the bursts the handlers spawned (counted, not run) and
// hits_differing (segments whose nearest hits differ between the two sides
// by presence or by more than 0.05 units), which must be 0.
#include <benchmark/benchmark.h>

#include <btBulletCollisionCommon.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "Components/EntityLibs/EntityFactory.h"
#include "Components/EntityLibs/Sentient.h"
#include "FrontEnd/GameInfo.h"
#include "GameEntities/HEADERS/Bullet.h"
#include "bench/LevelWorld.h"
#include "collision/Capsule.h"
#include "collision/CollFile.h"
#include "collision/Collision.h"
#include "collision/CollisionCache.h"
#include "collision/RayCast.h"
#include "game/flow/Game.h"
#include "tools/lib/CollisionWriter.h"
#include "tools/lib/DemoCollision.h"
#include "tools/lib/DemoLevel801.h"
#include "tools/lib/NPCBodyCollision.h"
#include "world/PersistData.h"
#include "world/World.h"

namespace {

using MathLib::Vec3f;

constexpr int kVolleys = 24, kPellets = 20, kBodies = 4;
constexpr unsigned short kBulletMask = 0x4000;

// A standing body that counts what strikes it (its health never runs out,
// so every iteration meets the same bodies), and the firer of the volleys.
class VolleyBody : public ENTITYsentient {
public:
    void DecrementHealth(float, void const*) override { ++struck; }
    void EntityCollisionHandler(ENTITYcollisionable*, COLLISION_REC&, bool) override { ++handled; }
    int Rest() {
        for (;;)
            if (SleepInState() >= 0) return 1;
    }
    void Despatch(int state, bool isTrigger) override {
        static int (VolleyBody::*const kStates[])() = {&VolleyBody::FlagScriptScheduleManager, &VolleyBody::RunScript,
                                                       &VolleyBody::FlagScriptExecutionManager, &VolleyBody::Rest};
        DespatchStates(this, state, isTrigger, kStates, -3);
    }
    int struck = 0, handled = 0;
};
EntityFactoryOf<VolleyBody> volleyBodies{"VolleyBody", "ENTITYsentient", 0, 0};

struct Segment {
    Vec3f from, to;
};

struct VolleyScene {
    GameInfo info;
    GameInfo* savedInfo = pGameInfo;
    std::unique_ptr<BrondelsWorld> world;
    std::vector<std::unique_ptr<PersistData>> records;
    VolleyBody* firer = nullptr;
    std::vector<VolleyBody*> bodies;
    std::vector<std::unique_ptr<Collision::MC_CapsuleList>> capsuleLists;
    std::vector<Collision::MColObject*> bodyObjects;
    // The volleys' starts and pellet directions (seeded).
    std::vector<Segment> aims;
    // Bullet's world.
    std::unique_ptr<btTriangleMesh> mesh;
    std::unique_ptr<btBvhTriangleMeshShape> meshShape;
    std::vector<std::unique_ptr<btCapsuleShape>> capsuleShapes;
    std::vector<std::unique_ptr<btCompoundShape>> compounds;
    std::vector<std::unique_ptr<btCollisionObject>> objects;
    std::unique_ptr<btDefaultCollisionConfiguration> config;
    std::unique_ptr<btCollisionDispatcher> dispatcher;
    std::unique_ptr<btDbvtBroadphase> broadphase;
    std::unique_ptr<btCollisionWorld> bullet;
    bool ready = false;

    VolleyScene() {
        pGameInfo = &info;
        Game::ClearPlayers();
        Game::CreateFromGameInfo();
        world = std::make_unique<BrondelsWorld>();
        world->WorldStart();
        theWorld = world.get();
        tools::Bytes file;
        std::string error;
        if (!tools::DemoLevelCollisionFile(tools::kLevel801, file, error) ||
            !LoadCollisionFileBytes("8-01.geocol", file.data(), file.size()))
            return;
        world->RegisterCollisionInformation("8-01.geocol");
        theEntityList.AddFactoryList([] { return 2; },
                                     [](int i) -> EntityFactory* {
                                         return i == 0 ? static_cast<EntityFactory*>(&volleyBodies)
                                                       : &BULLETFactoryBase;
                                     });
        // The firer far behind the range; the four bodies across the range,
        // 250 in front of the panels.
        auto add = [&](float x, float z) {
            auto r = std::make_unique<PersistData>();
            r->classId = EntityClassIDFromName("VolleyBody");
            r->matrix.row[3] = MathLib::Vec4f{x, 0.0f, z, 1.0f};
            r->deferred = 1;
            records.push_back(std::move(r));
        };
        add(800.0f, 5000.0f);
        for (int i = 0; i < kBodies; ++i) add(350.0f + 300.0f * static_cast<float>(i), 250.0f);
        std::vector<PersistData*> raw;
        for (auto& r : records) raw.push_back(r.get());
        WorldMap& map = world->GetWorldMap();
        map.SetRecords(raw);
        for (int i = 0; i < static_cast<int>(raw.size()); ++i) map.CreateWorldEntity(i);
        firer = dynamic_cast<VolleyBody*>(world->GetEntityFromWorld(map.VerifyEntityInstantiated(0)));
        for (int i = 1; i <= kBodies; ++i)
            bodies.push_back(dynamic_cast<VolleyBody*>(world->GetEntityFromWorld(map.VerifyEntityInstantiated(i))));
        if (!firer) return;
        for (VolleyBody* b : bodies)
            if (!b) return;
        world->Run(1.0f / 60.0f);
        if (!MakeBodies()) return;
        MakeAims();
        if (!MakeBullet(file)) return;
        ready = true;
    }

    // Each body's part capsules as one passive object of the collision
    // manager, owned by the body (a struck body is an entity hit).
    bool MakeBodies() {
        Collision::MCollisionMgr& mgr = Collision::WorldCollisionMgr();
        const std::vector<Collision::CapsuleRec> recs = tools::NPCBodyCollision::Capsules();
        for (VolleyBody* b : bodies) {
            auto list = std::make_unique<Collision::MC_CapsuleList>();
            if (!list->Allocate(static_cast<std::uint32_t>(recs.size()))) return false;
            for (std::size_t i = 0; i < recs.size(); ++i) {
                const Collision::CapsuleRec& c = recs[i];
                Collision::MC_Capsule& o = list->Capsules()[i];
                o.a = MathLib::Vec4f{c.a[0], c.a[1], c.a[2], c.a[3]};
                o.b = MathLib::Vec4f{c.b[0], c.b[1], c.b[2], c.b[3]};
                o.radius = c.radius, o.lookFor = c.lookFor, o.iAm = c.iAm, o.id = c.id, o.bone = c.bone;
            }
            Collision::MColObject* o = mgr.New_MColObject();
            if (!o) return false;
            o->capsules = list.get();
            o->iAm = 0x8;
            o->collideWith = 0;
            o->ownerId = b->collisionId;
            o->userData = static_cast<Entity*>(b);
            o->userKind = 1;
            MathLib::Matrix inverse = b->matrix;
            o->world = b->matrix;
            o->inverse = inverse.SelfInvert();
            o->SignalStateHasChanged();
            mgr.SetObjDisposition(o, Collision::MCollisionMgr::PASSIVE_TREE);
            bodyObjects.push_back(o);
            capsuleLists.push_back(std::move(list));
        }
        return true;
    }

    // 24 volleys from across the range's south half, each aimed at a body's
    // chest or legs or at a panel, 20 pellets within about 4 degrees.
    void MakeAims() {
        std::mt19937 rng(801);
        std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
        for (int v = 0; v < kVolleys; ++v) {
            const Vec3f from{150.0f + 55.0f * static_cast<float>(v), 140.0f, 850.0f};
            Vec3f target;
            if (v % 3 == 2)
                target = Vec3f{tools::Range801PanelX(v % 7), 200.0f, 0.0f};
            else
                target = bodies[static_cast<std::size_t>(v % kBodies)]->matrix.row[3].Xyz() +
                         Vec3f{0.0f, v % 3 == 0 ? 120.0f : 45.0f, 0.0f};
            const Vec3f d = target - from;
            const Vec3f dir = d * (1.0f / d.Magnitude());
            for (int p = 0; p < kPellets; ++p) {
                Vec3f s = dir + Vec3f{unit(rng), unit(rng), unit(rng)} * 0.07f;
                aims.push_back({from, s * (1.0f / s.Magnitude())});
            }
        }
    }

    // The level's triangles as our trees hold them (decoded from the same
    // file), those the bullets' mask meets.
    bool MakeBullet(const tools::Bytes& file) {
        Collision::CollFileData data;
        std::string error;
        if (!Collision::ReadCollisionFile(file.data(), file.size(), "8-01.geocol", data, error)) return false;
        mesh = std::make_unique<btTriangleMesh>();
        for (const auto& set : data.sets)
            for (const Collision::CollEntry& e : set)
                if (e.tri)
                    for (const tools::ColTri& t : tools::DecodeTriTree(*e.tri))
                        if (t.surface & kBulletMask)
                            mesh->addTriangle(btVector3(t.v[0][0], t.v[0][1], t.v[0][2]),
                                              btVector3(t.v[1][0], t.v[1][1], t.v[1][2]),
                                              btVector3(t.v[2][0], t.v[2][1], t.v[2][2]), false);
        meshShape = std::make_unique<btBvhTriangleMeshShape>(mesh.get(), true);
        config = std::make_unique<btDefaultCollisionConfiguration>();
        dispatcher = std::make_unique<btCollisionDispatcher>(config.get());
        broadphase = std::make_unique<btDbvtBroadphase>();
        bullet = std::make_unique<btCollisionWorld>(dispatcher.get(), broadphase.get(), config.get());
        auto level = std::make_unique<btCollisionObject>();
        level->setCollisionShape(meshShape.get());
        bullet->addCollisionObject(level.get());
        objects.push_back(std::move(level));
        const std::vector<Collision::CapsuleRec> recs = tools::NPCBodyCollision::Capsules();
        for (VolleyBody* b : bodies) {
            auto c = std::make_unique<btCompoundShape>();
            for (const Collision::CapsuleRec& r : recs) {
                if (!(r.iAm & kBulletMask)) continue; // the whole body: met by no ray
                const btVector3 a(r.a[0], r.a[1], r.a[2]), e(r.b[0], r.b[1], r.b[2]);
                // Bullet's capsule lies along its y axis, as every body part does.
                auto shape = std::make_unique<btCapsuleShape>(r.radius, (e - a).length());
                btTransform t;
                t.setIdentity();
                t.setOrigin((a + e) * 0.5f);
                c->addChildShape(t, shape.get());
                capsuleShapes.push_back(std::move(shape));
            }
            auto o = std::make_unique<btCollisionObject>();
            btTransform at;
            at.setIdentity();
            const Vec3f p = b->matrix.row[3].Xyz();
            at.setOrigin(btVector3(p.x, p.y, p.z));
            o->setWorldTransform(at);
            o->setCollisionShape(c.get());
            bullet->addCollisionObject(o.get());
            compounds.push_back(std::move(c));
            objects.push_back(std::move(o));
        }
        bullet->updateAabbs();
        return true;
    }

    // The volleys' bullets, spawned as the player kinds spawn them: the
    // shotgun's scatter rounds (weapon 24, kind 5), firer kind 4.
    std::vector<BULLET*> Spawn() {
        std::vector<BULLET*> out;
        out.reserve(aims.size());
        for (const Segment& a : aims) {
            const int id = SpawnBulletFrom(*firer, a.from, a.to, 24, 5, 4);
            out.push_back(dynamic_cast<BULLET*>(world->GetEntityFromWorld(id)));
        }
        return out;
    }

    // The bullets leave the world (a frame of the world removes them).
    void Clear(std::vector<BULLET*>& bullets) {
        for (BULLET* b : bullets)
            if (b) b->RemoveMeFromWorld(false);
        bullets.clear();
        world->Run(1.0f / 60.0f);
    }

    ~VolleyScene() {
        bullet.reset();
        Collision::MCollisionMgr& mgr = Collision::WorldCollisionMgr();
        for (Collision::MColObject* o : bodyObjects) mgr.Delete_MColObject(o);
        bodyObjects.clear();
        capsuleLists.clear();
        world->UnregisterCollisionInformation();
        benchworld::QuitLevelWorld(world);
        ClearCollisionData();
        pGameInfo = savedInfo;
    }
};

// The nearest hit a segment meets: its distance from the start, -1 for none.
struct NearestHit {
    float distance = -1.0f;
};

void BM_BulletVolley(benchmark::State& state) {
    VolleyScene s;
    if (!s.ready) {
        state.SkipWithError("the scene could not be built");
        return;
    }
    const unsigned int rayFlags = kBulletMask + 0x100000u + 0x200000u;
    double framesTime = 0, raysTime = 0, bulletTime = 0;
    std::int64_t hits = 0, differ = 0, bursts = 0, struck = 0, bullets = 0;
    std::vector<Segment> segments;
    std::vector<unsigned short> ignore;
    std::vector<NearestHit> frame, rays, theirs;
    std::vector<BULLET*> live;
    for (auto _ : state) {
        state.PauseTiming();
        s.Clear(live);
        live = s.Spawn();
        segments.clear();
        ignore.clear();
        for (BULLET* b : live) {
            if (!b) {
                state.SkipWithError("a bullet was not spawned");
                return;
            }
            segments.push_back({b->matrix.row[3].Xyz(), b->matrix.row[3].Xyz() + b->displacement});
            ignore.push_back(static_cast<unsigned short>(b->collisionId));
        }
        frame.assign(live.size(), {});
        rays.assign(live.size(), {});
        theirs.assign(live.size(), {});
        int struckBefore = 0;
        for (VolleyBody* b : s.bodies) struckBefore += b->struck;
        state.ResumeTiming();

        // Ours: the bullets' frame.
        const auto t0 = std::chrono::steady_clock::now();
        for (BULLET* b : live) b->UpdatePosition();
        const auto t1 = std::chrono::steady_clock::now();
        // Ours: the same rays alone.
        for (std::size_t i = 0; i < segments.size(); ++i) {
            const Collision::MRayObjRec* h = RayCast(segments[i].from, segments[i].to, 9, ignore[i], rayFlags, nullptr);
            if (h) rays[i].distance = (Vec3f{h->contact.point.x, h->contact.point.y, h->contact.point.z} -
                                       segments[i].from).Magnitude();
        }
        const auto t2 = std::chrono::steady_clock::now();
        // Bullet: the same segments.
        for (std::size_t i = 0; i < segments.size(); ++i) {
            const Vec3f a = segments[i].from, e = segments[i].to;
            const btVector3 from(a.x, a.y, a.z), to(e.x, e.y, e.z);
            btCollisionWorld::ClosestRayResultCallback cb(from, to);
            // The exact convex cast for the capsules (the default sub-simplex
            // cast is approximate at grazing hits).
            cb.m_flags = btTriangleRaycastCallback::kF_UseGjkConvexCastRaytest;
            s.bullet->rayTest(from, to, cb);
            if (cb.hasHit()) theirs[i].distance = cb.m_closestHitFraction * (e - a).Magnitude();
        }
        const auto t3 = std::chrono::steady_clock::now();
        framesTime += std::chrono::duration<double>(t1 - t0).count();
        raysTime += std::chrono::duration<double>(t2 - t1).count();
        bulletTime += std::chrono::duration<double>(t3 - t2).count();

        state.PauseTiming();
        hits = bursts = 0;
        differ = 0;
        for (std::size_t i = 0; i < live.size(); ++i) {
            BULLET* b = live[i];
            if (b->lastPathHit) {
                ++hits;
                frame[i].distance = (b->lastHitPoint - segments[i].from).Magnitude();
            }
            bursts += b->burstsSpawned + b->gasLeaksSpawned;
            const float a = frame[i].distance, r = rays[i].distance, t = theirs[i].distance;
            const bool same = (a < 0) == (t < 0) && (r < 0) == (t < 0) && (t < 0 || (std::fabs(a - t) <= 0.05f &&
                                                                                     std::fabs(r - t) <= 0.05f));
            differ += !same;
        }
        int struckAfter = 0;
        for (VolleyBody* b : s.bodies) struckAfter += b->struck;
        struck = struckAfter - struckBefore;
        bullets = static_cast<std::int64_t>(live.size());
        state.ResumeTiming();
    }
    s.Clear(live);
    state.counters["bullets"] = static_cast<double>(bullets);
    state.counters["hits"] = static_cast<double>(hits);
    state.counters["bodies_struck"] = static_cast<double>(struck);
    state.counters["bursts_spawned"] = static_cast<double>(bursts);
    state.counters["hits_differing"] = static_cast<double>(differ);
    state.counters["ratio_rays"] = bulletTime > 0 ? raysTime / bulletTime : 0.0; // our rays / Bullet
    state.counters["ratio"] = bulletTime > 0 ? framesTime / bulletTime : 0.0;    // our frame / Bullet's rays
    state.counters["rays_share"] = framesTime > 0 ? raysTime / framesTime : 0.0;
    const double n = state.iterations() ? static_cast<double>(state.iterations()) : 1.0;
    state.counters["frame_us"] = framesTime / n * 1e6;
    state.counters["bullet_rays_us"] = bulletTime / n * 1e6;
    if (differ) state.SkipWithError("our nearest hits and Bullet's differ");
}
BENCHMARK(BM_BulletVolley)->Unit(benchmark::kMicrosecond);

} // namespace
