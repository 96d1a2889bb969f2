// gscard OUT.png: draws a test card through DMA channel 1, VIF1's DIRECT
// path and the GS stand-in (Gouraud shading, an 8-bit texture through a
// palette, blending, depth test, the green-to-alpha copy of a 32-bit page
// seen as 16-bit, and a merge of both read circuits), then writes the
// display read-out as a PNG. With BRONDELS_WINDOW set it stays on screen for
// three seconds.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/ee/libdma.h"
#include "platform/ee/libgraph.h"
#include "platform/host/Png.h"
#include "platform/host/Settings.h"
#include "platform/hw/Bus.h"
#include "platform/hw/Display.h"
#include "platform/hw/Regs.h"
#include "tools/lib/GsWriter.h"

using namespace tools::gs;

namespace {

constexpr int kW = 640, kH = 448;
constexpr int kOx = 2048 - kW / 2, kOy = 2048 - kH / 2; // drawing offset in pixels

int X(double x) { return static_cast<int>((kOx + x) * 16); }
int Y(double y) { return static_cast<int>((kOy + y) * 16); }

// A DMA chain for VIF1: each GIF packet travels in a CNT tag with FLUSHA and
// DIRECT; the chain ends with an END tag.
class Chain {
public:
    void Direct(const Packet& gif) {
        Packet tag;
        tag.Qword(DmaTag(static_cast<int>(gif.Qwords()), 1, 0), u64(0x13000000) | u64(0x50000000 + gif.Qwords()) << 32);
        Append(tag);
        Append(gif);
    }
    void End() {
        Packet tag;
        tag.Qword(DmaTag(0, 7, 0), 0);
        Append(tag);
    }
    void Send() {
        void* mem = platform::hw::BusAlloc(bytes_.size());
        std::memcpy(mem, bytes_.data(), bytes_.size());
        sceDmaChan* ch = sceDmaGetChan(1);
        ch->chcr.TTE = 1;
        sceDmaSend(ch, mem);
        sceDmaSync(ch, 0, 0);
        platform::hw::BusFree(mem);
    }

private:
    void Append(const Packet& p) { bytes_.insert(bytes_.end(), p.Bytes(), p.Bytes() + p.Qwords() * 16); }
    std::vector<std::uint8_t> bytes_;
};

// An image upload as GIF packets: registers, then IMAGE data.
void Upload(Chain& c, int dbp, int dbw, int psm, int w, int h, const void* data, std::size_t bytes) {
    Packet p;
    p.ADBlock({{0x50, Bitbltbuf(0, 0, 0, dbp, dbw, psm)}, {0x51, Trxpos(0, 0, 0, 0)}, {0x52, Trxreg(w, h)}, {0x53, 0}},
              0);
    std::size_t qwc = (bytes + 15) / 16;
    p.GifTag(static_cast<int>(qwc), 1, 0, 0, 2, 0, 0);
    std::vector<std::uint8_t> padded(qwc * 16, 0);
    std::memcpy(padded.data(), data, bytes);
    for (std::size_t i = 0; i < qwc; ++i) {
        u64 lo, hi;
        std::memcpy(&lo, &padded[i * 16], 8);
        std::memcpy(&hi, &padded[i * 16 + 8], 8);
        p.Qword(lo, hi);
    }
    c.Direct(p);
}

void Card(Chain& c) {
    // Target: 640 x 448 PSMCT32 at page 0, Z16S at page 140 (Z writes on).
    Packet env;
    env.ADBlock({{0x4C, Frame(0, 10, 0, 0)},
                 {0x4E, Zbuf(140, 0xA, 0)},
                 {0x18, Xyoffset(kOx * 16, kOy * 16)},
                 {0x40, Scissor(0, kW - 1, 0, kH - 1)},
                 {0x47, TestReg(0, 0, 0, 0, 1, 1)},
                 {0x1A, 1},
                 {0x46, 1},
                 {0x42, Alpha(0, 1, 0, 1, 0)}});
    c.Direct(env);
    // Gouraud background: a strip of two triangles, blue at the top to dark
    // red at the bottom, Z 0 everywhere.
    Packet bg;
    bg.ADBlock({{0x00, Prim(4, 1, 0, 0, 0, 0, 0)},
                {0x01, Rgbaq(20, 40, 160, 0x80)}, {0x05, Xyz(X(0), Y(0), 0)},
                {0x01, Rgbaq(40, 160, 200, 0x80)}, {0x05, Xyz(X(kW), Y(0), 0)},
                {0x01, Rgbaq(120, 20, 40, 0x80)}, {0x05, Xyz(X(0), Y(kH), 0)},
                {0x01, Rgbaq(200, 120, 20, 0x80)}, {0x05, Xyz(X(kW), Y(kH), 0)}});
    c.Direct(bg);
    // Colour bars with a ramp of alpha, blended over the background.
    const int bars[7][3] = {{255, 255, 255}, {255, 255, 0}, {0, 255, 255}, {0, 255, 0}, {255, 0, 255}, {255, 0, 0}, {0, 0, 255}};
    for (int i = 0; i < 7; ++i) {
        Packet p;
        p.ADBlock({{0x00, Prim(6, 0, 0, 0, 1, 0, 0)}, {0x01, Rgbaq(bars[i][0], bars[i][1], bars[i][2], 0x40 + i * 12)},
                   {0x05, Xyz(X(40 + i * 80), Y(24), 0)}, {0x05, Xyz(X(40 + i * 80 + 72), Y(120), 0)}});
        c.Direct(p);
    }
    // An 8-bit texture (64 x 64 rings) with a CT32 palette in CSM1 order.
    std::vector<std::uint8_t> tex(64 * 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            double r = std::sqrt((x - 31.5) * (x - 31.5) + (y - 31.5) * (y - 31.5));
            tex[std::size_t(y) * 64 + x] = static_cast<std::uint8_t>(static_cast<int>(r * 8) & 0xFF);
        }
    std::uint32_t pal[256];
    for (int i = 0; i < 256; ++i) {
        int j = (i & 0xE7) | ((i & 8) << 1) | ((i & 16) >> 1);
        int band = (i / 32) % 2;
        pal[j] = band ? (0x80000000u | std::uint32_t(i) << 8 | 0xFFu) : (0x80000000u | std::uint32_t(255 - i) << 16);
    }
    Upload(c, 12000, 2, 19, 64, 64, tex.data(), tex.size());
    Upload(c, 12200, 1, 0, 16, 16, pal, sizeof pal);
    Packet tx;
    tx.ADBlock({{0x06, Tex0(12000, 2, 19, 6, 6, 1, 0, 12200, 0, 0, 0, 1)},
                {0x14, Tex1(0, 0, 1, 1, 0, 0, 0)},
                {0x08, Clamp(0, 0, 0, 0, 0, 0)},
                {0x00, Prim(6, 0, 1, 0, 0, 1, 0)},
                {0x01, Rgbaq(0x80, 0x80, 0x80, 0x80)},
                {0x03, Uv(0, 0)}, {0x05, Xyz(X(40), Y(150), 0)},
                {0x03, Uv(64 * 16, 64 * 16)}, {0x05, Xyz(X(232), Y(342), 0)},
                {0x03, Uv(0, 0)}, {0x05, Xyz(X(260), Y(150), 0)},
                {0x03, Uv(128 * 16, 128 * 16)}, {0x05, Xyz(X(452), Y(342), 0)}});
    c.Direct(tx);
    // Depth: two triangles crossing in Z (GEQUAL), one red one green.
    Packet z;
    z.ADBlock({{0x47, TestReg(0, 0, 0, 0, 1, 2)},
               {0x00, Prim(3, 1, 0, 0, 0, 0, 0)},
               {0x01, Rgbaq(255, 40, 40, 0x80)}, {0x05, Xyz(X(470), Y(150), 100)},
               {0x01, Rgbaq(255, 40, 40, 0x80)}, {0x05, Xyz(X(620), Y(150), 60000)},
               {0x01, Rgbaq(255, 40, 40, 0x80)}, {0x05, Xyz(X(545), Y(340), 30000)},
               {0x01, Rgbaq(40, 255, 40, 0x80)}, {0x05, Xyz(X(470), Y(340), 60000)},
               {0x01, Rgbaq(40, 255, 40, 0x80)}, {0x05, Xyz(X(620), Y(340), 100)},
               {0x01, Rgbaq(40, 255, 40, 0x80)}, {0x05, Xyz(X(545), Y(150), 30000)},
               {0x47, TestReg(0, 0, 0, 0, 1, 1)}});
    c.Direct(z);
    // Green to alpha on the bottom band (CT32 rows 384-447 = pages 120-139):
    // the page seen as 16-bit, sprites 8 wide reading 8 columns to their
    // left, upper byte only (FBMSK 0x3FFF): each pixel's green lands in its
    // alpha.
    Packet g;
    g.ADBlock({{0x4C, Frame(0, 10, 2, 0x3FFF)},
               {0x18, Xyoffset(0, 0)},
               {0x40, Scissor(0, kW - 1, 0, 2 * kH - 1)},
               {0x06, Tex0(0, 10, 2, 10, 10, 1, 1)},
               {0x14, 0},
               {0x08, 0}});
    c.Direct(g);
    for (int x = 0; x < kW; x += 16) {
        Packet s;
        s.ADBlock({{0x00, Prim(6, 0, 1, 0, 0, 1, 0)},
                   {0x03, Uv(x * 16 + 8, 768 * 16 + 8)}, {0x05, Xyz((x + 8) * 16, 768 * 16, 0)},
                   {0x03, Uv((x + 8) * 16 + 8, 896 * 16 + 8)}, {0x05, Xyz((x + 16) * 16, 896 * 16, 0)}});
        c.Direct(s);
    }
    c.End();
}

} // namespace

int main(int argc, char** argv) {
    const char* usage = "usage: gscard OUT.png\n  draws the graphics test card and writes the screen as a PNG\n";
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(usage, stdout);
        return 0;
    }
    if (argc != 2 || argv[1][0] == '-') {
        if (argc >= 2) std::fprintf(stderr, "gscard: unexpected argument \"%s\"\n", argv[argc >= 3 && argv[1][0] != '-' ? 2 : 1]);
        std::fputs(usage, stderr);
        return 2;
    }
    sceGsResetGraph(0, 1, 2, 0);
    Chain chain;
    Card(chain);
    chain.Send();
    // Circuit 1 shows the 640 x 448 picture one line lower, merged by each
    // pixel's alpha over a white background (the bottom band's alpha is its
    // green); circuit 2 is set up the same way without the line offset.
    using namespace platform::hw;
    Write64(kGS_PMODE, 0x0087);
    Write64(kGS_SMODE2, 1);
    Write64(kGS_DISPFB1, 10ull << 9 | 1ull << 43);
    Write64(kGS_DISPFB2, 10ull << 9);
    Write64(kGS_DISPLAY1, 636 | 50ull << 12 | 3ull << 23 | 2559ull << 32 | 446ull << 44);
    Write64(kGS_DISPLAY2, 636 | 50ull << 12 | 3ull << 23 | 2559ull << 32 | 447ull << 44);
    Write64(kGS_BGCOLOR, 0xFFFFFF);
    int blanks = platform::GetSettings().window > 0 ? 180 : 1;
    for (int i = 0; i < blanks; ++i) sceGsSyncV(0);
    std::vector<std::uint8_t> pic = display::ReadOut();
    if (!platform::WritePng(argv[1], pic.data(), display::kWidth, display::kHeight)) {
        std::fprintf(stderr, "gscard: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
