/*
 * Builds a medic NPC from NPCMedicKind, its info and a factory.
 */
#pragma once

#include "game/ai/NPCKind.h"

extern const NPCKindInfo kNPC_MedicInfo;
class NPC_Medic : public NPCMedicKind<kNPC_MedicInfo> {};
extern EntityFactoryOf<NPC_Medic> NPC_MedicFactoryBase;
