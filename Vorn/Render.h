// The renderer's drawing side as the game reaches it: colours, cameras, the
// world manager's screen text, lights, gamma, the triangle renderer's
// materials and screen sprites. This host build has no picture: what would be
// drawn is kept, frame by frame, where tests and tools can read it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Components/MathLib/bounds.h"
#include "Components/MathLib/matrix.h"
#include "Components/MathLib/vector.h"
#include "Vorn/Renderable.h"

namespace RsrcManager {
class ResourceHandle;
}

namespace Vorn {

struct Colour {
    float r = 0.0f, g = 0.0f, b = 0.0f, a = 1.0f;
    Colour() = default;
    Colour(float red, float green, float blue, float alpha) : r(red), g(green), b(blue), a(alpha) {}
    Colour(int red, int green, int blue, int alpha)
        : r(static_cast<float>(red) / 255.0f), g(static_cast<float>(green) / 255.0f),
          b(static_cast<float>(blue) / 255.0f), a(static_cast<float>(alpha) / 255.0f) {}
    explicit Colour(const MathLib::Vec3f& rgb) : r(rgb.x), g(rgb.y), b(rgb.z), a(1.0f) {}
};

// A rectangle of the screen that a camera renders into.
class IViewport {
public:
    virtual ~IViewport() {}
    // Edges in screen units.
    virtual float GetTop() const = 0;
    virtual float GetLeft() const = 0;
    virtual float GetBottom() const = 0;
    virtual float GetRight() const = 0;
    virtual float GetPhysicalAspectRatio() const = 0;
    // Size in screen units.
    virtual float GetWidth() const = 0;
    virtual float GetHeight() const = 0;
    // A new viewport of the given rectangle (top, left, bottom, right, in
    // screen units), owned by the caller.
    virtual IViewport* CreateSubViewport(float top, float left, float bottom, float right) = 0;
};

// The projection parameters a camera hands to the renderer, copied field by
// field into the back-end camera before every frame.
struct VornProjectionData {
    float nearPlane = 1.0f;
    float farPlane = 100000.0f;
    float minDepth = 0.0f;          // normalised depth at the near plane
    float maxDepth = 1.0f;          // normalised depth at the far plane
    std::uint8_t depthScaled = 1;   // the projection's depth column is scaled to the Z buffer directly
    std::uint8_t orthographic = 0;
};

class ICamera {
public:
    virtual ~ICamera() {}
    virtual Colour GetBackgroundColour() = 0;
    // Which parts of the scene to draw (-1 everything).
    virtual int GetSceneRequest() = 0;
    virtual IViewport* GetViewport() = 0;
    virtual const MathLib::Matrix& GetCameraMatrix() = 0;
    virtual const MathLib::Matrix& GetViewMatrix() = 0;
    virtual const MathLib::Matrix& GetPerspectiveMatrix() = 0;
    virtual const VornProjectionData& GetProjectionData() = 0;
};

// One line of screen text.
struct DebugTextLine {
    std::string text;
    float x, y;
    Colour colour;
};

// One debug line in world space.
struct DebugLineRecord {
    MathLib::Vec3f from, to;
    Colour colour;
};

class IWorldManager {
public:
    virtual ~IWorldManager() {}
    virtual void DebugLine(const MathLib::Vec3f& from, const MathLib::Vec3f& to, const Colour& colour) = 0;
    virtual void DebugText(const char* text, float x, float y, const Colour& colour) = 0;
    // The twelve edges of a box placed by the matrix.
    virtual void DebugDrawBounds(const MathLib::BBox3& box, const MathLib::Matrix& m, const Colour& colour) = 0;
};

class ILight {
public:
    virtual ~ILight() {}
    virtual void SetActive(bool active) = 0;
    virtual void SetColour(const Colour& colour) = 0;
    virtual void SetMultiplier(float multiplier) = 0;
    virtual float GetMultiplier() const = 0;
    virtual void SetSpecular(bool specular) = 0;
    virtual void SetSpotlightDirection(const MathLib::Vec3f& direction) = 0;
};

class ILightManager {
public:
    virtual ~ILightManager() {}
    virtual ILight* GetLightByName(const char* name) = 0;
    virtual void SetAmbient(const Colour& colour) = 0;
    // A new omni light at the position; the second argument is the light's
    // range (negative: unlimited).
    virtual ILight* CreateOmni(const MathLib::Vec3f& position, float range) = 0;
};

class IGammaManager {
public:
    virtual ~IGammaManager() {}
    virtual void SetScale(float scale) = 0;
    virtual float GetScale() const = 0;
};

// A material: the shader resource a triangle batch is drawn with.
class IMaterial {
public:
    virtual ~IMaterial() {}
    virtual const char* GetName() const = 0;
};

// One screen quad drawn through the triangle renderer.
struct ScreenQuad {
    const IMaterial* material;
    float x0, y0, x1, y1;
    float u0, v0, u1, v1;
    unsigned int colour; // 0xAARRGGBB
};

class ITriangleRenderer {
public:
    virtual ~ITriangleRenderer() {}
    // The material of a loaded shader resource, or null.
    virtual IMaterial* FindMaterial(const RsrcManager::ResourceHandle& handle) = 0;
    virtual void DrawScreenQuad(const ScreenQuad& quad) = 0;
};

// A screen-space sprite of four corners (0 top left, 1 top right, 2 bottom
// left, 3 bottom right).
class ISprite {
public:
    virtual ~ISprite() {}
    virtual void SetCorner(int corner, float x, float y) = 0;
    virtual MathLib::Vec2f GetCorner(int corner) const = 0;
    virtual void SetCornerColour(int corner, const Colour& colour) = 0;
    virtual Colour GetCornerColour(int corner) const = 0;
    virtual void Show() = 0;
    virtual void Hide() = 0;
    virtual bool IsVisible() const = 0;
};

// What the last finished frame (End) would have shown.
struct FrameRecord {
    std::vector<DebugTextLine> text;
    std::vector<ScreenQuad> quads;
    std::vector<DebugLineRecord> lines;
    Colour background;
};

} // namespace Vorn
