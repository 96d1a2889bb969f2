// The level kind NPC_StreetGang1: NPC kind 2, weapon type 30.
#include "game/ai/NPC_StreetGang1.h"

constinit const NPCKindInfo kNPC_StreetGang1Info{"AnimSkins\\Enemies\\StreetGang1\\StreetGang1_A.amf", 2, 30};

EntityFactoryOf<NPC_StreetGang1> NPC_StreetGang1FactoryBase{"NPC_StreetGang1", "ENTITYVEXAStreetGangNPC", static_cast<int>(0x53567c58), 0};
