// Cameras: projection builders and the world-to-screen matrix.
#include "backend/camera.h"

#include <cmath>

#include "backend/display.h"
#include "backend/renderer.h"

using MathLib::Matrix;
using MathLib::Vec4f;

TCamera::TCamera()
    : mWorldToScreen(Matrix::_identity), mProjection(Matrix::_identity),
      mCameraMatrix(Matrix::_identity), mWorldToCamera(Matrix::_identity), mDistance(800.0f),
      mFieldOfView((MathLib::gPI + MathLib::gPI) * 0.16666667f), mProjectionData{1.0f, 1110.0f, 0.0f, 1.0f, 0, 0},
      mBucketCount(256), mFullDepthDistance(-1.0f), mUseOrthographic(0.0f) {}

void CreateOrthographicMatrix(TCamera* camera, Matrix& m, float l, float r, float t, float b,
                              float n, float f) {
    m = Matrix::_identity;
    m.row[0].x = 2.0f / (r - l);
    m.row[1].y = 2.0f / (t - b);
    m.row[2].z = 1.0f / (f - n);
    m.row[3].x = -(r + l) / (r - l);
    m.row[3].y = -(t + b) / (t - b);
    m.row[3].z = -n / (f - n);
    camera->mProjectionData = {n, f, 0.0f, 1.0f, 0, 1};
}

void CreatePerspectiveMatrix(TCamera* camera, Matrix& m, float fov, float aspect, float n, float f) {
    float c = 1.0f / std::tan(fov * 0.5f);
    m = Matrix::_identity;
    m.row[0].x = c / aspect;
    m.row[1].y = c;
    m.row[3].z = -(n * f) / (f - n);
    m.row[2].z = 1.0f - m.row[3].z / f;
    m.row[2].w = 1.0f;
    m.row[3].w = 0.0f;
    camera->mProjectionData = {n, f, 0.0f, 1.0f, 0, 0};
}

void TransformPerspectiveMatrix(Matrix& m, float d) {
    float z;
    if (d < 0.0f) z = MaximumDepthValue(static_cast<unsigned>(Display.mZFormat));
    else z = 65535.0f * d / (d * (1.0f - m.row[2].z) - m.row[3].z);
    Matrix s(Vec4f{320.0f, 0.0f, 0.0f, 0.0f}, Vec4f{0.0f, -112.0f, 0.0f, 0.0f},
             Vec4f{0.0f, 0.0f, -z, 0.0f}, Vec4f{2048.0f, 2048.0f, z, 1.0f});
    m = m * s;
}

void TCamera::Setup() {
    float far = 1.2f * mDistance + 150.0f;
    if (mUseOrthographic != 0.0f)
        CreateOrthographicMatrix(this, mProjection, -320.0f, 320.0f, 224.0f, -224.0f, 1.0f, far);
    else
        CreatePerspectiveMatrix(this, mProjection, mFieldOfView, 10.0f / 7.0f, 1.0f, far);
    TransformPerspectiveMatrix(mProjection, mFullDepthDistance);
}

void TCamera::Update() {
    mWorldToCamera = mCameraMatrix.OrthonormalInverse();
    mWorldToScreen = mWorldToCamera * mProjection;
}
