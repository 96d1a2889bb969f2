#include "Vorn/PS2/QIBTriangles.h"

#include "backend/display.h"
#include "backend/gamedata.h"
#include "backend/gsregs.h"
#include "backend/renderer.h"
#include "backend/texture.h"

namespace Vorn {

namespace {
DecalManager* decalManager = nullptr;
QIBTriInfo* triangleInfo = nullptr;

GifTag128 MakeTriTag() {
    GifTag128 t;
    t.lo = (1ull << 15) | (1ull << 46) | (std::uint64_t(kTriPrim) << 47) | (3ull << 60);
    t.hi = 0x512; // ST, RGBAQ, XYZ2
    return t;
}
const GifTag128 triGif = MakeTriTag();

void SetTagPrim(GifTag128& tag, unsigned prim) {
    tag.lo = (tag.lo & ~(std::uint64_t(0x7FF) << 47)) | (std::uint64_t(prim & 0x7FFu) << 47);
}
} // namespace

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
    SetTagPrim(tag, kTriPrimTextured);
    TRenderer* r = GameData ? GameData->mRenderer : nullptr;
    if (!r) return;
    texture->Select(r);
    DmaStream& s = r->mStream;
    s.Reserve(16 * 3);
    s.OpenGsPacket(1);
    s.AD(gs::ZBUF_1, r->mZBuf | (std::uint64_t(unsigned(Display.mZFormat) & 0xFu) << 24) | (1ull << 32));
    s.ClosePacket();
}

int QIBGetClippedRendererOffset() { return 0x12; }

DmaStream* QIBGetDMAStream() {
    TRenderer* r = GameData ? GameData->mRenderer : nullptr;
    return r ? &r->mStream : nullptr;
}

} // namespace Vorn
