// The demo levels' particle effects: their descriptions (written with
// FxpsWriter) and the 32 x 32 textures they draw with.
#pragma once

#include <string>
#include <vector>

#include "tools/lib/FxpsWriter.h"
#include "tools/lib/QibWriter.h"

namespace tools {

struct DemoEffect {
    std::string file;    // the archive entry, e.g. "particles\\sparks.particlesystem"
    std::string texture; // the texture it draws with, e.g. "particles\\spark.tga"
    FxNode tree;
};

// Every demo effect: the six of the particle test level, then the armour
// hit sparks and the light fitting sparks.
std::vector<DemoEffect> DemoEffects();
// The one of that file name (an empty tree when there is none).
DemoEffect DemoEffectNamed(std::string const& file);
// The stored text of the effect.
std::string DemoEffectText(std::string const& file);

// The texture of that name ("particles\\smoke.tga", spark, gas, flash,
// blood), white with a soft or hard round edge in its alpha.
QibImage DemoEffectTexture(std::string const& name);
// The textures the game's code-built particle bursts draw with, by their
// texture type (sparks, smoke, fine sparks, thick smoke, fire).
std::vector<std::string> DemoBurstTextureNames();
// Every texture the effects named use, once each, in name order.
std::vector<std::string> DemoEffectTextureNames(std::vector<std::string> const& files);

} // namespace tools
