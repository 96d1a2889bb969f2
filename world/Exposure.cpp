// The exposure controller.
#include "world/Exposure.h"

#include <cmath>

#include "Vorn/Vorn.h"
#include "core/MainLoop.h"
#include "world/LightFittings.h"
#include "world/World.h"

// These three are applied at the end of ExposureController::Update, over the values it has just
// set.
bool gCheatNegativeEffect = false;
bool gCheatGlowEffect = false;
bool gCheatBlackAndWhiteEffect = false;

// A cutscene hides night vision without changing the stored level, so it returns when the flag
// clears.
float ExposureController::GetNightVision() const {
    if (theWorld && (theWorld->flags & WORLD_FLAG_CUTSCENE)) return 0.0f;
    return nightVision;
}

void ExposureController::StoreMeasuredBrightness() {
    Vorn::ISceneProperties* scene = theVorn ? theVorn->GetSceneProperties() : nullptr;
    Vorn::IGammaManager* g = theVorn ? theVorn->GetGammaManager() : nullptr;
    const float b = scene ? scene->GetAveragePixelBrightness() : -1.0f;
    // Falls back to 0.8 without a scene, a gamma manager or a valid reading. Otherwise a
    // brightness of 102 at scale 2.5 gives 102 x 2.5 / 255 = 1.0.
    measuredBrightness = b < 0.0f || !g ? 0.8f : b * g->GetScale() / 255.0f;
}

// Moves the exposure towards the one that would bring the measured brightness to the target level,
// then blends the result with the night vision settings by nv, from 0 (off) to 1 (full).
void ExposureController::Update(float dt) {
    Vorn::IGammaManager* g = theVorn ? theVorn->GetGammaManager() : nullptr;
    if (!g) return;
    Vorn::ISceneProperties* scene = theVorn->GetSceneProperties();
    const float negative = g->GetNegative();
    // Fades by a fixed amount per call, whatever dt is.
    if (negative > 0.0f) g->SetNegative(negative - 0.05f);
    g->SetForceCorrectGamma(false);
    float t = g->InverseExposureFunction(measuredBrightness, targetLevel);
    const float nv = GetNightVision();
    if (IAmbientLightManager* ambient = theWorld ? theWorld->GetAmbientLightManager() : nullptr) {
        // Set before Run so that this step already has the new value.
        ambient->SetNightVisionAdd(MathLib::Vec3f{0.2f, 0.2f, 0.2f} * nv);
        ambient->Run(dt);
    }
    g->SetAddColour(MathLib::Vec3f{-0.1f, -0.1f, -0.1f} * (1.0f - nv));
    // A target that is not a number (no grey level reaches the brightness)
    // counts as the maximum.
    if (!std::isfinite(t) || t > maximumExposure)
        t = maximumExposure;
    else if (t < minimumExposure)
        t = minimumExposure;
    // The power makes the adaptation independent of frame length: at a rate of 0.5, one step of 1
    // keeps half the old exposure, and so do two steps of 0.5. A dt of 0 changes nothing.
    const float k = std::pow(1.0f - adaptationRate, dt);
    exposure = exposure * k + t * (1.0f - k);
    g->SetGamma(1.0f);
    g->SetExposure(exposure * (1.0f - nv) + nightVisionExposure * nv);
    g->SetScale(2.5f);
    if (scene) scene->SetGlowCutoff(0.5f);
    if (Vorn::ILightManager* lights = theVorn->GetLightManager()) lights->SetGlobalSelfShadowCutoff(0.29f);
    g->SetMultiplyColour(MathLib::Vec3f{1.0f, 1.0f, 1.0f} * (1.0f - nv) + nightVisionColour * nv);
    g->SetColouration(1.0f - nv);
    // The cheats come last so that the normal settings above do not overwrite them.
    if (gCheatNegativeEffect) g->SetNegative(1.0f);
    if (gCheatBlackAndWhiteEffect) g->SetColouration(0.0f);
    if (gCheatGlowEffect && scene) scene->SetGlowCutoff(0.0f);
}
