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
class ShaderResourceFactory : public RsrcManager::IResourceFactory {
public:
    RsrcManager::IResource* LoadResource(RsrcManager::FileLoader* loader, const char* name, const char* extension,
                                         int extensionLength, RsrcManager::ResourcePool* pool) override;
};

// Screen text and quads of the frame being built.
class HostFrame : public IWorldManager, public ITriangleRenderer {
public:
    static constexpr std::size_t kMaxItems = 4096; // a frame that is never ended stops growing here

    void DebugLine(const MathLib::Vec3f& from, const MathLib::Vec3f& to, const Colour& colour) override;
    void DebugText(const char* text, float x, float y, const Colour& colour) override;
    void DebugDrawBounds(const MathLib::BBox3& box, const MathLib::Matrix& m, const Colour& colour) override;
    void VertexColourLine(const MathLib::Vec3f&, const MathLib::Vec3f&, const Colour&, const Colour&) override {}
    void VertexColourLine2D(const MathLib::Vec2f&, const MathLib::Vec2f&, const Colour&, const Colour&) override {}
    IPVSManager* GetPVSManager() override { return nullptr; }
    void DebugLine2D(const MathLib::Vec2f&, const MathLib::Vec2f&, const Colour&) override {}
    void EnableWorldRendering(bool on) override { worldRendering = on; }
    bool IsWorldRenderingEnabled() const override { return worldRendering; }
    void SetPortalInfo(int, bool*) override {}
    bool worldRendering = true;
    int FindMaterial(const RsrcManager::ResourceHandle& handle) override;
    void BeginTriangleList(unsigned int material, bool flag) override;
    void BeginTriangleStrip(unsigned int material, bool flag) override;
    void RegisterVertex(const TriangleVertex& vertex) override;
    void End() override;
    void Reset() override;
    IMaterial* GetMaterial(int number) override;
    void DrawScreenQuad(const ScreenQuad& quad) override;
    void End(const Colour& background);

    // Every material handed out so far, by number.
    std::vector<IMaterial*> materials;
    // The list being built (open between Begin and End).
    bool listOpen = false;

    FrameRecord current;
    FrameRecord last;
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
