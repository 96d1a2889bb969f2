// The player's side of its HUD: the leader builds its HUD dialog when it is
// set up, shows it on screen stack 0 and removes and deletes it when it goes;
// the player colours and the collision filter the HUD's rays pass.
#include "game/player/Player.h"

#include "hud/PlayerHudBuilders.h"
#include "hud/ScreenManager.h"
#include "world/World.h"

unsigned short ENTITYVEXAPlayer::GetCollisionFilter() const {
    if ((flagsA & ENTITY_COLLISION_ON) && (flagsA & ENTITY_COLLISIONABLE)) return collisionId;
    return 0xffff;
}

Entity* ENTITYVEXAMainPlayer::GetAgentEntity(AGENT agent) const {
    const int agentId = GetAgentEntityID(agent);
    return agentId == -1 || !theWorld ? nullptr : theWorld->GetEntityFromWorld(agentId);
}

void ENTITYVEXAMainPlayer::MakeHud() {
    if (Hud || !theWorld) return;
    Hud = CreateMainPlayerHud(this);
    theWorld->AddToScreenManager(Hud, 0);
}

void ENTITYVEXAMainPlayer::InitialiseEntityMembers() {
    ENTITYVEXAPlayer::InitialiseEntityMembers();
    MakeHud();
}

void ENTITYVEXAMainPlayer::DeleteHud() {
    if (!Hud) return;
    if (theWorld) theWorld->RemoveFromScreenManager(Hud, 0);
    delete Hud;
    Hud = nullptr;
}

void ENTITYVEXAMainPlayer::RemoveMeFromWorld(bool fromOwnThread) {
    DeleteHud();
    ENTITYVEXAPlayer::RemoveMeFromWorld(fromOwnThread);
}

ENTITYVEXAMainPlayer::~ENTITYVEXAMainPlayer() {
    DeleteHud();
}
