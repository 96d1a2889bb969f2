// Debug lines through the back end's line renderer.
#pragma once

#include "Components/MathLib/vector.h"

namespace Vorn {
void QIBDrawLine(MathLib::Vec4f const& start, MathLib::Vec4f const& end, MathLib::Vec4f const& colour);
}
