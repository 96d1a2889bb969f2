// The demo disc's data for the front end's periphery: the map pictures of
// the match's map screen (in "FrontEndDM.LST", the multiplayer set), and the
// English texts of the profile page, the statistics, the credits (the host
// build's roles) and the map screen.
#pragma once

#include <vector>

#include "tools/lib/QibWriter.h"
#include "tools/lib/TextWriter.h"
#include "tools/lib/WadWriter.h"

namespace tools {

// The multiplayer stage's own pictures: one under each map's shader name
// ("FrontEndDM.LST.qib" holds them after the front end's pictures).
void AddFrontEndDMPictures(QibWriter& w);
// The archive's entries: the front end's, then one shader description per
// map picture.
std::vector<WadEntry> FrontEndDMArchiveEntries();
// The periphery screens' texts.
const std::vector<TextEntry>& DemoPeripheryTexts();

} // namespace tools
