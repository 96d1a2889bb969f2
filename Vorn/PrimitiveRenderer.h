// The engine's generic primitive renderers: point sprites and quad lists.
// A client (the particle systems) describes the render state through typed
// values keyed by datum ids, registers itself as the geometry source, and
// the renderer pulls batches of primitives from it when the post-world set
// is drawn.
#pragma once

#include <cstdint>

#include "Components/MathLib/MathLib"
#include "Vorn/Render.h"
#include "Vorn/PS2/QIBFrame.h"
#include "Vorn/Renderable.h"
#include "core/ResourceManager.h"

namespace Vorn {

// Datum ids (fixed: the particle system maps its channels onto them).
enum DatumID : int {
    DATUM_POSITION = 0,
    DATUM_COLOUR = 4,
    DATUM_TEXCOORD = 6,
    DATUM_POINT_SIZE = 10,
    DATUM_TEXTURE = 12,
    DATUM_BLENDING = 16,
    DATUM_LIGHTING_MODE = 17,
    DATUM_LIGHTING_POSITION = 18,
    DATUM_LIGHTING_RADIUS = 19,
};

// Type codes of datum values.
enum DatumType : int {
    DATUM_TYPE_INT = 1,
    DATUM_TYPE_FLOAT = 2,
    DATUM_TYPE_TEXTURE = 4,
    DATUM_TYPE_VEC2F = 5,
    DATUM_TYPE_VEC3F = 6,
    DATUM_TYPE_PACKED_COLOUR = 9,
};

enum DatumBlendingValue : int {
    BLENDING_OPAQUE = 0,
    BLENDING_ADDITIVE = 1,
    BLENDING_ALPHA = 2,
    BLENDING_ALPHA_PREMULTIPLIED = 3,
    BLENDING_ALPHA_ADDITIVE = 4,
};

// A 3 x 3 matrix datum (rows): the maths library's nine floats.
using Mat3f = MathLib::Mat3f;

// Data-set descriptors a client reads to learn a renderer's layout.
struct VertexDataElement {
    int datum;
    int type;
    int offset;
};
struct VertexDataDefinition {
    const VertexDataElement* elements;
    int count;
    int stride;
};
struct StateElement {
    int datum;
    int type;
};
struct StateDefinition {
    const StateElement* elements;
    int count;
};
struct StreamElement {
    const VertexDataDefinition* data;
    int stride;
};
struct StreamDefinition {
    const StreamElement* elements;
    int count;
};

extern const VertexDataDefinition Position_definition;
extern const VertexDataDefinition Size_definition;
extern const VertexDataDefinition Colour_definition;
extern const VertexDataDefinition Vertex_definition;
extern const StateDefinition PointSpriteState_definition;
extern const StateDefinition State_definition;
extern const StreamDefinition PointSpriteStream_definition;
extern const StreamDefinition Stream_definition;

// What FindTextures answers (nothing is found: all zero).
struct PrimitiveTextureSet {
    int count = 0;
    int textures[4] = {};
};

class IPrimitiveRenderer;

// The client side: the renderer asks it for geometry while it draws.
class IGeometrySource {
public:
    using Callback = void (*)(void*);
    virtual ~IGeometrySource() {}
    virtual bool BeginGeometry(IPrimitiveRenderer* renderer, Callback callback) = 0;
    virtual bool IsGeometryFinished() = 0;
    // Writes up to max primitives into the renderer's stream buffers and
    // answers how many.
    virtual int GetGeometry(int max, int flags) = 0;
    virtual void EndGeometry() = 0;
};

class IPrimitiveRenderer {
public:
    virtual ~IPrimitiveRenderer() {}
    virtual int GetPrimitiveType() const = 0;
    virtual int GetPresentationFormat() const = 0;
    virtual int GetHintFlags() const = 0;
    virtual const StateDefinition* GetStateDataSet() const = 0;
    virtual const StreamDefinition* GetConstantVertexDataSet() const = 0;
    virtual const StreamDefinition* GetVertexStreamFormat() const = 0;
    virtual bool SetGeometrySource(IGeometrySource* source) = 0;
    virtual bool GetDatumDefault(int datum, int* out) const = 0;
    virtual bool GetDatumDefault(int datum, float* out) const = 0;
    virtual bool GetDatumDefault(int datum, void** out) const = 0;
    virtual bool GetDatumDefault(int datum, MathLib::Vec2f* out) const = 0;
    virtual bool GetDatumDefault(int datum, MathLib::Vec3f* out) const = 0;
    virtual bool GetDatumDefault(int datum, Mat3f* out) const = 0;
    virtual bool GetDatumDefault(int datum, MathLib::Matrix* out) const = 0;
    virtual bool SetState(int datum, int value) = 0;
    virtual bool SetState(int datum, float value) = 0;
    virtual bool SetState(int datum, void* value) = 0;
    virtual bool SetState(int datum, const MathLib::Vec2f& value) = 0;
    virtual bool SetState(int datum, const MathLib::Vec3f& value) = 0;
    virtual bool SetState(int datum, const Mat3f& value) = 0;
    virtual bool SetState(int datum, const MathLib::Matrix& value) = 0;
    virtual bool SetConstantVertexChannel(int, int) { return false; }
    virtual bool SetConstantVertexChannel(int, float) { return false; }
    virtual bool SetConstantVertexChannel(int, void*) { return false; }
    virtual bool SetConstantVertexChannel(int, const MathLib::Vec2f&) { return false; }
    virtual bool SetConstantVertexChannel(int, const MathLib::Vec3f&) { return false; }
    virtual bool SetConstantVertexChannel(int, const Mat3f&) { return false; }
    virtual bool SetConstantVertexChannel(int, const MathLib::Matrix&) { return false; }
    // The stream's write position for the geometry source (null for a
    // stream the renderer does not have).
    virtual void* GetVertexStreamBuffer(int stream) = 0;
    virtual bool GetVertexChannelBuffer(int, int**, int*) { return false; }
    virtual bool GetVertexChannelBuffer(int, float**, int*) { return false; }
    virtual bool GetVertexChannelBuffer(int, void***, int*) { return false; }
    virtual bool GetVertexChannelBuffer(int, MathLib::Vec2f**, int*) { return false; }
    virtual bool GetVertexChannelBuffer(int, MathLib::Vec3f**, int*) { return false; }
    virtual bool GetVertexChannelBuffer(int, Mat3f**, int*) { return false; }
    virtual bool GetVertexChannelBuffer(int, MathLib::Matrix**, int*) { return false; }
    virtual bool VertexDataChanged() = 0;
    virtual int GetNumVerticesForPrimitives(int primitives) const = 0;
    virtual IRenderable* GetRenderableInterface() { return nullptr; }
    virtual int FindMaterial(const RsrcManager::ResourceHandle& handle) = 0;
    virtual int FindTexture(const RsrcManager::ResourceHandle& handle) = 0;
    virtual PrimitiveTextureSet FindTextures(const RsrcManager::ResourceHandle& handle) = 0;
};

// Common ground of both renderers: the datum defaults and the unused slots.
class PrimitiveRendererBase : public IPrimitiveRenderer, public IQIBRenderable, public RenderableInternal {
public:
    int GetPresentationFormat() const override { return 0; }
    const StreamDefinition* GetConstantVertexDataSet() const override { return nullptr; }
    bool SetGeometrySource(IGeometrySource* s) override {
        source = s;
        return s != nullptr;
    }
    bool GetDatumDefault(int datum, int* out) const override;
    bool GetDatumDefault(int datum, float* out) const override;
    bool GetDatumDefault(int, void**) const override { return false; }
    bool GetDatumDefault(int, MathLib::Vec2f*) const override { return false; }
    bool GetDatumDefault(int datum, MathLib::Vec3f* out) const override;
    bool GetDatumDefault(int, Mat3f*) const override { return false; }
    bool GetDatumDefault(int, MathLib::Matrix*) const override { return false; }
    bool SetState(int, float) override { return false; }
    bool SetState(int, void*) override { return false; }
    bool SetState(int, const MathLib::Vec2f&) override { return false; }
    bool SetState(int, const MathLib::Vec3f&) override { return false; }
    bool SetState(int, const Mat3f&) override { return false; }
    bool SetState(int, const MathLib::Matrix&) override { return false; }
    bool VertexDataChanged() override {
        vertexDataChanged = true;
        return true;
    }
    IRenderable* GetRenderableInterface() override { return static_cast<RenderableInternal*>(this); }

    IGeometrySource* source = nullptr;
    bool vertexDataChanged = false;

protected:
    // Whether the renderer has the datum in that type.
    virtual bool Owns(int datum, int type) const = 0;
};

class PointSpriteRenderer : public PrimitiveRendererBase {
public:
    // Registers with the post-world set; the destructor leaves it.
    PointSpriteRenderer(int capacity, int hintFlags);
    ~PointSpriteRenderer() override;
    PointSpriteRenderer(const PointSpriteRenderer&) = delete;
    PointSpriteRenderer& operator=(const PointSpriteRenderer&) = delete;

    int GetPrimitiveType() const override { return 4; }
    int GetHintFlags() const override { return hintFlags; }
    const StateDefinition* GetStateDataSet() const override { return &PointSpriteState_definition; }
    const StreamDefinition* GetVertexStreamFormat() const override { return &PointSpriteStream_definition; }
    using PrimitiveRendererBase::SetState;
    bool SetState(int datum, int value) override;
    void* GetVertexStreamBuffer(int stream) override;
    int GetNumVerticesForPrimitives(int primitives) const override { return primitives; }
    int FindMaterial(const RsrcManager::ResourceHandle& handle) override;
    int FindTexture(const RsrcManager::ResourceHandle& handle) override;
    PrimitiveTextureSet FindTextures(const RsrcManager::ResourceHandle& handle) override;
    const MathLib::BBox3& GetBounds() const override;
    void Render(unsigned int flags) override;

    int capacity;
    int hintFlags;
    MathLib::Vec4f* positions = nullptr; // x, y, z, point size
    int* colours = nullptr;
    int streamOffset = 0;
    int batchCount = 0;
    int drawn = 0;
    int blending = BLENDING_OPAQUE;
    int texture = -1;

protected:
    bool Owns(int datum, int type) const override;
};

// The alpha word a quad run's GIF tag carries (its fourth word): the alpha
// byte of the run's first packed colour 0xAARRGGBB halved (0x00-0x7F), the
// drawing program's alpha on the chip's scale where 0x80 is opaque, as the
// world triangles and decals carry theirs. Shifting the colour word right
// arithmetically would leave an alpha of 0x80 or more its top bit (0xC0 and
// up: a weight of 1.5 to 2), which draws half-transparent black smoke as a
// solid black blot. Such colours reach the quads by the game's own paths,
// not only from effect files: a blast's fireball starts its puffs at alpha
// 0.75 and a smoke grenade's cloud at a clamped 1.0, both billboards.
std::uint32_t QuadRunAlpha(std::uint32_t packedColour);

class QuadListRenderer : public PrimitiveRendererBase {
public:
    static constexpr int kVertexBytes = 24;
    static constexpr int kRunVertices = 72;

    QuadListRenderer(int capacity, int hintFlags);
    ~QuadListRenderer() override;
    QuadListRenderer(const QuadListRenderer&) = delete;
    QuadListRenderer& operator=(const QuadListRenderer&) = delete;

    int GetPrimitiveType() const override { return 3; }
    int GetHintFlags() const override { return hintFlags; }
    const StateDefinition* GetStateDataSet() const override { return &State_definition; }
    const StreamDefinition* GetVertexStreamFormat() const override { return &Stream_definition; }
    using PrimitiveRendererBase::SetState;
    bool SetState(int datum, int value) override;
    bool SetState(int datum, float value) override;
    bool SetState(int datum, const MathLib::Vec3f& value) override;
    void* GetVertexStreamBuffer(int stream) override;
    int GetNumVerticesForPrimitives(int primitives) const override { return 4 * primitives; }
    int FindMaterial(const RsrcManager::ResourceHandle& handle) override;
    int FindTexture(const RsrcManager::ResourceHandle& handle) override;
    PrimitiveTextureSet FindTextures(const RsrcManager::ResourceHandle& handle) override;
    const MathLib::BBox3& GetBounds() const override;
    void Render(unsigned int flags) override;

    // The lighting colour of this frame (mode 1): the blend of the two
    // brightness samples plus the ambient colour, over the gamma scale.
    MathLib::Vec4f LightingColour();

    int capacity;
    int hintFlags;
    std::uint8_t* vertices = nullptr; // capacity x 4 vertices of 24 bytes
    int streamOffset = 0;             // vertices
    bool stateChanged = false;
    int batchCount = 0;
    int drawn = 0;
    int texture = -1;
    int blending = BLENDING_OPAQUE;
    MathLib::Vec3f lightingPosition{0.0f, 0.0f, 0.0f};
    float lightingRadius = 1.0f;
    int lightingMode = 0;
    MathLib::Vec4f oldSample{0.0f, 0.0f, 0.0f, 0.0f};
    MathLib::Vec4f newSample{0.0f, 0.0f, 0.0f, 0.0f};
    float lightingPhase = -1.0f;

protected:
    bool Owns(int datum, int type) const override;

private:
    mutable MathLib::BBox3 bounds;
};

} // namespace Vorn
