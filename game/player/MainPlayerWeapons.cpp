// The campaign leader's weapon callbacks: bullets, the muzzle flash, thrown
// and door grenades.
#include <cmath>

#include "Components/EntityLibs/Behaviour.h"
#include "Components/EntityLibs/SpawnData.h"
#include "GameEntities/HEADERS/BulletGrenade.h"
#include "GameEntities/HEADERS/Explosion.h"
#include "GameEntities/HEADERS/GunFlare.h"
#include "GameEntities/HEADERS/Projectile.h"
#include "GameEntities/HEADERS/ThirdPersonPlayer.h"
#include "core/DbgPrint.h"
#include "core/Input.h"
#include "game/ai/EnemyNPC.h"
#include "game/player/Player.h"
#include "game/player/PlayerEvents.h"
#include "game/player/PlayerTrace.h"
#include "world/World.h"

namespace {

// Keeps the behaviour thread from switching while a callback spawns.
struct MainPlayerThreadHold {
    Thread* thread;
    explicit MainPlayerThreadHold(BEHAVIOURMODEL& strat) : thread(strat.GetCurrentThread()) {
        if (thread) thread->RaiseHoldCount();
    }
    ~MainPlayerThreadHold() {
        if (thread) thread->LowerHoldCount();
    }
    MainPlayerThreadHold(const MainPlayerThreadHold&) = delete;
    MainPlayerThreadHold& operator=(const MainPlayerThreadHold&) = delete;
};

} // namespace

// ---------------------------------------------------------------- callbacks

void ENTITYVEXAMainPlayer::SpawnGunFlare() {
    WorldEntities* w = EntityWorld();
    if (!w || GunFlare) return;
    MainPlayerThreadHold hold(*this);
    SpawnData spawn;
    spawn.type = SPAWN_PARENT_MATRIX;
    const int made = w->WORLDSpawnEntityAfterParent(GunFlareFactoryBase.GetEntityID(), id, &spawn);
    GunFlare = made != -1 ? w->GetEntityFromWorld(made) : nullptr;
    SetWeaponModel();
}

int ENTITYVEXAMainPlayer::MakeFlare() {
    MainPlayerThreadHold hold(*this);
    const int w = Inventory.GetActiveWeapon().GetType();
    if (!(ViewFlags & 0x2)) {
        if (w == 32 || w == 23 || w == 27) BarrelSmokeLevel += 0.25f;
        if (w == 24 || w == 25) BarrelSmokeLevel += 1.7f;
        FlareTime = theWorld ? theWorld->gameTime : 0.0f;
    }
    if (auto* body = dynamic_cast<ThirdPersonPlayer*>(GetThirdPersonPlayer())) body->DoGunFlare(w);
    if (auto* flare = dynamic_cast<::GunFlare*>(GunFlare)) flare->ChangeTo(w, false);
    return 1;
}

int ENTITYVEXAMainPlayer::MakeBullet() {
    MainPlayerThreadHold hold(*this);
    PlayerWeapon& weapon = Inventory.GetActiveWeapon();
    // 1.
    const int w = weapon.GetType();
    int d = weapon.GetDamageType();
    int u = weapon.GetCurrentUpgrade(PlayerWeapon::UPGRADE_AMMO);
    if (u == 2 && weapon.GetAmmoLeft() % 3 != 0) {
        u = 1;
        d = 2;
    }
    // 2.
    const int pellets = weapon.IsLethal() && (u == 4 || u == 6) ? 20 : 1;
    // 3. Each pellet from the eye towards the aim point, spread by its band.
    const MathLib::Vec3f origin = GetHeadMatrix().row[3].Xyz();
    const bool scoped = w == 32 && (ViewFlags & 0x2);
    for (int i = 0; i < pellets; ++i) {
        MathLib::Vec3f dir = GetAimPoint() - origin;
        // An aim point on the eye itself leaves along the view.
        if (!(dir.Magnitude() > 0.0f)) dir = GetHeadMatrix().row[2].Xyz();
        if (!scoped) weapon.MakeRandomAimDirection(dir, i);
        SpawnBullet(this, origin, dir, w, d, 4);
    }
    return 1;
}

int ENTITYVEXAMainPlayer::SpawnGrenade(bool thrown, int door) {
    MainPlayerThreadHold hold(*this);
    WorldEntities* w = EntityWorld();
    if (!w) return 1;
    const PlayerGrenades& g = Inventory.GetGrenades();
    const float fuse = g.GetTimer();
    MathLib::Vec3f v{0.0f, 0.0f, 0.0f};
    float f = 0.0f;
    if (fuse > 0.0f) {
        if (thrown) {
            // Until the arm's speed is known, the throw leaves along the view.
            v = ThrowVelocity;
            if (!(v.Magnitude() > 0.0f)) {
                const float speed = GrenadeThrowSpeed > 0.0f ? GrenadeThrowSpeed : 800.0f;
                v = GetHeadDirection() * speed;
            }
        }
        f = GrenadeThrowSpeed;
    }
    if (!Entity::SetUpSpawnBlock(id, SPAWN_RELATIVE_TO_BONE, 48) || !Entity::EntitySpawnBlock) {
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
    GrenadeID = SpawnEntityAfterMe(EntityClassIDFromName("BulletGrenade"), SPAWN_RELATIVE_TO_BONE);
    Entity::DeleteSpawnBlock();
    PlayerTrace("%d grenade %d (type %d, fuse %.1f)", id, GrenadeID, g.GetType(), static_cast<double>(fuse));
    return 1;
}

int ENTITYVEXAMainPlayer::LobGrenade() {
    return SpawnGrenade(true, -1);
}

int ENTITYVEXAMainPlayer::SpawnDoorGrenade() {
    // Until the operables land no door is peeked through: -1.
    return SpawnGrenade(false, -1);
}
