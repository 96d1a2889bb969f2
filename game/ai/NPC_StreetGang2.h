/*
 * Declares a second ENTITYVEXAStreetGangNPC enemy, set apart by its info constant.
 */
#pragma once

#include "game/ai/NPCKind.h"

extern const NPCKindInfo kNPC_StreetGang2Info;
class NPC_StreetGang2 : public NPCEnemyKind<ENTITYVEXAStreetGangNPC, kNPC_StreetGang2Info> {};
extern EntityFactoryOf<NPC_StreetGang2> NPC_StreetGang2FactoryBase;
