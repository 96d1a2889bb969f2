// The renderer's glass renderable: a set of triangle sources, each drawn
// with its own shader when the renderable is updated.
#pragma once

#include <string>
#include <vector>

#include "Components/MathLib/vector.h"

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
    // Registers a source (kept by pointer) drawn with the named shader.
    virtual void AddSource(ISource* source, const char* shader) = 0;
    virtual void RemoveSource(ISource* source) = 0;
    // Draws every registered source in the order they were added.
    virtual void Update() = 0;
};

// The host glass renderable: draws through the engine's triangle renderer.
class HostGlass : public IGlass {
public:
    void AddSource(ISource* source, const char* shader) override;
    void RemoveSource(ISource* source) override;
    void Update() override;

    struct Entry {
        ISource* source;
        std::string shader;
    };
    std::vector<Entry> sources;
};

} // namespace Vorn
