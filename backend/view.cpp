// Views: binding, per-frame set-up, selection and the end of the world pass.
#include "backend/view.h"

#include <cstring>

#include "backend/camera.h"
#include "backend/gamedata.h"
#include "backend/renderer.h"

void TView::Create(TBufferSet* bufferSet, TCamera* camera) {
    mBufferSet = bufferSet;
    mCamera = camera;
    camera->Setup();
    mBuckets = new delayeddraw*[camera->mBucketCount]();
    mBucketsEnd = mBuckets + camera->mBucketCount;
}

void TView::Begin(TRenderer* renderer, bool clear) {
    TCamera& cam = *mCamera;
    cam.Update();
    const MathLib::Vec4f& f = cam.mCameraMatrix.row[2];
    const MathLib::Vec4f& e = cam.mCameraMatrix.row[3];
    mForwardPlane = MathLib::Vec4f{f.x, f.y, f.z, -(f.x * e.x + f.y * e.y + f.z * e.z + f.w * e.w)};
    mEyePosition = MathLib::Vec4f{e.x, e.y, e.z, 1.0f};
    mDrawDistance = cam.mDistance;
    float p00 = cam.mProjection.row[0].x, p11 = cam.mProjection.row[1].y;
    mLodScale = (p00 < 0 ? -p00 : p00) * (p11 < 0 ? -p11 : p11);
    mBucketScale = float(cam.mBucketCount - 1) / (2.0f * cam.mDistance + 300.0f);
    for (delayeddraw** b = mBuckets; b && b != mBucketsEnd; ++b) *b = nullptr;
    renderer->SetView(this);
    if (!clear) return;

    static const float kNoMap[4] = {0.75f, 0.75f, 0.75f, 1.0f};
    const float* a = (GameData && GameData->mAmbientColour) ? GameData->mAmbientColour : kNoMap;
    std::uint32_t rgb[3];
    for (int i = 0; i < 3; ++i) {
        float v = a[i] * (255.0f * renderer->mInvBrightness);
        rgb[i] = v <= 0.0f ? 0u : v >= 255.0f ? 255u : std::uint32_t(v);
    }
    const float D = cam.mDistance;
    const float k = -65535.0f / (1.2f * D + 150.0f);
    const std::uint32_t z = std::uint32_t(int((65535.0f - k + D * k) / D) + 4);
    const unsigned w = mBufferSet->mWidth, h = mBufferSet->mHeight;
    const std::uint32_t x0 = (2048 - w / 2) * 16, y0 = (2048 - h / 2) * 16;

    DmaStream& s = renderer->mStream;
    s.Reserve(16 * 16);
    s.OpenGsPacket(1);
    s.AD(gs::FRAME_1, 0x00000000400A0118ull);
    s.ClosePacket();
    s.OpenGsPacket(1, renderer->mAPlusDTag);
    s.AD(gs::TEST_1, 0x317F2);
    s.Put32(dma::kVifNop);
    s.Put32(dma::kVifNop);
    s.Put32(dma::kVifNop);
    s.Put32(dma::kVifDirect + 4);
    s.PutQuad(0x3003400000008001ull, 0x551);
    s.Put32(rgb[0]); s.Put32(rgb[1]); s.Put32(rgb[2]); s.Put32(0x80);
    s.Put32(x0); s.Put32(y0); s.Put32(z); s.Put32(1);
    s.Put32(x0 + w * 16); s.Put32(y0 + h * 16); s.Put32(z); s.Put32(1);
    s.ClosePacket();
    s.OpenGsPacket(3);
    s.AD(gs::CLAMP_1, 0);
    s.AD(gs::TEST_1, 0x517FB);
    s.AD(gs::FRAME_1, 0x00000000400A0000ull);
    s.ClosePacket();
}

void TView::Select(TRenderer* renderer) {
    if (mBufferSet) mBufferSet->Select(renderer);
    DmaStream& s = renderer->mStream;
    s.Reserve(16 * 5);
    s.OpenPacket();
    s.SetTagVif(0x01000404u, 0x6C0403FBu);
    const MathLib::Matrix& m = mCamera->mWorldToScreen;
    for (int r = 0; r < 4; ++r) {
        std::uint32_t w[4];
        std::memcpy(w, &m.row[r].x, 16);
        for (std::uint32_t v : w) s.Put32(v);
    }
    s.ClosePacket();
}

void TView::End(TRenderer* renderer) {
    DmaStream& s = renderer->mStream;
    s.Reserve(16 * 3);
    s.OpenGsPacket(1, renderer->mAPlusDTag);
    s.AD(gs::ALPHA_1, 0x0000008000000044ull);
    s.ClosePacket();
}
