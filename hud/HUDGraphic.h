// One textured screen quad made from a named shader resource: a wrapper
// over a renderer sprite instance. Vertices 0 top left, 1 top right, 2
// bottom left, 3 bottom right, in screen pixels.
#pragma once

#include "Components/MathLib/vector.h"

namespace Vorn {
class IRenderable;
class ISpritePlottable;
} // namespace Vorn

class IHUDGraphic {
public:
    // A graphic of the named resource; one that does not resolve takes
    // every call and draws nothing.
    static IHUDGraphic* Create(const char* name);
    // Tests: when set, makes every graphic in place of the renderer.
    static IHUDGraphic* (*createHook)(const char* name);
    // Graphics made through the renderer so far, and those whose name did
    // not resolve (the hud trace counts them per HUD).
    static int graphicsMade;
    static int graphicsUnresolved;
    virtual ~IHUDGraphic() {}
    virtual void SetVertexPosition(int vertex, float x, float y) = 0;
    virtual void SetQuad(float x, float y, float width, float height) = 0;
    virtual void SetVertexUV(int vertex, float u, float v) = 0;
    virtual void SetColour(const MathLib::Vec4f& colour) = 0;
    virtual void SetVisibility(bool visible) = 0;
    virtual void SetPriorityOrder(float priority) = 0;
};

class HUDGraphic : public IHUDGraphic {
public:
    HUDGraphic(Vorn::IRenderable* renderable, Vorn::ISpritePlottable* plottable)
        : renderable(renderable), plottable(plottable) {}
    ~HUDGraphic() override;
    HUDGraphic(const HUDGraphic&) = delete;
    HUDGraphic& operator=(const HUDGraphic&) = delete;
    void SetVertexPosition(int vertex, float x, float y) override;
    void SetQuad(float x, float y, float width, float height) override;
    void SetVertexUV(int vertex, float u, float v) override;
    void SetColour(const MathLib::Vec4f& colour) override;
    void SetVisibility(bool visible) override;
    void SetPriorityOrder(float priority) override;
    Vorn::IRenderable* GetRenderable() const { return renderable; }

private:
    Vorn::IRenderable* renderable;
    Vorn::ISpritePlottable* plottable;
};
