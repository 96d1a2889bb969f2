// Glass panes: the renderable that collects the game's triangle sources
// (the intact pane and its shards), one renderer per source, and draws them
// through the engine's triangle renderer when the game updates it.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "Components/MathLib/MathLib"
#include "Vorn/InstanceFactory.h"
#include "Vorn/Renderable.h"

namespace Vorn {

class IGlass {
public:
    // One glass triangle: three vertices (world position and texture
    // coordinate), then the alpha it is drawn with (colour 1, 1, 1, alpha).
    struct Tri {
        struct Vertex {
            MathLib::Vec3f position;
            MathLib::Vec2f uv;
        };
        Vertex v[3];
        float alpha;
    };

    // A triangle source: Lock hands out an array valid until the renderer
    // has drawn it, Unlock ends the loan.
    class ISource {
    public:
        virtual ~ISource() {}
        virtual void Lock(const Tri*& tris, int& count) = 0;
        virtual void Unlock() = 0;
    };

    virtual ~IGlass() {}
    // Registers a source (kept by pointer) drawn with the named shader; a
    // source already registered is left as it is.
    virtual void AddSource(ISource* source, const char* shader) = 0;
    // An unknown source is ignored.
    virtual void RemoveSource(ISource* source) = 0;
    // Draws every registered source in the order they were added.
    virtual void Update() = 0;
};

// Draws one source: its triangles as one list with the shader's material.
class Renderer {
public:
    Renderer(IGlass::ISource* source, const char* shader) : source(source), shader(shader ? shader : "") {}
    virtual ~Renderer() {}
    // Locks the source and draws its triangles; every Lock is followed by
    // Unlock, also when there is nothing to draw.
    virtual void Render();

    IGlass::ISource* source;
    std::string shader; // copied: the caller's text need not outlive the source
};

class Glass : public IGlass, public IRenderable {
public:
    Glass() = default;
    ~Glass() override;
    Glass(const Glass&) = delete;
    Glass& operator=(const Glass&) = delete;

    void AddSource(ISource* source, const char* shader) override;
    void RemoveSource(ISource* source) override;
    void Update() override;

    void SetMatrix(const MathLib::Matrix& m) override { matrix = m; }
    const MathLib::Matrix& GetMatrix() const override { return matrix; }
    const MathLib::BBox3& GetBounds() const override { return bounds; }
    const char* GetInstanceName() const override { return name; }
    void SetInstanceName(const char* text) override;
    IGlass* GetGlassInterface() override { return this; }

    // The sources' renderers by source, each with the number of its adding:
    // they draw in that order (the panes blend, and pointer order varies by run).
    struct Entry {
        std::uint64_t order;
        Renderer* renderer;
    };
    std::map<ISource*, Entry> renderers;
    std::uint64_t added = 0;
    MathLib::BBox3 bounds{MathLib::Vec3f{0, 0, 0}, MathLib::Vec3f{0, 0, 0}};
    MathLib::Matrix matrix = MathLib::Matrix::_identity;
    char name[17] = {};
};

// A new glass pane with no sources.
IRenderable* CreateGlass();

// Makes a glass pane for any resource with the extension ".glass_pane".
class GlassFactory : public InstanceFactory {
public:
    bool InstanceSupported(const char* extension, int length) const override;
    IRenderable* CreateInstance(const RsrcManager::ResourceHandle& handle) override;
};

} // namespace Vorn
