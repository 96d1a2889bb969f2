// Shader resources (the materials of immediate triangles and quads) and
// screen sprites.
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
class ShaderResourceFactory : public RsrcManager::IResourceFactory {
public:
    RsrcManager::IResource* LoadResource(RsrcManager::FileLoader* loader, const char* name, const char* extension,
                                         int extensionLength, RsrcManager::ResourcePool* pool) override;
};

// A sprite instance of a shader: four corners with a colour each.
// (The game reaches its corners through ISprite.)
class SpriteInstance : public RenderableInternal, public ISprite {
public:
    const MathLib::BBox3& GetBounds() const override;
    void SetCorner(int corner, float x, float y) override;
    MathLib::Vec2f GetCorner(int corner) const override;
    void SetCornerColour(int corner, const Colour& colour) override;
    Colour GetCornerColour(int corner) const override;
    void Show() override { visible_ = true; }
    void Hide() override { visible_ = false; }
    bool IsVisible() const override { return visible_; }

private:
    static bool Valid(int corner) { return corner >= 0 && corner < 4; }
    mutable MathLib::BBox3 bounds_;
    MathLib::Vec2f corners_[4] = {};
    Colour colours_[4] = {Colour(1.0f, 1.0f, 1.0f, 1.0f), Colour(1.0f, 1.0f, 1.0f, 1.0f),
                          Colour(1.0f, 1.0f, 1.0f, 1.0f), Colour(1.0f, 1.0f, 1.0f, 1.0f)};
    bool visible_ = true;
};

// The shader resource the handle's pool holds under that name, or null.
ShaderResource* FindShaderResource(const RsrcManager::ResourceHandle& handle);

} // namespace Vorn
