// The player's controls and movement: crouching under a low ceiling and
// without a view, the equipment hold and tap, the fire modes, the shot's
// effects, the reload sounds and shells, the grenade fuse running out in the
// hand, the zoom's field of view and its exit lock, and the collision
// response's plane push.
#include <gtest/gtest.h>

#include <cmath>

#include "FrontEnd/GameInfo.h"
#include "collision/Response.h"
#include "game/player/Player.h"
#include "tests/common/ScopedGameInfo.h"
#include "tests/game/ai/AIScene.h"
#include "world/PersistData.h"

namespace {

using aitest::AIScene;
using aitest::TestNPC;

struct ControlsScene : AIScene {
    ScopedGameInfo gameInfo;
    std::vector<std::string> playerTrace;
    ENTITYVEXAPlayer* p = nullptr;
    Input pad;
    void SetUp() override {
        AIScene::SetUp();
        platform::GetSettings().trace = {"ai", "player"};
        platform::SetConsoleHook([this](int, const std::string& s) {
            if (s.rfind("player: ", 0) == 0) playerTrace.push_back(s.substr(8, s.size() - 9));
        });
        gameInfo->PlayerPort[0] = 0;
        world->ControlInit();
        const int i = AddPlayer({0, 0, 0});
        AddSceneRecords();
        LoadMap();
        p = dynamic_cast<ENTITYVEXAPlayer*>(Make(i));
        ASSERT_NE(nullptr, p);
        world->frameStep = 0.05f;
        Publish();
    }
    // Physical button ids of the world's control tables: 24 cross, 25
    // circle, 26 square, 27 triangle, 36 L1, 37 R1, 38 L3, 39 R3; 32-35 the
    // direction pad.
    ButtonState& Button(Input::Button b) { return pad.buttons[b]; }
    void Press(Input::Button b) {
        Button(b).flags = 3;
        Button(b).value = 1.0f;
    }
    void Hold(Input::Button b) {
        Button(b).flags = 1;
        Button(b).value = 1.0f;
    }
    void Release(Input::Button b) {
        Button(b).prevValue = Button(b).value;
        Button(b).flags = 0;
        Button(b).value = 0.0f;
    }
    // Records a derived scene adds beside the player, before the map loads.
    virtual void AddSceneRecords() {}
    void Publish() { world->SetInput(0, pad); }
    int CountTrace(const std::string& needle) const {
        int n = 0;
        for (const auto& l : playerTrace) n += l.find(needle) != std::string::npos;
        return n;
    }
};

TEST_F(ControlsScene, CrouchToggleHeadBlockAndNoView) {
    const int before = gameInfo->StatCrouches[0];
    Press(Input::BTN_LEFT_STICK);
    Publish();
    p->ControlsInput_Crouch();
    EXPECT_TRUE(p->IsCrouching());
    EXPECT_EQ(before, gameInfo->StatCrouches[0]); // counted only when the toggle stands
    // Under a low ceiling a crouching player cannot stand.
    p->CollisionFlags |= 1;
    p->ControlsInput_Crouch();
    EXPECT_TRUE(p->IsCrouching());
    p->CollisionFlags &= ~1;
    p->ControlsInput_Crouch();
    EXPECT_FALSE(p->IsCrouching());
    EXPECT_EQ(before + 1, gameInfo->StatCrouches[0]);
    // Without a view flag the crouch is released.
    p->SetCrouching(1);
    p->ViewFlags = 0;
    p->ControlsInput_Crouch();
    EXPECT_FALSE(p->IsCrouching());
}

TEST_F(ControlsScene, EquipmentHoldShowsTheMenuATapTakesTheContext) {
    p->Inventory.GetEquipment().SetContext(PlayerEquipment::GLOW_STICK);
    p->EquipmentArmed = true;
    Hold(Input::BTN_BLACK); // R2: equipment
    Publish();
    for (int i = 0; i < 7; ++i) p->ControlsInput_Equipment();
    EXPECT_TRUE(p->EquipmentMenuShown); // 0.35 s held
    Press(Input::BTN_PAD_DOWN);
    Publish();
    p->ControlsInput_Equipment();
    p->Inventory.GetEquipment().Run(p); // the inventory takes the request on its step
    EXPECT_EQ(3, p->Inventory.GetEquipment().GetActiveType()); // down: glow stick
    EXPECT_FALSE(p->EquipmentMenuShown);
    Release(Input::BTN_PAD_DOWN);
    Release(Input::BTN_BLACK);
    Publish();
    p->ControlsInput_Equipment(); // re-armed
    // A tap selects the context, which is the active one: it goes off.
    Hold(Input::BTN_BLACK);
    Publish();
    p->ControlsInput_Equipment();
    Release(Input::BTN_BLACK);
    Publish();
    p->ControlsInput_Equipment();
    for (int i = 0; i < 300 && p->Inventory.GetEquipment().GetActiveType() != -1; ++i) p->Inventory.GetEquipment().Run(p);
    EXPECT_EQ(-1, p->Inventory.GetEquipment().GetActiveType());
}

TEST_F(ControlsScene, FireModesAsATable) {
    struct Case {
        int weapon;    // WEAPON_TYPE
        int frames;    // frames run with the trigger held after the pull
        int shots;
    } cases[] = {
        {23, 12, 8},  // automatic: every 1/12 s while held (0.6 s + the first)
        {21, 12, 1},  // semi-automatic: once per pull
        {27, 0, 1},   // automatic, released at once: one shot
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.weapon);
        p->Inventory.SetWeapons(c.weapon, 21);
        p->Inventory.SetActiveWeaponChanged(false);
        PlayerWeapon& w = p->Inventory.GetActiveWeapon();
        const int full = w.GetAmmoLeft();
        p->ControlState = 1;
        p->WeaponControlState = 0;
        p->Inventory.GetTrigger().Flags = 1;
        for (int f = 0; f <= c.frames && p->ControlState == 1; ++f) p->ControlsProcess_WeaponFire();
        p->Inventory.GetTrigger().Flags = 0;
        for (int f = 0; f < 4 && p->ControlState == 1; ++f) p->ControlsProcess_WeaponFire();
        EXPECT_EQ(0, p->ControlState);
        EXPECT_EQ(c.shots, full - w.GetAmmoLeft());
    }
    // No round: no shot.
    PlayerWeapon& w = p->Inventory.GetActiveWeapon();
    w.AmmoLeft = 0;
    const int shots = gameInfo->StatShots[0];
    p->MakeFireFunc();
    EXPECT_EQ(shots, gameInfo->StatShots[0]);
}

// Each round's report by weapon and ammunition: the rifle's and the PDW's
// magnum and magnum tracer rounds play their gun's tracer sound, their
// armour-piercing rounds the rifle's armour sound and the PDW's magnum
// sound, and normal rounds the gun's own; the other guns keep theirs.
TEST_F(ControlsScene, EachAmmunitionFiresItsOwnReport) {
    const char* const rifle = "Sfx\\Weapons\\Assault_Rifle_fire.wav";
    const char* const pdw = "Sfx\\Weapons\\Machine_Gun_fire.wav";
    const char* const* rows = ENTITYVEXAPlayer::PlayerSoundsFilenames;
    const struct {
        int weapon, ammoStep;
        const char* sound;
    } cases[] = {
        {23, 0, rifle}, {23, 1, rows[27]}, {23, 2, rows[27]}, {23, 3, rows[26]},
        {27, 0, pdw},   {27, 1, rows[29]}, {27, 2, rows[29]}, {27, 3, rows[28]},
        {21, 0, "Sfx\\Weapons\\Pistol_Silenced_fire.wav"}, {32, 0, "Sfx\\Weapons\\Sniper_Rifle_fire.wav"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.weapon) + " ammunition step " + std::to_string(c.ammoStep));
        p->Inventory.SetWeapons(c.weapon, 21);
        PlayerWeapon& w = p->Inventory.GetActiveWeapon();
        w.UpgradeSteps[PlayerWeapon::UPGRADE_AMMO] = c.ammoStep;
        w.AmmoLeft = 5;
        playerTrace.clear();
        p->MakeFireFunc();
        EXPECT_EQ(1, CountTrace(" sound \"")) << "one report";
        EXPECT_EQ(1, CountTrace(std::string(" sound \"") + c.sound + "\""));
    }
}

TEST_F(ControlsScene, ShotgunBlurAndPelletStatistic) {
    p->Inventory.SetWeapons(24, 21);
    PlayerWeapon& w = p->Inventory.GetActiveWeapon();
    struct Case {
        int recoilStep; // upgrade value = step for the shotgun
        int ammoStep;   // values 4, 5, 6, 7
        float blur;
        int shots;
    } cases[] = {{2, 0, 0.4f, 20}, {3, 1, 0.2f, 1}, {1, 2, 0.6f, 20}, {0, 3, 0.8f, 1}};
    for (const Case& c : cases) {
        w.UpgradeSteps[PlayerWeapon::UPGRADE_RECOIL] = c.recoilStep;
        w.UpgradeSteps[PlayerWeapon::UPGRADE_AMMO] = c.ammoStep;
        w.AmmoLeft = 5;
        p->ExtraBlur = 0.0f;
        const int before = gameInfo->StatShots[0];
        p->MakeFireFunc();
        EXPECT_FLOAT_EQ(c.blur, p->ExtraBlur);
        EXPECT_EQ(c.shots, gameInfo->StatShots[0] - before);
    }
    p->ExtraBlur = 0.7f;
    p->MakeFireFunc();
    EXPECT_FLOAT_EQ(0.8f, p->ExtraBlur); // at most 0.8
}

TEST_F(ControlsScene, ReloadSoundsOnceEachAndShellsEveryFifthOfASecond) {
    p->Inventory.SetWeapons(23, 21);
    PlayerWeapon& rifle = p->Inventory.GetActiveWeapon();
    rifle.AmmoLeft = 3;
    p->ControlState = 3;
    p->WeaponControlState = 0;
    world->frameStep = 0.6f; // a frame that skips past two thresholds
    for (int i = 0; i < 6 && p->ControlState == 3; ++i) p->ControlsProcess_WeaponReload();
    EXPECT_EQ(0, p->ControlState);
    EXPECT_EQ(30, rifle.GetAmmoLeft());
    EXPECT_EQ(1, CountTrace("Assault_Rifle_removeclip"));
    EXPECT_EQ(1, CountTrace("Assault_Rifle_loadclip"));
    EXPECT_EQ(1, CountTrace("Assault_Rifle_cock"));
    // The shotgun loads shell by shell; the trigger stops it.
    p->Inventory.SetWeapons(24, 21);
    PlayerWeapon& shotgun = p->Inventory.GetActiveWeapon();
    shotgun.AmmoLeft = 2;
    p->ControlState = 3;
    p->WeaponControlState = 0;
    world->frameStep = 0.06f;
    p->ControlsProcess_WeaponReload(); // lower
    p->ControlsProcess_WeaponReload(); // lowered: 0.2 s a shell
    for (int i = 0; i < 9; ++i) p->ControlsProcess_WeaponReload(); // shells at 0.24 s and 0.48 s
    EXPECT_EQ(4, shotgun.GetAmmoLeft());
    p->Inventory.GetTrigger().Flags = 1;
    p->ControlsProcess_WeaponReload();
    EXPECT_EQ(4, p->WeaponControlState);
    p->ControlsProcess_WeaponReload();
    EXPECT_EQ(0, p->ControlState);
    // Melee interrupts a reload.
    shotgun.AmmoLeft = 0;
    p->ControlState = 3;
    p->WeaponControlState = 0;
    Press(Input::BTN_B);
    Publish();
    p->ControlsProcess_WeaponReload();
    EXPECT_EQ(2, p->ControlState);
}

TEST_F(ControlsScene, GrenadeFuseRunningOutInTheHand) {
    struct Case {
        int type;
        float damage; // health lost
        bool thrown;
    } cases[] = {{4, 100.0f, false}, {1, 100.0f, false}, {2, 0.0f, false}, {0, 0.0f, true}, {9, 0.0f, true}};
    Hold(Input::BTN_LEFT_TRIGGER); // L1 held all along
    Publish();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        p->Inventory.GetGrenades().SetType(c.type);
        p->Inventory.GetGrenades().SetCount(3);
        p->SetHealth(500.0f);
        p->ControlState = 5;
        p->WeaponControlState = 0;
        p->GrenadeThrowSpeed = -1.0f;
        // A frame's share: the controls' step, then the inventory's, which
        // burns the fuse.
        for (int i = 0; i < 200 && p->ControlState == 5; ++i) {
            p->ControlsProcess_GrenadeThrow();
            p->Inventory.GetGrenades().Run(p);
        }
        EXPECT_EQ(0, p->ControlState);
        EXPECT_FLOAT_EQ(500.0f - c.damage, p->MyHealth());
        EXPECT_EQ(c.thrown ? ENTITYVEXAPlayer::GRENADE_SPEED : 0.0f, p->GrenadeThrowSpeed);
        EXPECT_EQ(2, p->Inventory.GetGrenades().GetCount());
    }
    // Bleeps: every 0.075 x the fuse left, at least 0.05 s apart.
    EXPECT_GT(CountTrace("bleep.wav"), 20);
}

// A held grenade's fuse burns once a frame: after 1 s of cooking 2 s are
// left, and it runs out in the hand after its full 3 s.
TEST_F(ControlsScene, HeldGrenadeFuseBurnsAtTheFrameRate) {
    Hold(Input::BTN_LEFT_TRIGGER);
    Publish();
    PlayerGrenades& g = p->Inventory.GetGrenades();
    g.SetType(2);
    g.SetCount(3);
    p->ControlState = 5;
    p->WeaponControlState = 0;
    auto frame = [&] {
        p->ControlsProcess_GrenadeThrow();
        g.Run(p);
    };
    for (int i = 0; i < 200 && p->WeaponControlState != 2; ++i) frame();
    ASSERT_EQ(2, p->WeaponControlState);
    const float primed = g.GetTimer();
    for (int i = 0; i < 20; ++i) frame(); // 20 frames of 0.05 s
    EXPECT_NEAR(primed - 1.0f, g.GetTimer(), 1e-4f);
    int cooked = 20;
    while (p->WeaponControlState == 2 && cooked < 200) {
        frame();
        ++cooked;
    }
    EXPECT_EQ(3, p->WeaponControlState);
    EXPECT_NEAR(primed / 0.05f, static_cast<float>(cooked), 2.0f);
}

TEST_F(ControlsScene, ZoomFieldOfViewLimitsAndExitLock) {
    struct Case {
        int profileType, zoomStep;
        float restingFov;
    } cases[] = {{23, 0, 44.0f}, {23, 1, 36.5f}};
    for (const Case& c : cases) {
        p->Inventory.SetWeapons(c.profileType, 21);
        p->Inventory.GetActiveWeapon().UpgradeSteps[PlayerWeapon::UPGRADE_ZOOM] = c.zoomStep;
        p->ViewFlags = 0x4;
        p->CameraFOV = 53.0f;
        p->CameraZoomStep = 0;
        for (int i = 0; i < 60; ++i) p->Movement();
        EXPECT_NEAR(c.restingFov, p->CameraFOV, 1e-3f);
    }
    // The scope: 53 -> 29 at 50 degrees a second, then the stick.
    p->Inventory.GetActiveWeapon().UpgradeSteps[PlayerWeapon::UPGRADE_ZOOM] = 2;
    p->ViewFlags = 0x2;
    p->CameraFOV = 53.0f;
    p->CameraZoomStep = 0;
    p->Movement();
    EXPECT_NEAR(50.5f, p->CameraFOV, 1e-3f);
    for (int i = 0; i < 20; ++i) p->Movement();
    EXPECT_NEAR(29.0f, p->CameraFOV, 1e-3f);
    EXPECT_EQ(1, p->CameraZoomStep);
    pad.axes[1] = 1.0f; // forward (stick up): zoom in to the limit
    Publish();
    for (int i = 0; i < 100; ++i) p->Movement();
    EXPECT_NEAR(5.0f, p->CameraFOV, 1e-3f);
    // Leaving zoom with the stick to the side locks sideways input until it
    // drops below its level minus 0.2.
    pad.axes[1] = 0.0f;
    pad.axes[0] = 0.9f;
    Publish();
    p->SetZooming(1);
    p->Controls_ZoomToggle();
    EXPECT_NEAR(0.7f, p->ZoomExitLateralLevel, 1e-5f);
    p->ViewFlags = 1;
    p->Movement();
    EXPECT_EQ(0.0f, p->LateralSpring.GetCurrent());
    pad.axes[0] = 0.5f;
    Publish();
    p->Movement();
    EXPECT_EQ(0.0f, p->ZoomExitLateralLevel);
    EXPECT_GT(p->LateralSpring.GetCurrent(), 0.0f);
}

// The stick pushed up (the pad layer reads it positive) walks forward, and
// the right stick pushed right turns the view toward its right-hand side
// (the head's first row): a positive yaw turns the forward row toward it.
TEST_F(ControlsScene, StickUpWalksForwardAndRightTurnsRight) {
    pad.axes[1] = 1.0f;
    pad.axes[2] = 1.0f;
    Publish();
    p->relativeVelocity = MathLib::Vec3f{0, 0, 0};
    p->pendingYaw = 0.0f;
    p->Movement();
    EXPECT_GT(p->relativeVelocity.z, 0.0f);
    EXPECT_GT(p->pendingYaw, 0.0f);
    const MathLib::Vec3f right = p->matrix.row[0].Xyz(), forward = p->matrix.row[2].Xyz();
    for (int i = 0; i < 10; ++i) Frames(1, 0.05f);
    const MathLib::Vec3f turned = p->matrix.row[2].Xyz() - forward;
    EXPECT_GT(turned.x * right.x + turned.y * right.y + turned.z * right.z, 0.0f);
}

// The right stick pushed up (the pad layer reads it positive) looks up: the
// view pitch grows and the head's forward row rises; pulled down it looks
// down, which is the negative pitch the grenade's drop rule reads (past 35
// degrees the throw speed is |pitch| x 6.67). Inverted look swaps them.
TEST_F(ControlsScene, RightStickUpLooksUpAndDownLooksDownUnlessInverted) {
    struct Case {
        const char* what;
        float stick;
        bool inverted;
        bool up;
    } cases[] = {
        {"up", 1.0f, false, true},
        {"down", -1.0f, false, false},
        {"up, inverted", 1.0f, true, false},
        {"down, inverted", -1.0f, true, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        gameInfo->ActiveProfile[0]->SetU8(SaveOffset::LookVertical, k.inverted ? 1 : 0);
        p->ViewPitch = 0.0f;
        p->PitchSpring.SetCurrent(0.0f);
        pad.axes[3] = k.stick;
        Publish();
        for (int i = 0; i < 20; ++i) p->Movement();
        const float pitch = p->ViewPitch;
        EXPECT_GT(std::fabs(pitch), 35.0f);
        EXPECT_EQ(k.up, pitch > 0.0f) << pitch;
        EXPECT_EQ(k.up, p->HeadLookMatrix.row[2].y > 0.0f);
        p->GrenadeThrowSpeed = 0.0f;
        p->GetArmSpeed();
        if (k.up)
            EXPECT_EQ(0.0f, p->GrenadeThrowSpeed);
        else
            EXPECT_NEAR(-pitch * 6.6666667f, p->GrenadeThrowSpeed, 1e-3f);
    }
    gameInfo->ActiveProfile[0]->SetU8(SaveOffset::LookVertical, 0);
}

TEST_F(ControlsScene, CrouchHalvesTheWalkAndNoRecordsNoCorrection) {
    pad.axes[1] = 1.0f;
    Publish();
    p->Movement();
    const MathLib::Vec3f standing = p->relativeVelocity;
    p->relativeVelocity = MathLib::Vec3f{0, 0, 0};
    p->SetCrouching(1);
    p->ForwardSpring.SetCurrent(0.0f);
    p->Movement();
    EXPECT_NEAR(standing.z * 0.5f, p->relativeVelocity.z, 1e-3f);
    // Standing still without records: exactly zero and no sweep.
    p->displacement = MathLib::Vec3f{0, 0, 0};
    p->collisionModel.records.clear();
    const MathLib::Vec3f c = p->BasicCollision();
    EXPECT_EQ(0.0f, c.x);
    EXPECT_EQ(0.0f, c.y);
    EXPECT_EQ(0.0f, c.z);
    EXPECT_EQ(nullptr, p->SweptCollision);
}

// A controls scene with an NPC 400 ahead of the player.
struct TargetAidScene : ControlsScene {
    int npcRecord = -1;
    void AddSceneRecords() override { npcRecord = AddNPC({0, 0, 400}); }
};

TEST_F(TargetAidScene, AidSlowsTheLookAndTurnsAgainstTheStrafeOnATargetOnly) {
    TestNPC* npc = MakeNPC(npcRecord);
    ASSERT_NE(nullptr, npc);
    // Half a turn and a full strafe.
    pad.axes[2] = 0.5f;
    pad.axes[0] = 1.0f;
    Publish();
    const float dt = world->frameStep;
    // One frame from rest: the look and lateral springs start at 0 each time.
    struct Frame {
        float yawRequest, lateralAcceleration;
    };
    auto oneFrame = [&](int aid, int viewFlags, int targetType, int bodyState) {
        gameInfo->ActiveProfile[0]->SetU8(SaveOffset::ControllerOption52, static_cast<std::uint8_t>(aid));
        p->ViewFlags = viewFlags;
        p->TargetType = targetType;
        p->TargetID = npc->id;
        p->TargetDistance = 400.0f;
        npc->bodyState = bodyState;
        p->YawSpring.SetCurrent(0.0f);
        p->PitchSpring.SetCurrent(0.0f);
        p->LateralSpring.SetCurrent(0.0f);
        p->ForwardSpring.SetCurrent(0.0f);
        p->pendingYaw = 0.0f;
        p->CameraFOV = 53.0f;
        p->CameraZoomStep = 0;
        p->relativeVelocity = MathLib::Vec3f{0, 0, 0};
        p->Movement();
        return Frame{p->pendingYaw / dt, p->relativeVelocity.x / dt};
    };
    const Frame plain = oneFrame(0, 1, 1, 15);
    ASSERT_NE(0.0f, plain.yawRequest);
    ASSERT_NE(0.0f, plain.lateralAcceleration);
    const float c = -std::atan2(plain.lateralAcceleration, 400.0f) * 57.29578f * 0.75f;
    struct Case {
        const char* what;
        int aid, viewFlags, targetType, bodyState;
        float lookFactor;
        bool turns;
    } cases[] = {
        {"strafe and look aid", 2, 1, 1, 15, 0.25f, true},
        {"strafe aid", 1, 1, 1, 15, 1.0f, true},
        {"no aid", 0, 1, 1, 15, 1.0f, false},
        {"not a target", 2, 1, 2, 15, 1.0f, false},
        {"complying", 2, 1, 1, 4, 1.0f, false},
        {"down", 2, 1, 1, 10, 1.0f, false},
        {"scope view", 2, 2, 1, 15, 1.0f, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const Frame f = oneFrame(k.aid, k.viewFlags, k.targetType, k.bodyState);
        if (k.viewFlags != 1) continue; // the scope scales the look by its field of view
        EXPECT_NEAR(plain.yawRequest * k.lookFactor + (k.turns ? c : 0.0f), f.yawRequest, 1e-3f);
    }
    // The turn is toward the target: strafing along +x moves it to -x, and a
    // negative yaw turns the view toward -x.
    EXPECT_LT(c * plain.lateralAcceleration, 0.0f);
    // The scope view: no aid, its look scaled by the field of view only.
    const Frame scopePlain = oneFrame(0, 2, 1, 15);
    const Frame scopeAid = oneFrame(2, 2, 1, 15);
    EXPECT_FLOAT_EQ(scopePlain.yawRequest, scopeAid.yawRequest);
}

TEST(PlayerResponse, OnePlaneTenBehindTheStartPushesTenAlongItsNormal) {
    Collision::ColResponse r;
    const MathLib::Vec3f start{100, 0, 50};
    const MathLib::Vec3f n{1, 0, 0};
    r.AddPlane(n, start + n * 10.0f);
    const MathLib::Vec3f push = r.Collide(start) - start;
    EXPECT_NEAR(10.0f, push.x, 1e-4f);
    EXPECT_NEAR(0.0f, push.y, 1e-4f);
    EXPECT_NEAR(0.0f, push.z, 1e-4f);
}

} // namespace
