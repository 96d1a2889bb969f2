// The mission briefing's and the equipment screen's data on the demo disc:
// the world map, the security and bank pictures, the squad's turning emblem
// and the briefing speeches (tones of distinct lengths) for the debrief
// sets; the five weapon and six grenade models for the weapons stage; the
// briefings' texts.
#pragma once

#include <string>
#include <vector>

#include "tools/lib/QibWriter.h"
#include "tools/lib/TextWriter.h"
#include "tools/lib/WadWriter.h"

namespace tools {

// The names the briefing's emblem and the equipment models are made by.
constexpr const char* kBriefingEmblemModel = "WEAPONS\\FrontEnd\\Rirur-Logo.AMF";
extern const char* const kEquipmentWeaponModels[5];
extern const char* const kEquipmentGrenadeModels[6];

// The speech names of a debrief set's briefings: the campaign missions whose
// archive stage (7 + mission) falls in [firstStage, lastStage] and, for the
// co-op sets (stage 32 even missions, 33 odd), the co-op missions.
std::vector<std::string> BriefingSpeechNames(int firstStage, int lastStage);

// A debrief set's package content: the briefing pictures ("world01.shader",
// "world02.shader", the three security pictures and the bank's four), the
// emblem model and a tone under every speech name of the set's stages.
void AddBriefingData(QibWriter& w, int firstStage, int lastStage);
// Their archive entries (one shader description per picture).
std::vector<WadEntry> BriefingArchiveEntries();

// The weapons stage's models: the equipment screen's and the upgrade
// screen's weapons and grenades, as simple lit shapes.
void AddEquipmentModels(QibWriter& w);

// The briefings' texts: each mission's label and paragraphs, the emblem's
// caption (our own wording).
const std::vector<TextEntry>& DemoBriefingTexts();

} // namespace tools
