// The text manager: the printer's layout over a recording renderer, the
// time and date strings, and loading the tables and fonts (with the refused
// records of bad files).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/host/Console.h"
#include "platform/host/Settings.h"
#include "tests/hud/HudTestSupport.h"

namespace {

using hudtest::TextFixture;
using hudtest::U;

// The character a quad shows (the test font's u is the code / 256).
int Code(const hudtest::RecordingTriangles::Quad& q) {
    // The half added before the cast rounds to the nearest code, where a plain cast would cut a u
    // slightly under code / 256 down to the code before it.
    return int(q.v[0].u * 256.0f + 0.5f);
}

// Reads one character per quad in drawing order and ignores the material, so a shadow shows up as
// an extra character and a button quad gives a meaningless one. Callers clear the quads first, as
// the recorder keeps adding to its list.
std::string Shown(const hudtest::RecordingTriangles& t) {
    std::string s;
    for (const auto& q : t.quads) s += char(Code(q));
    return s;
}

// Each row is one Print call in a fresh recording. A row checks the return value, the glyphs drawn
// and, where listed, their x positions.
TEST_F(TextFixture, PrintLayoutCases) {
    struct Case {
        const char* name;
        const char16_t* text;
        float x, y;
        unsigned flags;
        // Goes with PRINT_WRAP_WIDTH in the centred case and is 0 in the other rows.
        float param;
        // Text for fill-in slot 0, which "#1" in a string stands for: "Score #1" with "42" draws
        // "Score 42".
        const char* fill0;
        // Left empty for a non-empty text, the glyphs go unchecked.
        std::string shown;            // the glyphs drawn, in order
        // In the centred case each line is four glyphs of 10, so it starts at 100 - 40 / 2 = 80,
        // and both lines list the same four positions.
        std::vector<float> xs;        // x of the first quads (when given)
        // The height added by line breaks: 0 for a single line, 16 for one break in plain text, 20
        // for one break in a text with a button.
        unsigned returned;
    } cases[] = {
        {"fill-in counts as one under MAX_8", u"Score #1", 100, 50, PRINT_MAX_8, 0, "42", "Score 42", {}, 0},
        {"12 characters under MAX_10", u"ABCDEFGHIJKL", 100, 50, PRINT_MAX_10, 0, "", "ABCDEFG...", {}, 0},
        {"10 characters under MAX_10", u"ABCDEFGHIJ", 100, 50, PRINT_MAX_10, 0, "", "ABCDEFGHIJ", {}, 0},
        {"fixed digits", u"12:34", 100, 50, PRINT_FIXED_DIGITS, 0, "", "12:34", {100, 110, 122, 132, 142}, 0},
        {"empty text", u"", 100, 50, 0, 0, "", "", {}, 0},
        {"left of the default bound", u"A", 20, 50, 0, 0, "", "A", {48}, 0},
        {"left of the bound within margins", u"A", 20, 50, PRINT_USE_MARGINS, 0, "", "A", {20}, 0},
        {"two centred lines", u"AAAA BBBB", 100, 50, PRINT_CENTRE | PRINT_WRAP_WIDTH, 130, "", "AAAABBBB",
         {80, 90, 100, 110, 80, 90, 100, 110}, 16},
        {"a button glyph makes lines of 20", u"A\x01 BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB", 60, 50, 0,
         0, "", "", {}, 20},
        {"no buttons: code 1 is the box", u"A\x01 B", 60, 50, PRINT_NO_BUTTONS, 0, "", "A\x7f B", {}, 0},
        {"right aligned", u"AB", 200, 50, PRINT_ALIGN_RIGHT, 0, "", "AB", {180, 190}, 0},
        {"a code above 255 is the box", u"\x0100", 100, 50, 0, 0, "", "\x7f", {}, 0},
        {"a hash without 1 or 2 prints itself", u"#3#", 100, 50, 0, 0, "", "#3#", {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        triangles.quads.clear();
        // Set for every row, also to an empty string, so that the "42" of the first row does not
        // stay in the slot.
        text->FillinString(0, U(c.fill0).c_str());
        EXPECT_EQ(c.returned, text->Print(c.text, c.x, c.y, c.flags, c.param));
        // An empty text really must draw nothing, so there the empty expectation is compared
        // instead of being taken as "not checked".
        if (!c.shown.empty() || c.text[0] == 0) {
            EXPECT_EQ(c.shown, Shown(triangles));
        }
        // Bounded by both lists so that a print with too few glyphs does not read past the quads;
        // the size check after the loop then reports the shortage.
        for (std::size_t i = 0; i < c.xs.size() && i < triangles.quads.size(); ++i)
            EXPECT_EQ(c.xs[i], triangles.quads[i].X()) << i;
        EXPECT_GE(triangles.quads.size(), c.xs.size());
    }
}

TEST_F(TextFixture, LinesButtonsShadowsAndColours) {
    // The second line of the centred case is 16 lower.
    text->Print(u"AAAA BBBB", 100, 50, PRINT_CENTRE | PRINT_WRAP_WIDTH, 130);
    // Asserted, not just expected, because the checks below index up to quad 4, the first glyph of
    // the second line. The space at the wrap draws no quad, which leaves 4 + 4.
    ASSERT_EQ(8u, triangles.quads.size());
    EXPECT_EQ(50.0f, triangles.quads[0].Y());
    EXPECT_EQ(66.0f, triangles.quads[4].Y());
    // A button glyph: 32 x 32 from the button strip's first row, lifted 6.
    triangles.quads.clear();
    text->Print(u"\x01", 100, 50, 0, 0);
    ASSERT_EQ(1u, triangles.quads.size());
    const auto& b = triangles.quads[0];
    EXPECT_EQ("buttons_all.shader", triangles.MaterialName(b.material));
    EXPECT_EQ(44.0f, b.Y());
    EXPECT_EQ(32.0f, b.W());
    EXPECT_EQ(32.0f, b.H());
    // Code 1 takes row 0 of the strip, so v runs from 0 to one row height, 1 / 16 = 0.0625.
    EXPECT_EQ(0.0f, b.v[0].v);
    EXPECT_EQ(0.0625f, b.v[1].v);
    // Shadow first, 2 right and 2 down in colour 2; then the glyph.
    triangles.quads.clear();
    text->Print(u"A", 100, 50, PRINT_SHADOW, 0);
    // One character gives two quads here. The order matters, since the glyph must be drawn over
    // its shadow.
    ASSERT_EQ(2u, triangles.quads.size());
    EXPECT_EQ(102.0f, triangles.quads[0].X());
    EXPECT_EQ(52.0f, triangles.quads[0].Y());
    EXPECT_EQ(0x80000000u, triangles.quads[0].Colour());
    EXPECT_EQ(0xFF112233u, triangles.quads[1].Colour());
    EXPECT_EQ("ArialBold11.shader", triangles.MaterialName(triangles.quads[1].material));
    // Colour choices: alternative wins over highlight; highlight 0 is colour 1.
    struct {
        unsigned flags;
        float param;
        unsigned colour;
    } colours[] = {{PRINT_HIGHLIGHT, 0, 0xFF445566u}, {PRINT_HIGHLIGHT | PRINT_ALT_COLOUR, 0, 0xFF778899u}};
    for (const auto& c : colours) {
        triangles.quads.clear();
        text->Print(u"A", 100, 50, c.flags, c.param);
        ASSERT_EQ(1u, triangles.quads.size());
        EXPECT_EQ(c.colour, triangles.quads[0].Colour());
    }
    // Alpha 0 or a line outside the margins draws nothing.
    triangles.quads.clear();
    text->SetColours(0x00FFFFFFu);
    text->Print(u"A", 100, 50, 0, 0);
    // The colours persist between prints, so the alpha is restored here; otherwise the next print
    // would draw nothing because of its colour and would not test the margin.
    text->SetColours(0xFFFFFFFFu);
    text->Print(u"A", 100, 480, 0, 0);
    EXPECT_TRUE(triangles.quads.empty());
    // Scaled glyphs; small wins over scaled.
    text->Print(u"A", 100, 50, PRINT_SCALED, 2.0f);
    text->Print(u"A", 100, 50, PRINT_SCALED | PRINT_SMALL, 2.0f);
    // The list was empty before these two prints, so quad 0 is the scaled glyph and quad 1 the one
    // with both flags.
    ASSERT_EQ(2u, triangles.quads.size());
    // The glyph is 10 wide, so a scale of 2 gives 20. With PRINT_SMALL the scale of 2 has no
    // effect and the width is 7.5.
    EXPECT_EQ(20.0f, triangles.quads[0].W());
    EXPECT_EQ(7.5f, triangles.quads[1].W());
}

TEST_F(TextFixture, EightBitTextAndIds) {
    // Byte 0xE9 widens to 0xFFE9 and prints as the box.
    text->Print("a\xE9z", 100, 50, 0, 0);
    EXPECT_EQ("a\x7fz", Shown(triangles));
    triangles.quads.clear();
    // An unknown id draws nothing and returns 0; its width is -1.
    EXPECT_EQ(0u, text->Print(0xDEADu, 100, 50, 0, 0));
    EXPECT_TRUE(triangles.quads.empty());
    // The -1 lets a caller tell an unknown id from a text that is empty, whose width is 0.
    EXPECT_EQ(-1.0f, text->StringWidth(0xDEADu, 1.0f));
    EXPECT_EQ(0.0f, text->StringWidth(u"", 1.0f));
    // Six glyphs with an advance of 10 each; the same text reached through its id must measure the
    // same.
    EXPECT_EQ(60.0f, text->StringWidth(u"Global", 1.0f));
    EXPECT_EQ(60.0f, text->StringWidth(hudtest::kGlobalOnly, 1.0f));
    // The cast picks the 16-bit overload, since Print also takes 8-bit text. A null text returns 0
    // like an unknown id.
    EXPECT_EQ(0u, text->Print(static_cast<const char16_t*>(nullptr), 0, 0, 0, 0));
}

// A text looked up to be printed that the tables lack is named under the
// text trace: where it would have gone, or alone for a message put together
// before it is drawn; a text the tables hold, or a run without the trace
// (and without the warnings' check), says nothing.
TEST_F(TextFixture, AMissingTextIsNamedWhereItIsLookedUp) {
    // Static storage lets the hook's lambda reach the list without a capture. It also outlives the
    // test body, so it is cleared before use.
    static std::vector<std::string> lines;
    lines.clear();
    platform::SetConsoleHook([](int, const std::string& line) { lines.push_back(line); });
    platform::GetSettings().trace = {};
    EXPECT_EQ(nullptr, text->PrintedString(0xDEADu, 100, 50));
    EXPECT_EQ(nullptr, text->PrintedString(0xDEADu));
    EXPECT_TRUE(lines.empty());
    platform::GetSettings().trace = {"text"};
    EXPECT_EQ(std::u16string(u"Global"), text->PrintedString(hudtest::kGlobalOnly, 100, 50));
    EXPECT_EQ(std::u16string(u"Global"), text->PrintedString(hudtest::kGlobalOnly));
    // Still empty with the trace on, because both lookups found their text.
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(nullptr, text->PrintedString(0xDEADu, 100, 50));
    EXPECT_EQ(nullptr, text->PrintedString(0xBEEFu));
    // Print by id makes the same lookup and passes its own position on, which is why the third
    // line names (30, 70).
    EXPECT_EQ(0u, text->Print(0xFEEDu, 30, 70, 0, 0));
    // The hook is shared by the whole process, so it is taken out before the checks and later
    // tests do not write into this list.
    platform::SetConsoleHook(nullptr);
    const std::vector<std::string> want = {"text 0x0000dead at (100, 50) is not on the disc\n",
                                           "text 0x0000beef is not on the disc\n",
                                           "text 0x0000feed at (30, 70) is not on the disc\n"};
    EXPECT_EQ(want, lines);
}

TEST_F(TextFixture, FadeAndGlow) {
    text->fadeTop = 100;
    text->fadeBottom = 300;
    text->fadeLength = 50;
    struct {
        float y;
        unsigned out;
    } cases[] = {{200, 0xC8112233u}, {75, 0x64112233u}, {40, 0x00112233u}, {325, 0x64112233u}, {400, 0x00112233u}};
    // Between fadeTop and fadeBottom the alpha is kept; outside it falls to 0 over fadeLength. At
    // y = 75 the point is 25 of 50 above the top, so alpha 0xC8 (200) halves to 0x64 (100), and y
    // = 325 mirrors this below the bottom. 40 and 400 lie more than 50 outside. The colour bytes
    // never change.
    for (const auto& c : cases) EXPECT_EQ(c.out, text->Fade(0xC8112233u, c.y)) << c.y;
    // No band to fade across: outside it nothing shows, inside all of it.
    text->fadeLength = 0;
    EXPECT_EQ(0x00112233u, text->Fade(0xC8112233u, 99));
    EXPECT_EQ(0xC8112233u, text->Fade(0xC8112233u, 200));
    // The glow at phase 0 (s = 0.5) and at a quarter turn (s = 1).
    text->glowPhase = 0;
    // The colour is worked out from the phase as it stood before the call, and the time is added
    // afterwards. This call therefore shows phase 0 and leaves 0.25 for the next one.
    text->UpdateGlowColour(0.25f);
    EXPECT_EQ((226u << 16) | (105u << 8) | 54u, text->glowColour);
    text->UpdateGlowColour(1.0f);
    EXPECT_EQ((244u << 16) | (164u << 8) | 72u, text->glowColour);
    // 0.25 + 1.0 = 1.25 wraps to 0.25, so the phase stays within one turn.
    EXPECT_FLOAT_EQ(0.25f, text->glowPhase);
}

TEST(TextStrings, TimesDatesAndAbbreviations) {
    char out[32];
    struct {
        int form; // 0 time, 1 hourly 24, 2 hourly 12
        // Seconds. 75.5 is 1 minute and 15.5 seconds, "01:15.50"; on the 12-hour clock 30 * 60 is
        // half past midnight, where hour 0 prints as 12, and the seconds are dropped.
        float t;
        // When false, a time of 0 prints as dashes, meaning no time; when true it prints as a real
        // zero.
        bool showZero;
        const char* want;
    } cases[] = {
        {0, 0, false, "-:-.-"},       {0, 75.5f, false, "01:15.50"}, {0, 60, false, "01:00.00"},
        {0, -5, false, "-:-.-"},      {0, 0, true, "00:00.00"},      {2, 30 * 60, true, "12:30AM"},
        {2, 13 * 3600 + 5 * 60, true, "1:05PM"}, {2, 12 * 3600, true, "12:00PM"}, {1, 3 * 3600 + 62, true, "03:01:02"},
        {1, 0, false, "-:-:-"},
    };
    for (const auto& c : cases) {
        if (c.form == 0)
            UniCode::CreateTimeString(c.t, out, c.showZero);
        else
            UniCode::CreateHourlyTimeString(c.t, out, c.showZero, c.form == 2);
        EXPECT_STREQ(c.want, out) << c.t;
    }
    // A NaN reads as 0, and with showZero set that prints as zeros rather than dashes.
    UniCode::CreateTimeString(std::numeric_limits<float>::quiet_NaN(), out, true);
    EXPECT_STREQ("00:00.00", out);
    // The date is packed as year, month, day in decimal digits: 20031201 splits into 2003, 12 and
    // 01, and is written month first.
    UniCode::CreateDateString(20031201, out);
    EXPECT_STREQ("12/01/2003", out);
    char16_t name[32];
    struct {
        const char* in;
        // The longest result in characters, dots included: 6 leaves "Com" plus three dots, while 3
        // has no room for a letter beside the dots and cuts plainly. A text that fits is left
        // whole.
        short limit;
        std::u16string want;
    } abbrevs[] = {{"Commander", 6, u"Com..."}, {"Bob", 6, u"Bob"}, {"Commander", 3, u"Com"}, {"a\x01z", 6, u"a\x7fz"}};
    for (const auto& a : abbrevs) {
        UniCode::ReturnAbbrev(name, a.in, a.limit);
        EXPECT_EQ(a.want, std::u16string(name)) << a.in;
    }
    UniCode::Char2UniCode(name, "x\xE9");
    // The byte is widened as a signed value: 0xE9 is -23, which is 0xFFE9 in 16 bits. The box is
    // not substituted at this step.
    EXPECT_EQ(char16_t(0xFFE9), name[1]);
    EXPECT_EQ(0, name[2]);
}

TEST_F(TextFixture, LevelAndGlobalTables) {
    EXPECT_EQ(U("Global"), text->ReturnString(hudtest::kGlobalOnly));
    EXPECT_EQ(nullptr, text->ReturnString(hudtest::kLevelOnly));
    text->LoadinLevelSpecificText(0, "1-01", true);
    EXPECT_EQ(U("Level"), text->ReturnString(hudtest::kLevelOnly));
    EXPECT_EQ(U("Shared global"), text->ReturnString(hudtest::kShared)); // the global id hides the level's
    EXPECT_EQ(U("Generic line"), text->ReturnString(hudtest::kGeneric));  // the generic record replaces the level's
    EXPECT_STREQ("lvl.wav", text->ReturnSound(hudtest::kLevelOnly));
    EXPECT_STREQ("Speech\\global.wav", text->ReturnSound(hudtest::kGlobalOnly));
    // T + 4N over both files.
    const std::size_t t = (6 + 13 + 11) * 2 + 8 + 13 * 2;
    // T counts bytes with terminators: three level strings of 6, 13 and 11 units at 2 bytes, 8 for
    // "lvl.wav", and 13 units for "Generic line", 94 in all. N is 4 records, so the size is 94 +
    // 16 = 110. The level's own generic string still takes space although its record is replaced.
    EXPECT_EQ(t + 4 * 4, text->LevelBufferSize());
    text->Print(hudtest::kLevelOnly, 100, 50, 0, 0);
    EXPECT_EQ("Level", Shown(triangles));
    text->CleanUp();
    EXPECT_EQ(nullptr, text->ReturnString(hudtest::kLevelOnly));
    EXPECT_EQ(0u, text->LevelBufferSize());
    // The global buffer is sized for the larger language.
    EXPECT_EQ(std::size_t((7 + 14) * 2 + 18 + 4 * 2), text->GlobalBufferSize());
    // A reload drops what the new language lacks.
    text->LoadinText(1, true);
    EXPECT_EQ(nullptr, text->ReturnString(hudtest::kGlobalOnly));
    EXPECT_EQ(nullptr, text->ReturnSound(hudtest::kGlobalOnly));
    EXPECT_EQ(U("[DE] Shared"), text->ReturnString(hudtest::kShared));
}

TEST_F(TextFixture, MissingLevelFilesLeaveTheLevelEmpty) {
    for (const char* drop : {"archive", "level", "generic"}) {
        SCOPED_TRACE(drop);
        // A fresh set for each round, so that exactly one thing is missing at a time.
        files = hudtest::StandardFiles();
        if (std::string(drop) == "archive") files.archives.erase("1-01Language.lst");
        if (std::string(drop) == "level") files.archives["1-01Language.lst"].erase("ENGLISH\\01-01.txt");
        if (std::string(drop) == "generic")
            files.archives["1-01Language.lst"].erase("ENGLISH\\00-00_GENERIC_DIALOGUES.txt");
        text->LoadinLevelSpecificText(0, "1-01", true);
        // One missing piece drops the whole level load: without the generic table, the level's own
        // strings are not kept either.
        EXPECT_EQ(0u, text->NumLevelStrings());
        EXPECT_EQ(0u, text->LevelBufferSize());
    }
    // The entry name: "<folder>0<name>.txt" only when the name's second
    // character is '-'.
    files.archives["frontendLanguage.lst"]["ENGLISH\\frontend.txt"] = tools::WriteTextTable({{7, U("Menu")}});
    // Empty but present, because a level without its generic table loads nothing, as the loop
    // above shows.
    files.archives["frontendLanguage.lst"]["ENGLISH\\00-00_GENERIC_DIALOGUES.txt"] = tools::WriteTextTable({});
    text->LoadinLevelSpecificText(0, "frontend", false);
    EXPECT_EQ(U("Menu"), text->ReturnString(7));
}

TEST(TextFiles, BadRecordsAreRefused) {
    auto le32 = [](tools::Bytes& b, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) b.push_back(std::uint8_t(v >> (8 * i)));
    };
    // Header, then records as given; a sound count of 0 at the end.
    auto file = [&](std::uint32_t payload, std::uint32_t count, const tools::Bytes& records, bool sounds = true) {
        tools::Bytes b;
        le32(b, 0);
        // Payload and count are written as given, not worked out from the records, so a case can
        // make the header disagree with its contents.
        le32(b, payload);
        le32(b, count);
        b.insert(b.end(), records.begin(), records.end());
        if (sounds) le32(b, 0);
        return b;
    };
    auto record = [&](std::uint32_t length, std::uint32_t id, tools::Bytes text) {
        tools::Bytes b;
        // The length is also taken as given, so it can be odd or reach beyond the text that
        // follows.
        le32(b, length);
        le32(b, id);
        b.insert(b.end(), text.begin(), text.end());
        return b;
    };
    // Length 4 is 'A' and its terminator at 2 bytes each. The id is 1, which every record that
    // should be entered uses.
    const tools::Bytes good = record(4, 1, {'A', 0, 0, 0});
    auto concat = [](tools::Bytes a, const tools::Bytes& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    struct {
        const char* name;
        tools::Bytes data;
        // How many records must survive. A record refused for an odd length or a missing
        // terminator is stepped over by its length, so the good one behind it still counts; a
        // count of 1000 refuses the file altogether.
        int entered;
    } cases[] = {
        {"good", file(4, 1, good), 1},
        {"odd length", file(7, 2, concat(record(3, 2, {'A', 0, 0}), good)), 1},
        {"no terminator", file(8, 2, concat(record(4, 2, {'A', 0, 'B', 0}), good)), 1},
        {"past the payload", file(2, 1, good), 0},
        {"past the file", file(100, 1, record(40, 2, {'A', 0})), 0},
        {"count above what remains", file(4, 1000, good), 0},
        {"shorter than the header", tools::Bytes{1, 2, 3}, 0},
        {"no sound count", file(4, 1, good, false), 1},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The maps hold bare pointers, so this buffer and the case's data must stay alive until
        // the strings have been compared.
        std::vector<std::uint8_t> buffer(64);
        UniCodeFiles::TextBuffer into;
        into.Start(buffer.data(), buffer.size(), 4);
        std::map<TextId, const char16_t*> strings;
        std::map<TextId, const char*> sounds;
        EXPECT_EQ(c.entered, UniCodeFiles::LoadTextTable(c.data.data(), c.data.size(), "test", into, strings, sounds));
        EXPECT_EQ(std::size_t(c.entered), strings.size());
        // Looking up id 1 in an empty map would insert a null pointer, and building a string from
        // that is undefined.
        if (c.entered) {
            EXPECT_EQ(u"A", std::u16string(strings[1]));
        }
    }
}

TEST(TextFiles, ShortOrOversizedFontsKeepWhatWasRead) {
    GlyphEntry glyphs[kGlyphCount];
    tools::Bytes full = tools::WriteDialogueFontBin(hudtest::TestGlyphs());
    EXPECT_TRUE(UniCodeFiles::ReadGlyphTable(full.data(), full.size(), "full", glyphs));
    EXPECT_EQ(10, glyphs[255].advance);
    tools::Bytes shortFont = tools::WriteDialogueFontBin(hudtest::TestGlyphs(100));
    // False reports the shortage, yet the 100 glyphs that were there are kept.
    EXPECT_FALSE(UniCodeFiles::ReadGlyphTable(shortFont.data(), shortFont.size(), "short", glyphs));
    EXPECT_EQ(10, glyphs[99].advance);
    // The array still held the full font from the first read, so a 0 here shows that the table is
    // cleared before it is filled.
    EXPECT_EQ(0, glyphs[100].advance);
    // A table size larger than the entry holds is refused whole.
    tools::Bytes lying = full;
    // Raises the second byte of the size, making it at least 0x7F00, far more than the data holds.
    lying[1] = 0x7F;
    EXPECT_FALSE(UniCodeFiles::ReadGlyphTable(lying.data(), lying.size(), "lying", glyphs));
    EXPECT_EQ(0, glyphs[0].advance);
    EXPECT_FALSE(UniCodeFiles::ReadGlyphTable(nullptr, 0, "none", glyphs));
}

TEST_F(TextFixture, ButtonEntriesApplyOverAShortFont) {
    // The fonts are read when the text manager is made, so the old one goes first and Make builds
    // a new one from the changed files.
    text.reset();
    files.archives["DialogueFonts.LST"]["FRONTENDGUI\\ArialBold11.BIN"] = tools::WriteDialogueFontBin(hudtest::TestGlyphs(3));
    Make();
    // Code 5 lies past the three glyphs in the file, so its width of 32 comes from the button
    // entry and not from the font.
    EXPECT_EQ(32, text->Glyph(0, 5).advance);
    EXPECT_EQ(8, text->Glyph(0, 5).lift);
    // 'A' is code 65, also past the short font's end, and has no button entry to fill it in. Font
    // 1 has its own file and keeps its width of 10.
    EXPECT_EQ(0, text->Glyph(0, 'A').advance);
    EXPECT_EQ(10, text->Glyph(1, 'A').advance);
    // 16 * 0.0625 is 1, so the expected bottom is 0.
    EXPECT_FLOAT_EQ(1.0f - 16 * 0.0625f, text->Glyph(2, 16).vBottom);
}

} // namespace
