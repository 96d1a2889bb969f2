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

// The field shown: toggled at every vertical blank; 0 even, 1 odd.
int Field();
void NextField();

} // namespace platform::hw::display
