// DMA packets of the movie player for the GS.
#include "movieplayer/ps2packets.h"

#include "platform/hw/Bus.h"
#include "platform/hw/Regs.h"

namespace JEX {
namespace {

// Builds GIF and DMA source-chain packets quadword by quadword and starts them on DMA channel 2.
// The small writers fill the one quadword they are given; the packet builders step through memory
// with them and return the end position or, for the background, the count. Upload packets mix CNT
// tags, whose data follows inline, with REF tags that pull 64 quadwords of pixels from elsewhere,
// and close with an END tag for loadImage. The background packet holds no DMA tags, so it suits
// sendGif.
constexpr std::uint64_t kAD = 0xE;
constexpr int kCnt = 1, kRef = 3, kEnd = 7;
constexpr std::uint64_t ALPHA_1 = 0x42, TEST_1 = 0x47, TEX1_1 = 0x14, ZBUF_1 = 0x4E, TEXFLUSH = 0x3F;

constexpr std::uint32_t D2_CHCR = 0x1000A000, D2_MADR = 0x1000A010, D2_QWC = 0x1000A020, D2_TADR = 0x1000A030;

std::uint32_t Phys(const void* p) { return platform::hw::BusAddress(p) & 0x0FFFFFFF; }

// Vertices are 12.4 fixed point, x in bits 0-15 and y in bits 16-31, with Z left 0: x = 2048
// becomes 0x8000.
std::uint64_t Xyz(int x, int y) {
    return (std::uint64_t(std::uint32_t(x << 4) & 0xFFFF)) | (std::uint64_t(std::uint32_t(y << 4) & 0xFFFF) << 16);
}

std::uint64_t Uv(int u, int v) {
    return (std::uint64_t(std::uint32_t(u << 4) & 0x3FFF)) | (std::uint64_t(std::uint32_t(v << 4) & 0x3FFF) << 16);
}

} // namespace

void setDMAscTag(QW* q, int spr, std::uint32_t addr, int irq, int id, int pce, int qwc) {
    // The address mask drops the low four bits, so data behind a tag must start on a 16-byte
    // boundary.
    q->lo = std::uint64_t(qwc & 0xFFFF) | std::uint64_t(pce & 3) << 26 | std::uint64_t(id & 7) << 28 |
            std::uint64_t(irq & 1) << 31 | std::uint64_t(addr & 0x7FFFFFF0u) << 32 | std::uint64_t(spr & 1) << 63;
    q->hi = 0;
}

void setGIFtag(QW* q, std::uint64_t regs, int nreg, int flg, int prim, int pre, int eop, int nloop) {
    q->lo = std::uint64_t(nloop & 0x7FFF) | std::uint64_t(eop & 1) << 15 | std::uint64_t(pre & 1) << 46 |
            std::uint64_t(prim & 0x7FF) << 47 | std::uint64_t(flg & 3) << 58 | std::uint64_t(nreg & 0xF) << 60;
    q->hi = regs;
}

void setGIFad(QW* q, std::uint64_t reg, std::uint64_t data) {
    q->lo = data;
    q->hi = reg;
}

void setBITBLTBUF(QW* q, int dbp, int dbw, int dpsm) {
    // The source fields stay 0 because the pixels come from the host. dbw counts units of 64
    // pixels: 12 is a buffer 768 pixels wide.
    setGIFad(q, 0x50, std::uint64_t(dbp & 0x3FFF) << 32 | std::uint64_t(dbw & 0x3F) << 48 | std::uint64_t(dpsm & 0x3F) << 56);
}

void setTRXPOS(QW* q, int dir, int dsax, int dsay) {
    setGIFad(q, 0x51, std::uint64_t(dsax & 0x7FF) << 32 | std::uint64_t(dsay & 0x7FF) << 48 | std::uint64_t(dir & 3) << 59);
}

void setTRXREG(QW* q, int width, int height) {
    setGIFad(q, 0x52, std::uint64_t(width & 0xFFF) | std::uint64_t(height & 0xFFF) << 32);
}

// Writing TRXDIR starts the transfer, so the other three transfer registers must be set before it.
void setTRXDIR(QW* q, int dir) { setGIFad(q, 0x53, std::uint64_t(dir & 3)); }

QW* setLoadImageTagsYX(QW* q, const void* image, int stride, int x, int y, int width, int height) {
    std::uint32_t addr = Phys(image);
    setDMAscTag(q++, 0, 0, 0, kCnt, 0, 3);
    setGIFtag(q++, kAD, 1, 0, 0, 0, 0, 2);
    setBITBLTBUF(q++, 0, 12, 0);
    setTRXREG(q++, 16, 16);
    int cols = width / 16, rows = height / 16;
    // Blocks run down a column before moving right, and the image must be stored in that order. A
    // block costs 6 quadwords: 32 x 32 pixels take 4 + 4 * 6 + 1 = 29.
    for (int c = 0; c < cols; ++c) {
        for (int r = 0; r < rows; ++r) {
            bool last = c == cols - 1 && r == rows - 1;
            setDMAscTag(q++, 0, 0, 0, kCnt, 0, 4);
            setGIFtag(q++, kAD, 1, 0, 0, 0, 0, 2);
            setTRXPOS(q++, 0, x + 16 * c, y + 16 * r);
            setTRXDIR(q++, 0);
            // Image-mode tag for the 64 quadwords (16 * 16 * 4 bytes) the REF tag supplies. EOP is
            // set on the last block alone, which keeps the upload one GIF packet.
            setGIFtag(q++, 0, 0, 2, 0, 0, last ? 1 : 0, 64);
            setDMAscTag(q++, 0, addr, 0, kRef, 0, 64);
            addr += static_cast<std::uint32_t>(stride);
        }
    }
    setDMAscTag(q++, 0, 0, 0, kEnd, 0, 0);
    return q;
}

QW* setLoadImageTagsTile(QW* packet, const void* tile, int x, int y, int width, int height) {
    // Stride 0 keeps the address in place, so one 1,024-byte tile is repeated over the area.
    return setLoadImageTagsYX(packet, tile, 0, x, y, width, height);
}

int loadImagePacketSize(int width, int height) {
    int strips = (width / 16) / 4, rows = height / 16;
    bool border = strips < 11;
    // Must match what setLoadImageTagsYX2 writes. For 640 x 480 it is 10 * (64 + 11520 + 16 + 224)
    // + 16 = 118256 bytes.
    return strips * (64 + rows * 4 * 96 + 16 + (border ? 224 : 176)) + 16;
}

QW* setLoadImageTagsYX2(QW* q, const void* picture, int stride, int x, int y, int width, int height,
                        int frameHeight, int displayWidth, float hScale, float vScale) {
    int strips = (width / 16) / 4, rows = height / 16;
    bool border = strips < 11;
    // Margins that centre the scaled picture. With displayWidth 640 and hScale 0.5, w is 160 and a
    // strip is 320 * 0.1 = 32 wide; the tenth makes ten strips span the scaled width.
    int w = static_cast<int>(displayWidth * (1.0f - hScale) * 0.5f);
    int a = static_cast<int>(height * (1.0f - vScale) * 0.5f);
    float stripWidth = static_cast<float>(static_cast<int>(displayWidth * hScale)) * 0.1f;
    int drawn = static_cast<int>((height / 2) * vScale); // the library runs in frame mode
    int top = y + 2048 - frameHeight / 2 + a;
    int bottom = top + drawn;
    // A strip's right edge is computed as left(s + 1), so rounding opens no gap between
    // neighbours.
    auto left = [&](int s) { return x + 1688 + w + static_cast<int>(s * stripWidth); };
    std::uint32_t addr = Phys(picture);
    for (int s = 0; s < strips; ++s) {
        bool last = s == strips - 1;
        setDMAscTag(q++, 0, 0, 0, kCnt, 0, 3);
        setGIFtag(q++, kAD, 1, 0, 0, 0, 0, 2);
        // The strips share one staging buffer, so a strip must be drawn before the next is
        // uploaded.
        setBITBLTBUF(q++, 12960, 1, 0);
        setTRXREG(q++, 16, 16);
        for (int j = 0; j < 4; ++j) {
            for (int k = 0; k < rows; ++k) {
                setDMAscTag(q++, 0, 0, 0, kCnt, 0, 4);
                setGIFtag(q++, kAD, 1, 0, 0, 0, 0, 2);
                setTRXPOS(q++, 0, 16 * j, 16 * k);
                setTRXDIR(q++, 0);
                setGIFtag(q++, 0, 0, 2, 0, 0, 0, 64);
                setDMAscTag(q++, 0, addr, 0, kRef, 0, 64);
                addr += static_cast<std::uint32_t>(stride);
            }
        }
        setDMAscTag(q++, 0, 0, 0, kCnt, 0, border ? 14 : 11);
        setGIFtag(q++, 0xEEEEE, 5, 0, 0, 0, 0, 1);
        setGIFad(q++, ALPHA_1, 0x8000000044);
        setGIFad(q++, TEST_1, 0x3000D);
        setGIFad(q++, TEX1_1, 1);
        setGIFad(q++, ZBUF_1, 0x100000000);
        // Drops cached texels; without it the sprite could sample the strip staged before.
        setGIFad(q++, TEXFLUSH, 1);
        // Eight registers in four quadwords, read from the low nibble up: PRIM, TEX0, RGBAQ, UV,
        // XYZ, UV, XYZ and a UV that fills the last half. The low 14 bits of the TEX0 value are
        // 12960, the staging address above, so the two must change together.
        setGIFtag(q++, 0x34343160, 8, 1, 0, 0, last && !border ? 1 : 0, 1);
        *q++ = QW{0x11E, 0x6580072A0};
        *q++ = QW{0x80808080, Uv(0, 0)};
        *q++ = QW{Xyz(left(s), top), Uv(63, height - 1)};
        *q++ = QW{Xyz(left(s + 1), bottom), 0};
        if (border) {
            setGIFtag(q++, 0x4410, 4, 1, 0, 0, last ? 1 : 0, 1);
            *q++ = QW{0x11E, 0x80000000};
            *q++ = QW{Xyz(left(s), bottom), Xyz(left(s + 1), y + a + frameHeight - frameHeight / 2 + 2048)};
        }
    }
    setDMAscTag(q++, 0, 0, 0, kEnd, 0, 0);
    return q;
}

QW* setLoadImageTags2(QW* packet, const void* picture, int x, int y, int width, int height, int frameHeight,
                      int displayWidth, float hScale, float vScale) {
    return setLoadImageTagsYX2(packet, picture, 1024, x, y, width, height, frameHeight, displayWidth, hScale, vScale);
}

int setBackgroundPacket(QW* q, int videoMode) {
    QW* start = q;
    int h = videoMode != 0 ? 480 : 576;
    setGIFtag(q++, 0xEEE, 3, 0, 0, 0, 0, 1);
    setGIFad(q++, ALPHA_1, 0x8000000044);
    setGIFad(q++, TEST_1, 0x30002);
    setGIFad(q++, ZBUF_1, 0x100000000);
    setGIFtag(q++, 0x10, 2, 1, 0, 0, 0, 1);
    *q++ = QW{0x4C, 0};
    // With 6 quadwords before the loop and 20 a column this makes 6 + 23 * 20 = 466. The 19 rows
    // span 18 * 32 = 576 lines, enough for the taller mode.
    for (int c = 0; c < 23; ++c) {
        setGIFtag(q++, 0x55, 2, 1, 0x4C, 1, 1, 19);
        for (int r = 0; r < 19; ++r) {
            int y = 2048 - h / 2 + 32 * r;
            *q++ = QW{Xyz(1688 + 32 * (c + 1), y), Xyz(1688 + 32 * c, y)};
        }
    }
    return static_cast<int>(q - start);
}

void loadImage(const void* packet) {
    // With QWC 0 the channel begins by fetching the tag at TADR. The CHCR write starts it, so it
    // comes last.
    platform::hw::Write32(D2_QWC, 0);
    platform::hw::Write32(D2_TADR, Phys(packet));
    platform::hw::Write32(D2_CHCR, 0x105);
}

void sendGif(const void* data, int qwc) {
    platform::hw::Write32(D2_QWC, static_cast<std::uint32_t>(qwc));
    platform::hw::Write32(D2_MADR, Phys(data));
    platform::hw::Write32(D2_CHCR, 0x101);
}

} // namespace JEX
