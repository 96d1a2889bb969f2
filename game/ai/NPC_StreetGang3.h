/*
 * Declares an ENTITYVEXAStreetGangNPC enemy sharing NPC_StreetGang2's model under another kind.
 */
#pragma once

#include "game/ai/NPCKind.h"

extern const NPCKindInfo kNPC_StreetGang3Info;
class NPC_StreetGang3 : public NPCEnemyKind<ENTITYVEXAStreetGangNPC, kNPC_StreetGang3Info> {};
extern EntityFactoryOf<NPC_StreetGang3> NPC_StreetGang3FactoryBase;
