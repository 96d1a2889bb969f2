/*
 * Puts into the world what the player's weapon and hands produce: bullets, muzzle flare, grenades,
 * glow sticks, shells and barrel smoke, and also the zoom camera. Most of the functions fill the
 * one static spawn block of Entity, so they follow a fixed order: set it up, write the values,
 * spawn, delete it, with the delete on the failure path too. The values carry no names, so the
 * order of the writes is the layout and must not change. Ids and pointers of lasting objects are
 * kept on the player, where MakeFlare and UpdatePosition pick them up later.
 */
#include "game/player/PlayerSpawners.h"

#include "Components/EntityLibs/Behaviour.h"
#include "Components/EntityLibs/SpawnData.h"
#include "GameEntities/HEADERS/GunFlare.h"
#include "GameEntities/HEADERS/HKSL9SDCamera.h"
#include "GameEntities/HEADERS/Bullet.h"
#include "GameEntities/HEADERS/ThirdPersonPlayer.h"
#include "game/player/Player.h"
#include "game/player/PlayerTrace.h"
#include "world/World.h"

namespace PlayerSpawners {

// Holds the player's current thread for the scope of a spawn. The pointer is kept, so the count is
// lowered on the same thread even if the player's current one has changed by then; without a
// thread both ends do nothing.
ThreadHold::ThreadHold(ENTITYVEXAPlayer& player) : thread(player.GetCurrentThread()) {
    if (thread) thread->RaiseHoldCount();
}

ThreadHold::~ThreadHold() {
    if (thread) thread->LowerHoldCount();
}

void SpawnGunFlare(ENTITYVEXAPlayer& player) {
    WorldEntities* w = EntityWorld();
    // One flare per player: a second call does nothing while the pointer is set. A failed spawn
    // leaves it null, so a later call can try again.
    if (!w || player.GunFlare) return;
    ThreadHold hold(player);
    SpawnData spawn;
    spawn.type = SPAWN_PARENT_MATRIX;
    const int made = w->WORLDSpawnEntityAfterParent(GunFlareFactoryBase.GetEntityID(), player.id, &spawn);
    player.GunFlare = made != -1 ? w->GetEntityFromWorld(made) : nullptr;
    player.SetWeaponModel();
}

// With bit 0x2 of ViewFlags set, smoke and flare time stay as they are, but the body's flare and
// the flare entity are still updated. Smoke adds up over shots: four from type 32 add 1.0, one
// from type 24 adds 1.7.
int MakeFlare(ENTITYVEXAPlayer& player) {
    ThreadHold hold(player);
    const int w = player.Inventory.GetActiveWeapon().GetType();
    if (!(player.ViewFlags & 0x2)) {
        if (w == 32 || w == 23 || w == 27) player.BarrelSmokeLevel += 0.25f;
        if (w == 24 || w == 25) player.BarrelSmokeLevel += 1.7f;
        player.FlareTime = theWorld ? theWorld->gameTime : 0.0f;
    }
    if (auto* body = dynamic_cast<ThirdPersonPlayer*>(player.GetThirdPersonPlayer())) body->DoGunFlare(w);
    if (auto* flare = dynamic_cast<::GunFlare*>(player.GunFlare)) flare->ChangeTo(w, false);
    return 1;
}

int MakeBullet(ENTITYVEXAPlayer& player, int team, float damageScale) {
    ThreadHold hold(player);
    PlayerWeapon& weapon = player.Inventory.GetActiveWeapon();
    // 1.
    const int w = weapon.GetType();
    int d = weapon.GetDamageType();
    int u = weapon.GetCurrentUpgrade(PlayerWeapon::UPGRADE_AMMO);
    // With ammo upgrade 2, one shot in three keeps its own damage type: at 30 rounds left it does,
    // at 29 and 28 it fires as upgrade 1 with damage type 2, at 27 it does again.
    if (u == 2 && weapon.GetAmmoLeft() % 3 != 0) {
        u = 1;
        d = 2;
    }
    // 2.
    const int pellets = weapon.IsLethal() && (u == 4 || u == 6) ? 20 : 1;
    // 3. Each pellet from the eye towards the aim point, spread by its band.
    const MathLib::Vec3f origin = player.GetHeadMatrix().row[3].Xyz();
    const bool scoped = w == 32 && (player.ViewFlags & 0x2);
    // The direction is built afresh for each pellet because MakeRandomAimDirection changes it in
    // place; otherwise the spread would add up from pellet to pellet.
    for (int i = 0; i < pellets; ++i) {
        MathLib::Vec3f dir = player.GetAimPoint() - origin;
        // An aim point on the eye itself leaves along the view.
        if (!(dir.Magnitude() > 0.0f)) dir = player.GetHeadMatrix().row[2].Xyz();
        if (!scoped) weapon.MakeRandomAimDirection(dir, i);
        // At the shot's start, angles 0: the weapon's type and damage type,
        // the firer kind; along the shot; the tracer from bone 2.
        SpawnBulletFrom(player, origin, dir, w, d, team, 2, damageScale);
    }
    return 1;
}

int SpawnGrenade(ENTITYVEXAPlayer& player, bool thrown, int door) {
    ThreadHold hold(player);
    if (!EntityWorld()) return 1;
    const PlayerGrenades& g = player.Inventory.GetGrenades();
    const float fuse = g.GetTimer();
    // A lit grenade leaves with the arm's velocity (a door grenade is laid
    // still); an unlit one is dropped.
    MathLib::Vec3f v{0.0f, 0.0f, 0.0f};
    float f = 0.0f;
    if (fuse > 0.0f) {
        if (thrown) {
            // Called for its effect on the player, so it has to come before ThrowVelocity is read.
            player.GetArmSpeed();
            v = player.ThrowVelocity;
        }
        f = player.GrenadeThrowSpeed;
    }
    if (!Entity::SetUpSpawnBlock(player.id, SPAWN_RELATIVE_TO_BONE, 48) || !Entity::EntitySpawnBlock) {
        // GrenadeID keeps its earlier value on this path, and the result is 1 as after a spawn.
        Entity::DeleteSpawnBlock();
        return 1;
    }
    SpawnData* b = Entity::EntitySpawnBlock;
    b->SetSpawnBlockVECTOR({0.0f, 0.0f, 0.0f});
    b->SetSpawnBlockVECTOR({0.0f, 0.0f, 0.0f});
    b->SetSpawnBlockINT(4);
    for (int i = 0; i < 3; ++i) b->SetSpawnBlockINT(0);
    b->SetSpawnBlockINT(g.GetEntityType());
    b->SetSpawnBlockVECTOR(v);
    b->SetSpawnBlockFLOAT(fuse);
    b->SetSpawnBlockFLOAT(f);
    b->SetSpawnBlockBOOL(0);
    b->SetSpawnBlockINT(door);
    b->SetSpawnBlockBOOL(0);
    player.GrenadeID = player.SpawnEntityAfterMe(EntityClassIDFromName("BulletGrenade"), SPAWN_RELATIVE_TO_BONE);
    Entity::DeleteSpawnBlock();
    PlayerTrace("%d grenade %d (type %d, fuse %.1f)", player.id, player.GrenadeID, g.GetType(),
                static_cast<double>(fuse));
    return 1;
}

int SpawnGlowStick(ENTITYVEXAPlayer& player, bool setSpeed) {
    ThreadHold hold(player);
    if (!EntityWorld()) return 1;
    // The speed stays on the player after this call, and SpawnGrenade reads the same field for a
    // lit grenade.
    if (setSpeed) player.GrenadeThrowSpeed = 500.0f;
    player.GetArmSpeed();
    const MathLib::Vec3f v = player.ThrowVelocity;
    if (!Entity::SetUpSpawnBlock(player.id, SPAWN_RELATIVE_TO_BONE, 52) || !Entity::EntitySpawnBlock) {
        Entity::DeleteSpawnBlock();
        return 1;
    }
    SpawnData* b = Entity::EntitySpawnBlock;
    b->SetSpawnBlockVECTOR({0.0f, 0.0f, 0.0f});
    b->SetSpawnBlockVECTOR({0.0f, 0.0f, 0.0f});
    b->SetSpawnBlockINT(4);
    for (int i = 0; i < 3; ++i) b->SetSpawnBlockINT(0);
    b->SetSpawnBlockINT(1);
    b->SetSpawnBlockVECTOR(v);
    const int made = player.SpawnEntityAfterMe(EntityClassIDFromName("Glowstick"), SPAWN_RELATIVE_TO_BONE);
    Entity::DeleteSpawnBlock();
    // A failed spawn is not recorded, so no id of -1 gets into the player's glow sticks.
    if (made != -1) player.AddGlowStick(made);
    PlayerTrace("%d glow stick %d (speed %.0f)", player.id, made, static_cast<double>(player.GrenadeThrowSpeed));
    return 1;
}

int SpawnShell(ENTITYVEXAPlayer& player) {
    ThreadHold hold(player);
    if (player.ViewFlags & 0x2) return 1;
    PlayerWeapon& weapon = player.Inventory.GetActiveWeapon();
    // No shell leaves a weapon with no rounds left, nor, by the test above, while bit 0x2 of
    // ViewFlags is set.
    if (weapon.GetAmmoLeft() <= 0) return 1;
    // The shell's eject velocity, until the body pose gives one.
    const MathLib::Vec3f v = player.ThrowVelocity;
    if (!Entity::SetUpSpawnBlock(player.id, SPAWN_PARENT_MATRIX, 48) || !Entity::EntitySpawnBlock) {
        Entity::DeleteSpawnBlock();
        return 1;
    }
    SpawnData* b = Entity::EntitySpawnBlock;
    b->SetSpawnBlockVECTOR({0.0f, 0.0f, 0.0f});
    b->SetSpawnBlockVECTOR({0.0f, 0.0f, 0.0f});
    b->SetSpawnBlockINT(3);
    b->SetSpawnBlockINT(weapon.GetType());
    b->SetSpawnBlockVECTOR(v);
    b->SetSpawnBlockINT(3);
    player.SpawnEntityAfterMe(EntityClassIDFromName("Shell"), SPAWN_RELATIVE_TO_BONE);
    Entity::DeleteSpawnBlock();
    return 1;
}

// Returns the id of the particle system, or -1 if the block could not be set up. The loops below
// write runs of values of one type, so adding or dropping an entry shifts everything after it.
int SpawnBarrelSmokePuff(ENTITYVEXAPlayer& player, const MathLib::Vec3f& at) {
    int made = -1;
    if (Entity::SetUpSpawnBlock(player.id, SPAWN_PARENT_MATRIX, 232) && Entity::EntitySpawnBlock) {
        using MathLib::Vec3f;
        SpawnData* b = Entity::EntitySpawnBlock;
        const Vec3f zero{0.0f, 0.0f, 0.0f};
        b->SetSpawnBlockVECTOR(at);
        b->SetSpawnBlockVECTOR(zero);
        b->SetSpawnBlockINT(12);
        b->SetSpawnBlockINT(4);
        b->SetSpawnBlockFLOAT(1.0f);
        for (Vec3f v : {zero, Vec3f{3, 3, 3}, Vec3f{8, 8, 8}, zero, zero, zero, Vec3f{0, 20, 10}, zero,
                        Vec3f{0.1f, 0.1f, 0.11f}, Vec3f{-0.025f, -0.025f, -0.025f}, zero})
            b->SetSpawnBlockVECTOR(v);
        for (float f : {0.05f, -0.025f, 0.0f, 0.0f, 2.0f, 4.0f, 0.0f}) b->SetSpawnBlockFLOAT(f);
        b->SetSpawnBlockINT(1);
        b->SetSpawnBlockFLOAT(1.0f);
        b->SetSpawnBlockINT(1);
        for (float f : {2.0f, 0.0f, 0.0f, 1.0f}) b->SetSpawnBlockFLOAT(f);
        b->SetSpawnBlockINT(0);
        b->SetSpawnBlockFLOAT(0.0f);
        for (int i : {-1, -1, 4, 6}) b->SetSpawnBlockINT(i);
        b->SetSpawnBlockINT(0);
        made = player.SpawnEntityAfterMe(EntityClassIDFromName("PolynomialParticleSystem"), SPAWN_PARENT_MATRIX);
    }
    Entity::DeleteSpawnBlock();
    return made;
}

int SpawnZoomCamera(ENTITYVEXAPlayer& player) {
    WorldEntities* w = EntityWorld();
    // Cleared first, so that without a world no old camera id is left for UpdatePosition to move.
    player.ZoomCameraID = -1;
    if (!w) return 0;
    SpawnData spawn;
    spawn.type = SPAWN_PARENT_MATRIX;
    // If this block cannot be made, the camera is still spawned, just without these two values.
    if (spawn.MakeSpawnData(8)) {
        spawn.SetSpawnBlockINT(1);
        spawn.SetSpawnBlockFLOAT(ENTITYVEXAPlayer::DefaultPlayerCamFOV);
    }
    const int made = w->WORLDSpawnEntityAfterParent(HKSL9SDCameraFactoryBase.GetEntityID(), player.id, &spawn);
    player.ZoomCameraID = made;
    PlayerTrace("%d zoom camera %d", player.id, made);
    return made != -1;
}

} // namespace PlayerSpawners
