// Textures the particle effects draw with, and a package holding them: a
// soft white disc (smoke, sparks) and a flat white square.
#pragma once

#include <string>

#include "tools/lib/DemoBuilder.h"
#include "tools/lib/QibWriter.h"

namespace tools {

// Names of the textures in the particle package.
inline const std::string kSoftParticleTexture = "particle_soft";
inline const std::string kSquareParticleTexture = "particle_square";

// White, opaque (alpha 0x80) in its middle and fading to nothing at the
// rim of the inscribed circle.
QibImage SoftParticleImage(unsigned size);
// White and opaque everywhere.
QibImage SquareParticleImage(unsigned size);
// A package with the soft disc at 32 x 32 and the square at 8 x 8.
Bytes WriteParticlePackage();

} // namespace tools
