// The post effects: effects applied to each view after the world was drawn,
// in priority order, and the pass that applies them. The post-effect manager
// also carries the motion-blur amount the frame hands to the back end.
#pragma once

#include <string>
#include <vector>

#include "Vorn/PS2/QIBFrame.h"
#include "Vorn/Render.h"

namespace RsrcManager {
class ResourceHandle;
}

class TTextureBase;

namespace Vorn {

class IDevice;

class IPostEffect {
public:
    virtual ~IPostEffect() {}
    // Called when the effect is added to a manager, with the engine's device.
    virtual void Initialise(IDevice* device) = 0;
    // Called when the effect is removed from a manager.
    virtual void Finalise() = 0;
    // Draws the effect over the viewport.
    virtual void Apply(IViewport* viewport) = 0;
};

class IPostEffectManager {
public:
    virtual ~IPostEffectManager() {}
    // Higher priorities are applied first; an effect added with a priority
    // already present goes after those. The same effect may be added twice.
    virtual void AddPostEffect(IPostEffect* effect, float priority) = 0;
    // Removes the first record of the effect (calling its Finalise); false
    // when the effect is not held.
    virtual bool RemovePostEffect(IPostEffect* effect) = 0;
    // Kept within 0 to 1.
    virtual void SetMotionBlurAmount(float amount) = 0;
    virtual float GetMotionBlurAmount() = 0;
};

class PostEffectManager : public IPostEffectManager {
public:
    struct Record {
        IPostEffect* effect;
        float priority;
    };
    ~PostEffectManager() override { Reset(); }
    void AddPostEffect(IPostEffect* effect, float priority) override;
    bool RemovePostEffect(IPostEffect* effect) override;
    void SetMotionBlurAmount(float amount) override;
    float GetMotionBlurAmount() override { return motionBlur_; }
    // Applies every effect, in order, to the viewport.
    virtual void Render(IViewport* viewport);
    // Forgets every effect without finalising it.
    virtual void Reset() { records_.clear(); }
    const std::vector<Record>& GetRecords() const { return records_; }

private:
    std::vector<Record> records_;
    float motionBlur_ = 0.0f;
};

// Applies the post effects after the world, into the viewport of the view
// being rendered, when the view asks for them (pass flag 4) and once a view
// has set its viewport.
class PostEffectManagerRenderable : public IQIBRenderable {
public:
    explicit PostEffectManagerRenderable(PostEffectManager* manager) : manager(manager) {}
    void Render(unsigned int flags) override;
    PostEffectManager* manager;
    IViewport* viewport = nullptr;
};

// A post effect that lays a tinted texture over the whole viewport.
class IFullScreenEffect : public IPostEffect {
public:
    virtual void SetColour(const Colour& colour) = 0;
    virtual Colour GetColour() const = 0;
};

// The renderer's full-screen effect. It keeps its texture by name and
// package handle and finds it again at each Apply: after the engine's Reset
// freed the package, an effect that outlived it finds nothing and draws
// nothing instead of reading a freed texture.
class FullScreenEffect : public IFullScreenEffect {
public:
    FullScreenEffect(const char* textureName, int packageHandle)
        : textureName_(textureName ? textureName : ""), packageHandle_(packageHandle) {}
    void Initialise(IDevice*) override {}
    void Finalise() override {}
    // Nothing without the texture or with a colour of alpha 0; otherwise
    // the billboard of the viewport's size.
    void Apply(IViewport* viewport) override;
    void SetColour(const Colour& colour) override { colour_ = colour; }
    Colour GetColour() const override { return colour_; }
    // The texture as the packages hold it now (null when it is gone).
    TTextureBase* GetTexture() const;

private:
    std::string textureName_;
    int packageHandle_;
    Colour colour_ = Colour::FromWord(0x00FFFFFFu); // white, fully transparent
};

// A new full-screen effect (the caller owns it) of the handle's texture in
// the package of the handle's pool (every package without a pool).
FullScreenEffect* CreateFullScreenEffect(const RsrcManager::ResourceHandle& handle);

} // namespace Vorn
