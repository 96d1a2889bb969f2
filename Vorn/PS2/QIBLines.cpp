// Debug lines: each goes into the display's line renderer as one 64-byte
// record {start, colour, end, colour} while the renderer has room; the line
// pass at the end of the world's drawing draws and empties it.
#include "Vorn/PS2/QIBLines.h"

#include <cstring>

#include "backend/display.h"

namespace Vorn {

void QIBDrawLine(MathLib::Vec4f const& start, MathLib::Vec4f const& end, MathLib::Vec4f const& colour) {
    DbgLineRender* lines = Display.mLineRender;
    if (!lines || !lines->mStore || lines->mCount < 0 || lines->mCount >= lines->mCapacity) return;
    std::uint8_t* at = lines->mStore + std::size_t(lines->mCount) * 64;
    const float words[16] = {start.x,  start.y,  start.z,  start.w,  colour.x, colour.y, colour.z, colour.w,
                             end.x,    end.y,    end.z,    end.w,    colour.x, colour.y, colour.z, colour.w};
    std::memcpy(at, words, sizeof words);
    ++lines->mCount;
}

} // namespace Vorn
