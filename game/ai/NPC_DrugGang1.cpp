// The level kind NPC_DrugGang1: NPC kind 6, weapon type 34.
#include "game/ai/NPC_DrugGang1.h"

constinit const NPCKindInfo kNPC_DrugGang1Info{"AnimSkins\\Enemies\\drugcartel1\\drugcartel1_M_A.AMF", 6, 34};

EntityFactoryOf<NPC_DrugGang1> NPC_DrugGang1FactoryBase{"NPC_DrugGang1", "ENTITYVEXADrugGangNPC", static_cast<int>(0x53567c58), 0};
