#include "Vorn/PS2/QIBBillboard.h"

#include <cstring>

#include "Vorn/PS2/QIBFrame.h"
#include "backend/DmaStream.h"
#include "backend/gamedata.h"
#include "backend/gsregs.h"
#include "backend/renderer.h"
#include "backend/texture.h"

namespace Vorn {

namespace {
// Sprite, Gouraud, textured, alpha blended.
constexpr std::uint64_t kBillboardPrim = 0x5E;
// GIF tag: NLOOP 1, EOP, REGLIST, NREG 5 (ST, RGBAQ, XYZ2, ST, XYZ2).
constexpr std::uint64_t kBillboardTagLo = 0x5400000000008001ull;
constexpr std::uint64_t kBillboardTagHi = 0x52512ull;

std::uint64_t St(float s, float t) {
    const float st[2] = {s, t};
    std::uint64_t w;
    std::memcpy(&w, st, 8);
    return w;
}
} // namespace

void QIBRenderBillboard(const MathLib::Vec2f& a, const MathLib::Vec2f& b, TTextureBase* texture,
                        std::uint32_t colour) {
    if (!texture || !QIBBackEndRunning() || !GameData || !GameData->mRenderer) return;
    TRenderer* r = GameData->mRenderer;
    texture->Select(r);
    DmaStream& s = r->mStream;
    // The PRIM write as an A+D packet.
    s.Reserve(48);
    s.OpenPacket();
    s.SetTagVif(dma::kVifFlushA, dma::kVifDirect + 2);
    const GifTag128 ad = WithNloop(r->mAPlusDTag, 1);
    s.PutQuad(ad.lo, ad.hi);
    s.AD(gs::PRIM, kBillboardPrim);
    s.ClosePacket();
    // The sprite, centred on the 4096-unit drawing space.
    const int w = int(b.x - a.x), h = int(b.y - a.y);
    const unsigned x0 = unsigned(2048 - (w >> 1)), y0 = unsigned(2048 - (h >> 1));
    const unsigned x1 = unsigned(2048 + (w >> 1)), y1 = unsigned(2048 + (h >> 1));
    const std::uint64_t rgbaq = gs::Rgbaq(((colour >> 16) & 0xFF) / 2, ((colour >> 8) & 0xFF) / 2, (colour & 0xFF) / 2,
                                          (colour >> 24) / 2, 1.0f);
    s.Reserve(16 * 5);
    s.OpenPacket();
    s.SetTagVif(dma::kVifFlushA, dma::kVifDirect + 4);
    s.PutQuad(kBillboardTagLo, kBillboardTagHi);
    s.Put64(St(0.0f, 0.0f));
    s.Put64(rgbaq);
    s.Put64(gs::XyzFixed(x0 << 4, y0 << 4, 0xFFFF));
    s.Put64(St(1.0f, 1.0f));
    s.Put64(gs::XyzFixed(x1 << 4, y1 << 4, 0xFFFF));
    s.Put64(0); // the register list's odd word pads the quadword
    s.ClosePacket();
}

} // namespace Vorn
