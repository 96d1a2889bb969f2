// The level kind NPC_DrugGang3: NPC kind 8, weapon type 36.
#include "game/ai/NPC_DrugGang3.h"

constinit const NPCKindInfo kNPC_DrugGang3Info{"AnimSkins\\Enemies\\drugcartel3\\drugcartel3_A.AMF", 8, 36};

EntityFactoryOf<NPC_DrugGang3> NPC_DrugGang3FactoryBase{"NPC_DrugGang3", "ENTITYVEXADrugGangNPC", static_cast<int>(0x53567c58), 0};
