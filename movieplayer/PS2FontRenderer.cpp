// The subtitle font renderer on the PS2.
#include "movieplayer/PS2FontRenderer.h"

#include <cstring>

#include "movieplayer/ps2packets.h"
#include "platform/ee/kernel.h"
#include "platform/ee/libgraph.h"

namespace JEX {

namespace {
constexpr int kPacketBytes = 3000;
}

_JEXErrors CPFontRenderer::SetFontTexture(_JEXFontTexture texture) {
    mTexture = texture;
    return LoadFontTexture();
}

void CPFontRenderer::SetLinePosition(float position) { mLinePosition = position; }

PS2FontRenderer::~PS2FontRenderer() {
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
    mVerticalOffset = mode480 ? 16.0f / 480.0f : 32.0f / 576.0f;
    QW* q = reinterpret_cast<QW*>(mPacket);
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

// Subtitles are not drawn by this build: the movie player's engine never
// supplies a line (its subtitle callback returns null).
_JEXErrors PS2FontRenderer::PrintFont(const char* text, JEXToEngineCallback*) {
    if (!text) return JEX_NO_ERROR;
    return JEX_NOT_IMPLEMENTED;
}

int PS2FontRenderer::TranslateTextureFormat() {
    if (!mTexture.data) return -1;
    if (mTexture.format == 1) return SCE_GS_PSMCT32;
    if (mTexture.format == 2) return SCE_GS_PSMCT24;
    return -1;
}

_JEXErrors PS2FontRenderer::LoadFontTexture() {
    if (!mTexture.data) return JEX_NO_FONT_DATA;
    if (mTexture.width > 256 || mTexture.height > 256) return JEX_LOAD_TEXTURE_FAILED;
    sceGsLoadImage li;
    sceGsSetDefLoadImage(&li, static_cast<short>(mTexture.gsAddress / 64), static_cast<short>((mTexture.width + 63) / 64),
                         static_cast<short>(TranslateTextureFormat()), 0, 0, static_cast<short>(mTexture.width),
                         static_cast<short>(mTexture.height));
    FlushCache(0);
    sceGsSyncPath(0, 0);
    if (sceGsExecLoadImage(&li, mTexture.data) == -1) return JEX_LOAD_TEXTURE_FAILED;
    return JEX_NO_ERROR;
}

} // namespace JEX
