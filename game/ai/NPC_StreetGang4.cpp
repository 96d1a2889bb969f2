// The level kind NPC_StreetGang4: NPC kind 5, weapon type 31.
#include "game/ai/NPC_StreetGang4.h"

constinit const NPCKindInfo kNPC_StreetGang4Info{"AnimSkins\\Enemies\\StreetGang2\\StreetGang2_A.amf", 5, 31};

EntityFactoryOf<NPC_StreetGang4> NPC_StreetGang4FactoryBase{"NPC_StreetGang4", "ENTITYVEXAStreetGangNPC", static_cast<int>(0x53567c58), 0};
