// The demo levels' map files: "1-01" (two rooms, lights and triggers) and
// "1-02" (a version-5 map with records of every version, over two rooms).
#pragma once

#include <array>
#include <vector>

#include "tools/lib/DemoRooms.h"
#include "tools/lib/EntWriter.h"

namespace tools {

// One of an AI NPC's 13 level-designed effects: a priority and the index of
// one of the record's events (-1: none, an idle alerted enemy goes back to
// its AI).
struct EntEffect {
    int kind = 0;
    int script = 0;
};

// The AI NPC's map block: header, 13 effects, 5 options (grenade evasion,
// silent, unrestrainable, injured walk, falls on its back).
Bytes AINPCBlock(const std::array<EntEffect, 13>& effects, const std::array<int, 5>& options = {1, 0, 0, 0, 0});
// The effects of an NPC with no events of its own.
std::array<EntEffect, 13> DefaultNPCEffects();
// An enemy's record data: the AI NPC's block, then the enemy's (header,
// alert by sound and by sight, default AI state, never complies, gang
// leader, passive when wounded).
Bytes EnemyNPCBlock(int defaultAIState, int neverComplies = 0, int gangLeader = 0, int passiveWhenWounded = 0);
// A civilian's record data: the AI NPC's block, then the civilian's
// (header, default AI state, ignores orders).
Bytes CivilianNPCBlock(int defaultAIState, int ignoresOrders = 0,
                       const std::array<EntEffect, 13>& effects = DefaultNPCEffects());

// The drug-gang enemy's model in 1-01: the kind's own model, armoured.
inline constexpr const char* kDemoArmouredDrugGangModel = "AnimSkins\\Enemies\\drugcartel1\\drugcartel1_Armour_M_A.AMF";

// The refusal lines of the demo's NPC sound list (list 4: the drug gang's
// row), in the levels' sounds.
inline constexpr const char* kDemoSoundListLines[4] = {
    "Dialogue\\Demo\\DrugGang_Refuse1.wav", "Dialogue\\Demo\\DrugGang_Refuse2.wav",
    "Dialogue\\Demo\\DrugGang_Refuse3.wav", "Dialogue\\Demo\\DrugGang_Refuse4.wav"};

// Level 1-01's NPCs in room 0 (A: a civilian near the player stand-in, a
// wounded civilian by the doorway) or room 1 (B: two street-gang enemies
// and an armoured drug-gang enemy on the ramp, facing the doorway).
std::vector<EntEntity> DemoLevel101NPCs(int room);

// Level 1-01's rooms: A (x 0-1000) and B (x 1000-2000) with a doorway.
DemoRoomLevel DemoLevel101Rooms();

EntMap DemoLevel101();
// Level 1-03, outside the disc boot's chain ("-map 1-03"), from the same
// rooms: the player stand-in, a civilian that panics when stared at, the
// drug gang's NPC sound list, a looping animation player, a door in the
// doorway, a patrolling street-gang enemy, a drug-gang enemy sent through
// the door, an enemy that plays its combat points, and the combat points
// (a duck point behind each crate, two lean points, a type 6).
DemoRoomLevel DemoLevel103Rooms();
EntMap DemoLevel103();
// Level 1-02's rooms: the hall (x 0-1000, z 0-1000) that holds its map
// records, and an annex east of it (x 1000-2000) through a doorway. They give
// its collision file, portal file and geometry package; its map file keeps
// its own records (DemoLevel102).
DemoRoomLevel DemoLevel102Rooms();
EntMap DemoLevel102();

} // namespace tools
