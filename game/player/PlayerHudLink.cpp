// The player's side of its HUD: the collision filter the HUD's rays pass.
// (The leader's HUD dialog is built, shown and deleted by the leader.)
#include "game/player/Player.h"

#include "hud/PlayerHudBuilders.h"
#include "hud/ScreenManager.h"
#include "world/World.h"

unsigned short ENTITYVEXAPlayer::GetCollisionFilter() const {
    if ((flagsA & ENTITY_COLLISION_ON) && (flagsA & ENTITY_COLLISIONABLE)) return collisionId;
    return 0xffff;
}
