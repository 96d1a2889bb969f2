// Writers of the text printers' font: "font.bin" (three glyph tables) and
// the image that the font package carries.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/lib/DemoBuilder.h"

namespace tools {

struct GlyphRecord {
    std::int32_t advance = 0;
    float left = 0, top = 0, right = 0, bottom = 0;
};

struct FontFiles {
    // Tables in file order: debug, large, normal; all of the same count.
    std::vector<GlyphRecord> tables[3];
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint32_t> texels; // width x height from the top row, R G B A bytes in each
};

Bytes WriteFontBin(const FontFiles& font);

// Test font: 128 glyphs over a 128 x 64 image, each code c in cell
// (c % 16, c / 16) of 8 x 8 texels holding a solid white block; advance 8 in
// all three tables. Codes below 0x21 have no glyph except the blank (advance
// 8, no quad); code 0x7F has advance 0.
FontFiles BlockFont();

// The demo font: the printable ASCII codes of DejaVu Sans Mono rendered with
// FreeType in three sizes into one 256 x 128 image. False with a message
// when the font file cannot be read.
bool RenderSystemFont(const std::string& fontPath, FontFiles& out, std::string& error);
// Where Debian installs DejaVu Sans Mono Bold and regular.
extern const char* const kDejaVuSansMonoBold;
extern const char* const kDejaVuSansMono;

} // namespace tools
