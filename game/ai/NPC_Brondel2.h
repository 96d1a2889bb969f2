/*
 * Declares a second ENTITYVEXABrondelNPC enemy, set apart by its info constant.
 */
#pragma once

#include "game/ai/NPCKind.h"

extern const NPCKindInfo kNPC_Brondel2Info;
class NPC_Brondel2 : public NPCEnemyKind<ENTITYVEXABrondelNPC, kNPC_Brondel2Info> {};
extern EntityFactoryOf<NPC_Brondel2> NPC_Brondel2FactoryBase;
