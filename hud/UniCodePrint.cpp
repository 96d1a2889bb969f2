// The text manager's printer: layout, wrapping, fill-ins and glyph quads.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "FrontEnd/Quads.h"
#include "Vorn/PS2/QIBTriangles.h"
#include "Vorn/Render.h"
#include "Vorn/Vorn.h"
#include "Vorn/VornInternal.h"
#include "core/MainLoop.h"
#include "core/ResourceManager.h"
#include "hud/UniCode.h"
#include "platform/ee/kernel.h"
#include "platform/host/Frame.h"
#include "platform/host/GameWarnings.h"
#include "platform/host/Settings.h"

namespace {

// Stands in for characters the fonts have no entry for, so an unknown character still takes up
// room and shows on screen.
constexpr char16_t kBox = 127;

// The glyph a character is drawn with.
int GlyphCode(char16_t c, bool noButtons) {
    // The glyph tables hold 256 entries, so folding wider codes here keeps the result a valid
    // index for Advance and Print.
    if (c > 255) return kBox;
    if (noButtons && c < 32) return kBox;
    return c;
}

// A test's renderer goes first. The result is null when there is neither an override nor an
// engine; Print then lays the text out without drawing.
Vorn::ITriangleRenderer* Renderer() {
    if (UniCode::rendererOverride) return UniCode::rendererOverride;
    return theVorn ? theVorn->GetTriangleRenderer() : nullptr;
}

// The renderer is dereferenced at once, so callers check it for null first. Without a resource
// manager the handle is built with a null pool.
int FindMaterial(Vorn::ITriangleRenderer* tr, const char* shader) {
    RsrcManager::ResourceMgr* resources = RsrcManager::ResourceMgr::GetSingleton();
    RsrcManager::ResourcePool* pool = resources ? resources->GetDefaultResourcePool() : nullptr;
    return tr->FindMaterial(RsrcManager::ResourceHandle(shader, pool));
}

// Screen triangles the renderer's pool still takes, or a large number for
// any other renderer.
int FreeTriangles(Vorn::ITriangleRenderer* tr) {
    // The pool counts belong to the engine's own renderer and say nothing about an override, which
    // is therefore treated as having ample room.
    if (!theVorn || tr != theVorn->GetTriangleRenderer()) return 1 << 30;
    const Vorn::QIBTriInfo* info = Vorn::QIBTriRendGetInfo();
    if (!info) return 1 << 30;
    return info->capacity - info->worldCount - info->screenCount;
}

// Printable form of a text for the console: 7-bit characters, others '?'.
std::string Narrow(const char16_t* text) {
    // The cap of 2047 characters lets a full working text plus the id and position prefix fit in
    // the 2200-byte line that Announce builds.
    std::string out;
    for (; text && *text && out.size() < 2047; ++text) out += *text >= 32 && *text < 0x80 ? char(*text) : '?';
    return out;
}

} // namespace

// Before a font is chosen the index is -1, and font 0 is used. Print falls back the same way, so
// measured widths match the glyphs drawn.
float UniCode::Advance(char16_t c, float scale) const {
    const int f = font >= 0 && font < kNumFonts ? font : 0;
    return static_cast<float>(glyphs[f][GlyphCode(c, false)].advance) * scale;
}

void UniCode::Announce(TextId id, bool hasId, float x, float y, const char16_t* text) {
    const bool tty = hasId;
    // Texts printed by id are announced without the trace; raw texts need it.
    if (!tty && !platform::TraceOn("text")) return;
    char line[2200];
    const int ix = static_cast<int>(x), iy = static_cast<int>(y);
    if (hasId)
        std::snprintf(line, sizeof line, "text 0x%08x at (%d, %d): %s", id, ix, iy, Narrow(text).c_str());
    else
        std::snprintf(line, sizeof line, "text at (%d, %d): %s", ix, iy, Narrow(text).c_str());
    AnnounceLine(x, y, line);
}

// Prints a line about a place on the screen when it appears there or changes
// (it is not repeated while it stays the same from frame to frame).
void UniCode::AnnounceLine(float x, float y, const char* line) {
    const int ix = static_cast<int>(x), iy = static_cast<int>(y);
    const std::uint64_t now = platform::VBlankCount();
    auto [it, inserted] = shown.try_emplace({ix, iy}, line, now);
    // A gap of more than one vertical blank counts as a new appearance. A line last printed at
    // blank 100 stays silent at 101, but is announced again at 102 if 101 was missed.
    const bool appears = inserted || it->second.first != line || it->second.second + 1 < now;
    // Stored even when nothing is announced, since the next call measures its gap from this blank.
    it->second = {line, now};
    if (appears) scePrintf("%s\n", line);
}

const char16_t* UniCode::PrintedString(TextId id, float x, float y) {
    const char16_t* text = ReturnString(id);
    // With neither the trace nor the warning check on, a missing text returns null before any
    // message is formatted.
    if (text || (!platform::TraceOn("text") && !platform::GameWarningsArmed())) return text;
    char line[96];
    std::snprintf(line, sizeof line, "text 0x%08x at (%d, %d) is not on the disc", id, static_cast<int>(x),
                  static_cast<int>(y));
    // The text trace names it where it would have been printed; a run that
    // checks its warnings hears of it without the trace.
    if (platform::TraceOn("text")) AnnounceLine(x, y, line);
    else platform::NoteGameLine(line, platform::LineKind::MissingData);
    return nullptr;
}

const char16_t* UniCode::PrintedString(TextId id) {
    const char16_t* text = ReturnString(id);
    if (text || (!platform::TraceOn("text") && !platform::GameWarningsArmed())) return text;
    char line[64];
    std::snprintf(line, sizeof line, "text 0x%08x is not on the disc", id);
    // With no position there is no entry in the shown map, so the trace repeats this line at each
    // call.
    if (platform::TraceOn("text")) scePrintf("%s\n", line);
    else platform::NoteGameLine(line, platform::LineKind::MissingData);
    return nullptr;
}

unsigned int UniCode::Print(TextId id, float x, float y, unsigned int flags, float param) {
    const char16_t* text = PrintedString(id, x, y);
    if (!text) return 0;
    // The printer announces the expanded text under the id.
    announceId = id;
    // The flag hands the id to the 16-bit printer, which reads and clears it on entry so that a
    // later raw text is not announced under this id.
    announceWithId = true;
    const unsigned int added = Print(text, x, y, flags, param);
    announceWithId = false;
    return added;
}

unsigned int UniCode::Print(const char* text, float x, float y, unsigned int flags, float param) {
    if (!text) return 0;
    int n = 0;
    // Sign extension turns bytes from 0x80 up into codes above 255: 0xE9 becomes 0xFFE9 and is
    // drawn as the box glyph. Text beyond 2047 characters is dropped.
    for (; text[n] && n < kWorkChars - 1; ++n)
        wide[n] = static_cast<char16_t>(static_cast<short>(static_cast<signed char>(text[n])));
    wide[n] = 0;
    return Print(static_cast<const char16_t*>(wide), x, y, flags, param);
}

unsigned int UniCode::Print(const char16_t* text, float x, float y, unsigned int flags, float param) {
    const bool withId = announceWithId;
    announceWithId = false;
    if (!text) return 0;
    Vorn::ITriangleRenderer* tr = Renderer();
    const int f = font >= 0 && font < kNumFonts ? font : 0;
    char shader[sizeof FontNames + 8]; // sized for the whole table, so the compiler sees no truncation
    std::snprintf(shader, sizeof shader, "%s.shader", FontNames[f]);
    const int fontMaterial = tr ? FindMaterial(tr, shader) : -1;
    // -2 means not looked up yet, kept apart from the -1 that stands for no renderer. Texts
    // without button glyphs skip the lookup.
    int buttonMaterial = -2; // looked up when first needed

    float scale = 1.0f, left = kLeftBound, right = kRightBound, lineAdvance = 16.0f;
    int limit = 65535;
    // Codes below the threshold count as buttons. At 0 no code qualifies, and GlyphCode turns
    // codes 1-31 into boxes instead.
    char16_t threshold = 32;
    if (flags & PRINT_TALL_LINES) lineAdvance = 20.0f;
    if (flags & PRINT_MAX_8) limit = 8;
    if (flags & PRINT_MAX_10) limit = 10;
    if (flags & PRINT_NO_BUTTONS) threshold = 0;
    const bool noButtons = (flags & PRINT_NO_BUTTONS) != 0;

    // The working text: fill-ins expanded, cut at the limit.
    int n = 0, count = 0;
    bool cut = false;
    for (const char16_t* s = text; *s && n < kWorkChars - 1;) {
        const char16_t c = *s;
        if (c < threshold) {
            work[n++] = c;
            // One button code in the text widens the spacing of all its lines to 20, not just the
            // line it stands on.
            lineAdvance = 20.0f;
            ++s;
        } else if (c == u'#' && (s[1] == u'1' || s[1] == u'2')) {
            // The fill-in is copied as it is, so a "#1" inside it is not expanded again. Reading
            // s[1] is within bounds because s[0] is not the terminator.
            for (const char16_t* fill = fillIns[s[1] - u'1']; *fill && n < kWorkChars - 1; ++fill) work[n++] = *fill;
            s += 2;
        } else {
            work[n++] = c;
            ++s;
        }
        if (++count > limit) {
            cut = true;
            break;
        }
    }
    work[n] = 0;
    if (cut && limit >= 3) {
        // The dots count toward the limit. With a limit of 8, a plain text of 9 or more characters
        // keeps 5 and gains three dots, while one of exactly 8 is left whole.
        n = std::min(n, limit - 3);
        work[n++] = u'.';
        work[n++] = u'.';
        work[n++] = u'.';
        work[n] = 0;
    }
    Announce(announceId, withId, x, y, work);

    if (flags & PRINT_USE_MARGINS) {
        left = margins[0];
        right = margins[1];
    }
    if (flags & PRINT_WRAP_WIDTH) {
        // Here param is the screen x of the right bound, not a width. Wrap, scale and highlight
        // share this one argument, so combined flags all read the same number.
        right = param;
        if (!(flags & PRINT_CENTRE)) left = x;
    }
    if (flags & PRINT_SCALED) scale = param;
    if (flags & PRINT_SMALL) scale = 0.75f;
    // Measured on the expanded text as a single line, so that its end lands on the given x.
    if (flags & PRINT_ALIGN_RIGHT) x -= StringWidth(static_cast<const char16_t*>(work), scale);
    // Kept because x moves along with the glyphs, while each wrapped line has to be centred on the
    // same point.
    const float centre = x;
    if (flags & PRINT_CENTRE) x = CentreString(work, x, scale, left, right);
    unsigned int base = colours[0];
    // A non-zero param picks the pulsing glow colour, which carries no alpha of its own and so
    // borrows the main colour's. Zero picks the fixed highlight colour.
    if (flags & PRINT_HIGHLIGHT) base = param != 0.0f ? (glowColour & 0x00FFFFFFu) | (colours[0] & 0xFF000000u) : colours[1];
    if (flags & PRINT_ALT_COLOUR) base = colours[3];
    if (x < left) x = left;
    unsigned int colour = fadeEnabled ? Fade(base, y) : base;

    float total = 0.0f;
    int freeTriangles = tr ? FreeTriangles(tr) : 0;
    // A quad is two triangles, and a shadow adds a second quad.
    const int perGlyph = (flags & PRINT_SHADOW) ? 4 : 2;
    for (int i = 0; work[i]; ++i) {
        const char16_t c = static_cast<char16_t>(GlyphCode(work[i], noButtons));
        if (c == u' ') {
            float w = x + Advance(u' ', scale);
            // Looks ahead over the next word to decide at the space before it. With x at 500, a
            // space of 8 and a word of 90, the end is 598, past 592, so the line breaks. A word
            // wider than the line is not split and runs past the bound.
            for (int k = i + 1; work[k] && work[k] != u' '; ++k) w += Advance(static_cast<char16_t>(GlyphCode(work[k], noButtons)), scale);
            if (w > right) {
                x = (flags & PRINT_CENTRE) ? CentreString(work + i + 1, centre, scale, left, right) : left;
                if (x < left) x = left;
                y += lineAdvance * scale;
                total += lineAdvance * scale;
                if (fadeEnabled) colour = Fade(base, y);
                // The space that caused the break is neither drawn nor advanced over, so the new
                // line starts with the word.
                continue;
            }
        }
        const GlyphEntry& g = glyphs[f][c];
        const float advance = static_cast<float>(g.advance) * scale;
        // The top and bottom margins apply whatever the flags. Glyphs that are invisible, outside
        // them or without a renderer still advance x, so wrapping and the returned height stay the
        // same.
        if ((colour >> 24) != 0 && margins[2] < y && y < margins[3] && tr) {
            // Checked for the glyph and its shadow together, so a shadow is not left without its
            // glyph. Stopping here also leaves out the height of later line breaks.
            if (freeTriangles < perGlyph) {
                if (platform::TraceOn("text"))
                    scePrintf("text: the triangle pool is full; \"%s\" stops after %d characters\n",
                              Narrow(work).c_str(), i);
                break;
            }
            freeTriangles -= perGlyph;
            const bool button = c < threshold;
            int material = fontMaterial;
            if (button) {
                if (buttonMaterial == -2) buttonMaterial = FindMaterial(tr, "buttons_all.shader");
                material = buttonMaterial;
            }
            // The lift raises a button glyph by whole pixels, whatever the scale.
            const float gy = button ? y - static_cast<float>(g.lift) : y;
            const float w = advance, h = static_cast<float>(g.height) * scale;
            const float u = g.uLeft, v = 1.0f - g.vTop, uw = g.uRight - g.uLeft, vh = g.vTop - g.vBottom;
            // Drawn before the glyph so that the glyph covers it; the offset of 2 pixels does not
            // scale.
            if (flags & PRINT_SHADOW) DrawQuad(tr, material, x + 2.0f, gy + 2.0f, w, h, u, v, uw, vh, colours[2]);
            DrawQuad(tr, material, x, gy, w, h, u, v, uw, vh, colour);
        }
        // Fixed steps keep changing digits, such as a running clock, from shifting sideways. The
        // step is 12 before a colon or slash and 10 otherwise, regardless of scale.
        if (flags & PRINT_FIXED_DIGITS)
            x += (work[i + 1] == u':' || work[i + 1] == u'/') ? 12.0f : 10.0f;
        else
            x += advance;
    }
    return static_cast<unsigned int>(total);
}

float UniCode::StringWidth(TextId id, float scale) {
    // -1 tells an unknown id apart from an empty text, whose width is 0.
    const char16_t* text = ReturnString(id);
    return text ? StringWidth(text, scale) : -1.0f;
}

float UniCode::StringWidth(const char* text, float scale) {
    if (!text) return 0.0f;
    int n = 0;
    for (; text[n] && n < kWorkChars - 1; ++n)
        wide[n] = static_cast<char16_t>(static_cast<short>(static_cast<signed char>(text[n])));
    wide[n] = 0;
    return StringWidth(static_cast<const char16_t*>(wide), scale);
}

float UniCode::StringWidth(const char16_t* text, float scale) {
    float w = 0.0f;
    // Fill-in marks are measured as the literal characters, so Print passes its expanded text
    // here.
    for (; text && *text; ++text) w += Advance(*text, scale);
    return w;
}

float UniCode::CentreString(const char16_t* text, float x, float scale, float left, float right) {
    const float w = StringWidth(text, scale);
    const float start = x - w / 2.0f;
    // When the centred text fits on the right, it is placed as one line, held at the left bound if
    // it would start before it.
    if (!(x + w / 2.0f > right)) return std::max(start, left);
    float p = left;
    for (int i = 0; text && text[i]; ++i) {
        if (text[i] == u' ') {
            float next = p + Advance(u' ', scale);
            for (int k = i + 1; text[k] && text[k] != u' '; ++k) next += Advance(text[k], scale);
            // The words before this space form the first line, and that part alone is centred.
            // With x 320, left 48 and p at 448, the line is 400 wide and starts at 120.
            if (next > right) return x - (p - left) / 2.0f;
        }
        p += Advance(text[i], scale);
    }
    // No place to break: the text starts at the left bound.
    return left;
}

unsigned int UniCode::Fade(unsigned int colour, float y) const {
    float a = static_cast<float>(colour >> 24);
    // Inside the band the colour is unchanged; outside, alpha falls linearly to zero over
    // fadeLength. With fadeTop 100 and length 20, y 90 gives half, so 255 becomes 127.
    if (y < fadeTop || y > fadeBottom) {
        if (!(fadeLength > 0.0f)) {
            a = 0.0f; // no band to fade across
        } else if (y < fadeTop) {
            a *= std::max(0.0f, y - (fadeTop - fadeLength)) / fadeLength;
        } else {
            a *= std::max(0.0f, fadeBottom + fadeLength - y) / fadeLength;
        }
    }
    const unsigned int alpha = static_cast<unsigned int>(std::clamp(a, 0.0f, 255.0f));
    return (colour & 0x00FFFFFFu) | (alpha << 24);
}

void UniCode::UpdateGlowColour(float dt) {
    constexpr float kTwoPi = 6.28318530718f;
    // Maps the sine to 0..1, so one turn of the phase swings red over 208-244, green over 47-164
    // and blue over 36-72. Phase 0 starts midway.
    const float s = 0.5f + 0.5f * std::sin(kTwoPi * glowPhase);
    const unsigned int blue = static_cast<unsigned int>(36.0f + 36.0f * s);
    const unsigned int green = static_cast<unsigned int>(47.0f + 117.0f * s);
    const unsigned int red = static_cast<unsigned int>(208.0f + 36.0f * s);
    glowColour = red << 16 | green << 8 | blue;
    // A NaN or infinite step would stay in the phase for good, so it is skipped.
    if (std::isfinite(dt)) glowPhase += dt;
    // Kept within one turn so a long session keeps its precision.
    glowPhase = std::fmod(glowPhase, 1.0f);
    // fmod keeps the sign, so after a negative step a phase of -0.25 becomes 0.75.
    if (glowPhase < 0.0f) glowPhase += 1.0f;
}
