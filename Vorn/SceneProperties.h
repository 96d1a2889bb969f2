// The engine's scene settings: fog, glow, wobble and depth of field, each
// forwarded to the bridge's haze settings; the picture brightness from the
// device. The glow cut-off is handed over divided by the gamma scale (the
// back end compares it with the scaled picture).
#pragma once

#include "Vorn/Render.h"

namespace Vorn {

class PS2Device;

class SceneProperties : public ISceneProperties {
public:
    SceneProperties(const IGammaManager* gamma, const PS2Device* device) : gamma_(gamma), device_(device) {}
    ~SceneProperties() override { backgroundModel_ = nullptr; }

    float GetGammaScale() const { return 0.0f; }
    const char* GetDescription() const { return nullptr; }
    const char* GetExtraDescription() const { return nullptr; }
    Colour GetAmbientColour() const { return Colour(0, 0, 0, 0); }
    float GetAmbientBumpmapAdjustment() const { return 0.0f; }
    void SetFogColour(const Colour& c);
    Colour GetFogColour() const;
    void EnableFog(bool on);
    bool IsFogEnabled() const;
    void SetFogParameters(float start, float maximum);
    void GetFogParameters(float& start, float& maximum) const;
    void SetGlowCutoff(float cutoff) override;
    float GetGlowCutoff() const;
    void SetFogMultiplier(float m);
    float GetFogMultiplier() const;
    void SetFogMaximumIntensity(unsigned char i);
    unsigned char GetFogMaximumIntensity() const;
    void UpdateCameraFlag(bool on);
    void UpdateFogPaletteFlag(bool on);
    void UpdateWobble(bool on);
    void UpdateDepthOfFieldPalette(bool on);
    void SetWoobleAmplitude(float a);
    float GetWoobleAmplitude() const;
    void SetWoobleFrequency(float f);
    float GetWoobleFrequency() const;
    void EnableDepthOfField(bool on);
    void EnableDepthOfFieldFar(bool on);
    bool IsDepthOfFieldEnabled() const;
    bool IsDepthOfFieldFarEnabled() const;
    void SetDepthOfFieldParameters(float start, float maximum);
    void GetDepthOfFieldParameters(float& start, float& maximum) const;
    void SetDepthOfFieldMaximumIntensity(unsigned char i);
    unsigned char GetDepthOfFieldMaximumIntensity() const;
    // The device's measurement: -1 before the first, else 0 to 255.
    float GetAveragePixelBrightness() const override;
    IRenderable* GetInitialBackgroundModel() const { return nullptr; }
    IRenderable* GetBackgroundModel() const { return backgroundModel_; }

private:
    // The gamma scale the glow cut-off is divided by; 1 when there is no
    // gamma manager or its scale is not above 0.
    float Scale() const;

    const IGammaManager* gamma_;
    const PS2Device* device_;
    IRenderable* backgroundModel_ = nullptr;
};

} // namespace Vorn
