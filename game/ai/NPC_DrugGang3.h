/*
 * Declares a third ENTITYVEXADrugGangNPC enemy, bound to its info at compile time.
 */
#pragma once

#include "game/ai/NPCKind.h"

extern const NPCKindInfo kNPC_DrugGang3Info;
class NPC_DrugGang3 : public NPCEnemyKind<ENTITYVEXADrugGangNPC, kNPC_DrugGang3Info> {};
extern EntityFactoryOf<NPC_DrugGang3> NPC_DrugGang3FactoryBase;
