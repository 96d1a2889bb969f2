// Writers of the text printers' font: "font.bin" (three glyph tables) and
// the image that the font package carries.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/lib/DemoBuilder.h"
#include "tools/lib/WadWriter.h"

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

// ---- the dialogue fonts ------------------------------------------------------------

// One entry of a dialogue font file (28 bytes): advance and height in
// pixels, the texture rectangle with v measured upward from the bottom edge,
// and the lift (button glyphs only).
struct DialogueGlyph {
    std::int32_t advance = 0, height = 0;
    float uLeft = 0, vTop = 0, uRight = 0, vBottom = 0;
    std::int32_t lift = 0;
};
struct DialogueFont {
    std::string name; // "ArialBold11" ...
    std::vector<DialogueGlyph> glyphs; // 256, by character code
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint32_t> texels; // top row first, 0xAABBGGRR (R G B A bytes), alpha 0x80 opaque
};
struct DialogueFonts {
    DialogueFont fonts[3];
};
// The three dialogue fonts from DejaVu Sans Bold: 11 px, 18 px outlined and
// 11 px outlined, codes 32-126 and 160-255 of Latin-1, every other code above
// 31 a box. False with a message when the font cannot be read.
bool RenderDialogueFonts(const std::string& fontPath, DialogueFonts& out, std::string& error);
extern const char* const kDejaVuSansBold;
// A dialogue font file: the table's byte size, then the entries.
Bytes WriteDialogueFontBin(const std::vector<DialogueGlyph>& glyphs);
// "DialogueFonts.LST.wad": "FRONTENDGUI\<name>.BIN" for the three fonts.
// extra: further entries of the archive (the front end's save icon).
Bytes WriteDialogueFontArchive(const DialogueFonts& fonts, const std::vector<WadEntry>& extra = {});
// The 16-row button strip (32 x 512, top row first): row 0 the cross
// button, row 14 the bands the front end's highlight lines read (the sharp
// line and the two glows), the others our own marks.
std::vector<std::uint32_t> ButtonStrip();

} // namespace tools
