// The back-end object an effect draws its triangle strips with: one base
// object of one model, one mesh and one material, whose packet holds one
// batch of the float-vertex drawing programs per strip. The effect writes
// its vertices straight into the packet; the frame's world pass draws the
// object with every other base object under the game data's root node.
#pragma once

#include <cstdint>

#include "Components/MathLib/vector.h"

class animatedbaseobj;
class model;
class TDynamicMemoryManager;
class material;

namespace Vorn {

class ZUVStripObject {
public:
    // Most vertices in one strip: a batch of the drawing programs holds 72.
    static constexpr int kMaxStripVertices = 72;

    ZUVStripObject() = default;
    ZUVStripObject(const ZUVStripObject&) = delete;
    ZUVStripObject& operator=(const ZUVStripObject&) = delete;
    ~ZUVStripObject() { Destroy(); }

    // Builds the object for `strips` strips of `vertices` vertices each
    // (replacing one built before). Lit strips carry normals in place of
    // colours and draw with the lit program. Every strip's first two
    // vertices do not close a triangle. Memory comes from the back end's
    // dynamic heap when there is one. Returns false (nothing built) for a
    // shape outside 1 strip and 3 to 72 vertices, or without memory.
    bool Create(int strips, int vertices, bool lit);
    // Frees the material's data block and the object.
    void Destroy();
    bool Created() const { return object != nullptr; }

    void SetPosition(int strip, int k, const MathLib::Vec3f& p);
    // Texture coordinates as the programs take them (4096 = 1.0).
    void SetTextureCoordinates(int strip, int k, std::int32_t s, std::int32_t t);
    // Red, green, blue (0x80 = full) of an unlit vertex.
    void SetColour(int strip, int k, std::uint8_t r, std::uint8_t g, std::uint8_t b);
    // A lit vertex's normal as three signed bytes.
    void SetNormal(int strip, int k, std::int8_t x, std::int8_t y, std::int8_t z);
    // The material's colour (R in the lowest byte) and the strips' alpha.
    void SetMaterialColour(std::uint32_t rgba);
    // The unlit program multiplies vertex colours by this (0xFF = unchanged).
    void SetSelfIllumination(std::uint32_t rgba);
    // A texture record's bus address, or 0 for none (untextured drawing).
    void SetTexture(std::uint32_t record);
    void SetVisible(bool on);
    // The object's culling sphere: centre (world) and radius.
    void SetBounds(const MathLib::Vec3f& centre, float radius);
    // Recomputes the object's lights for its sphere.
    void UpdateLights();

    animatedbaseobj* Object() const { return object; }
    material* Material() const { return mat; }
    // The packet's vertex values, read back (for checks).
    MathLib::Vec3f Position(int strip, int k) const;
    std::uint32_t ColourWord(int strip, int k) const;
    std::uint32_t Primitive() const;

private:
    std::uint8_t* Batch(int strip) const { return packet + static_cast<std::size_t>(strip) * batchBytes; }
    bool Inside(int strip, int k) const { return object && strip >= 0 && strip < strips && k >= 0 && k < vertices; }
    void SetPrimitive(std::uint32_t prim);

    int strips = 0;
    int vertices = 0;
    bool lit = false;
    std::uint32_t batchBytes = 0;
    std::uint32_t positionsAt = 0, coordinatesAt = 0, coloursAt = 0; // offsets within a batch
    void* block = nullptr;      // what was allocated
    bool fromHeap = false;      // from the dynamic heap (else bus memory)
    TDynamicMemoryManager* heap = nullptr; // the back end's dynamic heap it came from
    std::uint8_t* packet = nullptr;
    model* mdl = nullptr;
    material* mat = nullptr;
    animatedbaseobj* object = nullptr;
    float radius = 0.0f;
};

} // namespace Vorn
