// The subtitle line: its sprite packet, field by field, and when it is sent.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "movieplayer/PS2DefaultCallbacks.h"
#include "movieplayer/PS2FontRenderer.h"
#include "movieplayer/ps2packets.h"
#include "platform/ee/libgraph.h"
#include "platform/host/CallLog.h"
#include "platform/hw/Gs.h"
#include "tests/movieplayer/MovieFixture.h"

namespace {

using JEX::QW;

// Every character: texture rectangle (0.25, 0.5)-(0.5, 1.0), colour
// (red, 2, 3, 4), width `width` and height 0.02.
struct Metrics : movietest::Engine {
    float width = 0.05f;
    int red = 1;
    int calls = 0;
    void GetCharacterParameter(char, float& l, float& t, float& r, float& b, int& red_, int& g, int& bl, int& a,
                               float& w, float& h) override {
        ++calls;
        l = 0.25f, t = 0.5f, r = 0.5f, b = 1.0f;
        red_ = red, g = 2, bl = 3, a = 4;
        w = width, h = 0.02f;
    }
};

class SubtitleFont : public ::testing::Test {
protected:
    void SetUp() override {
        movietest::Engine* e = nullptr;
        movietest::FreshManager(e); // 480 lines
        ASSERT_EQ(font.Initialise(&memory), JEX::JEX_NO_ERROR);
        texels.assign(256 * 64, 0xFFFFFFFFu);
        ASSERT_EQ(font.SetFontTexture({1, 256, 64, texels.data(), 0x2000 * 64}), JEX::JEX_NO_ERROR);
        platform::SetCallLog(&log);
    }
    void TearDown() override {
        platform::SetCallLog(nullptr);
        font.Release(&memory);
    }
    const QW* Packet() const { return reinterpret_cast<const QW*>(font.mPacket); }
    int Sends() const { return static_cast<int>(std::count(log.begin(), log.end(), "sceGsSyncPath(0)")); }

    JEX::JEXToPS2DefaultMemoryCallback memory;
    JEX::PS2FontRenderer font;
    std::vector<std::uint32_t> texels;
    std::vector<std::string> log;
    Metrics engine;
};

std::uint64_t Xyz(int x, int y) { return std::uint64_t(x * 16) | std::uint64_t(y * 16) << 16; }
std::uint64_t Uv(int u, int v) { return std::uint64_t(u * 16) | std::uint64_t(v * 16) << 16; }

TEST_F(SubtitleFont, TwoCharacterLine) {
    const char* text = "AB";
    ASSERT_EQ(font.PrintFont(text, &engine), JEX::JEX_NO_ERROR);
    EXPECT_EQ(font.mPacketQWC, 15);
    const QW* q = Packet();
    // First sprite: REGLIST tag, PRIM and TEX0, colour and first corner...
    EXPECT_EQ(q[6].lo, 1ull | 1ull << 58 | 8ull << 60);
    EXPECT_EQ(q[6].hi, 0x34343160u);
    EXPECT_EQ(q[7].lo, 0x11Eu);
    EXPECT_EQ(q[7].hi, 0x2000ull | 4ull << 14 | 0ull << 20 | 8ull << 26 | 6ull << 30 | 1ull << 34);
    EXPECT_EQ(q[8].lo, 0x04030201u);
    // The line is 0.1 wide: its left edge at 0.5 - 0.05 + 40/720 of the
    // picture, 364 pixels; its top at (0.8 + 16/480) x 480 = 400 lines,
    // 400 - 240 + 2048 = 2208, its bottom 0.04 x 480 = 19 lines lower
    // (19.2 truncated with the top's rounding).
    EXPECT_EQ(q[8].hi, Uv(64, 32));
    EXPECT_EQ(q[9].lo & 0xFFFF, std::uint64_t(1688 + 364) * 16);
    EXPECT_EQ(q[9].hi, Uv(128, 64));
    const int top = int(((q[9].lo >> 16) & 0xFFFF) / 16);
    EXPECT_NEAR(top, 2208, 1);
    EXPECT_EQ(q[10].lo & 0xFFFF, std::uint64_t(1688 + 400) * 16);
    EXPECT_NEAR(int(((q[10].lo >> 16) & 0xFFFF) / 16) - top, 19, 1);
    EXPECT_EQ(q[10].lo >> 32, 0u) << "Z 0";
    EXPECT_EQ(q[10].hi, 0u);
    // ...then one REGLIST tag for the rest, the second glyph 36 pixels on.
    EXPECT_EQ(q[11].lo, 1ull | 1ull << 15 | 1ull << 58 | 6ull << 60);
    EXPECT_EQ(q[11].hi, 0x343431u);
    EXPECT_EQ(q[12].lo, 0x04030201u);
    EXPECT_EQ(q[13].lo, Xyz(1688 + 400, top));
    EXPECT_EQ(q[14].lo & 0xFFFF, std::uint64_t(1688 + 436) * 16);
    EXPECT_EQ(Sends(), 1);
}

TEST_F(SubtitleFont, EdgeCases) {
    // One character: the first sprite block alone, EOP in its tag.
    ASSERT_EQ(font.PrintFont("A", &engine), JEX::JEX_NO_ERROR);
    EXPECT_EQ(font.mPacketQWC, 12);
    EXPECT_EQ((Packet()[6].lo >> 15) & 1, 1u);
    EXPECT_EQ(Packet()[11].lo & 0x7FFF, 0u) << "the closing tag carries nothing";

    // The same pointer twice: laid out once, sent twice.
    const char* text = "ABC";
    engine.calls = 0;
    log.clear();
    font.PrintFont(text, &engine);
    font.PrintFont(text, &engine);
    EXPECT_EQ(engine.calls, 3);
    EXPECT_EQ(Sends(), 2);

    // Too wide (over 1.111 of the picture): 20, the previous line kept.
    std::vector<std::uint8_t> before(font.mPacket, font.mPacket + 16 * font.mPacketQWC);
    engine.width = 0.6f;
    EXPECT_EQ(font.PrintFont("XY", &engine), JEX::JEX_SUBTITLE_TOO_LONG);
    EXPECT_EQ(font.mLastText, text);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), font.mPacket));
    // More characters than the packet holds: 20.
    engine.width = 0.001f;
    EXPECT_EQ(font.PrintFont(std::string(60, 'a').c_str(), &engine), JEX::JEX_SUBTITLE_TOO_LONG);
    EXPECT_EQ(font.PrintFont(std::string(59, 'a').c_str(), &engine), JEX::JEX_NO_ERROR);
    // Colours are masked to their bytes; the empty text sends nothing.
    engine.red = 0x1FF;
    ASSERT_EQ(font.PrintFont("Q", &engine), JEX::JEX_NO_ERROR);
    EXPECT_EQ(Packet()[8].lo, 0x040302FFu);
    log.clear();
    EXPECT_EQ(font.PrintFont("", &engine), JEX::JEX_NO_ERROR);
    EXPECT_EQ(Sends(), 0);
    EXPECT_EQ(font.PrintFont(nullptr, &engine), JEX::JEX_NO_ERROR);
}

TEST_F(SubtitleFont, TextureSizesAndFormats) {
    // 200 x 64: TW 0 (not a power of two), TH 6.
    ASSERT_EQ(font.SetFontTexture({1, 200, 64, texels.data(), 0x2000 * 64}), JEX::JEX_NO_ERROR);
    ASSERT_EQ(font.PrintFont("A", &engine), JEX::JEX_NO_ERROR);
    EXPECT_EQ((Packet()[7].hi >> 26) & 15, 0u);
    EXPECT_EQ((Packet()[7].hi >> 30) & 15, 6u);
    EXPECT_EQ((Packet()[7].hi >> 20) & 63, 0u);
    // A format other than 1 and 2: loading and printing give 21.
    EXPECT_EQ(font.SetFontTexture({3, 64, 64, texels.data(), 0}), JEX::JEX_LOAD_TEXTURE_FAILED);
    EXPECT_EQ(font.PrintFont("B", &engine), JEX::JEX_LOAD_TEXTURE_FAILED);
    EXPECT_EQ(font.SetFontTexture({1, 257, 64, texels.data(), 0}), JEX::JEX_LOAD_TEXTURE_FAILED);
    EXPECT_EQ(font.SetFontTexture({1, 64, 64, nullptr, 0}), JEX::JEX_NO_FONT_DATA);
}

// The line drawn into video memory: the picture's set-up halves its height
// (frame mode shows each buffer row twice), the subtitle's does not, so the
// line's top lands on buffer row 384, below the 224 rows a picture fills.
TEST_F(SubtitleFont, LineLandsInTheDrawingBuffer) {
    static sceGsDBuff db;
    sceGsResetGraph(0, 1, 2, 1);
    sceGsSetDefDBuff(&db, SCE_GS_PSMCT32, 640, 448, 1, 0x31, 1);
    sceGsSwapDBuff(&db, 0); // the drawing buffer, cleared
    // White texels at the top of video memory, clear of both buffers and Z.
    ASSERT_EQ(font.SetFontTexture({1, 256, 64, texels.data(), 0x3C00 * 64}), JEX::JEX_NO_ERROR);
    struct Grey : Metrics {
        void GetCharacterParameter(char c, float& l, float& t, float& r, float& b, int& red_, int& g, int& bl, int& a,
                                   float& w, float& h) override {
            Metrics::GetCharacterParameter(c, l, t, r, b, red_, g, bl, a, w, h);
            red_ = g = bl = a = 0x80; // texels as they are
        }
    } grey;
    ASSERT_EQ(font.PrintFont("AB", &grey), JEX::JEX_NO_ERROR);
    sceGsSyncPath(0, 0);
    // The buffer drawn into: FRAME_1's page.
    const std::uint32_t bp = static_cast<std::uint32_t>(platform::hw::gs::Reg(0x4C) & 0x1FF) * 32;
    auto pixel = [bp](int x, int y) { return platform::hw::gs::ReadPixel(SCE_GS_PSMCT32, bp, 10, x, y) & 0xFFFFFF; };
    // Two 36-pixel glyphs from column 324 (2052 - 1728), rows 384 to 402.
    for (int x : {325, 360, 395})
        for (int y : {385, 401}) EXPECT_EQ(pixel(x, y), 0xFFFFFFu) << x << "," << y;
    for (auto [x, y] : {std::pair{322, 390}, std::pair{398, 390}, std::pair{360, 382}, std::pair{360, 404},
                        std::pair{360, 200}})
        EXPECT_EQ(pixel(x, y), 0u) << x << "," << y;
}

} // namespace
