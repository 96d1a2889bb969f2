// Text printing: the font files, the string queue and the glyph packets.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "tests/common/CaptureOutput.h"
#include "backend/display.h"
#include "backend/font.h"
#include "backend/gamedata.h"
#include "backend/renderer.h"
#include "tools/lib/FontWriter.h"
#include "tools/lib/QibWriterDemo.h"

namespace {

// A texture that records its selects and reports a fixed size.
class CountingTexture : public TTextureBase {
public:
    int selects = 0;
    void Select(TRenderer*) override { ++selects; }
    void GetWidthHeight(unsigned* w, unsigned* h) override { *w = 128; *h = 64; }
    void GetWidthHeightRaw(unsigned& w, unsigned& h) override { w = 128; h = 64; }
    bool Flipped() override { return false; }
};

struct Quad {
    std::uint32_t rgba;
    int x[4], y[4];
    float s[4], t[4];
};

// The glyph packets of a linear stream: CNT tags with NOP, DIRECT 6.
std::vector<Quad> GlyphQuads(const std::uint8_t* p, std::size_t n) {
    std::vector<Quad> quads;
    for (std::size_t off = 0; off + 16 <= n;) {
        std::uint64_t tag;
        std::uint32_t vif[2];
        std::memcpy(&tag, p + off, 8);
        std::memcpy(vif, p + off + 8, 8);
        unsigned qwc = tag & 0xFFFF;
        if (vif[0] == 0 && vif[1] == 0x50000006u) {
            const std::uint8_t* g = p + off + 16;
            std::uint64_t w[12];
            std::memcpy(w, g, 96);
            Quad q{};
            q.rgba = std::uint32_t(w[2]);
            for (int v = 0; v < 4; ++v) {
                std::uint32_t st[2];
                std::memcpy(st, &w[3 + 2 * v], 8);
                std::memcpy(&q.s[v], &st[0], 4);
                std::memcpy(&q.t[v], &st[1], 4);
                q.x[v] = int(w[4 + 2 * v] & 0xFFFF);
                q.y[v] = int((w[4 + 2 * v] >> 16) & 0xFFFF);
            }
            quads.push_back(q);
        }
        off += 16 + 16 * std::size_t(qwc);
    }
    return quads;
}

class FontTest : public ::testing::Test {
protected:
    void SetUp() override {
        Display.Init(true, true, false, 16384);
        renderer = new TRenderer(32768, 16384, 4, 65536);
        saved = GameData;
        data.mRenderer = renderer;
        GameData = &data;
        tools::FontFiles font = tools::BlockFont();
        tools::Bytes bin = tools::WriteFontBin(font);
        tables = ReadFontBin(bin.data(), bin.size());
        CPrintCtrl::mFirstPrinter = nullptr;
        DebugPrinter.Init(&debugTex, tables.debug, tables.count);
        Printer.Init(&normalTex, tables.normal, tables.count);
        LargePrinter.Init(&largeTex, tables.large, tables.count);
        CPrintCtrl::mAvailable = CPrintCtrl::mBuffer;
    }
    void TearDown() override {
        CPrintCtrl::FinalFont();
        GameData = saved;
        delete renderer;
    }
    // Renders the queues into the push buffer and returns the glyph quads.
    std::vector<Quad> RenderQuads() {
        std::uint8_t* start = renderer->mStream.Cursor();
        CPrintCtrl::Render();
        std::size_t n = std::size_t(renderer->mStream.Cursor() - start);
        return GlyphQuads(start, n);
    }
    TRenderer* renderer = nullptr;
    gamedata data;
    gamedata* saved = nullptr;
    FontTables tables;
    CountingTexture debugTex, normalTex, largeTex;
};

} // namespace

TEST(FontBin, CountsAndShortTablesGiveNoGlyphs) {
    tools::FontFiles font = tools::BlockFont();
    tools::Bytes bin = tools::WriteFontBin(font);
    FontTables ok = ReadFontBin(bin.data(), bin.size());
    ASSERT_EQ(128, ok.count);
    EXPECT_EQ(8, ok.large[int{'A'}].advance);
    EXPECT_FLOAT_EQ(1.0f / 128.0f * 8.0f, ok.normal[int{'A'}].left); // code 0x41 in cell (1, 4)
    delete[] ok.debug; delete[] ok.large; delete[] ok.normal;
    tools::Bytes cut(bin.begin(), bin.end() - 1);
    EXPECT_EQ(0, ReadFontBin(cut.data(), cut.size()).count);
    for (std::int16_t n : {std::int16_t(0), std::int16_t(-5)}) {
        tools::Bytes bad = bin;
        bad[4] = std::uint8_t(n);
        bad[5] = std::uint8_t(std::uint16_t(n) >> 8);
        FontTables t = ReadFontBin(bad.data(), bad.size());
        EXPECT_EQ(0, t.count);
        EXPECT_EQ(nullptr, t.debug);
    }
    EXPECT_EQ(0, ReadFontBin(bin.data(), 5).count);
}

// mkfont with a wider system font (or any font) grows the image until the
// glyphs fit, and what it writes reads back.
TEST(FontBin, SystemFontsFitTheirImage) {
    for (const char* name : {"DejaVuSans.ttf", "DejaVuSerif-Bold.ttf", "DejaVuSansMono-Bold.ttf"}) {
        const std::string path = std::string("/usr/share/fonts/truetype/dejavu/") + name;
        if (!std::ifstream(path)) continue; // the fonts come with the build's packages
        tools::FontFiles font;
        std::string error;
        ASSERT_TRUE(tools::RenderSystemFont(path, font, error)) << name << ": " << error;
        EXPECT_FALSE(tools::WriteFontPackage(font).empty()) << name;
        const tools::Bytes bin = tools::WriteFontBin(font);
        FontTables t = ReadFontBin(bin.data(), bin.size());
        EXPECT_EQ(128, t.count) << name;
        delete[] t.debug; delete[] t.large; delete[] t.normal;
    }
}

// Metrics that no font texture can give are refused at load: they would
// overflow the pen and the vertex positions when drawn.
TEST(FontBin, MetricsOutsideTheTextureGiveNoGlyphs) {
    const tools::Bytes bin = tools::WriteFontBin(tools::BlockFont());
    const int n = 128;
    struct Case {
        int table, glyph, field; // field: 0 advance, 1-4 left top right bottom
        std::uint32_t bits;
    };
    const Case cases[] = {
        {0, 'A', 0, 1000000000u},          // an advance near 1e9
        {2, 'z', 0, std::uint32_t(-5000)}, // far to the left
        {1, 'B', 1, 0x7CF0BDC2u},          // an edge of about 1e37
        {2, 'C', 3, 0xBF800000u},          // -1
        {0, ' ', 4, 0x7FC00000u},          // NaN
        {1, 0, 2, 0x7F800000u},            // infinity
    };
    for (const Case& c : cases) {
        tools::Bytes bad = bin;
        std::size_t at = 6 + std::size_t(c.table) * 28 * n + std::size_t(c.glyph) * 28 +
                         (c.field == 0 ? 0 : 4 + 4 * std::size_t(c.field));
        for (int i = 0; i < 4; ++i) bad[at + i] = std::uint8_t(c.bits >> (8 * i));
        testout::Begin();
        FontTables t = ReadFontBin(bad.data(), bad.size());
        std::string out = testout::End();
        EXPECT_EQ(0, t.count) << c.glyph;
        EXPECT_EQ(nullptr, t.normal);
        EXPECT_NE(std::string::npos, out.find("outside the texture")) << out;
    }
}

TEST_F(FontTest, QueueEntriesAndOverflow) {
    DebugPrinter.At("ABCDE", 0, 0, 1.0f, 128, 128, 128, 128);
    EXPECT_EQ(24, CPrintCtrl::mAvailable - CPrintCtrl::mBuffer);
    for (int i = 1; i < 341; ++i) DebugPrinter.At("ABCDE", 0, 0, 1.0f, 1, 2, 3, 4);
    EXPECT_EQ(341 * 24, CPrintCtrl::mAvailable - CPrintCtrl::mBuffer);
    std::uint8_t* before = CPrintCtrl::mAvailable;
    DebugPrinter.At("ABCDE", 0, 0, 1.0f, 1, 2, 3, 4);
    EXPECT_EQ(before, CPrintCtrl::mAvailable);
    // An empty text is ignored.
    DebugPrinter.At("", 0, 0, 1.0f, 1, 2, 3, 4);
    EXPECT_EQ(before, CPrintCtrl::mAvailable);
    RenderQuads();
    EXPECT_EQ(CPrintCtrl::mBuffer, CPrintCtrl::mAvailable);
    EXPECT_EQ(nullptr, DebugPrinter.mQueue);
}

TEST_F(FontTest, GlyphPixelsOrderAndSelects) {
    // Two strings on one printer: newest first. Blank and 0x7F advance or not.
    Printer.At("A", 10, 5, 1.0f, 0x80, 0x40, 0x20, 0x80);
    Printer.At("B C\x7F" "D\x90" "E", 0, 0, 2.0f, 1, 2, 3, 4);
    LargePrinter.At("Z", 0, 0, 1.0f, 9, 9, 9, 9);
    std::vector<Quad> q = RenderQuads();
    EXPECT_EQ(0, debugTex.selects);
    EXPECT_EQ(1, normalTex.selects);
    EXPECT_EQ(1, largeTex.selects);
    ASSERT_EQ(6u, q.size());
    // LargePrinter first.
    EXPECT_EQ(0x09090909u, q[0].rgba);
    // Then the newest string of Printer: B, C, D, E with scale 2.
    const int base = 0x6C00 / 16; // pen starts at the screen offset in pixels
    const int expectX[4] = {base, base + 32, base + 48, base + 64};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(0x04030201u, q[1 + i].rgba);
        EXPECT_EQ(expectX[i] * 16, q[1 + i].x[0]) << i;
        EXPECT_EQ(expectX[i] * 16 + 2 * 8 * 16, q[1 + i].x[1]) << i;
    }
    // With accumulation: Y0 = offset + y * 32, height = scale x extent x size x 16.
    EXPECT_EQ(0x7200, q[1].y[0]);
    EXPECT_EQ(0x7200 + 2 * 8 * 16, q[1].y[2]);
    // Texture coordinates of 'B' (0x42: cell 2, 4): S left, T = 1 - top.
    EXPECT_FLOAT_EQ(16.0f / 128.0f, q[1].s[0]);
    EXPECT_FLOAT_EQ(1.0f - 32.0f / 64.0f, q[1].t[0]);
    EXPECT_FLOAT_EQ(1.0f - 40.0f / 64.0f, q[1].t[3]);
    // The older string last: 'A' at x 10, y 5.
    EXPECT_EQ((base + 10) * 16, q[5].x[0]);
    EXPECT_EQ(0x7200 + 5 * 32, q[5].y[0]);
    EXPECT_EQ(0x80204080u, q[5].rgba);
}

TEST_F(FontTest, FieldModeHalvesTheHeight) {
    Display.Init(false, false, false, 16384);
    renderer->mOffsetY = 0x7900;
    DebugPrinter.At("A", 0, 3, 1.0f, 1, 1, 1, 1);
    std::vector<Quad> q = RenderQuads();
    ASSERT_EQ(1u, q.size());
    EXPECT_EQ(0x7900 + 3 * 16, q[0].y[0]);
    EXPECT_EQ(0x7900 + 3 * 16 + 4 * 16, q[0].y[2]);
}

// A printer given new tables frees the ones it held (the leak check of the
// sanitized run sees any that are lost) and draws from the new ones.
TEST_F(FontTest, PrinterGivenNewTablesFreesTheOldOnes) {
    tools::FontFiles font = tools::BlockFont();
    tools::Bytes bin = tools::WriteFontBin(font);
    FontTables fresh = ReadFontBin(bin.data(), bin.size());
    ASSERT_EQ(tables.count, fresh.count);
    DebugPrinter.Init(&debugTex, fresh.debug, fresh.count);
    Printer.Init(&normalTex, fresh.normal, fresh.count);
    LargePrinter.Init(&largeTex, fresh.large, fresh.count);
    EXPECT_EQ(fresh.debug, DebugPrinter.mFontInfo);
    DebugPrinter.At("A", 0, 3, 1.0f, 1, 1, 1, 1);
    EXPECT_EQ(1u, RenderQuads().size());
}

TEST_F(FontTest, PrinterInitialisedAgainMovesToTheFront) {
    DebugPrinter.Init(&debugTex, tables.debug, tables.count);
    int n = 0;
    for (CPrintCtrl* p = CPrintCtrl::mFirstPrinter; p && n < 10; p = p->mNextPrinter) ++n;
    EXPECT_EQ(3, n);
    EXPECT_EQ(&DebugPrinter, CPrintCtrl::mFirstPrinter);
}
