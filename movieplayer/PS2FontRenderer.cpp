// The subtitle font renderer on the PS2.
#include "movieplayer/PS2FontRenderer.h"

#include <cstring>
#include <vector>

#include "movieplayer/ps2packets.h"
#include "platform/ee/kernel.h"
#include "platform/ee/libgraph.h"

namespace JEX {

namespace {
// Draws one centred subtitle line as textured sprites sent to the GS in a GIF packet.
// SetFontTexture uploads the font, Initialise allocates the packet and writes a fixed header of
// register settings, and PrintFont writes the glyphs after that header and sends the whole. The
// glyphs are rebuilt only when the text pointer changes; otherwise the stored packet is sent
// again. Both setup calls must therefore have succeeded before the first non-empty string is
// printed.
constexpr int kPacketBytes = 3000;
}

_JEXErrors CPFontRenderer::SetFontTexture(_JEXFontTexture texture) {
    // Stored before the upload, because LoadFontTexture reads the member. After a failed upload
    // the member still describes the new texture.
    mTexture = texture;
    return LoadFontTexture();
}

// Takes effect with the next new string, since the packet already holds finished screen
// coordinates for the current one.
void CPFontRenderer::SetLinePosition(float position) { mLinePosition = position; }

PS2FontRenderer::~PS2FontRenderer() {
    // Covers a renderer destroyed without Release. Release clears mPacket, so the block is not
    // freed twice.
    if (mPacket) {
        if (JEXToMemoryCallback* mem = VideoManagerFactory::GetVideoManagerInterface()->GetJEXToMemoryCallbacks())
            mem->MemRelease(mPacket, JEX_MEMORY_MAIN);
        mPacket = nullptr;
    }
}

_JEXErrors PS2FontRenderer::Initialise(JEXToMemoryCallback* memory) {
    void* p = nullptr;
    _JEXErrors e = memory->MemMalloc(&p, kPacketBytes, JEX_MEMORY_MAIN);
    if (e != JEX_NO_ERROR) return e;
    mPacket = static_cast<std::uint8_t*>(p);
    bool mode480 = VideoManagerFactory::GetVideoManagerInterface()->GetCurrentVideoMode() == JEX_VIDEOMODE_480;
    // The offset is a fraction of the picture height, worth 16 lines in 480 mode and 32 in 576
    // mode.
    mVerticalOffset = mode480 ? 16.0f / 480.0f : 32.0f / 576.0f;
    QW* q = reinterpret_cast<QW*>(mPacket);
    // One tag and five register writes make the six header quadwords. PrintFont starts writing at
    // index 6, so adding a setting here means changing that index, the packet size formula and
    // mPacketQWC.
    setGIFtag(q++, 0xEEEEE, 5, 0, 0, 0, 0, 1);
    setGIFad(q++, 0x42, 0x8000000044);
    setGIFad(q++, 0x47, 0x3000D);
    setGIFad(q++, 0x14, 0x61);
    setGIFad(q++, 0x4E, 0x100000000);
    setGIFad(q++, 0x3F, 1);
    mPacketQWC = 6;
    return JEX_NO_ERROR;
}

_JEXErrors PS2FontRenderer::Release(JEXToMemoryCallback* memory) {
    _JEXErrors e = memory->MemRelease(mPacket, JEX_MEMORY_MAIN);
    mPacket = nullptr;
    return e;
}

namespace {

// Texture coordinates in 10.4 fixed point (14 bits each), U low, V at bit 16.
std::uint64_t Uv(float u, float v) {
    // Truncates to sixteenths of a texel, so 12.5 becomes 200. The mask keeps the value inside its
    // field: 1024 texels would wrap to 0.
    std::uint64_t iu = static_cast<std::uint64_t>(static_cast<std::int64_t>(u * 16.0f)) & 0x3FFF;
    std::uint64_t iv = static_cast<std::uint64_t>(static_cast<std::int64_t>(v * 16.0f)) & 0x3FFF;
    return iu | (iv << 16);
}

// A vertex register value (REGLIST data is the register itself): X and Y in
// 12.4 fixed point at bits 0 and 16, Z 0.
std::uint64_t Xyz(int x, int y) {
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(x) << 4) & 0xFFFF) |
           ((static_cast<std::uint64_t>(static_cast<std::uint32_t>(y) << 4) & 0xFFFF) << 16);
}

int Log2IfPower(int n) {
    // TEX0 takes texture sizes as exponents: 256 gives 8. A size that is not a power of two gives
    // 0.
    if (n <= 0 || (n & (n - 1)) != 0) return 0;
    int l = 0;
    while ((1 << l) < n) ++l;
    return l;
}

// Per character: colour, the glyph's two texture corners and two screen corners.
struct Glyph {
    std::uint64_t rgbaq, uv0, xyz0, uv1, xyz1;
};

} // namespace

_JEXErrors PS2FontRenderer::PrintFont(const char* text, JEXToEngineCallback* engine) {
    if (!text) return JEX_NO_ERROR;
    // Compares addresses, not characters, so changed words need a different pointer to be noticed.
    if (text != mLastText) {
        const std::size_t n = std::strlen(text);
        // 3,000 bytes are 187 whole quadwords. 59 characters need 3 x 58 + 12 = 186 and fit; 60
        // need 189 and are refused.
        if (n > 0) {
            // The packet holds 3 x (n - 1) + 12 quadwords in 3,000 bytes.
            if (3 * (n - 1) + 12 > kPacketBytes / 16) return JEX_SUBTITLE_TOO_LONG;
            const int psm = TranslateTextureFormat();
            if (psm < 0) return JEX_LOAD_TEXTURE_FAILED;
            if (!mPacket || !engine) return JEX_INVALID_PARAMETER;
            struct Metrics {
                float left, top, right, bottom, width, height;
                int red, green, blue, alpha;
            };
            // All metrics are collected before any glyph is placed, because centring needs the
            // total width.
            std::vector<Metrics> m(n);
            float total = 0.0f;
            for (std::size_t i = 0; i < n; ++i) {
                Metrics& g = m[i];
                g = Metrics{0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
                engine->GetCharacterParameter(text[i], g.left, g.top, g.right, g.bottom, g.red, g.green, g.blue,
                                              g.alpha, g.width, g.height);
                total += g.width;
            }
            // Widths are fractions of the line: a total of 0.5 starts at 0.25 plus the horizontal
            // offset.
            float x = 0.5f - total / 2.0f + mHorizontalOffset;
            if (x < 0.0f) return JEX_SUBTITLE_TOO_LONG; // the line would start left of the picture
            const bool mode480 =
                VideoManagerFactory::GetVideoManagerInterface()->GetCurrentVideoMode() == JEX_VIDEOMODE_480;
            const int lines = mode480 ? 480 : 576;
            const int half = lines / 2;
            const float tw = static_cast<float>(mTexture.width), th = static_cast<float>(mTexture.height);
            std::vector<Glyph> glyphs(n);
            for (std::size_t i = 0; i < n; ++i) {
                const Metrics& g = m[i];
                Glyph& q = glyphs[i];
                q.rgbaq = (static_cast<std::uint64_t>(g.red) & 0xFF) | ((static_cast<std::uint64_t>(g.green) & 0xFF) << 8) |
                          ((static_cast<std::uint64_t>(g.blue) & 0xFF) << 16) |
                          ((static_cast<std::uint64_t>(g.alpha) & 0xFF) << 24);
                q.uv0 = Uv(g.left * tw, g.top * th);
                // The picture is centred on 2048 in GS coordinates, and 1688 is 2048 minus half of
                // 720. With 480 lines, a vertical sum of 0.75 gives 360 - 240 + 2048 = 2168.
                q.xyz0 = Xyz(1688 + static_cast<int>(x * 720.0f),
                             static_cast<int>((mLinePosition + mVerticalOffset) * static_cast<float>(lines)) - half + 2048);
                q.uv1 = Uv(g.right * tw, g.bottom * th);
                q.xyz1 = Xyz(1688 + static_cast<int>((x + g.width) * 720.0f),
                             static_cast<int>((mLinePosition + mVerticalOffset + 2.0f * g.height) *
                                              static_cast<float>(lines)) - half + 2048);
                x += g.width;
            }
            QW* q = reinterpret_cast<QW*>(mPacket) + 6; // after the header
            // TEX0 holds the base address in 64-word blocks and the buffer width in 64-texel
            // units, rounded up so that 200 texels give 4. The format and the two size exponents
            // follow, and bit 34 makes the texture's own alpha count.
            const std::uint64_t tex0 = static_cast<std::uint64_t>(mTexture.gsAddress / 64 & 0x3FFF) |
                                       (static_cast<std::uint64_t>((mTexture.width + 63) / 64 & 0x3F) << 14) |
                                       (static_cast<std::uint64_t>(psm & 0x3F) << 20) |
                                       (static_cast<std::uint64_t>(Log2IfPower(mTexture.width)) << 26) |
                                       (static_cast<std::uint64_t>(Log2IfPower(mTexture.height)) << 30) |
                                       (std::uint64_t{1} << 34);
            // REGLIST data packs two registers into a quadword, and the descriptor is read from
            // its lowest digit. The first glyph also carries PRIM and TEX0, so it takes eight
            // registers in four quadwords; the last is a zero UV that fills the pair.
            setGIFtag(q++, 0x34343160, 8, 1, 0, 0, n == 1 ? 1 : 0, 1);
            *q++ = QW{0x11E, tex0};
            *q++ = QW{glyphs[0].rgbaq, glyphs[0].uv0};
            *q++ = QW{glyphs[0].xyz0, glyphs[0].uv1};
            *q++ = QW{glyphs[0].xyz1, 0};
            if (n > 1) {
                // The other glyphs reuse PRIM and TEX0 and need six registers each, again with a
                // zero UV as filler, which makes three quadwords a character.
                setGIFtag(q++, 0x343431, 6, 1, 0, 0, 1, static_cast<int>(n - 1));
                for (std::size_t i = 1; i < n; ++i) {
                    *q++ = QW{glyphs[i].rgbaq, glyphs[i].uv0};
                    *q++ = QW{glyphs[i].xyz0, glyphs[i].uv1};
                    *q++ = QW{glyphs[i].xyz1, 0};
                }
            } else {
                // The twelfth quadword of a one-character packet: an empty
                // closing tag, so the GS reads nothing stale after the sprite.
                setGIFtag(q++, 0, 0, 0, 0, 0, 1, 0);
            }
            // Header 6, first tag and glyph 5, second or closing tag 1, then 3 for each further
            // character.
            mPacketQWC = static_cast<std::int32_t>(3 * (n - 1) + 12);
        }
        // Reached only once the packet is complete, so a string that failed is tried again on the
        // next call.
        mLastText = text;
    }
    // An empty string leaves the previous line in the packet, so it must return before the send.
    if (text[0] == '\0') return JEX_NO_ERROR;
    // The packet was written through the data cache; it has to reach main memory before the DMA
    // transfer reads it.
    FlushCache(0);
    sceGsSyncPath(0, 0);
    sendGif(mPacket, mPacketQWC);
    return JEX_NO_ERROR;
}

// Gives -1 for missing texels as well as for an unknown format, so a negative result means there
// is nothing usable to draw with.
int PS2FontRenderer::TranslateTextureFormat() {
    if (!mTexture.data) return -1;
    if (mTexture.format == 1) return SCE_GS_PSMCT32;
    if (mTexture.format == 2) return SCE_GS_PSMCT24;
    return -1;
}

_JEXErrors PS2FontRenderer::LoadFontTexture() {
    if (!mTexture.data) return JEX_NO_FONT_DATA;
    if (mTexture.width > 256 || mTexture.height > 256) return JEX_LOAD_TEXTURE_FAILED;
    // A format the GS cannot take is not uploaded.
    if (TranslateTextureFormat() < 0) return JEX_LOAD_TEXTURE_FAILED;
    sceGsLoadImage li;
    // The GS address and the buffer width are passed in units of 64, computed as in PrintFont's
    // TEX0 so that both name the same memory.
    sceGsSetDefLoadImage(&li, static_cast<short>(mTexture.gsAddress / 64), static_cast<short>((mTexture.width + 63) / 64),
                         static_cast<short>(TranslateTextureFormat()), 0, 0, static_cast<short>(mTexture.width),
                         static_cast<short>(mTexture.height));
    FlushCache(0);
    sceGsSyncPath(0, 0);
    if (sceGsExecLoadImage(&li, mTexture.data) == -1) return JEX_LOAD_TEXTURE_FAILED;
    return JEX_NO_ERROR;
}

} // namespace JEX
