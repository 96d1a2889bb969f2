// The level kind NPC_StreetGang3: NPC kind 4, weapon type 29.
#include "game/ai/NPC_StreetGang3.h"

constinit const NPCKindInfo kNPC_StreetGang3Info{"AnimSkins\\Enemies\\StreetGang2\\StreetGang2_A.amf", 4, 29};

EntityFactoryOf<NPC_StreetGang3> NPC_StreetGang3FactoryBase{"NPC_StreetGang3", "ENTITYVEXAStreetGangNPC", static_cast<int>(0x53567c58), 0};
