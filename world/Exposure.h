// Automatic exposure of a player's first-person view, the night-vision look
// and the colour-filter cheats.
#pragma once

#include "Components/MathLib/vector.h"

// Cheat switches, read at every update.
extern bool gCheatNegativeEffect;
extern bool gCheatGlowEffect;
extern bool gCheatBlackAndWhiteEffect;

class ExposureController {
public:
    // One frame of exposure control; call just before the first-person render.
    void Update(float dt);
    // 0 during a cutscene, else the night-vision amount.
    float GetNightVision() const;
    // Stores the brightness of the picture just rendered (scaled by the
    // gamma manager's scale, 0 to 1); 0.8 when the renderer has none.
    void StoreMeasuredBrightness();

    float targetLevel = 0.65f;
    float maximumExposure = 4.0f;
    float minimumExposure = 1.5f;
    float nightVisionExposure = 6.0f;
    float adaptationRate = 0.45f; // fraction of the gap closed per second
    MathLib::Vec3f nightVisionColour{1.0f, 2.0f, 1.0f};
    float exposure = 2.0f; // smoothed
    float nightVision = 0.0f;
    float measuredBrightness = 0.8f;
};
