// The bridge's billboard: one textured sprite centred on the screen, the
// full-screen effects' drawing.
#pragma once

#include <cstdint>

#include "Components/MathLib/vector.h"

class TTextureBase;

namespace Vorn {

// Selects the texture and sends one alpha-blended textured sprite of the
// size b - a (its position is not used), centred on the screen at depth
// 0xFFFF, texture coordinates (0, 0) to (1, 1), each byte of the colour
// word 0xAARRGGBB halved. Nothing without a running back end or a texture.
void QIBRenderBillboard(const MathLib::Vec2f& a, const MathLib::Vec2f& b, TTextureBase* texture,
                        std::uint32_t colour);

} // namespace Vorn
