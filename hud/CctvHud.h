// The surveillance console's overlay: a monitor look over the camera's
// picture (a full-screen tint, or static when the camera shown is broken or
// blinded), the camera's number at the bottom centre and two blinking red
// lights in the bottom corners.
#pragma once

#include "hud/FullScreenEffect.h"
#include "hud/HudLayout.h"
#include "hud/HudSprites.h"
#include "hud/ScreenManager.h"

class CctvHud : public BasicDialog {
public:
    static constexpr const char* kMonitorShader = "HUD\\cctv.shader";
    static constexpr const char* kStaticShader = "Hud\\static.shader";
    static constexpr const char* kLightMaterial = "HUD\\autogen\\blend_add\\whitelight.shader";
    static const char* const kNumberMaterials[4];

    CctvHud();
    ~CctvHud() override;
    CctvHud(const CctvHud&) = delete;
    CctvHud& operator=(const CctvHud&) = delete;
    void Init() override {}
    int DeleteMe() override { return 1; }
    void Run(float dt, const Input* input) override;
    int Enter() override { return 0; }
    int Exit() override { return 0; }
    void PreRender(CameraModel* camera) override;
    void PostRender() override;

    void SetCamera(int cameraId) { camera = cameraId; }
    void SetNumber(int n) { cameraNumber = n; }
    int GetCamera() const { return camera; }
    int GetNumber() const { return cameraNumber; }
    // The light's alpha for a world running time (sine of 6 x time).
    static float LightAlpha(float time);
    // The number's variant for a camera index.
    int Variant() const;

    IFullScreenEffect* monitorEffect;
    IFullScreenEffect* staticEffect;
    Hud::ITint* leftLight;
    Hud::ITint* rightLight;
    Hud::IMulti* number;
    Hud::IMarginer* root;
    int camera = -1;
    int cameraNumber = 0;
    bool drawn = false; // the root was pre-rendered this pass
};
