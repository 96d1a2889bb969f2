// Text printing.
#include "backend/font.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "backend/DmaStream.h"
#include "backend/display.h"
#include "backend/gamedata.h"
#include "backend/memorymanager.h"
#include "backend/qibobjects.h"
#include "backend/gsregs.h"
#include "backend/renderer.h"
#include "backend/texture.h"
#include "core/FileSystem.h"
#include "platform/ee/kernel.h"
#include "platform/host/Console.h"

// Queues strings during a frame and draws them together as textured, blended quads. InitFont loads
// the font texture and the glyph tables and hands them to the three printers; At then copies each
// string into one shared byte buffer, linked to the printer's previous entry. Render walks every
// linked printer's entries, sends one packet per visible glyph, then empties the queues and the
// buffer, so text has to be queued again for each Render. InitFont must come first, since it also
// builds the packet template that Render patches.
CPrintCtrl DebugPrinter;
CPrintCtrl Printer;
CPrintCtrl LargePrinter;

std::uint8_t CPrintCtrl::mBuffer[CPrintCtrl::kBufferSize];
// The next free byte of a buffer all printers share, so a lot of text on one printer leaves less
// room for the others.
std::uint8_t* CPrintCtrl::mAvailable = CPrintCtrl::mBuffer;
CPrintCtrl* CPrintCtrl::mFirstPrinter = nullptr;

namespace {

// The glyph packet: GIF tag (REGLIST, NREG 9), RGBAQ, then ST and XYZ for
// four vertices, padded to six quadwords.
alignas(16) std::uint64_t mfGifPacket[12];

constexpr std::uint32_t kNoLink = 0xFFFFFFFFu;
// Entry layout in mBuffer: link (32-bit offset of the printer's previous
// entry, or kNoLink), x (16), y (16), scale (float), R G B A, text, zero.
constexpr std::size_t kEntryHeader = 16;

// Built byte by byte because the records follow a 6-byte header and so need not be aligned for a
// 32-bit read.
std::int32_t LeI32(const std::uint8_t* p) {
    return std::int32_t(std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
                        std::uint32_t(p[3]) << 24);
}
float LeF32(const std::uint8_t* p) {
    std::uint32_t v = std::uint32_t(LeI32(p));
    float f;
    std::memcpy(&f, &v, 4);
    return f;
}

void BuildGifPacket() {
    std::memset(mfGifPacket, 0, sizeof mfGifPacket);
    mfGifPacket[0] = 0x9400000000008001ull;
    // The register list, lowest digit first: RGBAQ, then ST with XYZ3 twice, then ST with XYZ2
    // twice. XYZ3 stores a vertex without drawing, so only the third and fourth vertices each
    // complete a triangle, and the two triangles make the quad.
    mfGifPacket[1] = 0x00000005252D2D21ull;
    const float q = 1.0f;
    std::uint32_t qb;
    std::memcpy(&qb, &q, 4);
    // Q stays 1, so S and T act as plain texture coordinates.
    mfGifPacket[2] = std::uint64_t(qb) << 32; // RGBAQ: colour patched per entry
    for (int v = 0; v < 4; ++v) mfGifPacket[4 + 2 * v] = std::uint64_t(0xFFFD) << 32; // XYZ: Z
}

std::uint64_t St(float s, float t) {
    std::uint32_t a, b;
    std::memcpy(&a, &s, 4);
    std::memcpy(&b, &t, 4);
    return std::uint64_t(a) | (std::uint64_t(b) << 32);
}

// Coordinates are in sixteenths of a pixel and keep only their low 16 bits, so a position outside
// that range wraps.
std::uint64_t Xy(int x, int y) {
    return std::uint64_t(std::uint16_t(x)) | (std::uint64_t(std::uint16_t(y)) << 16) |
           (std::uint64_t(0xFFFD) << 32);
}

// A file's whole content through the game's file layer; false when it does
// not open.
bool ReadWholeFile(const char* path, std::vector<std::uint8_t>& out) {
    out.clear();
    if (!path || Open(path, false) < 0) return false;
    constexpr std::size_t kLimit = 1u << 20;
    std::uint8_t chunk[4096];
    for (;;) {
        int n = Read(chunk, int(sizeof chunk));
        if (n <= 0) break;
        out.insert(out.end(), chunk, chunk + n);
        // A short read counts as the end of the file. The limit is tested after the chunk is
        // added, so the result can pass 1 MiB by less than one chunk, and a longer file comes back
        // cut off with true.
        if (n < int(sizeof chunk) || out.size() > kLimit) break;
    }
    Close();
    return true;
}

// A glyph's edges are texture coordinates (0 to 1) and its advance at most
// the widest texture (1,024 pixels) either way: anything else cannot come
// from a font texture, and would overflow the pen and the vertex positions.
bool GlyphFits(const FONTINFO& g) {
    constexpr std::int32_t kMaxAdvance = 1024;
    auto edge = [](float v) { return v >= 0.0f && v <= 1.0f; }; // false for NaN
    return g.advance >= -kMaxAdvance && g.advance <= kMaxAdvance && edge(g.left) && edge(g.top) &&
           edge(g.right) && edge(g.bottom);
}

} // namespace

// Reads a 6-byte header, with a signed 16-bit glyph count at offset 4, and three tables of 28-byte
// records. It is all or nothing: a failed check returns the untouched FontTables. For example, 128
// glyphs need 6 + 128 x 84 = 10,758 bytes; extra bytes at the end are ignored. The caller takes
// over the three arrays.
FontTables ReadFontBin(const std::uint8_t* data, std::size_t size) {
    FontTables t;
    if (!data || size < 6) {
        platform::ConsoleError("font.bin: %zu bytes is too short for a header; no glyphs\n", size);
        return t;
    }
    int n = std::int16_t(std::uint16_t(data[4] | data[5] << 8));
    if (n <= 0) {
        platform::ConsoleError("font.bin: glyph count %d; no glyphs\n", n);
        return t;
    }
    if (6 + std::size_t(n) * 28 * 3 > size) {
        platform::ConsoleError("font.bin: %d glyphs need %zu bytes, the file has %zu; no glyphs\n", n,
                    6 + std::size_t(n) * 84, size);
        return t;
    }
    FONTINFO* tables[3];
    for (int k = 0; k < 3; ++k) {
        tables[k] = new FONTINFO[std::size_t(n)];
        const std::uint8_t* p = data + 6 + std::size_t(k) * 28 * std::size_t(n);
        for (int i = 0; i < n; ++i, p += 28) {
            FONTINFO& g = tables[k][i];
            g.advance = LeI32(p);
            g.unused0 = LeI32(p + 4);
            g.left = LeF32(p + 8);
            g.top = LeF32(p + 12);
            g.right = LeF32(p + 16);
            g.bottom = LeF32(p + 20);
            g.unused1 = LeI32(p + 24);
            if (!GlyphFits(g)) {
                platform::ConsoleError("font.bin: glyph %d of table %d has advance %d and edges %g %g %g %g, outside the "
                            "texture; no glyphs\n",
                            i, k, int(g.advance), double(g.left), double(g.top), double(g.right), double(g.bottom));
                // Tables 0 to k exist at this point, the current one included; later ones are not
                // yet allocated.
                for (int j = 0; j <= k; ++j) delete[] tables[j];
                return t;
            }
        }
    }
    t.count = n;
    t.debug = tables[0];
    // The file's order is debug, large, normal, so the second table is the large one.
    t.large = tables[1];
    t.normal = tables[2];
    return t;
}

CPrintCtrl::CPrintCtrl() {
    mFontInfo = nullptr;
    mFontTexture = nullptr;
}

void CPrintCtrl::GetFileWithFileServ(const char* name) {
    FileServerHandshake(name, false);
}

void CPrintCtrl::InitFont() {
    BuildGifPacket();
    mFirstPrinter = nullptr;
    // The font texture comes from the font package, into the next free
    // any-layer layer; the package names it as its package object.
    if (GameData && GameData->mStreamManager)
        GameData->LoadWad("shared/panel/font.dds.qib", true, false, kAnyLayer);
    GetFileWithFileServ("font.bin");
    std::vector<std::uint8_t> bin;
    FontTables tables;
    const char* path = qibPrefix("font.bin");
    // A copy of the name, with null turned into an empty string so that the error message below
    // can print it.
    std::string binPath = path ? path : "";
    if (path && ReadWholeFile(binPath.c_str(), bin)) tables = ReadFontBin(bin.data(), bin.size());
    else platform::ConsoleError("InitFont: cannot open \"%s\"; no glyphs\n", binPath.c_str());
    TTextureBase* texture =
        GameData ? static_cast<TTextureBase*>(QibObject(GameData->mPackageObject, QibFamily::Texture)) : nullptr;
    // Each Init puts its printer at the front of the list, so Render visits the large printer
    // first and the debug printer last.
    DebugPrinter.Init(texture, tables.debug, tables.count);
    Printer.Init(texture, tables.normal, tables.count);
    LargePrinter.Init(texture, tables.large, tables.count);
    // The Init calls have dropped the queues, so no entry is still referenced and the buffer can
    // start over.
    mAvailable = mBuffer;
}

void CPrintCtrl::FinalFont() {
    DebugPrinter.Finalise();
    Printer.Finalise();
    LargePrinter.Finalise();
}

void CPrintCtrl::Init(TTextureBase* texture, FONTINFO* table, int count) {
    // A printer initialised again moves to the front instead of closing the
    // list into a ring.
    for (CPrintCtrl** link = &mFirstPrinter; *link; link = &(*link)->mNextPrinter) {
        if (*link == this) {
            *link = mNextPrinter;
            break;
        }
    }
    mNextPrinter = mFirstPrinter;
    mFirstPrinter = this;
    // The printer owns its glyph table (Finalise frees it): a new table
    // replaces the old one, which is freed, not lost.
    if (mFontInfo != table) delete[] mFontInfo;
    mFontInfo = table;
    // Without a table the count is 0, and Render then skips every character before it would read
    // the table.
    mGlyphCount = table ? count : 0;
    mFontTexture = texture;
    mFlipped = texture ? texture->Flipped() : false;
    unsigned w = 0, h = 0;
    if (texture) texture->GetWidthHeight(&w, &h);
    // Sizes in sixteenths of a pixel: a texture 256 wide gives 4,096, and a glyph spanning 0.0625
    // of it comes to 256 units, or 16 pixels.
    mTexWidth16 = w * 16;
    mTexHeight16 = h * 16;
    mQueue = nullptr;
}

void CPrintCtrl::Finalise() {
    delete[] mFontInfo;
    mFontInfo = nullptr;
    // The printer stays in the list, so the zero count is what keeps Render away from the freed
    // table.
    mGlyphCount = 0;
    mQueue = nullptr;
}

void CPrintCtrl::At(const char* text, int x, int y, float scale, int r, int g, int b, int a) {
    if (!text || !*text) return;
    std::size_t len = std::strlen(text);
    // Header, text and final zero, rounded up to a multiple of 4: 5 characters need 16 + 6 = 22
    // bytes, and (5 + 20) & ~3 gives 24.
    std::size_t size = (len + 20) & ~std::size_t(3);
    std::size_t used = std::size_t(mAvailable - mBuffer);
    // The comparison is strict, so an entry that would fill the buffer exactly is refused too. A
    // refused string is dropped whole.
    if (!(size < kBufferSize - used)) {
        scePrintf("Print buffer out of memory - %s\n", text);
        return;
    }
    std::uint8_t* e = mAvailable;
    // Each entry points back to the one before it, so Render draws a printer's strings newest
    // first.
    std::uint32_t link = mQueue ? std::uint32_t(mQueue - mBuffer) : kNoLink;
    std::memcpy(e, &link, 4);
    std::int16_t xs = std::int16_t(x), ys = std::int16_t(y);
    std::memcpy(e + 4, &xs, 2);
    std::memcpy(e + 6, &ys, 2);
    std::memcpy(e + 8, &scale, 4);
    e[12] = std::uint8_t(r);
    e[13] = std::uint8_t(g);
    e[14] = std::uint8_t(b);
    e[15] = std::uint8_t(a);
    std::memcpy(e + kEntryHeader, text, len + 1);
    mQueue = e;
    mAvailable += size;
}

void CPrintCtrl::Render() {
    TRenderer* renderer = GameData ? GameData->mRenderer : nullptr;
    if (!renderer) {
        // With nothing to draw on, the queued text is dropped; otherwise it would pile up until
        // the buffer was full.
        for (CPrintCtrl* p = mFirstPrinter; p; p = p->mNextPrinter) p->mQueue = nullptr;
        mAvailable = mBuffer;
        return;
    }
    DmaStream& s = renderer->mStream;
    s.Reserve(16 * 6);
    s.OpenGsPacket(3, renderer->mAPlusDTag);
    // Clamps both texture axes while glyphs are drawn; the packet at the end sets the register
    // back to 0, which repeats the texture.
    s.AD(gs::CLAMP_1, 5);
    s.AD(gs::ALPHA_1, 0x0000008000000044ull);
    // Set once here, because the glyph packets carry no PRIM of their own.
    s.AD(gs::PRIM, 0x5C);
    s.ClosePacket();

    const bool accumulation = Display.mAccumulation;
    for (CPrintCtrl* p = mFirstPrinter; p; p = p->mNextPrinter) {
        bool selected = false;
        for (std::uint8_t* e = p->mQueue; e;) {
            // Selected at the printer's first entry, so a printer with nothing queued does not
            // select its texture.
            if (!selected && p->mFontTexture) {
                p->mFontTexture->Select(renderer);
                selected = true;
            }
            std::int16_t ex, ey;
            float scale;
            std::memcpy(&ex, e + 4, 2);
            std::memcpy(&ey, e + 6, 2);
            std::memcpy(&scale, e + 8, 4);
            std::uint32_t rgba;
            std::memcpy(&rgba, e + 12, 4);
            // Replaces the colour in the low half and keeps Q in the high half.
            mfGifPacket[2] = (mfGifPacket[2] & 0xFFFFFFFF00000000ull) | rgba;
            // The pen counts whole pixels, while the renderer's offset is in sixteenths.
            int pen = renderer->mOffsetX / 16 + ex;
            for (const char* c = reinterpret_cast<const char*>(e + kEntryHeader); *c; ++c) {
                int code = static_cast<signed char>(*c);
                // Codes without a glyph (0x80 up, or past the table) draw nothing.
                if (code < 0 || code >= p->mGlyphCount) continue;
                const FONTINFO& g = p->mFontInfo[code];
                int left = pen;
                // The pen moves before the skip below, so spaces still take up room. The step is
                // cut to whole pixels for each glyph: an advance of 7 at scale 1.5 moves it by 10.
                pen += int(float(g.advance) * scale);
                if (code == 0x20 || g.advance == 0 || !p->mFontTexture) continue;
                float he = p->mFlipped ? g.bottom - g.top : g.right - g.left;
                float ve = p->mFlipped ? g.right - g.left : g.bottom - g.top;
                int X0 = left * 16;
                int X1 = int(float(X0) + scale * he * float(p->mTexWidth16));
                int Y0, Y1;
                // Accumulation doubles the vertical scale. With y = 10 and a glyph 256 units high
                // at scale 1, it starts 320 units below the offset and is 256 high; otherwise it
                // starts 160 below and is 128 high.
                if (accumulation) {
                    Y0 = renderer->mOffsetY + ey * 32;
                    Y1 = int(float(Y0) + scale * ve * float(p->mTexHeight16));
                } else {
                    Y0 = renderer->mOffsetY + ey * 16;
                    Y1 = int(float(Y0) + scale * (ve * 0.5f) * float(p->mTexHeight16));
                }
                std::uint64_t st[4];
                if (!p->mFlipped) {
                    st[0] = St(g.left, 1.0f - g.top);
                    st[1] = St(g.right, 1.0f - g.top);
                    st[2] = St(g.left, 1.0f - g.bottom);
                    st[3] = St(g.right, 1.0f - g.bottom);
                } else {
                    // In a flipped texture the glyph's top-to-bottom direction runs along S and
                    // its left-to-right direction along T.
                    st[0] = St(1.0f - g.top, g.left);
                    st[1] = St(1.0f - g.top, g.right);
                    st[2] = St(1.0f - g.bottom, g.left);
                    st[3] = St(1.0f - g.bottom, g.right);
                }
                // Top left, top right, bottom left, bottom right: the strip order, which st must
                // match corner for corner.
                const std::uint64_t xy[4] = {Xy(X0, Y0), Xy(X1, Y0), Xy(X0, Y1), Xy(X1, Y1)};
                for (int v = 0; v < 4; ++v) {
                    // Only words 3 to 10 change here; the tag and the zero padding in word 11
                    // remain from BuildGifPacket.
                    mfGifPacket[3 + 2 * v] = st[v];
                    mfGifPacket[4 + 2 * v] = xy[v];
                }
                // One quadword for the DMA tag with its VIF codes and six for the glyph packet,
                // the count DIRECT also carries.
                s.Reserve(16 * 7);
                s.OpenPacket();
                s.SetTagVif(dma::kVifNop, dma::kVifDirect + 6);
                for (std::uint64_t w : mfGifPacket) s.Put64(w);
                s.ClosePacket();
            }
            std::uint32_t link;
            std::memcpy(&link, e, 4);
            // The printer's oldest entry holds kNoLink and ends the walk; an offset outside the
            // buffer ends it as well.
            e = link == kNoLink || link >= kBufferSize ? nullptr : mBuffer + link;
        }
        p->mQueue = nullptr;
    }
    s.Reserve(16 * 4);
    s.OpenGsPacket(1, renderer->mAPlusDTag);
    s.AD(gs::CLAMP_1, 0);
    s.ClosePacket();
    // Safe to rewind only now that every linked printer's queue is null, since the next At
    // overwrites the old entries.
    mAvailable = mBuffer;
}
