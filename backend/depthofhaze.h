// The depth-of-haze pass's helpers: video-memory rectangles, the scaled
// copies between them and the depth-indexed palettes.
#pragma once

#include <cstdint>

#include "backend/DmaStream.h"

class TBufferSet;
class TRenderer;
class TPalette;
class TDepthOfHazeManager;

// A rectangle of a 640-wide PSMCT32 frame memory: size in pixels and the
// page of its top-left corner (a page is 64 x 32 pixels, 32 blocks).
struct GSBufferInfo {
    std::int32_t width;
    std::int32_t height;
    std::int32_t page;
};

// (y / 32) x (width / 64) + x / 64; the fourth value is not used.
int GetBufferPageAddress(int x, int y, int bufferWidth, int unused);

// Draws src scaled onto dst in vertical strips of 32 destination pixels with
// the given GIF tag template (packed UV, XYZ2, UV, XYZ2), ALPHA_1 value and
// texture offsets (12.4). A source or destination without width draws
// nothing.
void CopyRegion(TRenderer* renderer, GifTag128& tag, unsigned long alpha, GSBufferInfo const& src,
                GSBufferInfo const& dst, int u, int v);

// The number of 32-pixel strips CopyRegion draws onto a destination width:
// at least one.
int CopyRegionStrips(int destinationWidth);

// A new 16 x 16 PSMCT32 palette whose image packet (66 quadwords in bus
// memory) the caller fills.
TPalette* CreatePalette();

// The 256 entries of a palette made by CreatePalette, by index (the image
// holds them in the GS's CLUT order); null for another palette.
std::uint32_t* PaletteEntries(TPalette* palette);

// The fog and depth-of-field palettes from the manager's settings, for the
// depth mapping of the default camera. A palette resident in the renderer's
// palette cache leaves it, so that its next use uploads it again. With a
// gamma table (256 entries in the GS's CLUT order, red in the low byte) the
// fog's colour is the one the table shows as the manager's fog colour.
void BuildHazePalettes(TDepthOfHazeManager& haze, TRenderer* renderer, const std::int32_t* gamma = nullptr);

// The value of one channel (0 red, 1 green, 2 blue) whose entry in the gamma
// table comes nearest to `shown` (the smallest such value); `shown` itself
// without a table.
std::uint8_t HazeUngamma(const std::int32_t* gamma, int channel, std::uint8_t shown);

// The camera distance a depth index stands for: the middle of the depths
// whose top byte it is (256 i + 128 for the 16-bit formats, (i + 0.5) 2^16
// for the 24- and 32-bit ones, whose depths span 24 bits) through the
// default camera's projection; infinity past the far side.
float HazeDepthDistance(int depthByte);

// The frame pixels the fog sprite covers for a drawing target: columns x to
// x + width - 1 and rows y to y + height - 1, each tinted by the palette
// entry of its own depth index; (left, top) is where pixel (x, y) lies in
// the target's primitive coordinates (whole pixels). Empty (width 0) when
// the target leaves nothing to cover.
struct HazeArea {
    int x, y, width, height;
    int left, top;
};
HazeArea HazeFogArea(const TBufferSet* target);

// GIF tag templates of the pass: packed, NLOOP 1, EOP, PRE, PRIM 0x15E.
GifTag128 HazeTagT5(); // RGBAQ, UV, XYZ2, UV, XYZ2
GifTag128 HazeTagT4(); // UV, XYZ2, UV, XYZ2
