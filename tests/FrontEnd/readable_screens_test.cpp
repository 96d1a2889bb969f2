// What keeps the front end's and the in-game pages' text readable: the
// words each screen's ids resolve to (as the game looks them up, the global
// table first), the highlight lines' bands in the button strip and the
// diagonal lines reading them, the pictures' alpha on the GS's scale, the
// main menu's colours and the briefing's paragraphs one under another.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ios>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "FrontEnd/BaseScreenProcess.h"
#include "FrontEnd/FrontEndDraw.h"
#include "FrontEnd/GameInfo.h"
#include "FrontEnd/GameSelectScreenXp.h"
#include "FrontEnd/MissionBriefingScreenXp.h"
#include "FrontEnd/Player2EquipmentSelectScreenXp.h"
#include "FrontEnd/PlayerStatisticsScreenXp.h"
#include "FrontEnd/ProfileScreensXp.h"
#include "FrontEnd/TitlePageScreenXp.h"
#include "FrontEnd/WeaponUpgradeScreenXp.h"
#include "FrontEnd/Quads.h"
#include "FrontEnd/SaveData.h"
#include "core/MainLoop.h"
#include "game/flow/GameStates/GameMenuRenderer.h"
#include "hud/UniCode.h"
#include "platform/host/Settings.h"
#include "tests/Vorn/TestEngines.h"
#include "tests/common/BootSnapshot.h"
#include "tests/common/DemoDisc.h"
#include "tests/common/FreshCards.h"
#include "tests/common/ScopedGameInfo.h"
#include "tests/hud/HudTestSupport.h"
#include "tools/lib/FontWriter.h"
#include "tools/lib/FrontEndWriter.h"
#include "tools/lib/TextWriter.h"

namespace {

// ---- the words ----------------------------------------------------------------------

// A text as the game finds it while `level` is loaded: the global table
// first, then the generic dialogues, then the level's own file (a later
// record of an id replaces an earlier one).
std::optional<std::u16string> Resolve(std::uint32_t id, const std::string& level) {
    for (const tools::TextEntry& e : tools::DemoGlobalTexts())
        if (e.id == id) return e.text;
    for (const tools::TextEntry& e : tools::DemoGenericDialogues())
        if (e.id == id) return e.text;
    std::optional<std::u16string> found;
    for (const tools::TextEntry& e : tools::DemoLevelTexts(level))
        if (e.id == id) found = e.text;
    return found;
}

bool HasLowerCase(const std::u16string& s) {
    return std::any_of(s.begin(), s.end(), [](char16_t c) { return c >= u'a' && c <= u'z'; });
}

bool Contains(const std::u16string& s, const char* part) {
    return s.find(tools::Widen(part)) != std::u16string::npos;
}

TEST(ScreenWords, EveryScreenTitleHasWords) {
    for (int e = 0; e < kNumScreens; ++e) {
        if (gScreenTextEnum[e] == 0x0000FFFFu) continue; // the title page has none
        SCOPED_TRACE(e);
        const std::optional<std::u16string> title = Resolve(gScreenTextEnum[e], "frontend");
        ASSERT_TRUE(title.has_value());
        EXPECT_FALSE(title->empty());
    }
}

// Each screen shows its own words: no level's file (the front end's
// included) gives an id of the global table other words, which the global
// text would hide, and no file holds an id twice.
TEST(ScreenWords, NoTextIdIsGivenTwoTexts) {
    std::map<std::uint32_t, std::u16string> global;
    for (const tools::TextEntry& e : tools::DemoGlobalTexts()) {
        auto [it, fresh] = global.try_emplace(e.id, e.text);
        EXPECT_TRUE(fresh || it->second == e.text) << std::hex << "global 0x" << e.id;
    }
    for (const std::string& level : tools::DemoTextLevels()) {
        SCOPED_TRACE(level);
        std::map<std::uint32_t, int> seen;
        for (const tools::TextEntry& e : tools::DemoLevelTexts(level)) {
            EXPECT_EQ(1, ++seen[e.id]) << std::hex << "0x" << e.id << " twice";
            const auto g = global.find(e.id);
            EXPECT_TRUE(g == global.end() || g->second == e.text)
                << std::hex << "0x" << e.id << " is hidden by the global table's "
                << std::string(g->second.begin(), g->second.end());
        }
    }
}

TEST(ScreenWords, IdsReadRightOnEveryScreenThatShowsThem) {
    struct Case {
        const char* what;
        std::uint32_t id;
        const char* level;
        bool (*right)(const std::u16string&);
    };
    const Case cases[] = {
        // The instruction line of the main menu, options, extras, game type,
        // map, equipment and co-op loadout screens and of the in-game pause:
        // none of them has an action on square.
        {"select-and-back line, front end", 0xDCE887B0u, "frontend",
         [](const std::u16string& s) { return Contains(s, "SELECT") && Contains(s, "BACK") && !Contains(s, "SQUARE"); }},
        {"select-and-back line, in a level", 0xDCE887B0u, "3-01",
         [](const std::u16string& s) { return Contains(s, "SELECT") && !Contains(s, "SQUARE"); }},
        // The in-game pages' button lines name their buttons: cross goes on
        // from the end pages and the results, square opens the session's
        // scores from a match's results.
        {"end pages' continue line", 0x56faf800u, "3-01",
         [](const std::u16string& s) { return s.find(u'\x0001') != std::u16string::npos; }},
        {"match results' left line", 0xfa13f0b6u, "41-01", [](const std::u16string& s) { return Contains(s, "SQUARE"); }},
        // The medal cabinet's title (the loading screen and the medal pages
        // share the id, but show no title).
        {"medal cabinet title", 0x5AECFF55u, "frontend", [](const std::u16string& s) { return Contains(s, "MEDAL"); }},
        // The options entry: in capitals on the main menu like its
        // neighbours, in the mixed case of the pause menu's entries in a level.
        {"main menu's options", GameModesTable[5], "frontend", [](const std::u16string& s) { return !HasLowerCase(s); }},
        {"pause menu's options", 0xB98C6DACu, "3-01", [](const std::u16string& s) { return HasLowerCase(s); }},
        {"match pause's options", 0xB98C6DACu, "41-01", [](const std::u16string& s) { return HasLowerCase(s); }},
        // The in-game pages' title bar also titles a match's opening
        // equipment page, before anything is paused.
        {"in-game page title, match", 0xEB91C228u, "41-01",
         [](const std::u16string& s) { return !s.empty() && !Contains(s, "ause"); }},
        // The debriefing's title and the end page's share an id, each in
        // its own words.
        {"debriefing title", 0x31077AE6u, "frontend", [](const std::u16string& s) { return Contains(s, "DEBRIEFING"); }},
        {"end page title", 0x31077AE6u, "3-01", [](const std::u16string& s) { return Contains(s, "Mission Complete"); }},
        // The loadout's weapons in the front end's capitals, the match's
        // equipment page in its own words.
        {"loadout weapon", 0x4EA69A29u, "frontend", [](const std::u16string& s) { return !HasLowerCase(s); }},
        {"match weapon", 0x4EA69A29u, "41-01", [](const std::u16string& s) { return Contains(s, "Assault rifle"); }},
        // The TV and sound page's sound section: its heading is also its
        // last row's label, so it names the section, not the row's values.
        {"sound heading and row", 0x30F3A71Au, "frontend",
         [](const std::u16string& s) { return Contains(s, "Sound") && !Contains(s, "mode"); }},
        // The one game-sound volume, named alike on the TV and sound page
        // and on the in-game audio page.
        {"front end's game volume", 0x67136D1Au, "frontend", [](const std::u16string& s) { return Contains(s, "Game Sound"); }},
        {"in-game game volume", 0xEFBB1BC5u, "3-01", [](const std::u16string& s) { return Contains(s, "Game Sound"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<std::u16string> text = Resolve(c.id, c.level);
        ASSERT_TRUE(text.has_value());
        EXPECT_TRUE(c.right(*text)) << std::string(text->begin(), text->end());
    }
    // The medal pages show no title bar, but head their page with
    // 3424405785: in the words of their screen's title, the cabinet's, not
    // the end page's.
    {
        const std::optional<std::u16string> headline = Resolve(3424405785u, "frontend");
        ASSERT_TRUE(headline.has_value());
        EXPECT_EQ(Resolve(gScreenTextEnum[kGiveMedalScreen], "frontend"), headline);
        EXPECT_FALSE(Contains(*headline, "COMPLETE"));
    }
    // The statistics' sixth line, the favourite weapon: a text for the byte
    // a profile reset leaves (none yet) and for each of the five primary
    // weapons after it.
    for (std::uint32_t byte = 0; byte <= 5; ++byte) {
        SCOPED_TRACE(byte);
        const std::optional<std::u16string> weapon = Resolve(PlayerStatisticsScreen::kFavouriteWeaponTexts + byte, "frontend");
        ASSERT_TRUE(weapon.has_value());
        EXPECT_FALSE(weapon->empty());
        if (byte == 0) {
            EXPECT_EQ(u"None", *weapon);
        }
    }
    // Every main-menu entry in capitals.
    for (int i = 0; i < GameSelectScreen::kEntries; ++i) {
        SCOPED_TRACE(i);
        const std::optional<std::u16string> entry = Resolve(GameModesTable[i], "frontend");
        ASSERT_TRUE(entry.has_value());
        EXPECT_FALSE(HasLowerCase(*entry));
    }
}

// ---- the pictures ---------------------------------------------------------------------

// The GS reads a texel's alpha with 0x80 as opaque and multiplies a quad's
// alpha by it over 0x80: a picture described with 255 as opaque is stored
// at 0x80, half transparency at half of that.
TEST(FrontEndPictures, AlphaIsStoredOnTheGsScale) {
    const tools::QibImage img = tools::FrontEndPicture(4, 1, [](unsigned x, unsigned) {
        static const unsigned kAlpha[4] = {255, 128, 64, 0};
        return tools::FrontEndRgba(10, 20, 30, kAlpha[x]);
    });
    ASSERT_EQ(16u, img.texels.size());
    const unsigned expected[4] = {0x80, 0x40, 0x20, 0};
    for (int x = 0; x < 4; ++x) {
        SCOPED_TRACE(x);
        EXPECT_EQ(10, img.texels[4 * x]);
        EXPECT_EQ(30, img.texels[4 * x + 2]);
        EXPECT_EQ(expected[x], img.texels[4 * x + 3]);
    }
}

// The rows of the button strip each highlight line reads (v = row / 512, as
// the GS addresses the strip): every row of a band the same, so the line
// looks alike along its length; a glow's core in its middle columns and
// nothing at its edges, the sharp line solid at column 0.
TEST(FrontEndPictures, HighlightLinesReadUniformBands) {
    const std::vector<std::uint32_t> strip = tools::ButtonStrip();
    ASSERT_EQ(32u * 512u, strip.size());
    auto alpha = [&](unsigned x, unsigned row) { return strip[row * 32 + x] >> 24; };
    struct Band {
        const char* what;
        float vt; // the band's top, 6 rows deep
        bool glow;
    };
    const Band bands[] = {{"sharp line", 0.923828125f, false}, {"glow, mode 1", 0.876953125f, true},
                          {"glow, mode 2", 0.892578125f, true}};
    for (const Band& b : bands) {
        SCOPED_TRACE(b.what);
        const unsigned first = unsigned(b.vt * 512.0f);
        for (unsigned row = first; row < first + 6; ++row)
            for (unsigned x = 0; x < 32; ++x) EXPECT_EQ(alpha(x, first), alpha(x, row)) << row << " " << x;
        if (b.glow) {
            EXPECT_GE(alpha(15, first), 0x70u);
            EXPECT_GE(alpha(16, first), 0x70u);
            for (unsigned x : {0u, 5u, 9u, 22u, 26u, 31u}) EXPECT_EQ(0u, alpha(x, first)) << x;
        } else {
            EXPECT_EQ(0x80u, alpha(0, first));
        }
    }
}

// ---- the screens ------------------------------------------------------------------------

// theVorn with a triangle renderer that records each strip.
struct RecordingEngine : testengine::BareEngine {
    hudtest::RecordingTriangles triangles;
    Vorn::ITriangleRenderer* GetTriangleRenderer() override { return &triangles; }
};

// Quad_Z as it was (screens and pages set it).
struct KeepScreenDepth {
    float saved = Quad_Z;
    ~KeepScreenDepth() { Quad_Z = saved; }
};

struct DiagonalLines : testengine::EngineTest<RecordingEngine> {
    ScopedGameInfo info;
    KeepScreenDepth keepDepth;
    void TearDown() override {
        BaseScreenProcess::ResetStatics();
        testengine::EngineTest<RecordingEngine>::TearDown();
    }
};

// A slanted highlight line reads its band of the strip (the sharp line one
// texel wide, a glow the strip's width across it), at depth 0.99, from a to
// b moved by half a pixel.
TEST_F(DiagonalLines, ReadTheirBandAlongTheLine) {
    GameSelectScreen screen;
    struct Case {
        int mode;
        float vt, tw;
        float offA[2], offB[2]; // the first and third vertices' offsets from a
    };
    const Case cases[] = {
        {0, 0.923828125f, 1.0f / 32.0f, {0, 2}, {0, 0}},
        {1, 0.876953125f, 1.0f, {-16, 16}, {16, -16}},
        {2, 0.892578125f, 1.0f, {-16, 16}, {16, -16}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        engine.triangles.quads.clear();
        screen.DrawHighlightLine(100, 20, 200, 70, 0xFF112233u, 0xFF445566u, c.mode);
        ASSERT_EQ(1u, engine.triangles.quads.size());
        const hudtest::RecordingTriangles::Quad& q = engine.triangles.quads[0];
        ASSERT_EQ(4, q.n);
        const float vh = 0.01171875f;
        const float want[4][4] = {{100.5f + c.offA[0], 20.5f + c.offA[1], 0.0f, c.vt},
                                  {200.5f + c.offA[0], 70.5f + c.offA[1], 0.0f, c.vt + vh},
                                  {100.5f + c.offB[0], 20.5f + c.offB[1], c.tw, c.vt},
                                  {200.5f + c.offB[0], 70.5f + c.offB[1], c.tw, c.vt + vh}};
        const unsigned colours[4] = {0xFF112233u, 0xFF112233u, 0xFF445566u, 0xFF445566u};
        for (int k = 0; k < 4; ++k) {
            SCOPED_TRACE(k);
            EXPECT_FLOAT_EQ(want[k][0], q.v[k].position.x);
            EXPECT_FLOAT_EQ(want[k][1], q.v[k].position.y);
            EXPECT_FLOAT_EQ(0.99f, q.v[k].position.z);
            EXPECT_FLOAT_EQ(want[k][2], q.v[k].u);
            EXPECT_FLOAT_EQ(want[k][3], q.v[k].v);
            EXPECT_EQ(colours[k], q.v[k].colour.Word());
        }
    }
}

// An in-game option page of one line (a match's equipment page) frames that
// line as the grid's one row: no line of the frame crosses the line's text
// (drawn from y + 8, 12 high with the test fonts), and the block closes 10
// below the row, at y + 4 + 25 + 10.
TEST_F(DiagonalLines, OneLineOptionPageFramesItsRow) {
    GameMenuRenderer renderer;
    GMOption line = GMOption::Label(0x1234u);
    GMOptionsScreen page;
    page.lines = &line;
    page.count = 1;
    page.ownFade = 1;
    page.noBottomLine = 1;
    page.y = 96.0f;
    renderer.AddOptionsScreen(&page, 1.0f);
    bool bottom = false;
    for (const auto& q : engine.triangles.quads) {
        if (engine.triangles.MaterialName(q.material) != "buttons_all.shader") continue;
        // Horizontal lines: their first two vertices (one long edge) share y.
        if (q.v[0].position.y != q.v[1].position.y || q.v[0].position.x == q.v[1].position.x) continue;
        float top = q.v[0].position.y, low = top;
        for (const auto& v : q.v) {
            top = std::min(top, v.position.y);
            low = std::max(low, v.position.y);
        }
        const float centre = (top + low) / 2.0f; // half a pixel under the line's y
        EXPECT_FALSE(centre > 104.0f && centre < 116.0f) << "a line at " << centre << " through the row's text";
        bottom = bottom || centre == 96.0f + 4.0f + 25.0f + 10.0f + 0.5f;
    }
    EXPECT_TRUE(bottom);
}

// The co-op loadout's still left arrow (the button strip's glyph 9, drawn
// 32 wide) stands clear of its line's label in both halves, and the grid's
// column line clear of every label, whatever the labels' width: here each
// label is wider than the 34 pixels from the label to the value column the
// arrow and the line otherwise stand at. The engine's recording triangles
// take the grid's lines and the printer's glyphs alike.
struct LoadoutScreen : DiagonalLines {
    testing_files::MemoryFileManager files = hudtest::StandardFiles();
    std::unique_ptr<UniCode> text;
    UniCode* savedPrinter = pUniCode;
    void TearDown() override {
        text.reset();
        pUniCode = savedPrinter;
        UniCode::filesOverride = nullptr;
        UniCode::rendererOverride = nullptr;
        DiagonalLines::TearDown();
    }
};

TEST_F(LoadoutScreen, CoopLoadoutArrowsAndColumnLineStandClearOfTheLabels) {
    const std::uint32_t* labels = Player2EquipmentSelectScreen::EquipmentSelectTable;
    files.archives["GlobalLanguage.LST"]["ENGLISH\\Global.txt"] =
        tools::WriteTextTable({{labels[0], hudtest::U("PRIMARY")}, {labels[1], hudtest::U("SECONDARY")},
                               {labels[2], hudtest::U("GRENADE")}, {labels[3], hudtest::U("CHARACTER")}});
    UniCode::filesOverride = &files;
    UniCode::rendererOverride = &engine.triangles;
    text = std::make_unique<UniCode>();
    pUniCode = text.get();
    for (int p = 0; p < 2; ++p) info->ActiveProfile[p]->ResetProfile();
    Player2EquipmentSelectScreen screen;
    screen.mFade = 0.0f;
    hudtest::RecordingTriangles& triangles = engine.triangles;
    const int font = triangles.FindMaterial(RsrcManager::ResourceHandle("ArialBold11.shader", nullptr));
    const int buttons = triangles.FindMaterial(RsrcManager::ResourceHandle("buttons_all.shader", nullptr));
    for (long line : {0L, 2L, 3L}) {
        SCOPED_TRACE(line);
        screen.LineCursor[0] = screen.LineCursor[1] = line;
        triangles.quads.clear();
        screen.PrintLinks();
        const float y = 64.0f + 8.0f + 25.0f * static_cast<float>(line);
        for (float ox : {48.0f, 328.0f}) {
            SCOPED_TRACE(ox);
            float labelEnd = 0.0f, arrow = 1e9f;
            int columnLines = 0;
            for (const auto& q : triangles.quads) {
                if (q.X() < ox || q.X() >= ox + 150.0f) continue;
                const bool glyph = q.n == 4 && std::abs(q.W() - q.H()) < 0.5f && q.W() > 8.0f;
                if (static_cast<int>(q.material) == font && q.Y() == y) labelEnd = std::max(labelEnd, q.X() + q.W());
                if (static_cast<int>(q.material) == buttons && glyph && q.Y() < y + 1.0f && q.Y() > y - 20.0f)
                    arrow = std::min(arrow, q.X());
                // The grid's column line: a sharp vertical line (its ends
                // share x, one pixel wide), right of the widest label (90
                // pixels from ox + 16).
                if (static_cast<int>(q.material) == buttons && !glyph && q.v[0].position.x == q.v[1].position.x &&
                    std::abs(q.v[2].position.x - q.v[0].position.x) <= 1.0f && q.X() > ox + 1.0f) {
                    ++columnLines;
                    EXPECT_GE(q.X(), ox + 16.0f + 90.0f) << "a line through the labels at " << q.X();
                }
            }
            ASSERT_GT(labelEnd, ox + 60.0f);
            ASSERT_LT(arrow, 1e9f) << "no left arrow";
            EXPECT_GE(arrow, labelEnd);
            EXPECT_GT(columnLines, 0);
        }
    }
}

// A text printer over the test fonts (every glyph 10 wide, 12 high) whose
// global table holds the given words.
struct PrintedScreen : hudtest::TextFixture {
    ScopedGameInfo info;
    KeepScreenDepth keepDepth;
    UniCode* savedPrinter = pUniCode;
    void SetUp() override {}
    void Make(const std::vector<tools::TextEntry>& words) {
        files.archives["GlobalLanguage.LST"]["ENGLISH\\Global.txt"] = tools::WriteTextTable(words);
        hudtest::TextFixture::Make();
        pUniCode = text.get();
    }
    void TearDown() override {
        BaseScreenProcess::ResetStatics();
        hudtest::TextFixture::TearDown();
        pUniCode = savedPrinter;
    }
    // The colour of the glyphs drawn on line y.
    std::vector<unsigned> GlyphColoursAt(float y) const {
        std::vector<unsigned> out;
        for (const auto& q : triangles.quads)
            if (q.Y() == y) out.push_back(q.Colour());
        return out;
    }
};

// The entries the demo build disables print in the alternative colour, a
// faint blue, the usable ones in the second colour; a colour set alone
// leaves the other three as the frame set them, faded.
TEST_F(PrintedScreen, MainMenuDimsItsDisabledEntries) {
    std::vector<tools::TextEntry> words;
    for (int i = 0; i < GameSelectScreen::kEntries; ++i) words.push_back({GameModesTable[i], hudtest::U("ENTRY")});
    Make(words);
    GameSelectScreen menu;
    menu.OnInit(); // entries 1, 2, 3 and 6 disabled, the cursor on 0
    menu.mFade = 0.0f;
    menu.Misc();
    triangles.quads.clear();
    menu.PrintLinks();
    for (int i = 1; i < GameSelectScreen::kEntries; ++i) {
        SCOPED_TRACE(i);
        const std::vector<unsigned> colours = GlyphColoursAt(108.0f + 25.0f * static_cast<float>(i));
        ASSERT_EQ(5u, colours.size());
        const unsigned want = menu.mLinkEnabled[i] ? 0xFF5394C0u : 0x605394C0u;
        for (unsigned c : colours) EXPECT_EQ(want, c);
    }
    // Half faded: fe::SetColour changes colour 0 only.
    menu.mFade = 0.5f;
    menu.Misc();
    EXPECT_EQ(0x7F5394C0u, text->colours[1]);
    EXPECT_EQ(0x305394C0u, text->colours[3]);
    fe::SetColour(0, 0xFF010203u);
    EXPECT_EQ(0xFF010203u, text->colours[0]);
    EXPECT_EQ(0x7F5394C0u, text->colours[1]);
    EXPECT_EQ(0x305394C0u, text->colours[3]);
}

// Each briefing paragraph starts on the line below the last line of the one
// before: a paragraph takes its first line (25 pixels: tall lines at scale
// 1.25) and what its line breaks added. The box shows three lines at a
// time: the lines are read at two scrolls, each at its place in the text
// (its height plus the scroll).
TEST_F(PrintedScreen, BriefingParagraphsFollowOneAnother) {
    info->ActiveProfile[0]->ResetProfile(); // mission 2, the bank
    info->GameType = 0;
    info->MissionMode = 0;
    info->NumPadsConnected = 1;
    // Paragraph k is written in the letter 'A' + k, so its glyphs tell which
    // paragraph they belong to; the second wraps onto a second line.
    const std::uint32_t* ids = FullMissionBriefingTextEntries[2];
    Make({{ids[0], hudtest::U("AAAA AAAA")},
          {ids[1], hudtest::U("BBBB BBBB BBBB BBBB BBBB BBBB BBBB BBBB BBBB BBBB BBBB")},
          {ids[2], hudtest::U("CCCC")}});
    MissionBriefingScreen b;
    b.OnInit();
    b.mFade = 0.0f;
    std::map<char, std::pair<float, float>> lines; // paragraph letter: first and last line
    // The first paragraph at about 330, inside the box, then the second.
    for (float scroll : {82.0f, 107.0f}) {
        b.TextScroll = scroll;
        triangles.quads.clear();
        b.PrintLinks();
        for (const auto& q : triangles.quads) {
            const int code = static_cast<int>(q.v[0].u * 256.0f + 0.5f);
            if (code < 'A' || code > 'C') continue;
            const float at = q.Y() + b.TextScroll;
            auto [it, fresh] = lines.try_emplace(static_cast<char>(code), at, at);
            it->second.first = std::min(it->second.first, at);
            it->second.second = std::max(it->second.second, at);
        }
    }
    ASSERT_EQ(3u, lines.size());
    EXPECT_FLOAT_EQ(25.0f, lines['B'].second - lines['B'].first) << "the second paragraph wraps once";
    EXPECT_FLOAT_EQ(lines['A'].second + 25.0f, lines['B'].first);
    EXPECT_FLOAT_EQ(lines['B'].second + 25.0f, lines['C'].first);
}

// A line scrolling up out of the briefing's box fades out below the box's
// upper border (its white line and glow reach down to line 325): every
// letter drawn at all stands from 326 down, in full from 330, and on the
// way the line is seen fading.
TEST_F(PrintedScreen, BriefingTopLineFadesOutBelowTheBoxBorder) {
    info->ActiveProfile[0]->ResetProfile(); // mission 2, the bank
    info->GameType = 0;
    info->MissionMode = 0;
    info->NumPadsConnected = 1;
    Make({{FullMissionBriefingTextEntries[2][0], hudtest::U("AAAA")}});
    MissionBriefingScreen b;
    b.OnInit();
    b.mFade = 0.0f;
    int drawn = 0, fading = 0;
    // The first paragraph's top at 412 less the scroll: from 340 up to 316.
    for (float scroll = 72.0f; scroll <= 96.0f; scroll += 0.5f) {
        SCOPED_TRACE(testing::Message() << "the line's top at " << 412.0f - scroll);
        b.TextScroll = scroll;
        b.ScrollStopped = 1; // the scroll stays where it is set
        triangles.quads.clear();
        b.PrintLinks();
        for (const auto& q : triangles.quads) {
            if (static_cast<int>(q.v[0].u * 256.0f + 0.5f) != 'A') continue;
            const unsigned alpha = q.Colour() >> 24;
            if (alpha == 0) continue;
            ++drawn;
            EXPECT_GE(q.Y(), 326.0f);
            if (q.Y() >= 330.0f) EXPECT_EQ(0xFFu, alpha);
            else ++fading;
        }
    }
    EXPECT_GT(drawn, 0);
    EXPECT_GT(fading, 0);
}

// The profile page's grade counts stand centred under their column's
// header, whatever the header's width: a one-letter header, a short word
// and a header of fourteen letters (each written in a letter of its own, so
// its glyphs tell which header they belong to).
TEST_F(PrintedScreen, ProfilePageCountsStandUnderTheirHeaders) {
    Make({{0x47edda19u, hudtest::U("E")},
          {0x531f6219u, hudtest::U("NNNNNN")},
          {0x1d4053b0u, hudtest::U("HHHH")},
          {0x878dc7fdu, hudtest::U("TTTTT TTTTTTTT")}});
    info->ActiveProfile[0]->ResetProfile();
    PlayerProfileScreen page;
    page.OnInit();
    page.mFade = 0.0f;
    triangles.quads.clear();
    page.PrintLinks();
    auto code = [](const auto& q) { return static_cast<int>(q.v[0].u * 256.0f + 0.5f); };
    std::vector<float> counts; // the centres of the first row's counts, left to right
    for (const auto& q : triangles.quads)
        if (q.Y() == 306.0f && code(q) == '0') counts.push_back(q.X() + q.W() / 2.0f);
    std::sort(counts.begin(), counts.end());
    ASSERT_EQ(4u, counts.size());
    const char letters[4] = {'E', 'N', 'H', 'T'};
    for (int c = 0; c < 4; ++c) {
        SCOPED_TRACE(letters[c]);
        float left = 1e9f, right = -1e9f;
        for (const auto& q : triangles.quads)
            if (q.Y() == 278.0f && code(q) == letters[c]) {
                left = std::min(left, q.X());
                right = std::max(right, q.X() + q.W());
            }
        ASSERT_LT(left, right);
        EXPECT_NEAR((left + right) / 2.0f, counts[std::size_t(c)], 0.5f);
    }
}

// The upgrade screen's arrows over and under the cursor's step stand on its
// cell's column and clear of the rows' headers: the disc of each arrow glyph
// (26 of the glyph's 32 units) meets no letter of the cursor row's header
// or the next row's, for every step of the rifle's magazine row.
TEST_F(PrintedScreen, UpgradeArrowsStandClearOfTheHeaders) {
    Make({{TypesTable[0], hudtest::U("MAGAZINE")}, {TypesTable[1], hudtest::U("AMMUNITION")}});
    info->ActiveProfile[0]->ResetProfile();
    struct KeepWeapon {
        std::uint8_t weapon = WeaponToUpgrade;
        ~KeepWeapon() { WeaponToUpgrade = weapon; }
    } keep;
    WeaponToUpgrade = 1; // the assault rifle: four magazine steps
    WeaponUpgradeScreen s;
    s.OnInit();
    s.mFade = 0.0f;
    for (int step = 0; step < 4; ++step) {
        SCOPED_TRACE(step);
        s.UpgradeStep = static_cast<std::int8_t>(step);
        for (int f = 0; f < 16; ++f) s.PrintLinks(); // the arrows come in
        triangles.quads.clear();
        s.PrintLinks();
        const int buttons = static_cast<int>(triangles.FindMaterial(RsrcManager::ResourceHandle("buttons_all.shader", nullptr)));
        std::vector<hudtest::RecordingTriangles::Quad> arrows, letters;
        for (const auto& q : triangles.quads) {
            if (static_cast<int>(q.material) == buttons) arrows.push_back(q);
            else if (q.Y() == 170.0f || q.Y() == 280.0f) letters.push_back(q);
        }
        ASSERT_EQ(2u, arrows.size());
        ASSERT_EQ(18u, letters.size()) << "both headers' letters";
        const float column = 312.0f + 72.0f * static_cast<float>(step) + 32.0f;
        for (const auto& a : arrows) {
            const float inset = a.W() * 3.0f / 32.0f;
            const float x0 = a.X() + inset, x1 = a.X() + a.W() - inset, y0 = a.Y() + inset, y1 = a.Y() + a.H() - inset;
            EXPECT_FLOAT_EQ(column, (x0 + x1) / 2.0f);
            for (const auto& l : letters)
                EXPECT_FALSE(x0 < l.X() + l.W() && l.X() < x1 && y0 < l.Y() + l.H() && l.Y() < y1)
                    << "an arrow at " << a.Y() << " over a letter at (" << l.X() << ", " << l.Y() << ")";
        }
    }
}

// ---- the pad-pulled message -------------------------------------------------------------

// Two-player levels booted with one pad stop on the second player's missing
// pad: the whole screen is veiled and the message (line 200, slot 1) is
// drawn over the veil and over the pages below it, white with its shadow
// under it, the cross mark in its line. With the message under the veil or
// its shadow over its glyphs the line has no light edges at all.
#ifndef BRONDELS_SANITIZE
TEST(PadPulledMessage, ReadsOverTheVeiledScreen) {
    BRONDELS_SKIP_WITHOUT_DEMO_DISC();
    for (const char* level : {"41-01", "30-01"}) {
        SCOPED_TRACE(level);
        const BootPicture shot =
            BootSnapshot(std::string(BRONDELS_TEST_TMP) + "/pad_pulled/" + level, level, 290);
        ASSERT_EQ(640, shot.width);
        // The message's two lines (from 200 down, 20 apart with the mark),
        // light on dark; the cross mark's white strokes on its grey disc.
        EXPECT_GT(GlyphEdges(shot, 48, 185, 592, 230, 600), 300);
        const PixelSpan white = SpanOf(shot, 48, 185 - 16, 592, 230 - 16, [](const std::uint8_t* c) {
            return c[0] > 200 && c[1] > 200 && c[2] > 200;
        });
        EXPECT_GT(white.pixels, 400);
        // Above and below the message, the world and the pages are veiled:
        // nothing on the screen is as light as the message.
        const PixelSpan veiled = SpanOf(shot, 0, 240 - 16, 640, 380 - 16, [](const std::uint8_t* c) {
            return c[0] + c[1] + c[2] > 600;
        });
        EXPECT_EQ(0, veiled.pixels);
    }
}
#endif

// The title page's build line: the build's name and the words apart.
TEST_F(PrintedScreen, TitlePageBuildLineHasItsBlank) {
    Make({});
    TitlePageScreen title;
    title.mFade = 0.0f;
    BaseScreenProcess::Logocounter = 1.0f;
    triangles.quads.clear();
    title.PrintLinks();
    std::string line;
    for (const auto& q : triangles.quads)
        if (q.Y() == 390.0f) line += static_cast<char>(static_cast<int>(q.v[0].u * 256.0f + 0.5f));
    EXPECT_EQ("FINAL 09 (DEMO) FINAL BUILD", line);
}

// ---- front-end screens on the disc boot ---------------------------------------------------

// Runs of neighbouring columns from x0 to x1 holding a pixel that `match`
// takes between screen lines y0 and y1: how many marks stand apart side by
// side.
template <class Match> int ColumnRuns(const BootPicture& shot, int x0, int x1, int y0, int y1, Match match) {
    int runs = 0;
    bool in = false;
    for (int x = x0; x < x1; ++x) {
        bool now = false;
        for (int y = y0; y < y1 && !now; ++y)
            now = x >= 0 && x < shot.width && y - 16 >= 0 && y - 16 < shot.height && match(shot.At(x, y - 16));
        if (now && !in) ++runs;
        in = now;
    }
    return runs;
}

// Screens the disc boot opens straight away (frame 100, fully shown): the
// TV and sound page's music bar (ten steps from x 354, 15 apart, on line
// 183, bubbles around line 191) shows ten bubbles apart from one another,
// not one band of overlapping discs; the options page's picture (x 64-576,
// y 64-320, a light frame at its edge) shows its four settings side by
// side, four light shapes apart, not one.
#ifndef BRONDELS_SANITIZE
TEST(FrontEndScreenPictures, VolumeStepsAndTheOptionsPictureStandApart) {
    BRONDELS_SKIP_WITHOUT_DEMO_DISC();
    struct Case {
        const char* screen;
        int x0, x1, y0, y1;
        int brighter; // r + g + b above this
        int runs;
    } cases[] = {
        {"TvSoundScreen", 340, 505, 189, 194, 250, 10},
        {"OptionsScreen", 76, 564, 80, 304, 550, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screen);
        const BootPicture shot = ColdBootSnapshot(std::string(BRONDELS_TEST_TMP) + "/screen_pictures/" + c.screen, 100, {},
                                                  [&](platform::Settings& s) { s.frontEndStart = c.screen; });
        ASSERT_EQ(640, shot.width);
        EXPECT_EQ(c.runs, ColumnRuns(shot, c.x0, c.x1, c.y0, c.y1,
                                     [&](const std::uint8_t* p) { return p[0] + p[1] + p[2] > c.brighter; }));
    }
}
#endif

// ---- a development boot's match ---------------------------------------------------------

// With no profile screens, each player of a development boot's match is
// named as the profile windows name a new profile, so the results and the
// winner's line tell them apart; a named profile and a campaign keep theirs.
TEST(DevelopmentBootMatch, PlayersAreNamedOneByOne) {
    // An empty card folder: no profile of card 1A names player 0.
    struct KeepCards {
        std::string saved = platform::GetSettings().cardsDir;
        ~KeepCards() { platform::GetSettings().cardsDir = saved; }
    } keep;
    UseFreshCards();
    ScopedGameInfo info;
    for (int p = 0; p < 4; ++p) info->ActiveProfile[p]->ResetProfile();
    info->ActiveProfile[2]->SetName("ANNA");
    info->GameType = 7;
    info->HighestPlayerIndex = 2;
    MatchOptionsFromCard();
    EXPECT_EQ("PLAYER1", info->ActiveProfile[0]->Name());
    EXPECT_EQ("PLAYER2", info->ActiveProfile[1]->Name());
    EXPECT_EQ("ANNA", info->ActiveProfile[2]->Name());
    EXPECT_EQ("PLAYER", info->ActiveProfile[3]->Name()) << "not in the match";
    ScopedGameInfo campaign;
    campaign->ActiveProfile[0]->ResetProfile();
    campaign->GameType = 0;
    MatchOptionsFromCard();
    EXPECT_EQ("PLAYER", campaign->ActiveProfile[0]->Name());
}

} // namespace
