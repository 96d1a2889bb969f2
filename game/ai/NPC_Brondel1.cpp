// The level kind NPC_Brondel1: NPC kind 10, weapon type 39.
#include "game/ai/NPC_Brondel1.h"

constinit const NPCKindInfo kNPC_Brondel1Info{"AnimSkins\\Enemies\\BrondelSoldiers\\BrondelSoldier1M_A.amf", 10, 39};

EntityFactoryOf<NPC_Brondel1> NPC_Brondel1FactoryBase{"NPC_Brondel1", "ENTITYVEXABrondelNPC", static_cast<int>(0x53567c58), 0};
