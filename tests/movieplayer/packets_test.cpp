// The GS packets of the movie player, bit for bit.
#include <gtest/gtest.h>

#include <vector>

#include "movieplayer/ps2packets.h"
#include "platform/hw/Bus.h"

namespace {

using JEX::QW;

struct Area {
    explicit Area(std::size_t bytes) : p(static_cast<QW*>(platform::hw::BusAlloc(bytes, 64))) {}
    ~Area() { platform::hw::BusFree(p); }
    QW* p;
};

int Id(const QW& q) { return int((q.lo >> 28) & 7); }
int Qwc(const QW& q) { return int(q.lo & 0xFFFF); }
std::uint32_t Addr(const QW& q) { return std::uint32_t(q.lo >> 32); }
bool Eop(const QW& q) { return (q.lo >> 15) & 1; }

TEST(MoviePackets, WritersPlaceTheirFields) {
    QW q;
    JEX::setDMAscTag(&q, 1, 0x12345678, 1, 3, 2, 0x40);
    EXPECT_EQ(q.lo, 0x40ull | 2ull << 26 | 3ull << 28 | 1ull << 31 | 0x12345670ull << 32 | 1ull << 63);
    EXPECT_EQ(q.hi, 0u);
    JEX::setGIFtag(&q, 0x34343160, 8, 1, 0x11E, 1, 1, 19);
    EXPECT_EQ(q.lo, 19ull | 1ull << 15 | 1ull << 46 | 0x11Eull << 47 | 1ull << 58 | 8ull << 60);
    EXPECT_EQ(q.hi, 0x34343160u);
    JEX::setBITBLTBUF(&q, 12960, 1, 0);
    EXPECT_EQ(q.hi, 0x50u);
    EXPECT_EQ(q.lo, 12960ull << 32 | 1ull << 48);
    JEX::setTRXPOS(&q, 0, 16, 32);
    EXPECT_EQ(q.hi, 0x51u);
    EXPECT_EQ(q.lo, 16ull << 32 | 32ull << 48);
    JEX::setTRXREG(&q, 16, 16);
    EXPECT_EQ(q.lo, 16ull | 16ull << 32);
    JEX::setTRXDIR(&q, 0);
    EXPECT_EQ(q.hi, 0x53u);
}

// Walks a picture upload, checking each strip's layout; returns the strips.
struct Strip {
    int blocks = 0;
    int drawQwc = 0;
    std::uint64_t tex0 = 0, xyz0 = 0, xyz1 = 0;
    bool eop = false, borderEop = false;
    std::vector<std::uint32_t> refs;
};

std::vector<Strip> Walk(const QW* q, const QW* end) {
    std::vector<Strip> strips;
    while (q < end && Id(*q) != 7) {
        Strip s;
        EXPECT_EQ(Id(*q), 1);
        EXPECT_EQ(Qwc(*q), 3);
        EXPECT_EQ(q[2].hi, 0x50u);
        EXPECT_EQ(q[2].lo, 12960ull << 32 | 1ull << 48);
        q += 4;
        while (Id(*q) == 1 && Qwc(*q) == 4) {
            EXPECT_EQ((q[4].lo >> 58) & 3, 2u); // IMAGE
            EXPECT_EQ(q[4].lo & 0x7FFF, 64u);
            EXPECT_EQ(Id(q[5]), 3);
            EXPECT_EQ(Qwc(q[5]), 64);
            s.refs.push_back(Addr(q[5]));
            ++s.blocks;
            q += 6;
        }
        s.drawQwc = Qwc(*q);
        const QW* d = q + 1;
        EXPECT_EQ(d[0].hi, 0xEEEEEu);
        EXPECT_EQ(d[1].lo, 0x8000000044u);
        EXPECT_EQ(d[2].lo, 0x3000Du);
        EXPECT_EQ(d[3].lo, 1u);
        EXPECT_EQ(d[4].lo, 0x100000000u);
        EXPECT_EQ(d[6].hi, 0x34343160u);
        s.eop = Eop(d[6]);
        EXPECT_EQ(d[7].lo, 0x11Eu);
        s.tex0 = d[7].hi;
        EXPECT_EQ(d[8].lo, 0x80808080u);
        s.xyz0 = d[9].lo;
        EXPECT_EQ(d[9].hi, (63u << 4) | (std::uint64_t(479 << 4) << 16));
        s.xyz1 = d[10].lo;
        if (s.drawQwc == 14) s.borderEop = Eop(d[11]);
        q += 1 + s.drawQwc;
        strips.push_back(s);
    }
    EXPECT_EQ(Id(*q), 7);
    return strips;
}

TEST(MoviePackets, FullWidthPictureHasElevenStripsWithoutBorder) {
    Area area(JEX::loadImagePacketSize(720, 480) + 64);
    Area picture(45 * 30 * 1024);
    QW* end = JEX::setLoadImageTags2(area.p, picture.p, 0, 16, 720, 480, 480, 640, 1.0f, 1.0f);
    EXPECT_EQ((end - area.p) * 16, JEX::loadImagePacketSize(720, 480));
    auto strips = Walk(area.p, end);
    ASSERT_EQ(strips.size(), 11u);
    std::uint32_t base = platform::hw::BusAddress(picture.p) & 0x0FFFFFFF, next = base;
    for (std::size_t i = 0; i < strips.size(); ++i) {
        EXPECT_EQ(strips[i].drawQwc, 11);
        EXPECT_EQ(strips[i].tex0, 0x6580072A0u);
        EXPECT_EQ(strips[i].eop, i == 10);
        EXPECT_EQ(strips[i].blocks, 4 * 30);
        for (std::uint32_t r : strips[i].refs) { // column after column
            EXPECT_EQ(r, next);
            next += 1024;
        }
        // left(s) = x + 1688 + 64 s; top = y + 2048 - 240; bottom = top + 240.
        EXPECT_EQ(strips[i].xyz0, std::uint64_t((1688 + 64 * int(i)) << 4) | std::uint64_t((16 + 1808) << 4) << 16);
        EXPECT_EQ(strips[i].xyz1,
                  std::uint64_t((1688 + 64 * int(i + 1)) << 4) | std::uint64_t((16 + 1808 + 240) << 4) << 16);
    }
}

TEST(MoviePackets, NarrowPictureHasBorderFills) {
    Area area(JEX::loadImagePacketSize(512, 480) + 64);
    Area picture(32 * 30 * 1024);
    QW* end = JEX::setLoadImageTags2(area.p, picture.p, 104, 16, 512, 480, 480, 640, 1.0f, 1.0f);
    auto strips = Walk(area.p, end);
    ASSERT_EQ(strips.size(), 8u);
    for (std::size_t i = 0; i < strips.size(); ++i) {
        EXPECT_EQ(strips[i].drawQwc, 14);
        EXPECT_FALSE(strips[i].eop);
        EXPECT_EQ(strips[i].borderEop, i == 7);
    }
}

TEST(MoviePackets, TileUploadRepeatsOneTile) {
    int blocks = 45 * 60;
    Area area(std::size_t(blocks) * 96 + 256);
    Area tile(1024);
    QW* end = JEX::setLoadImageTagsTile(area.p, tile.p, 0, 0, 720, 960);
    EXPECT_EQ(end - area.p, 4 + blocks * 6 + 1);
    std::uint32_t addr = platform::hw::BusAddress(tile.p) & 0x0FFFFFFF;
    int count = 0;
    for (const QW* q = area.p + 4; Id(*q) != 7; q += 6, ++count) {
        EXPECT_EQ(Addr(q[5]), addr);
        int c = count / 60, r = count % 60;
        EXPECT_EQ(q[2].lo, std::uint64_t(16 * c) << 32 | std::uint64_t(16 * r) << 48);
        EXPECT_EQ(Eop(q[4]), count == blocks - 1);
    }
    EXPECT_EQ(count, blocks);
}

TEST(MoviePackets, BackgroundPacketCoversTheScreenIn466Quadwords) {
    Area area(16000);
    EXPECT_EQ(JEX::setBackgroundPacket(area.p, 1), 466);
    const QW* q = area.p;
    EXPECT_EQ(q[0].hi, 0xEEEu);
    EXPECT_EQ(q[2].lo, 0x30002u);
    EXPECT_EQ(q[4].hi, 0x10u);
    EXPECT_EQ(q[5].lo, 0x4Cu);
    EXPECT_EQ(q[JEX::kBackgroundColourQW].hi, 0u);
    for (int c = 0; c < 23; ++c) {
        const QW* col = q + 6 + c * 20;
        EXPECT_EQ(col[0].lo, 19ull | 1ull << 15 | 1ull << 46 | 0x4Cull << 47 | 1ull << 58 | 2ull << 60);
        EXPECT_EQ(col[0].hi, 0x55u);
        for (int r = 0; r < 19; ++r) {
            std::uint64_t y = std::uint64_t(2048 - 240 + 32 * r) << 4;
            EXPECT_EQ(col[1 + r].lo, std::uint64_t(1688 + 32 * (c + 1)) << 4 | y << 16);
            EXPECT_EQ(col[1 + r].hi, std::uint64_t(1688 + 32 * c) << 4 | y << 16);
        }
    }
    JEX::setBackgroundPacket(area.p, 0); // 576 lines: starts 288 above the centre
    EXPECT_EQ(area.p[7].lo >> 16 & 0xFFFF, std::uint64_t(2048 - 288) << 4);
}

} // namespace
