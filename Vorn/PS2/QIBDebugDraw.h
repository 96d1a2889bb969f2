// The bridge's debug drawing beyond single lines: the twelve edges of a box.
#pragma once

#include "Components/MathLib/bounds.h"
#include "Components/MathLib/matrix.h"

namespace Vorn {

// The box's twelve edges carried through the matrix, in the colour word
// 0xAARRGGBB (components handed on as 0 to 255); points have w = 0.
void QIBDrawBounds(MathLib::BBox3 const& box, MathLib::Matrix const& m, int colour);

// Corner i of the box: bit 0 picks the maximum x, bit 1 y, bit 2 z.
MathLib::Vec3f GetBoundCorner(int i, MathLib::BBox3 const& box);

} // namespace Vorn
