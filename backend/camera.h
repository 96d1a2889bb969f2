// Cameras and their projection into GS screen space.
#pragma once

#include <cstdint>

#include "Components/MathLib/matrix.h"

class TRenderer;

struct projection_data {
    float mNear;
    float mFar;
    float mMinDepth;
    float mMaxDepth;
    std::uint8_t mDepthScaled;
    std::uint8_t mOrthographic;
};

class TCamera {
public:
    TCamera();
    void Setup();
    void Update();
    // The signed change in distance, at distance c, that moves the depth by
    // one step of a `bits`-bit buffer (a far plane, b near plane).
    float ZPrec(int bits, float a, float b, float c);
    // Rebuilds the depth column of the projection for a bias of `bias` depth
    // steps (0 restores), updates the matrices and re-selects the renderer's
    // current view so that VU1 gets the new matrix.
    void RecalcForZBias(TRenderer* renderer, int bias);

    MathLib::Matrix mWorldToScreen;
    MathLib::Matrix mProjection;
    MathLib::Matrix mCameraMatrix;
    MathLib::Matrix mWorldToCamera;
    float mDistance;
    float mFieldOfView;
    projection_data mProjectionData;
    std::uint32_t mBucketCount;
    float mFullDepthDistance;
    float mUseOrthographic;
};

void CreateOrthographicMatrix(TCamera* camera, MathLib::Matrix& m, float left, float right,
                              float top, float bottom, float near, float far);
void CreatePerspectiveMatrix(TCamera* camera, MathLib::Matrix& m, float fov, float aspect,
                             float near, float far);
void TransformPerspectiveMatrix(MathLib::Matrix& m, float fullDepthDistance);

// The depth scale the renderer's game cameras carry in their projection
// (whatever the Z format): RecalcForZBias rebuilds their depth column with it.
constexpr float kGameCameraDepthScale = 65535.0f;
