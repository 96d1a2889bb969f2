// The third-person body: the legs turn towards the direction of travel
// within their limits and play the backward cycles when walking away from
// the look, the torso makes up the rest of the twist and holds the pitch
// limits, hits reach the living player only, and the body leaves with its
// player or 30 s after its death.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>
#include <memory>
#include <string>

#include "Components/EntityLibs/EntityModelInfo.h"
#include "Components/EntityLibs/ModelInstance.h"
#include "Vorn/ModelResource.h"
#include "core/DbgPrint.h"
#include "GameEntities/HEADERS/GunFlare.h"
#include "GameEntities/HEADERS/ThirdPersonGun.h"
#include "GameEntities/HEADERS/ThirdPersonPlayer.h"
#include "game/player/MultiPlayerBodies.h"
#include "tests/Components/Zuld/RigFiles.h"
#include "tests/game/ai/AIScene.h"
#include "tests/game/ai/DrawnFigure.h"
#include "tools/lib/DemoNPCRig.h"
#include "tools/lib/EntSuppWriter.h"
#include "tools/lib/HumanoidRig.h"
#include "world/Angle.h"

namespace {

using aitest::AIScene;

TEST(ThirdPersonShapes, RemapMidAndEases) {
    const struct {
        float x, expect;
    } remap[] = {{-0.959931f, 0.0f}, {0.0f, 0.5f}, {0.872665f, 1.0f}, {-2.0f, 0.0f},
                 {2.0f, 1.0f},       {-0.479966f, 0.25f}, {0.436332f, 0.75f}};
    for (const auto& c : remap) EXPECT_NEAR(c.expect, RemapMid(c.x, -0.959931f, 0.0f, 0.872665f), 1e-5f) << c.x;
    EXPECT_NEAR(0.0f, ThirdPersonPlayer::SinInOut(0.0f), 1e-6f);
    EXPECT_NEAR(1.0f, ThirdPersonPlayer::SinInOut(0.5f), 1e-3f);
    EXPECT_NEAR(1.0f, ThirdPersonPlayer::SinIn(1.0f), 1e-3f);
    EXPECT_NEAR(0.0f, ThirdPersonPlayer::SinOut(1.0f), 1e-3f);
    EXPECT_NEAR(1.0f, ThirdPersonPlayer::SinOut(0.0f), 1e-3f);
}

struct BodyScene : AIScene {
    ENTITYVEXAPlayer* player = nullptr;
    ThirdPersonPlayer* body = nullptr;
    std::unique_ptr<TwoDimensionalAnimationController<5, 2>> legs;
    std::unique_ptr<TwoDimensionalAnimationController<3, 3>> torso;
    std::unique_ptr<SingleAnimationController> action;

    void SetUp() override {
        AIScene::SetUp();
        theEntityList.AddFactoryList([] { return 3; }, [](int i) -> EntityFactory* {
            EntityFactory* const made[] = {&ThirdPersonPlayerFactoryBase, &ThirdPersonGunFactoryBase, &GunFlareFactoryBase};
            return made[i];
        });
        AddPlayer({0, 0, 0});
        LoadMap();
        player = dynamic_cast<ENTITYVEXAPlayer*>(Make(0));
        ASSERT_NE(nullptr, player);
        const int id = world->WORLDSpawnEntityAfterParent(ThirdPersonPlayerFactoryBase.GetEntityID(), player->id, nullptr);
        body = dynamic_cast<ThirdPersonPlayer*>(world->GetEntityFromWorld(id));
        ASSERT_NE(nullptr, body);
        world->frameStep = 0.05f;
    }
    void TearDown() override {
        if (body && world->GetEntityFromWorld(body->id) == body) body->LegsController = nullptr;
        AIScene::TearDown();
    }
    // Controllers of the test's own, outside any model.
    void Steer() {
        legs = std::make_unique<TwoDimensionalAnimationController<5, 2>>(0);
        torso = std::make_unique<TwoDimensionalAnimationController<3, 3>>(1);
        action = std::make_unique<SingleAnimationController>(2);
        body->LegsController = legs.get();
        body->TorsoLookController = torso.get();
        body->TorsoActionController = action.get();
    }
    // One frame of the body with the player's matrix facing +z (pitched by
    // f.y) at p.
    void Frame(MathLib::Vec3f p, float fy = 0.0f) {
        MathLib::Matrix m = MathLib::Matrix::_identity;
        const float c = std::sqrt(1.0f - fy * fy);
        m.row[2] = MathLib::Vec4f{0.0f, fy, c, 0.0f};
        m.row[3] = MathLib::Vec4f{p.x, p.y, p.z, 1.0f};
        body->SetFirstPersonMatrix(m);
        body->UpdatePosition();
    }
};

TEST_F(BodyScene, LegsFollowTheTravelWithinLimits) {
    Steer();
    EXPECT_TRUE(body->flagsA & ENTITY_INVISIBLE); // hidden until positioned
    Frame({0, 0, 0});
    Frame({0, 0, 0});
    EXPECT_FALSE(body->flagsA & ENTITY_INVISIBLE);
    EXPECT_FLOAT_EQ(0.5f, legs->GetSliderX()); // standing
    EXPECT_FLOAT_EQ(0.0f, body->LegsYaw);
    EXPECT_FLOAT_EQ(0.5f, torso->GetSliderX());
    EXPECT_FLOAT_EQ(0.5f, torso->GetSliderY());

    // Walking straight back at 200 units a second: the back walk, legs ahead.
    Frame({0, 0, -10});
    EXPECT_FLOAT_EQ(0.25f, legs->GetSliderX());
    EXPECT_NEAR(0.0f, Util::Angle::Difference(body->LegsYaw, 0.0f), 1e-5f);

    // Strafing right at 400 a second: the legs turn at most 50 degrees to
    // the positive side at 10 rad/s (0.5 a frame); the torso makes up the rest.
    body->LegsYaw = 0.0f;
    Frame({20, 0, -10});
    EXPECT_FLOAT_EQ(1.0f, legs->GetSliderX());
    EXPECT_FLOAT_EQ(0.5f, body->LegsYaw);
    Frame({40, 0, -10});
    EXPECT_NEAR(0.872665f, body->LegsYaw, 1e-6f);
    EXPECT_NEAR(RemapMid(-0.872665f, -0.959931f, 0.0f, 0.872665f), torso->GetSliderX(), 1e-6f);
    // And left: 55 degrees to the negative side.
    for (int i = 0; i < 6; ++i) Frame({40.0f - 20.0f * static_cast<float>(i + 1), 0, -10});
    EXPECT_NEAR(-0.959931f, body->LegsYaw, 1e-6f);

    // Pitch beyond the limits holds at them; crouch drives the legs' rows.
    body->SetFirstPersonCrouching(0.7f);
    Frame({-80, 0, -10}, 0.9f);
    EXPECT_FLOAT_EQ(1.0f, torso->GetSliderY());
    EXPECT_FLOAT_EQ(0.7f, legs->GetSliderY());
    Frame({-80, 0, -10}, -0.95f);
    EXPECT_FLOAT_EQ(0.0f, torso->GetSliderY());
    body->LegsController = nullptr;
    body->TorsoLookController = nullptr;
    body->TorsoActionController = nullptr;
}

TEST_F(BodyScene, HitsReachTheLivingPlayerOnly) {
    const float before = player->damageTaken;
    body->DecrementHealth(40.0f, nullptr);
    EXPECT_FLOAT_EQ(before + 40.0f, player->damageTaken);
    body->DoDeath();
    body->DecrementHealth(40.0f, nullptr);
    EXPECT_FLOAT_EQ(before + 40.0f, player->damageTaken);
}

TEST_F(BodyScene, TheWeaponTriggerSwitchesOnlyABody) {
    ZULD::AnimationTrigger t;
    t.name = "MultiplayerSwitchWeapon";
    ZULD::SkeletonTemplate templ;
    ZULD::GeometryInfo geometry(0);
    ZULD::Skeleton skeleton(templ, geometry, nullptr);
    skeleton.owner = static_cast<Entity*>(body);
    EXPECT_TRUE(ThirdPersonPlayerHandleTrigger(&t, &skeleton));
    EXPECT_TRUE(body->SwitchPending);
    skeleton.owner = static_cast<Entity*>(player);
    EXPECT_FALSE(ThirdPersonPlayerHandleTrigger(&t, &skeleton));
    t.name = "Footstep";
    skeleton.owner = static_cast<Entity*>(body);
    EXPECT_FALSE(ThirdPersonPlayerHandleTrigger(&t, &skeleton));
    // Registered once however many bodies are made.
    const int handlers = ZULD::globalTriggerHandlerList.GetNumHandlers();
    world->WORLDSpawnEntityAfterParent(ThirdPersonPlayerFactoryBase.GetEntityID(), player->id, nullptr);
    EXPECT_EQ(handlers, ZULD::globalTriggerHandlerList.GetNumHandlers());
    ZULD::globalTriggerHandlerList.RemoveHandler(&ThirdPersonPlayerHandleTrigger);
}

// The body wearing the demo rig under a deathmatch body's name, as the
// multiplayer levels hold it.
struct RiggedBody : BodyScene {
    std::unique_ptr<rigtest::MemoryArchive> files;
    void SetUp() override {
        BodyScene::SetUp();
        if (HasFatalFailure()) return;
        files = std::make_unique<rigtest::MemoryArchive>();
        files->Add(tools::HumanoidRig::kSkeletonName, tools::WriteSkeleton(tools::DemoNPCSkeleton()));
        tools::EntSuppBlock feet;
        feet.feet = {{0, 0, 0}};
        const std::vector<std::uint8_t> supp = tools::WriteEntSupp({feet});
        Vorn::RegisterModel(kDeathMatchBodyModels[0], tools::HumanoidRig::Model());
        ASSERT_TRUE(theInfoHandler.cache[ModelInstance::SupportFileName(kDeathMatchBodyModels[0])].Load(supp.data(),
                                                                                                       supp.size()));
    }
    void TearDown() override {
        BodyScene::TearDown();
        ClearEntityModelInfoData();
        Vorn::ClearModels();
        files.reset();
    }
};

// Every clip the body asks for is on the rig; alive it stands, and its
// death lays the figure down: its up axis turns level and its front faces
// the sky (on its back), about its feet, over the clip's second, and it
// stays down.
TEST_F(RiggedBody, EveryClipIsOnTheRigAndTheDeadFallOnTheirBacks) {
    ASSERT_TRUE(body->ENTITYLoadModel(kDeathMatchBodyModels[0], nullptr));
    ASSERT_NE(nullptr, body->model);
    for (const std::string& name : ThirdPersonPlayer::ClipNames())
        EXPECT_NE(nullptr, body->model->GetAnimation(name.c_str())) << name;
    body->TorsoLookController = GetTorsoLookController(false, body->model);
    body->model->AddAnimationController(body->TorsoLookController);
    const MathLib::Vec3f at{100, 0, 200};
    for (int i = 0; i < 20; ++i) Frame(at);
    EXPECT_NEAR(1.0f, body->matrix.row[1].y, 1e-4f) << "standing";
    body->DoDeath();
    float upY = 1.0f;
    for (int i = 0; i < 40; ++i) {
        Frames(1, 0.05f);
        Frame(at);
        EXPECT_LE(body->matrix.row[1].y, upY + 1e-4f) << "the fall never rises, frame " << i;
        upY = body->matrix.row[1].y;
    }
    EXPECT_NEAR(0.0f, body->matrix.row[1].y, 0.02f) << "lying";
    EXPECT_NEAR(1.0f, body->matrix.row[2].y, 0.02f) << "face up";
    // The feet stay where the body stood; the figure's back is on the floor.
    EXPECT_NEAR(at.x, body->matrix.row[3].x, 1.0f);
    EXPECT_NEAR(at.z, body->matrix.row[3].z, 12.0f);
    EXPECT_NEAR(tools::kDemoFallLift, body->matrix.row[3].y, 1.0f);
}

// Crouched, the body kneels on its right knee and keeps its gun in its
// hand: its root lowers the figure (the crown 40 lower), the left foot
// stands flat on the floor ahead of the hips under the raised knee, the
// right knee is on the floor with its shin back along it, and nothing sinks
// through the floor; half crouched, its crown half as low. Whatever the
// crouch, the point the gun is carried at is in the middle of the drawn
// right hand.
TEST_F(RiggedBody, ACrouchedBodyKneelsWithItsGunInItsHand) {
    using R = tools::HumanoidRig;
    ASSERT_TRUE(body->ENTITYLoadModel(kDeathMatchBodyModels[0], nullptr));
    body->TorsoLookController = GetTorsoLookController(true, body->model);
    body->model->AddAnimationController(body->TorsoLookController);
    const MathLib::Vec3f at{100, 0, 200}, up{0, 1, 0};
    const struct {
        float crouch, drop;
    } cases[] = {{0.0f, 0.0f}, {0.5f, 20.0f}, {1.0f, 40.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.crouch);
        body->SetFirstPersonCrouching(c.crouch);
        for (int i = 0; i < 4; ++i) Frame(at);
        const std::vector<drawntest::DrawnVertex> figure = drawntest::DrawnFigure(*body, body->matrix);
        const drawntest::Span height = drawntest::SpanAlong(figure, at, up);
        EXPECT_NEAR(182.0f - c.drop, height.hi, 1.0f) << "the crown";
        // (Between the two rows the blend turns the legs part of the way.)
        if (c.crouch != 0.5f) {
            EXPECT_NEAR(0.0f, height.lo, 1.5f) << "on the floor, not through it";
        }
        // The gun's point in the middle of the drawn right hand.
        MathLib::Matrix grip = MathLib::Matrix::_identity;
        ASSERT_TRUE(body->GetBoneWorldTransform("gundummy", grip));
        const MathLib::Vec3f point = (grip * body->matrix).row[3].Xyz();
        EXPECT_LT((drawntest::Middle(figure, R::kRightForearm, 4) - point).Magnitude(), 1.5f)
            << "the gun's point in the right hand";
        if (c.crouch < 1.0f) continue;
        const MathLib::Vec3f ahead = body->matrix.row[2].Xyz(); // the way the legs face
        const drawntest::Span leftFoot = drawntest::SpanAlong(figure, at, up, R::kLeftCalf);
        const drawntest::Span leftShin = drawntest::SpanAlong(figure, at, ahead, R::kLeftCalf);
        const drawntest::Span rightShin = drawntest::SpanAlong(figure, at, ahead, R::kRightCalf);
        const drawntest::Span rightKnee = drawntest::SpanAlong(figure, at, up, R::kRightCalf);
        EXPECT_NEAR(0.0f, leftFoot.lo, 1.0f) << "the left foot flat on the floor";
        EXPECT_GT(leftShin.lo, 30.0f) << "the left shin ahead of the hips";
        EXPECT_LT(rightShin.hi, 10.0f) << "the right shin behind the knee";
        EXPECT_LT(rightShin.lo, -40.0f);
        EXPECT_LT(rightKnee.lo, 2.0f) << "the right knee on the floor";
    }
}

// A shot gives the body's flash the third-person flash of the weapon that
// fired, drawn at the gun's muzzle in the shot's frame and hidden after it.
// The muzzle is looked for once the gun holds its weapon: a body's first
// frames (the gun spawned, its model loaded a frame later) print nothing,
// while a gun whose model has no muzzle is named every frame.
TEST_F(RiggedBody, TheFlashShowsAtTheMuzzleInTheShotsFrameOnly) {
    std::vector<std::string> prints;
    GamePrint::SetCaptureHook([&prints](const std::string& s) { prints.push_back(s); });
    auto warnings = [&prints] {
        return std::count(prints.begin(), prints.end(), std::string("WARNING: Failed to find gun's flare bone.\n"));
    };
    const PlayerWeapon::WeaponProfile& rifle = PlayerWeapon::Profiles[1];
    ASSERT_EQ(23, rifle.Type);
    Vorn::ModelDesc gunModel;
    MathLib::Matrix muzzle = MathLib::Matrix::_identity;
    muzzle.row[3] = MathLib::Vec4f{0, 0, 40, 1};
    gunModel.bones = {{"Root", -1, MathLib::Matrix::_identity}, {"FirePos", 0, muzzle}};
    Vorn::RegisterModel(rifle.Model, gunModel);
    Vorn::RegisterModel("Fx\\muzzleflash\\tp_assault_rifle.mtxt", Vorn::ModelDesc{});
    ASSERT_TRUE(body->ENTITYLoadModel(kDeathMatchBodyModels[0], nullptr));
    body->DoImmediateWeaponSwitch(&rifle);
    Frames(3, 0.05f);
    Entity* gun = world->GetEntityFromWorld(body->GunID);
    auto* flare = dynamic_cast<GunFlare*>(world->GetEntityFromWorld(body->FlareID));
    ASSERT_NE(nullptr, gun);
    ASSERT_NE(nullptr, flare);
    ASSERT_NE(nullptr, gun->model) << "the gun holds the rifle";
    EXPECT_EQ(0, warnings());
    EXPECT_TRUE(flare->flagsA & ENTITY_INVISIBLE);

    body->DoGunFlare(rifle.Type);
    ASSERT_NE(nullptr, flare->model);
    EXPECT_EQ("Fx\\muzzleflash\\tp_assault_rifle.mtxt", flare->model->modelName);
    body->UpdatePosition(); // the shot's frame
    EXPECT_FALSE(flare->flagsA & ENTITY_INVISIBLE);
    const MathLib::Vec3f tip = gun->matrix.TransformPoint(MathLib::Vec3f{0, 0, 40});
    EXPECT_LT((flare->matrix.row[3].Xyz() - tip).Magnitude(), 0.01f) << "at the muzzle";
    Frames(1, 0.05f);
    EXPECT_TRUE(flare->flagsA & ENTITY_INVISIBLE);

    Vorn::ModelDesc noMuzzle;
    noMuzzle.bones = {{"Root", -1, MathLib::Matrix::_identity}};
    Vorn::RegisterModel("Weapons\\NoMuzzle.amf", noMuzzle);
    ASSERT_TRUE(gun->ENTITYLoadModel("Weapons\\NoMuzzle.amf", nullptr));
    Frames(2, 0.05f);
    EXPECT_EQ(2, warnings());
    GamePrint::SetCaptureHook(nullptr);
}

TEST_F(BodyScene, LeavesWithItsPlayerOr30SecondsAfterDeath) {
    const int id = body->id;
    Frames(2, 0.05f);
    ASSERT_EQ(body, world->GetEntityFromWorld(id));
    body->DoDeath();
    Frames(2, 0.05f);
    EXPECT_EQ(body, world->GetEntityFromWorld(id));
    body->DeathTime = world->gameTime - 31.0f;
    Frames(2, 0.05f);
    EXPECT_EQ(nullptr, world->GetEntityFromWorld(id));

    // A second body goes once its player has gone.
    const int second =
        world->WORLDSpawnEntityAfterParent(ThirdPersonPlayerFactoryBase.GetEntityID(), player->id, nullptr);
    Frames(2, 0.05f);
    ASSERT_NE(nullptr, world->GetEntityFromWorld(second));
    player->RemoveMeFromWorld(false);
    Frames(2, 0.05f);
    EXPECT_EQ(nullptr, world->GetEntityFromWorld(second));
    body = nullptr;
    ZULD::globalTriggerHandlerList.RemoveHandler(&ThirdPersonPlayerHandleTrigger);
}

} // namespace
