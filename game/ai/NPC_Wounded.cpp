// The level kind NPC_Wounded: NPC kind 1.
#include "game/ai/NPC_Wounded.h"

constinit const NPCKindInfo kNPC_WoundedInfo{"AnimSkins\\Friendlies\\Civilians\\CivilianSmartM_A.amf", 1, 0};

EntityFactoryOf<NPC_Wounded> NPC_WoundedFactoryBase{"NPC_Wounded", "ENTITYVEXACivilian", static_cast<int>(0x18e925d4), 0};
