// Screen sprites: a shader resource instanced as a 2D quad over a back-end
// sprite, reached through ISpritePlottable, with its shader and texture
// views.
#pragma once

#include "Vorn/Render.h"
#include "Vorn/Renderable.h"
#include "core/ResourceManager.h"

class T2dSprite;

namespace Vorn {

class ITexture;
class IDraw;

enum AuxiliaryTextureType { kAuxiliaryEnvironment = 0, kAuxiliaryBump = 1, kAuxiliaryDetail = 2 };

class IShader {
public:
    virtual ~IShader() {}
    virtual bool IsAlphaBlended() const = 0;
    virtual int GetNumTextures() const = 0;
    virtual ITexture* GetTexture(int index) = 0;
    virtual ITexture* GetAuxiliaryTexture(AuxiliaryTextureType type) = 0;
    virtual ITexture* GetDominantTexture() = 0;
    virtual void Render(IDraw* draw) = 0;
};

class ITexture {
public:
    virtual ~ITexture() {}
    virtual int GetHeight() const = 0;
    virtual int GetWidth() const = 0;
};

class ISpritePlottable {
public:
    virtual ~ISpritePlottable() {}
    // Screen pixels; vertex 0 top-left, 1 top-right, 2 bottom-left, 3
    // bottom-right (others are ignored).
    virtual void SetVertexPosition(int vertex, float x, float y) = 0;
    virtual void SetVertexUV(int vertex, float u, float v) = 0;
    // Tints the whole sprite (the vertex is not used).
    virtual void SetVertexColour(int vertex, const Colour& colour) = 0;
    // 0 (far) to 1 (near) within the nearest eighth of the depth range.
    virtual void SetPriorityOrder(float z) = 0;
    virtual IShader* GetShader() = 0;
};

class Sprite : public IRenderableInternal, public ISpritePlottable, public IShader, public ITexture {
public:
    // A sprite over the shader's texture in the handle's pool's packages,
    // or null when no package holds it.
    static Sprite* Create(const RsrcManager::ResourceHandle& handle, bool perVertexColour);
    ~Sprite() override;
    Sprite(const Sprite&) = delete;
    Sprite& operator=(const Sprite&) = delete;

    // IRenderable: the matrix and bounds are stored only.
    void SetMatrix(const MathLib::Matrix& m) override { matrix = m; }
    const MathLib::Matrix& GetMatrix() const override { return matrix; }
    const MathLib::BBox3& GetBounds() const override { return bounds; }
    void Enable(bool on) override;
    bool IsEnabled() const override { return enabled; }
    const char* GetInstanceName() const override { return name; }
    void SetInstanceName(const char* text) override { CopyInstanceName(name, text); }
    ISpritePlottable* GetSpritePlottableInterface() override { return this; }

    // ISpritePlottable
    void SetVertexPosition(int vertex, float x, float y) override;
    void SetVertexUV(int vertex, float u, float v) override;
    void SetVertexColour(int vertex, const Colour& colour) override;
    void SetPriorityOrder(float z) override;
    IShader* GetShader() override { return this; }

    // IShader
    bool IsAlphaBlended() const override { return true; }
    int GetNumTextures() const override { return 1; }
    ITexture* GetTexture(int index) override { return index == 0 ? this : nullptr; }
    ITexture* GetAuxiliaryTexture(AuxiliaryTextureType) override { return nullptr; }
    ITexture* GetDominantTexture() override { return this; }
    void Render(IDraw*) override {}

    // ITexture
    int GetHeight() const override;
    int GetWidth() const override;

    T2dSprite* BackEnd() const { return sprite; }
    float PriorityOrder() const { return priority; }

private:
    explicit Sprite(T2dSprite* s) : sprite(s) {}
    T2dSprite* sprite;
    bool enabled = true;
    MathLib::Matrix matrix = MathLib::Matrix::_identity;
    MathLib::BBox3 bounds{MathLib::Vec3f{0, 0, 0}, MathLib::Vec3f{0, 0, 0}};
    char name[RenderableInternal::kNameLength + 1] = {};
    float priority = 0.0f;
};

} // namespace Vorn
