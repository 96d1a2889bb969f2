// The display read-out, the double buffer of the graphics library, and PNG.
#include <SDL2/SDL.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/ee/libgraph.h"
#include "platform/host/Png.h"
#include "platform/host/Settings.h"
#include "platform/hw/Display.h"
#include "tests/platform/gfx_fixture.h"

using namespace gfxtest;

namespace {

class Display : public Gfx {};

// Gives tightly packed RGBA rows from the top down. When the header can't be read the result is
// empty and *w and *h keep the caller's values, so callers set them beforehand.
std::vector<std::uint8_t> ReadPng(const std::string& path, int* w, int* h) {
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    std::vector<std::uint8_t> px;
    if (!png_image_begin_read_from_file(&img, path.c_str())) return px;
    // The format has to be set before the size is taken: PNG_IMAGE_SIZE depends on it, and libpng
    // converts whatever the file holds to these four bytes per pixel.
    img.format = PNG_FORMAT_RGBA;
    px.resize(PNG_IMAGE_SIZE(img));
    png_image_finish_read(&img, nullptr, px.data(), 0, nullptr);
    *w = static_cast<int>(img.width);
    *h = static_cast<int>(img.height);
    return px;
}

// Points at the R, G, B, A bytes of one pixel of a 640-wide picture, with no range check; (4, 0)
// is byte 16. The pointer lasts only until the vector is reassigned.
const std::uint8_t* At(const std::vector<std::uint8_t>& pic, int x, int y) { return &pic[(std::size_t(y) * 640 + x) * 4]; }

TEST_F(Display, DoubleBufferRecordAsTheRendererReadsIt) {
    sceGsResetGraph(0, 1, 2, 1);
    sceGsDBuff db;
    sceGsSetDefDBuff(&db, SCE_GS_PSMCT32, 640, 224, SCE_GS_ZGEQUAL, SCE_GS_PSMZ16S, 1);
    EXPECT_EQ(db.disp[0].dispfb.FBP, 0u);
    // FBP counts pages of 64 x 32 pixels in this format, so a 640 x 224 buffer takes 10 x 7 = 70
    // of them. The second buffer starts at page 70 and the Z buffer at 140.
    EXPECT_EQ(db.disp[1].dispfb.FBP, 70u);
    EXPECT_EQ(db.disp[0].dispfb.FBW, 10u);
    EXPECT_EQ(db.disp[0].display.DX, 636u);
    EXPECT_EQ(db.disp[0].display.DY, 50u);
    EXPECT_EQ(db.disp[0].display.MAGH, 3u);
    EXPECT_EQ(db.disp[0].display.DH, 447u);
    // Each drawing environment targets the buffer that the display of the same index does not
    // show, so drawing stays off the screen.
    EXPECT_EQ(db.draw0.frame1.FBP, 70u);
    EXPECT_EQ(db.draw1.frame1.FBP, 0u);
    EXPECT_EQ(db.draw0.zbuf1.ZBP, 140u);
    EXPECT_EQ(db.draw0.zbuf1.PSM, 0xAu);
    // Offsets are in sixteenths of a pixel and put the middle of the 640 x 224 picture at (2048,
    // 2048).
    EXPECT_EQ(db.draw0.xyoffset1.OFX, (2048u - 320) * 16);
    EXPECT_EQ(db.draw0.xyoffset1.OFY, (2048u - 112) * 16);
    EXPECT_EQ(db.draw0.scissor1.SCAX1, 639u);
    EXPECT_EQ(db.draw0.test1.ZTST, 2u);
    // Swap 1: display 1 shows page 70, drawing environment 1 draws page 0
    // (and its clear packet clears it).
    hw::gs::WritePixel(0, 0, 10, 5, 5, 0xFFFFFFFF);
    sceGsSwapDBuff(&db, 1);
    EXPECT_EQ(hw::gs::Priv().dispfb2 & 0x1FF, 70u);
    EXPECT_EQ(hw::gs::Reg(0x4C) & 0x1FF, 0u);
    EXPECT_EQ(hw::gs::ReadPixel(0, 0, 10, 5, 5), 0u);
}

TEST_F(Display, SyncVAlternatesTheField) {
    // Each initialiser finishes before the next starts, so these are three successive fields.
    // Which field comes first is left open; only the alternation is checked.
    int a = sceGsSyncV(0), b = sceGsSyncV(0), c = sceGsSyncV(0);
    EXPECT_NE(a, b);
    EXPECT_EQ(a, c);
}

TEST_F(Display, CircuitTwoAloneInFieldModeDoublesLines) {
    // 0x66: circuit 2 only; field mode shows each buffer row on two lines.
    for (int y = 0; y < 224; ++y)
        for (int x = 0; x < 640; ++x) hw::gs::WritePixel(0, 0, 10, x, y, y % 2 ? 0xFF0000FFu : 0xFF00FF00u);
    auto& p = hw::gs::Priv();
    p.pmode = 0x66;
    // Both low bits are needed for field mode: interlace and field reading.
    p.smode2 = 3;
    p.dispfb2 = 10ull << 9;
    // Sizes are stored less one: 2560 clocks at 4 per pixel give 640 columns, and 448 lines cover
    // 224 buffer rows twice.
    p.display2 = 636 | 50ull << 12 | 3ull << 23 | 2559ull << 32 | 447ull << 44;
    p.bgcolor = 0x332211;
    auto pic = hw::display::ReadOut();
    EXPECT_EQ(At(pic, 0, 0)[1], 255);
    EXPECT_EQ(At(pic, 0, 1)[1], 255);
    EXPECT_EQ(At(pic, 0, 2)[0], 255);
    EXPECT_EQ(At(pic, 639, 447)[0], 255);
    // Moved right by 4 pixels: the first four columns read the background.
    p.display2 = (636 + 16) | 50ull << 12 | 3ull << 23 | 2559ull << 32 | 447ull << 44;
    pic = hw::display::ReadOut();
    // Column 3 lies at clock 636 + 12, four short of the new start at 652, so the background
    // shows; its red is the low byte of 0x332211. Column 4 is the first inside.
    EXPECT_EQ(At(pic, 3, 0)[0], 0x11);
    EXPECT_EQ(At(pic, 3, 0)[2], 0x33);
    EXPECT_EQ(At(pic, 4, 0)[1], 255);
}

TEST_F(Display, AccumulationMergeAveragesNeighbouringLines) {
    // 640 x 448 PSMCT16S at page 210, rows alternately 8 and 248 in red.
    for (int y = 0; y < 448; ++y)
        for (int x = 0; x < 640; ++x) hw::gs::WritePixel(10, 210 * 32, 10, x, y, y % 2 ? 31u : 1u);
    auto& p = hw::gs::Priv();
    // Both circuits are on, and circuit 1 is blended with the fixed alpha 0x80 in the top byte
    // instead of the pixels' own.
    p.pmode = 0x8027;
    p.smode2 = 1;
    p.dispfb2 = 0x514D2;
    // Bit 43 is the low bit of the starting row, so circuit 1 reads one row further down than
    // circuit 2 in the same buffer. Its height is one line less, which keeps it from reading row
    // 448.
    p.dispfb1 = 0x514D2 | 1ull << 43;
    p.display1 = 636 | 50ull << 12 | 3ull << 23 | 2559ull << 32 | 446ull << 44;
    p.display2 = 636 | 50ull << 12 | 3ull << 23 | 2559ull << 32 | 447ull << 44;
    auto pic = hw::display::ReadOut();
    // Line 0: circuit 1 reads row 1 (248), circuit 2 row 0 (8).
    EXPECT_EQ(At(pic, 10, 0)[0], (248 * 128 + 8 * 127) / 255);
    EXPECT_EQ(At(pic, 10, 1)[0], (8 * 128 + 248 * 127) / 255);
    // The last line: circuit 1 shows nothing below its 447 lines.
    EXPECT_EQ(At(pic, 10, 447)[0], 248);
}

// The read-out as the display circuits define it, pixel by pixel through
// the GS's own pixel reads: the reference the fast read-out must equal.
std::vector<std::uint8_t> ReferenceReadOut() {
    namespace gs = platform::hw::gs;
    const gs::Privileged& p = gs::Priv();
    // Takes a field of the given width starting at bit lo; the width must stay below 64 for the
    // shift to be defined.
    auto F = [](std::uint64_t v, int lo, int bits) { return (v >> lo) & ((1ull << bits) - 1); };
    struct C {
        bool on;
        int psm, dbx, dby, dx, dy, magh, magv, dw, dh;
        std::uint32_t fbp, fbw;
    };
    // Magnifications and sizes are stored less one, hence the + 1. The base is stored in pages and
    // ReadPixel takes blocks, 32 to a page.
    auto decode = [&](bool on, std::uint64_t fb, std::uint64_t d) {
        return C{on, int(F(fb, 15, 5)), int(F(fb, 32, 11)), int(F(fb, 43, 11)), int(F(d, 0, 12)), int(F(d, 12, 11)),
                 int(F(d, 23, 4)) + 1, int(F(d, 27, 2)) + 1, int(F(d, 32, 12)) + 1, int(F(d, 44, 11)) + 1,
                 std::uint32_t(F(fb, 0, 9)) * 32, std::uint32_t(F(fb, 9, 6))};
    };
    const bool field = F(p.smode2, 0, 1) && F(p.smode2, 1, 1);
    // Returns false and leaves rgba unset when the circuit is off or the position is outside its
    // window, so the caller must check the result before using the colour.
    auto pixel = [&](const C& c, int sx, int sy, std::uint32_t rgba[4]) {
        if (!c.on) return false;
        const int clk = 636 + sx * 4 - c.dx, line = 50 + sy - c.dy;
        if (clk < 0 || clk >= c.dw || line < 0 || line >= c.dh) return false;
        // The clock is divided by the magnification, so at 2 clocks per buffer pixel the output
        // takes every second column. Field mode halves the line before the vertical magnification
        // applies.
        const std::uint32_t v = gs::ReadPixel(c.psm, c.fbp, c.fbw, c.dbx + clk / c.magh,
                                              c.dby + (field ? line / 2 : line) / c.magv);
        if (c.psm == 2 || c.psm == 10) {
            // Five-bit channels are shifted without filling the low bits, so full intensity is
            // 248, not 255.
            rgba[0] = (v & 0x1F) << 3, rgba[1] = ((v >> 5) & 0x1F) << 3, rgba[2] = ((v >> 10) & 0x1F) << 3;
            rgba[3] = (v & 0x8000) ? 0x80 : 0;
        } else {
            rgba[0] = v & 0xFF, rgba[1] = (v >> 8) & 0xFF, rgba[2] = (v >> 16) & 0xFF;
            // The 24-bit format has no alpha of its own and counts as 0x80, which is full
            // strength.
            rgba[3] = c.psm == 1 ? 0x80 : v >> 24;
        }
        return true;
    };
    const C c1 = decode(F(p.pmode, 0, 1), p.dispfb1, p.display1), c2 = decode(F(p.pmode, 1, 1), p.dispfb2, p.display2);
    const bool mmod = F(p.pmode, 5, 1), slbg = F(p.pmode, 7, 1);
    const std::uint32_t alp = std::uint32_t(F(p.pmode, 8, 8));
    std::vector<std::uint8_t> out(640 * 448 * 4);
    for (int y = 0; y < 448; ++y)
        for (int x = 0; x < 640; ++x) {
            std::uint32_t a[4], b[4];
            const bool has1 = pixel(c1, x, y, a);
            // The background replaces circuit 2 when bit 7 of PMODE selects it, and also wherever
            // circuit 2 has nothing to show.
            if (slbg || !pixel(c2, x, y, b)) {
                b[0] = p.bgcolor & 0xFF, b[1] = (p.bgcolor >> 8) & 0xFF, b[2] = (p.bgcolor >> 16) & 0xFF;
            }
            std::uint8_t* o = &out[(std::size_t(y) * 640 + x) * 4];
            // Pixel alpha runs to 0x80 for opaque, so it is doubled and capped: 0x40 becomes 128
            // and 0x80 becomes 255. The fixed alpha is used as it is.
            const std::uint32_t al = has1 ? (mmod ? alp : std::min<std::uint32_t>(a[3] * 2, 255)) : 0;
            for (int k = 0; k < 3; ++k) o[k] = std::uint8_t(has1 ? (a[k] * al + b[k] * (255 - al)) / 255 : b[k]);
            o[3] = 255;
        }
    return out;
}

// The read-out's quick paths (whole words of one circuit, the split
// addressing of the 32- and 16-bit arrangements) give the bytes the
// circuits' definition gives, over a table of display set-ups.
TEST_F(Display, TheReadOutEqualsThePixelByPixelDefinition) {
    namespace gs = platform::hw::gs;
    for (int y = 0; y < 512; ++y)
        for (int x = 0; x < 640; ++x) {
            // Alpha 0x40 makes the case with pixel alpha a true blend, and the colours vary along
            // both axes so that a wrong column or row shows up.
            gs::WritePixel(0, 0, 10, x, y, 0x40000000u | std::uint32_t(x * 7 & 0xFF) | std::uint32_t(y * 3 & 0xFF) << 8 |
                                               std::uint32_t((x ^ y) & 0xFF) << 16);
            // Block 4096 is page 128, the base the 16-bit cases put in their DISPFB values.
            gs::WritePixel(2, 4096, 10, x, y, std::uint32_t((x * 31 + y * 17) & 0xFFFF));
        }
    const std::uint64_t full = 636ull | 50ull << 12 | 3ull << 23 | (2560ull - 1) << 32 | (448ull - 1) << 44;
    // At 2 clocks per buffer pixel, 1000 clocks cover 250 output columns from 16 and 300 lines
    // from 10, leaving background or the other circuit on all sides.
    const std::uint64_t shifted = 700ull | 60ull << 12 | 1ull << 23 | (1000ull - 1) << 32 | (300ull - 1) << 44;
    const std::uint64_t lower = 636ull | 60ull << 12 | 3ull << 23 | (2560ull - 1) << 32 | (448ull - 1) << 44;
    const struct {
        const char* what;
        std::uint64_t pmode, smode2, dispfb1, display1, dispfb2, display2;
    } cases[] = {
        {"circuit 2 alone, 32-bit (the game's)", 0x66, 0, 0, 0, 10u << 9, full},
        {"circuit 1 alone at full alpha", 0x1 | 0x20 | 0xFF00, 0, 10u << 9, full, 0, 0},
        {"circuit 1 over circuit 2, alpha from the pixels", 0x3, 0, 10u << 9, shifted, 10u << 9 | 2u << 15 | 128u, full},
        {"circuit 2 alone, 16-bit, narrower and offset", 0x66, 0, 0, 0, 10u << 9 | 2u << 15 | 128u, shifted},
        {"circuit 2 in field mode", 0x66, 3, 0, 0, 10u << 9, full},
        {"background only (circuit 1 over the background colour)", 0x1 | 0x80, 0, 10u << 9, shifted, 0, 0},
        {"both circuits 16-bit, blended half and half (a level's)", 0x3 | 0x20 | 0x8000, 0,
         10u << 9 | 10u << 15 | 128u, full, 10u << 9 | 2u << 15 | 128u, full},
        {"both circuits 16-bit at another alpha, circuit 2 starting lower", 0x3 | 0x20 | 0xC800, 0,
         10u << 9 | 2u << 15 | 128u, full, 10u << 9 | 2u << 15 | 128u, lower},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        gs::Privileged& p = gs::Priv();
        // Every register the read-out is compared on is set anew, so no case depends on the one
        // before it.
        p.pmode = c.pmode;
        p.smode2 = c.smode2;
        p.dispfb1 = c.dispfb1;
        p.display1 = c.display1;
        p.dispfb2 = c.dispfb2;
        p.display2 = c.display2;
        p.bgcolor = 0x203040;
        EXPECT_TRUE(platform::hw::display::ReadOut() == ReferenceReadOut());
    }
}

TEST_F(Display, PngHoldsTheReadOut) {
    // Green repeats every 256 columns, while the rows below keep what memory held; the comparison
    // is with the read-out itself, not with a fixed pattern.
    for (int x = 0; x < 640; ++x) hw::gs::WritePixel(0, 0, 10, x, 0, 0x80000000u | std::uint32_t(x & 0xFF) << 8);
    auto& p = hw::gs::Priv();
    p.pmode = 0x66;
    p.smode2 = 3;
    p.dispfb2 = 10ull << 9;
    p.display2 = 636 | 50ull << 12 | 3ull << 23 | 2559ull << 32 | 447ull << 44;
    auto pic = hw::display::ReadOut();
    std::filesystem::create_directories(BRONDELS_TEST_TMP);
    std::string path = std::string(BRONDELS_TEST_TMP) + "/readout.png";
    ASSERT_TRUE(platform::WritePng(path, pic.data(), 640, 448));
    int w = 0, h = 0;
    // PNG is lossless, so every byte has to match, alpha included. This call also fills w and h
    // for the two checks after it.
    EXPECT_EQ(ReadPng(path, &w, &h), pic);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 448);
    ::testing::internal::CaptureStderr();
    // The parent directory does not exist, so opening fails; the writer must return false and
    // report it on stderr.
    EXPECT_FALSE(platform::WritePng(std::string(BRONDELS_TEST_TMP) + "/no/such/dir/x.png", pic.data(), 640, 448));
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("cannot open"), std::string::npos);
}

} // namespace

namespace {

TEST_F(Display, NoWindowSettingNeverStartsSdl) {
    unsetenv("BRONDELS_WINDOW");
    platform::ReloadSettings();
    sceGsSyncV(0);
    // Zero asks for all SDL subsystems at once. The state belongs to the process, so SDL started
    // by an earlier test in the same run would fail this too.
    EXPECT_EQ(SDL_WasInit(0), 0u);
}

TEST(DisplayDeathTest, AWindowScaleOutsideOneToFourStopsTheProgram) {
    // The block runs in a child process, so neither the changed variable nor the exit reaches the
    // other tests. 5 is the first value above the range.
    EXPECT_EXIT(
        {
            setenv("BRONDELS_WINDOW", "5", 1);
            platform::ReloadSettings();
        },
        ::testing::ExitedWithCode(1), "BRONDELS_WINDOW=5: not a valid value");
}

} // namespace
