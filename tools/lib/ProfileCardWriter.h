// Profiles on a memory-card folder, written as the game saves them: the
// profile's folder on the card ("BASLUS-00000VEXA:QLMn"), its "icon.sys",
// the save icon "icon.bin" and the 4,096-byte record with its checksum.
#pragma once

#include <string>

#include "FrontEnd/SaveData.h"

namespace tools {

// Writes `profile` (its checksum filled in) as profile 1-8 of the card
// folder `cardDir` (such as "cards/1A"). False with the error set when a
// file cannot be written.
bool WriteProfileToCard(const std::string& cardDir, int number, Save_Data profile, std::string& error);

// A new profile "PLAYER1", in use, whose restart record A holds 3-01's
// first restart point (id 2) as the level stores it on passing it, at
// "normal" with five continues: the mission strip offers to continue it.
Save_Data ContinueProfile();

// A new profile "PLAYER1", in use, whose match options have short targets
// for the objective modes: hold the baby and king of the hill won at 30 s
// held, the hill moving every 60 s, secure the flag's limit 120 s.
Save_Data ShortTargetsProfile();

} // namespace tools
