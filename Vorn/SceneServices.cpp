#include "Vorn/SceneServices.h"

#include <algorithm>

#include "core/ResourceManager.h"

namespace Vorn {

// The display shows 640 x 480 units on a 4:3 screen, so a rectangle's
// physical shape is its shape in units.
float HostViewport::GetPhysicalAspectRatio() const {
    float h = GetHeight();
    return h > 0.0f ? GetWidth() / h : 4.0f / 3.0f;
}

void HostDecalStore::AddDecal(const RsrcManager::ResourceHandle& shader, const MathLib::Vec3f* corners) {
    if (!corners) return;
    if (decals.size() >= kCapacity) decals.pop_front();
    DecalRecord r;
    r.shader = shader.name ? shader.name : "";
    for (int i = 0; i < 4; ++i) r.corners[i] = corners[i];
    decals.push_back(std::move(r));
}

void HostPostEffectManager::AddPostEffect(IPostEffect* effect, int priority) {
    if (!effect) return;
    RemovePostEffect(effect);
    auto at = std::find_if(effects.begin(), effects.end(), [&](const Entry& e) { return e.priority > priority; });
    effects.insert(at, Entry{effect, priority});
}

void HostPostEffectManager::RemovePostEffect(IPostEffect* effect) {
    effects.erase(std::remove_if(effects.begin(), effects.end(), [&](const Entry& e) { return e.effect == effect; }),
                  effects.end());
}

void HostPostEffectManager::Render(IViewport* viewport) {
    for (const Entry& e : effects) e.effect->Render(viewport);
}

void HostPostEffectManager::Reset() {
    effects.clear();
    motionBlur = 0.0f;
}

void HostScene::Begin(float step) {
    beginStep = step;
    renders.clear();
}

void HostScene::Render(ICamera* camera) {
    if (!camera || renders.size() >= kMaxRecords) return;
    RenderRecord r;
    IViewport* v = camera->GetViewport();
    if (auto* hv = dynamic_cast<HostViewport*>(v)) {
        r.top = hv->top;
        r.left = hv->left;
        r.bottom = hv->bottom;
        r.right = hv->right;
    } else if (v) {
        r.bottom = v->GetHeight();
        r.right = v->GetWidth();
    }
    r.cameraMatrix = camera->GetCameraMatrix();
    r.sceneRequest = camera->GetSceneRequest();
    r.background = camera->GetBackgroundColour();
    postEffects.Render(v);
    for (const auto& e : postEffects.effects) r.effectOpacity.push_back(e.effect->GetOpacity());
    renders.push_back(std::move(r));
}

} // namespace Vorn
