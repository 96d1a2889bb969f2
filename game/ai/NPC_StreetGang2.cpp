// The level kind NPC_StreetGang2: NPC kind 3, weapon type 28.
#include "game/ai/NPC_StreetGang2.h"

constinit const NPCKindInfo kNPC_StreetGang2Info{"AnimSkins\\Enemies\\StreetGang2\\StreetGang2_A.amf", 3, 28};

EntityFactoryOf<NPC_StreetGang2> NPC_StreetGang2FactoryBase{"NPC_StreetGang2", "ENTITYVEXAStreetGangNPC", static_cast<int>(0x53567c58), 0};
