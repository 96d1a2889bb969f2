// The player's auto-aim search on the demo level "1-01": `FindAutoTarget`
// over 64 and 256 seeded enemies, a quarter of them inside the range and
// view-cone gates (the rest behind the player, beside its view or far
// off), each tested past the gates with five visibility rays (chest, chest
// to either side, head, belly) cast as one batch. The peer runs the same
// gates and casts the same five segments per NPC with Bullet's
// btCollisionWorld::rayTest and ClosestRayResultCallback, in a world that
// holds the level's triangles (btBvhTriangleMeshShape) and each NPC's three
// collision spheres. Both sides report the rays they cast and, per point,
// whether the NPC itself is what the ray meets first; the answers must be
// equal. Counters: ours / Bullet time ("ratio"), the rays, the NPCs past the
// gates, the visible points and the answers that differ.
#include <benchmark/benchmark.h>

#include <btBulletCollisionCommon.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "Components/EntityLibs/EntityFactory.h"
#include "FrontEnd/GameInfo.h"
#include "FrontEnd/SaveData.h"
#include "GameEntities/HEADERS/Mainplayer.h"
#include "bench/LevelWorld.h"
#include "collision/CollFile.h"
#include "collision/Collision.h"
#include "collision/CollisionCache.h"
#include "collision/RayCast.h"
#include "game/ai/AIController.h"
#include "game/ai/AINPC.h"
#include "game/flow/Game.h"
#include "game/player/Player.h"
#include "tools/lib/CollisionWriter.h"
#include "tools/lib/DemoCollision.h"
#include "world/PersistData.h"
#include "world/World.h"

namespace {

// An enemy NPC standing still, seen by the player's visibility rays (entity
// flag 0x800000), in an ordinary body state.
class AutoTargetNPC : public ENTITYVEXAAINPC {
public:
    bool IsEnemy() override { return true; }
    bool IsFriendly() override { return false; }
    bool IsTarget() override { return true; }
    int Init() {
        MyInit();
        flagsA |= 0x800000u;
        return 1;
    }
    int Rest() {
        for (;;)
            if (SleepInState() >= 0) return 1;
    }
    void Despatch(int state, bool isTrigger) override {
        static int (AutoTargetNPC::*const kStates[])() = {
            &AutoTargetNPC::FlagScriptScheduleManager, &AutoTargetNPC::RunScript,
            &AutoTargetNPC::FlagScriptExecutionManager, &AutoTargetNPC::Init, &AutoTargetNPC::Rest};
        DespatchStates(this, state, isTrigger, kStates, -3);
    }
};
EntityFactoryOf<AutoTargetNPC> autoTargetNPCs{"AutoTargetNPC", "ENTITYVEXAAINPC", 0, 0};

// An NPC's body for the rays: spheres of 45 at 40, 100 and 160 above its
// feet, as the player's own hit body is made (the demo's NPC models carry no
// collision shapes of their own). The NPCs stand still, so their bodies sit
// in the collision manager's passive tree.
constexpr float kAutoTargetSphereRadius = 45.0f;
constexpr float kAutoTargetSphereHeights[3] = {40.0f, 100.0f, 160.0f};

struct AutoTargetBody {
    Collision::STree tree;
    Collision::MColObject* object = nullptr;
};

struct AutoTargetScene {
    GameInfo info;
    GameInfo* savedInfo = pGameInfo;
    std::unique_ptr<BrondelsWorld> world;
    std::vector<std::unique_ptr<PersistData>> records;
    std::vector<AutoTargetNPC*> npcs;
    std::vector<std::unique_ptr<AutoTargetBody>> bodies;
    ENTITYVEXAPlayer* player = nullptr;
    Collision::TriTree tree;
    // Bullet's world: the level's triangles and every NPC's spheres.
    std::unique_ptr<btTriangleMesh> mesh;
    std::unique_ptr<btBvhTriangleMeshShape> meshShape;
    std::unique_ptr<btSphereShape> sphere;
    std::vector<std::unique_ptr<btCompoundShape>> compounds;
    std::vector<std::unique_ptr<btCollisionObject>> objects;
    std::unique_ptr<btDefaultCollisionConfiguration> config;
    std::unique_ptr<btCollisionDispatcher> dispatcher;
    std::unique_ptr<btDbvtBroadphase> broadphase;
    std::unique_ptr<btCollisionWorld> bullet;
    bool ready = false;

    explicit AutoTargetScene(int count) {
        pGameInfo = &info;
        // Auto-aim level 2: the 15-degree cone.
        info.ActiveProfile[0]->SetU8(SaveOffset::AutoAim, 2);
        Game::ClearPlayers();
        Game::CreateFromGameInfo();
        world = std::make_unique<BrondelsWorld>();
        world->WorldStart();
        theWorld = world.get();
        // The level's triangles as the game has them: their surface bits
        // (floors 0x100, walls 0x4000) are not the aim rays' 0x200, so both
        // sides' rays pass through them to the NPCs.
        std::vector<tools::ColTri> tris = tools::DemoLevelTriangles("1-01");
        tools::ColEntryDesc entry;
        entry.tris = tris;
        tools::Bytes file;
        std::string error;
        if (!tools::WriteCollisionFile({{entry}}, file, error) ||
            !LoadCollisionFileBytes("1-01.geocol", file.data(), file.size()))
            return;
        world->RegisterCollisionInformation("1-01.geocol");
        theEntityList.AddFactoryList([] { return 2; },
                                     [](int i) -> EntityFactory* {
                                         return i == 0 ? static_cast<EntityFactory*>(&autoTargetNPCs)
                                                       : &MainplayerFactoryBase;
                                     });
        // The player at (-2600, 0, -2500) facing +z; a quarter of the NPCs
        // inside the gates (500 to 1,900 ahead, within 8 degrees of the
        // view), the rest behind it, beside its view or beyond the gate's 3,000.
        std::mt19937 rng(64 + static_cast<unsigned>(count));
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        auto add = [&](const char* cls, float x, float z) {
            auto r = std::make_unique<PersistData>();
            r->classId = EntityClassIDFromName(cls);
            r->matrix.row[3] = MathLib::Vec4f{x, 0.0f, z, 1.0f};
            r->deferred = 1;
            records.push_back(std::move(r));
        };
        add("Mainplayer", -2600.0f, -2500.0f);
        for (int i = 0; i < count; ++i) {
            float d = 0.0f, a = 0.0f;
            switch (i % 4) {
            case 0: // inside both gates
                d = 500.0f + 1400.0f * unit(rng);
                a = (unit(rng) - 0.5f) * 16.0f;
                break;
            case 1: // behind
                d = 200.0f + 1500.0f * unit(rng);
                a = 120.0f + 120.0f * unit(rng);
                break;
            case 2: // beside the view
                d = 300.0f + 1600.0f * unit(rng);
                a = (unit(rng) < 0.5f ? -1.0f : 1.0f) * (30.0f + 50.0f * unit(rng));
                break;
            default: // beyond the rifle's range at level 2 (3,000)
                d = 3100.0f + 600.0f * unit(rng);
                a = (unit(rng) - 0.5f) * 24.0f;
                break;
            }
            const float r = a * 0.017453292f;
            add("AutoTargetNPC", -2600.0f + d * std::sin(r), -2500.0f + d * std::cos(r));
        }
        std::vector<PersistData*> raw;
        for (auto& r : records) raw.push_back(r.get());
        WorldMap& map = world->GetWorldMap();
        map.SetRecords(raw);
        for (int i = 0; i < static_cast<int>(raw.size()); ++i) map.CreateWorldEntity(i);
        player = dynamic_cast<ENTITYVEXAPlayer*>(world->GetEntityFromWorld(map.VerifyEntityInstantiated(0)));
        for (int i = 1; i <= count; ++i)
            npcs.push_back(dynamic_cast<AutoTargetNPC*>(world->GetEntityFromWorld(map.VerifyEntityInstantiated(i))));
        for (int f = 0; f < 3; ++f) world->Run(1.0f / 60.0f);
        if (!player) return;
        for (AutoTargetNPC* n : npcs)
            if (!n || !n->brain) return;
        MakeBodies();
        MakeBullet(tris);
        ready = true;
    }

    void MakeBodies() {
        Collision::MCollisionMgr& mgr = Collision::WorldCollisionMgr();
        for (AutoTargetNPC* n : npcs) {
            auto b = std::make_unique<AutoTargetBody>();
            for (int i = 0; i < 3; ++i) {
                Collision::STreeNode& node = b->tree.nodes[i];
                node.sphere.v = MathLib::Vec4f{0.0f, kAutoTargetSphereHeights[i], 0.0f, kAutoTargetSphereRadius};
                node.id = static_cast<std::uint16_t>(i + 1);
                node.iAm = 0xFFFF;
                node.lookFor = 0;
                node.bone = -1;
            }
            b->tree.enabled = 0x7;
            b->tree.lastIndex = 2;
            b->object = mgr.New_MColObject();
            if (!b->object) return;
            b->object->stree = &b->tree;
            b->object->iAm = 0x8;
            b->object->collideWith = 0;
            b->object->ownerId = n->collisionId;
            b->object->userData = static_cast<Entity*>(n);
            b->object->userKind = 1;
            MathLib::Matrix inverse = n->matrix;
            b->object->world = n->matrix;
            b->object->inverse = inverse.SelfInvert();
            b->object->SignalStateHasChanged();
            mgr.SetObjDisposition(b->object, Collision::MCollisionMgr::PASSIVE_TREE);
            bodies.push_back(std::move(b));
        }
    }

    void MakeBullet(const std::vector<tools::ColTri>& tris) {
        mesh = std::make_unique<btTriangleMesh>();
        for (const tools::ColTri& t : tris)
            mesh->addTriangle(btVector3(t.v[0][0], t.v[0][1], t.v[0][2]), btVector3(t.v[1][0], t.v[1][1], t.v[1][2]),
                              btVector3(t.v[2][0], t.v[2][1], t.v[2][2]), false);
        meshShape = std::make_unique<btBvhTriangleMeshShape>(mesh.get(), true);
        sphere = std::make_unique<btSphereShape>(kAutoTargetSphereRadius);
        config = std::make_unique<btDefaultCollisionConfiguration>();
        dispatcher = std::make_unique<btCollisionDispatcher>(config.get());
        broadphase = std::make_unique<btDbvtBroadphase>();
        bullet = std::make_unique<btCollisionWorld>(dispatcher.get(), broadphase.get(), config.get());
        // The level in the static group, which the aim rays do not test (as
        // our rays' surface mask passes the level's triangles by).
        auto level = std::make_unique<btCollisionObject>();
        level->setCollisionShape(meshShape.get());
        bullet->addCollisionObject(level.get(), btBroadphaseProxy::StaticFilter,
                                   btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
        objects.push_back(std::move(level));
        for (AutoTargetNPC* n : npcs) {
            auto c = std::make_unique<btCompoundShape>();
            for (float h : kAutoTargetSphereHeights) {
                btTransform t;
                t.setIdentity();
                t.setOrigin(btVector3(0.0f, h, 0.0f));
                c->addChildShape(t, sphere.get());
            }
            auto o = std::make_unique<btCollisionObject>();
            btTransform at;
            at.setIdentity();
            const MathLib::Vec3f p = n->matrix.row[3].Xyz();
            at.setOrigin(btVector3(p.x, p.y, p.z));
            o->setWorldTransform(at);
            o->setCollisionShape(c.get());
            o->setUserIndex(n->id);
            bullet->addCollisionObject(o.get());
            compounds.push_back(std::move(c));
            objects.push_back(std::move(o));
        }
        bullet->updateAabbs();
    }

    ~AutoTargetScene() {
        // Bullet's world first: it removes its objects on the way out.
        bullet.reset();
        Collision::MCollisionMgr& mgr = Collision::WorldCollisionMgr();
        for (auto& b : bodies)
            if (b->object) mgr.Delete_MColObject(b->object);
        bodies.clear();
        world->UnregisterCollisionInformation();
        benchworld::QuitLevelWorld(world);
        ClearCollisionData();
        pGameInfo = savedInfo;
    }
};

// The eye, the view direction and, per NPC, whether it passes the gates of
// the player's test (enemy, body state, range, cone) and its five points.
struct AutoTargetGate {
    bool passes = false;
    MathLib::Vec3f points[5];
};

AutoTargetGate GateOf(ENTITYVEXAPlayer& p, AutoTargetNPC& npc, const MathLib::Vec3f& e, const MathLib::Vec3f& f,
                      int level) {
    AutoTargetGate g;
    const float range = p.Inventory.GetActiveWeapon().GetAutoAimRange(level);
    const float gate = range > 2000.0f ? range : 2000.0f;
    const int state = npc.bodyState;
    if (!npc.IsEnemy() || state == 0 || state == 1 || state == 7 || state == 8 || state == 10 || state == 12) return g;
    const MathLib::Vec3f pos = npc.matrix.row[3].Xyz();
    const MathLib::Vec3f c = pos + MathLib::Vec3f{0.0f, 130.0f, 0.0f};
    const MathLib::Vec3f d = c - e;
    const float dist = d.Magnitude();
    if (!(dist < gate) || !(dist > 0.0f)) return g;
    const MathLib::Vec3f u = d * (1.0f / dist);
    const float dot = u.x * f.x + u.y * f.y + u.z * f.z;
    const float cone = level >= 1 ? ENTITYVEXAPlayer::TargetAidAuto[level - 1] : 1.0f;
    if (!(dot > cone) && !(dot > 0.966f)) return g;
    g.passes = true;
    g.points[0] = c;
    g.points[1] = {pos.x - 25.0f * f.z, pos.y + 130.0f, pos.z + 25.0f * f.x};
    g.points[2] = {pos.x + 25.0f * f.z, pos.y + 130.0f, pos.z - 25.0f * f.x};
    g.points[3] = pos + MathLib::Vec3f{0.0f, 155.0f, 0.0f};
    g.points[4] = pos + MathLib::Vec3f{0.0f, 80.0f, 0.0f};
    return g;
}

// The nearest front-facing hit among the bodies, as our rays report it.
struct AutoTargetClosest : btCollisionWorld::ClosestRayResultCallback {
    AutoTargetClosest(const btVector3& from, const btVector3& to) : ClosestRayResultCallback(from, to) {
        m_flags = btTriangleRaycastCallback::kF_FilterBackfaces;
        m_collisionFilterMask = btBroadphaseProxy::DefaultFilter;
    }
};

void BM_AutoTarget(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    AutoTargetScene s(count);
    if (!s.ready) {
        state.SkipWithError("the scene could not be built");
        return;
    }
    ENTITYVEXAPlayer& p = *s.player;
    const int level = p.GetAutoAimLevel();
    const MathLib::Matrix h = p.GetHeadMatrix();
    const MathLib::Vec3f e = h.row[3].Xyz();
    MathLib::Vec3f f = h.row[2].Xyz();
    f = f * (1.0f / f.Magnitude());
    // Our answers, outside the timing: each NPC examined alone, and the
    // player's five rays read after it (a ray that was not cast keeps no
    // results).
    std::vector<char> ours, theirs;
    long oursRays = 0, gated = 0;
    for (AutoTargetNPC* n : s.npcs) {
        for (Collision::MRayObject* r : p.Rays)
            if (r) r->flags &= ~Collision::RAY_RESULTS_VALID;
        p.AutoTargetID = -1;
        p.ValidateAutoTarget(n);
        if (!p.Rays[0] || !(p.Rays[0]->flags & Collision::RAY_RESULTS_VALID)) continue;
        oursRays += 5;
        for (Collision::MRayObject* r : p.Rays) {
            Collision::MRayObjRec* hit = GetRayCastResult(r);
            const bool seen = hit && hit->object && hit->object->userKind == 1 &&
                              static_cast<Entity*>(hit->object->userData) == n && (n->flagsA & 0x800000u);
            ours.push_back(seen ? 1 : 0);
        }
    }
    double oursTime = 0, bulletTime = 0;
    long theirRays = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(p.FindAutoTarget());
        const auto t1 = std::chrono::steady_clock::now();
        theirs.clear();
        theirRays = 0;
        gated = 0;
        for (AutoTargetNPC* n : s.npcs) {
            const AutoTargetGate g = GateOf(p, *n, e, f, level);
            if (!g.passes) continue;
            ++gated;
            for (const MathLib::Vec3f& pt : g.points) {
                const btVector3 from(e.x, e.y, e.z), to(pt.x, pt.y, pt.z);
                AutoTargetClosest cb(from, to);
                s.bullet->rayTest(from, to, cb);
                ++theirRays;
                theirs.push_back(cb.hasHit() && cb.m_collisionObject->getUserIndex() == n->id ? 1 : 0);
            }
        }
        const auto t2 = std::chrono::steady_clock::now();
        oursTime += std::chrono::duration<double>(t1 - t0).count();
        bulletTime += std::chrono::duration<double>(t2 - t1).count();
    }
    long differ = ours.size() == theirs.size() ? 0 : static_cast<long>(std::max(ours.size(), theirs.size()));
    long visible = 0;
    for (std::size_t i = 0; i < ours.size() && i < theirs.size(); ++i) {
        differ += ours[i] != theirs[i];
        visible += ours[i];
    }
    state.counters["npcs"] = count;
    state.counters["npcs_past_gates"] = static_cast<double>(gated);
    state.counters["rays_ours"] = static_cast<double>(oursRays);
    state.counters["rays_bullet"] = static_cast<double>(theirRays);
    state.counters["visible_points"] = static_cast<double>(visible);
    state.counters["answers_differing"] = static_cast<double>(differ);
    state.counters["ratio"] = bulletTime > 0 ? oursTime / bulletTime : 0.0; // ours / Bullet time
    // Growth from 64 NPCs, ours and Bullet's: with four times the NPCs on
    // the same floor, four times the rays each pass four times the bodies.
    static std::map<int, std::pair<double, double>> perCall;
    const double calls = state.iterations() ? static_cast<double>(state.iterations()) : 1.0;
    perCall[count] = {oursTime / calls, bulletTime / calls};
    if (count != 64 && perCall.count(64) && perCall[64].first > 0 && perCall[64].second > 0) {
        state.counters["growth_vs_64"] = perCall[count].first / perCall[64].first;
        state.counters["bullet_growth_vs_64"] = perCall[count].second / perCall[64].second;
    }
    if (differ || oursRays != theirRays) state.SkipWithError("the two sides' rays or answers differ");
}
BENCHMARK(BM_AutoTarget)->Arg(64)->Arg(256)->Unit(benchmark::kMicrosecond);

} // namespace
