/*
 * Declares a second ENTITYVEXADrugGangNPC enemy, set apart by its info constant.
 */
#pragma once

#include "game/ai/NPCKind.h"

extern const NPCKindInfo kNPC_DrugGang2Info;
class NPC_DrugGang2 : public NPCEnemyKind<ENTITYVEXADrugGangNPC, kNPC_DrugGang2Info> {};
extern EntityFactoryOf<NPC_DrugGang2> NPC_DrugGang2FactoryBase;
