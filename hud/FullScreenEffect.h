// A full-screen effect drawn over the view after the scene (screen fades,
// the surveillance look): a wrapper over the renderer's full-screen effect,
// registered with its post effects at priority 0.
#pragma once

#include "Vorn/Render.h"

namespace Vorn {
class IFullScreenEffect;
}

class IFullScreenEffect {
public:
    // The effect of the named shader; without a renderer effect every
    // operation does nothing and the amount reads 0.
    static IFullScreenEffect* Create(const char* shader);
    virtual ~IFullScreenEffect() {}
    // alpha / 255.
    virtual float GetAmount() const = 0;
    // The alpha byte becomes amount x 255, truncated (0 to 1; NaN is 0).
    virtual void SetAmount(float amount) = 0;
    // The colour with its top byte cleared: the amount becomes 0.
    virtual void SetColour(unsigned long rgb) = 0;
    virtual void SetColour(const Vorn::Colour& colour) = 0;
};

class FullScreenEffect : public IFullScreenEffect {
public:
    explicit FullScreenEffect(Vorn::IFullScreenEffect* effect) : effect(effect) {}
    ~FullScreenEffect() override;
    FullScreenEffect(const FullScreenEffect&) = delete;
    FullScreenEffect& operator=(const FullScreenEffect&) = delete;
    float GetAmount() const override;
    void SetAmount(float amount) override;
    void SetColour(unsigned long rgb) override;
    void SetColour(const Vorn::Colour& colour) override;
    Vorn::IFullScreenEffect* GetEffect() const { return effect; }

private:
    Vorn::IFullScreenEffect* effect;
};
