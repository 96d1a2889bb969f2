/*
 * Ties an ENTITYVEXABrondelNPC enemy to its constant info and its factory.
 */
#pragma once

#include "game/ai/NPCKind.h"

extern const NPCKindInfo kNPC_Brondel1Info;
class NPC_Brondel1 : public NPCEnemyKind<ENTITYVEXABrondelNPC, kNPC_Brondel1Info> {};
extern EntityFactoryOf<NPC_Brondel1> NPC_Brondel1FactoryBase;
