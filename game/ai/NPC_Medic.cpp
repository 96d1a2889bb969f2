// The level kind NPC_Medic: NPC kind 0.
#include "game/ai/NPC_Medic.h"

constinit const NPCKindInfo kNPC_MedicInfo{"AnimSkins\\Friendlies\\QLMMedic\\QLMMedicM_A.amf", 0, 0};

EntityFactoryOf<NPC_Medic> NPC_MedicFactoryBase{"NPC_Medic", "ENTITYVEXAMedic", static_cast<int>(0x10d52e72), 0};
