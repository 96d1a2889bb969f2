// The renderer's services for the world's scenes: the display viewport and
// its sub-viewports, the decal store, post effects, and (on this host) the
// record of every Render call of the frame.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "Vorn/DecalManager.h"
#include "Vorn/Render.h"
#include "Vorn/Transform.h"

namespace RsrcManager {
class ResourceHandle;
}

namespace Vorn {

// A full-screen effect drawn after the scene.
class IPostEffect {
public:
    virtual ~IPostEffect() {}
    virtual void Render(IViewport* viewport) = 0;
    // How strongly it covers the picture, 0 (not at all) to 1.
    virtual float GetOpacity() const = 0;
};

class IPostEffectManager {
public:
    virtual ~IPostEffectManager() {}
    // Effects draw in ascending priority, in order of adding within one.
    virtual void AddPostEffect(IPostEffect* effect, int priority) = 0;
    virtual void RemovePostEffect(IPostEffect* effect) = 0;
    virtual void SetMotionBlurAmount(float amount) = 0;
    virtual float GetMotionBlurAmount() = 0;
    virtual void Render(IViewport* viewport) = 0;
    virtual void Reset() = 0;
};

// A root viewport of a rectangle of the 640 x 480 display, whose screen
// units are square (its physical shape is its shape in units).
class HostViewport : public Viewport {
public:
    HostViewport(float top, float left, float bottom, float right)
        : Viewport(nullptr, top, left, bottom, right, bottom != top ? (right - left) / (bottom - top) : 0.0f) {}
};


class HostPostEffectManager : public IPostEffectManager {
public:
    void AddPostEffect(IPostEffect* effect, int priority) override;
    void RemovePostEffect(IPostEffect* effect) override;
    void SetMotionBlurAmount(float amount) override { motionBlur = amount < 0.0f ? 0.0f : (amount > 1.0f ? 1.0f : amount); }
    float GetMotionBlurAmount() override { return motionBlur; }
    void Render(IViewport* viewport) override;
    void Reset() override;
    struct Entry {
        IPostEffect* effect;
        int priority;
    };
    std::vector<Entry> effects;
    float motionBlur = 0.0f;
};

// What one Render call drew: the viewport rectangle, the camera, what was
// asked for and the opacity of each post effect, in drawing order.
struct RenderRecord {
    float top = 0, left = 0, bottom = 0, right = 0;
    MathLib::Matrix cameraMatrix = MathLib::Matrix::_identity;
    int sceneRequest = 0;
    Colour background;
    std::vector<float> effectOpacity;
};

// The scene services of the host engine: Begin starts a new log of Render
// calls, Render adds to it.
class HostScene {
public:
    static constexpr size_t kMaxRecords = 256;
    HostScene() : display(0.0f, 0.0f, 480.0f, 640.0f) {}
    void Begin(float step);
    void Render(ICamera* camera);
    HostViewport display;
    DecalManager decals{12288};
    HostPostEffectManager postEffects;
    float beginStep = 0.0f;
    std::vector<RenderRecord> renders;
};

} // namespace Vorn
