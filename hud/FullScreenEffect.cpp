#include "hud/FullScreenEffect.h"

#include <string>

#include "Vorn/PostEffects.h"
#include "Vorn/Vorn.h"
#include "core/MainLoop.h"

namespace {

class FullScreenEffect : public IFullScreenEffect, public Vorn::IPostEffect {
public:
    explicit FullScreenEffect(const char* shader) : shader(shader ? shader : "") {
        if (theVorn) manager = theVorn->GetPostEffectManager();
        if (manager) manager->AddPostEffect(this, 0);
    }
    ~FullScreenEffect() override {
        // The renderer the overlay was added to may have been replaced.
        if (manager && theVorn && theVorn->GetPostEffectManager() == manager) manager->RemovePostEffect(this);
    }
    float GetAmount() override { return static_cast<float>(alpha) / 255.0f; }
    void SetAmount(float amount) override {
        if (!(amount > 0.0f)) amount = 0.0f; // NaN too
        if (amount > 1.0f) amount = 1.0f;
        alpha = static_cast<int>(amount * 255.0f);
    }
    void SetColour(unsigned long rgb) override {
        red = static_cast<int>((rgb >> 16) & 0xff);
        green = static_cast<int>((rgb >> 8) & 0xff);
        blue = static_cast<int>(rgb & 0xff);
        alpha = 0;
    }
    void SetColour(const Vorn::Colour& c) override {
        red = c.Red();
        green = c.Green();
        blue = c.Blue();
        alpha = c.Alpha();
    }
    void Initialise(Vorn::IDevice*) override {}
    void Finalise() override {}
    void Apply(Vorn::IViewport*) override {}

private:
    std::string shader;
    Vorn::IPostEffectManager* manager = nullptr;
    int red = 0, green = 0, blue = 0, alpha = 0;
};

} // namespace

IFullScreenEffect* IFullScreenEffect::Create(const char* shader) {
    return new FullScreenEffect(shader);
}
