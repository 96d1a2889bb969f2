// The renderer's bridge to the back end's point sprites (the particle
// systems' point-sprite renderer draws through it).
#pragma once

#include "Components/MathLib/vector.h"

class TTexture;

namespace Vorn {

// Selects the texture (the white texture for none) on the back end's
// renderer, then draws the sprites with the blend mode.
void QIBRenderPointSprites(int count, MathLib::Vec4f* positions, int* colours, int blending, TTexture* texture);

} // namespace Vorn
