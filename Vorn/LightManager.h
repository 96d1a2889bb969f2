// The renderer's light manager: the loaded map's lights by number and name,
// the dynamic point lights of the game's props and effects, and the scene's
// ambient colour. Every light is a WrappedLight over the bridge's light
// tables: its state and brightness rewrite its light-colour table entry, or
// fill one of the map's four dynamic light slots.
#pragma once

#include <string>
#include <vector>

#include "Components/MathLib/bounds.h"
#include "Components/MathLib/matrix.h"
#include "Vorn/Render.h"

namespace Vorn {

struct MapLight;
// What the light passes of other platforms receive; this platform's lights
// keep no per-object state and never look inside them.
struct RenderContext;
struct LightRenderBlock;

// The light operations the renderer uses beyond the game's.
class ILightInternal : public ILight {
public:
    virtual bool Begin() = 0;
    virtual void End() = 0;
    virtual void LightObject(IRenderableInternal* renderable, const RenderContext& context) = 0;
    virtual void StencilShadowObject(IRenderableInternal* renderable, const RenderContext& context) = 0;
    virtual void SetLightParameters(const LightRenderBlock& block) = 0;
    virtual bool GetShadowProjectionMatrices(const MathLib::Matrix& view, const MathLib::BBox3& box,
                                             MathLib::Matrix* projection, MathLib::Matrix* texture,
                                             MathLib::Matrix* shadow) = 0;
    virtual bool Overlap(const MathLib::BBox3& box) const = 0;
    virtual float Distance(const MathLib::Vec4f& point) const = 0;
    virtual float BrightnessAtPoint(const MathLib::Vec4f& point) const = 0;
    virtual MathLib::Vec4f ColourAtPoint(const MathLib::Vec4f& point) const = 0;
    virtual MathLib::Vec4f AmbienceAtPoint(const MathLib::Vec4f& point) const = 0;
    virtual bool IsShadowed(const MathLib::Vec4f& point) const = 0;
};

// The only light class: a map light (light ID 0 and up) or a dynamic light
// (light ID -1).
class WrappedLight : public ILightInternal {
public:
    enum Kind { kDirectional = 0, kPoint = 1, kSpot = 2 };

    // A dynamic point light at the position with the radius; takes a free
    // dynamic slot.
    WrappedLight(const MathLib::Vec3f& position, float radius);
    // The map light n from its record.
    WrappedLight(const MapLight& record, int n);
    ~WrappedLight() override;
    WrappedLight(const WrappedLight&) = delete;
    WrappedLight& operator=(const WrappedLight&) = delete;

    void SetActive(bool active) override;
    void SetColour(const Colour& colour) override { colour_ = colour; }
    void SetMultiplier(float multiplier) override;
    float GetMultiplier() const override { return multiplier_; }

    void SetMatrix(const MathLib::Matrix&) override {}
    const MathLib::Matrix& GetMatrix() const override { return MathLib::Matrix::_identity; }
    bool IsActive() const override { return active_; }
    void CastShadows(bool) override {}
    bool IsCastingShadows() const override { return false; }
    Colour GetColour() const override { return colour_; }
    bool SetAttenuation(float a) override {
        attenuation_ = a;
        return true;
    }
    float GetAttenuation() const override { return attenuation_; }
    int GetLightID() const override { return lightID_; }
    const char* GetLightName() const override { return name_.c_str(); }

    bool Begin() override { return true; }
    void End() override {}
    void LightObject(IRenderableInternal*, const RenderContext&) override {}
    void StencilShadowObject(IRenderableInternal*, const RenderContext&) override {}
    void SetLightParameters(const LightRenderBlock&) override {}
    bool GetShadowProjectionMatrices(const MathLib::Matrix&, const MathLib::BBox3&, MathLib::Matrix*,
                                     MathLib::Matrix*, MathLib::Matrix*) override {
        return false;
    }
    bool Overlap(const MathLib::BBox3& box) const override;
    float Distance(const MathLib::Vec4f& point) const override;
    float BrightnessAtPoint(const MathLib::Vec4f&) const override { return 0.0f; }
    MathLib::Vec4f ColourAtPoint(const MathLib::Vec4f&) const override { return {0.0f, 0.0f, 0.0f, 0.0f}; }
    MathLib::Vec4f AmbienceAtPoint(const MathLib::Vec4f&) const override { return {0.0f, 0.0f, 0.0f, 0.0f}; }
    bool IsShadowed(const MathLib::Vec4f& point) const override;

    // The map light's colour-table entry, or the dynamic light's slot (-1
    // while it has none).
    int GetColourSlot() const { return colourSlot_; }
    int GetKind() const { return kind_; }
    const MathLib::Vec4f& GetPosition() const { return position_; }

private:
    void UpdateBackEnd();

    std::string name_;
    int lightID_ = -1;
    int colourSlot_ = -1;
    bool active_ = true;
    float multiplier_ = 1.0f;
    float attenuation_ = 0.0f;
    Colour colour_ = Colour(255, 255, 255, 255);
    int kind_ = kPoint;
    MathLib::Vec4f position_{0.0f, 0.0f, 0.0f, 1.0f};
    MathLib::Vec4f direction_{0.0f, 0.0f, 0.0f, 0.0f};
};

// The engine's side of the light manager.
class ILightManagerInternal : public ILightManager {
public:
    virtual void Begin() = 0;
    virtual void End() = 0;
    virtual void ApplySpecular(IViewport* viewport) = 0;
    virtual void ApplyGammaAndMotionBlur(IViewport* viewport) = 0;
    virtual void ApplyGlow(IViewport* viewport) = 0;
    virtual ILightInternal* GetFirstLight() = 0;
    virtual ILightInternal* GetNextLight() = 0;
    virtual void RegisterLight(ILightInternal* light) = 0;
    virtual void DeregisterLight(ILightInternal* light) = 0;
    virtual void Reset() = 0;
    virtual ILightInternal* GetLightNumInternal(int i) = 0;
    virtual void CreateMapLight(const MapLight* record, int n) = 0;
    virtual bool NeedLightBrightness(IRenderable* renderable) = 0;
    virtual void UpdateAverageLightBrightnesses() = 0;
    virtual void* GetNormalisingMap() = 0;
    virtual void* GetAttenuationMap() = 0;
    virtual void* GetSpotlightMap() = 0;
    virtual void* GetGammaRedMap() = 0;
    virtual void* GetGammaBlueMap() = 0;
    virtual void* GetGammaGreenMap() = 0;
};

class LightManager : public ILightManagerInternal {
public:
    LightManager();
    ~LightManager() override;
    LightManager(const LightManager&) = delete;
    LightManager& operator=(const LightManager&) = delete;

    ILight* CreateOmni(const MathLib::Vec3f& position, float radius) override;
    ILight* CreateDirectional(const MathLib::Vec3f&) override { return nullptr; }
    ILight* CreateSpot(const MathLib::Vec3f&, float, const MathLib::Vec3f&, float) override { return nullptr; }
    ILight* CreateAmbient(const MathLib::Vec3f&, float) override { return nullptr; }
    ILight* GetLightByName(const char* name) override;
    int GetNumberOfLights() const override { return int(lights_.size()); }
    ILight* GetLightNum(int i) override { return GetLightNumInternal(i); }
    void SetAmbient(const Colour& colour) override { ambient_ = colour; }
    Colour GetAmbient() const override { return ambient_; }
    Colour CalculateAmbienceAtPoint(const MathLib::Vec3f& p) override;
    void SetAmbientBumpmapAdjustment(float a) override;
    float GetAmbientBumpmapAdjustment() const override { return bumpmapAdjustment_; }
    void SetGlobalSelfShadowCutoff(float c) override { selfShadowCutoff_ = c; }
    float GetGlobalSelfShadowCutoff() const override { return selfShadowCutoff_; }
    float GetAverageLightBrightness(IRenderable*) override { return 0.0f; }
    void CleanLightBrightnessMap() override {}
    void RemoveFromBrightnessMap(IRenderable*) override {}

    void Begin() override {}
    void End() override {}
    void ApplySpecular(IViewport*) override {}
    void ApplyGammaAndMotionBlur(IViewport*) override {}
    void ApplyGlow(IViewport*) override {}
    ILightInternal* GetFirstLight() override;
    ILightInternal* GetNextLight() override;
    // Entry GetLightID of the list; a light without a map number (a dynamic
    // light) is not listed.
    void RegisterLight(ILightInternal* light) override;
    // Entries stay until Reset.
    void DeregisterLight(ILightInternal*) override {}
    void Reset() override;
    ILightInternal* GetLightNumInternal(int i) override;
    void CreateMapLight(const MapLight* record, int n) override;
    bool NeedLightBrightness(IRenderable*) override { return false; }
    void UpdateAverageLightBrightnesses() override {}
    void* GetNormalisingMap() override { return nullptr; }
    void* GetAttenuationMap() override { return nullptr; }
    void* GetSpotlightMap() override { return nullptr; }
    void* GetGammaRedMap() override { return nullptr; }
    void* GetGammaBlueMap() override { return nullptr; }
    void* GetGammaGreenMap() override { return nullptr; }

private:
    std::vector<ILightInternal*> lights_;
    std::size_t cursor_ = 0;
    Colour ambient_;
    float bumpmapAdjustment_ = 0.5f;
    float selfShadowCutoff_ = 0.0f;
};

} // namespace Vorn
