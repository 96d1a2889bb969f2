// World debug lines go to the display's line renderer, which draws and
// empties them at the end of the world's region pass.
#include "Vorn/PS2/QIBLines.h"

#include "backend/display.h"

namespace Vorn {

void QIBDrawLine(MathLib::Vec4f const& start, MathLib::Vec4f const& end, MathLib::Vec4f const& colour) {
    if (Display.mLineRender) Display.mLineRender->Add(start, end, colour);
}

} // namespace Vorn
