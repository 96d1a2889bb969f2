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
    // Laid through the door the player peeks through.
    return SpawnGrenade(false, GetOperablePeekID());
}
