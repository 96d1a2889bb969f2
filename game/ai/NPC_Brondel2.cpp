// The level kind NPC_Brondel2: NPC kind 11, weapon type 40.
#include "game/ai/NPC_Brondel2.h"

constinit const NPCKindInfo kNPC_Brondel2Info{"AnimSkins\\Enemies\\BrondelSoldiers\\BrondelSoldier1M_B.amf", 11, 40};

EntityFactoryOf<NPC_Brondel2> NPC_Brondel2FactoryBase{"NPC_Brondel2", "ENTITYVEXABrondelNPC", static_cast<int>(0x53567c58), 0};
