/*
 * Ties an ENTITYVEXADrugGangNPC enemy to its constant info and its factory.
 */
#pragma once

#include "game/ai/NPCKind.h"

extern const NPCKindInfo kNPC_DrugGang1Info;
class NPC_DrugGang1 : public NPCEnemyKind<ENTITYVEXADrugGangNPC, kNPC_DrugGang1Info> {};
extern EntityFactoryOf<NPC_DrugGang1> NPC_DrugGang1FactoryBase;
