// The HUD's pictures, drawn here: every material of the HUD image table at
// its texture size (digit strips as segment digits, line drawings for the
// rest, portraits as coloured heads) and the world markers' icons.
#pragma once

#include <string>

#include "tools/lib/QibWriter.h"

namespace tools {

// One picture of a HUD material (w × h texels, rows from the top, 8-bit
// indices into its own palette when it has at most 256 colours);
// natural (nw, nh) is the part the HUD shows.
QibImage DrawHudImage(const std::string& material, unsigned w, unsigned h, unsigned nw, unsigned nh);
// Adds every HUD picture to a package.
void AddHudTextures(QibWriter& w);

} // namespace tools
