// The glow stick (its flight step and bounce, a dropped stick that stays
// put, the retire message that ends it), the gun's answers to its holder
// and where a held gun is carried.
#include <gtest/gtest.h>

#include <string>

#include "GameEntities/HEADERS/BulletGrenade.h"
#include "GameEntities/HEADERS/Glowstick.h"
#include "GameEntities/HEADERS/Gun.h"
#include "collision/Collision.h"
#include "tests/GameEntities/MissionScene.h"
#include "tools/lib/CollisionWriter.h"
#include "tools/lib/EntWriter.h"
#include "world/PersistData.h"

extern EntityFactoryOf<class Explosion> ExplosionFactoryBase;
extern EntityFactoryOf<class EmpExplosion> EmpExplosionFactoryBase;
extern EntityFactoryOf<class LightFlash> LightFlashFactoryBase;
extern EntityFactoryOf<class PolynomialParticleSystem> PolynomialParticleSystemFactoryBase;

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
    std::vector<EntityFactory*> Factories() override { return {&GunFactoryBase}; }
};

TEST_F(Guns, MuzzleModesAndVisibility) {
    missiontest::Keeper* holder = NewKeeper({0, 0, 0});
    auto* gun = dynamic_cast<Gun*>(
        world->GetEntityFromWorld(world->WORLDSpawnEntity(EntityClassIDFromName("Gun"), holder->id, nullptr)));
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
    // Hiding and showing are the main state's, each frame from the one
    // after Init's.
    Frames(1);
    world->WORLDSendMessage(holder->id, 0x1a0004, gun->id, Vec3f{0, 0, 0}, -1, nullptr);
    Frames(1);
    EXPECT_TRUE(gun->flagsA & 0x100u);
    world->WORLDSendMessage(holder->id, 0x1b0004, gun->id, Vec3f{0, 0, 0}, -1, nullptr);
    Frames(1);
    EXPECT_FALSE(gun->flagsA & 0x100u);
    EXPECT_STREQ("WEAPONS\\HKMARK23.AMF", Gun::ModelForWeapon(21));
    EXPECT_STREQ("WEAPONS\\WA2000.AMF", Gun::ModelForWeapon(32));
    EXPECT_STREQ("WEAPONS\\SPAS12.AMF", Gun::ModelForWeapon(33));
}

// A holder whose point "gundummy" is set by the test, or missing.
class PointHolder : public missiontest::Keeper {
public:
    using Entity::GetBoneWorldTransform;
    bool GetBoneWorldTransform(const char* bone, MathLib::Matrix& out) override {
        if (!hasPoint || std::string(bone) != "gundummy") return false;
        out = point;
        return true;
    }
    bool hasPoint = true;
    MathLib::Matrix point = MathLib::Matrix::_identity;
};

// A held gun takes the holder's point's transform applied in the holder's
// frame: the holder turned a quarter about y (its right along -z, its
// front along +x) and moved, the point 10 right, 50 up and 5 forward of
// it, turned a quarter about its own x. A holder without the point leaves
// the gun's matrix as it was, however the holder moves.
TEST_F(Guns, AHeldGunIsCarriedAtItsHoldersPoint) {
    auto* holder = new PointHolder;
    world->AddEntityToWorld(holder, 0);
    holder->matrix = MathLib::Matrix(MathLib::Vec4f{0, 0, -1, 0}, MathLib::Vec4f{0, 1, 0, 0},
                                     MathLib::Vec4f{1, 0, 0, 0}, MathLib::Vec4f{100, 0, 200, 1});
    holder->point = MathLib::Matrix(MathLib::Vec4f{1, 0, 0, 0}, MathLib::Vec4f{0, 0, 1, 0},
                                    MathLib::Vec4f{0, -1, 0, 0}, MathLib::Vec4f{10, 50, 5, 1});
    SpawnData spawn;
    spawn.type = SPAWN_PARENT_MATRIX;
    auto* gun = dynamic_cast<Gun*>(world->GetEntityFromWorld(
        world->WORLDSpawnEntityAfterParent(EntityClassIDFromName("Gun"), holder->id, &spawn)));
    ASSERT_NE(nullptr, gun);
    ASSERT_EQ(holder->id, gun->parentId);
    Frames(1);
    missiontest::ExpectVec({0, 0, -1}, gun->matrix.row[0].Xyz()); // the point's x: the holder's right
    missiontest::ExpectVec({1, 0, 0}, gun->matrix.row[1].Xyz());  // its y: the holder's front
    missiontest::ExpectVec({0, -1, 0}, gun->matrix.row[2].Xyz()); // its z: the holder's down
    missiontest::ExpectVec({105, 50, 190}, gun->matrix.row[3].Xyz());

    holder->hasPoint = false;
    const MathLib::Matrix kept = gun->matrix;
    holder->matrix = MathLib::Matrix::_identity;
    holder->matrix.row[3] = MathLib::Vec4f{-300, 20, 40, 1};
    Frames(2);
    for (int r = 0; r < 4; ++r) missiontest::ExpectVec(kept.row[r].Xyz(), gun->matrix.row[r].Xyz());
}

// The gun is placed by its position update, from where its holder stands
// once the holder has moved in this frame: a holder moved after the gun's
// run carries the gun with it in the same frame, not one frame late. A
// dropped gun is no longer carried.
TEST_F(Guns, TheHeldGunIsPlacedByItsPositionUpdate) {
    auto* holder = new PointHolder;
    world->AddEntityToWorld(holder, 0);
    holder->point.row[3] = MathLib::Vec4f{10, 50, 5, 1};
    SpawnData spawn;
    spawn.type = SPAWN_PARENT_MATRIX;
    auto* gun = dynamic_cast<Gun*>(world->GetEntityFromWorld(
        world->WORLDSpawnEntityAfterParent(EntityClassIDFromName("Gun"), holder->id, &spawn)));
    ASSERT_NE(nullptr, gun);
    Frames(1);
    struct Step {
        MathLib::Vec3f holderAt;
        bool dropped;
        MathLib::Vec3f gunAt;
    } steps[] = {
        {{100, 0, 200}, false, {110, 50, 205}},
        {{-40, 20, 0}, false, {-30, 70, 5}},
        {{500, 0, 500}, true, {-30, 70, 5}},
    };
    for (const Step& s : steps) {
        gun->Run();
        holder->matrix.row[3] = MathLib::Vec4f{s.holderAt.x, s.holderAt.y, s.holderAt.z, 1};
        gun->dropped = s.dropped ? 1 : 0;
        gun->landed = s.dropped ? 1 : 0;
        gun->UpdatePosition();
        missiontest::ExpectVec(s.gunAt, gun->matrix.row[3].Xyz());
    }
}

// A spawned gun (entity flag 0x400) receives the world's shadow from its
// Init on (second flag word 0x2), as the holder's own models do; a gun the
// map places does not.
TEST_F(Guns, ASpawnedGunReceivesTheWorldsShadow) {
    missiontest::Keeper* holder = NewKeeper({0, 0, 0});
    auto* spawned = dynamic_cast<Gun*>(
        world->GetEntityFromWorld(world->WORLDSpawnEntity(EntityClassIDFromName("Gun"), holder->id, nullptr)));
    ASSERT_NE(nullptr, spawned);
    ASSERT_TRUE(spawned->flagsA & ENTITY_SPAWNED);
    EXPECT_FALSE(spawned->flagsB & ENTITYB_RECEIVES_WORLD_SHADOW);
    auto* placed = new Gun;
    world->AddEntityToWorld(placed, 0);
    ASSERT_FALSE(placed->flagsA & ENTITY_SPAWNED);
    Frames(1);
    EXPECT_TRUE(spawned->flagsB & ENTITYB_RECEIVES_WORLD_SHADOW);
    EXPECT_FALSE(placed->flagsB & ENTITYB_RECEIVES_WORLD_SHADOW);
}

} // namespace

// The thrown grenade's flight: friction and gravity, a bounce off what its
// movement ray meets with 0.4 of the mirrored velocity, the grenade-bounce
// event on the first bounce only, and rest on a floor.

namespace {

class Grenades : public missiontest::MissionScene {
protected:
    std::vector<EntityFactory*> Factories() override {
        return {&BulletGrenadeFactoryBase, &ExplosionFactoryBase, &EmpExplosionFactoryBase, &LightFlashFactoryBase,
                &PolynomialParticleSystemFactoryBase};
    }
    void SetUp() override {
        MissionScene::SetUp();
        platform::GetSettings().trace = {"ai", "props"};
        platform::SetConsoleHook([this](int, const std::string& s) {
            if (s.rfind("ai: ", 0) == 0) trace.push_back(s.substr(4, s.size() - 5));
            if (s.rfind("props: ", 0) == 0) trace.push_back(s.substr(7, s.size() - 8));
        });
    }
    void TearDown() override {
        for (Collision::MColObject* o : geometry) Collision::WorldCollisionMgr().Delete_MColObject(o);
        for (Collision::BTree* t : trees) delete t;
        MissionScene::TearDown();
    }
    // A floor at y = 0 (surface bits of a demo floor) and a wall at x = 300
    // facing -x (a wall's), both 1000 wide.
    void FloorAndWall() {
        std::vector<tools::ColTri> floor, wall;
        const float a[3] = {-500, 0, -500}, b[3] = {-500, 0, 500}, c[3] = {500, 0, 500}, d[3] = {500, 0, -500};
        tools::AddQuadTris(floor, a, b, c, d, 1, 8 | 0x100 | 0x4000, tools::FixtureTile());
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
    EXPECT_NEAR(1.0f, rest.y, 0.05f); // one unit in front of the floor
    EXPECT_GT(rest.x, -500.0f);
    EXPECT_LT(rest.x, 300.0f);
    Frames(10, 1.0f / 60.0f);
    missiontest::ExpectVec(rest, g->matrix.row[3].Xyz());
    EXPECT_EQ(1, Count("grenade " + std::to_string(g->id) + ": comes to rest"));
}

TEST_F(Grenades, FallsThroughNothingWithoutGeometryAndGoesOffOnTime) {
    BulletGrenade* g = Throw({0, 100, 0}, {0, 0, 0}, 0.55f);
    ASSERT_NE(nullptr, g);
    const int id = g->id;
    Frames(5, 0.1f);
    EXPECT_FALSE(g->bounced);
    EXPECT_LT(g->matrix.row[3].y, 0.0f);
    Frames(2, 0.1f);
    EXPECT_EQ(1, Count("grenade " + std::to_string(id) + ": goes off"));
    EXPECT_EQ(0, Count("first bounce"));
    // A concussion grenade leaves a second after its blast.
    EXPECT_TRUE(Entity::IsEntityAlive(id));
    Frames(11, 0.1f);
    EXPECT_FALSE(Entity::IsEntityAlive(id));
}

// The blast's 1 s wait ends in the frame whose step reaches it: with
// 0.125 s frames, seven frames after the frame of the blast.
TEST_F(Grenades, AConcussionGrenadeLeavesInTheFrameItsSecondIsReached) {
    BulletGrenade* g = Throw({0, 1000, 0}, {0, 0, 0}, 0.0f);
    ASSERT_NE(nullptr, g);
    const int id = g->id;
    const std::string blast = "grenade " + std::to_string(id) + ": concussion";
    for (int i = 0; i < 5 && Count(blast) == 0; ++i) Frames(1, 0.125f);
    ASSERT_EQ(1, Count(blast));
    Frames(6, 0.125f);
    EXPECT_TRUE(Entity::IsEntityAlive(id));
    Frames(1, 0.125f);
    EXPECT_FALSE(Entity::IsEntityAlive(id));
}

TEST(GrenadeFuse, BeepIntervalFollowsTheTimeLeftWithAFloor) {
    const struct {
        float left, beep;
    } cases[] = {{2.0f, 0.15f}, {1.0f, 0.075f}, {0.5f, 0.05f}, {0.1f, 0.05f}, {-1.0f, 0.05f}};
    for (const auto& c : cases) EXPECT_FLOAT_EQ(c.beep, BulletGrenade::NextBeep(c.left)) << c.left;
}

TEST(GrenadeDoorThrow, PeekSideAndHalfPickTheFourDirections) {
    // A door at the origin with axes x and z; the grenade at height 50.
    const struct {
        int side, half;
        Vec3f start, velocity;
    } cases[] = {{0, 0, {-80, 50, 75}, {400, 200, -500}},
                 {0, 1, {80, 50, 75}, {-400, 200, -500}},
                 {1, 0, {-80, 50, -75}, {400, 200, 500}},
                 {1, 1, {80, 50, -75}, {-400, 200, 500}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "side " << c.side << " half " << c.half);
        Vec3f start, v;
        BulletGrenade::DoorThrow({0, 0, 0}, {1, 0, 0}, {0, 0, 1}, 50.0f, c.side, c.half, start, v);
        missiontest::ExpectVec(c.start, start);
        missiontest::ExpectVec(c.velocity, v);
    }
}

TEST_F(Grenades, FuseBeepsOnlyOnceItsTimerDropsBelowZeroAndZeroFuseGoesOffAtOnce) {
    // Fuse 3 s at 0.25 s steps, the first beep a second away: the timer
    // reaches 0 exactly at the fourth step (no beep), below 0 at the fifth;
    // from then each 0.25 s step is longer than 0.075 x the time left.
    BulletGrenade* g = Throw({0, 1000, 0}, {0, 0, 0}, 3.0f);
    ASSERT_NE(nullptr, g);
    g->beepTimer = 1.0f;
    const int id = g->id;
    // The grenade leaves a second after it goes off: its beeps are read
    // while it is still in the world.
    int beeps = 0;
    for (int i = 0; i < 16; ++i) {
        Frames(1, 0.25f);
        if (!Entity::IsEntityAlive(id)) break;
        beeps = g->beeps;
    }
    EXPECT_EQ(8, beeps);
    EXPECT_EQ(1, Count("grenade " + std::to_string(id) + ": goes off"));
    BulletGrenade* now = Throw({0, 1000, 0}, {0, 0, 0}, 0.0f);
    ASSERT_NE(nullptr, now);
    Frames(2, 0.25f);
    EXPECT_EQ(0, now->beeps);
    EXPECT_EQ(1, Count("grenade " + std::to_string(now->id) + ": goes off"));
}

TEST_F(Grenades, EachTypeSpawnsItsEffectAndCloudsWaitForRest) {
    const struct {
        int type;
        const char* effect;  // a props line the effect gives
        int spawned;         // effect entities made (no sphere factory here)
        float leavesAfter;   // seconds after going off, -1: still there
    } cases[] = {{0, "concussion, explosion kind", 1, 1.0f},
                 {1, "emp pulse", 1, 0.0f},
                 {4, "flash at", 3, 30.0f},
                 {2, nullptr, 0, -1.0f},  // falling in the void: never rests
                 {9, "unknown type 9, removed", 0, 0.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        BulletGrenade* g = Throw({0, 1000, 0}, {0, 0, 0}, 0.1f);
        ASSERT_NE(nullptr, g);
        g->grenadeType = c.type;
        const int id = g->id;
        Frames(3, 0.1f);
        const std::string me = "grenade " + std::to_string(id) + ": ";
        if (c.effect) {
            EXPECT_EQ(1, Count(me + c.effect));
        } else {
            EXPECT_EQ(0, Count(me + "smoke cloud"));
            EXPECT_EQ(0, Count(me + "goes off"));
        }
        if (c.leavesAfter < 0.0f) {
            EXPECT_TRUE(Entity::IsEntityAlive(id));
            g->RemoveMeFromWorld(false);
            Frames(1, 0.1f);
            continue;
        }
        // A grenade that left at once is freed: its effect line above is what
        // is left of it to check.
        if (Entity::IsEntityAlive(id)) {
            EXPECT_EQ(c.spawned, g->effectsSpawned);
        }
        if (c.leavesAfter > 0.0f) {
            EXPECT_TRUE(Entity::IsEntityAlive(id));
            Frames(static_cast<int>(c.leavesAfter / 0.5f) + 2, 0.5f);
        }
        EXPECT_FALSE(Entity::IsEntityAlive(id));
    }
    // The flash-bang's event went out once, and its bursts F1 and F2.
    EXPECT_EQ(1, Count(": burst F1"));
    EXPECT_EQ(1, Count(": burst F2"));
}

TEST_F(Grenades, ADoorIdNamingNoDoorIsAnOrdinaryThrow) {
    // Another grenade's id and an id naming nothing: collision stays on,
    // no time without it, the throw velocity and start unchanged.
    BulletGrenade* other = Throw({0, 1000, 0}, {0, 0, 0});
    ASSERT_NE(nullptr, other);
    for (const int door : {other->id, 9999}) {
        SCOPED_TRACE(door);
        BulletGrenade* g = Throw({5, 100, 7}, {0, 0, 0});
        ASSERT_NE(nullptr, g);
        g->doorId = door;
        g->throwVelocity = {300, 0, 0};
        g->InitialiseEntityMembers();
        EXPECT_EQ(0.0f, g->noCollisionTime);
        EXPECT_NE(0u, g->flagsA & ENTITY_COLLISION_ON);
        EXPECT_EQ(300.0f, g->throwVelocity.x);
        EXPECT_EQ(0, Count("thrown through door"));
    }
}

TEST_F(Grenades, ASmokeGrenadeReleasesItsCloudOnlyOnceAtRest) {
    FloorAndWall();
    BulletGrenade* g = Throw({0, 200, 0}, {0, 0, 0}, 0.1f);
    ASSERT_NE(nullptr, g);
    g->grenadeType = BulletGrenade::SMOKE;
    const std::string me = "grenade " + std::to_string(g->id) + ": ";
    for (int i = 0; i < 240 && !g->stopped; ++i) {
        EXPECT_EQ(0, Count(me + "smoke cloud"));
        Frames(1, 1.0f / 60.0f);
    }
    ASSERT_TRUE(g->stopped);
    Frames(2, 1.0f / 60.0f);
    EXPECT_EQ(1, Count(me + "smoke cloud"));
    EXPECT_EQ(1, Count(me + "burst S1"));
    EXPECT_EQ(1, Count(me + "burst S2"));
    EXPECT_EQ(2, g->effectsSpawned); // the bursts; the sphere's class is not registered here
}

TEST(GrenadeRecord, AWholeRecordIsReadAndAShortOneKeepsTheDefaults) {
    // The projectile's record (header, three ints), then a header and the
    // grenade's seven values.
    tools::Bytes whole;
    for (std::uint32_t w : {0x5052u, 0u, 0u, 0u, 0x4247u, 3u}) tools::AppendWord(whole, w);
    for (float f : {100.0f, 300.0f, 0.0f, 2.5f, 0.5f}) tools::AppendFloat(whole, f);
    for (std::uint32_t w : {1u, 42u, 1u}) tools::AppendWord(whole, w);
    for (const std::size_t length : {whole.size(), std::size_t{30}}) {
        SCOPED_TRACE(length);
        PersistData record;
        record.instanceData = whole.data();
        record.instanceDataLength = static_cast<int>(length);
        BulletGrenade g;
        g.FromMap(&record, 0);
        const bool full = length == whole.size();
        EXPECT_EQ(full ? 3 : 0, g.grenadeType);
        missiontest::ExpectVec(full ? Vec3f{100, 300, 0} : Vec3f{0, 0, 0}, g.throwVelocity);
        EXPECT_FLOAT_EQ(full ? 2.5f : 0.0f, g.fuse);
        EXPECT_EQ(full ? 42 : -1, g.doorId);
        EXPECT_EQ(full, g.localFlag);
        EXPECT_EQ(full, g.IsThrownByNPC());
    }
}

} // namespace
