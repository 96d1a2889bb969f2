// The level kind NPC_DrugGang2: NPC kind 7, weapon type 35.
#include "game/ai/NPC_DrugGang2.h"

constinit const NPCKindInfo kNPC_DrugGang2Info{"AnimSkins\\Enemies\\drugcartel2\\drugcartel2_M_A_Mouth.AMF", 7, 35};

EntityFactoryOf<NPC_DrugGang2> NPC_DrugGang2FactoryBase{"NPC_DrugGang2", "ENTITYVEXADrugGangNPC", static_cast<int>(0x53567c58), 0};
