// Views: a camera looking into a buffer set.
#pragma once

#include <cstdint>

#include "Components/MathLib/matrix.h"

class TBufferSet;
class TCamera;
class TRenderer;
struct delayeddraw;
struct TMapModel;

struct viewconecomponents {
    MathLib::Vec4f mX, mY, mZ, mD;
    std::uint16_t mClipMask = 0;

    // A sphere (centre x, y, z, radius in w): 0 outside, 1 crossing a plane
    // whose mask bit is set, 2 inside.
    int Classify(MathLib::Vec4f const& sphere) const;
    // A placed map model, every plane counting as masked. A model record that
    // cannot be read classifies as outside (one message).
    int Classify(TMapModel const* placed) const;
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
    // The depth bucket of an object at depth `depth` (along the forward
    // plane, near side, not below 0) with bounding radius `radius`; null when
    // the bucket number is not finite or lies outside the table.
    delayeddraw** BucketFor(float depth, float radius) const;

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
