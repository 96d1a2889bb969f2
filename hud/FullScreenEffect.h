// A full-screen overlay of one shader, drawn among the renderer's post
// effects; its amount is its opacity.
#pragma once

#include "Vorn/Render.h"

class IFullScreenEffect {
public:
    // Makes the overlay from the named shader and adds it to the renderer's
    // post effects with priority 0; deleting it removes it.
    static IFullScreenEffect* Create(const char* shader);
    virtual ~IFullScreenEffect() {}
    // Opacity: alpha / 255.
    virtual float GetAmount() = 0;
    // Opacity 0 to 1, kept as alpha = amount x 255, truncated.
    virtual void SetAmount(float amount) = 0;
    // 0x00RRGGBB; alpha becomes 0.
    virtual void SetColour(unsigned long rgb) = 0;
    virtual void SetColour(const Vorn::Colour& colour) = 0;
};
