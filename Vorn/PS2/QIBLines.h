// The renderer's bridge for world debug lines into the back end.
#pragma once

#include "Components/MathLib/vector.h"

namespace Vorn {
void QIBDrawLine(MathLib::Vec4f const& start, MathLib::Vec4f const& end, MathLib::Vec4f const& colour);
}
