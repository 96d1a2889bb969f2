// The bridge's registrations of the triangle pool and the decal source the
// frame draws from, and the triangle drawing state shared with the
// quad-list renderer.
#pragma once

#include <cstdint>

#include "backend/DmaStream.h"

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

} // namespace Vorn
