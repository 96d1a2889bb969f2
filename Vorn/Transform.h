// The matrices of the view being drawn, screen viewports and their
// sub-viewports, the box-through-matrix helper and the screen mapping of
// perspective matrices.
#pragma once

#include "Components/MathLib/bounds.h"
#include "Components/MathLib/matrix.h"
#include "Vorn/Render.h"

namespace Vorn {

class ITransformManager {
public:
    virtual ~ITransformManager() {}
    virtual const MathLib::Matrix& GetWorldMatrix() = 0;
    virtual const MathLib::Matrix& GetCameraMatrix() = 0;
    virtual const MathLib::Matrix& GetViewMatrix() = 0;
    virtual const MathLib::Matrix& GetProjectionMatrix() = 0;
    virtual const MathLib::Matrix& GetTotalMatrix() = 0;
    virtual void SetWorldMatrix(const MathLib::Matrix& m) = 0;
    virtual void SetCameraMatrix(const MathLib::Matrix& m) = 0;
    virtual void SetViewMatrix(const MathLib::Matrix& m) = 0;
    virtual void SetProjectionMatrix(const MathLib::Matrix& m) = 0;
    virtual void FlushChanges() = 0;
};

// Holds the world, camera, view and projection matrices and their product
// world x view x projection, recomputed on demand after any of them changed.
// Every matrix starts as the identity, so a total asked for before the first
// set is defined.
class TransformManager : public ITransformManager {
public:
    const MathLib::Matrix& GetWorldMatrix() override { return worldMatrix; }
    const MathLib::Matrix& GetCameraMatrix() override { return cameraMatrix; }
    const MathLib::Matrix& GetViewMatrix() override { return viewMatrix; }
    const MathLib::Matrix& GetProjectionMatrix() override { return projectionMatrix; }
    const MathLib::Matrix& GetTotalMatrix() override {
        FlushChanges();
        return totalMatrix;
    }
    void SetWorldMatrix(const MathLib::Matrix& m) override {
        worldMatrix = m;
        worldChanged = true;
    }
    void SetCameraMatrix(const MathLib::Matrix& m) override {
        cameraMatrix = m;
        cameraChanged = true;
    }
    void SetViewMatrix(const MathLib::Matrix& m) override {
        viewMatrix = m;
        viewChanged = true;
    }
    void SetProjectionMatrix(const MathLib::Matrix& m) override {
        projectionMatrix = m;
        projectionChanged = true;
    }
    void FlushChanges() override;
    // Products computed so far (the total is worked out only when stale).
    unsigned int Multiplies() const { return multiplies; }

private:
    MathLib::Matrix cameraMatrix = MathLib::Matrix::_identity;
    MathLib::Matrix viewMatrix = MathLib::Matrix::_identity;
    MathLib::Matrix worldMatrix = MathLib::Matrix::_identity;
    MathLib::Matrix projectionMatrix = MathLib::Matrix::_identity;
    MathLib::Matrix totalMatrix = MathLib::Matrix::_identity;
    bool cameraChanged = false;
    bool viewChanged = false;
    bool worldChanged = false;
    bool projectionChanged = false;
    unsigned int multiplies = 0;
};

// A screen rectangle (y grows downwards; the display is 640 x 480) with the
// shape of one screen unit, fixed when it is made: aspect factor = physical
// aspect ratio x height / width. Sub-viewports are new objects owned by the
// caller and keep their parent's factor.
class Viewport : public IViewport {
public:
    Viewport(Viewport* parent, float top, float left, float bottom, float right, float physicalAspectRatio);
    float GetTop() const override { return top; }
    float GetLeft() const override { return left; }
    float GetBottom() const override { return bottom; }
    float GetRight() const override { return right; }
    void SetTop(float v) override { top = v; }
    void SetLeft(float v) override { left = v; }
    void SetBottom(float v) override { bottom = v; }
    void SetRight(float v) override { right = v; }
    float GetWidth() const override { return right - left; }
    float GetHeight() const override { return bottom - top; }
    // 0 for a rectangle without width or height.
    float GetPhysicalAspectRatio() const override;
    IViewport* GetParent() const override { return parent; }
    IViewport* CreateSubViewport(float top, float left, float bottom, float right) override;
    // A fraction that is not finite and positive gives a copy of this
    // rectangle; so does a ratio that is not.
    IViewport* CreateSubViewport(float verticalFraction, float horizontalFraction) override;
    IViewport* CreateSubViewport(float physicalAspectRatio) override;

private:
    Viewport* parent;
    float top, left, bottom, right;
    float aspectFactor;
};

namespace RendSupt {
// The box that encloses the given box carried through the matrix.
MathLib::BBox3 TransformBounds(const MathLib::BBox3& box, const MathLib::Matrix& m);
} // namespace RendSupt

} // namespace Vorn

// Maps a perspective matrix onto the back end's 4096-unit drawing space and
// 16-bit depth range, with the size of the last viewport handed to the
// bridge (its `width` and `height`).
void TransformPerspectiveMatrix(MathLib::Matrix& m);
