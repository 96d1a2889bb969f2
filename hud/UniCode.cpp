// The text manager: the text tables and the fonts.
#include "hud/UniCode.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "Vorn/FileManager.h"
#include "Vorn/Vorn.h"
#include "core/MainLoop.h"
#include "platform/ee/kernel.h"
#include "platform/host/Settings.h"
#include "platform/host/GameWarnings.h"

UniCode* pUniCode = nullptr;
// When set, filesOverride is used by Files() in place of the engine's file manager.
Vorn::ITriangleRenderer* UniCode::rendererOverride = nullptr;
Vorn::IFileManager* UniCode::filesOverride = nullptr;

// Entry n becomes the lift of glyph n in every font; entries past the listed ones are 0.
const unsigned char ButtonYAdjust[32] = {0, 6, 8, 8, 8, 8, 8, 8, 8, 8, 8};

// Each name ends in a backslash so that a file name can be appended directly, as in
// ENGLISH\Global.txt. The order is the language number that the loaders take.
const char UniCode::LanguageDirectories[kNumLanguages][40] = {"ENGLISH\\", "GERMAN\\", "FRENCH\\", "ITALIAN\\",
                                                               "SPANISH\\"};
const char UniCode::FontNames[kNumFonts][32] = {"ArialBold11", "ArialBold18outlined", "ArialBold11outlined"};

namespace {

constexpr const char* kGlobalArchive = "GlobalLanguage.LST";
constexpr const char* kFontArchive = "DialogueFonts.LST";
// An entry larger than this is not a text table or a font.
constexpr unsigned kMaxEntryBytes = 16u << 20;

// Assembles the value byte by byte, so the data needs no alignment and the host's byte order does
// not matter. The bytes 1, 2, 0, 0 give 513.
std::uint32_t Le32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

float LeFloat(const std::uint8_t* p) {
    const std::uint32_t bits = Le32(p);
    float f;
    // Copies the bits, since reading them through a float pointer would break the aliasing rules.
    std::memcpy(&f, &bits, 4);
    return f;
}

// Null when there is neither an override nor an engine, so callers check before use.
Vorn::IFileManager* Files() {
    if (UniCode::filesOverride) return UniCode::filesOverride;
    return theVorn ? theVorn->GetFileManager() : nullptr;
}

// Reads an entry of the open archive whole; false when it is missing.
bool ReadEntry(Vorn::IFileManager* files, const char* name, std::vector<std::uint8_t>& out) {
    out.clear();
    Vorn::IFile* file = files->OpenFile(name, static_cast<Vorn::ResourceType>(4));
    if (!file) {
        platform::ReportToUser(platform::LineKind::MissingData, "text: \"%s\" is missing from its archive\n", name);
        return false;
    }
    const unsigned size = file->GetSize();
    // The size is checked before the vector grows, which also keeps it within the int that Read
    // takes.
    bool ok = size <= kMaxEntryBytes;
    if (ok) {
        out.resize(size);
        // An empty entry succeeds without a Read; it is left to the parsers to refuse it.
        ok = size == 0 || file->Read(out.data(), static_cast<int>(size));
    }
    delete file;
    if (!ok) {
        platform::ReportToUser(platform::LineKind::RefusedData, "text: \"%s\" cannot be read\n", name);
        out.clear();
    }
    return ok;
}

bool TextTrace() {
    return platform::TraceOn("text");
}

} // namespace

// ---- the file readers --------------------------------------------------------------

namespace UniCodeFiles {

// The header is 12 bytes: the first four are not interpreted, then come the payload size and the
// string count. On failure the output is left untouched.
bool ReadTextHeader(const std::uint8_t* data, std::size_t size, TextHeader& out) {
    if (!data || size < 12) return false;
    out.payload = Le32(data + 4);
    out.strings = Le32(data + 8);
    return true;
}

// Lays out one block in three parts: a table of 4-byte offsets at the front, strings growing up
// behind it and sound names growing down from the end. With 1000 bytes and 20 entries, up starts
// at 80 and down at 1000; the block is full when they meet.
void TextBuffer::Start(std::uint8_t* buffer, std::size_t bytes, std::size_t entries) {
    base = buffer;
    size = bytes;
    tableEntries = entries;
    tableUsed = 0;
    up = std::min(bytes, entries * 4);
    down = bytes;
}

// Copies one file's strings and sound names into the buffer and points the maps at the copies, so
// the maps are valid only as long as the buffer. Returns the number of strings entered, without
// the sounds. A damaged file keeps what was entered before the damage. A second call with the same
// buffer appends to it, and an id seen again then points to the newer text.
int LoadTextTable(const std::uint8_t* data, std::size_t size, const char* file, TextBuffer& buffer,
                  std::map<TextId, const char16_t*>& strings, std::map<TextId, const char*>& sounds) {
    TextHeader header;
    if (!ReadTextHeader(data, size, header)) {
        platform::ReportToUser(platform::LineKind::RefusedData, "text: \"%s\" is shorter than its header\n", file);
        return 0;
    }
    std::size_t at = 12;
    std::uint64_t payloadLeft = header.payload;
    // Every advance of the position is checked against this first, so the subtraction cannot wrap
    // below zero.
    auto left = [&] { return size - at; };
    // Each string record takes at least its 8-byte head.
    if (header.strings > left() / 8) {
        platform::ReportToUser(platform::LineKind::RefusedData, "text: \"%s\" counts %u strings, more than it holds\n",
                               file, header.strings);
        return 0;
    }
    int entered = 0;
    for (std::uint32_t i = 0; i < header.strings; ++i) {
        if (left() < 8) {
            platform::ReportToUser(platform::LineKind::RefusedData, "text: \"%s\" ends inside string record %u\n", file,
                                   i);
            return entered;
        }
        const std::uint32_t length = Le32(data + at);
        const TextId id = Le32(data + at + 4);
        at += 8;
        // The length must fit both the file and what remains of the header's payload. The payload
        // covers text and sound bytes only; the 8-byte record heads are not taken from it.
        if (length > left() || length > payloadLeft) {
            platform::ReportToUser(platform::LineKind::RefusedData,
                                   "text: \"%s\" string 0x%08x of %u bytes runs past the %s\n", file, id, length,
                                   length > left() ? "file" : "header's payload");
            return entered;
        }
        const std::uint8_t* text = data + at;
        // Moves past the text before validating it, so a refused string can be skipped and the
        // next record still starts in the right place.
        at += length;
        payloadLeft -= length;
        // The text is 16-bit, so it needs an even length and a two-byte zero at its end. The
        // length test comes first, which keeps the reads before the end within the record.
        if (length < 2 || (length & 1) || text[length - 2] != 0 || text[length - 1] != 0) {
            platform::ReportToUser(platform::LineKind::RefusedData, "text: \"%s\" string 0x%08x refused: %s\n", file,
                                   id, (length & 1) ? "odd length" : "no terminator");
            continue;
        }
        // Both limits matter: a free slot in the offset table and enough room between the two
        // growing ends. Since up never passes down, the difference cannot wrap.
        if (buffer.tableUsed >= buffer.tableEntries || length > buffer.down - buffer.up) {
            platform::ReportToUser(platform::LineKind::RefusedData,
                                   "text: \"%s\" string 0x%08x does not fit the text buffer\n", file, id);
            return entered;
        }
        std::uint8_t* place = buffer.base + buffer.up;
        std::memcpy(place, text, length);
        const std::uint32_t offset = static_cast<std::uint32_t>(buffer.up);
        // Records where the string starts, counted from the start of the buffer. The strings begin
        // at a multiple of 4 and have even lengths, so each one stays aligned for the cast to
        // char16_t.
        std::memcpy(buffer.base + buffer.tableUsed * 4, &offset, 4);
        ++buffer.tableUsed;
        buffer.up += length;
        // A repeated id replaces the earlier pointer; the earlier text stays in the buffer unused,
        // and both are counted.
        strings[id] = reinterpret_cast<const char16_t*>(place);
        ++entered;
    }
    // The sound section is optional: a file that ends exactly after its strings is complete, while
    // one to three stray bytes are reported.
    if (left() < 4) {
        if (left() != 0)
            platform::ReportToUser(platform::LineKind::RefusedData, "text: \"%s\" ends inside its sound count\n", file);
        return entered;
    }
    const std::uint32_t names = Le32(data + at);
    at += 4;
    if (names > left() / 8) {
        platform::ReportToUser(platform::LineKind::RefusedData,
                               "text: \"%s\" counts %u sound names, more than it holds\n", file, names);
        return entered;
    }
    for (std::uint32_t i = 0; i < names; ++i) {
        if (left() < 8) {
            platform::ReportToUser(platform::LineKind::RefusedData, "text: \"%s\" ends inside sound record %u\n", file,
                                   i);
            return entered;
        }
        // Here the id comes before the length, the reverse of a string record.
        const TextId id = Le32(data + at);
        const std::uint32_t length = Le32(data + at + 4);
        at += 8;
        if (length > left() || length > payloadLeft) {
            platform::ReportToUser(platform::LineKind::RefusedData,
                                   "text: \"%s\" sound 0x%08x of %u bytes runs past the %s\n", file, id, length,
                                   length > left() ? "file" : "header's payload");
            return entered;
        }
        const std::uint8_t* name = data + at;
        at += length;
        payloadLeft -= length;
        // Sound names are 8-bit, so a single zero byte ends them and any length from 1 up is
        // accepted.
        if (length < 1 || name[length - 1] != 0) {
            platform::ReportToUser(platform::LineKind::RefusedData,
                                   "text: \"%s\" sound 0x%08x refused: no terminator\n", file, id);
            continue;
        }
        if (length > buffer.down - buffer.up) {
            platform::ReportToUser(platform::LineKind::RefusedData,
                                   "text: \"%s\" sound 0x%08x does not fit the text buffer\n", file, id);
            return entered;
        }
        // Takes the space from the top end; single bytes need no alignment, so odd lengths do no
        // harm here.
        buffer.down -= length;
        std::memcpy(buffer.base + buffer.down, name, length);
        sounds[id] = reinterpret_cast<const char*>(buffer.base + buffer.down);
    }
    return entered;
}

// Empties all glyphs first, so every failure leaves blank entries and not those of an earlier
// load. A short table returns false but keeps the glyphs it did hold.
bool ReadGlyphTable(const std::uint8_t* data, std::size_t size, const char* file, GlyphEntry (&out)[kGlyphCount]) {
    for (GlyphEntry& g : out) g = GlyphEntry{};
    if (!data || size < 4) {
        platform::ReportToUser(platform::LineKind::RefusedData, "text: font \"%s\" has no glyph table\n", file);
        return false;
    }
    std::uint32_t bytes = Le32(data);
    if (bytes > size - 4) {
        platform::ReportToUser(platform::LineKind::RefusedData,
                               "text: font \"%s\" names a glyph table of %u bytes but holds %zu\n", file, bytes,
                               size - 4);
        return false;
    }
    // The table starts with its size in bytes. A partial entry at its end is dropped by the
    // division, and entries beyond the glyph count are ignored.
    const std::size_t count = std::min<std::size_t>(bytes / kGlyphEntryBytes, kGlyphCount);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* p = data + 4 + i * kGlyphEntryBytes;
        GlyphEntry& g = out[i];
        // An entry is seven 4-byte fields: advance and height as integers, four texture
        // coordinates as floats, then the lift as an integer.
        g.advance = static_cast<std::int32_t>(Le32(p));
        g.height = static_cast<std::int32_t>(Le32(p + 4));
        g.uLeft = LeFloat(p + 8);
        g.vTop = LeFloat(p + 12);
        g.uRight = LeFloat(p + 16);
        g.vBottom = LeFloat(p + 20);
        g.lift = static_cast<std::int32_t>(Le32(p + 24));
    }
    if (count < static_cast<std::size_t>(kGlyphCount)) {
        platform::ReportToUser(platform::LineKind::RefusedData,
                               "text: font \"%s\" holds %zu of its %d glyphs; the rest are empty\n", file, count,
                               kGlyphCount);
        return false;
    }
    return true;
}

} // namespace UniCodeFiles

// ---- the manager ---------------------------------------------------------------------

UniCode::UniCode() {
    font = -1;
    // Has to run before the glyph loop below, as it blanks every table and would wipe the entries
    // set there. Calling it again later would do the same.
    LoadFontInfo();
    SetFont(0);
    LoadinText(0, false);
    for (auto& table : glyphs)
        for (int n = 1; n < 32; ++n) {
            // Overwrites glyphs 1-31 in every font with 32 by 32 cells that span the full texture
            // width, each one sixteenth of its height. Glyph 3 runs from v 0.875 down to 0.8125.
            GlyphEntry& g = table[n];
            g.advance = 32;
            g.height = 32;
            g.uLeft = 0.0f;
            g.uRight = 1.0f;
            g.vTop = 1.0f - static_cast<float>(n - 1) * 0.0625f;
            g.vBottom = 1.0f - static_cast<float>(n) * 0.0625f;
            g.lift = ButtonYAdjust[n];
        }
    for (auto& slot : fillIns) slot[0] = 0;
    for (char16_t& c : work) c = 0;
    for (char16_t& c : wide) c = 0;
}

// CleanUp frees only the level texts, so the global buffer is deleted here.
UniCode::~UniCode() {
    CleanUp();
    delete[] globalBuffer;
}

void UniCode::LoadFontInfo() {
    for (auto& table : glyphs)
        for (GlyphEntry& g : table) g = GlyphEntry{};
    Vorn::IFileManager* files = Files();
    if (!files) return;
    const bool opened = files->OpenWAD(kFontArchive, Vorn::kResourceFile, Vorn::kOpenWadNoPackage) != nullptr;
    std::vector<std::uint8_t> bytes;
    for (int f = 0; f < kNumFonts; ++f) {
        char name[sizeof FontNames + 24]; // sized for the whole table, so the compiler sees no truncation
        std::snprintf(name, sizeof name, "FRONTENDGUI\\%s.BIN", FontNames[f]);
        // A missing font gives an empty buffer, which ReadGlyphTable reports and turns into blank
        // glyphs, so one lost font does not stop the others from loading.
        if (!opened || !ReadEntry(files, name, bytes)) bytes.clear();
        UniCodeFiles::ReadGlyphTable(bytes.data(), bytes.size(), name, glyphs[f]);
        if (TextTrace()) scePrintf("text: font %d \"%s\" (%zu bytes)\n", f, name, bytes.size());
    }
    files->CloseWAD();
}

// Loads the global texts of one language, with language 0 standing in for a number out of range.
// Strings returned earlier from the global table must not be used afterwards, as their buffer is
// overwritten or replaced.
void UniCode::LoadinText(unsigned char language, bool reload) {
    if (language >= kNumLanguages) language = 0;
    Vorn::IFileManager* files = Files();
    // The maps point into the buffer about to be overwritten.
    globalStrings.clear();
    globalSounds.clear();
    if (!files) return;
    if (!files->OpenWAD(kGlobalArchive, Vorn::kResourceFile, Vorn::kOpenWadNoPackage)) {
        platform::ReportToUser(platform::LineKind::MissingData, "text: no archive \"%s\"\n", kGlobalArchive);
        files->CloseWAD();
        return;
    }
    std::vector<std::uint8_t> bytes;
    char name[sizeof LanguageDirectories + 32]; // sized for the whole table, so the compiler sees no truncation
    // A reload reuses the existing buffer and skips the scan of all languages, unless there is no
    // buffer yet.
    if (!reload || !globalBuffer) {
        // Sized once for the largest language, so a change never reallocates.
        std::size_t largest = 0;
        for (int l = 0; l < kNumLanguages; ++l) {
            std::snprintf(name, sizeof name, "%sGlobal.txt", LanguageDirectories[l]);
            UniCodeFiles::TextHeader h;
            // A language needs its payload plus 4 bytes per string for the offset table: a payload
            // of 1000 with 50 strings takes 1200. A language whose file is missing is passed over.
            if (ReadEntry(files, name, bytes) && UniCodeFiles::ReadTextHeader(bytes.data(), bytes.size(), h))
                largest = std::max<std::size_t>(largest, std::size_t(h.payload) + 4 * std::size_t(h.strings));
        }
        // A header may claim more than any file holds.
        largest = std::min<std::size_t>(largest, kMaxEntryBytes);
        delete[] globalBuffer;
        // At least one byte is allocated, so a null pointer means only that the allocation failed;
        // the texts then stay empty.
        globalBuffer = new (std::nothrow) std::uint8_t[largest ? largest : 1];
        globalSize = globalBuffer ? largest : 0;
    }
    std::snprintf(name, sizeof name, "%sGlobal.txt", LanguageDirectories[language]);
    int count = 0;
    if (globalBuffer && ReadEntry(files, name, bytes)) {
        UniCodeFiles::TextHeader h;
        UniCodeFiles::TextBuffer buffer;
        const std::size_t entries = UniCodeFiles::ReadTextHeader(bytes.data(), bytes.size(), h) ? h.strings : 0;
        // The entry count is capped so that the offset table cannot be larger than the buffer.
        buffer.Start(globalBuffer, globalSize, std::min<std::size_t>(entries, globalSize / 4));
        count = UniCodeFiles::LoadTextTable(bytes.data(), bytes.size(), name, buffer, globalStrings, globalSounds);
    }
    files->CloseWAD();
    if (TextTrace())
        scePrintf("text: %s \"%s\": %d strings, %zu sounds, buffer %zu bytes\n", reload ? "reloaded" : "loaded", name,
                  count, globalSounds.size(), globalSize);
}

// Loads a level's own texts and the generic dialogues from the level's archive into one buffer.
// Both files have to be readable, or the level gets no texts at all.
void UniCode::LoadinLevelSpecificText(unsigned char language, const char* levelName, bool) {
    // Comes before every check, so a failed load leaves no texts of the previous level behind.
    CleanUp();
    if (!levelName) return;
    if (language >= kNumLanguages) language = 0;
    Vorn::IFileManager* files = Files();
    if (!files) return;
    char archive[96];
    std::snprintf(archive, sizeof archive, "%sLanguage.lst", levelName);
    if (!files->OpenWAD(archive, Vorn::kResourceFile, Vorn::kOpenWadNoPackage)) {
        platform::ReportToUser(platform::LineKind::MissingData, "text: no archive \"%s\"; the level has no texts\n",
                               archive);
        files->CloseWAD();
        return;
    }
    const char* folder = LanguageDirectories[language];
    char levelFile[128], genericFile[96];
    // A level name with a single digit before the dash gets a leading zero in the file name: 1-2
    // becomes 01-2.txt, while 01-02 is used as it is. The archive name above takes the level name
    // unchanged. The first character is tested so that an empty name is not read past its end.
    if (levelName[0] && levelName[1] == '-')
        std::snprintf(levelFile, sizeof levelFile, "%s0%s.txt", folder, levelName);
    else
        std::snprintf(levelFile, sizeof levelFile, "%s%s.txt", folder, levelName);
    std::snprintf(genericFile, sizeof genericFile, "%s00-00_GENERIC_DIALOGUES.txt", folder);
    std::vector<std::uint8_t> level, generic;
    UniCodeFiles::TextHeader h1, h2;
    // A file that is missing or cannot be read is said by ReadEntry; a
    // header that does not read is refused here.
    const bool read = ReadEntry(files, levelFile, level) && ReadEntry(files, genericFile, generic);
    // The two headers are filled only when this holds, so they may not be used before the check
    // below.
    const bool headers = read && UniCodeFiles::ReadTextHeader(level.data(), level.size(), h1) &&
                         UniCodeFiles::ReadTextHeader(generic.data(), generic.size(), h2);
    if (!headers) {
        if (read)
            platform::ReportToUser(platform::LineKind::RefusedData,
                                   "text: \"%s\" or \"%s\" has no text header; the level has no texts\n", levelFile,
                                   genericFile);
        files->CloseWAD();
        return;
    }
    // Both files are in memory by now, so the archive is no longer needed.
    files->CloseWAD();
    // Headers are believed only as far as their files go.
    const std::size_t n1 = std::min<std::size_t>(h1.strings, level.size() / 8);
    const std::size_t n2 = std::min<std::size_t>(h2.strings, generic.size() / 8);
    const std::size_t t1 = std::min<std::size_t>(h1.payload, level.size());
    const std::size_t t2 = std::min<std::size_t>(h2.payload, generic.size());
    // Room for both payloads plus one 4-byte offset per string of either file. Payloads of 1000
    // and 500 with 10 and 5 strings need 1560 bytes.
    const std::size_t size = t1 + t2 + 4 * (n1 + n2);
    levelBuffer = new (std::nothrow) std::uint8_t[size ? size : 1];
    if (!levelBuffer) return;
    levelSize = size;
    UniCodeFiles::TextBuffer buffer;
    buffer.Start(levelBuffer, size, n1 + n2);
    // The level file goes first, so for an id that both files hold the generic text, entered
    // second, is the one kept.
    const int c1 = UniCodeFiles::LoadTextTable(level.data(), level.size(), levelFile, buffer, levelStrings, levelSounds);
    const int c2 =
        UniCodeFiles::LoadTextTable(generic.data(), generic.size(), genericFile, buffer, levelStrings, levelSounds);
    if (TextTrace())
        scePrintf("text: loaded \"%s\" (%d strings) and \"%s\" (%d strings) from \"%s\": %zu ids, %zu sounds, "
                  "buffer %zu bytes\n",
                  levelFile, c1, genericFile, c2, archive, levelStrings.size(), levelSounds.size(), levelSize);
}

// Empties the maps along with the buffer they point into. Level strings and sound names handed out
// earlier are invalid after this. It can be called again with nothing loaded.
void UniCode::CleanUp() {
    const bool had = levelBuffer != nullptr;
    levelStrings.clear();
    levelSounds.clear();
    delete[] levelBuffer;
    levelBuffer = nullptr;
    levelSize = 0;
    if (had && TextTrace()) scePrintf("text: level texts cleaned up\n");
}

void UniCode::SetFont(unsigned char f) {
    // An unknown font number falls back to font 0, so the index stays within the glyph tables.
    font = static_cast<signed char>(f < kNumFonts ? f : 0);
}

// Global texts win over level texts with the same id; null when neither has it. The pointer leads
// into a text buffer and lasts only until that buffer is reloaded or cleaned up.
const char16_t* UniCode::ReturnString(TextId id) const {
    auto g = globalStrings.find(id);
    if (g != globalStrings.end()) return g->second;
    auto l = levelStrings.find(id);
    return l != levelStrings.end() ? l->second : nullptr;
}

// Searches in the same order as ReturnString, and the result has the same lifetime.
const char* UniCode::ReturnSound(TextId id) const {
    auto g = globalSounds.find(id);
    if (g != globalSounds.end()) return g->second;
    auto l = levelSounds.find(id);
    return l != levelSounds.end() ? l->second : nullptr;
}

void UniCode::SetColours(unsigned int main, unsigned int highlight, unsigned int shadow, unsigned int alternative) {
    colours[0] = main;
    colours[1] = highlight;
    colours[2] = shadow;
    colours[3] = alternative;
}

// Leaves the alternative colour as it was.
void UniCode::SetColours(unsigned int main, unsigned int highlight, unsigned int shadow) {
    colours[0] = main;
    colours[1] = highlight;
    colours[2] = shadow;
}

// Changes the main colour alone; the other three keep their values.
void UniCode::SetColours(unsigned int main) {
    colours[0] = main;
}

void UniCode::SetMargin(float left, float right, float top, float bottom) {
    margins[0] = left;
    margins[1] = right;
    margins[2] = top;
    margins[3] = bottom;
}

// Copies the text into slot 0 or 1 and ignores other slots. Text that is too long is cut to leave
// room for the terminator, and null empties the slot.
void UniCode::FillinString(unsigned char slot, const char16_t* text) {
    if (slot > 1) return;
    int n = 0;
    for (; text && text[n] && n < kFillChars - 1; ++n) fillIns[slot][n] = text[n];
    fillIns[slot][n] = 0;
}

void UniCode::Char2UniCode(char16_t* out, const char* in) {
    if (!out) return;
    int n = 0;
    // Widens each byte with its sign, so plain ASCII is unchanged and a byte of 0xE9 becomes
    // 0xFFE9. The output must hold the whole input and a terminator, as no length is passed.
    for (; in && in[n]; ++n) out[n] = static_cast<char16_t>(static_cast<short>(static_cast<signed char>(in[n])));
    out[n] = 0;
}

// Writes the name in full before shortening it, so the output needs room for the whole name and
// its terminator, not just for the limit.
void UniCode::ReturnAbbrev(char16_t* out, const char* name, short limit) {
    if (!out) return;
    int n = 0;
    for (; name && name[n]; ++n) {
        const unsigned char c = static_cast<unsigned char>(name[n]);
        // Characters outside 32-127 all become 127.
        out[n] = c < 32 || c > 127 ? char16_t(127) : char16_t(c);
    }
    out[n] = 0;
    if (limit < 0) limit = 0;
    // The dots count towards the limit: TECHNICIAN with a limit of 6 becomes TEC..., and with a
    // limit of 3 it is cut to TEC. A name of exactly the limit's length is left whole.
    if (n > limit) {
        if (limit < 4) {
            // No room for the dots: cut.
            out[limit] = 0;
        } else {
            out[limit - 3] = u'.';
            out[limit - 2] = u'.';
            out[limit - 1] = u'.';
            out[limit] = 0;
        }
    }
}
