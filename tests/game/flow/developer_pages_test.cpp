// The developer menu's weapon, more-weapon, agent and another pages on a
// player in a world: each page's steps, limits and choices reach their
// targets (the active weapon and its profile, the weapon statics, the
// player's aim wander and weapon position, the world's agent tuning and
// debug switches, the rounds' and grenades' tunables) and show as the pages
// print them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "FrontEnd/GameInfo.h"
#include "GameEntities/HEADERS/Bullet.h"
#include "GameEntities/HEADERS/BulletGrenade.h"
#include "game/ai/CombatPointManager.h"
#include "game/flow/Pause.h"
#include "game/player/Player.h"
#include "game/player/PlayerInventory.h"
#include "game/player/PlayerWeapon.h"
#include "tests/common/ScopedGameInfo.h"
#include "tests/game/ai/AIScene.h"

namespace {

// Every global the pages write, as it was before a test.
struct PageGlobals {
    DebugOption weapon[17], weapon2[14], agent[21], another[12];
    PlayerWeapon::WeaponProfile profiles[PlayerWeapon::kProfiles];
    float spray[2], zoom[6], recoil[4];
    float beanbag[3], grenade[4];
    unsigned char combatPoints;
    PageGlobals() {
        std::memcpy(weapon, debugOptions_Weapon, sizeof weapon);
        std::memcpy(weapon2, debugOptions_Weapon2, sizeof weapon2);
        std::memcpy(agent, debugOptions_Agent, sizeof agent);
        std::memcpy(another, debugOptions_Another, sizeof another);
        std::copy(std::begin(PlayerWeapon::Profiles), std::end(PlayerWeapon::Profiles), profiles);
        spray[0] = PlayerWeapon::ShotgunSprayMin;
        spray[1] = PlayerWeapon::ShotgunSprayMax;
        float* z[6] = {&PlayerWeapon::PartialZoomMin, &PlayerWeapon::PartialZoomMax, &PlayerWeapon::FullZoomMin,
                       &PlayerWeapon::FullZoomMax,    &PlayerWeapon::ScopeZoomMin,   &PlayerWeapon::ScopeZoomMax};
        for (int i = 0; i < 6; ++i) zoom[i] = *z[i];
        recoil[0] = PlayerWeapon::RecoilNormal;
        recoil[1] = PlayerWeapon::RecoilSmall;
        recoil[2] = PlayerWeapon::RecoilMedium;
        recoil[3] = PlayerWeapon::RecoilLarge;
        beanbag[0] = BEANBAG_SPEED;
        beanbag[1] = BEANBAG_GRAVITY;
        beanbag[2] = BEANBAG_FRICTION;
        grenade[0] = GRENADE_DETONATION_TIME;
        grenade[1] = ENTITYVEXAPlayer::GRENADE_SPEED;
        grenade[2] = GRENADE_GRAVITY;
        grenade[3] = GRENADE_FRICTION;
        combatPoints = gShowCombatPoints;
    }
    ~PageGlobals() {
        std::memcpy(debugOptions_Weapon, weapon, sizeof weapon);
        std::memcpy(debugOptions_Weapon2, weapon2, sizeof weapon2);
        std::memcpy(debugOptions_Agent, agent, sizeof agent);
        std::memcpy(debugOptions_Another, another, sizeof another);
        std::copy(std::begin(profiles), std::end(profiles), PlayerWeapon::Profiles);
        PlayerWeapon::ShotgunSprayMin = spray[0];
        PlayerWeapon::ShotgunSprayMax = spray[1];
        float* z[6] = {&PlayerWeapon::PartialZoomMin, &PlayerWeapon::PartialZoomMax, &PlayerWeapon::FullZoomMin,
                       &PlayerWeapon::FullZoomMax,    &PlayerWeapon::ScopeZoomMin,   &PlayerWeapon::ScopeZoomMax};
        for (int i = 0; i < 6; ++i) *z[i] = zoom[i];
        PlayerWeapon::RecoilNormal = recoil[0];
        PlayerWeapon::RecoilSmall = recoil[1];
        PlayerWeapon::RecoilMedium = recoil[2];
        PlayerWeapon::RecoilLarge = recoil[3];
        BEANBAG_SPEED = beanbag[0];
        BEANBAG_GRAVITY = beanbag[1];
        BEANBAG_FRICTION = beanbag[2];
        GRENADE_DETONATION_TIME = grenade[0];
        ENTITYVEXAPlayer::GRENADE_SPEED = grenade[1];
        GRENADE_GRAVITY = grenade[2];
        GRENADE_FRICTION = grenade[3];
        gShowCombatPoints = combatPoints;
    }
};

struct DeveloperPages : aitest::AIScene {
    PageGlobals saved;
    ScopedGameInfo gameInfo;
    ENTITYVEXAPlayer* player = nullptr;
    std::unique_ptr<Pause> menu;
    void SetUp() override {
        AIScene::SetUp();
        gameInfo->GameType = 0;
        for (auto& p : gameInfo->ActiveProfile) p = nullptr;
        pGameInfo = gameInfo.get();
        const int i = AddPlayer({0, 0, 0});
        LoadMap();
        player = dynamic_cast<ENTITYVEXAPlayer*>(Make(i));
        ASSERT_NE(nullptr, player);
        Frames(1, 0.05f);
        player->Inventory.SetWeapons(23, 21); // the assault rifle in hand
        player->Inventory.SetActiveWeaponSlot(0);
    }
    void TearDown() override {
        menu.reset();
        AIScene::TearDown();
    }
    // The menu made for player 0, on page `page` (1 general ... 8 render).
    void Open(int page) {
        menu = std::make_unique<Pause>(0);
        menu->UpdateWithPresses({});
        menu->cursor = page - 1;
        menu->UpdateWithPresses({Pause::kAccept});
        ASSERT_EQ(page, menu->page);
        menu->UpdateWithPresses({}); // the page's first frame
    }
    // One frame with the cursor on `option` and these controls pressed.
    void On(int option, std::initializer_list<int> controls) {
        menu->cursor = option;
        menu->UpdateWithPresses(controls);
    }
    // The text printed at height y this frame ("" when none).
    std::string At(float y) const {
        for (const Pause::Line& l : menu->printed)
            if (l.y == y && l.x == 50.0f) return l.text;
        return "";
    }
};

TEST(DeveloperPageTables, UpgradeStepsSkipMissingStepsAndNamesFollowTheTables) {
    struct Step {
        int profile, kind, from, to;
    } steps[] = {
        {1, PlayerWeapon::UPGRADE_ZOOM, 0, 1},     {1, PlayerWeapon::UPGRADE_ZOOM, 1, 2},
        {1, PlayerWeapon::UPGRADE_ZOOM, 2, 0},     // step 3 has no assault rifle zoom
        {2, PlayerWeapon::UPGRADE_ZOOM, 1, 0},     {0, PlayerWeapon::UPGRADE_MAGAZINE, 0, 0}, // the pistol has one
        {4, PlayerWeapon::UPGRADE_CAMO, 3, 0},     {1, PlayerWeapon::UPGRADE_AMMO, 3, 0},
        {7, PlayerWeapon::UPGRADE_AMMO, 0, 0},     // no such profile
    };
    for (const Step& s : steps)
        EXPECT_EQ(s.to, Pause::NextUpgradeStep(s.profile, s.kind, s.from)) << s.profile << " " << s.kind << " " << s.from;
    struct Name {
        int kind, value;
        const char* name;
    } names[] = {
        {0, 0, "SMALL PISTOL CLIP"}, {0, 17, "TAZER BATTERY"}, {0, 18, nullptr}, {1, 7, "SLUG TRACER"},
        {2, 3, "LARGE"},             {3, 3, "SCOPE"},          {4, 5, "WOODLAND"}, {4, 6, nullptr},
        {1, -1, nullptr},            {5, 0, nullptr},
    };
    for (const Name& n : names) {
        const char* got = Pause::UpgradeName(n.kind, n.value);
        if (n.name)
            EXPECT_STREQ(n.name, got) << n.kind << " " << n.value;
        else
            EXPECT_EQ(nullptr, got) << n.kind << " " << n.value;
    }
}

TEST_F(DeveloperPages, WeaponPageUpgradesAndTunesTheWeaponInHand) {
    Open(3);
    PlayerWeapon& rifle = player->Inventory.GetActiveWeapon();
    ASSERT_EQ(1, rifle.GetProfile());
    // The magazine upgrade's next step, applied: the medium clip of 40.
    On(1, {Pause::kAccept});
    EXPECT_EQ(1, rifle.GetCurrentUpgradeSlot(PlayerWeapon::UPGRADE_MAGAZINE));
    EXPECT_EQ(40, rifle.GetAmmoMax());
    EXPECT_EQ("Upgrade Magazine ASSAULT RIFLE MEDIUM CLIP", At(96.0f));
    // The zoom upgrade passes the rifle's missing fourth step.
    for (const char* shown : {"Upgrade Zoom FULL", "Upgrade Zoom SCOPE", "Upgrade Zoom PARTIAL"}) {
        On(4, {Pause::kAccept});
        EXPECT_EQ(shown, At(144.0f));
    }
    // Numbers: the rifle profile's cone, the scatter within its maximum, a
    // zoom limit the weapon's zoom reads, and the trigger that keeps none.
    On(6, {Pause::kRight});
    EXPECT_FLOAT_EQ(10.1f, PlayerWeapon::GetFiringCone(1));
    EXPECT_EQ("Firing Cone <10.100000>", At(176.0f));
    for (int k = 0; k < 50; ++k) On(9, {Pause::kRight});
    EXPECT_FLOAT_EQ(PlayerWeapon::ShotgunSprayMax, PlayerWeapon::ShotgunSprayMin);
    On(10, {Pause::kLeft});
    EXPECT_FLOAT_EQ(PlayerWeapon::ShotgunSprayMin, PlayerWeapon::ShotgunSprayMax) << "the maximum keeps above the minimum";
    On(11, {Pause::kRight});
    EXPECT_FLOAT_EQ(36.0f, PlayerWeapon::PartialZoomMin);
    EXPECT_FLOAT_EQ(36.0f, rifle.GetMinZoom()); // the partial zoom is the upgrade in use
    On(0, {Pause::kRight});
    EXPECT_EQ("Trigger Travel <0.020000>", At(80.0f));
    EXPECT_FLOAT_EQ(0.01f, player->Inventory.GetTrigger().GetTravel());
    EXPECT_EQ("Trigger Travel  0.020000", (On(1, {}), At(80.0f)));
    // Back: the main menu.
    On(0, {Pause::kBack});
    EXPECT_EQ(0, menu->page);
}

TEST_F(DeveloperPages, MoreWeaponPageTunesTheAimWanderAndTheWeaponPosition) {
    player->WanderScaleSpring1.Init(0.25f, 0.5f, 2.0f);
    player->WanderScaleSpring2.Init(0.75f, 1.0f, 2.0f);
    Open(4);
    On(0, {Pause::kRight});
    EXPECT_FLOAT_EQ(16.0f, player->ZoomTiringTime);
    // The two scale springs take the new tension from where they stand.
    On(6, {Pause::kRight});
    for (const Spring* s : {&player->WanderScaleSpring1, &player->WanderScaleSpring2})
        EXPECT_FLOAT_EQ(2.5f, s->GetTension());
    EXPECT_FLOAT_EQ(0.25f, player->WanderScaleSpring1.GetCurrent());
    EXPECT_FLOAT_EQ(1.0f, player->WanderScaleSpring2.GetTarget());
    EXPECT_FLOAT_EQ(2.0f, player->WanderSpeedSpring1.GetTension()) << "the speed springs keep theirs";
    for (int k = 0; k < 5; ++k) On(8, {Pause::kRight});
    EXPECT_FLOAT_EQ(1.0f, player->ZoomWanderCrouchModifier) << "at most 1";
    for (int k = 0; k < 200; ++k) On(9, {Pause::kLeft});
    EXPECT_FLOAT_EQ(0.01f, PlayerWeapon::RecoilNormal) << "at least 0.01";
    // Accept does nothing here; left and right set the weapon position.
    On(13, {Pause::kAccept});
    EXPECT_TRUE(player->InYourFace);
    On(13, {Pause::kLeft});
    EXPECT_FALSE(player->InYourFace);
    EXPECT_EQ("Old Weapon Position", At(80.0f + 16.0f * 13));
    On(13, {Pause::kRight});
    EXPECT_TRUE(player->InYourFace);
    EXPECT_EQ("New Weapon Position", At(80.0f + 16.0f * 13));
}

TEST_F(DeveloperPages, AgentPageEditsTheWorldsAgentTuningByDifficultyAndGun) {
    Open(5);
    EXPECT_EQ("AGENT DEBUG MENU", At(80.0f));
    auto line = [this](int option) { return At(100.0f + 16.0f * option); };
    On(0, {Pause::kAccept});
    EXPECT_TRUE(world->debugSwitches[BrondelsWorld::kDebugSwitchAgentInfo]);
    EXPECT_EQ("Show AgentInfo  ON", line(0));
    // The difficulty chooses which health the next line edits: no upper
    // limit, never below 100.
    On(2, {Pause::kAccept});
    On(2, {Pause::kAccept});
    EXPECT_EQ("Difficulty  HARD", line(2));
    On(3, {Pause::kRight});
    EXPECT_FLOAT_EQ(700.0f, world->agentMaxHealth[2]);
    EXPECT_FLOAT_EQ(2000.0f, world->agentMaxHealth[0]);
    for (int k = 0; k < 10; ++k) On(3, {Pause::kLeft});
    EXPECT_FLOAT_EQ(100.0f, world->agentMaxHealth[2]);
    On(2, {Pause::kAccept});
    EXPECT_EQ("Difficulty  EASY", line(2));
    EXPECT_EQ("Difficulty Health  2000.000000", line(3));
    // The gun chooses the row of the six gun numbers.
    On(4, {Pause::kAccept});
    EXPECT_EQ("Gun  WA2000 SILENT", line(4));
    EXPECT_EQ("Gun FireAngle  0.500000", line(9));
    On(5, {Pause::kLeft});
    EXPECT_FLOAT_EQ(90.0f, world->agentWeaponTuning[1][0]);
    EXPECT_FLOAT_EQ(100.0f, world->agentWeaponTuning[0][0]);
    for (int k = 0; k < 10; ++k) On(9, {Pause::kLeft});
    EXPECT_FLOAT_EQ(0.0f, world->agentWeaponTuning[1][4]) << "at least 0";
    // Single values: the fall-in delay stays at 0.5 or more, the speech
    // intervals at 0.1 or more.
    for (int k = 0; k < 30; ++k) On(14, {Pause::kLeft});
    EXPECT_FLOAT_EQ(0.5f, world->agentTuningValues[3]);
    On(16, {Pause::kRight});
    EXPECT_FLOAT_EQ(5.1f, world->agentTuningValues[5]);
    // The drawing switches.
    for (int option : {17, 18, 19, 20}) On(option, {Pause::kAccept});
    EXPECT_TRUE(world->renderDebugSwitches[BrondelsWorld::kRenderAgentCombatPoint]);
    EXPECT_TRUE(world->renderDebugSwitches[BrondelsWorld::kRenderAgentPath]);
    EXPECT_TRUE(world->debugSwitches[BrondelsWorld::kDebugSwitchAgentTarget]);
    EXPECT_TRUE(world->renderDebugSwitches[BrondelsWorld::kRenderAgentTargetShots]);
    EXPECT_EQ("Show TargetShots  ON", line(20));
}

TEST_F(DeveloperPages, AnotherPageTunesRoundsAndGrenadesAndSwitchesTheDrawing) {
    Open(7);
    struct Number {
        int option;
        int control;
        float* target;
        float after;
    } numbers[] = {
        {0, Pause::kRight, &BEANBAG_SPEED, 5050.0f},      {1, Pause::kLeft, &BEANBAG_GRAVITY, -1025.0f},
        {2, Pause::kRight, &BEANBAG_FRICTION, 0.1f},      {4, Pause::kRight, &ENTITYVEXAPlayer::GRENADE_SPEED, 2200.0f},
        {5, Pause::kRight, &GRENADE_GRAVITY, -975.0f},    {6, Pause::kLeft, &GRENADE_FRICTION, 0.45f},
    };
    for (const Number& n : numbers) {
        On(n.option, {n.control});
        EXPECT_FLOAT_EQ(n.after, *n.target) << debugOptions_Another[n.option].label;
    }
    // The fuse is never shortened below half a second; it has no upper limit.
    for (int k = 0; k < 40; ++k) On(3, {Pause::kLeft});
    EXPECT_FLOAT_EQ(0.5f, GRENADE_DETONATION_TIME);
    On(3, {Pause::kRight});
    EXPECT_FLOAT_EQ(0.6f, GRENADE_DETONATION_TIME);
    On(7, {Pause::kAccept});
    EXPECT_EQ(1, gShowCombatPoints);
    EXPECT_EQ("Show CombatPoints ON", At(80.0f + 16.0f * 7));
    On(11, {Pause::kAccept});
    EXPECT_TRUE(world->debugSwitches[BrondelsWorld::kDebugSwitchTargetInfo]);
    On(11, {Pause::kAccept});
    EXPECT_FALSE(world->debugSwitches[BrondelsWorld::kDebugSwitchTargetInfo]);
    EXPECT_EQ("Show TargetInfo OFF", At(80.0f + 16.0f * 11));
}

} // namespace
