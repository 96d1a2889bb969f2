// The glow stick (its flight step and bounce, a dropped stick that stays
// put, the retire message that ends it) and the gun's answers to its holder.
#include <gtest/gtest.h>

#include "GameEntities/HEADERS/Glowstick.h"
#include "GameEntities/HEADERS/Gun.h"
#include "tests/GameEntities/MissionScene.h"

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
