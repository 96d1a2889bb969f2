/*
 * Ties an ENTITYVEXAStreetGangNPC enemy to its constant info and its factory.
 */
#pragma once

#include "game/ai/NPCKind.h"

extern const NPCKindInfo kNPC_StreetGang1Info;
class NPC_StreetGang1 : public NPCEnemyKind<ENTITYVEXAStreetGangNPC, kNPC_StreetGang1Info> {};
extern EntityFactoryOf<NPC_StreetGang1> NPC_StreetGang1FactoryBase;
