// Memory cards holding profiles, written into a cards folder (the layout
// BRONDELS_CARDS names: one sub-folder per card, "1A" ... "2D") the way the
// game's own save lays them out: the profile's folder with its "icon.sys",
// its save icon and its 4,096-byte record, the checksum filled in.
#pragma once

#include <string>

#include "FrontEnd/SaveData.h"

namespace tools {

// A reset profile in use, named `name`, with the grenade kind (0 concussion,
// 1 EMP, 2 smoke, 3 CS gas, 4 flash-bang) of its equipment byte 182.
Save_Data GrenadeProfile(const char* name, int grenadeKind);

// A new profile "PLAYER1", in use, whose restart record A holds 3-01's
// first restart point (id 2) as the level stores it on passing it, at
// "normal" with five continues: the mission strip offers to continue it.
Save_Data ContinueProfile();

// A new profile "PLAYER1", in use, whose match options have short targets
// for the objective modes: hold the baby and king of the hill won at 30 s
// held, the hill moving every 60 s, secure the flag's limit 120 s.
Save_Data ShortTargetsProfile();

// Writes `profile` as profile `number` (0-7) of card `card` (0 for 1A ... 7
// for 2D) under `cardsFolder`, making the folders it needs. False, with the
// reason in `error`, when a file cannot be written.
bool WriteProfileCard(const std::string& cardsFolder, int card, int number, Save_Data profile, std::string* error);

} // namespace tools
