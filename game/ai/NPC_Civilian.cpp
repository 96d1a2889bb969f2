// The level kind NPC_Civilian: NPC kind 0.
#include "game/ai/NPC_Civilian.h"

constinit const NPCKindInfo kNPC_CivilianInfo{"AnimSkins\\Friendlies\\Civilians\\CivilianSmartM_A.amf", 0, 0};

EntityFactoryOf<NPC_Civilian> NPC_CivilianFactoryBase{"NPC_Civilian", "ENTITYVEXACivilian", static_cast<int>(0x18e925d4), 0};
