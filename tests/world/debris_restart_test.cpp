// Debris chunks and restart points.
#include <cmath>
#include <memory>

#include "Components/EntityLibs/PhysicsModel.h"
#include "FrontEnd/GameInfo.h"
#include "GameEntities/HEADERS/RestartPoint.h"
#include "ManagerScene.h"
#include "collision/BTree.h"
#include "world/Debris.h"
#include "world/Restart.h"

using namespace worldtest;

namespace {

struct Debris : ManagerScene {
    DebrisManager* m = nullptr;
    std::unique_ptr<Collision::BTree> floorTree;
    Collision::MColObject* floor = nullptr;
    void SetUp() override {
        ManagerScene::SetUp();
        m = static_cast<DebrisManager*>(world->GetDebrisManager());
        PHYSICSMODEL::GetGravity() = {0.0f, -1000.0f, 0.0f};
    }
    void TearDown() override {
        if (floor) world->collisionMgr.Delete_MColObject(floor);
        floorTree.reset(); // its blocks go back before the world's heap does
        ManagerScene::TearDown();
    }
    // A floor at y = 0 that rays of group 1 hit.
    void AddFloor() {
        floorTree = std::make_unique<Collision::BTree>();
        MathLib::Matrix at, back;
        ASSERT_TRUE(MakeScaledFloor(*floorTree, 1.0f, at, back)); // ±64 units
        floor = AddFloorObject(*world, *floorTree, at, back);
    }
    void Spawn(float life, const char* shader = "rock.shader", MathLib::Vec3f p = {0, 100, 0},
               MathLib::Vec3f v = {0, 0, 0}) {
        m->SpawnDebris(p, v, {0, 1, 0}, 2.0f, 0.0f, 10.0f, life, shader);
    }
};

// A restart point standing where its matrix says.
struct Point : RestartPoint {
    explicit Point(const MathLib::Matrix& at) : m(at) {}
    const MathLib::Matrix* GetMatrix() const override { return &m; }
    MathLib::Matrix m;
};

} // namespace

TEST_F(Debris, CapacityLifeAndExpiryIncludingTheLastSlot) {
    for (int i = 0; i < 128; ++i) Spawn(8.0f);
    Spawn(8.0f);
    EXPECT_EQ(128, m->GetCount());
    EXPECT_EQ(1, Count("WARNING: DebrisManager::SpawnDebris: Ran out of space, ignoring request.\n"));
    m->Reset();
    Spawn(0.0f); // refused: the alpha divides by the life
    EXPECT_EQ(0, m->GetCount());

    // Slots 0 and 2 (the last) expire in the same frame; the chunk moved
    // into slot 0 still moves in that frame.
    MathLib::gRandKnuth.ReSeed(7);
    Spawn(8.0f, "a.shader", {0, 100, 0});
    Spawn(8.0f, "b.shader", {1, 100, 0});
    Spawn(8.0f, "c.shader", {2, 100, 0});
    const_cast<DebrisManager::Debris&>(m->Get(0)).remainingLife = 0.01f;
    const_cast<DebrisManager::Debris&>(m->Get(2)).remainingLife = 0.01f;
    m->Run(0.1f);
    ASSERT_EQ(1, m->GetCount());
    EXPECT_STREQ("b.shader", m->Get(0).shader);
    EXPECT_LT(m->Get(0).position.y, 100.0f);

    // A step of 0 neither moves nor ages a chunk.
    const DebrisManager::Debris before = m->Get(0);
    m->Run(0.0f);
    EXPECT_EQ(before.remainingLife, m->Get(0).remainingLife);
    EXPECT_TRUE(before.position == m->Get(0).position);
}

TEST_F(Debris, LifeByBounceDrawAndFadingAlpha) {
    AddShader("rock.shader");
    AddShader("other.shader");
    int bouncers = 0;
    for (int i = 0; i < 40; ++i) {
        Spawn(8.0f, i == 0 ? "rock.shader" : "other.shader");
        const DebrisManager::Debris& d = m->Get(m->GetCount() - 1);
        EXPECT_EQ(d.bounces ? 8.0f : 8.0f * 0.2f, d.initialLife);
        EXPECT_EQ(d.initialLife, d.remainingLife);
        bouncers += d.bounces;
    }
    EXPECT_GT(bouncers, 0);
    EXPECT_LT(bouncers, 40);
    m->Reset();
    Spawn(8.0f);
    DebrisManager::Debris& d = const_cast<DebrisManager::Debris&>(m->Get(0));
    d.atRest = true;
    d.remainingLife = d.initialLife * 0.5f;
    Spawn(8.0f, "other.shader");
    world->Render(false);
    ASSERT_EQ(1u, Lists().size());
    EXPECT_EQ("rock.shader", Lists()[0].material); // slot 0's material for all
    ASSERT_EQ(36u, Lists()[0].vertices.size());
    EXPECT_EQ(127, Lists()[0].colours[0].Alpha());
    EXPECT_EQ(255, Lists()[0].colours[18].Alpha());
    // Three perpendicular squares of edge 10 through the centre.
    const MathLib::Vec3f a = Lists()[0].vertices[0], b = Lists()[0].vertices[1], c = Lists()[0].vertices[2];
    EXPECT_NEAR(10.0f, (a - b).Magnitude(), 1e-4f);
    EXPECT_NEAR(10.0f, (b - c).Magnitude(), 1e-4f);
    m->Reset();
    world->Render(false);
    EXPECT_TRUE(Lists().empty());
}

TEST_F(Debris, BouncingChunksStayAboveTheFloorAndSlowOnesRest) {
    AddFloor();
    // A seed whose first draw makes the chunk bounce.
    auto spawnBouncer = [&](MathLib::Vec3f p, MathLib::Vec3f v) {
        for (int seed = 1;; ++seed) {
            MathLib::gRandKnuth.ReSeed(seed);
            Spawn(8.0f, "rock.shader", p, v);
            if (m->Get(m->GetCount() - 1).bounces) return;
            m->Reset();
        }
    };
    spawnBouncer({0, 50, 0}, {0, -200, 0});
    bool bounced = false;
    for (int i = 0; i < 300; ++i) {
        m->Run(1.0f / 60.0f);
        ASSERT_EQ(1, m->GetCount());
        bounced = bounced || m->Get(0).velocity.y > 0.0f;
        EXPECT_GT(m->Get(0).position.y, -0.5f);
    }
    EXPECT_TRUE(bounced);
    EXPECT_LT(m->Get(0).spinRate, 2.0f); // each bounce keeps 40 % of the spin

    // A chunk that reaches the floor slower than 0.001 stops there for good.
    m->Reset();
    PHYSICSMODEL::GetGravity() = {0.0f, 0.0f, 0.0f};
    spawnBouncer({0, 0.0001f, 0}, {0, -0.0005f, 0});
    m->Run(1.0f);
    ASSERT_EQ(1, m->GetCount());
    EXPECT_TRUE(m->Get(0).atRest);
    const MathLib::Vec3f rest = m->Get(0).position;
    PHYSICSMODEL::GetGravity() = {0.0f, -1000.0f, 0.0f};
    m->Run(1.0f);
    EXPECT_TRUE(rest == m->Get(0).position);
    EXPECT_FLOAT_EQ(6.0f, m->Get(0).remainingLife); // it still fades
}

TEST_F(Debris, MissingRendererOrMaterialSkipsTheFrame) {
    Spawn(8.0f, "nothing.shader");
    m->PreRender();
    EXPECT_EQ(1, Count("WARNING: DebrisManager::PreRender: Could not find material.\n"));
    engine.noTriangles = true;
    m->PreRender();
    EXPECT_EQ(1, Count("WARNING: DebrisManager::PreRender: Could not get triangle renderer.\n"));
    EXPECT_EQ(1, m->GetCount());
}

TEST_F(ManagerScene, RestartPointsPlaceTheSquad) {
    IRestartManager* r = world->GetRestartManager();
    GameInfo* savedInfo = pGameInfo;
    auto infoOwner = std::make_unique<GameInfo>();
    GameInfo& info = *infoOwner;
    pGameInfo = &info;
    info.GameType = 0;
    MathLib::Matrix at = MathLib::Matrix::_identity;
    Point* points[4];
    for (int n = 1; n <= 3; ++n) {
        at.row[3] = {1000.0f * static_cast<float>(n), 0.0f, 0.0f, 1.0f};
        points[n] = new Point(at);
        world->AddEntityToWorld(points[n], 0);
    }
    // A quarter turn about y for point 2: its x axis is world -z.
    points[2]->m.row[0] = {0, 0, -1, 0};
    points[2]->m.row[2] = {1, 0, 0, 0};
    EXPECT_EQ(-1, r->GetCurrentRestartPoint());
    r->BindRestartPointToEntity(3, points[3]);
    r->BindRestartPointToEntity(1, points[1]);
    r->BindRestartPointToEntity(2, points[2]);
    r->BindRestartPointToEntity(2, points[3]);
    EXPECT_EQ(1, Count("WARNING: Restart point number 2 registed twice.\n"));
    EXPECT_EQ(1, r->GetCurrentRestartPoint());
    struct Case {
        int number;
        AGENT agent;
        MathLib::Vec3f at;
    };
    const Case cases[] = {
        {1, AGENT_SNIPER, {900, 0, 100}}, {1, AGENT_TECH, {1100, 0, 100}}, {1, AGENT_LEADER, {1000, 0, 0}},
        {3, AGENT_SNIPER, {2900, 0, -100}}, {3, AGENT_TECH, {3100, 0, -100}},
        {2, AGENT_SNIPER, {2000 - 100, 0, 100}}, // rotated: x goes to -z, z to +x
        {2, AGENT_TECH, {2000 - 100, 0, -100}},
    };
    for (const Case& c : cases) {
        const MathLib::Matrix m = r->GetRestartPointMatrix(c.number, c.agent);
        EXPECT_NEAR(c.at.x, m.row[3].x, 1e-3f) << c.number << " " << c.agent;
        EXPECT_NEAR(c.at.z, m.row[3].z, 1e-3f) << c.number << " " << c.agent;
        EXPECT_TRUE(m.row[0] == points[c.number]->m.row[0]);
    }
    // The class check warns but still places.
    EXPECT_EQ(3, Count("WARNING: Alleged restart point 1 was not of type RestartPoint?!\n"));
    const MathLib::Matrix odd = r->GetRestartPointMatrix(1, static_cast<AGENT>(3)); // past the agents, inside the type
    EXPECT_EQ(1000.0f, odd.row[3].x);

    info.GameType = 1;
    EXPECT_EQ(-1, r->GetCurrentRestartPoint());
    info.GameType = 0;
    r->SetCurrentRestartPoint(-5);
    EXPECT_EQ(1, Count("WARNING: RestartManager::SetCurrentRestartPoint: Negative restart point?!\n"));
    EXPECT_EQ(-5, r->GetCurrentRestartPoint());
    r->SetCurrentRestartPoint(2);
    EXPECT_TRUE(r->IsRestartPointBound(2));
    r->Restart();
    EXPECT_EQ(2, r->GetCurrentRestartPoint());
    // Until its entity binds it again the current point is unbound: the
    // player asks before it takes the point's place.
    EXPECT_FALSE(r->IsRestartPointBound(2));
    r->SetCurrentRestartPoint(-1);
    EXPECT_EQ(-1, r->GetCurrentRestartPoint());
    // Unbound, then bound to a vanished entity: the identity after the warning.
    EXPECT_TRUE(r->GetRestartPointMatrix(1, AGENT_LEADER).row[3] == MathLib::Matrix::_identity.row[3]);
    r->BindRestartPointToEntity(1, points[1]);
    world->WORLDRemoveEntityFromWorld(points[1]->id);
    world->Run(0.0f);
    EXPECT_TRUE(r->GetRestartPointMatrix(1, AGENT_LEADER).row[3] == MathLib::Matrix::_identity.row[3]);
    EXPECT_EQ(1, Count("WARNING: RestartManager::GetCurrentRestartPointAsEntity: Requested unbound restart point 1.\n"));
    pGameInfo = savedInfo;
}
