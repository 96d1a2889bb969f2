// The quick sprite path's whole blocks of a 16-bit frame, sixteen pixels a
// step in 16-bit lanes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/hw/gs/Draw.h"

namespace platform::hw::gs::detail {

// Columns px0-px1 of block rows by0-by1 (exclusive; blocks of 16 x 8
// pixels from pixel 0) of a sprite on a 16-bit frame, drawn block by block
// in place, the block's other columns left as they are: no texture, or a
// 32- or 24-bit texture whose texels are the pixels' own positions moved by
// whole 16 x 8 rectangles, or a 16-bit one moved by whole half blocks
// across and whole blocks down (cols, rows: the sprite's texel columns and
// rows from px0, py0). slotX, slotY: the block pixel of each of the frame
// block's 128 halfwords; texSlotX, texSlotY: the same of a 16-bit texture's
// blocks (null when its layout has no such map). mask16: the frame mask in
// the 16-bit format. Any texture function, blend without PABE, dither,
// clamp or wrap and FBA. The frame must not share memory with the texture.
//
// Blocks16Prepare works out the drawing once for the sprite (false, `plan`
// not usable, when the sprite is not such: the caller draws it its own
// way); Blocks16Draw then draws any range by0-by1 of its block rows. A plan
// made `shared` holds everything it reads and is left unchanged by drawing,
// so several threads may draw their own block rows of it at once; one not
// shared reads the preparing thread's tables and is drawn by that thread
// before it prepares another.
struct Blocks16Plan {
    struct Impl;
    std::unique_ptr<Impl> impl; // kept between sprites: made once
    bool ok = false;
    Blocks16Plan();
    ~Blocks16Plan();
    Blocks16Plan(Blocks16Plan&&) noexcept;
    Blocks16Plan& operator=(Blocks16Plan&&) noexcept;
};
bool Blocks16Prepare(const DrawState& d, const std::int32_t* slotX, const std::int32_t* slotY,
                     const std::int32_t* texSlotX, const std::int32_t* texSlotY, int px0, int px1, int by0, int by1,
                     int py0, const int* cols, const int* rows, const Frag& f, std::uint32_t mask16, bool shared,
                     Blocks16Plan& plan);
void Blocks16Draw(const Blocks16Plan& plan, const DrawState& d, std::uint8_t* m, int by0, int by1);

} // namespace platform::hw::gs::detail

namespace platform::hw::gs::detail {

// Whether every 8 x 8 square at a multiple of 8 of a page of layout L fills
// the 256 contiguous bytes from its first pixel (the 32-bit arrangements).
bool WholeBlocks32(const Layout& L);

// Fills blocks bx0-bx1, by0-by1 (exclusive; 8 x 8 pixels from pixel 0) of a
// frame of a WholeBlocks32 layout with one 32-bit value.
void FillBlocks32(const DrawState& d, std::uint8_t* m, int bx0, int bx1, int by0, int by1, std::uint32_t value);

} // namespace platform::hw::gs::detail
