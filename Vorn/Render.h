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

// A packed colour word 0xAARRGGBB (in memory blue, green, red, alpha).
// Float components are scaled by 255, truncated toward zero and kept within
// 0 to 255 (a value that is not a number counts as 0); int components are
// kept within 0 to 255.
struct Colour {
    std::uint32_t value = 0xFF000000u;

    Colour() = default;
    Colour(float red, float green, float blue, float alpha)
        : value(Pack(FloatChannel(red), FloatChannel(green), FloatChannel(blue), FloatChannel(alpha))) {}
    Colour(int red, int green, int blue, int alpha)
        : value(Pack(IntChannel(red), IntChannel(green), IntChannel(blue), IntChannel(alpha))) {}
    explicit Colour(const MathLib::Vec4f& rgba) : Colour(rgba.x, rgba.y, rgba.z, rgba.w) {}
    explicit Colour(const MathLib::Vec3f& rgb) : Colour(rgb.x, rgb.y, rgb.z, 1.0f) {}
    // The colour of a packed word as it stands.
    static Colour FromWord(std::uint32_t word) {
        Colour c;
        c.value = word;
        return c;
    }

    std::uint32_t Word() const { return value; }
    int Red() const { return int((value >> 16) & 0xFFu); }
    int Green() const { return int((value >> 8) & 0xFFu); }
    int Blue() const { return int(value & 0xFFu); }
    int Alpha() const { return int(value >> 24); }
    // Components as fractions 0 to 1.
    float r() const { return float(Red()) / 255.0f; }
    float g() const { return float(Green()) / 255.0f; }
    float b() const { return float(Blue()) / 255.0f; }
    float a() const { return float(Alpha()) / 255.0f; }

    // Red, green, blue, alpha, 0 to 1.
    void ToVec4f(MathLib::Vec4f& out) const { out = MathLib::Vec4f{r(), g(), b(), a()}; }
    MathLib::Vec4f ToVec4f() const { return MathLib::Vec4f{r(), g(), b(), a()}; }
    MathLib::Vec3f returnVec3f() const { return MathLib::Vec3f{r(), g(), b()}; }

    bool operator==(const Colour& o) const { return value == o.value; }
    bool operator!=(const Colour& o) const { return value != o.value; }

private:
    static std::uint32_t FloatChannel(float c) {
        const float v = c * 255.0f;
        if (!(v >= 1.0f)) return 0;  // also a value that is not a number
        return v >= 255.0f ? 255u : std::uint32_t(int(v));
    }
    static std::uint32_t IntChannel(int c) { return c < 0 ? 0u : c > 255 ? 255u : std::uint32_t(c); }
    static std::uint32_t Pack(std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a) {
        return a << 24 | r << 16 | g << 8 | b;
    }
};

// A rectangle of the screen that a camera renders into (screen units, y
// growing downwards; the display is 640 x 480).
class IViewport {
public:
    virtual ~IViewport() {}
    virtual float GetTop() const = 0;
    virtual float GetLeft() const = 0;
    virtual float GetBottom() const = 0;
    virtual float GetRight() const = 0;
    virtual void SetTop(float) = 0;
    virtual void SetLeft(float) = 0;
    virtual void SetBottom(float) = 0;
    virtual void SetRight(float) = 0;
    // Size in screen units.
    virtual float GetWidth() const = 0;
    virtual float GetHeight() const = 0;
    virtual float GetPhysicalAspectRatio() const = 0;
    virtual IViewport* GetParent() const = 0;
    // New viewports owned by the caller: the given rectangle (top, left,
    // bottom, right, in screen units), the centred rectangle scaled by the
    // vertical and horizontal fractions, and the largest centred rectangle
    // of a physical aspect ratio.
    virtual IViewport* CreateSubViewport(float top, float left, float bottom, float right) = 0;
    virtual IViewport* CreateSubViewport(float verticalFraction, float horizontalFraction) = 0;
    virtual IViewport* CreateSubViewport(float physicalAspectRatio) = 0;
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
    // Which parts of the scene to draw: bit 0x1 visibility, 0x10 the
    // triangle renderer, 0x20 the 2D pass, 0x40 the post effects,
    // 0x80000000 the world. Every bit unless a camera says otherwise.
    virtual int GetSceneRequest() { return -1; }
    virtual IViewport* GetViewport() = 0;
    virtual const MathLib::Matrix& GetCameraMatrix() = 0;
    virtual const MathLib::Matrix& GetViewMatrix() = 0;
    virtual const MathLib::Matrix& GetPerspectiveMatrix() = 0;
    virtual const VornProjectionData& GetProjectionData() = 0;
};

class IPVSManager;

// Debug drawing and the world switches (whether the world is drawn, which
// portals are open).
class IWorldManager {
public:
    virtual ~IWorldManager() {}
    virtual void DebugLine(const MathLib::Vec3f& from, const MathLib::Vec3f& to, const Colour& colour) = 0;
    virtual void VertexColourLine(const MathLib::Vec3f& from, const MathLib::Vec3f& to, const Colour& fromColour,
                                  const Colour& toColour) = 0;
    virtual void VertexColourLine2D(const MathLib::Vec2f& from, const MathLib::Vec2f& to, const Colour& fromColour,
                                    const Colour& toColour) = 0;
    virtual void DebugText(const char* text, float x, float y, const Colour& colour) = 0;
    // The twelve edges of a box placed by the matrix.
    virtual void DebugDrawBounds(const MathLib::BBox3& box, const MathLib::Matrix& m, const Colour& colour) = 0;
    virtual IPVSManager* GetPVSManager() = 0;
    virtual void DebugLine2D(const MathLib::Vec2f& from, const MathLib::Vec2f& to, const Colour& colour) = 0;
    virtual void EnableWorldRendering(bool on) = 0;
    virtual bool IsWorldRenderingEnabled() const = 0;
    // One switch per portal; the caller keeps the array.
    virtual void SetPortalInfo(int count, bool* open) = 0;
};

// A light the game switches, dims and recolours. The operations after the
// multiplier are optional: a light that does not support one keeps the
// answer given here (nothing stored, false).
class ILight {
public:
    virtual ~ILight() {}
    virtual void SetMatrix(const MathLib::Matrix& matrix) = 0;
    virtual const MathLib::Matrix& GetMatrix() const = 0;
    virtual void SetActive(bool active) = 0;
    virtual bool IsActive() const = 0;
    virtual void CastShadows(bool on) = 0;
    virtual bool IsCastingShadows() const = 0;
    virtual void SetColour(const Colour& colour) = 0;
    virtual Colour GetColour() const = 0;
    virtual void SetMultiplier(float multiplier) = 0;
    virtual float GetMultiplier() const = 0;
    virtual bool SetAttenuation(float) { return false; }
    virtual float GetAttenuation() const { return -1.0f; }
    virtual bool SetSpecular(bool) { return false; }
    virtual bool IsSpecularOn() const { return false; }
    virtual bool SetLightID(int) { return false; }
    virtual int GetLightID() const { return -1; }
    // The cone's angle in radians; a full turn when the light has none.
    virtual bool SetSpotlightCone(float) { return false; }
    virtual float GetSpotlightCone() const { return 6.283186f; }
    virtual bool SetSpotlightDirection(const MathLib::Vec3f&) { return false; }
    virtual MathLib::Vec3f GetSpotlightDirection() const { return MathLib::Vec3f{0.0f, 0.0f, -1.0f}; }
    virtual bool SetLightName(const char*) { return false; }
    // Null when the light has no name.
    virtual const char* GetLightName() const { return nullptr; }
};

class ILightManager {
public:
    virtual ~ILightManager() {}
    // A new dynamic point light at the position with that radius; the caller
    // owns it and deletes it to switch it off for good.
    virtual ILight* CreateOmni(const MathLib::Vec3f& position, float radius) = 0;
    // Other light kinds; this platform makes none (null).
    virtual ILight* CreateDirectional(const MathLib::Vec3f& direction) = 0;
    virtual ILight* CreateSpot(const MathLib::Vec3f& position, float range, const MathLib::Vec3f& direction,
                               float cone) = 0;
    virtual ILight* CreateAmbient(const MathLib::Vec3f& position, float range) = 0;
    // The first of the loaded map's lights of that name; null for none.
    virtual ILight* GetLightByName(const char* name) = 0;
    // The map lights by number (gaps included); null outside them.
    virtual int GetNumberOfLights() const = 0;
    virtual ILight* GetLightNum(int i) = 0;
    // The scene's ambient colour (set when the level's lights load).
    virtual void SetAmbient(const Colour& colour) = 0;
    virtual Colour GetAmbient() const = 0;
    virtual Colour CalculateAmbienceAtPoint(const MathLib::Vec3f& p) = 0;
    virtual void SetAmbientBumpmapAdjustment(float adjustment) = 0;
    virtual float GetAmbientBumpmapAdjustment() const = 0;
    // Brightness under which surfaces take no self shadow.
    virtual void SetGlobalSelfShadowCutoff(float cutoff) = 0;
    virtual float GetGlobalSelfShadowCutoff() const = 0;
    // Per-object light brightness; this platform keeps none.
    virtual float GetAverageLightBrightness(IRenderable* renderable) = 0;
    virtual void CleanLightBrightnessMap() = 0;
    virtual void RemoveFromBrightnessMap(IRenderable* renderable) = 0;
};

class IDevice;

// The display gamma ramp: the setters store their value; the ramp is
// recalculated when a value changed.
// The picture's colour table. The setters answer true.
class IGammaManager {
public:
    virtual ~IGammaManager() {}
    virtual bool SetExposure(float exposure) = 0;
    virtual float GetExposure() const = 0;
    virtual bool SetScale(float scale) = 0;
    virtual float GetScale() const = 0;
    virtual bool SetGamma(float gamma) = 0;
    virtual float GetGamma() const = 0;
    // Amount of colour inversion: 0 none, 1 full.
    virtual bool SetNegative(float negative) = 0;
    virtual float GetNegative() const = 0;
    // 1 full colour, 0 grey.
    virtual bool SetColouration(float colouration) = 0;
    virtual float GetColouration() const = 0;
    virtual bool SetAddColour(MathLib::Vec3f colour) = 0;
    virtual MathLib::Vec3f GetAddColour() const = 0;
    virtual bool SetMultiplyColour(MathLib::Vec3f colour) = 0;
    virtual MathLib::Vec3f GetMultiplyColour() const = 0;
    virtual bool SetForceCorrectGamma(bool force) = 0;
    virtual bool GetForceCorrectGamma() const = 0;
    // Rebuilds the table when a setting changed and has it sent again.
    virtual void ApplyGammaRamp(IDevice* device) = 0;
    // The colour through the table (alpha kept).
    virtual Colour GammaLookup(const Colour& colour) = 0;
    // The exposure that brings the measured brightness to the target level.
    virtual float InverseExposureFunction(float brightness, float level) = 0;
    virtual void Reset() = 0;
};

// Scene-wide picture settings: fog, glow, wobble, depth of field and the
// background model.
class ISceneProperties {
public:
    virtual ~ISceneProperties() {}
    virtual float GetGammaScale() const = 0;
    virtual const char* GetDescription() const = 0;
    virtual const char* GetExtraDescription() const = 0;
    virtual Colour GetAmbientColour() const = 0;
    virtual float GetAmbientBumpmapAdjustment() const = 0;
    virtual void SetFogColour(const Colour& c) = 0;
    virtual Colour GetFogColour() const = 0;
    virtual void EnableFog(bool on) = 0;
    virtual bool IsFogEnabled() const = 0;
    virtual void SetFogParameters(float start, float maximum) = 0;
    virtual void GetFogParameters(float& start, float& maximum) const = 0;
    // Brightness above which the picture glows (0.5 normally, 0 all).
    virtual void SetGlowCutoff(float cutoff) = 0;
    virtual float GetGlowCutoff() const = 0;
    virtual void SetFogMultiplier(float m) = 0;
    virtual float GetFogMultiplier() const = 0;
    virtual void SetFogMaximumIntensity(unsigned char i) = 0;
    virtual unsigned char GetFogMaximumIntensity() const = 0;
    virtual void UpdateCameraFlag(bool on) = 0;
    virtual void UpdateFogPaletteFlag(bool on) = 0;
    virtual void UpdateWobble(bool on) = 0;
    virtual void UpdateDepthOfFieldPalette(bool on) = 0;
    virtual void SetWoobleAmplitude(float a) = 0;
    virtual float GetWoobleAmplitude() const = 0;
    virtual void SetWoobleFrequency(float f) = 0;
    virtual float GetWoobleFrequency() const = 0;
    virtual void EnableDepthOfField(bool on) = 0;
    virtual void EnableDepthOfFieldFar(bool on) = 0;
    virtual bool IsDepthOfFieldEnabled() const = 0;
    virtual bool IsDepthOfFieldFarEnabled() const = 0;
    virtual void SetDepthOfFieldParameters(float start, float maximum) = 0;
    virtual void GetDepthOfFieldParameters(float& start, float& maximum) const = 0;
    virtual void SetDepthOfFieldMaximumIntensity(unsigned char i) = 0;
    virtual unsigned char GetDepthOfFieldMaximumIntensity() const = 0;
    // Average brightness of the last rendered picture, 0 to 255, or
    // negative when there is none.
    virtual float GetAveragePixelBrightness() const { return -1.0f; }
    virtual IRenderable* GetInitialBackgroundModel() const = 0;
    virtual IRenderable* GetBackgroundModel() const = 0;
    virtual void SetBackgroundModel(IRenderable* model) = 0;
};

class XBoxDevice;
class PS2Device;
class NgcDevice;

// The display device: the three standard viewports and the brightness of
// the last rendered picture.
class IDevice {
public:
    virtual ~IDevice() {}
    virtual IViewport* GetScreenViewport() = 0;
    virtual IViewport* GetDisplayViewport() = 0;
    virtual IViewport* GetSafeAreaViewport() = 0;
    virtual int GetAveragePixelBrightness() const = 0;
    virtual XBoxDevice* GetXBoxDeviceInterface() { return nullptr; }
    virtual PS2Device* GetPS2DeviceInterface() { return nullptr; }
    virtual NgcDevice* GetNgcDeviceInterface() { return nullptr; }
};

// One vertex of an immediate triangle.
struct TriangleVertex {
    MathLib::Vec3f position;
    float u, v;
    Colour colour;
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

// Immediate triangles, drawn in the current frame only.
class ITriangleRenderer {
public:
    virtual ~ITriangleRenderer() {}
    // The material number of a loaded shader resource, or -1.
    virtual int FindMaterial(const RsrcManager::ResourceHandle& handle) = 0;
    // A list takes its vertices three at a time as triangles.
    virtual void BeginTriangleList(unsigned int material, bool flag) = 0;
    virtual void BeginTriangleStrip(unsigned int material, bool flag) = 0;
    virtual void RegisterVertex(const TriangleVertex& vertex) = 0;
    virtual void End() = 0;
    virtual void Reset() = 0;
    // Host additions: the material of a number (null when there is none)
    // and screen quads.
    virtual IMaterial* GetMaterial(int number) = 0;
    virtual void DrawScreenQuad(const ScreenQuad& quad) = 0;
};

} // namespace Vorn
