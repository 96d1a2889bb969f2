// The demo's models and sounds of the furniture: the three car bodies of
// 8-01's car park and every part model of their models (wheels and windows
// with two looks, headlights with three: unlit, lit, broken), the plants,
// telephone and breakable props with the looks their classes step through,
// the glass panes' shaders, and tones under the sounds they load.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/lib/QibWriter.h"
#include "tools/lib/WadWriter.h"

namespace tools {

// The placed pictures' model: four looks from whole to destroyed.
inline constexpr const char* kFurniturePictureModel =
    "ANIMSKINS\\SCENEITEMS\\GENERICDESTRUCTABLE\\PICTURES\\PICTURE-MEDIUM-1.MTXT";
// The destroyed picture's colour (red 0x80, green 0x60, blue 0x40; the
// colour word's low byte is red).
inline constexpr std::uint32_t kFurniturePictureDestroyedColour = 0x80406080u;

// The sound a placed picture's destroyed event plays (its level's script).
inline constexpr const char* kFurniturePictureSmashSound = "Sfx\\Strat-specific\\GenericDestructable\\picture-smash.wav";

// 8-01's window to the range: its own pane shader, drawn as a texture found
// by that name (grey glass in a grey frame), so the whole pane can be told
// from the wall behind it.
inline constexpr const char* kFurnitureWindowShader = "Glass\\for-glass-strat\\window.shader";
// The shader every other pane draws with (the office's glass table top, the
// ward's window): clear glass with a faint blue-grey tint inside a thin
// rim, so a pane is seen before it breaks.
inline constexpr const char* kFurnitureDefaultGlassShader = "Glass\\for-glass-strat\\default.shader";
// The shards a broken pane falls into, drawn with the shader every glass
// pane names for them (without it they are not drawn at all).
inline constexpr const char* kFurnitureShardShader = "Glass\\for-glass-strat\\shard.shader";

// Adds the furniture's models to a geometry package.
void AddFurnitureModels(QibWriter& w);
// The collision files of the three placed car bodies (the body and the
// cabin just inside the windows), of their windows and headlights (a box
// for each look), and of the plants, telephone, crate, cups, picture,
// speaker and extinguisher (a box over each, for every look), so that
// bullets, players and sight meet them as they meet a wall. False with the
// error set when a file cannot be written.
bool FurnitureCollisionEntries(std::vector<WadEntry>& out, std::string& error);
// The sounds the furniture loads.
std::vector<std::string> DemoFurnitureSounds();

} // namespace tools
