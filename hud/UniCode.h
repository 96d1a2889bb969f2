// The text manager: localised texts of the game and of the current level,
// the three dialogue fonts (with controller-button glyphs) and the printer
// that lays texts out on the 640 x 480 screen. Texts are 16-bit characters;
// codes above 255 print as character 127, codes 1-31 are button glyphs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>

namespace Vorn {
class IFileManager;
class ITriangleRenderer;
} // namespace Vorn

using TextId = unsigned int;

enum PrintFlags : unsigned int {
    PRINT_ALIGN_RIGHT = 0x1,
    PRINT_CENTRE = 0x2,
    PRINT_HIGHLIGHT = 0x4,
    PRINT_SCALED = 0x8,
    PRINT_SHADOW = 0x10,
    PRINT_USE_MARGINS = 0x20,
    PRINT_WRAP_WIDTH = 0x40,
    PRINT_FIXED_DIGITS = 0x80,
    PRINT_SMALL = 0x100,
    PRINT_ALT_COLOUR = 0x200,
    PRINT_TALL_LINES = 0x400,
    PRINT_MAX_8 = 0x800,
    PRINT_MAX_10 = 0x1000,
    PRINT_NO_BUTTONS = 0x2000,
};

// One glyph of a font file (28 bytes on file). v is measured upward from
// the texture's bottom edge; a glyph is drawn from (uLeft, 1 - vTop) over
// (uRight - uLeft, vTop - vBottom).
struct GlyphEntry {
    std::int32_t advance = 0;
    std::int32_t height = 0;
    float uLeft = 0, vTop = 0, uRight = 0, vBottom = 0;
    std::int32_t lift = 0;
};
constexpr std::size_t kGlyphEntryBytes = 28;
constexpr int kGlyphCount = 256;

// The lift of button glyph n (index n).
extern const unsigned char ButtonYAdjust[32];

// Readers of the text and font files, apart from the manager so that they
// can be checked on any bytes.
namespace UniCodeFiles {

// A text file's header: payload bytes T and string count N.
struct TextHeader {
    std::uint32_t payload = 0;
    std::uint32_t strings = 0;
};
// False when the bytes are shorter than the header.
bool ReadTextHeader(const std::uint8_t* data, std::size_t size, TextHeader& out);

// Where a load puts its records: the pointer table (32-bit offsets from the
// buffer's start), string payloads upward after the table, file names
// downward from the buffer's end (so every text stays 2-byte aligned).
struct TextBuffer {
    std::uint8_t* base = nullptr;
    std::size_t size = 0;
    std::size_t tableEntries = 0; // the table's capacity
    std::size_t tableUsed = 0;
    std::size_t up = 0;   // next string payload
    std::size_t down = 0; // end of the free space for names
    void Start(std::uint8_t* buffer, std::size_t bytes, std::size_t entries);
};

// Reads one text file's records into the buffer and the maps (a later
// record of an id replaces the earlier). Bad records are refused with a
// message naming the file; a length past the file or the header's payload,
// or a count above what remains, stops the file. Returns the string
// records entered.
int LoadTextTable(const std::uint8_t* data, std::size_t size, const char* file, TextBuffer& buffer,
                  std::map<TextId, const char16_t*>& strings, std::map<TextId, const char*>& sounds);

// Reads a font file into 256 entries: a missing or short table keeps what
// was read and zeroes the rest; a table size larger than the file holds is
// refused. False (with a message) when the table was not whole.
bool ReadGlyphTable(const std::uint8_t* data, std::size_t size, const char* file, GlyphEntry (&out)[kGlyphCount]);

} // namespace UniCodeFiles

class UniCode {
public:
    static constexpr int kNumLanguages = 5;
    static constexpr int kNumFonts = 3;
    static constexpr int kWorkChars = 2048;
    static constexpr int kFillChars = 64;
    // Line advance and bounds of a print without flags.
    static constexpr float kLeftBound = 48.0f, kRightBound = 592.0f;

    static const char LanguageDirectories[kNumLanguages][40];
    static const char FontNames[kNumFonts][32];

    // Loads the fonts and language 0 and writes the button glyphs.
    UniCode();
    ~UniCode();
    UniCode(const UniCode&) = delete;
    UniCode& operator=(const UniCode&) = delete;

    void LoadFontInfo();
    // The language's global texts; reload false on the first call.
    void LoadinText(unsigned char language, bool reload);
    // CleanUp, then the level's texts and the generic dialogues.
    void LoadinLevelSpecificText(unsigned char language, const char* levelName, bool unused);
    // Drops the level's texts.
    void CleanUp();

    void SetFont(unsigned char font);
    const char16_t* ReturnString(TextId id) const;
    const char* ReturnSound(TextId id) const;
    // The text a screen prints by id at (x, y): the loaded tables' text, or
    // null when they lack it, which is said as "text 0x... at (x, y) is not
    // on the disc" (by the text trace, or to the check of the game's
    // warnings). The form without a place is for texts built into a message
    // before they are drawn ("text 0x... is not on the disc").
    const char16_t* PrintedString(TextId id, float x, float y);
    const char16_t* PrintedString(TextId id);

    // The printers: an id (0 and nothing drawn when unknown), 8-bit text
    // (widened with sign extension) and 16-bit text. They return the
    // vertical distance that line breaks added.
    unsigned int Print(TextId id, float x, float y, unsigned int flags, float param);
    unsigned int Print(const char* text, float x, float y, unsigned int flags, float param);
    unsigned int Print(const char16_t* text, float x, float y, unsigned int flags, float param);

    void SetColours(unsigned int main, unsigned int highlight, unsigned int shadow, unsigned int alternative);
    void SetColours(unsigned int main, unsigned int highlight, unsigned int shadow);
    void SetColours(unsigned int main);
    void SetMargin(float left, float right, float top, float bottom);
    void UpdateGlowColour(float dt);

    float StringWidth(TextId id, float scale);
    float StringWidth(const char* text, float scale);
    float StringWidth(const char16_t* text, float scale);
    float CentreString(const char16_t* text, float x, float scale, float left, float right);
    unsigned int Fade(unsigned int colour, float y) const;

    void FillinString(unsigned char slot, const char16_t* text);
    static void Char2UniCode(char16_t* out, const char* in);
    static void ReturnAbbrev(char16_t* out, const char* name, short limit);
    static void CreateTimeString(float seconds, char* out, bool showZero);
    static void CreateHourlyTimeString(float seconds, char* out, bool showZero, bool twelveHour);
    static void CreateDateString(unsigned int date, char* out);

    int GetFont() const { return font; }
    const GlyphEntry& Glyph(int font, int code) const { return glyphs[font][code & 0xFF]; }
    std::size_t GlobalBufferSize() const { return globalSize; }
    std::size_t LevelBufferSize() const { return levelSize; }
    std::size_t NumGlobalStrings() const { return globalStrings.size(); }
    std::size_t NumLevelStrings() const { return levelStrings.size(); }

    // The triangle renderer a print draws through (tests give their own;
    // null: the renderer's).
    static Vorn::ITriangleRenderer* rendererOverride;
    // The file manager the tables and fonts load through (tests give their
    // own; null: the renderer's).
    static Vorn::IFileManager* filesOverride;

    // Public: the briefing screen sets the fade band, the upgrade screen
    // reads the glow colour.
    unsigned int colours[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFF000000u, 0xFFFFFFFFu};
    unsigned int glowColour = 0;
    float glowPhase = 0.0f;
    bool fadeEnabled = false;
    float fadeTop = 0.0f, fadeBottom = 480.0f, fadeLength = 0.0f;
    float margins[4] = {0.0f, 640.0f, 0.0f, 480.0f};
    char16_t fillIns[2][kFillChars] = {};

private:
    float Advance(char16_t c, float scale) const;
    void Announce(TextId id, bool hasId, float x, float y, const char16_t* text);
    void AnnounceLine(float x, float y, const char* line);

    std::uint8_t* globalBuffer = nullptr;
    std::uint8_t* levelBuffer = nullptr;
    std::size_t globalSize = 0, levelSize = 0;
    std::map<TextId, const char16_t*> globalStrings;
    std::map<TextId, const char*> globalSounds;
    std::map<TextId, const char16_t*> levelStrings;
    std::map<TextId, const char*> levelSounds;
    GlyphEntry glyphs[kNumFonts][kGlyphCount];
    signed char font = -1;
    // The id the printer announces its text under (set by the id form).
    TextId announceId = 0;
    bool announceWithId = false;
    char16_t work[kWorkChars];
    char16_t wide[kWorkChars];
    // Per screen position: the line last printed there and the vertical
    // blank it was printed at (the console line appears once per change).
    std::map<std::pair<int, int>, std::pair<std::string, std::uint64_t>> shown;
};

extern UniCode* pUniCode;
