// The demo disc's movies: cards, logos and the attract movie, drawn in RGB
// with FreeType's glyphs and our own shapes, and their sound.
#include "tools/mkmovie/DemoMovies.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tools/lib/FontWriter.h"

namespace tools {
namespace {

// Draws and scores seven short movies procedurally: DescribeDemoMovie picks a movie type by kind,
// sets its length, runs its Build and hands out callbacks that yield one picture or one sound
// sample. Build opens the fonts, turns text and shapes into coverage masks and paints what does
// not move; the fonts close when it returns, since drawing needs just the masks. Draw then copies
// or creates a canvas, lays the moving parts over it, fades it and converts it to bytes. A picture
// depends on its number and the built state alone, so pictures can be drawn in any order once
// Build has succeeded and the length is set.
constexpr int kWidth = 640, kHeight = 448;
// Samples a second; the Sound functions divide a sample's index by it to get seconds.
constexpr double kRate = 48000.0;
constexpr double kPi = 3.14159265358979323846;
// Absolute paths, so the machine that makes the movies needs these fonts installed there;
// otherwise Font::Open fails and the movie's Build with it.
const char* const kSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* const kSerifBold = "/usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf";

struct Rgb {
    // On the canvas's scale of 0 to 255, not 0 to 1; only the alphas and coverages run from 0 to
    // 1.
    float r, g, b;
};

float Clamp01(float v) { return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v; }
// 0 before `from`, 1 after `to`, eased between.
float Ramp(float f, float from, float to) {
    // `to` must differ from `from`, or this divides by zero. The smoothstep on the next line
    // starts and ends with no slope: Ramp(5, 1, 6) has t = 0.8 and gives 0.64 * 1.4 = 0.896.
    const float t = Clamp01((f - from) / (to - from));
    return t * t * (3.0f - 2.0f * t);
}
// A movie's fade from black and back: up over `in` pictures, down over the
// last `out`.
float Fade(int frame, int pictures, float in, float out) {
    // The rise is counted from picture -1, so picture 0 is already faintly lit, while the last
    // picture is fully black. With 60 pictures and 8 for each fade, the movie is at full
    // brightness from picture 8 to 51 and reaches black at 59.
    return std::min(Ramp(float(frame), -1.0f, in), 1.0f - Ramp(float(frame), float(pictures) - 1.0f - out, float(pictures) - 1.0f));
}

// An 8-bit coverage mask.
struct Mask {
    int width = 0, height = 0;
    // Row by row from the top with no padding, width * height bytes; 255 is a fully covered pixel.
    // A default mask is 0 by 0 and stamps nothing.
    std::vector<std::uint8_t> cover;
};

// The picture being drawn, in floats 0-255.
struct Canvas {
    // Three floats a pixel, row by row, starting black. Floats keep the fractions of many layered
    // blends, which are rounded once, in Bytes.
    std::vector<float> px = std::vector<float>(std::size_t(kWidth) * kHeight * 3, 0.0f);

    // Moves a pixel towards `c` by the share `a`: 100 blended with 200 at 0.25 gives 125. Points
    // off the picture are ignored, so shapes and text may hang over its edges.
    void Blend(int x, int y, Rgb c, float a) {
        if (x < 0 || y < 0 || x >= kWidth || y >= kHeight || a <= 0.0f) return;
        float* p = &px[(std::size_t(y) * kWidth + std::size_t(x)) * 3];
        // A share above 1 would carry the pixel past the colour it is heading for.
        a = std::min(a, 1.0f);
        p[0] += (c.r - p[0]) * a;
        p[1] += (c.g - p[1]) * a;
        p[2] += (c.b - p[2]) * a;
    }
    // Brightens instead of mixing, so a pixel can pass 255 here; nothing is cut until Bytes clamps
    // it.
    void Add(int x, int y, Rgb c, float a) {
        if (x < 0 || y < 0 || x >= kWidth || y >= kHeight || a <= 0.0f) return;
        float* p = &px[(std::size_t(y) * kWidth + std::size_t(x)) * 3];
        p[0] += c.r * a, p[1] += c.g * a, p[2] += c.b * a;
    }
    // A mask in one colour with its top-left corner at (x0, y0).
    void Stamp(const Mask& m, int x0, int y0, Rgb c, float alpha) {
        if (alpha <= 0.0f) return;
        for (int y = 0; y < m.height; ++y)
            for (int x = 0; x < m.width; ++x)
                if (const std::uint8_t a = m.cover[std::size_t(y) * std::size_t(m.width) + std::size_t(x)])
                    Blend(x0 + x, y0 + y, c, alpha * float(a) / 255.0f);
    }
    void Fill(Rgb c) {
        for (std::size_t i = 0; i < px.size(); i += 3) px[i] = c.r, px[i + 1] = c.g, px[i + 2] = c.b;
    }
    // Every pixel times `k` (a fade to black).
    void Scale(float k) {
        for (float& v : px) v *= k;
    }
    // Clamping comes before the rounding half is added, so the largest value is 255.5, which
    // truncates to 255 and still fits a byte.
    std::vector<std::uint8_t> Bytes() const {
        std::vector<std::uint8_t> out(px.size());
        for (std::size_t i = 0; i < px.size(); ++i) out[i] = std::uint8_t(std::clamp(px[i], 0.0f, 255.0f) + 0.5f);
        return out;
    }
};

// A face of a font file, rendering lines of text into masks.
class Font {
public:
    Font() = default;
    // The object owns both FreeType handles, and a copy would release them a second time.
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;
    ~Font() {
        // The face goes first: closing the library also destroys the faces opened from it, so the
        // other order would release the face twice.
        if (face_) FT_Done_Face(face_);
        if (lib_) FT_Done_FreeType(lib_);
    }
    bool Open(const char* path, std::string& error) {
        if (FT_Init_FreeType(&lib_)) {
            // The handles are set back to null on failure, so that the destructor does not release
            // something that was never opened.
            lib_ = nullptr;
            error = "FreeType does not start";
            return false;
        }
        if (FT_New_Face(lib_, path, 0, &face_)) {
            face_ = nullptr;
            error = std::string("cannot read the font \"") + path + "\"";
            return false;
        }
        return true;
    }
    // One line at `pixels` high, letters `spacing` apart beyond their
    // advance; the mask spans the face's ascent and descent. The movie
    // player shows a picture's 448 lines on a field of 224, taking every
    // other line of it (its sprite halves the picture's height, sampling
    // the nearest texel), so a stroke one line high on a line it skips is
    // lost: the letters are rendered at half their height and each of
    // their rows written twice, so that wherever the line starts, every
    // pair of lines the player takes one of holds the whole stroke.
    Mask Line(const std::u16string& text, int pixels, int spacing = 0) const {
        Mask m;
        // The width is asked for in full and the height halved, rounding up: 15 pixels gives
        // letters 8 rows high, which fill 16 lines once doubled. If the face is not open or
        // refuses the size, the empty mask comes back and the text is simply not drawn.
        if (!face_ || FT_Set_Pixel_Sizes(face_, FT_UInt(pixels), FT_UInt((pixels + 1) / 2))) return m;
        // FreeType gives these in 64ths of a pixel, and the descender as a negative number below
        // the baseline, hence the shift and the sign change. Both are in rendered rows, half the
        // lines of the mask.
        const int ascent = int(face_->size->metrics.ascender >> 6), descent = int(-(face_->size->metrics.descender >> 6));
        int width = 0;
        for (std::size_t i = 0; i < text.size(); ++i) {
            // A first pass adds up the advances to size the mask. A character that fails to load
            // is skipped here and in the drawing pass alike, so the two stay in step. Each UTF-16
            // unit is looked up on its own, so a surrogate pair would not work.
            if (FT_Load_Char(face_, text[i], FT_LOAD_DEFAULT)) continue;
            // No spacing is counted after the last letter; it would push centred text off to the
            // left.
            width += int(face_->glyph->advance.x >> 6) + (i + 1 < text.size() ? spacing : 0);
        }
        // One spare column on each side, which is why the pen starts at 1. An empty text still
        // gets a blank mask two columns wide.
        m.width = std::max(1, width + 2);
        m.height = 2 * (ascent + descent);
        m.cover.assign(std::size_t(m.width) * std::size_t(m.height), 0);
        int pen = 1;
        for (char16_t ch : text) {
            if (FT_Load_Char(face_, ch, FT_LOAD_RENDER)) continue;
            const FT_GlyphSlot g = face_->glyph;
            for (unsigned r = 0; r < g->bitmap.rows; ++r)
                for (unsigned c = 0; c < g->bitmap.width; ++c) {
                    // bitmap_top is the height of the glyph's top row above the baseline, so
                    // subtracting it from the ascent counts rows down from the top of the mask.
                    // Doubling the result makes room for the second copy of the row.
                    const int x = pen + g->bitmap_left + int(c), y = 2 * (ascent - g->bitmap_top + int(r));
                    // Parts of a glyph that reach past the face's metrics or the measured width
                    // are cut off. The test on y + 1 covers the second copy of the row.
                    if (x < 0 || y < 0 || x >= m.width || y + 1 >= m.height) continue;
                    // Rows in FreeType's bitmap are `pitch` bytes apart, which can be more than
                    // its width.
                    const std::uint8_t a = g->bitmap.buffer[int(r) * g->bitmap.pitch + int(c)];
                    for (int k = 0; k < 2; ++k) {
                        std::uint8_t& dst = m.cover[std::size_t(y + k) * std::size_t(m.width) + std::size_t(x)];
                        // Where neighbouring letters overlap, the stronger coverage stays, so the
                        // empty edge of one glyph's box does not erase the previous letter.
                        dst = std::max(dst, a);
                    }
                }
            pen += int(g->advance.x >> 6) + spacing;
        }
        return m;
    }

private:
    FT_Library lib_ = nullptr;
    FT_Face face_ = nullptr;
};

// A line of text placed centred on x (or from x when left-aligned).
struct TextLine {
    Mask mask;
    // The top-left corner of the mask, not the baseline; for centred text Centred has already
    // worked out x from the mask's width.
    int x = 0, y = 0;
    Rgb colour{255, 255, 255};
};

TextLine Centred(const Font& font, const std::u16string& text, int pixels, int y, Rgb colour, int spacing = 0) {
    TextLine t{font.Line(text, pixels, spacing), 0, y, colour};
    t.x = (kWidth - t.mask.width) / 2;
    return t;
}

// Coverage of a pixel by a ring of radius r and half thickness h round
// (cx, cy), as far as the arc that starts at the top and runs clockwise
// through `sweep` radians.
float RingCover(float x, float y, float cx, float cy, float r, float h, float sweep) {
    // Measured from the pixel's centre, half a pixel in from its corner.
    const float dx = x + 0.5f - cx, dy = y + 0.5f - cy;
    const float d = std::sqrt(dx * dx + dy * dy);
    // Softens the edge over one pixel: with r = 72 and h = 4, a distance of 72 gives 1, 76 gives
    // 0.5 and 76.5 gives 0.
    const float edge = Clamp01(h - std::fabs(d - r) + 0.5f);
    if (edge <= 0.0f) return 0.0f;
    // With y running down the screen, these arguments give 0 straight up and a quarter turn to the
    // right. The left half comes out negative and is moved up by a full turn, so straight left is
    // three quarters.
    float angle = std::atan2(dx, -dy);
    if (angle < 0.0f) angle += float(2.0 * kPi);
    return angle <= sweep ? edge : 0.0f;
}

// Coverage of a pixel by a polygon, counted over 4 x 4 samples.
float PolygonCover(int x, int y, const std::vector<std::pair<float, float>>& poly) {
    int inside = 0;
    for (int sy = 0; sy < 4; ++sy)
        for (int sx = 0; sx < 4; ++sx) {
            const float px = float(x) + (float(sx) + 0.5f) / 4.0f, py = float(y) + (float(sy) + 0.5f) / 4.0f;
            bool in = false;
            for (std::size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
                const auto& a = poly[i];
                const auto& b = poly[j];
                // Even-odd test: each edge that crosses the sample's row to the right of it flips
                // `in`. Comparing both ends with the same strict test counts a shared corner once,
                // and it rules out level edges, so the division below never has a zero divisor.
                if ((a.second > py) != (b.second > py) &&
                    px < (b.first - a.first) * (py - a.second) / (b.second - a.second) + a.first)
                    in = !in;
            }
            inside += in;
        }
    return float(inside) / 16.0f;
}

// A polygon's coverage as a mask whose top-left corner is at (x, y).
struct PlacedMask {
    Mask mask;
    int x = 0, y = 0;
};
PlacedMask PolygonMask(const std::vector<std::pair<float, float>>& poly) {
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    for (const auto& p : poly) x0 = std::min(x0, p.first), x1 = std::max(x1, p.first), y0 = std::min(y0, p.second), y1 = std::max(y1, p.second);
    PlacedMask m;
    // The mask is a pixel larger than the shape on each side. The first chevron spans x 242 to
    // 398, so its mask starts at 241 and is 398 + 2 - 241 = 159 columns wide.
    m.x = int(std::floor(x0)) - 1;
    m.y = int(std::floor(y0)) - 1;
    m.mask.width = int(std::ceil(x1)) + 2 - m.x;
    m.mask.height = int(std::ceil(y1)) + 2 - m.y;
    m.mask.cover.resize(std::size_t(m.mask.width) * std::size_t(m.mask.height));
    for (int y = 0; y < m.mask.height; ++y)
        for (int x = 0; x < m.mask.width; ++x)
            m.mask.cover[std::size_t(y) * std::size_t(m.mask.width) + std::size_t(x)] =
                std::uint8_t(255.0f * PolygonCover(m.x + x, m.y + y, poly) + 0.5f);
    return m;
}

// A struck bell: partials at `hertz` times 1, 2.76 and 5.4, dying away over
// `decay` seconds from `start`.
double Chime(double t, double start, double hertz, double decay) {
    if (t < start) return 0.0;
    // The strike swells over 4 ms, because starting at full strength would click. After `decay`
    // seconds the bell is down to about 37 percent; the three partials together can reach at most
    // 1.55.
    const double u = t - start, attack = std::min(1.0, u / 0.004);
    return attack * std::exp(-u / decay) *
           (std::sin(2.0 * kPi * hertz * u) + 0.4 * std::sin(2.0 * kPi * hertz * 2.76 * u) +
            0.15 * std::sin(2.0 * kPi * hertz * 5.4 * u));
}

// Clamped before the conversion, so a loud mix flattens at the limit instead of wrapping round to
// the other sign.
std::int16_t Sample(double v) { return std::int16_t(std::lround(std::clamp(v, -32767.0, 32767.0))); }

// ---- the legal notice ---------------------------------------------------------

struct LegalNotice {
    std::vector<TextLine> lines;
    Canvas card; // the whole card, drawn once
    // Must be set before Draw, which times the closing fade by it; DescribeDemoMovie does so
    // before Build. The other movie types share this rule.
    int pictures = 0;

    bool Build(std::string& error) {
        Font bold, plain;
        if (!bold.Open(kDejaVuSansBold, error) || !plain.Open(kSans, error)) return false;
        // Build appends to `lines`, so it is meant to run once for each object.
        lines.push_back(Centred(bold, u"BRONDELS", 44, 96, {236, 236, 236}, 2));
        lines.push_back(Centred(plain, u"DEMO DISC", 16, 152, {150, 166, 196}, 6));
        const std::u16string body[] = {
            u"\u00A9 2003 Brivel. Developed by Varnholt. All rights reserved.",
            u"This disc is for demonstration only. Copying, hiring, lending,",
            u"public performance and broadcast of it are prohibited.",
            u"",
            u"Voice commands need a headset microphone in a USB port.",
        };
        int y = 222;
        for (const std::u16string& text : body) {
            if (!text.empty()) lines.push_back(Centred(plain, text, 15, y, {206, 206, 206}));
            // The step is taken for the empty string too, which leaves a blank line's gap before
            // the last sentence.
            y += 26;
        }
        card.Fill({10, 12, 18});
        // The rule under the title, two lines high (the player shows one
        // line of each pair).
        for (int y = 196; y < 198; ++y)
            for (int x = 210; x < 430; ++x) card.Blend(x, y, {80, 92, 116}, 1.0f);
        for (const TextLine& t : lines) card.Stamp(t.mask, t.x, t.y, t.colour, 1.0f);
        return true;
    }
    std::vector<std::uint8_t> Draw(int f) const {
        // Works on a copy, since Scale darkens the canvas in place and `card` serves every
        // picture.
        Canvas c = card;
        c.Scale(Fade(f, pictures, 8, 8));
        return c.Bytes();
    }
};

// ---- the publisher's logo: a gold ring drawn round its initial ----------------

struct PublisherLogo {
    TextLine initial, name;
    Canvas background;
    int pictures = 0;

    bool Build(std::string& error) {
        Font serif, bold;
        if (!serif.Open(kSerifBold, error) || !bold.Open(kDejaVuSansBold, error)) return false;
        initial = Centred(serif, u"B", 80, 0, {226, 184, 92});
        // Placed once the mask's height is known, to centre it on y = 182, the centre of the rings
        // in Draw.
        initial.y = 182 - initial.mask.height / 2;
        name = Centred(bold, u"BRIVEL", 38, 284, {236, 230, 214}, 14);
        // A deep blue glow behind the emblem.
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                // The distance is taken in units of 320 across and 224 down, so the glow is an
                // ellipse: k is 1 at (320, 190) and 0 from that ellipse outwards.
                const float dx = float(x - 320) / 320.0f, dy = float(y - 190) / 224.0f;
                const float k = Clamp01(1.0f - std::sqrt(dx * dx + dy * dy));
                background.Blend(x, y, {4 + 18 * k, 4 + 22 * k, 10 + 40 * k}, 1.0f);
            }
        return true;
    }
    std::vector<std::uint8_t> Draw(int f) const {
        Canvas c = background;
        const float ff = float(f);
        const Rgb gold{226, 184, 92};
        // The ring closes at picture 28, and Sound strikes its chord at 28/30 of a second; change
        // the two together.
        const float sweep = float(2.0 * kPi) * Ramp(ff, 0, 28);
        const float inner = Ramp(ff, 20, 40);
        // This box must hold the outer ring, whose soft edge reaches 76.5 pixels from (320, 182):
        // x from 243.5 to 396.5 and y from 105.5 to 258.5.
        for (int y = 100; y < 264; ++y)
            for (int x = 238; x < 402; ++x) {
                c.Blend(x, y, gold, RingCover(float(x), float(y), 320, 182, 72, 4.0f, sweep));
                c.Blend(x, y, gold, inner * RingCover(float(x), float(y), 320, 182, 58, 1.2f, float(2.0 * kPi)));
            }
        c.Stamp(initial.mask, initial.x, initial.y, initial.colour, inner);
        const float word = Ramp(ff, 34, 52);
        // The name rises 12 lines into place while it fades in and is at rest by picture 52. The
        // glint starts at 54, so it can use name.y without the slide.
        const int slide = int(std::lround(12.0f * (1.0f - word)));
        c.Stamp(name.mask, name.x, name.y + slide, name.colour, word);
        // A glint runs across the name.
        const float glint = -60.0f + 420.0f * Clamp01((ff - 54.0f) / 20.0f);
        if (ff >= 54.0f && ff <= 74.0f)
            for (int y = 0; y < name.mask.height; ++y)
                for (int x = 0; x < name.mask.width; ++x) {
                    // The 0.4 per line slants the band, and it fades out 22 pixels to either side
                    // of its middle. Scaling by the mask's coverage below keeps the light on the
                    // letters and off the background.
                    const float d = float(x) - glint - 0.4f * float(y);
                    const float band = Clamp01(1.0f - std::fabs(d) / 22.0f);
                    const std::uint8_t a = name.mask.cover[std::size_t(y) * std::size_t(name.mask.width) + std::size_t(x)];
                    if (a && band > 0.0f) c.Add(name.x + x, name.y + y, {120, 110, 80}, band * float(a) / 255.0f);
                }
        c.Scale(Fade(f, pictures, 4, 12));
        return c.Bytes();
    }
    static std::int16_t Sound(int, int channel, std::size_t index) {
        // Time comes from the sample's index alone, so no state is kept between calls. At their
        // loudest the three chimes add up to 2.2 * 1.55 * 3000 = 10230, well inside 16 bits.
        const double t = double(index) / kRate;
        const double v = Chime(t, 28.0 / 30.0, 523.25, 0.9) + 0.7 * Chime(t, 28.0 / 30.0, 659.26, 0.8) +
                         0.5 * Chime(t, 28.0 / 30.0, 783.99, 0.7);
        return Sample(v * (channel == 0 ? 3000.0 : 2800.0));
    }
};

// ---- the developer's logo: three chevrons over its name -----------------------

struct DeveloperLogo {
    // The masks of the letters have the same height, as they come from one face at one size, so a
    // common y puts them on a common baseline.
    std::vector<TextLine> letters;
    TextLine tagline;
    PlacedMask chevrons[3];
    Canvas background;
    int pictures = 0;

    bool Build(std::string& error) {
        Font serif, plain;
        if (!serif.Open(kSerifBold, error) || !plain.Open(kSans, error)) return false;
        const std::u16string word = u"VARNHOLT";
        // The letters one by one, so each can come in on its own.
        std::vector<Mask> masks;
        int total = 0;
        for (char16_t ch : word) {
            masks.push_back(serif.Line(std::u16string(1, ch), 40));
            // Four pixels follow each letter, the last one included, and the placing loop below
            // must use the same step for the word to stay centred.
            total += masks.back().width + 4;
        }
        int x = (kWidth - total) / 2;
        for (Mask& m : masks) {
            const int w = m.width;
            letters.push_back({std::move(m), x, 264, {226, 240, 238}});
            x += w + 4;
        }
        tagline = Centred(plain, u"INTERACTIVE", 13, 322, {112, 170, 168}, 8);
        // The chevrons where they come to rest, each a V pointing down.
        for (int k = 0; k < 3; ++k) {
            const float top = 120.0f + 30.0f * float(k);
            // Each chevron is narrower and shallower than the one above: the half widths are 78,
            // 62 and 46, the depths 40, 34 and 28. The six corners run along the upper edge from
            // left to right, then back by way of the lower point.
            const float half = 78.0f - 16.0f * float(k), thick = 14.0f, depth = 40.0f - 6.0f * float(k);
            chevrons[k] = PolygonMask({{320 - half, top}, {320 - half + thick, top}, {320, top + depth}, {320 + half - thick, top},
                                       {320 + half, top}, {320, top + depth + thick * 1.2f}});
        }
        // Dark teal, darker towards the bottom.
        for (int y = 0; y < kHeight; ++y) {
            const float k = float(y) / float(kHeight);
            for (int x = 0; x < kWidth; ++x) background.Blend(x, y, {4 + 2 * k, 26 - 16 * k, 30 - 18 * k}, 1.0f);
        }
        return true;
    }
    std::vector<std::uint8_t> Draw(int f) const {
        Canvas c = background;
        const float ff = float(f);
        const Rgb shades[3] = {{132, 226, 214}, {86, 184, 178}, {52, 140, 140}};
        // Each drops into place as it comes in.
        for (int k = 0; k < 3; ++k) {
            // They overlap in time: pictures 4 to 14, 12 to 22 and 20 to 30. `in` is both the
            // opacity and the progress of the 18-line drop, so a chevron reaches its place just as
            // it becomes solid.
            const float in = Ramp(ff, 4.0f + 8.0f * float(k), 14.0f + 8.0f * float(k));
            const int drop = int(18.0f * (1.0f - in) + 0.5f);
            c.Stamp(chevrons[k].mask, chevrons[k].x, chevrons[k].y - drop, shades[k], in);
        }
        for (std::size_t i = 0; i < letters.size(); ++i) {
            // Letters start three pictures apart and take eight each; the eighth runs from 49 to
            // 57, as the tagline begins at 56. The closing fade starts at 77 of 90, so the card
            // stands complete for a while.
            const float a = Ramp(ff, 28.0f + 3.0f * float(i), 36.0f + 3.0f * float(i));
            c.Stamp(letters[i].mask, letters[i].x, letters[i].y, letters[i].colour, a);
        }
        c.Stamp(tagline.mask, tagline.x, tagline.y, tagline.colour, Ramp(ff, 56, 66));
        c.Scale(Fade(f, pictures, 4, 12));
        return c.Bytes();
    }
    static std::int16_t Sound(int, int channel, std::size_t index) {
        const double t = double(index) / kRate;
        // The strikes at 0.20, 0.45 and 0.72 seconds fall at about pictures 6, 13.5 and 21.6,
        // while the first, second and third chevron are coming in. Retiming one means retiming the
        // other.
        const double v = Chime(t, 0.20, 196.00, 0.5) + Chime(t, 0.45, 261.63, 0.5) + 0.8 * Chime(t, 0.72, 392.00, 0.9);
        return Sample(v * (channel == 0 ? 2600.0 : 3000.0));
    }
};

// ---- the attract movie ---------------------------------------------------------

struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
};

bool ReadPicture(const std::string& path, Picture& out) {
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&img, path.c_str())) return false;
    // The format must be set between the two read calls: PNG_IMAGE_SIZE works from it, and libpng
    // converts whatever the file holds to three bytes a pixel.
    img.format = PNG_FORMAT_RGB;
    out.rgb.resize(PNG_IMAGE_SIZE(img));
    if (!png_image_finish_read(&img, nullptr, out.rgb.data(), 0, nullptr)) return false;
    out.width = int(img.width);
    out.height = int(img.height);
    // DrawSlide mixes each sample with its right and lower neighbours, so a picture needs at least
    // two columns and two rows. On false, `out` may be partly filled and the caller must discard
    // it.
    return out.width > 1 && out.height > 1;
}

struct Attract {
    // A slide lasts kSlide pictures, and the next one fades in over the last kBlend of them. Four
    // slides of 30 fill the 120 pictures set in DemoMovieList; a change to either should keep that
    // in step.
    static constexpr int kSlide = 30, kBlend = 6;
    std::vector<Picture> slides;
    // Runs parallel to `slides`: Draw uses one index for both.
    std::vector<TextLine> captions;
    TextLine corner, title, subtitle;
    int pictures = 0;

    bool Build(const std::string& dir, std::string& error) {
        Font bold, plain;
        if (!bold.Open(kDejaVuSansBold, error) || !plain.Open(kSans, error)) return false;
        static const char16_t* const kCaptions[] = {
            u"Lead your squad into the building",
            u"Make suspects comply, then restrain them",
            u"Clear every room",
            u"Split-screen matches for up to four players",
        };
        const std::vector<std::string>& files = AttractPictureFiles();
        for (std::size_t i = 0; i < files.size(); ++i) {
            Picture p;
            const std::string path = dir + "/" + files[i];
            if (!ReadPicture(path, p)) {
                std::fprintf(stderr, "mkmovie: cannot read the picture %s: the attract movie shows its title card there\n",
                             path.c_str());
                // Back to width 0, the mark DrawSlide tests for. Without this a picture one pixel
                // wide would keep its width and be sampled at column -1. The slide is still added,
                // so that the later ones keep their times and captions.
                p = Picture{};
            }
            slides.push_back(std::move(p));
            TextLine t{bold.Line(kCaptions[i % 4], 18), 40, 394, {240, 240, 240}};
            captions.push_back(std::move(t));
        }
        // The title in the top right corner, clear of the pictures' HUD.
        corner = {bold.Line(u"BRONDELS", 18, 3), 0, 26, {236, 236, 236}};
        // The right edge sits 36 pixels from the screen's, so x has to wait for the mask's width.
        corner.x = kWidth - 36 - corner.mask.width;
        title = Centred(bold, u"BRONDELS", 56, 160, {246, 246, 246}, 4);
        subtitle = Centred(plain, u"DEMO", 18, 236, {190, 206, 232}, 10);
        return true;
    }
    // Slide s at picture f of it, zoomed in a little as it plays.
    void DrawSlide(Canvas& c, std::size_t s, float local, float alpha) const {
        const Picture& p = slides[s];
        if (p.width == 0) {
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < kWidth; ++x) c.Blend(x, y, {20, 24, 36}, alpha);
            return;
        }
        // `local` runs from 0 to 35 over a slide's whole showing, the six pictures of its fade-in
        // included, so the zoom grows from 1 to about 1.078.
        const float zoom = 1.0f + 0.08f * local / float(kSlide + kBlend);
        // Picture pixels for each screen pixel. The two directions are scaled apart, so the
        // picture fills the screen whatever its shape.
        const float sx = float(p.width) / float(kWidth) / zoom, sy = float(p.height) / float(kHeight) / zoom;
        // Where each column and row of the screen samples the picture.
        std::vector<int> u0(kWidth);
        std::vector<float> fu(kWidth);
        for (int x = 0; x < kWidth; ++x) {
            // Maps pixel centre to pixel centre about the middle, so the zoom grows from there. A
            // picture 1280 wide at zoom 1 has sx = 2, and column 0 samples 0.5, an even mix of its
            // columns 0 and 1. The columns are worked out once, as they are the same for each row.
            const float u = std::clamp((float(x) + 0.5f - kWidth / 2.0f) * sx + float(p.width) / 2.0f - 0.5f, 0.0f, float(p.width - 1));
            // Stopping at the last column but one leaves a right neighbour to read; at the far
            // edge the fraction becomes 1 and selects that neighbour outright. The rows below do
            // the same.
            u0[std::size_t(x)] = std::min(int(u), p.width - 2);
            fu[std::size_t(x)] = u - float(u0[std::size_t(x)]);
        }
        const std::size_t stride = std::size_t(p.width) * 3;
        for (int y = 0; y < kHeight; ++y) {
            const float v = std::clamp((float(y) + 0.5f - kHeight / 2.0f) * sy + float(p.height) / 2.0f - 0.5f, 0.0f, float(p.height - 1));
            const int v0 = std::min(int(v), p.height - 2);
            const float fv = v - float(v0);
            const std::uint8_t* row0 = &p.rgb[std::size_t(v0) * stride];
            const std::uint8_t* row1 = row0 + stride;
            for (int x = 0; x < kWidth; ++x) {
                const std::size_t i = std::size_t(u0[std::size_t(x)]) * 3;
                const float a = fu[std::size_t(x)];
                float o[3];
                for (std::size_t k = 0; k < 3; ++k)
                    o[k] = (float(row0[i + k]) * (1 - a) + float(row0[i + 3 + k]) * a) * (1 - fv) +
                           (float(row1[i + k]) * (1 - a) + float(row1[i + 3 + k]) * a) * fv;
                c.Blend(x, y, {o[0], o[1], o[2]}, alpha);
            }
        }
    }
    std::vector<std::uint8_t> Draw(int f) const {
        Canvas c;
        const std::size_t n = slides.size();
        // There must be at least one slide, or n - 1 wraps round. Past the end of the slides the
        // last one stays, and its `local` goes on counting.
        const std::size_t s = std::min(n - 1, std::size_t(f / kSlide));
        const float local = float(f - int(s) * kSlide);
        // Starts at kBlend because the slide has already played that many pictures while fading
        // in; from 0 its zoom would jump back. The first slide starts there too.
        DrawSlide(c, s, local + kBlend, 1.0f);
        // The next slide comes in over the last pictures of this one.
        if (s + 1 < n && local >= float(kSlide - kBlend))
            DrawSlide(c, s + 1, local - float(kSlide - kBlend), (local - float(kSlide - kBlend) + 1.0f) / float(kBlend + 1));
        // The caption on a dark band along the bottom.
        const float cap = std::min(Ramp(local, 1, 6), 1.0f - Ramp(local, float(kSlide - kBlend), float(kSlide)));
        for (int y = 384; y < 428; ++y)
            for (int x = 0; x < kWidth; ++x) c.Blend(x, y, {0, 0, 0}, 0.55f * cap);
        c.Stamp(captions[s].mask, captions[s].x, captions[s].y, captions[s].colour, cap);
        // The title: small in the corner, then over the last slide.
        const float end = Ramp(float(f), float(pictures - 22), float(pictures - 10));
        c.Stamp(corner.mask, corner.x, corner.y, corner.colour, 0.85f * (1.0f - end));
        if (end > 0.0f) {
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < kWidth; ++x) c.Blend(x, y, {6, 8, 14}, 0.6f * end);
            c.Stamp(title.mask, title.x, title.y, title.colour, end);
            c.Stamp(subtitle.mask, subtitle.x, subtitle.y, subtitle.colour, end);
        }
        c.Scale(Fade(f, pictures, 4, 4));
        return c.Bytes();
    }
    // A bass pulse twice a second under a quiet minor chord.
    static std::int16_t Sound(int, int channel, std::size_t index) {
        const double t = double(index) / kRate;
        // Time since the last beat. The 48 Hz tone makes 24 whole turns in half a second, so each
        // beat starts again from zero without a jump.
        const double beat = std::fmod(t, 0.5);
        const double kick = std::exp(-beat / 0.09) * std::sin(2.0 * kPi * 48.0 * beat);
        // Swells from silence to full and back every two seconds, starting from silence.
        const double swell = 0.5 + 0.5 * std::sin(2.0 * kPi * 0.5 * t - kPi / 2.0);
        const double chord = std::sin(2.0 * kPi * 220.0 * t) + 0.8 * std::sin(2.0 * kPi * 261.63 * t) +
                             0.6 * std::sin(2.0 * kPi * (channel == 0 ? 329.63 : 329.0) * t);
        return Sample(5200.0 * kick + 900.0 * swell * chord);
    }
};

// ---- a biography's card --------------------------------------------------------

struct Biography {
    TextLine heading, name;
    Canvas card;
    int pictures = 0;

    bool Build(const std::string& who, std::string& error) {
        Font bold, plain;
        if (!bold.Open(kDejaVuSansBold, error) || !plain.Open(kSans, error)) return false;
        heading = Centred(plain, u"SQUAD FILES", 14, 168, {140, 160, 196}, 6);
        std::u16string upper;
        // Raises a to z and passes other characters through unchanged.
        for (char ch : who) upper += char16_t(ch >= 'a' && ch <= 'z' ? ch - 'a' + 'A' : ch);
        name = Centred(bold, upper, 46, 196, {244, 244, 244}, 8);
        for (int y = 0; y < kHeight; ++y) {
            const float k = float(y) / float(kHeight);
            for (int x = 0; x < kWidth; ++x) card.Blend(x, y, {14 + 6 * k, 18 + 6 * k, 30 + 4 * k}, 1.0f);
        }
        card.Stamp(heading.mask, heading.x, heading.y, heading.colour, 1.0f);
        card.Stamp(name.mask, name.x, name.y, name.colour, 1.0f);
        return true;
    }
    std::vector<std::uint8_t> Draw(int f) const {
        Canvas c = card;
        // The gold rule grows from the middle to 300 pixels wide over 12 pictures. It is three
        // lines high, so at least one remains when every other line is taken.
        const int half = int(std::lround(150.0f * Ramp(float(f), 0, 12)));
        for (int y = 262; y < 265; ++y)
            for (int x = 320 - half; x < 320 + half; ++x) c.Blend(x, y, {196, 160, 80}, 1.0f);
        c.Scale(Fade(f, pictures, 5, 5));
        return c.Bytes();
    }
};

// Ignores its arguments; they are there to match the signature the movies' Sound functions have.
std::int16_t Silence(int, int, std::size_t) { return 0; }

} // namespace

const std::vector<DemoMovieEntry>& DemoMovieList() {
    // The logos last past picture 60, so skipping them with a button shows.
    static const std::vector<DemoMovieEntry> movies = {
        {"COPYRIGH.PSS", "copyrigh", DemoMovieKind::LegalNotice, 60},
        {"BRIVEL.PSS", "brivel", DemoMovieKind::PublisherLogo, 90},
        {"VARNHOLT.PSS", "varnholt", DemoMovieKind::DeveloperLogo, 90},
        {"ATTRACT.PSS", "attract", DemoMovieKind::Attract, 120},
        {"TOLVARD.PSS", "tolvard", DemoMovieKind::Biography, 30},
        {"RYK.PSS", "ryk", DemoMovieKind::Biography, 30},
        {"PELKINA.PSS", "pelkina", DemoMovieKind::Biography, 30},
    };
    return movies;
}

const DemoMovieEntry* FindDemoMovie(const std::string& name) {
    // Compares the short name exactly, case included, and not the name of the file on the disc.
    for (const DemoMovieEntry& s : DemoMovieList())
        if (name == s.name) return &s;
    return nullptr;
}

// Fixed when the tool is compiled, through a macro that must expand to a string.
const char* DefaultDemoPicturesDir() { return BRONDELS_DEMO_PICTURES_DIR; }

const std::vector<std::string>& AttractPictureFiles() {
    // The order here is the order of the slides, and Build pairs each with the caption at the same
    // position.
    static const std::vector<std::string> files = {"level-3-01.png", "level-1-04.png", "level-2-01.png", "level-40-01.png"};
    return files;
}

bool DescribeDemoMovie(const DemoMovieEntry& entry, const std::string& picturesDir, MovieDesc& desc, std::string& error) {
    // Cleared first, so nothing of an earlier movie is left. When a font fails, the size and
    // length are already filled in but no picture callback is, so `desc` is not to be used after
    // false.
    desc = MovieDesc{};
    desc.width = kWidth;
    desc.height = kHeight;
    desc.frames = entry.pictures;
    desc.tracks = 1;
    // The default for the legal notice and the biographies; the other kinds replace it below.
    desc.sound = Silence;
    switch (entry.kind) {
    case DemoMovieKind::LegalNotice: {
        auto m = std::make_shared<LegalNotice>();
        m->pictures = entry.pictures;
        if (!m->Build(error)) return false;
        // The callback holds a share of the built movie, which keeps its masks and canvases alive
        // after this function returns, for as long as the callback exists.
        desc.picture = [m](int f) { return m->Draw(f); };
        break;
    }
    case DemoMovieKind::PublisherLogo: {
        auto m = std::make_shared<PublisherLogo>();
        m->pictures = entry.pictures;
        if (!m->Build(error)) return false;
        desc.picture = [m](int f) { return m->Draw(f); };
        desc.sound = PublisherLogo::Sound;
        break;
    }
    case DemoMovieKind::DeveloperLogo: {
        auto m = std::make_shared<DeveloperLogo>();
        m->pictures = entry.pictures;
        if (!m->Build(error)) return false;
        desc.picture = [m](int f) { return m->Draw(f); };
        desc.sound = DeveloperLogo::Sound;
        break;
    }
    case DemoMovieKind::Attract: {
        auto m = std::make_shared<Attract>();
        m->pictures = entry.pictures;
        if (!m->Build(picturesDir, error)) return false;
        desc.picture = [m](int f) { return m->Draw(f); };
        desc.sound = Attract::Sound;
        break;
    }
    case DemoMovieKind::Biography: {
        auto m = std::make_shared<Biography>();
        m->pictures = entry.pictures;
        if (!m->Build(entry.name, error)) return false;
        desc.picture = [m](int f) { return m->Draw(f); };
        break;
    }
    }
    return true;
}

} // namespace tools
