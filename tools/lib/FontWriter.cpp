// Font file writers: block glyphs for tests, a system font for the demo.
#include "tools/lib/FontWriter.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "tools/lib/ByteWriter.h"
#include "tools/lib/WadWriter.h"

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

namespace {

// A font face read through FreeType, closed with its library when it goes.
struct FreeTypeFace {
    FT_Library lib = nullptr;
    FT_Face face = nullptr;

    bool Open(const std::string& path, std::string& error) {
        if (FT_Init_FreeType(&lib)) {
            lib = nullptr;
            error = "FreeType does not start";
            return false;
        }
        if (FT_New_Face(lib, path.c_str(), 0, &face)) {
            face = nullptr;
            error = "cannot read the font \"" + path + "\"";
            return false;
        }
        return true;
    }
    ~FreeTypeFace() {
        if (face) FT_Done_Face(face);
        if (lib) FT_Done_FreeType(lib);
    }
};

} // namespace

bool RenderSystemFont(const std::string& fontPath, FontFiles& out, std::string& error) {
    FreeTypeFace font;
    if (!font.Open(fontPath, error)) return false;
    FT_Face face = font.face;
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
    if (full) {
        error = "the glyphs do not fit a 1024 x 1024 image";
        return false;
    }
    return true;
}

} // namespace tools

// ---- the dialogue fonts --------------------------------------------------------------

namespace tools {

const char* const kDejaVuSansBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

namespace {

std::uint32_t Texel(unsigned grey, unsigned alpha) {
    return (alpha << 24) | (grey << 16) | (grey << 8) | grey;
}

// One font into its own image: cells of the line's height in rows of the
// image's width, the height the next power of two that holds them.
bool RenderDialogueFont(FT_Face face, int pixels, bool outlined, DialogueFont& out) {
    FT_Set_Pixel_Sizes(face, 0, FT_UInt(pixels));
    const int pad = outlined ? 1 : 0;
    const int ascent = int(face->size->metrics.ascender >> 6);
    const int cellH = int((face->size->metrics.ascender - face->size->metrics.descender) >> 6) + 2 * pad;
    out.glyphs.assign(256, DialogueGlyph{});
    // The narrower image unless the wider one halves the height.
    unsigned width = 256;
    {
        int x = 0, rows = 1;
        for (int c = 32; c < 256; ++c) {
            if (c > 127 && c < 160) continue;
            int advance = pixels / 2;
            if (c != 127 && !FT_Load_Char(face, FT_ULong(c), FT_LOAD_DEFAULT)) advance = int(face->glyph->advance.x >> 6);
            if (x + advance + 2 * pad > 256) {
                x = 0;
                ++rows;
            }
            x += advance + 2 * pad + 1;
        }
        if (rows * (cellH + 1) > 128) width = 512;
    }
    // Place the cells first to know the height.
    struct Cell {
        int code, x, y, w;
    };
    std::vector<Cell> cells;
    int penX = 0, penY = 0;
    auto drawn = [](int c) { return (c >= 32 && c < 127) || c >= 160; };
    for (int c = 32; c < 256; ++c) {
        if (c > 127 && c < 160) continue;
        int advance = pixels / 2;
        if (c != 127 && !FT_Load_Char(face, FT_ULong(c), FT_LOAD_DEFAULT)) advance = int(face->glyph->advance.x >> 6);
        const int w = advance + 2 * pad;
        if (penX + w > int(width)) {
            penX = 0;
            penY += cellH + 1;
        }
        cells.push_back({c, penX, penY, w});
        out.glyphs[std::size_t(c)].advance = advance + 2 * pad;
        penX += w + 1;
    }
    (void)drawn;
    unsigned height = 16;
    while (height < unsigned(penY + cellH) && height < 1024) height *= 2;
    if (unsigned(penY + cellH) > height) return false;
    out.width = width;
    out.height = height;
    std::vector<std::uint8_t> cover(std::size_t(width) * height, 0);
    for (const Cell& cell : cells) {
        DialogueGlyph& g = out.glyphs[std::size_t(cell.code)];
        g.height = cellH;
        g.uLeft = float(cell.x) / float(width);
        g.uRight = float(cell.x + cell.w) / float(width);
        g.vTop = 1.0f - float(cell.y) / float(height);
        g.vBottom = 1.0f - float(cell.y + cellH) / float(height);
        if (cell.code == 32) continue;
        if (cell.code == 127) {
            // The box: a rectangle outline inside the cell.
            for (int y = 2; y < cellH - 2; ++y)
                for (int x = 1 + pad; x < cell.w - 1 - pad; ++x) {
                    const bool edge = y == 2 || y == cellH - 3 || x == 1 + pad || x == cell.w - 2 - pad;
                    if (edge) cover[std::size_t(cell.y + y) * width + std::size_t(cell.x + x)] = 255;
                }
            continue;
        }
        if (FT_Load_Char(face, FT_ULong(cell.code), FT_LOAD_RENDER)) continue;
        FT_GlyphSlot s = face->glyph;
        for (unsigned y = 0; y < s->bitmap.rows; ++y)
            for (unsigned x = 0; x < s->bitmap.width; ++x) {
                const int tx = cell.x + pad + s->bitmap_left + int(x);
                const int ty = cell.y + pad + ascent - s->bitmap_top + int(y);
                if (tx < cell.x || tx >= cell.x + cell.w || ty < cell.y || ty >= cell.y + cellH) continue;
                cover[std::size_t(ty) * width + std::size_t(tx)] =
                    s->bitmap.buffer[y * unsigned(s->bitmap.pitch) + x];
            }
    }
    out.texels.assign(std::size_t(width) * height, 0);
    for (unsigned y = 0; y < height; ++y)
        for (unsigned x = 0; x < width; ++x) {
            const unsigned v = cover[std::size_t(y) * width + x];
            unsigned ring = 0;
            if (outlined)
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = int(x) + dx, ny = int(y) + dy;
                        if (nx >= 0 && ny >= 0 && nx < int(width) && ny < int(height))
                            ring = std::max<unsigned>(ring, cover[std::size_t(ny) * width + std::size_t(nx)]);
                    }
            // White over a black ring; coverage as alpha with 0x80 opaque.
            const unsigned alpha = std::max(v, ring);
            const unsigned grey = alpha ? 255 * v / alpha : 0;
            out.texels[std::size_t(y) * width + x] = Texel(grey, (alpha * 0x80 + 127) / 255);
        }
    return true;
}

} // namespace

bool RenderDialogueFonts(const std::string& fontPath, DialogueFonts& out, std::string& error) {
    FreeTypeFace font;
    if (!font.Open(fontPath, error)) return false;
    FT_Face face = font.face;
    static const struct {
        const char* name;
        int pixels;
        bool outlined;
    } kFonts[3] = {{"ArialBold11", 11, false}, {"ArialBold18outlined", 18, true}, {"ArialBold11outlined", 11, true}};
    bool ok = true;
    for (int f = 0; f < 3 && ok; ++f) {
        out.fonts[f].name = kFonts[f].name;
        ok = RenderDialogueFont(face, kFonts[f].pixels, kFonts[f].outlined, out.fonts[f]);
    }
    if (!ok) error = "the dialogue glyphs do not fit a 256 x 1024 image";
    return ok;
}

Bytes WriteDialogueFontBin(const std::vector<DialogueGlyph>& glyphs) {
    Bytes out;
    PutLe32(out, std::uint32_t(glyphs.size() * 28));
    for (const DialogueGlyph& g : glyphs) {
        PutLe32(out, std::uint32_t(g.advance));
        PutLe32(out, std::uint32_t(g.height));
        PutLeFloat(out, g.uLeft);
        PutLeFloat(out, g.vTop);
        PutLeFloat(out, g.uRight);
        PutLeFloat(out, g.vBottom);
        PutLe32(out, std::uint32_t(g.lift));
    }
    return out;
}

Bytes WriteDialogueFontArchive(const DialogueFonts& fonts, const std::vector<WadEntry>& extra) {
    std::vector<WadEntry> entries;
    for (const DialogueFont& f : fonts.fonts)
        entries.push_back({"FRONTENDGUI\\" + f.name + ".BIN", WriteDialogueFontBin(f.glyphs)});
    entries.insert(entries.end(), extra.begin(), extra.end());
    Bytes wad;
    std::string error;
    if (!PackWad(entries, wad, error)) std::fprintf(stderr, "DialogueFonts.LST: %s\n", error.c_str());
    return wad;
}

std::vector<std::uint32_t> ButtonStrip() {
    const unsigned w = 32, h = 512;
    std::vector<std::uint32_t> t(std::size_t(w) * h, 0);
    auto put = [&](unsigned x, unsigned y, unsigned r, unsigned g, unsigned b, unsigned a) {
        t[std::size_t(y) * w + x] = (a << 24) | (b << 16) | (g << 8) | r;
    };
    // The front end's highlight lines read three 6-row bands of cell 14 (the
    // button glyph 15, which no text prints), v being the row / 512 as the
    // GS reads it: the sharp line rows 473-478 (v 0.9238 up) at column 0,
    // the glow lines of modes 1 and 2 rows 449-454 and 457-462 (v 0.8770 and
    // 0.8926 up) across the whole width, which a glow band stretches over
    // its 32 pixels across the line. Each band is filled over 8 rows, so a
    // band read at its edge finds the same texels. A glow is a thin white
    // core with a soft edge: what lies within a few pixels of the line (a
    // header's text, a table's heading) stays readable.
    auto glow = [](unsigned x, unsigned core) {
        static const unsigned kFalloff[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x10, 0x20, 0x38, 0x60, 0x80};
        const unsigned d = x < 16 ? x : 31 - x; // 15 at the middle pair of texels
        return kFalloff[d] * core / 0x80;
    };
    for (unsigned y = 448; y < 456; ++y)
        for (unsigned x = 0; x < w; ++x) put(x, y, 255, 255, 255, glow(x, 0x80));
    for (unsigned y = 456; y < 464; ++y)
        for (unsigned x = 0; x < w; ++x) put(x, y, 255, 255, 255, glow(x, 0x70));
    for (unsigned y = 472; y < 480; ++y)
        for (unsigned x = 0; x < w; ++x) put(x, y, 255, 255, 255, 0x80);
    for (unsigned row = 0; row < 16; ++row) {
        if (row == 14) continue; // the lines' cell
        if (row == 9) {
            // Glyph 10, the volume bars' step: the bars print one every 15
            // pixels, so it is a small bubble (13 pixels across, a light
            // core in a soft rim) that leaves a gap to the next.
            for (unsigned y = 0; y < 32; ++y)
                for (unsigned x = 0; x < 32; ++x) {
                    const float dx = float(x) - 15.5f, dy = float(y) - 15.5f;
                    const float r = std::sqrt(dx * dx + dy * dy);
                    if (r > 6.5f) continue;
                    const unsigned grey = r < 4.5f ? 255 : 170;
                    put(x, row * 32 + y, grey, grey, grey, 0x80);
                }
            continue;
        }
        for (unsigned y = 0; y < 32; ++y)
            for (unsigned x = 0; x < 32; ++x) {
                const float dx = float(x) - 15.5f, dy = float(y) - 15.5f;
                const float r = std::sqrt(dx * dx + dy * dy);
                const unsigned py = row * 32 + y;
                if (r > 13.0f) continue;
                // A grey disc with a mark: the cross on row 0, the arrows
                // (glyphs 6 down, 7 up, 8 right, 9 left) on rows 5 to 8 as
                // a solid triangle pointing their way, a ring on the
                // others, shaded by the row.
                bool mark = r > 9.0f && r < 11.0f;
                if (row == 0) mark = std::fabs(std::fabs(dx) - std::fabs(dy)) < 1.5f && r < 9.0f;
                if (row >= 5 && row <= 8) {
                    // Along the arrow (a from -7 at its base to 7 at its
                    // point) and across it (b).
                    const float a = row == 5 ? dy : row == 6 ? -dy : row == 7 ? dx : -dx;
                    const float b = row == 5 || row == 6 ? dx : dy;
                    mark = a >= -7.0f && a <= 7.0f && std::fabs(b) <= (7.0f - a) * 0.6f;
                }
                const unsigned shade = 60 + row * 8;
                if (mark)
                    put(x, py, 255, 255, 255, 0x80);
                else
                    put(x, py, shade, shade, shade, 0x80);
            }
    }
    return t;
}

} // namespace tools
