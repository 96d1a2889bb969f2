// Views: a camera looking into a buffer set.
#pragma once

#include <cstdint>

#include "Components/MathLib/matrix.h"

class TBufferSet;
class TCamera;
class TRenderer;
struct delayeddraw;

struct viewconecomponents {
    MathLib::Vec4f mX, mY, mZ, mD;
    std::uint16_t mClipMask = 0;
};

struct viewplanes {
    MathLib::Vec4f mPlanes[9];
    std::int16_t mCount = 0;
    std::uint16_t mClipMask = 0;
};

class TView {
public:
    TView() = default;
    void Create(TBufferSet* bufferSet, TCamera* camera);
    void Begin(TRenderer* renderer, bool clear);
    void Select(TRenderer* renderer);
    void End(TRenderer* renderer);

    viewconecomponents mGuardCone{};
    viewconecomponents mScreenCone{};
    viewplanes mGuardPlanes{};
    viewplanes mScreenPlanes{};
    MathLib::Vec4f mForwardPlane{};
    MathLib::Vec4f mEyePosition{};
    float mDrawDistance = 0.0f;
    float mLodScale = 0.0f;
    float mZoom = 1.0f;
    delayeddraw** mBuckets = nullptr;
    delayeddraw** mBucketsEnd = nullptr;
    float mBucketScale = 0.0f;
    TBufferSet* mBufferSet = nullptr;
    TCamera* mCamera = nullptr;
};
