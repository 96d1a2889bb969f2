/*
 * Draws the camera console's overlay around each view's rendering. Run animates the lights and
 * picks the number, PreRender lays out the element tree and turns on one of two full-screen
 * effects, and PostRender draws the tree and turns both effects off again. The drawn flag links
 * the last two, so a view without a camera entity draws no tree.
 */
#include "hud/CctvHud.h"

#include <algorithm>

#include "Components/MathLib/vector.h"
#include "GameEntities/HEADERS/CCTVCamera.h"
#include "world/SceneView.h"
#include "world/World.h"

const char* const CctvHud::kNumberMaterials[4] = {
    "HUD\\autogen\\blend_alpha\\CCTV1.shader", "HUD\\autogen\\blend_alpha\\CCTV2.shader",
    "HUD\\autogen\\blend_alpha\\CCTV3.shader", "HUD\\autogen\\blend_alpha\\CCTV4.shader"};

CctvHud::CctvHud()
    : monitorEffect(IFullScreenEffect::Create(kMonitorShader)),
      staticEffect(IFullScreenEffect::Create(kStaticShader)),
      leftLight(Hud::ITint::Create(Hud::ISprite::Create(kLightMaterial), MathLib::Vec4f{1, 1, 1, 1})),
      rightLight(Hud::ITint::Create(Hud::ISprite::Create(kLightMaterial), MathLib::Vec4f{1, 1, 1, 1})),
      number(Hud::IMulti::Create(const_cast<const char**>(kNumberMaterials), 4)), root(nullptr) {
    // The tree takes ownership as it is built: the frames hold the number and lights, the
    // composite holds the frames, and root holds it all inside the safe margins.
    Hud::IComposite* layout = Hud::IComposite::Create();
    layout->Add(Hud::IFrame::Create(number, Hud::IFrame::POSITION_CENTRE, Hud::IFrame::POSITION_FAR));
    layout->Add(Hud::IFrame::Create(leftLight, Hud::IFrame::POSITION_NEAR, Hud::IFrame::POSITION_FAR));
    layout->Add(Hud::IFrame::Create(rightLight, Hud::IFrame::POSITION_FAR, Hud::IFrame::POSITION_FAR));
    root = Hud::IMarginer::Create(layout, Hud::IMarginer::GetSafeMargins());
}

CctvHud::~CctvHud() {
    delete root; // owns the lights and the number
    // The effects are not part of the tree, so they are deleted on their own.
    delete monitorEffect;
    delete staticEffect;
}

float CctvHud::LightAlpha(float time) {
    constexpr float kTwoPi = 6.28318530717958647692f;
    // Scales the angle 6 x time to 8192 table steps a turn, and the mask wraps it, so a blink
    // lasts about 1.05 s (2 pi / 6). At 0.2618 s the index is about 2048, a quarter turn.
    const int index = MathLib::FloatToInt(6.0f * time * 8192.0f / kTwoPi);
    return MathLib::Sine_Table[static_cast<unsigned>(index) & 0x1fffu];
}

int CctvHud::Variant() const {
    const int count = number ? number->GetNumVariants() : 0;
    // Caps high numbers only: with four variants, 7 gives 3. Without a number element the result
    // is at most -1.
    return std::min(cameraNumber, count - 1);
}

void CctvHud::Run(float dt, const Input*) {
    const float s = LightAlpha(theWorld ? theWorld->gameTime : 0.0f);
    leftLight->SetColour(MathLib::Vec4f{1.0f, 0.0f, 0.0f, s});
    rightLight->SetColour(MathLib::Vec4f{1.0f, 0.0f, 0.0f, s});
    number->SetVariant(Variant());
    root->Update(dt);
}

void CctvHud::PreRender(CameraModel* cameraModel) {
    // Cleared before the early return, so PostRender cannot draw a tree that was not laid out for
    // this view.
    drawn = false;
    Hud::IElement::Box box;
    box.right = 640.0f;
    box.bottom = 480.0f;
    if (cameraModel && cameraModel->GetViewport()) box = Hud::IElement::Box::FromViewport(*cameraModel->GetViewport());
    WorldEntities* w = EntityWorld();
    Entity* shown = w && camera != -1 ? w->GetEntityFromWorld(camera) : nullptr;
    if (!shown) return;
    root->PreRender(box);
    drawn = true;
    // An entity of another class fails the cast and gets the monitor look.
    auto* cctv = dynamic_cast<CCTVCamera*>(shown);
    if (cctv && cctv->IsBroken())
        staticEffect->SetAmount(1.0f);
    else
        monitorEffect->SetAmount(1.0f);
}

void CctvHud::PostRender() {
    if (drawn) root->PostRender();
    drawn = false;
    monitorEffect->SetAmount(0.0f);
    staticEffect->SetAmount(0.0f);
}
