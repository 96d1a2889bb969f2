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

// "FrontEndDM.LST.qib": the main front-end package's pictures (the stage
// stands in for it) and a picture under each map's shader name.
Bytes WriteFrontEndDMPackage();
// The archive's entries: one shader description per picture.
std::vector<WadEntry> FrontEndDMArchiveEntries();
// The periphery screens' texts.
const std::vector<TextEntry>& DemoPeripheryTexts();

} // namespace tools
