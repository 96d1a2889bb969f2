#include "Vorn/PostEffects.h"

#include "Vorn/PS2/QIBBillboard.h"
#include "Vorn/PS2/QIBPackages.h"
#include "Vorn/VornInternal.h"
#include "core/ResourceManager.h"

namespace Vorn {

void PostEffectManager::AddPostEffect(IPostEffect* effect, float priority) {
    if (!effect) return;
    // After every record of a higher or the same priority.
    auto at = records_.begin();
    while (at != records_.end() && at->priority >= priority) ++at;
    records_.insert(at, Record{effect, priority});
    effect->Initialise(theVornInternal.GetDevice());
}

bool PostEffectManager::RemovePostEffect(IPostEffect* effect) {
    for (auto it = records_.begin(); it != records_.end(); ++it) {
        if (it->effect != effect) continue;
        effect->Finalise();
        records_.erase(it);
        return true;
    }
    return false;
}

void PostEffectManager::SetMotionBlurAmount(float amount) {
    // A value that is not a number counts as 0.
    motionBlur_ = amount > 0.0f ? (amount > 1.0f ? 1.0f : amount) : 0.0f;
}

void PostEffectManager::Render(IViewport* viewport) {
    // By index: an effect that removes itself while it is applied ends the
    // walk early instead of leaving it on a stale record.
    for (std::size_t i = 0; i < records_.size(); ++i) records_[i].effect->Apply(viewport);
}

void PostEffectManagerRenderable::Render(unsigned int flags) {
    if ((flags & 4) && viewport && manager) manager->Render(viewport);
}

TTextureBase* FullScreenEffect::GetTexture() const {
    return textureName_.empty() ? nullptr : QIBFindTexture(textureName_.c_str(), packageHandle_);
}

void FullScreenEffect::Apply(IViewport* viewport) {
    if (!viewport || colour_.Alpha() == 0) return;
    TTextureBase* texture = GetTexture();
    if (!texture) return;
    QIBRenderBillboard(MathLib::Vec2f{viewport->GetLeft(), viewport->GetTop()},
                       MathLib::Vec2f{viewport->GetRight(), viewport->GetBottom()}, texture, colour_.Word());
}

FullScreenEffect* CreateFullScreenEffect(const RsrcManager::ResourceHandle& handle) {
    const int package = handle.pool ? int(handle.pool->packageFlags) : int(RsrcManager::ResourcePool::kAllPackages);
    return new FullScreenEffect(handle.name, package);
}

} // namespace Vorn
