// The campaign leader's weapon callbacks (bullets, the muzzle flash, thrown
// and door grenades), the world events it hears, and the stand-in's weapon
// sequence on R1 until the controls' state machine drives the weapon.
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
#include "game/player/PlayerSpawners.h"
#include "game/player/PlayerTrace.h"
#include "world/World.h"

// ---------------------------------------------------------------- callbacks

// The spawners are shared with the multiplayer strats (PlayerSpawners.cpp).

void ENTITYVEXAMainPlayer::SpawnGunFlare() {
    PlayerSpawners::SpawnGunFlare(*this);
}

int ENTITYVEXAMainPlayer::MakeFlare() {
    return PlayerSpawners::MakeFlare(*this);
}

// The campaign player's bullets carry team 4 at full damage.
int ENTITYVEXAMainPlayer::MakeBullet() {
    return PlayerSpawners::MakeBullet(*this, 4, 1.0f);
}

int ENTITYVEXAMainPlayer::SpawnGrenade(bool thrown, int door) {
    return PlayerSpawners::SpawnGrenade(*this, thrown, door);
}

int ENTITYVEXAMainPlayer::LobGrenade() {
    return SpawnGrenade(true, -1);
}

int ENTITYVEXAMainPlayer::SpawnDoorGrenade() {
    // Until the operables land no door is peeked through: -1.
    return SpawnGrenade(false, -1);
}

// ---------------------------------------------------------------- world events

void ENTITYVEXAMainPlayer::PollWorldMessage() {
    WorldEntities* w = EntityWorld();
    if (!w || !w->GetMessageBoard()) return;
    if (w->WORLDLookForMessage(-1, EVT_ENEMY_FIRE, nullptr)) Inventory.GoDynamic(false);
    if (w->WORLDLookForMessage(-1, PlayerEvents::EVT_ASSAULT_FIRE, nullptr)) Inventory.GoDynamic(false);
    // An explosion: inside it (at half its reach) the leader dies of it.
    if (!Explosion::Blasts().empty()) {
        MathLib::Vec3f at{0.0f, 0.0f, 0.0f};
        int owner = -1;
        if (Explosion::IsInside(this, 0.5f, &at, &owner, nullptr))
            NotifyGameOfExplosionDeath(owner, at);
        else
            Inventory.GoDynamic(false);
    }
    if (w->WORLDLookForMessage(-1, BulletGrenade::EVT_FLASHBANG, nullptr)) ProcessFlashBangExplosion();
    if (w->WORLDLookForMessage(-1, PlayerEvents::EVT_SHAPED_CHARGE, nullptr)) ProcessShapedChargeExplosion();
}

