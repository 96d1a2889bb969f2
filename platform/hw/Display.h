// Stand-in for the GS's display circuits: reads the two read circuits out of
// video memory into a 640 x 448 RGBA picture, merged as PMODE asks.
#pragma once

#include <cstdint>
#include <vector>

namespace platform::hw::display {

constexpr int kWidth = 640;
constexpr int kHeight = 448;
// The television picture's top-left corner in display units.
constexpr int kOriginX = 636;
constexpr int kOriginY = 50;

// The picture as it would be on screen now: kWidth x kHeight pixels, 4 bytes
// each (R, G, B, A = 255), row after row.
std::vector<std::uint8_t> ReadOut();
// The same picture into `out` (resized to fit), whose storage is reused
// from one frame to the next (the window's present path).
void ReadOutInto(std::vector<std::uint8_t>& out);
// The same picture written to rows `pitch` bytes apart (a locked texture).
void ReadOutTo(std::uint8_t* out, std::size_t pitch);

// A read circuit's display buffer as the display decodes it from DISPFB1/2
// (circuit 1 or 2): base in blocks, width in units of 64 pixels, format.
struct ReadBuffer {
    std::uint32_t fbp = 0, fbw = 0;
    int psm = 0;
};
ReadBuffer DecodedBuffer(int circuit);

// The field shown: toggled at every vertical blank; 0 even, 1 odd.
int Field();
void NextField();

} // namespace platform::hw::display
