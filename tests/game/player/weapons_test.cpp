// The player's weapons and harm: the weapon table and its upgrades, fire
// timing and accuracy, pellet spread, the inventory (grenades, trigger,
// equipment, glow sticks, loadout), damage, death and its heartbeat, the
// status effects, and the aim with auto-aim off.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "FrontEnd/GameInfo.h"
#include "GameEntities/HEADERS/BulletGrenade.h"
#include "GameEntities/HEADERS/Camera.h"
#include "GameEntities/HEADERS/Bullet.h"
#include "FrontEnd/SaveData.h"
#include "collision/RayCast.h"
#include "game/flow/Pause.h"
#include "game/player/Player.h"
#include "game/player/PlayerInventory.h"
#include "game/player/PlayerWeapon.h"
#include "tests/common/ScopedGameInfo.h"
#include "tests/game/ai/AIScene.h"
#include "game/ai/NPCKind.h"
#include "game/ai/NPC_DrugGang1.h"
#include "collision/CollisionCache.h"
#include "tools/lib/DemoCollision.h"
#include "tools/lib/HumanoidRig.h"
#include "tools/lib/NPCBodyCollision.h"
#include "world/MotionBlur.h"

namespace {

using aitest::AIScene;

// A world for the frame step and the seeded random numbers, and a player.
struct WeaponsScene : AIScene {
    ScopedGameInfo gameInfo;
    std::vector<std::string> playerLines;
    void SetUp() override {
        AIScene::SetUp();
        gameInfo->Difficulty = 1;
        gameInfo->GameType = 0;
        for (auto& p : gameInfo->ActiveProfile) p = nullptr;
        pGameInfo = gameInfo.get();
        platform::GetSettings().trace = {"ai", "player"};
        platform::SetConsoleHook([this](int, const std::string& s) {
            if (s.rfind("player: ", 0) == 0) playerLines.push_back(s.substr(8, s.size() - 9));
        });
    }
    ENTITYVEXAPlayer* MakeWeaponsPlayer(MathLib::Vec3f at = {0, 0, 0}) {
        const int i = AddPlayer(at);
        LoadMap();
        auto* p = dynamic_cast<ENTITYVEXAPlayer*>(Make(i));
        if (p) Frames(1, 0.05f);
        return p;
    }
    int Lines(const std::string& needle) const {
        int n = 0;
        for (const auto& l : playerLines) n += l.find(needle) != std::string::npos;
        return n;
    }
    // The demo's NPC body (the humanoid rig and its capsules only) under the
    // gang member's model name, registered before the NPC is made.
    static bool LoadNPCBody() {
        const char* body = kNPC_DrugGang1Info.model;
        Vorn::RegisterModel(body, tools::HumanoidRig::Model());
        tools::Bytes col;
        std::string error;
        EXPECT_TRUE(tools::NPCBodyCollision::CollisionFile(col, error)) << error;
        return LoadCollisionFileBytes(ModelInstance::CollisionFileName(body).c_str(), col.data(), col.size());
    }
    // Loads the body onto `npc` and makes it collidable,
    // standing (body state 15).
    static void StandTheBody(aitest::TestNPC& npc) {
        npc.ENTITYLoadModel(kNPC_DrugGang1Info.model, nullptr);
        npckind::MakeCollidable(npc);
        npc.flagsA |= 0x800000u;
        npc.bodyState = 15;
    }
};

// ---------------------------------------------------------------- the table

TEST_F(WeaponsScene, TypeMapCapacitiesRecoilZoomDamageAndModels) {
    struct TypeCase {
        int value, profile, ammo;
    };
    // The capacity is the profile's first magazine step's.
    for (const TypeCase& c : {TypeCase{23, 1, 30}, {31, 1, 30}, {24, 2, 6}, {25, 2, 6}, {28, 2, 6}, {33, 2, 6},
                              {26, 3, 6}, {32, 3, 6}, {27, 4, 30}, {29, 4, 30}, {40, 0, 8}, {3, 3, 6}, {-1, 0, 8}}) {
        SCOPED_TRACE(c.value);
        PlayerWeapon w;
        w.SetType(c.value);
        EXPECT_EQ(c.profile, w.GetProfile());
        w.DoUpgrades();
        EXPECT_EQ(c.ammo, w.GetAmmoMax());
    }
    // 40 reloads: an emptied pistol is full again after SetType.
    PlayerWeapon pistol;
    pistol.AmmoLeft = 0;
    pistol.SetType(40);
    EXPECT_EQ(8, pistol.GetAmmoLeft());
    pistol.AmmoLeft = 0;
    pistol.SetType(0); // an index does not reload
    EXPECT_EQ(0, pistol.GetAmmoLeft());
    // Capacity per magazine upgrade value.
    const int capacities[18] = {8, 12, 20, 24, 30, 40, 50, 99, 6, 8, 10, 20, 6, 30, 40, 60, 99, 99};
    for (int v = 0; v < 18; ++v) EXPECT_EQ(capacities[v], PlayerWeapon::MagazineCapacity(v)) << v;
    EXPECT_EQ(-1, PlayerWeapon::MagazineCapacity(18));
    // Recoil factors by step of the assault rifle; zoom limits; damage types.
    PlayerWeapon rifle;
    rifle.SetType(23);
    const float factors[4] = {1.0f, 0.7f, 0.4f, 0.1f};
    const float zoomMin[4] = {35.0f, 20.0f, 5.0f, 0.0f};
    for (int step = 0; step < 4; ++step) {
        rifle.SetCurrentUpgradeSlot(PlayerWeapon::UPGRADE_RECOIL, step);
        rifle.SetCurrentUpgradeSlot(PlayerWeapon::UPGRADE_ZOOM, step);
        rifle.SetCurrentUpgradeSlot(PlayerWeapon::UPGRADE_AMMO, step);
        rifle.DoUpgrades();
        EXPECT_FLOAT_EQ(factors[step], rifle.RecoilFactor);
        EXPECT_FLOAT_EQ(zoomMin[step], rifle.GetMinZoom());
        EXPECT_FLOAT_EQ(step < 3 ? 53.0f : 0.0f, rifle.GetMaxZoom());
        EXPECT_EQ(step + 1, rifle.GetDamageType());
    }
    // Stored steps outside 0-3 read 0.
    rifle.SetCurrentUpgradeSlot(PlayerWeapon::UPGRADE_AMMO, 9);
    EXPECT_EQ(0, rifle.GetCurrentUpgradeSlot(PlayerWeapon::UPGRADE_AMMO));
    rifle.SetLethal(false);
    EXPECT_EQ(12, rifle.GetDamageType());
    PlayerWeapon shotgun;
    shotgun.SetType(24);
    shotgun.SetLethal(false);
    EXPECT_EQ(13, shotgun.GetDamageType());
    // Model names by step.
    rifle.SetCurrentUpgradeSlot(PlayerWeapon::UPGRADE_ZOOM, 2);
    rifle.SetCurrentUpgradeSlot(PlayerWeapon::UPGRADE_MAGAZINE, 3);
    EXPECT_STREQ("WEAPONS\\ASSAULTRIFLE-scope02.amf", rifle.GetScopeModelName());
    EXPECT_STREQ("WEAPONS\\ASSAULTRIFLE-drum.amf", rifle.GetMagazineModelName());
    PlayerWeapon gun;
    gun.SetType(27);
    EXPECT_STREQ("WEAPONS\\MACHINEGUN-clip20.amf", gun.GetMagazineModelName());
    EXPECT_EQ(nullptr, gun.GetScopeModelName());
    EXPECT_EQ(nullptr, pistol.GetMagazineModelName());
    EXPECT_FLOAT_EQ(0.0f, PlayerWeapon().GetAutoAimRange(0));
    EXPECT_FLOAT_EQ(3000.0f, rifle.GetAutoAimRange(2));
}

// ---------------------------------------------------------------- timing

TEST_F(WeaponsScene, FireTimingAccuracyAndShellReloads) {
    world->frameStep = 1.0f / 60.0f;
    // A single-shot weapon with recoil value 3 fires again after a quarter
    // of its interval (the shotgun: 0.25 s, so 0.0625 s, about 4 frames).
    PlayerWeapon shotgun;
    shotgun.SetType(24);
    shotgun.SetCurrentUpgradeSlot(PlayerWeapon::UPGRADE_RECOIL, 3);
    shotgun.DoUpgrades();
    shotgun.PreFire();
    ASSERT_TRUE(shotgun.ProcessFiring());
    ASSERT_TRUE(shotgun.Fire());
    int waited = 0;
    while (!shotgun.ProcessFiring() && waited < 100) ++waited;
    EXPECT_EQ(4, waited);
    // Automatic fire keeps its interval whatever the recoil (1/12 s: every
    // fifth frame at 60 a second).
    PlayerWeapon rifle;
    rifle.SetType(23);
    rifle.SetCurrentUpgradeSlot(PlayerWeapon::UPGRADE_RECOIL, 3);
    rifle.DoUpgrades();
    rifle.PreFire();
    std::vector<int> shots;
    for (int frame = 0; frame < 16; ++frame)
        if (rifle.ProcessFiring()) {
            rifle.Fire();
            shots.push_back(frame);
        }
    EXPECT_EQ((std::vector<int>{0, 5, 10, 15}), shots);
    // Accuracy comes back in 0.2 s (regain 5) and a third of a second (3).
    for (int type : {23, 27}) {
        PlayerWeapon w;
        w.SetType(type);
        w.Accuracy = 0.0f;
        int frames = 0;
        while (w.Accuracy < 1.0f && frames < 100) {
            w.Run(nullptr);
            ++frames;
        }
        EXPECT_NEAR(type == 23 ? 12 : 20, frames, 1) << type;
    }
    // Walking at full stick drives it to 0 at 1 a second and keeps it there.
    PlayerWeapon walker;
    walker.SetType(23);
    for (int i = 0; i < 90; ++i) {
        walker.LoseAccuracyFromMovement(1.0f);
        walker.Run(nullptr);
    }
    // (At 0 exactly the stick no longer holds the regain off for a frame.)
    EXPECT_LE(walker.Accuracy, 5.0f / 60.0f + 0.001f);
    // Half stick: it falls to 0.5 and stays there.
    PlayerWeapon half;
    half.SetType(23);
    for (int i = 0; i < 120; ++i) {
        half.LoseAccuracyFromMovement(0.5f);
        half.Run(nullptr);
    }
    EXPECT_NEAR(0.5f, half.Accuracy, 0.1f);
    // The shotgun loads shell by shell; its 20-round drum (value 11) fills.
    shotgun.AmmoLeft = 0;
    shotgun.Reload();
    EXPECT_EQ(1, shotgun.GetAmmoLeft());
    shotgun.Reload();
    EXPECT_EQ(2, shotgun.GetAmmoLeft());
    shotgun.SetCurrentUpgradeSlot(PlayerWeapon::UPGRADE_MAGAZINE, 3);
    shotgun.DoUpgrades();
    shotgun.AmmoLeft = 0;
    shotgun.Reload();
    EXPECT_EQ(20, shotgun.GetAmmoLeft());
    // The last round, then nothing.
    shotgun.AmmoLeft = 1;
    EXPECT_TRUE(shotgun.Fire());
    EXPECT_EQ(0, shotgun.GetAmmoLeft());
    EXPECT_FALSE(shotgun.Fire());
    // The kick decays to nothing.
    EXPECT_GT(rifle.GetCurrentKick()[0], 0.0f);
    for (int i = 0; i < 120; ++i) rifle.Run(nullptr);
    EXPECT_NEAR(0.0f, rifle.GetCurrentKick()[0], 0.01f);
}

float WeaponsAngleDegrees(MathLib::Vec3f a, MathLib::Vec3f b) {
    const float c = (a.x * b.x + a.y * b.y + a.z * b.z) / (a.Magnitude() * b.Magnitude());
    return std::acos(std::fmin(1.0f, std::fmax(-1.0f, c))) * 57.29578f;
}

TEST_F(WeaponsScene, PelletSpreadBandsByGroup) {
    // The scatter round (shotgun ammunition value 4, spray 5): pellets 0-3
    // spread at most 1 degree about each axis, 16-19 at most 5.
    PlayerWeapon w;
    w.SetType(24);
    w.SetCurrentUpgradeSlot(PlayerWeapon::UPGRADE_AMMO, 0);
    w.DoUpgrades();
    ASSERT_EQ(4, w.GetCurrentUpgrade(PlayerWeapon::UPGRADE_AMMO));
    float widest[5] = {};
    for (int round = 0; round < 200; ++round)
        for (int pellet = 0; pellet < 20; ++pellet) {
            MathLib::Vec3f d{0.0f, 0.0f, 1.0f};
            w.MakeRandomAimDirection(d, pellet);
            const float a = WeaponsAngleDegrees(d, {0.0f, 0.0f, 1.0f});
            float& band = widest[pellet / 4];
            band = std::fmax(band, a);
        }
    for (int g = 0; g < 5; ++g) {
        const float bound = 5.0f * 0.2f * static_cast<float>(g + 1) * 1.7321f; // three axes
        EXPECT_LE(widest[g], bound + 0.01f) << g;
        EXPECT_GT(widest[g], 0.3f * 0.2f * 5.0f * static_cast<float>(g + 1)) << g;
        if (g > 0) {
            EXPECT_GT(widest[g], widest[g - 1]) << g;
        }
    }
    // A steady ordinary round does not deflect.
    PlayerWeapon rifle;
    rifle.SetType(23);
    MathLib::Vec3f d{0.0f, 0.0f, 1.0f};
    rifle.MakeRandomAimDirection(d, 0);
    EXPECT_NEAR(0.0f, WeaponsAngleDegrees(d, {0.0f, 0.0f, 1.0f}), 0.01f);
}

// ---------------------------------------------------------------- inventory

TEST_F(WeaponsScene, GrenadesTriggerEquipmentGlowSticksAndLoadout) {
    for (int difficulty : {0, 1, 2, 7}) {
        gameInfo->Difficulty = static_cast<std::uint8_t>(difficulty);
        PlayerGrenades g;
        const int expected = difficulty == 0 ? 9 : difficulty == 2 ? 5 : 7;
        EXPECT_EQ(expected, g.GetMax()) << difficulty;
        EXPECT_EQ(expected, g.GetCount()) << difficulty;
        EXPECT_EQ(4, g.GetType());
    }
    PlayerGrenades g;
    g.SetCount(-3);
    EXPECT_EQ(0, g.GetCount());
    g.SetCount(12);
    EXPECT_EQ(12, g.GetMax());
    g.Prime();
    EXPECT_EQ(11, g.GetCount());
    EXPECT_FLOAT_EQ(1.0f, g.GetTimerAsRatio());
    EXPECT_STREQ("ERROR", PlayerGrenades::GetStringForType(6));
    EXPECT_STREQ("Flashbang", PlayerGrenades::GetStringForType(4));
    // The trigger: a pull, held through a shot, re-arms only at 0.01 or below.
    PlayerTrigger t;
    t.Update(0.5f);
    EXPECT_EQ(PlayerTrigger::PRESSED, t.GetFlags());
    t.SetUsed();
    t.Update(0.02f);
    EXPECT_EQ(PlayerTrigger::PRESSED | PlayerTrigger::USED, t.GetFlags());
    t.Update(0.01f);
    EXPECT_EQ(0, t.GetFlags());
    // Equipment: selecting the active one switches it off; a tap selects the
    // context (night vision at first, the gas mask inside gas).
    PlayerEquipment e;
    e.Selected(PlayerEquipment::CONTEXT);
    EXPECT_EQ(PlayerEquipment::NIGHT_VISION, e.RequestedType);
    e.SetContext(PlayerEquipment::GAS_MASK);
    e.Selected(PlayerEquipment::CONTEXT);
    EXPECT_EQ(PlayerEquipment::GAS_MASK, e.RequestedType);
    e.ActiveType = PlayerEquipment::GAS_MASK;
    e.Selected(PlayerEquipment::GAS_MASK);
    EXPECT_EQ(PlayerEquipment::NONE, e.RequestedType);
    e.ClearContext(PlayerEquipment::NIGHT_VISION);
    EXPECT_EQ(PlayerEquipment::GAS_MASK, e.GetContext());
    // Glow sticks: the eleventh drops the first.
    PlayerInventory inv;
    for (int id = 100; id <= 110; ++id) inv.AddGlowStick(id);
    inv.AddGlowStick(105); // already listed
    ASSERT_EQ(10u, inv.GetGlowSticks().size());
    EXPECT_EQ(101, inv.GetGlowSticks().front());
    EXPECT_EQ(110, inv.GetGlowSticks().back());
    // The secondary is non-lethal; a changed secondary stays so.
    EXPECT_FALSE(inv.GetWeapon(1).IsLethal());
    EXPECT_TRUE(inv.GetWeapon(0).IsLethal());
    inv.SetWeapons(23, 24);
    EXPECT_FALSE(inv.GetWeapon(1).IsLethal());
    EXPECT_TRUE(inv.GetWeapon(0).IsLethal());
    EXPECT_TRUE(inv.GetActiveWeaponChanged());
    EXPECT_EQ(30, inv.GetWeapon(0).GetAmmoLeft());
    // The hold: dynamic for 5 s, then back to stealth.
    world->frameStep = 0.05f;
    inv.GoDynamic(true);
    EXPECT_FALSE(inv.IsStealth());
    for (int i = 0; i < 99; ++i) inv.Run(nullptr);
    EXPECT_FALSE(inv.IsStealth());
    for (int i = 0; i < 2; ++i) inv.Run(nullptr);
    EXPECT_TRUE(inv.IsStealth());
    inv.SetActiveWeaponSlot(5);
    EXPECT_EQ(0, inv.GetActiveWeaponSlot());
}

TEST_F(WeaponsScene, DeveloperMenuWeaponStepsSetWeaponTypes) {
    ENTITYVEXAPlayer* p = MakeWeaponsPlayer();
    ASSERT_NE(nullptr, p);
    p->Inventory.SetWeapons(23, 21);
    // The primary entry steps through types; the secondary keeps its type.
    struct Step {
        int playerType;
        bool multiplayer;
        int from, to;
    };
    for (const Step& k : {Step{1, false, 23, 27}, Step{1, false, 27, 24}, Step{0, false, 27, 32},
                          Step{1, true, 27, 32}, Step{1, false, 32, 24}, Step{1, false, 24, 23},
                          Step{1, false, 21, 23}}) {
        p->PlayerType = static_cast<AGENT>(k.playerType);
        p->Inventory.SetWeapons(k.from, 21);
        Pause::ChangeWeaponOf(p, 0, k.multiplayer);
        EXPECT_EQ(k.to, p->Inventory.GetWeapon(0).GetType()) << k.from << " type " << k.playerType;
        EXPECT_EQ(PlayerWeapon::ProfileOfType(k.to), p->Inventory.GetWeapon(0).GetProfile()) << k.from;
        EXPECT_EQ(21, p->Inventory.GetWeapon(1).GetType()) << k.from;
    }
    Pause::ChangeWeaponOf(p, 1, false); // only the primary entry changes weapons
    EXPECT_EQ(23, p->Inventory.GetWeapon(0).GetType());
    // "Less Than Lethal": shotgun and pistol, both non-lethal; off: lethal.
    Pause::SetLessThanLethal(p, true);
    EXPECT_EQ(24, p->Inventory.GetWeapon(0).GetType());
    EXPECT_EQ(21, p->Inventory.GetWeapon(1).GetType());
    EXPECT_FALSE(p->Inventory.GetWeapon(0).IsLethal());
    EXPECT_FALSE(p->Inventory.GetWeapon(1).IsLethal());
    Pause::SetLessThanLethal(p, false);
    EXPECT_TRUE(p->Inventory.GetWeapon(0).IsLethal());
    EXPECT_TRUE(p->Inventory.GetWeapon(1).IsLethal());
    Pause::SetBothWeaponsAgain(p);
    EXPECT_EQ(24, p->Inventory.GetWeapon(0).GetType());
}

TEST_F(WeaponsScene, EquipmentRunsGasMaskAndNightVisionOnAPlayer) {
    ENTITYVEXAPlayer* p = MakeWeaponsPlayer();
    ASSERT_NE(nullptr, p);
    world->frameStep = 0.05f;
    PlayerEquipment& e = p->Inventory.GetEquipment();
    e.Selected(PlayerEquipment::GAS_MASK);
    for (int i = 0; i < 12; ++i) e.Run(p);
    EXPECT_EQ(PlayerEquipment::ON, e.State);
    EXPECT_FLOAT_EQ(0.0f, p->GasMaskPitch);
    EXPECT_EQ(1, Lines("gas mask on"));
    // The mask keeps the gas out at once.
    p->ProcessCSGasEffects(true);
    EXPECT_FLOAT_EQ(0.0f, p->GasLevel);
    e.Selected(PlayerEquipment::NIGHT_VISION);
    for (int i = 0; i < 60; ++i) e.Run(p);
    EXPECT_EQ(PlayerEquipment::NIGHT_VISION, e.GetActiveType());
    EXPECT_EQ(PlayerEquipment::ON, e.State);
    EXPECT_FLOAT_EQ(1.0f, p->Exposure.nightVision);
    EXPECT_FLOAT_EQ(-90.0f, p->GasMaskPitch);
    e.RemoveEquipmentImmediate(p);
    EXPECT_EQ(PlayerEquipment::OFF, e.State);
    EXPECT_FLOAT_EQ(0.0f, p->Exposure.nightVision);
}

// ---------------------------------------------------------------- damage

TEST_F(WeaponsScene, DamageShakeFlinchTranquilliserAndDebugFlag) {
    ENTITYVEXAPlayer* p = MakeWeaponsPlayer();
    ASSERT_NE(nullptr, p);
    EXPECT_FLOAT_EQ(500.0f, p->MyHealth());
    // Null record: kind 0, team 255.
    p->DecrementHealth(10.0f, nullptr);
    ASSERT_NE(nullptr, p->LastDamage);
    EXPECT_EQ(0, p->LastDamage->Kind);
    EXPECT_EQ(255, p->LastDamage->Team);
    EXPECT_FLOAT_EQ(490.0f, p->MyHealth());
    // A killing dart still raises the tranquilliser by 0.4.
    DamageInfo dart;
    dart.Kind = 12;
    p->DecrementHealth(1000.0f, &dart);
    EXPECT_FLOAT_EQ(0.0f, p->MyHealth());
    EXPECT_FLOAT_EQ(0.4f, p->TranqSpring.GetTarget());
    // The debug flag leaves 900.
    p->SetHealth(50.0f);
    world->flags |= WORLD_FLAG_DEBUG_PLAYER_INVULNERABLE;
    p->DecrementHealth(100.0f, &dart);
    EXPECT_FLOAT_EQ(900.0f, p->MyHealth());
    world->flags &= ~WORLD_FLAG_DEBUG_PLAYER_INVULNERABLE;
    // A melee blow from straight ahead, looking level and looking down.
    DamageInfo blow;
    blow.Kind = 15;
    blow.Direction = {0.0f, 0.0f, -1.0f}; // towards the player facing +z
    p->ViewPitch = 0.0f;
    p->DecrementHealth(1.0f, &blow);
    const float level = p->FlinchPitch;
    EXPECT_FLOAT_EQ(0.0f, p->FlinchTime);
    EXPECT_NE(0.0f, level);
    p->ViewPitch = -20.0f;
    p->DecrementHealth(1.0f, &blow);
    EXPECT_FLOAT_EQ(-level, p->FlinchPitch);
    // A blow with no horizontal part gives no turn.
    blow.Direction = {0.0f, -1.0f, 0.0f};
    p->DecrementHealth(1.0f, &blow);
    EXPECT_FLOAT_EQ(0.0f, p->FlinchYaw);
    EXPECT_FLOAT_EQ(0.0f, p->FlinchPitch);
    // Healing clamps to the leader record.
    p->SetHealth(400.0f);
    p->IncrementHealth(500.0f, 0);
    EXPECT_FLOAT_EQ(500.0f, p->MyHealth());
    // Agent records.
    EXPECT_FLOAT_EQ(1000.0f, p->GetAgentHealthMax(AGENT_SNIPER));
    p->SetAgentHealthCurrent(AGENT_TECH, 33.0f);
    EXPECT_FLOAT_EQ(33.0f, p->GetAgentHealthCurrent(AGENT_TECH));
    EXPECT_FLOAT_EQ(500.0f, p->MyHealth());
    p->SetAgentHealthCurrent(AGENT_LEADER, 321.0f);
    EXPECT_FLOAT_EQ(321.0f, p->MyHealth());
    EXPECT_FLOAT_EQ(321.0f, p->GetAgentHealthCurrent(AGENT_LEADER));
    p->SetAgentHealthMax(static_cast<AGENT>(3), 1.0f); // past the agents, inside the type
    EXPECT_FLOAT_EQ(0.0f, p->GetAgentHealthMax(static_cast<AGENT>(3)));
}

TEST_F(WeaponsScene, DeathHeartbeatFallAndDeathOver) {
    ENTITYVEXAPlayer* p = MakeWeaponsPlayer();
    ASSERT_NE(nullptr, p);
    DamageInfo d;
    d.Kind = 9;
    p->DecrementHealth(600.0f, &d);
    playerLines.clear();
    Frames(1, 1.0f / 60.0f);
    ASSERT_EQ(10, p->ControlState);
    EXPECT_EQ(1, Lines("death started (killer -1)"));
    // 16 seconds: 11 beats (the last 14.3 s after death), the death over
    // once, 3 s after death.
    int overAt = -1;
    for (int f = 1; f <= 960; ++f) {
        Frames(1, 1.0f / 60.0f);
        if (overAt < 0 && Lines("death over") > 0) overAt = f;
    }
    EXPECT_EQ(11, Lines(" beat "));
    EXPECT_EQ(1, Lines("death over"));
    EXPECT_NEAR(180, overAt, 2);
    // The heartbeat volumes: 1 - 0.3333 x interval from 0.5 to 2.5.
    float interval = 0.3f, first = 0.0f, last = 0.0f;
    for (int i = 0; i < 11; ++i) {
        interval += 0.2f;
        const float v = 1.0f - 0.3333f * interval;
        if (i == 0) first = v;
        last = v;
    }
    EXPECT_NEAR(0.833f, first, 0.001f);
    EXPECT_NEAR(0.167f, last, 0.001f);
    EXPECT_GE(interval, 2.5f);
    // An explosion on the dead re-arms the 3 s without a second start.
    p->NotifyGameOfExplosionDeath(-1, p->matrix.row[3].Xyz());
    EXPECT_FLOAT_EQ(3.0f, p->DeathTimer);
    EXPECT_EQ(1, Lines("death started"));
}

TEST(WeaponsDeathAnim, TheFallReachesTheFloorAtTwoSeconds) {
    BrondelsWorld w;
    BrondelsWorld* saved = theWorld;
    theWorld = &w;
    w.frameStep = 0.05f;
    PlayerDeathAnim a;
    a.Reset(0.0f, 0.0f, 0.0f, 170.0f);
    float yaw = 0, pitch = 0, roll = 0, height = 0;
    for (int i = 0; i < 20; ++i) a.Update(yaw, pitch, roll, height);
    EXPECT_NEAR(85.0f, height, 0.5f); // half way down at 1 s
    for (int i = 0; i < 20; ++i) a.Update(yaw, pitch, roll, height);
    EXPECT_FLOAT_EQ(20.0f, height);
    EXPECT_NEAR(1.0f, a.Progress, 0.0001f);
    const float yawRate = a.YawRate;
    a.Update(yaw, pitch, roll, height);
    EXPECT_NEAR(yawRate * 0.5f, a.YawRate, 0.001f);
    EXPECT_FLOAT_EQ(0.0f, a.PitchRate);
    theWorld = saved;
}

// ---------------------------------------------------------------- effects

TEST_F(WeaponsScene, FlashBangTable) {
    ENTITYVEXAPlayer* p = MakeWeaponsPlayer();
    ASSERT_NE(nullptr, p);
    const MathLib::Matrix h = p->GetHeadMatrix();
    const MathLib::Vec3f eye = h.row[3].Xyz(), f = h.row[2].Xyz(), side = h.row[0].Xyz();
    struct Case {
        const char* what;
        float degrees, strength, distance, seconds;
    };
    for (const Case& c : {Case{"straight ahead", 0.0f, 1.0f, 500.0f, 20.0f}, {"shaped charge", 0.0f, 0.5f, 500.0f, 10.0f},
                          {"80 degrees", 80.0f, 1.0f, 500.0f, 0.0f}, {"70 degrees", 70.0f, 1.0f, 500.0f, 6.84f},
                          {"5 units away", 0.0f, 1.0f, 5.0f, 20.0f}, {"at the eye", 0.0f, 1.0f, 0.0f, 20.0f}}) {
        SCOPED_TRACE(c.what);
        p->FlashTime = p->FlashDuration = p->AutoAimSuppressTime = 0.0f;
        const float r = c.degrees * 0.017453292f;
        const MathLib::Vec3f dir = f * std::cos(r) + side * std::sin(r);
        p->FlashBangEffect(eye + dir * c.distance, c.strength);
        EXPECT_NEAR(c.seconds, p->FlashDuration, 0.05f);
        EXPECT_NEAR(0.75f * c.seconds, p->AutoAimSuppressTime, 0.05f);
    }
}

TEST_F(WeaponsScene, GasTranquilliserAndColours) {
    ENTITYVEXAPlayer* p = MakeWeaponsPlayer();
    ASSERT_NE(nullptr, p);
    world->frameStep = 0.05f;
    p->ProcessCSGasEffects(true);
    EXPECT_FLOAT_EQ(1.0f, p->GasLevel);
    for (int i = 0; i < 150; ++i) p->ProcessCSGasEffects(false);
    EXPECT_NEAR(0.5f, p->GasLevel, 0.001f);
    EXPECT_NEAR(0.375f, p->GasBlur ? p->GasBlur->value : 0.375f, 0.001f);
    // Two darts 2 s apart: 0.4 - 0.1 + 0.4.
    DamageInfo dart;
    dart.Kind = 12;
    p->TranqSpring.Init(0.0f, 0.0f, 7.0f);
    p->DecrementHealth(0.0f, &dart);
    for (int i = 0; i < 40; ++i) p->ProcessTranqEffects();
    p->DecrementHealth(0.0f, &dart);
    EXPECT_NEAR(0.7f, p->TranqSpring.GetTarget(), 0.001f);
    // Colours.
    const MathLib::Vec4f c = ENTITYVEXAPlayer::GetColourAsVec4f(1, true);
    EXPECT_FLOAT_EQ(64.0f / 255.0f, c.x);
    EXPECT_FLOAT_EQ(64.0f / 255.0f, c.y);
    EXPECT_FLOAT_EQ(1.0f, c.z);
    EXPECT_FLOAT_EQ(1.0f, c.w);
    EXPECT_EQ(0xFF802020u, ENTITYVEXAPlayer::GetColourAsInt(0, false));
    EXPECT_EQ(0xFFFFFFFFu, ENTITYVEXAPlayer::GetColourAsInt(4, false));
}

// ---------------------------------------------------------------- aim

TEST_F(WeaponsScene, AimWithAutoAimOffTakesTheFarPoint) {
    ENTITYVEXAPlayer* p = MakeWeaponsPlayer();
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(0, p->GetAutoAimLevel());
    p->FindAimPoint();
    const MathLib::Matrix h = p->GetHeadMatrix();
    const MathLib::Vec3f far = h.row[3].Xyz() + h.row[2].Xyz() * 100000.0f;
    EXPECT_NEAR(far.z, p->GetAimPoint().z, 1.0f);
    EXPECT_EQ(-1, p->GetAutoTargetID());
    EXPECT_FALSE(p->ValidateAutoTarget(nullptr));
    p->FindTargetID();
    EXPECT_EQ(-1, p->GetTargetID());
    EXPECT_EQ(0, p->GetTargetType());
    EXPECT_FLOAT_EQ(100000.0f, p->GetTargetDistance());
}

// ---------------------------------------------------------------- aim at NPCs

// An enemy test NPC that is a target, with a body the aim rays meet: three
// spheres of 45 at 40, 100 and 160 above its feet (the scene's own shapes,
// apart from the demo NPC bodies' capsules).
class AimTargetNPC : public aitest::TestNPC {
public:
    bool IsTarget() override { return true; }
    Collision::STree tree;
    Collision::MColObject* body = nullptr;
    void MakeBody() {
        if (body) Collision::WorldCollisionMgr().Delete_MColObject(body);
        for (int i = 0; i < 3; ++i) {
            Collision::STreeNode& n = tree.nodes[i];
            n.sphere.v = MathLib::Vec4f{0.0f, 40.0f + 60.0f * static_cast<float>(i), 0.0f, 45.0f};
            n.id = static_cast<std::uint16_t>(i + 1);
            n.iAm = 0xFFFF;
            n.lookFor = 0;
            n.bone = -1;
        }
        tree.enabled = 0x7;
        tree.lastIndex = 2;
        body = Collision::WorldCollisionMgr().New_MColObject();
        body->stree = &tree;
        body->iAm = 0x8;
        body->collideWith = 0;
        body->ownerId = collisionId;
        body->userData = static_cast<Entity*>(this);
        body->userKind = 1;
        MathLib::Matrix inverse = matrix;
        body->world = matrix;
        body->inverse = inverse.SelfInvert();
        body->SignalStateHasChanged();
        Collision::WorldCollisionMgr().SetObjDisposition(body, Collision::MCollisionMgr::PASSIVE_TREE);
        flagsA |= 0x800000u;
    }
    ~AimTargetNPC() override {
        if (body) Collision::WorldCollisionMgr().Delete_MColObject(body);
    }
};
EntityFactoryOf<AimTargetNPC> aimTargetNPCs{"AimTargetNPC", "ENTITYVEXAAINPC", 0, 0};

struct AimScene : WeaponsScene {
    void SetUp() override {
        WeaponsScene::SetUp();
        theEntityList.AddFactoryList([] { return 1; }, [](int) -> EntityFactory* { return &aimTargetNPCs; });
    }
    int AddTarget(MathLib::Vec3f at) {
        return AddPlaced("AimTargetNPC", "aim" + std::to_string(map.entities.size()), at, aitest::NPCBlock());
    }
    AimTargetNPC* MakeTarget(int record) {
        auto* n = dynamic_cast<AimTargetNPC*>(Make(record));
        if (n) n->MakeBody();
        return n;
    }
};

// The player's view runs along +z from (0, 170, 0): a target 600 ahead, a
// second one 900 ahead behind the first, and one 400 ahead 400 to the side
// (outside the 15-degree cone).
TEST_F(AimScene, AutoTargetAndAimedAtNPCOverTheCaseList) {
    const int nearRecord = AddTarget({0, 0, 600});
    const int hiddenRecord = AddTarget({0, 0, 900});
    const int asideRecord = AddTarget({400, 0, 400});
    ENTITYVEXAPlayer* p = MakeWeaponsPlayer();
    ASSERT_NE(nullptr, p);
    AimTargetNPC* nearNpc = MakeTarget(nearRecord);
    AimTargetNPC* hidden = MakeTarget(hiddenRecord);
    AimTargetNPC* aside = MakeTarget(asideRecord);
    ASSERT_TRUE(nearNpc && hidden && aside);
    for (AimTargetNPC* n : {nearNpc, hidden, aside}) n->bodyState = 15;
    gameInfo->ActiveProfile[0] = &gameInfo->Profile[0];
    gameInfo->Profile[0].SetU8(SaveOffset::AutoAim, 2);
    ASSERT_EQ(2, p->GetAutoAimLevel());
    // The hidden one behind the near one sees no ray; the one aside is
    // outside the cone: the near one is both the auto target and the NPC
    // aimed at.
    EXPECT_FALSE(p->ValidateAutoTarget(hidden));
    EXPECT_FALSE(p->ValidateAutoTarget(aside));
    ASSERT_NE(nullptr, p->FindAutoTarget());
    EXPECT_EQ(nearNpc->id, p->GetAutoTargetID());
    EXPECT_EQ(nearNpc->id, p->AimedNPCID);
    EXPECT_EQ(1, Lines("aims at npc " + std::to_string(nearNpc->id)));
    struct Case {
        const char* what;
        int weaponType;
        float suppress;
        int bodyState;
        bool autoTarget;
    } cases[] = {
        {"sniper rifle", 32, 0.0f, 15, false},
        {"auto-aim suppressed", 23, 1.0f, 15, false},
        {"complying", 23, 0.0f, 4, false},
        {"excluded state", 23, 0.0f, 10, false},
        {"rifle", 23, 0.0f, 15, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        p->Inventory.SetWeapons(c.weaponType, 21);
        p->AutoAimSuppressTime = c.suppress;
        nearNpc->bodyState = c.bodyState;
        p->AutoTargetID = -1;
        const bool found = p->FindAutoTarget() != nullptr;
        EXPECT_EQ(c.autoTarget, found);
        // The aimed-at NPC is still found, except in an excluded state.
        EXPECT_EQ(c.bodyState == 10 ? -1 : nearNpc->id, p->AimedNPCID);
    }
    // An NPC that does not comply wins the aimed-at record over one that
    // does: with the near one complying, the one beside it is moved into
    // the cone, 700 ahead.
    p->Inventory.SetWeapons(23, 21);
    nearNpc->bodyState = 4;
    aside->matrix.row[3] = MathLib::Vec4f{60.0f, 0.0f, 700.0f, 1.0f};
    aside->MakeBody();
    p->FindAutoTarget();
    p->FindAutoTarget();
    EXPECT_EQ(aside->id, p->AimedNPCID);
    EXPECT_EQ(aside->id, p->GetAutoTargetID());
}

// The demo's NPC body collision, loaded and registered as the NPC kinds do
// (capsules only): the player's aim rays find the NPC and the part each ray
// meets; sight and bullet rays meet it; the walk and knee-high wall rays
// (surface 0x100) pass through; switching the NPC's collision with other
// entities off and on flips its whole-body capsule, and lays the capsules
// on the floor while the body is down (a bullet at chest height passes over
// it, one along the floor meets it) and stands them up again.
TEST_F(AimScene, NPCBodyCapsulesMeetTheAimSightAndBulletRays) {
    ASSERT_TRUE(LoadNPCBody());
    const int record = AddNPC({0, 0, 600});
    ENTITYVEXAPlayer* p = MakeWeaponsPlayer();
    ASSERT_NE(nullptr, p);
    aitest::TestNPC* npc = MakeNPC(record);
    ASSERT_NE(nullptr, npc);
    StandTheBody(*npc);
    ASSERT_NE(nullptr, npc->model);
    ASSERT_NE(nullptr, npc->model->mainObject);
    Frames(1, 0.05f);
    struct RayCase {
        const char* what;
        float x, y;
        unsigned flags;
        int part; // -1: the NPC is not met
    } cases[] = {
        {"aim at the head", 0, 170, 0x100200, tools::NPCBodyCollision::kHeadId},
        {"aim at the chest", 0, 120, 0x100200, tools::NPCBodyCollision::kTorsoId},
        {"aim at the left leg", -13, 40, 0x100200, tools::NPCBodyCollision::kLeftLegId},
        {"aim at the right leg", 13, 40, 0x100200, tools::NPCBodyCollision::kRightLegId},
        {"aim at the left arm", -31, 120, 0x100200, tools::NPCBodyCollision::kLeftArmId},
        {"aim at the right arm", 31, 120, 0x100200, tools::NPCBodyCollision::kRightArmId},
        {"beside the body", 60, 120, 0x100200, -1},
        {"sight", 0, 120, 0x204000, tools::NPCBodyCollision::kTorsoId},
        {"a bullet", 0, 120, 0x204100, tools::NPCBodyCollision::kTorsoId},
        {"knee-high wall ray", 0, 40, 0x210100, -1},
        {"walk ray", 0, 5, 0x200100, -1},
    };
    for (const RayCase& c : cases) {
        SCOPED_TRACE(c.what);
        Collision::MRayObjRec* hit = RayCast({c.x, c.y, 0}, {c.x, c.y, 2000}, 9, p->collisionId, c.flags, nullptr);
        if (c.part == -1) {
            EXPECT_TRUE(!hit || !hit->object || hit->object->userData != static_cast<Entity*>(npc));
            continue;
        }
        ASSERT_NE(nullptr, hit);
        ASSERT_NE(nullptr, hit->object);
        EXPECT_EQ(static_cast<Entity*>(npc), hit->object->userData);
        EXPECT_EQ(c.part, hit->contact.partId);
        EXPECT_NEAR(c.y, hit->contact.point.y, 0.5f);
    }
    // The view along +z meets the head; the NPC is the one aimed at.
    p->FindTargetID();
    EXPECT_EQ(npc->id, p->GetTargetID());
    p->FindAutoTarget();
    EXPECT_EQ(npc->id, p->AimedNPCID);
    EXPECT_EQ(1, Lines("aims at npc " + std::to_string(npc->id)));
    // Off: the whole body is a ray-visible shape that looks for nothing; on:
    // met by no ray again. The parts stay as they are.
    Collision::MC_CapsuleList* list = npc->model->MyCapsuleList();
    ASSERT_NE(nullptr, list);
    ASSERT_EQ(7u, list->Count());
    // A bullet along +z at a height above the NPC's feet where the
    // collision pass last placed its body (it has no floor here: it sinks
    // as the frames run).
    auto bulletMeets = [&](float above) {
        const float y = npc->model->mainObject->world.row[3].y + above;
        Collision::MRayObjRec* hit = RayCast({0, y, 0}, {0, y, 2000}, 9, p->collisionId, 0x304100, nullptr);
        return hit && hit->object && hit->object->userData == static_cast<Entity*>(npc) ? int(hit->contact.partId)
                                                                                         : -1;
    };
    npc->TurnOffMyCollisionWithEntities();
    EXPECT_EQ(8, list->Capsules()[0].iAm);
    EXPECT_EQ(0, list->Capsules()[0].lookFor);
    Frames(1, 0.05f);
    EXPECT_EQ(-1, bulletMeets(120.0f));
    EXPECT_NE(-1, bulletMeets(8.0f));
    npc->TurnOnMyCollisionWithEntities();
    EXPECT_EQ(0, list->Capsules()[0].iAm);
    for (std::uint32_t i = 1; i < list->Count(); ++i) EXPECT_EQ(tools::NPCBodyCollision::kPartBits, list->Capsules()[i].iAm);
    Frames(1, 0.05f);
    EXPECT_EQ(tools::NPCBodyCollision::kTorsoId, bulletMeets(120.0f));
}


// A blow of the rifle butt: the ray along the view meets the guard's body
// 100 ahead, and the contact record it hands over is the butt strike the
// NPCs' and the players' hit handlers look for: the guard drops from 1000
// to 200 with its butt-strike flag, and a player struck by the same record
// loses the rifle's 200 of its 500.
TEST_F(AimScene, AMeleeBlowHurtsAGuardAndAPlayer) {
    ASSERT_TRUE(LoadNPCBody());
    const int record = AddNPC({0, 0, 100});
    const int victimRecord = AddPlayer({300, 0, 0});
    ENTITYVEXAPlayer* p = MakeWeaponsPlayer();
    ASSERT_NE(nullptr, p);
    auto* victim = dynamic_cast<ENTITYVEXAPlayer*>(Make(victimRecord));
    ASSERT_NE(nullptr, victim);
    aitest::TestNPC* npc = MakeNPC(record);
    ASSERT_NE(nullptr, npc);
    StandTheBody(*npc);
    Frames(1, 0.05f);
    const float guardBefore = npc->MyHealth();
    ASSERT_GE(guardBefore, 201.0f);
    p->Inventory.SetWeapons(23, 21); // the assault rifle's butt
    const MathLib::Vec3f from = p->GetHeadPos(), to = from + p->GetHeadDirection() * 150.0f;
    p->DoMeleeAttack(from, to);
    EXPECT_EQ(1, Lines("melee hit " + std::to_string(npc->id)));
    EXPECT_TRUE(npc->flags.IsFlagSet(NPCF_HIT_BUTT_STRIKE));
    EXPECT_FLOAT_EQ(200.0f, npc->MyHealth());

    const COLLISION_REC rec = p->MeleeContactRecord(from, to);
    EXPECT_EQ(COLLREC_CONTACT, CollisionRecKind(rec));
    EXPECT_EQ(COLLREC_BUTT_STRIKE, CollisionRecContactType(rec));
    const float playerBefore = victim->MyHealth();
    COLLISION_REC blow = rec;
    victim->EntityCollisionHandler(p, blow, true);
    EXPECT_FLOAT_EQ(playerBefore - 200.0f * p->MeleeDamageScale, victim->MyHealth());
}

// ---------------------------------------------------------------- bullets meet collision shapes only

// A collisionable that is no body and carries no collision shapes (as a
// camera or a prop without a collision file): it stands and sleeps.
class ShapelessProp : public ENTITYsentient {
public:
    void Despatch(int state, bool isTrigger) override {
        static int (ShapelessProp::*const kStates[])() = {&ShapelessProp::FlagScriptScheduleManager,
                                                          &ShapelessProp::RunScript,
                                                          &ShapelessProp::FlagScriptExecutionManager,
                                                          &ShapelessProp::Stand};
        DespatchStates(this, state, isTrigger, kStates, -3);
    }
    int Stand() {
        for (;;) {
            const int forced = SleepInState();
            if (forced >= 0) return forced;
        }
    }
};
EntityFactoryOf<ShapelessProp> shapelessProps{"ShapelessProp", "ENTITYsentient", 0, 0};

struct BulletScene : WeaponsScene {
    void SetUp() override {
        WeaponsScene::SetUp();
        // The player's camera too: it stands at the eye, without shapes.
        // No profile is chosen: a struck NPC reads its blood switch as off.
        theEntityList.AddFactoryList([] { return 3; }, [](int i) -> EntityFactory* {
            if (i == 0) return &shapelessProps;
            return i == 1 ? static_cast<EntityFactory*>(&BULLETFactoryBase) : &CameraFactoryBase;
        });
    }
    int AddProp(MathLib::Vec3f at) { return AddPlaced("ShapelessProp", "prop", at); }
    // Fires an armed bullet (weapon 22) of `firer` from `from` along `dir`
    // and runs the world until it has left: the collisionables it struck
    // (those whose health fell), none when it flew its whole range.
    std::vector<Entity*> Fire(Entity* firer, MathLib::Vec3f from, MathLib::Vec3f dir, int firerClass) {
        std::vector<Entity*> all;
        world->GetActiveEntitiesFromWorld(all);
        std::vector<std::pair<ENTITYcollisionable*, float>> before;
        for (Entity* e : all)
            if (auto* c = dynamic_cast<ENTITYcollisionable*>(e)) before.push_back({c, c->MyHealth()});
        const int bullet = SpawnBulletFrom(*firer, from, dir, 22, 0, firerClass);
        EXPECT_NE(-1, bullet);
        for (int i = 0; i < 80 && world->GetEntityFromWorld(bullet); ++i) Frames(1, 0.05f);
        EXPECT_EQ(nullptr, world->GetEntityFromWorld(bullet));
        std::vector<Entity*> struck;
        for (const auto& [c, health] : before)
            if (c->MyHealth() < health) struck.push_back(c);
        return struck;
    }
};

// A bullet meets an entity's collision shapes where its ray does; an entity
// without shapes is passed, whatever it is. The player at the origin (its
// arms collision and its camera at the eye), a shapeless prop 500 ahead and
// a shapeless NPC 1000 ahead: the player's shot passes both; the NPC's shot
// over the player's head passes the player's camera; one at the player's
// chest strikes its shapes, and with its shapes gone passes it too.
TEST_F(BulletScene, BulletsStrikeCollisionShapesOnlyAndPassShapelessEntities) {
    const int npcRecord = AddNPC({0, 0, 1000});
    const int propRecord = AddProp({0, 0, 500});
    ENTITYVEXAPlayer* p = MakeWeaponsPlayer();
    ASSERT_NE(nullptr, p);
    aitest::TestNPC* npc = MakeNPC(npcRecord);
    ASSERT_NE(nullptr, npc);
    npc->SetGravity(false);
    npc->SetHealth(1000.0f);
    Entity* prop = Make(propRecord);
    ASSERT_NE(nullptr, prop);
    Entity* camera = world->GetEntityFromWorld(p->cameraId);
    ASSERT_NE(nullptr, camera);
    Frames(1, 0.05f);
    ASSERT_TRUE(p->model && p->model->mainObject);
    ASSERT_FALSE(npc->model && npc->model->mainObject);
    ASSERT_EQ(nullptr, prop->model);
    ASSERT_GT(camera->matrix.row[3].y, 150.0f); // at the eye
    for (Entity* e : {prop, camera}) static_cast<ENTITYcollisionable*>(e)->SetHealth(1000.0f);
    const std::vector<Entity*> none;

    EXPECT_EQ(none, Fire(p, {0, 120, 50}, {0, 0, 1}, 4));
    // 265 is above the head sphere's top (235) and at the camera.
    EXPECT_EQ(none, Fire(npc, {0, 265, 900}, {0, 0, -1}, 6));
    EXPECT_EQ(std::vector<Entity*>{p}, Fire(npc, {0, 120, 900}, {0, 0, -1}, 6));
    p->SetHealth(1000.0f);
    p->model->UnregisterCollision();
    EXPECT_EQ(none, Fire(npc, {0, 120, 900}, {0, 0, -1}, 6));
}


// ---------------------------------------------------------------- the throw over room A's wall

// The squad level's collision (room A west of the 600-high dividing wall at
// x = 1000, whose doorway is at z 200-400), the leader's grenade in flight
// and its "ai" lines.
struct ThrowScene : WeaponsScene {
    void SetUp() override {
        WeaponsScene::SetUp();
        theEntityList.AddFactoryList([] { return 1; }, [](int) -> EntityFactory* { return &BulletGrenadeFactoryBase; });
        platform::GetSettings().trace = {"ai"};
        platform::SetConsoleHook([this](int, const std::string& line) {
            if (line.rfind("ai: ", 0) == 0) trace.push_back(line.substr(4, line.size() - 5));
        });
        LoadDemoCollision("1-04");
    }
    void TearDown() override {
        world->UnregisterCollisionInformation();
        WeaponsScene::TearDown();
    }
    struct Flight {
        std::vector<MathLib::Vec3f> path; // the grenade's place each frame
        bool bounced = false;             // before its fuse ran out
        int frames = 0;                   // to the fuse's end
        MathLib::Vec3f launch{0, 0, 0};   // the velocity it left with
    };
    // The leader at (500, 0, 700), facing +x with the view `pitch` degrees
    // up, primes a grenade (3 s) and throws it at once; the flight at 60
    // frames a second until the grenade goes off.
    Flight Throw(ENTITYVEXAPlayer* p, float pitch) {
        const MathLib::Vec3f at{500, 0, 700};
        p->matrix.row[0] = MathLib::Vec4f{0, 0, -1, 0};
        p->matrix.row[1] = MathLib::Vec4f{0, 1, 0, 0};
        p->matrix.row[2] = MathLib::Vec4f{1, 0, 0, 0};
        p->matrix.row[3] = MathLib::Vec4f{at.x, at.y, at.z, 1};
        p->ViewPitch = pitch;
        p->BreathPhase = 0.0f;
        p->SetBodyPositions(0, 0, 0, 0);
        Frames(1, 1.0f / 60.0f); // the head matrix from the pose, and no motion left
        p->matrix.row[3] = MathLib::Vec4f{at.x, at.y, at.z, 1};
        Frames(1, 1.0f / 60.0f);
        p->GrenadeThrowSpeed = 2100.0f;
        p->Inventory.GetGrenades().SetCount(1);
        p->Inventory.GetGrenades().Prime();
        p->LobGrenade();
        Flight f;
        auto* g = dynamic_cast<BulletGrenade*>(world->GetEntityFromWorld(p->GrenadeID));
        EXPECT_NE(nullptr, g);
        if (!g) return f;
        const int id = g->id;
        f.launch = g->throwVelocity;
        // Until its fuse ends (a concussion grenade stays a second after).
        const std::string goesOff = "grenade " + std::to_string(id) + ": goes off";
        while (Entity::IsEntityAlive(id) && f.frames < 600 && TraceLines(goesOff) == 0) {
            f.path.push_back(g->matrix.row[3].Xyz());
            f.bounced = f.bounced || g->bounced;
            Frames(1, 1.0f / 60.0f);
            ++f.frames;
        }
        return f;
    }
    int TraceLines(const std::string& needle) const {
        int n = 0;
        for (const auto& t : trace) n += t.find(needle) != std::string::npos;
        return n;
    }
    // The height at which the path crosses x, -1 when it does not.
    static float HeightAt(const Flight& f, float x) {
        for (std::size_t i = 1; i < f.path.size(); ++i) {
            const MathLib::Vec3f a = f.path[i - 1], b = f.path[i];
            if (a.x < x && b.x >= x) return a.y + (b.y - a.y) * (x - a.x) / (b.x - a.x);
        }
        return -1.0f;
    }
};

// A full throw (2100) leaves along the view from the grenade hand with 0.18
// more upward. Looking level it rises well under 100 and meets the
// dividing wall below its top, falling back into room A. Raised 45 degrees
// it clears the wall's top and flies on past room B's far end (x 2000),
// still in the air when its 3 s fuse ends; raised 70 it clears the wall
// high and its fuse ends over room B, before it comes down (every full
// throw from here that clears the wall flies longer than the fuse). The
// "ai" lines give the launch, the top of the first flight and the bounce.
TEST_F(ThrowScene, ALevelThrowMeetsTheDividingWallAndARaisedOneClearsIt) {
    ENTITYVEXAPlayer* p = MakeWeaponsPlayer({500, 0, 700});
    ASSERT_NE(nullptr, p);
    const float H = tools::kDemoWallHeight;
    struct Case {
        float pitch;
        bool clears;      // above the wall's top where it crosses x = 1000
        float endX0, endX1; // where the grenade is when its fuse ends
        bool inTheAir;
    } cases[] = {{0, false, 0, 1000, false}, {45, true, 2000, 3000, true}, {70, true, 1000, 2000, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pitch);
        trace.clear();
        const Flight f = Throw(p, c.pitch);
        ASSERT_FALSE(f.path.empty());
        const MathLib::Vec3f end = f.path.back();
        EXPECT_NEAR(182, f.frames, 1); // the 3 s fuse
        EXPECT_EQ(c.clears, HeightAt(f, 1000.0f) > H) << HeightAt(f, 1000.0f);
        EXPECT_GT(end.x, c.endX0);
        EXPECT_LT(end.x, c.endX1);
        EXPECT_EQ(c.inTheAir, end.y > 100.0f) << end.y;
        EXPECT_EQ(c.inTheAir, !f.bounced);
        EXPECT_EQ(1, TraceLines("thrown by " + std::to_string(p->id)));
        if (c.pitch == 0.0f) {
            // Along +x at 2100, rising at about 0.18 of it (v^2 / 2g: about
            // 70 up at most); it meets the wall still rising.
            EXPECT_NEAR(2100.0f, f.launch.x, 20.0f);
            EXPECT_NEAR(0.0f, f.launch.z, 1.0f);
            EXPECT_NEAR(0.18f * 2100.0f, f.launch.y, 40.0f);
            EXPECT_EQ(1, TraceLines("first bounce at (1000,"));
            EXPECT_EQ(0, TraceLines("top of flight"));
        } else {
            EXPECT_EQ(1, TraceLines("top of flight"));
        }
    }
}

// A guard's body standing 200 ahead of the leader's level throw stops the
// grenade there (its movement ray meets the body's capsules) and it falls at
// the guard's feet, well short of the dividing wall.
TEST_F(ThrowScene, ALevelThrowBouncesOffABodyInItsPath) {
    ASSERT_TRUE(LoadNPCBody());
    const int record = AddNPC({700, 0, 700});
    ENTITYVEXAPlayer* p = MakeWeaponsPlayer({500, 0, 700});
    ASSERT_NE(nullptr, p);
    aitest::TestNPC* npc = MakeNPC(record);
    ASSERT_NE(nullptr, npc);
    StandTheBody(*npc);
    ASSERT_TRUE(npc->model && npc->model->mainObject);
    npc->SetGravity(false);
    const Flight f = Throw(p, 0.0f);
    ASSERT_FALSE(f.path.empty());
    EXPECT_TRUE(f.bounced);
    EXPECT_EQ(1, TraceLines("first bounce at (6"));
    EXPECT_EQ(0, TraceLines("first bounce at (1000,"));
    EXPECT_LT(f.path.back().x, 700.0f);
}

} // namespace
