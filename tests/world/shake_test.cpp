// The shake manager: envelope, falloff, flags, queries, pads and matrices.
#include <cmath>

#include "FrontEnd/GameInfo.h"
#include "tests/common/ScopedGameInfo.h"
#include "ManagerScene.h"
#include "core/InSysConfig.h"
#include "core/Ps2Input.h"
#include "platform/host/Frame.h"
#include "platform/host/PadScript.h"
#include "world/Shake.h"

using namespace worldtest;

namespace {

using Placed = PlacedAt<Entity>;

using F = IShakeManager::Flags;
constexpr F kCamera = IShakeManager::SHAKE_FLAG_CAMERA;
constexpr F kPad = IShakeManager::SHAKE_FLAG_CONTROLLER;
// The camera and pad bits together. A query matches a shake that shares a bit with it, so a shake
// started with this answers to kPad and to kCamera alike.
constexpr F kBoth = static_cast<F>(3);

struct Shake : ManagerScene {
    IShakeManager* m = nullptr;
    void SetUp() override {
        ManagerScene::SetUp();
        m = world->GetShakeManager();
        g_bAllowPadVibration = true;
    }
};

} // namespace

TEST_F(Shake, EnvelopeFalloffAndFlags) {
    EXPECT_EQ(1.0f, IShakeManager::GetAmplitudeAtPointInSphere({0, 0, 0}, 10, 1, {0, 0, 0}));
    EXPECT_EQ(0.0f, IShakeManager::GetAmplitudeAtPointInSphere({0, 0, 0}, 10, 1, {10, 0, 0}));
    // Falloff is the fourth power of what is left of the radius: at 5 of 10 that is 0.5^4 = 1/16,
    // times the amplitude 2.
    EXPECT_FLOAT_EQ(2.0f / 16.0f, IShakeManager::GetAmplitudeAtPointInSphere({0, 0, 0}, 10, 2, {0, 5, 0}));

    world->gameTime = 5.0f;
    m->StartControllerShake(1, 1.0f, 2.0f, kBoth);
    EXPECT_FLOAT_EQ(1.0f, m->GetAmplitudeAtPoint(1, {0, 0, 0}, kPad)); // envelope 1 at the start
    EXPECT_EQ(0.0f, m->GetAmplitudeAtPoint(0, {0, 0, 0}, kPad));       // another controller
    world->gameTime = 6.0f;
    // The envelope is the eighth power of the time left: 1 of 2 seconds gives 0.5^8 = 1/256.
    EXPECT_FLOAT_EQ(1.0f / 256.0f, m->GetAmplitudeAtPoint(1, {0, 0, 0}, kCamera)); // half way
    world->gameTime = 7.5f;
    EXPECT_EQ(0.0f, m->GetAmplitudeAtPoint(1, {0, 0, 0}, kBoth));

    world->gameTime = 10.0f;
    // Radius 100, amplitude 3, duration 1. The query is at the centre and at the start, so falloff
    // and envelope are both 1 and the full 3 comes back.
    m->StartTemporalPointShake({0, 0, 0}, 100.0f, 3.0f, 1.0f, kPad);
    EXPECT_FLOAT_EQ(3.0f, m->GetAmplitudeAtPoint(4, {0, 0, 0}, kPad)); // every controller
    EXPECT_EQ(0.0f, m->GetAmplitudeAtPoint(4, {0, 0, 0}, kCamera));   // pad only: never a camera

    // Zero duration and radius: 0.0001, with the warnings.
    m->StartTemporalPointShake({0, 0, 0}, 0.0f, 1.0f, 0.0f, kCamera);
    EXPECT_EQ(1, Count("WARNING: IShakeManager::Shake::Shake: radius was <= 0.f.\n"));
    EXPECT_EQ(1, Count("WARNING: IShakeManager::Shake::Shake: duration was <= 0.f.\n"));
    m->StartControllerShake(2, 1.0f, -1.0f, kCamera);
    // At x = 50 the point shake of radius 0.0001 adds nothing, and a controller shake has no
    // place, so the 1 is the controller shake's alone. Its negative duration became 0.0001 too,
    // which is why 0.001 later it is over.
    EXPECT_FLOAT_EQ(1.0f, m->GetAmplitudeAtPoint(2, {50, 0, 0}, kCamera));
    world->gameTime = 10.001f;
    EXPECT_EQ(0.0f, m->GetAmplitudeAtPoint(2, {50, 0, 0}, kCamera));
    // Four timed shakes are still held, even the one that ended at 7: a query gives 0 for an
    // expired shake but does not remove it.
    EXPECT_EQ(3, static_cast<ShakeManager*>(m)->NumTimedShakes() - 1);
    world->Run(0.0f); // expired timed shakes go
    // The one left is the point shake of radius 100, which lasts until 11.
    EXPECT_EQ(1, static_cast<ShakeManager*>(m)->NumTimedShakes());
}

TEST_F(Shake, ContinuousShakesQueriesAndGuards) {
    auto* point = IShakeManager::CreateContinuousPointShake({0, 0, 0}, 10.0f, 1.0f, kCamera);
    auto* pad = IShakeManager::CreateContinuousControllerShake(3, 0.5f, kPad);
    auto* never = IShakeManager::CreateContinuousControllerShake(3, 0.5f, kPad);
    // Creating a continuous shake does not register it; until Add it counts for nothing.
    EXPECT_EQ(0.0f, m->GetAmplitudeAtPoint(3, {0, 0, 0}, kBoth)); // not added yet
    m->Add(point);
    m->Add(point);
    m->Add(pad);
    // 1.0 from the point shake plus 0.5 from the pad shake. The second Add of the same shake is
    // ignored, or this would be 2.5.
    EXPECT_FLOAT_EQ(1.5f, m->GetAmplitudeAtPoint(3, {0, 0, 0}, kBoth));
    EXPECT_FLOAT_EQ(1.0f, m->GetAmplitudeAtPoint(2, {0, 0, 0}, kBoth));
    pad->SetAmplitude(0.25f);
    point->SetCentre({100, 0, 0});
    // Changes to a registered shake show in the next query: the centre is now 100 away with a
    // radius of 10, so only the pad's new 0.25 is left.
    EXPECT_FLOAT_EQ(0.25f, m->GetAmplitudeAtPoint(3, {0, 0, 0}, kBoth));
    point->SetCentre({0, 0, 0});

    // The guards, in their order: the global flag (one silenced query), the
    // paused world, the player's option, controller numbers out of range.
    g_bAllowPadVibration = false;
    EXPECT_EQ(0.0f, m->GetAmplitudeAtPoint(3, {0, 0, 0}, kBoth));
    // The silenced query itself puts the flag back to true, so clearing it mutes one query and not
    // the ones after.
    EXPECT_TRUE(g_bAllowPadVibration);
    EXPECT_FLOAT_EQ(1.25f, m->GetAmplitudeAtPoint(3, {0, 0, 0}, kBoth));
    world->flags |= WORLD_FLAG_PAUSED;
    EXPECT_EQ(0.0f, m->GetAmplitudeAtPoint(3, {0, 0, 0}, kBoth));
    world->flags &= ~WORLD_FLAG_PAUSED;
    m->SetShakerActive(3, false);
    EXPECT_FALSE(m->IsShakerActive(3));
    // The point shake would give 1 here, so the 0 comes from the player's option.
    EXPECT_EQ(0.0f, m->GetAmplitudeAtPoint(3, {0, 0, 0}, kCamera)); // cameras too
    m->SetShakerActive(3, true);
    m->SetShakerActive(8, false);
    m->SetShakerActive(-1, false);
    EXPECT_FALSE(m->IsShakerActive(8));
    EXPECT_EQ(0.0f, m->GetAmplitudeAtPoint(8, {0, 0, 0}, kBoth));
    EXPECT_EQ(0.0f, m->GetAmplitudeAtPoint(-1, {0, 0, 0}, kBoth));

    // Ownership goes with registration. A shake that was never added is the creator's to release,
    // and so is one that Remove has handed back; one still registered is not.
    EXPECT_FALSE(m->Remove(never));
    never->Release();
    EXPECT_TRUE(m->Remove(pad));
    EXPECT_FALSE(m->Remove(pad));
    pad->Release();
    // The point shake stays registered: the manager releases it.
}

TEST_F(Shake, ApplyShakeToMatrixKeepsTranslation) {
    // The first three rows are a quarter turn about y and the last is the position, so a mix-up of
    // rows or a lost translation would show.
    MathLib::Matrix in(MathLib::Vec4f{0, 0, -1, 0}, MathLib::Vec4f{0, 1, 0, 0}, MathLib::Vec4f{1, 0, 0, 0},
                       MathLib::Vec4f{10, 20, 30, 1});
    MathLib::Matrix out;
    IShakeManager::ApplyShakeToMatrix(0.0f, in, out);
    // Amount 0 must copy the matrix exactly, hence the comparison without a tolerance.
    for (int r = 0; r < 4; ++r) EXPECT_TRUE(out.row[r] == in.row[r]);
    IShakeManager::ApplyShakeToMatrix(0.1f, in, out);
    EXPECT_TRUE(out.row[3] == in.row[3]);
    EXPECT_FALSE(out.row[0] == in.row[0]);
    // The shake may only turn the axes: each row keeps length 1, so nothing drawn with the matrix
    // is scaled.
    for (int r = 0; r < 3; ++r)
        EXPECT_NEAR(1.0f, std::sqrt(out.row[r].x * out.row[r].x + out.row[r].y * out.row[r].y + out.row[r].z * out.row[r].z),
                    1e-5f);
}

TEST_F(Shake, RunDrivesThePadOfTheViewsPlayer) {
    // The input manager holds pointers to the three objects before it, so they are declared first
    // and destroyed after it.
    Ps2Input::Ps2DeviceManager devices(false, true);
    InSys::SimpleControlMapGenerator generator;
    InSys::SimpleConfigManager config{&generator};
    InSys::SimpleControlMapper mapper;
    InSys::Manager input{&devices, &config, &mapper};
    std::string errors;
    ASSERT_TRUE(platform::pads::LoadScriptText("plug 0 dualshock2", &errors)) << errors;
    ASSERT_TRUE(input.Open());

    Placed* near = new Placed({0, 0, 0});
    world->AddEntityToWorld(near, 0);
    // The view belongs to an entity at the origin, which is the centre of the rumble below, so
    // distance takes nothing off its amplitude.
    WorldSceneView* view = world->WORLDGiveMeASceneView(near->id);
    view->playerIndex = 0;
    ScopedGameInfo info;
    info->PlayerController[0] = 0;
    info->PlayerPort[0] = 0;

    // No client yet at the first Run: attached at a later one.
    world->Run(0.0f);
    EXPECT_EQ(nullptr, static_cast<ShakeManager*>(m)->GetShaker(0)->client);
    InSys::Client* client = new InSys::Client(&input, &Ps2Input::dualshock_controlset, 1, 0, 1.0f, false);
    world->SetInputClient(0, client);
    auto* rumble = IShakeManager::CreateContinuousPointShake({0, 0, 0}, 100.0f, 0.05f, kPad);
    m->Add(rumble);
    world->Run(0.0f);
    EXPECT_EQ(client, static_cast<ShakeManager*>(m)->GetShaker(0)->client);
    // The amount is not the raw amplitude: 0.05 at the centre already gives 1.
    EXPECT_FLOAT_EQ(1.0f, static_cast<ShakeManager*>(m)->GetShaker(0)->amount);
    // Run sets only the shaker's amount; the motor level is read after some frames of input
    // updates have carried it to the pad.
    for (int i = 0; i < 7; ++i) {
        platform::VBlank();
        input.Update();
    }
    EXPECT_GT(platform::pads::MotorLevels(0)[1], 0);

    // No pad for the player: amount 0; a paused world sets every pad to 0.
    info->PlayerPort[0] = GameInfo::kNoPort;
    world->Run(0.0f);
    EXPECT_EQ(0.0f, static_cast<ShakeManager*>(m)->GetShaker(0)->amount);
    // The port is given back before the pause, so that the missing pad no longer accounts for a
    // zero.
    info->PlayerPort[0] = 0;
    world->flags |= WORLD_FLAG_PAUSED;
    world->Run(0.0f);
    EXPECT_EQ(0.0f, static_cast<ShakeManager*>(m)->GetShaker(0)->amount);
    world->flags &= ~WORLD_FLAG_PAUSED;
    // The world is not run again after the pause is lifted, so the amount stays 0 and these frames
    // bring the motor to rest.
    for (int i = 0; i < 7; ++i) {
        platform::VBlank();
        input.Update();
    }
    EXPECT_EQ(0, platform::pads::MotorLevels(0)[1]);
    // The world detaches the shakers, then deletes the client, while the
    // input manager still lives.
    delete world;
    world = nullptr;
    theWorld = nullptr;
    devices.Close();
}
