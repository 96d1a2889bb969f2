/*
 * Builds a civilian NPC from NPCCivilianKind with its flag false.
 */
#pragma once

#include "game/ai/NPCKind.h"

extern const NPCKindInfo kNPC_CivilianInfo;
class NPC_Civilian : public NPCCivilianKind<kNPC_CivilianInfo, false> {};
extern EntityFactoryOf<NPC_Civilian> NPC_CivilianFactoryBase;
