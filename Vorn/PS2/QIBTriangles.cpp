/*
 * Turns world triangles and decals into batches for the clipped drawing program. Both draws gather
 * vertices of one material in a local array, put that material's state in the stream, and hand the
 * array to a QIBClippedBatcher, which sends its set-up ahead of its first batch. The GIF tag
 * travels along: QIBSetTriShader changes its primitive, so it has to run before the Send that uses
 * it. A batch the stream refuses ends the draw.
 */
#include "Vorn/PS2/QIBTriangles.h"

#include <algorithm>

#include "backend/display.h"
#include "backend/gamedata.h"
#include "backend/gsregs.h"
#include "backend/renderer.h"
#include "backend/texture.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "Vorn/DecalManager.h"
#include "Vorn/VornInternal.h"

namespace Vorn {

namespace {
DecalManager* decalManager = nullptr;
QIBTriInfo* triangleInfo = nullptr;

GifTag128 MakeTriTag() {
    GifTag128 t;
    // Bit 15 is end of packet, bit 46 makes the tag's primitive count, and bits 60 up hold the
    // three registers. The loop count stays 0 until Send fills it in.
    t.lo = (1ull << 15) | (1ull << 46) | (std::uint64_t(kTriPrim) << 47) | (3ull << 60);
    // ST, RGBAQ, XYZF2: the clipped program writes the depth in 12.4 fixed
    // point, as the packed XYZF2 register takes it (bits 4-27 of its third
    // word); read as XYZ2 it would be 16 times too near and pass the depth
    // test in front of everything already drawn.
    t.hi = 0x412;
    return t;
}
const GifTag128 triGif = MakeTriTag();

void SetTagPrim(GifTag128& tag, unsigned prim) {
    // Only the 11 bits from 47 up are replaced; the loop count, flags and register count around
    // them survive.
    tag.lo = (tag.lo & ~(std::uint64_t(0x7FF) << 47)) | (std::uint64_t(prim & 0x7FFu) << 47);
}
} // namespace

// Only the pointer is kept and nothing here frees it, so the manager has to outlive its
// registration.
void QIBRegisterDecalManager(DecalManager* manager) { decalManager = manager; }
DecalManager* QIBGetDecalManager() { return decalManager; }

void QIBTriRendSetInfo(QIBTriInfo* info) { triangleInfo = info; }
QIBTriInfo* QIBTriRendGetInfo() { return triangleInfo; }

void QIBGetTriGIF(GifTag128& tag) { tag = triGif; }

void QIBSetTriShader(TTextureBase* texture, GifTag128& tag) {
    if (!texture) {
        SetTagPrim(tag, kTriPrim);
        return;
    }
    // The tag is changed before the renderer is looked up, so it is right even when there is no
    // renderer to send to.
    SetTagPrim(tag, kTriPrimTextured);
    TRenderer* r = GameData ? GameData->mRenderer : nullptr;
    if (!r) return;
    texture->Select(r);
    DmaStream& s = r->mStream;
    s.Reserve(16 * 3);
    s.OpenGsPacket(1);
    // Depth format in bits 24-27; bit 32 masks depth writes, so these triangles are tested against
    // the depth buffer without changing it.
    s.AD(gs::ZBUF_1, r->mZBuf | (std::uint64_t(unsigned(Display.mZFormat) & 0xFu) << 24) | (1ull << 32));
    s.ClosePacket();
}

int QIBGetClippedRendererOffset() { return 0x12; }

DmaStream* QIBGetDMAStream() {
    TRenderer* r = GameData ? GameData->mRenderer : nullptr;
    return r ? &r->mStream : nullptr;
}

bool QIBMaterialTexture(unsigned int material, TTextureBase*& texture) {
    texture = nullptr;
    if (material == 0xFFFFFFFFu) return false;
    // True with a null texture means untextured, so callers have to test the result and not the
    // pointer.
    if (material < kQibFirstHandle) return true;
    texture = static_cast<TTextureBase*>(QibObject(material, QibFamily::Texture));
    return texture != nullptr;
}

float QIBGuardGamma(float gammaScale) {
    return std::isfinite(gammaScale) && gammaScale > 0.0f ? gammaScale : 1.0f;
}

std::uint32_t QIBColourMultiplier(float gammaScale) {
    const float m = 255.0f / QIBGuardGamma(gammaScale);
    // Compared as a float first, so a tiny gamma can't overflow the conversion to int. Gamma 2
    // gives 127, or 0x7F7F7F in the word; gamma 0.5 gives 510, held to 255.
    const std::uint32_t c = m >= 255.0f ? 255u : std::uint32_t(int(m));
    return c | c << 8 | c << 16;
}

std::int16_t QIBBatchCoordinate(float c) {
    // x 4095.99 (0x457fffd7), truncated, as the program's 16-bit input holds.
    const float v = c * 4095.99f;
    // Only NaN differs from itself, and it would pass both range tests below. A coordinate of 1.0
    // gives 4095; from about 8.0 up the result stays at 32767.
    if (!(v == v)) return 0;
    if (v >= 32767.0f) return 32767;
    if (v <= -32768.0f) return -32768;
    return std::int16_t(int(v));
}

namespace {

constexpr std::uint32_t kVifStcycl44 = 0x01000404u;  // STCYCL CL 4, WL 4
// One quadword written, two skipped: the three vertex unpacks interleave, so vertex 0 fills
// quadwords 1, 2, 3 and vertex 1 fills 4, 5, 6.
constexpr std::uint32_t kVifStcycl31 = 0x01000103u;  // STCYCL CL 3, WL 1
constexpr std::uint32_t kUnpackMatrix = 0x6C048004u; // V4-32, 4 quadwords to 4, double-buffered
constexpr std::uint32_t kUnpackTag = 0x6C018000u;    // V4-32, 1 quadword to 0, double-buffered
constexpr std::uint32_t kUnpackColourScale = 0x6E024000u; // V4-8 unsigned, 2 to absolute 0
constexpr std::uint32_t kUnpackPositions = 0x68008001u;   // V3-32 to 1, double-buffered
constexpr std::uint32_t kUnpackCoordinates = 0x69008002u; // V3-16 to 2, double-buffered
constexpr std::uint32_t kUnpackColours = 0x6E00C003u;     // V4-8 unsigned to 3, double-buffered
constexpr std::uint32_t kVifMscalf = 0x15000000u;
constexpr std::uint32_t kVifMscnt = 0x17000000u;

std::uint32_t FloatWord(float f) {
    std::uint32_t w;
    std::memcpy(&w, &f, 4);
    return w;
}

} // namespace

bool QIBClippedBatcher::SendSetUp() {
    if (!stream.Reserve(16 * 7)) return false;
    stream.OpenPacket();
    stream.SetTagVif(kVifStcycl44, kUnpackMatrix);
    for (int row = 0; row < 4; ++row)
        for (int c = 0; c < 4; ++c) stream.Put32(FloatWord(row == c ? 1.0f : 0.0f));
    // The start address sits in the command's low 16 bits, so it can be combined with OR.
    stream.Put32(kVifMscalf | std::uint32_t(QIBGetClippedRendererOffset()));
    stream.Put32(kUnpackColourScale);
    stream.Put32(multiplier);
    stream.Put32(0);
    stream.ClosePacket();
    // Set only once the packet is written, so after a refusal the next Send tries the set-up
    // again.
    setUp = true;
    return true;
}

bool QIBClippedBatcher::Send(const GifTag128& tag, std::uint32_t alpha, const QIBBatchVertex* v, int n) {
    // The count goes into the unpacks' 8-bit number field, where 0 would mean 256, so an empty
    // batch has to be refused.
    if (!v || n < 1 || n > kQIBBatchVertices) return false;
    if (!setUp && !SendSetUp()) return false;
    const std::uint32_t count = std::uint32_t(n);
    // Tag quadword, GIF tag, then the three unpacks with their data and MSCNT.
    const std::size_t bytes = 32 + 8 + 12 * count + 4 + (6 * count + 3) / 4 * 4 + 4 + 4 * count + 4 + 15;
    // The whole packet is reserved before it is opened, so a refusal leaves no half-written batch.
    if (!stream.Reserve(bytes)) return false;
    stream.OpenPacket();
    stream.SetTagVif(kVifStcycl44, kUnpackTag);
    GifTag128 t = WithNloop(tag, count);
    // Three registers use only the low 12 bits of the descriptor half, which leaves its upper word
    // free to carry the alpha.
    t.hi = (t.hi & 0xFFFFFFFFull) | std::uint64_t(alpha) << 32;
    stream.PutQuad(t.lo, t.hi);
    stream.Put32(kVifStcycl31);
    stream.Put32(kUnpackPositions | count << 16);
    for (int i = 0; i < n; ++i) {
        stream.Put32(FloatWord(v[i].x));
        stream.Put32(FloatWord(v[i].y));
        stream.Put32(FloatWord(v[i].z));
    }
    stream.Put32(kUnpackCoordinates | count << 16);
    // The spare zero pads an odd count to a whole word: 3 vertices make 9 halfwords, sent as 5
    // words.
    std::vector<std::uint16_t> halves(std::size_t(count) * 3 + 1, 0);
    for (int i = 0; i < n; ++i) {
        halves[std::size_t(i) * 3] = std::uint16_t(v[i].s);
        halves[std::size_t(i) * 3 + 1] = std::uint16_t(v[i].t);
        // 0x8000 marks a vertex that draws nothing by itself. The primitive is a triangle strip,
        // so without the mark each vertex after the second would close a triangle with its
        // neighbours.
        halves[std::size_t(i) * 3 + 2] = v[i].closes ? 0 : 0x8000;
    }
    for (std::uint32_t k = 0; k < (6 * count + 3) / 4; ++k)
        stream.Put32(std::uint32_t(halves[2 * k]) | std::uint32_t(halves[2 * k + 1]) << 16);
    stream.Put32(kUnpackColours | count << 16);
    // The program reads red, green, blue, alpha from the word's bytes in
    // memory order, so the word is laid out in that order.
    for (int i = 0; i < n; ++i) {
        // Red and blue change places: 0x80FF4020 is sent as 0x802040FF.
        const std::uint32_t c = v[i].colour;
        stream.Put32(((c >> 16) & 0xFFu) | (c & 0xFF00u) | (c & 0xFFu) << 16 | (c & 0xFF000000u));
    }
    stream.Put32(kVifMscnt);
    stream.ClosePacket();
    return true;
}

void QIBDrawWorldTriangles(const QIBTriInfo& info, float gammaScale) {
    DmaStream* s = QIBGetDMAStream();
    if (!s) return;
    const int capacity = std::min<int>(info.capacity, int(info.triangles.size()));
    // A world count beyond the pool's capacity or its array is cut, so the loops below never index
    // past the end.
    const int count = std::clamp(info.worldCount, 0, capacity);
    if (count == 0) return;
    QIBClippedBatcher batcher(*s, QIBColourMultiplier(gammaScale));
    GifTag128 tag;
    QIBGetTriGIF(tag);
    bool haveMaterial = false;
    unsigned int current = 0;
    QIBBatchVertex run[kQIBBatchVertices];
    int i = 0;
    while (i < count) {
        const Triangle& first = info.triangles[std::size_t(i)];
        TTextureBase* texture = nullptr;
        if (!QIBMaterialTexture(first.material, texture)) {
            ++i; // its texture has gone with its package: nothing to draw
            continue;
        }
        const std::uint32_t colour = first.v[0].colour.Word();
        int n = 0;
        const bool flip = texture && texture->Flipped();
        // A batch has one alpha word, taken from the first colour, so a run ends where that colour
        // changes. 72 is a multiple of 3, so whole triangles fill the array exactly; 30 alike go
        // out as 24 and 6.
        while (i < count && n < kQIBBatchVertices) {
            const Triangle& t = info.triangles[std::size_t(i)];
            if (t.material != first.material || t.v[0].colour.Word() != colour) break;
            for (int k = 0; k < 3; ++k) {
                const TriangleVertex& tv = t.v[k];
                const float u = flip ? tv.v : tv.u, w = flip ? tv.u : tv.v;
                run[n++] = QIBBatchVertex{tv.position.x, tv.position.y, tv.position.z, QIBBatchCoordinate(u),
                                          QIBBatchCoordinate(w), k == 2, tv.colour.Word()};
            }
            ++i;
        }
        // The flag is needed because 0 is itself a valid material. Runs that differ only in colour
        // don't send the texture again.
        if (!haveMaterial || current != first.material) {
            QIBSetTriShader(texture, tag);
            current = first.material;
            haveMaterial = true;
        }
        if (!batcher.Send(tag, colour >> 25, run, n)) return;
    }
}

void QIBDrawDecals(float gammaScale) {
    DecalManager* decals = decalManager;
    DmaStream* s = QIBGetDMAStream();
    if (!decals || !s) return;
    const int active = decals->GetNumActiveDecals();
    if (active <= 0) return;
    // Each pass takes the first decal not yet handled and collects the later ones of its material:
    // A, B, A is drawn as A, A, B with two texture selections.
    std::vector<bool> drawn(std::size_t(active), false);
    QIBClippedBatcher batcher(*s, QIBColourMultiplier(gammaScale));
    GifTag128 tag;
    QIBGetTriGIF(tag);
    const std::uint32_t white = Colour(1.0f, 1.0f, 1.0f, 1.0f).Word();
    // Corners second, third, first, fourth, and their texture coordinates.
    static constexpr int kCorner[4] = {1, 2, 0, 3};
    static constexpr std::int16_t kS[4] = {0, 0, 4095, 4095};
    static constexpr std::int16_t kT[4] = {0, 4095, 0, 4095};
    QIBBatchVertex batch[kQIBBatchVertices];
    for (int start = 0; start < active; ++start) {
        if (drawn[std::size_t(start)]) continue;
        const DecalManager::Decal* lead = decals->GetDecal(start);
        // A null lead counts as no material, so its pass draws nothing.
        const std::uint32_t material = lead ? lead->material : 0xFFFFFFFFu;
        TTextureBase* texture = nullptr;
        const bool drawable = QIBMaterialTexture(material, texture);
        if (drawable) QIBSetTriShader(texture, tag);
        int n = 0;
        for (int i = start; i < active; ++i) {
            const DecalManager::Decal* d = decals->GetDecal(i);
            if (drawn[std::size_t(i)] || !d || d->material != material) continue;
            // Marked before the hidden test, so a hidden decal doesn't start a pass of its own
            // later.
            drawn[std::size_t(i)] = true;
            if (!drawable || d->hidden) continue; // no material, or its package has gone
            for (int k = 0; k < 4; ++k) {
                const MathLib::Vec3f& p = d->corners[kCorner[k]];
                // Four strip vertices make two triangles: the third and fourth each close one, and
                // the first two only start the strip, which keeps neighbouring decals apart.
                batch[n++] = QIBBatchVertex{p.x, p.y, p.z, kS[k], kT[k], k >= 2, white};
            }
            // Four vertices a decal fill the batch exactly at 18 decals.
            if (n == kQIBBatchVertices) {
                if (!batcher.Send(tag, white >> 25, batch, n)) return;
                n = 0;
            }
        }
        // The remainder goes out before the next material changes the tag and texture.
        if (n > 0 && !batcher.Send(tag, white >> 25, batch, n)) return;
    }
}

} // namespace Vorn
