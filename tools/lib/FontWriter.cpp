// Font file writers: block glyphs for tests, a system font for the demo.
#include "tools/lib/FontWriter.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>

#include "tools/lib/ByteWriter.h"

namespace tools {

const char* const kDejaVuSansMonoBold = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf";
const char* const kDejaVuSansMono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

Bytes WriteFontBin(const FontFiles& font) {
    Bytes out;
    PutLe32(out, 0);
    std::size_t n = font.tables[0].size();
    PutLe16(out, unsigned(n));
    for (const auto& table : font.tables) {
        for (std::size_t i = 0; i < n; ++i) {
            GlyphRecord g = i < table.size() ? table[i] : GlyphRecord{};
            PutLe32(out, std::uint32_t(g.advance));
            PutLe32(out, 0);
            PutLeFloat(out, g.left);
            PutLeFloat(out, g.top);
            PutLeFloat(out, g.right);
            PutLeFloat(out, g.bottom);
            PutLe32(out, 0);
        }
    }
    return out;
}

FontFiles BlockFont() {
    FontFiles f;
    f.width = 128;
    f.height = 64;
    f.texels.assign(std::size_t(f.width) * f.height, 0);
    std::vector<GlyphRecord> table(128);
    for (int c = 0; c < 128; ++c) {
        int cx = (c % 16) * 8, cy = (c / 16) * 8;
        GlyphRecord& g = table[std::size_t(c)];
        if (c == 0x20) {
            g.advance = 8;
            continue;
        }
        if (c < 0x20) continue;
        g.advance = c == 0x7F ? 0 : 8;
        g.left = float(cx) / float(f.width);
        g.right = float(cx + 8) / float(f.width);
        g.top = float(cy) / float(f.height);
        g.bottom = float(cy + 8) / float(f.height);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) f.texels[std::size_t(cy + y) * f.width + std::size_t(cx + x)] = 0x80FFFFFFu;
    }
    for (auto& t : f.tables) t = table;
    return f;
}

bool RenderSystemFont(const std::string& fontPath, FontFiles& out, std::string& error) {
    FT_Library lib;
    if (FT_Init_FreeType(&lib)) {
        error = "FreeType does not start";
        return false;
    }
    FT_Face face;
    if (FT_New_Face(lib, fontPath.c_str(), 0, &face)) {
        FT_Done_FreeType(lib);
        error = "cannot read the font \"" + fontPath + "\"";
        return false;
    }
    // The smallest image the glyphs fit, from 256 x 128 up (a wider font
    // than the default needs more room).
    static const unsigned kImages[][2] = {{256, 128}, {256, 256}, {512, 256}, {512, 512}, {1024, 512}, {1024, 1024}};
    bool full = true;
    for (const auto& image : kImages) {
        out = FontFiles{};
        out.width = image[0];
        out.height = image[1];
        out.texels.assign(std::size_t(out.width) * out.height, 0);
        // Pixel heights of the debug, large and normal tables.
        const int kSizes[3] = {8, 12, 10};
        int penX = 0, penY = 0, rowHeight = 0;
        full = false;
        for (int k = 0; k < 3 && !full; ++k) {
            FT_Set_Pixel_Sizes(face, 0, FT_UInt(kSizes[k]));
            int ascent = int(face->size->metrics.ascender >> 6);
            int cellH = int((face->size->metrics.ascender - face->size->metrics.descender) >> 6);
            std::vector<GlyphRecord> table(128);
            for (int c = 0x20; c < 0x7F; ++c) {
                if (FT_Load_Char(face, FT_ULong(c), FT_LOAD_RENDER)) continue;
                FT_GlyphSlot g = face->glyph;
                int advance = int(g->advance.x >> 6);
                GlyphRecord& r = table[std::size_t(c)];
                r.advance = advance;
                if (c == 0x20) continue;
                int cellW = advance;
                if (penX + cellW > int(out.width)) {
                    penX = 0;
                    penY += rowHeight + 1;
                    rowHeight = 0;
                }
                if (penY + cellH > int(out.height)) {
                    full = true;
                    break;
                }
                rowHeight = std::max(rowHeight, cellH);
                for (unsigned y = 0; y < g->bitmap.rows; ++y) {
                    for (unsigned x = 0; x < g->bitmap.width; ++x) {
                        int tx = penX + g->bitmap_left + int(x);
                        int ty = penY + ascent - g->bitmap_top + int(y);
                        if (tx < penX || tx >= penX + cellW || ty < penY || ty >= penY + cellH) continue;
                        unsigned v = g->bitmap.buffer[y * unsigned(g->bitmap.pitch) + x];
                        // White texels; coverage as alpha with 0x80 as opaque.
                        std::uint32_t a = (v * 0x80 + 127) / 255;
                        out.texels[std::size_t(ty) * out.width + std::size_t(tx)] = 0x00FFFFFFu | (a << 24);
                    }
                }
                r.left = float(penX) / float(out.width);
                r.right = float(penX + cellW) / float(out.width);
                r.top = float(penY) / float(out.height);
                r.bottom = float(penY + cellH) / float(out.height);
                penX += cellW + 1;
            }
            out.tables[k] = table;
            penX = 0;
            penY += rowHeight + 1;
            rowHeight = 0;
        }
        if (!full) break;
    }
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
    if (full) {
        error = "the glyphs do not fit a 1024 x 1024 image";
        return false;
    }
    return true;
}

} // namespace tools
