// The full-screen effect wrapper.
#include "hud/FullScreenEffect.h"

#include "Vorn/PostEffects.h"
#include "Vorn/Vorn.h"
#include "core/MainLoop.h"
#include "core/ResourceManager.h"
#include "platform/ee/kernel.h"
#include "platform/host/Settings.h"

// Does not return null: with no renderer, shader name or effect it wraps a null pointer, which the
// methods below test for. The caller owns the wrapper.
IFullScreenEffect* IFullScreenEffect::Create(const char* shader) {
    Vorn::IFullScreenEffect* effect = nullptr;
    if (theVorn && shader) {
        RsrcManager::ResourceMgr* resources = RsrcManager::ResourceMgr::GetSingleton();
        RsrcManager::ResourcePool* pool = resources ? resources->GetDefaultResourcePool() : nullptr;
        effect = theVorn->GetFullScreenEffect(RsrcManager::ResourceHandle(shader, pool));
        if (effect)
            if (Vorn::IPostEffectManager* manager = theVorn->GetPostEffectManager()) manager->AddPostEffect(effect, 0.0f);
    }
    if (platform::TraceOn("hud")) {
        // Only this class can be asked for its texture. An effect of another class makes the cast
        // null and is traced as found.
        auto* drawn = dynamic_cast<Vorn::FullScreenEffect*>(effect);
        scePrintf("hud: full-screen effect \"%s\": %s\n", shader ? shader : "(null)",
                  !effect ? "no renderer effect" : drawn && !drawn->GetTexture() ? "texture not found" : "found");
    }
    return new FullScreenEffect(effect);
}

FullScreenEffect::~FullScreenEffect() {
    if (!effect) return;
    // The effect leaves the manager's list before it is deleted, or the manager would keep a
    // dangling pointer. With the renderer already gone, only the delete remains.
    if (theVorn)
        if (Vorn::IPostEffectManager* manager = theVorn->GetPostEffectManager()) manager->RemovePostEffect(effect);
    delete effect;
}

float FullScreenEffect::GetAmount() const {
    // Reads back the stored byte, so 0.5 set returns as 127 / 255, about 0.498.
    return effect ? static_cast<float>(effect->GetColour().Word() >> 24) * (1.0f / 255.0f) : 0.0f;
}

void FullScreenEffect::SetAmount(float amount) {
    if (!effect) return;
    // Kept within 0 to 1: the alpha byte holds nothing else.
    if (!(amount > 0.0f)) amount = 0.0f;
    if (amount > 1.0f) amount = 1.0f;
    const unsigned alpha = static_cast<unsigned>(amount * 255.0f) & 0xFFu;
    // Replaces the alpha byte alone, keeping the colour set earlier.
    effect->SetColour(Vorn::Colour::FromWord((effect->GetColour().Word() & 0x00FFFFFFu) | alpha << 24));
}

void FullScreenEffect::SetColour(unsigned long rgb) {
    // Because this clears the alpha, set the colour first and the amount after it.
    if (effect) effect->SetColour(Vorn::Colour::FromWord(static_cast<std::uint32_t>(rgb & 0x00FFFFFFu)));
}

void FullScreenEffect::SetColour(const Vorn::Colour& colour) {
    // Unlike the overload above, this takes the alpha from the colour given, so it also sets the
    // amount.
    if (effect) effect->SetColour(colour);
}
