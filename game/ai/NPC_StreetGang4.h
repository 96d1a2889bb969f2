/*
 * Declares an ENTITYVEXAStreetGangNPC enemy with NPC_StreetGang2's model but other numbers.
 */
#pragma once

#include "game/ai/NPCKind.h"

extern const NPCKindInfo kNPC_StreetGang4Info;
class NPC_StreetGang4 : public NPCEnemyKind<ENTITYVEXAStreetGangNPC, kNPC_StreetGang4Info> {};
extern EntityFactoryOf<NPC_StreetGang4> NPC_StreetGang4FactoryBase;
