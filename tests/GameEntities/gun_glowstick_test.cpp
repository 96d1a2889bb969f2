// The glow stick (its flight step and bounce, a dropped stick that stays
// put, the retire message that ends it) and the gun's answers to its holder.
#include <gtest/gtest.h>

#include "GameEntities/HEADERS/BulletGrenade.h"
#include "GameEntities/HEADERS/Glowstick.h"
#include "GameEntities/HEADERS/Gun.h"
#include "collision/Collision.h"
#include "tests/GameEntities/MissionScene.h"
#include "tools/lib/CollisionWriter.h"

namespace {

using MathLib::Vec3f;

TEST(GlowstickFlight, FrictionGravityAndBounces) {
    // Half the speed lost per second by friction, then 1000 down.
    const Vec3f v = Glowstick::FlightStep(Vec3f{100, 0, 0}, 0.1f);
    EXPECT_FLOAT_EQ(95.0f, v.x);
    EXPECT_FLOAT_EQ(-100.0f, v.y);
    // Straight at a wall: back with 0.4 of the speed.
    const Vec3f wall = Glowstick::Bounce(Vec3f{500, 0, 0}, Vec3f{-1, 0, 0});
    EXPECT_FLOAT_EQ(-200.0f, wall.x);
    // Off a ceiling: mirrored down whatever the speed.
    const Vec3f ceiling = Glowstick::Bounce(Vec3f{0, 10, 0}, Vec3f{0, -1, 0});
    EXPECT_FLOAT_EQ(-4.0f, ceiling.y);
}

class Glowsticks : public missiontest::MissionScene {
protected:
    std::vector<EntityFactory*> Factories() override { return {&GlowstickFactoryBase}; }
};

TEST_F(Glowsticks, ADroppedStickStaysAndTheRetireMessageEndsIt) {
    tools::Bytes data;
    tools::AppendWord(data, 0x1234);
    for (int i = 0; i < 3; ++i) tools::AppendWord(data, 0);
    tools::AppendWord(data, 0x1234);
    tools::AppendWord(data, 0); // not thrown
    for (float f : {300.0f, 300.0f, 0.0f}) tools::AppendFloat(data, f);
    const int index = Add("Glowstick", "stick", data, {100, 50, 200});
    LoadMap();
    auto* stick = Make<Glowstick>(index);
    ASSERT_NE(nullptr, stick);
    EXPECT_EQ(0, stick->thrown);
    Frames(5);
    const Vec3f at = stick->matrix.row[3].Xyz();
    EXPECT_FLOAT_EQ(100.0f, at.x);
    EXPECT_FLOAT_EQ(50.0f, at.y);
    EXPECT_FLOAT_EQ(200.0f, at.z);
    const int id = stick->id;
    world->WORLDSendMessage(-1, Glowstick::MSG_GLOWSTICK_RETIRE, id, Vec3f{0, 0, 0}, -1, nullptr);
    Frames(1);
    EXPECT_FALSE(Entity::IsEntityAlive(id));
}

} // namespace

// The gun's answers to its holder: the muzzle point, the fire modes and
// their bullet kinds, hiding and showing, and the agents' weapons' models.

namespace {

class Guns : public missiontest::MissionScene {
protected:
    std::vector<EntityFactory*> Factories() override { return {&GunFactory}; }
};

TEST_F(Guns, MuzzleModesAndVisibility) {
    missiontest::Keeper* holder = NewKeeper({0, 0, 0});
    auto* gun = dynamic_cast<Gun*>(
        world->GetEntityFromWorld(world->WORLDSpawnEntity(EntityClassIDFromName("Gun"), -1, nullptr)));
    ASSERT_NE(nullptr, gun);
    gun->matrix.row[3] = MathLib::Vec4f{10, 20, 30, 1};
    world->WORLDSendMessageImmediate(holder->id, Gun::MSG_GUN_FIREPOS_REQUEST, gun->id, Vec3f{0, 0, 0}, holder->id,
                                     nullptr);
    gun->ProcessMyMessages();
    ASSERT_TRUE(holder->LookForMessage(Gun::MSG_GUN_FIREPOS_REPLY));
    Vec3f muzzle{0, 0, 0};
    holder->ReadMessageVector(muzzle);
    missiontest::ExpectVec(gun->Muzzle(), muzzle);
    for (int mode : {2, 1, 0}) {
        world->WORLDSendMessage(holder->id, Gun::MSG_GUN_MODE_0 + 0x10000 * mode, gun->id, Vec3f{0, 0, 0}, -1, nullptr);
        gun->ProcessMyMessages();
        EXPECT_EQ(mode, gun->fireMode);
    }
    EXPECT_EQ(9, Gun::BulletKindForMode(0));
    EXPECT_EQ(12, Gun::BulletKindForMode(1));
    EXPECT_EQ(14, Gun::BulletKindForMode(2));
    world->WORLDSendMessage(holder->id, 0x1a0004, gun->id, Vec3f{0, 0, 0}, -1, nullptr);
    gun->ProcessMyMessages();
    EXPECT_TRUE(gun->flagsA & 0x100u);
    world->WORLDSendMessage(holder->id, 0x1b0004, gun->id, Vec3f{0, 0, 0}, -1, nullptr);
    gun->ProcessMyMessages();
    EXPECT_FALSE(gun->flagsA & 0x100u);
    EXPECT_STREQ("WEAPONS\\HKMARK23.AMF", Gun::ModelForWeapon(21));
    EXPECT_STREQ("WEAPONS\\WA2000.AMF", Gun::ModelForWeapon(32));
    EXPECT_STREQ("WEAPONS\\SPAS12.AMF", Gun::ModelForWeapon(33));
}

} // namespace

// The thrown grenade's flight: friction and gravity, a bounce off what its
// movement ray meets with 0.4 of the mirrored velocity, the grenade-bounce
// event on the first bounce only, and rest on a floor.

namespace {

class Grenades : public missiontest::MissionScene {
protected:
    std::vector<EntityFactory*> Factories() override { return {&BulletGrenadeFactory}; }
    void SetUp() override {
        MissionScene::SetUp();
        platform::GetSettings().trace = {"ai"};
        platform::SetConsoleHook([this](int, const std::string& s) {
            if (s.rfind("ai: ", 0) == 0) trace.push_back(s.substr(4, s.size() - 5));
        });
    }
    void TearDown() override {
        for (Collision::MColObject* o : geometry) Collision::WorldCollisionMgr().Delete_MColObject(o);
        for (Collision::BTree* t : trees) delete t;
        MissionScene::TearDown();
    }
    // A floor at y = 0 (surface bits of a floor) and a wall at x = 300
    // facing -x (a wall's), both 1000 wide.
    void FloorAndWall() {
        std::vector<tools::ColTri> floor, wall;
        const float a[3] = {-500, 0, -500}, b[3] = {-500, 0, 500}, c[3] = {500, 0, 500}, d[3] = {500, 0, -500};
        tools::AddQuadTris(floor, a, b, c, d, 1, 8 | 0x100, tools::FixtureTile());
        const float e[3] = {300, 0, -500}, f[3] = {300, 0, 500}, g[3] = {300, 500, 500}, h[3] = {300, 500, -500};
        tools::AddQuadTris(wall, e, f, g, h, 2, 8 | 0x4000, tools::FixtureTile());
        for (auto* tris : {&floor, &wall}) {
            auto* t = new Collision::BTree;
            trees.push_back(t);
            std::string err;
            ASSERT_TRUE(tools::MakeBTree(*tris, *t, err)) << err;
            Collision::MColObject* o = Collision::WorldCollisionMgr().New_MColObject();
            o->btree = t;
            o->iAm = 0x11;
            Collision::WorldCollisionMgr().SetObjDisposition(o, Collision::MCollisionMgr::PASSIVE_TREE);
            geometry.push_back(o);
        }
    }
    BulletGrenade* Throw(MathLib::Vec3f at, MathLib::Vec3f velocity, float fuse = 10.0f) {
        auto* g = dynamic_cast<BulletGrenade*>(
            world->GetEntityFromWorld(world->WORLDSpawnEntity(EntityClassIDFromName("BulletGrenade"), -1, nullptr)));
        if (!g) return nullptr;
        g->matrix.row[3] = MathLib::Vec4f{at.x, at.y, at.z, 1.0f};
        g->velocity = velocity;
        g->fuse = fuse;
        return g;
    }
    std::vector<Collision::MColObject*> geometry;
    std::vector<Collision::BTree*> trees;
};

TEST_F(Grenades, BouncesOffTheWallAndFloorOnceReportedThenRests) {
    FloorAndWall();
    BulletGrenade* g = Throw({0, 300, 0}, {600, 0, 0});
    ASSERT_NE(nullptr, g);
    const std::string bounce = "grenade " + std::to_string(g->id) + ": first bounce";
    // Friction and gravity over a frame, nothing met.
    Frames(1, 0.1f);
    missiontest::ExpectVec({570, -100, 0}, g->velocity);
    missiontest::ExpectVec({57, 290, 0}, g->matrix.row[3].Xyz());
    // The wall at x = 300 is met first: mirrored, 0.4 kept, reported.
    bool backFromWall = false;
    for (int i = 0; i < 10 && !backFromWall; ++i) {
        Frames(1, 0.05f);
        backFromWall = g->velocity.x < 0.0f;
    }
    ASSERT_TRUE(backFromWall);
    EXPECT_LT(g->matrix.row[3].x, 300.0f);
    EXPECT_TRUE(g->bounced);
    EXPECT_EQ(1, Count(bounce));
    // Then the floor, bounce after bounce (none reported again), until it lies still on it.
    for (int i = 0; i < 200 && !g->stopped; ++i) Frames(1, 1.0f / 60.0f);
    ASSERT_TRUE(g->stopped);
    EXPECT_EQ(1, Count(bounce));
    const MathLib::Vec3f rest = g->matrix.row[3].Xyz();
    EXPECT_NEAR(BulletGrenade::kSurfaceGap, rest.y, 0.01f);
    EXPECT_GT(rest.x, -500.0f);
    EXPECT_LT(rest.x, 300.0f);
    Frames(10, 1.0f / 60.0f);
    missiontest::ExpectVec(rest, g->matrix.row[3].Xyz());
    missiontest::ExpectVec({0, 0, 0}, g->velocity);
}

TEST_F(Grenades, FallsThroughNothingWithoutGeometryAndGoesOffOnTime) {
    BulletGrenade* g = Throw({0, 100, 0}, {0, 0, 0}, 0.55f);
    ASSERT_NE(nullptr, g);
    const int id = g->id;
    Frames(5, 0.1f);
    EXPECT_FALSE(g->bounced);
    EXPECT_LT(g->matrix.row[3].y, 0.0f);
    Frames(2, 0.1f);
    EXPECT_FALSE(Entity::IsEntityAlive(id));
    EXPECT_EQ(1, Count("grenade " + std::to_string(id) + ": goes off"));
    EXPECT_EQ(0, Count("first bounce"));
}

} // namespace
