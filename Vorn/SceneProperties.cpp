/*
 * Hands scene settings to the bridge and reads them back from it, so fog, wobble and depth of
 * field have no copy in this object. Glow is rescaled by the gamma scale on the way in and out,
 * and brightness comes from the device. The background model is the one setting remembered here,
 * and the stored pointer also tells whether the bridge has a sky dome to remove.
 */
#include "Vorn/SceneProperties.h"

#include "Vorn/ModelResource.h"
#include "Vorn/PS2/QIBBaseObj.h"
#include "Vorn/PS2/QIBHaze.h"
#include "Vorn/VornInternal.h"

namespace Vorn {

float SceneProperties::Scale() const {
    // A NaN scale fails the comparison too and gives 1, so the division in SetGlowCutoff is not by
    // zero, a negative or NaN.
    const float s = gamma_ ? gamma_->GetScale() : 1.0f;
    return s > 0.0f ? s : 1.0f;
}

void SceneProperties::SetFogColour(const Colour& c) { QIBDHMFogSetColour(c.Red(), c.Green(), c.Blue(), c.Alpha()); }

Colour SceneProperties::GetFogColour() const {
    int r = 0, g = 0, b = 0, a = 0;
    QIBDHMFogGetColour(r, g, b, a);
    return Colour(r, g, b, a);
}

// The bridge has separate calls for on and off, so the bool setters pick one of two.
void SceneProperties::EnableFog(bool on) { on ? QIBDHMEnableFog() : QIBDHMDisableFog(); }
bool SceneProperties::IsFogEnabled() const { return QIBIsFogEnabled(); }
void SceneProperties::SetFogParameters(float start, float maximum) { QIBDHMSetFogParameters(start, maximum); }
void SceneProperties::GetFogParameters(float& start, float& maximum) const { QIBDHMGetFogParameters(start, maximum); }
// With a gamma scale of 2, a cut-off of 100 is stored as 50 and read back as 50 x 2 = 100. The
// stored value does not follow later gamma changes: at scale 4 the getter would give 200 until the
// cut-off is set again.
void SceneProperties::SetGlowCutoff(float cutoff) { QIBSetGlowCutoff(cutoff / Scale()); }
// Only the setter guards its division: the getter scales by the gamma
// scale as it stands.
float SceneProperties::GetGlowCutoff() const { return QIBGetGlowCutoff() * (gamma_ ? gamma_->GetScale() : 1.0f); }
void SceneProperties::SetFogMultiplier(float m) { QIBSetDHMFogMultiplier(m); }
float SceneProperties::GetFogMultiplier() const { return QIBGetDHMFogMultiplier(); }
void SceneProperties::SetFogMaximumIntensity(unsigned char i) { QIBSetDHMFogMaximumIntensity(i); }
unsigned char SceneProperties::GetFogMaximumIntensity() const { return QIBGetDHMFogMaximumIntensity(); }
// This class has no getter for the Update flags, so a caller that wants to restore one must
// remember it.
void SceneProperties::UpdateCameraFlag(bool on) { on ? QIBEnableDHMUpdateCamera() : QIBDisableDHMUpdateCamera(); }
void SceneProperties::UpdateFogPaletteFlag(bool on) {
    on ? QIBEnableDHMUpdateFogPalette() : QIBDisableDHMUpdateFogPalette();
}
void SceneProperties::UpdateWobble(bool on) { on ? QIBEnableDHMUpdateWobble() : QIBDisableDHMUpdateWobble(); }
void SceneProperties::UpdateDepthOfFieldPalette(bool on) {
    on ? QIBEnableDHMUpdateDepthOfFieldPalette() : QIBDisableDHMUpdateDepthOfFieldPalette();
}
void SceneProperties::SetWoobleAmplitude(float a) { QIBSetDHMWobbleAmplitude(a); }
float SceneProperties::GetWoobleAmplitude() const { return QIBGetDHMWobbleAmplitude(); }
void SceneProperties::SetWoobleFrequency(float f) { QIBSetDHMWobbleFrequency(f); }
float SceneProperties::GetWoobleFrequency() const { return QIBGetDHMWobbleFrequency(); }
void SceneProperties::EnableDepthOfField(bool on) { on ? QIBEnableDHMDepthofField() : QIBDisableDHMDepthofField(); }
void SceneProperties::EnableDepthOfFieldFar(bool on) {
    on ? QIBEnableDHMDepthOfFieldFar() : QIBDisableDHMDepthOfFieldFar();
}
bool SceneProperties::IsDepthOfFieldEnabled() const { return QIBIsDepthOfFieldEnabled(); }
bool SceneProperties::IsDepthOfFieldFarEnabled() const { return QIBIsDepthOfFieldFarEnabled(); }
void SceneProperties::SetDepthOfFieldParameters(float start, float maximum) {
    QIBDHMSetDepthOfFieldParameters(start, maximum);
}
void SceneProperties::GetDepthOfFieldParameters(float& start, float& maximum) const {
    QIBDHMGetDepthOfFieldParameters(start, maximum);
}
void SceneProperties::SetDepthOfFieldMaximumIntensity(unsigned char i) { QIBSetDHMDepthOfFieldMaximumIntensity(i); }
unsigned char SceneProperties::GetDepthOfFieldMaximumIntensity() const {
    return QIBGetDHMDepthOfFieldMaximumIntensity();
}

float SceneProperties::GetAveragePixelBrightness() const {
    // No device gives -1, the same answer as a device that has not measured yet.
    return device_ ? float(device_->GetAveragePixelBrightness()) : -1.0f;
}

// The frame draws the stored model's first sub-model as the sky dome; the
// dome made for an earlier model goes first.
void SceneProperties::SetBackgroundModel(IRenderable* model) {
    if (!model) {
        // The bridge is called only when a model was stored, so clearing twice does nothing the
        // second time.
        if (backgroundModel_) QIBSetBackgroundModel(nullptr);
        backgroundModel_ = nullptr;
        return;
    }
    // Only a model instance has a base object to make a sky dome of.
    auto* internal = dynamic_cast<IRenderableInternal*>(model);
    ModelInstance* instance = internal ? internal->GetModelInstance() : nullptr;
    // Leaving before the old dome is removed keeps the earlier model and its dome in place.
    if (!instance) return;
    // The dome of the model stored before goes first.
    if (backgroundModel_) QIBSetBackgroundModel(nullptr);
    QIBSetBackgroundModel(instance->object);
    // Only the pointer is kept: the model is not deleted here or in the destructor.
    backgroundModel_ = model;
}

SceneProperties::~SceneProperties() {
    // The dome is held by the bridge, not by this object, so it would outlast the settings if not
    // withdrawn here.
    if (backgroundModel_) QIBSetBackgroundModel(nullptr);
    backgroundModel_ = nullptr;
}

} // namespace Vorn
