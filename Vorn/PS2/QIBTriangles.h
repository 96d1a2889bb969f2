// The bridge's registrations of the triangle pool and the decal source the
// frame draws from, and the triangle drawing state shared with the
// quad-list renderer.
#pragma once

#include <cstdint>

#include "backend/DmaStream.h"
#include "backend/qibobjects.h"

class TTextureBase;
class DmaStream;

namespace Vorn {

class DecalManager;
struct QIBTriInfo;

// The decal source (null unregisters).
void QIBRegisterDecalManager(DecalManager* manager);
DecalManager* QIBGetDecalManager();

// The triangle renderer's pool (null unregisters): its screen triangles are
// drawn and dropped by QIBTriRendDrawAll.
void QIBTriRendSetInfo(QIBTriInfo* info);
QIBTriInfo* QIBTriRendGetInfo();

// The untextured primitive (triangle, Gouraud, alpha blended) and its
// textured form.
constexpr unsigned kTriPrim = 0x4C;
constexpr unsigned kTriPrimTextured = 0x5C;

// The triangle tag: no loops, end of packet, primitive 0x4c, packed, three
// registers ST, RGBAQ, XYZ2.
void QIBGetTriGIF(GifTag128& tag);
// The primitive field of a GIF tag.
inline unsigned TriTagPrim(const GifTag128& tag) { return unsigned(tag.lo >> 47) & 0x7FFu; }
// With a texture: the tag's primitive becomes the textured one, the texture
// is selected and depth writes are masked (ZBUF_1); without one the
// primitive is the untextured one and nothing is sent.
void QIBSetTriShader(TTextureBase* texture, GifTag128& tag);
// The entry of the clipped drawing program the triangle batches call.
int QIBGetClippedRendererOffset();
// The back end renderer's stream (null before the back end starts).
DmaStream* QIBGetDMAStream();

// A material word: 0xFFFFFFFF is no material, a texture handle (at least
// kQibFirstHandle) names a package texture, anything else is untextured.
// The texture of a material, or null; false when the material cannot be
// drawn (no material, or a texture whose package has gone).
bool QIBMaterialTexture(unsigned int material, TTextureBase*& texture);

// The gamma scale a colour multiplier divides by: one that is not above 0
// or not finite counts as 1.0.
float QIBGuardGamma(float gammaScale);
// (int)(255 / gamma), kept to 255, in the three low bytes of a word.
std::uint32_t QIBColourMultiplier(float gammaScale);

// One vertex of a batch of the clipped drawing program: position, texture
// coordinates already scaled to 16-bit integers, whether it closes a
// triangle, and its colour 0xAARRGGBB.
struct QIBBatchVertex {
    float x, y, z;
    std::int16_t s, t;
    bool closes;
    std::uint32_t colour;
};
// Texture coordinates as the batches carry them (x 4095.99, truncated).
std::int16_t QIBBatchCoordinate(float c);
// Vertices one batch holds (24 triangles).
constexpr int kQIBBatchVertices = 72;

// Writes the clipped drawing program's batches into a stream: the set-up
// (identity object matrix, the program's start, the colour multiplier) goes
// with the first batch of each writer.
class QIBClippedBatcher {
public:
    QIBClippedBatcher(DmaStream& stream, std::uint32_t colourMultiplier)
        : stream(stream), multiplier(colourMultiplier) {}
    // One batch of n vertices (1 to kQIBBatchVertices) drawn with the tag's
    // primitive; the tag's fourth word becomes alpha. False when the stream
    // refused the packet.
    bool Send(const GifTag128& tag, std::uint32_t alpha, const QIBBatchVertex* vertices, int n);
    bool SetUpSent() const { return setUp; }

private:
    bool SendSetUp();
    DmaStream& stream;
    std::uint32_t multiplier;
    bool setUp = false;
};

// The pool's world triangles in runs of one material and first colour
// through the clipped drawing program (flipped textures draw with u and v
// exchanged). The pool is left as it is.
void QIBDrawWorldTriangles(const QIBTriInfo& info, float gammaScale);

} // namespace Vorn
