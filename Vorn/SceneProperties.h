// The engine's scene settings: fog, glow, wobble and depth of field, each
// forwarded to the bridge's haze settings; the picture brightness from the
// device. The glow cut-off is handed over divided by the gamma scale (the
// back end compares it with the scaled picture).
#pragma once

#include "Vorn/Render.h"

namespace Vorn {



class SceneProperties : public ISceneProperties {
public:
    SceneProperties(const IGammaManager* gamma, const IDevice* device) : gamma_(gamma), device_(device) {}
    ~SceneProperties() override;
    // The gamma manager and device to read from (the engine's, after a new
    // start-up; none after its finalisation).
    void Bind(const IGammaManager* gamma, const IDevice* device) {
        gamma_ = gamma;
        device_ = device;
    }

    float GetGammaScale() const override { return 0.0f; }
    const char* GetDescription() const override { return nullptr; }
    const char* GetExtraDescription() const override { return nullptr; }
    Colour GetAmbientColour() const override { return Colour(0, 0, 0, 0); }
    float GetAmbientBumpmapAdjustment() const override { return 0.0f; }
    void SetFogColour(const Colour& c) override;
    Colour GetFogColour() const override;
    void EnableFog(bool on) override;
    bool IsFogEnabled() const override;
    void SetFogParameters(float start, float maximum) override;
    void GetFogParameters(float& start, float& maximum) const override;
    void SetGlowCutoff(float cutoff) override;
    float GetGlowCutoff() const override;
    void SetFogMultiplier(float m) override;
    float GetFogMultiplier() const override;
    void SetFogMaximumIntensity(unsigned char i) override;
    unsigned char GetFogMaximumIntensity() const override;
    void UpdateCameraFlag(bool on) override;
    void UpdateFogPaletteFlag(bool on) override;
    void UpdateWobble(bool on) override;
    void UpdateDepthOfFieldPalette(bool on) override;
    void SetWoobleAmplitude(float a) override;
    float GetWoobleAmplitude() const override;
    void SetWoobleFrequency(float f) override;
    float GetWoobleFrequency() const override;
    void EnableDepthOfField(bool on) override;
    void EnableDepthOfFieldFar(bool on) override;
    bool IsDepthOfFieldEnabled() const override;
    bool IsDepthOfFieldFarEnabled() const override;
    void SetDepthOfFieldParameters(float start, float maximum) override;
    void GetDepthOfFieldParameters(float& start, float& maximum) const override;
    void SetDepthOfFieldMaximumIntensity(unsigned char i) override;
    unsigned char GetDepthOfFieldMaximumIntensity() const override;
    // The device's measurement: -1 before the first, else 0 to 255.
    float GetAveragePixelBrightness() const override;
    IRenderable* GetInitialBackgroundModel() const override { return nullptr; }
    IRenderable* GetBackgroundModel() const override { return backgroundModel_; }
    // Keeps the model whose sky dome the picture shows behind the map; a
    // renderable that is not a model instance changes nothing.
    void SetBackgroundModel(IRenderable* model) override;

private:
    // The gamma scale the glow cut-off is divided by; 1 when there is no
    // gamma manager or its scale is not above 0.
    float Scale() const;

    const IGammaManager* gamma_;
    const IDevice* device_;
    IRenderable* backgroundModel_ = nullptr;
};

} // namespace Vorn
