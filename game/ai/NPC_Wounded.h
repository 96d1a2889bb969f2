/*
 * Builds a civilian NPC from NPCCivilianKind with its flag true.
 */
#pragma once

#include "game/ai/NPCKind.h"

extern const NPCKindInfo kNPC_WoundedInfo;
class NPC_Wounded : public NPCCivilianKind<kNPC_WoundedInfo, true> {};
extern EntityFactoryOf<NPC_Wounded> NPC_WoundedFactoryBase;
