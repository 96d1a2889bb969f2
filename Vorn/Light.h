// The renderer's lights as the game reaches them: a light of the level found
// by name, set on or off, coloured, scaled and (spot lights) aimed. The light
// manager the game uses is the running engine's.
#pragma once

#include "Components/MathLib/MathLib"

namespace Vorn {

struct Colour {
    float r = 0.0f, g = 0.0f, b = 0.0f, a = 1.0f;
    Colour() = default;
    Colour(float red, float green, float blue, float alpha) : r(red), g(green), b(blue), a(alpha) {}
    Colour(int red, int green, int blue, int alpha)
        : r(static_cast<float>(red) / 255.0f), g(static_cast<float>(green) / 255.0f),
          b(static_cast<float>(blue) / 255.0f), a(static_cast<float>(alpha) / 255.0f) {}
    explicit Colour(const MathLib::Vec3f& rgb) : r(rgb.x), g(rgb.y), b(rgb.z), a(1.0f) {}
};

class ILight {
public:
    virtual ~ILight() {}
    virtual void SetActive(bool active) = 0;
    virtual void SetColour(const Colour& colour) = 0;
    virtual void SetMultiplier(float multiplier) = 0;
    virtual float GetMultiplier() const = 0;
    virtual void SetSpecular(bool specular) = 0;
    virtual void SetSpotlightDirection(const MathLib::Vec3f& direction) = 0;
};

class ILightManager {
public:
    virtual ~ILightManager() {}
    // The level light of that name, or null.
    virtual ILight* GetLightByName(const char* name) = 0;
    virtual void SetAmbient(const Colour& colour) = 0;
    // A new omni light at the position; the second argument is the light's
    // range (negative: unlimited).
    virtual ILight* CreateOmni(const MathLib::Vec3f& position, float range) = 0;
};

// The light manager of the running engine (null while none is set). The
// engine sets it at start-up; tests set one of their own.
ILightManager* EngineLightManager();
void SetEngineLightManager(ILightManager* manager);

} // namespace Vorn
