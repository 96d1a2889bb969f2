// The host renderer behind the drawing side of the engine: it keeps what a
// frame would show instead of drawing it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Vorn/Render.h"
#include "core/ResourceManager.h"

namespace Vorn {

// A ".shader" resource: its file's text. It is also the material that
// triangles and sprites are drawn with.
class ShaderResource : public RsrcManager::IResource, public IMaterial {
public:
    ShaderResource(std::string name, std::string text) : name_(std::move(name)), text_(std::move(text)) {}
    const char* GetName() const override { return name_.c_str(); }
    const std::string& GetText() const { return text_; }

private:
    std::string name_;
    std::string text_;
};

// Loads ".shader" entries as ShaderResource.
class ShaderFactory : public RsrcManager::IResourceFactory {
public:
    RsrcManager::IResource* LoadResource(RsrcManager::FileLoader* loader, const char* name, const char* extension,
                                         int extensionLength, RsrcManager::ResourcePool* pool) override;
};

class HostLight : public ILight {
public:
    explicit HostLight(const MathLib::Vec3f& position, float range) : position(position), range(range) {}
    void SetActive(bool on) override { active = on; }
    void SetColour(const Colour& c) override { colour = c; }
    void SetMultiplier(float m) override { multiplier = m; }
    float GetMultiplier() const override { return multiplier; }
    void SetSpecular(bool on) override { specular = on; }
    void SetSpotlightDirection(const MathLib::Vec3f& d) override { direction = d; }

    MathLib::Vec3f position;
    float range;
    bool active = true;
    Colour colour{1.0f, 1.0f, 1.0f, 1.0f};
    float multiplier = 1.0f;
    bool specular = false;
    MathLib::Vec3f direction{0.0f, 0.0f, 1.0f};
};

class HostLightManager : public ILightManager {
public:
    ILight* GetLightByName(const char*) override { return nullptr; } // no level light data on this host
    void SetAmbient(const Colour& c) override { ambient = c; }
    ILight* CreateOmni(const MathLib::Vec3f& position, float range) override;
    Colour ambient{0.0f, 0.0f, 0.0f, 1.0f};
    std::vector<std::unique_ptr<HostLight>> omnis;
};

class HostGammaManager : public IGammaManager {
public:
    void SetScale(float s) override { scale = s; }
    float GetScale() const override { return scale; }
    float scale = 1.0f;
};

// Screen text and quads of the frame being built.
class HostFrame : public IWorldManager, public ITriangleRenderer {
public:
    static constexpr std::size_t kMaxItems = 4096; // a frame that is never ended stops growing here

    void DebugLine(const MathLib::Vec3f& from, const MathLib::Vec3f& to, const Colour& colour) override;
    void DebugText(const char* text, float x, float y, const Colour& colour) override;
    void DebugDrawBounds(const MathLib::BBox3& box, const MathLib::Matrix& m, const Colour& colour) override;
    IMaterial* FindMaterial(const RsrcManager::ResourceHandle& handle) override;
    void DrawScreenQuad(const ScreenQuad& quad) override;
    void End(const Colour& background);

    FrameRecord current;
    FrameRecord last;
};

// A sprite instance of a shader: four corners with a colour each.
class SpriteInstance : public IRenderable, public ISprite {
public:
    void SetMatrix(const MathLib::Matrix& m) override { matrix_ = m; }
    MathLib::BBox3 GetBounds() const override;
    IAnimatable* GetAnimatableInterface() override { return nullptr; }
    IModelQueryable* GetModelQueryableInterface() override { return nullptr; }
    IModelEditable* GetModelEditableInterface() override { return nullptr; }
    ISprite* GetSpriteInterface() override { return this; }
    void SetCorner(int corner, float x, float y) override;
    MathLib::Vec2f GetCorner(int corner) const override;
    void SetCornerColour(int corner, const Colour& colour) override;
    Colour GetCornerColour(int corner) const override;
    void Show() override { visible_ = true; }
    void Hide() override { visible_ = false; }
    bool IsVisible() const override { return visible_; }

private:
    static bool Valid(int corner) { return corner >= 0 && corner < 4; }
    MathLib::Matrix matrix_ = MathLib::Matrix::_identity;
    MathLib::Vec2f corners_[4] = {};
    Colour colours_[4] = {Colour(1.0f, 1.0f, 1.0f, 1.0f), Colour(1.0f, 1.0f, 1.0f, 1.0f),
                          Colour(1.0f, 1.0f, 1.0f, 1.0f), Colour(1.0f, 1.0f, 1.0f, 1.0f)};
    bool visible_ = true;
};

// The instance of a resource: a sprite for a shader the pool holds, else the
// model of that name; null when it is neither.
IRenderable* CreateHostInstance(const RsrcManager::ResourceHandle& handle, const MathLib::Matrix& matrix,
                                const char* instanceName);

} // namespace Vorn
