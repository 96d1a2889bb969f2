// Cameras: projection builders and the world-to-screen matrix.
#include "backend/camera.h"

#include <cmath>
#include <cstdio>

#include "backend/display.h"
#include "backend/renderer.h"
#include "platform/host/GameWarnings.h"

using MathLib::Matrix;
using MathLib::Vec4f;

// Builds a camera's projection, already scaled to GS screen coordinates, and joins it with the
// inverse of the camera's placement into one world-to-screen matrix. Points are row vectors, so
// products apply from left to right. Setup writes only mProjection and the plane data; Update must
// follow before mWorldToScreen shows the change. Depth is reversed: the far plane maps to 0 and
// nearer points get larger values. RecalcForZBias rewrites just the depth column from the stored
// planes and runs Update itself.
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
    // With row 3 this gives depth 0 at n and 1 at f, after the divide by w (the view distance).
    m.row[2].z = 1.0f - m.row[3].z / f;
    m.row[2].w = 1.0f;
    m.row[3].w = 0.0f;
    camera->mProjectionData = {n, f, 0.0f, 1.0f, 0, 0};
}

void TransformPerspectiveMatrix(Matrix& m, float d) {
    float z;
    // A negative d takes the Z format's full range. Otherwise the scale is solved so that a point
    // at distance d stores exactly 65535; it needs m's depth terms from before the product below.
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

float TCamera::ZPrec(int bits, float a, float b, float c) {
    // With a as the far plane, p equals the projection's m32 and depth varies as p / distance, so
    // the result is negative, a step towards the viewer. For a = 1110, b = 1, c = 1110 and 16 bits
    // it is about -18.5.
    const float p = a * b / (b - a);
    // 2^k in 64 bits: a 32-bit buffer's power does not fit a 32-bit shift.
    const std::uint64_t power = (bits >= 0 && bits < 64) ? (std::uint64_t(1) << bits) : 1;
    const float e = 1.0f / float(power);
    return p / (p / c - e) - c;
}

namespace {

// Depth column (column 2) of a projection from a normalised depth (m22, m32)
// and a depth scale Z: what the screen transform's column (0, 0, -Z, Z) makes
// of it, with the projection's own w column, in the transform's order.
void SetDepthColumn(Matrix& p, float m22, float m32, float z) {
    p.row[2].z = m22 * -z + p.row[2].w * z;
    p.row[3].z = m32 * -z + p.row[3].w * z;
}

bool Finite(float v) { return std::isfinite(v); }

// One message per bias value that cannot be applied.
void ReportBadBias(int bias, float n, float f) {
    // Static, so all cameras share the 16 slots for the whole run.
    static int reported[16];
    static int count = 0;
    for (int i = 0; i < count; ++i)
        if (reported[i] == bias) return;
    if (count == 16) return; // enough distinct values reported
    reported[count++] = bias;
    platform::ReportToUser(platform::LineKind::Warning,
                           "TCamera: depth bias %d gives near %g far %g; projection left unbiased\n", bias, n, f);
}

} // namespace

void TCamera::RecalcForZBias(TRenderer* renderer, int bias) {
    const int z = Display.mZFormat;
    const int k = z == 48 ? 32 : z == 49 ? 24 : 16;
    const projection_data& pd = mProjectionData;
    // Local copies: mProjectionData keeps the unbiased planes, so successive biases do not add up.
    float n = pd.mNear, f = pd.mFar;
    if (bias != 0) {
        const float B = float(bias);
        // A positive bias moves both planes away, which raises the stored depth of fixed geometry.
        // At 16 bits with planes 1 and 1110, a bias of -61 would put the far plane below zero and
        // is refused.
        const float nb = n - B * ZPrec(k, f, n, n);
        const float fb = f - B * ZPrec(k, f, n, f);
        if (Finite(nb) && Finite(fb) && nb > 0.0f && fb > nb) {
            n = nb;
            f = fb;
        } else {
            ReportBadBias(bias, nb, fb);
        }
    }
    float m22, m32;
    if (pd.mOrthographic == 1) {
        m22 = 1.0f / (f - n);
        m32 = -n / (f - n);
    } else {
        const float m = n * f * (pd.mMinDepth - pd.mMaxDepth) / (f - n);
        m32 = m;
        m22 = pd.mMaxDepth - m / f;
    }
    // Coinciding planes divide by zero above; the previous depth column then stays.
    if (Finite(m22) && Finite(m32)) {
        float scale;
        if (pd.mDepthScaled == 1) {
            scale = kGameCameraDepthScale;
        } else if (mFullDepthDistance < 0.0f) {
            scale = MaximumDepthValue(static_cast<unsigned>(Display.mZFormat));
        } else {
            const float d = mFullDepthDistance;
            scale = 65535.0f * d / (d * (1.0f - m22) - m32);
        }
        SetDepthColumn(mProjection, m22, m32, scale);
    }
    Update();
    if (renderer && renderer->mView.mCamera) renderer->mView.Select(renderer);
}
