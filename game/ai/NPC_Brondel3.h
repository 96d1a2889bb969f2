/*
 * Declares a third ENTITYVEXABrondelNPC enemy, bound to its info at compile time.
 */
#pragma once

#include "game/ai/NPCKind.h"

extern const NPCKindInfo kNPC_Brondel3Info;
class NPC_Brondel3 : public NPCEnemyKind<ENTITYVEXABrondelNPC, kNPC_Brondel3Info> {};
extern EntityFactoryOf<NPC_Brondel3> NPC_Brondel3FactoryBase;
