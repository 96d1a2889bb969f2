// The demo disc's data for the screens around and after a mission: the
// loading archive ("FrontEndLoad.LST": the four hint pictures), the medal
// pictures (in the main front-end package, beside the way in's faces and
// ticks), the upgrade icons and the cross over unbought steps (in
// "FrontEndWeapons.LST"), and the screens' English texts.
#pragma once

#include <vector>

#include "tools/lib/QibWriter.h"
#include "tools/lib/TextWriter.h"
#include "tools/lib/WadWriter.h"

namespace tools {

// "FrontEndLoad.LST.qib" and its archive's entries.
Bytes WriteFrontEndLoadPackage();
std::vector<WadEntry> FrontEndLoadArchiveEntries();
// The medal pictures, added to the main front-end package, and their
// archive entries.
void AddMedalPictures(QibWriter& w);
std::vector<WadEntry> MedalArchiveEntries();
// "FrontEndWeapons.LST"'s upgrade icons and "mission_cross.shader".
void AddUpgradePictures(QibWriter& w);
std::vector<WadEntry> UpgradeArchiveEntries();
// The texts of the loading, debriefing, medal, upgrade and co-op loadout
// screens.
const std::vector<TextEntry>& DemoAfterMissionTexts();

} // namespace tools
