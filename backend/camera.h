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
