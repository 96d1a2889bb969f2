// The quick sprite path's whole blocks of a 16-bit frame, sixteen pixels a
// step in 16-bit lanes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/hw/gs/Draw.h"

namespace platform::hw::gs::detail {

// A sprite's whole frame blocks bx0-bx1, by0-by1 (exclusive; blocks of
// 16 x 8 pixels from pixel 0) drawn in place: no texture, or a 32- or 24-bit
// texture whose texels are the pixels' own positions moved by a whole
// number of 16 x 8 rectangles (cols, rows: the sprite's texel columns and
// rows from px0, py0). slotX, slotY: the block pixel of each of the frame
// block's 128 halfwords. mask16: the frame mask in the 16-bit format. Any
// texture function, blend without PABE, dither, clamp or wrap and FBA. The
// frame must not share memory with the texture. Returns false, drawing
// nothing, when the sprite is not such (the caller draws it its own way).
bool Blocks16Lanes(const DrawState& d, std::uint8_t* m, const std::int32_t* slotX, const std::int32_t* slotY, int bx0,
                   int bx1, int by0, int by1, int px0, int py0, const int* cols, const int* rows, const Frag& f,
                   std::uint32_t mask16);

} // namespace platform::hw::gs::detail
