// The shaders the world's own managers draw with, whatever the level: the
// bullets' tracer streaks and the explosions' debris. Any level can fire a
// gun or set off a grenade, so they travel in the font package, which
// every level keeps loaded.
#pragma once

#include "tools/lib/QibWriter.h"

namespace tools {

// The tracer manager's material.
inline constexpr const char* kTracerShader = "Inventory\\Tracer.shader";
// The explosions' debris are drawn with this shader.
inline constexpr const char* kDebrisShader = "fx\\debris\\rock.shader";

// A tracer band: white, its u (across the band, 16 texels) a bright core
// fading to nothing at both edges, the same all along its v (8 texels). The
// core's alpha is 0xFF, twice the opaque 0x80: the triangle renderer blends
// by the vertex alpha times the texel's, and a bullet's own tracer alpha is
// 0.2 or 0.3, so the core lays the bullet's colour over the scene at twice
// that (a glow standing out against a lit wall) while the band's edges
// leave the scene as it is.
QibImage TracerImage();
// The debris' rock: grey-brown speckled stone, CT32 16 x 16, opaque, its
// texels at half their drawn brightness (the debris are drawn at a full
// white vertex colour, which doubles them): drawn, a mid grey.
QibImage DebrisRockImage();
// Adds both under their shaders' names.
void AddWorldManagerShaders(QibWriter& w);

} // namespace tools
