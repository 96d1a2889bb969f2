// Texture selection and the texture caches.
#include "backend/texture.h"

#include "backend/renderer.h"

TTextureManager::TTextureManager() {
    mHeadSentinel.mVramNext = &mTailSentinel;
    mTailSentinel.mVramPrev = &mHeadSentinel;
    mCursor = &mHeadSentinel;
}

void TTextureManager::SetStartAndEnd(unsigned short start, unsigned short end) {
    mHeadSentinel.mVramEnd = start;
    mTailSentinel.mVramStart = end;
    mCurrent = nullptr;
    mCursor = &mHeadSentinel;
}

void TTexture::Select(TRenderer* renderer) {
    DmaStream& s = renderer->mStream;
    s.Reserve(16 * 6);
    s.OpenPacket();
    TTextureManager& cache = renderer->mTextureManager;
    if (cache.mCurrent == this) {
        s.SetTagVif(dma::kVifFlushA, dma::kVifNop);
        s.ClosePacket();
        return;
    }
    s.SetTagVif(dma::kVifFlushA, dma::kVifDirect + 5);
    GifTag128 t = WithNloop(renderer->mAPlusDTag, 4);
    s.PutQuad(t.lo, t.hi);
    s.AD(gs::TEXFLUSH, 0);
    s.AD(gs::TEX1_1, mEnvironment.mTex1);
    s.AD(gs::TEX0_1, mEnvironment.mTex0);
    s.AD(gs::TEX2_1, (mEnvironment.mTex0 & 0x00FFFFFFFFFFFFFFull) | (std::uint64_t(mClutLoad) << 56));
    s.ClosePacket();
    cache.mCurrent = this;
}

void TTexture::GetWidthHeightRaw(unsigned int& width, unsigned int& height) {
    width = 1u << ((mEnvironment.mTex0 >> 26) & 0xF);
    height = 1u << ((mEnvironment.mTex0 >> 30) & 0xF);
}

void TTexture::GetWidthHeight(unsigned int* width, unsigned int* height) {
    unsigned w, h;
    GetWidthHeightRaw(w, h);
    if (Flipped()) {
        *width = h;
        *height = w;
    } else {
        *width = w;
        *height = h;
    }
}
