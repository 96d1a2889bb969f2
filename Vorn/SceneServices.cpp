/*
 * Keeps post effects sorted by priority and logs the frame's Render calls. Begin empties the log;
 * each Render then copies the camera's values, draws the effects and adds a record. Effects are
 * held by plain pointer and not deleted here.
 */
#include "Vorn/SceneServices.h"

#include <algorithm>

#include "core/ResourceManager.h"

namespace Vorn {

void HostPostEffectManager::AddPostEffect(IPostEffect* effect, int priority) {
    if (!effect) return;
    // Adding an effect again moves it instead of drawing it twice.
    RemovePostEffect(effect);
    // Stops at the first higher priority: adding 5 to 1, 5, 8 puts it after the existing 5.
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
    // Once the log is full, the effects are not drawn either.
    if (!camera || renders.size() >= kMaxRecords) return;
    RenderRecord r;
    IViewport* v = camera->GetViewport();
    if (v) {
        r.top = v->GetTop();
        r.left = v->GetLeft();
        r.bottom = v->GetBottom();
        r.right = v->GetRight();
    }
    r.cameraMatrix = camera->GetCameraMatrix();
    r.sceneRequest = camera->GetSceneRequest();
    r.background = camera->GetBackgroundColour();
    postEffects.Render(v);
    for (const auto& e : postEffects.effects) r.effectOpacity.push_back(e.effect->GetOpacity());
    renders.push_back(std::move(r));
}

} // namespace Vorn
