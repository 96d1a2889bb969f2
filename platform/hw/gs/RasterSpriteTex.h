// The rasteriser's textured sprite pixels: a sprite's columns and rows of
// texels (kept from the sprite before where they repeat) and its drawing by
// the quickest path its state allows.
#pragma once

#include "platform/hw/gs/Draw.h"
#include "platform/hw/gs/Spans.h"

namespace platform::hw::gs::detail {

// A textured sprite (see DrawState::texFast): U and the texel columns are
// worked out once per column, V and the texel rows once per row, by the same
// expressions as the per-pixel path.
void DrawSpriteTex(const DrawState& d, const Frag& f, int px0, int px1, int py0, int py1, int xa, int ya, double wx,
                   double wy, double u0, double u1, double v0, double v1, double s0, double s1, double t0, double t1,
                   float q);

} // namespace platform::hw::gs::detail
