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
// Adds the in-game pages' pictures to a package: the compliance meter's
// outline and fill ("restrail_lines.shader", "restrail_bar.shader", a
// quarter ring about the texture's top right corner, mirrored by the meter
// for its right half), the objectives page's signs and gang-leader face
// ("FrontendGUI\\mission_tick.shader", "..._cross", "..._q",
// "FrontendGUI\\objectives_face1.shader"), the voice indicator's two layers
// ("voice_01.shader", "voice_02.shader") and the option pages' slider frame
// ("sound_bar.shader").
void AddGamePageTextures(QibWriter& w);

} // namespace tools
