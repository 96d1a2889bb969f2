// The level kind NPC_Brondel3: NPC kind 12, weapon type 39.
#include "game/ai/NPC_Brondel3.h"

constinit const NPCKindInfo kNPC_Brondel3Info{"AnimSkins\\Enemies\\BrondelSoldiers\\BrondelSoldier1M_C.amf", 12, 39};

EntityFactoryOf<NPC_Brondel3> NPC_Brondel3FactoryBase{"NPC_Brondel3", "ENTITYVEXABrondelNPC", static_cast<int>(0x53567c58), 0};
