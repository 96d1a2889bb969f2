// Particle renderers: geometry sources of the engine's primitive renderers.
// Each maps the primitive renderer's state and vertex data onto particle
// channels once at Start, then fills vertex buffers and render states from
// the particles whenever the renderer pulls geometry.
#pragma once

#include <cstdint>
#include <vector>

#include "Vorn/PrimitiveRenderer.h"
#include "effects/ParticleSystem.h"

namespace Effects {

// Bytes of a value of each datum type code (0 to 9).
extern const int sizeForVornType[10];
// The channel each datum (0 to 19) is read from; -1 none.
extern const int channelForVornDatum[20];

// One datum bound to where its value comes from.
struct ChannelMapping {
    enum : std::int32_t { ORIGIN_DEFAULT = 1, ORIGIN_ATTRIBUTE = 2 };
    std::int32_t origin;
    std::int32_t datum;
    std::int32_t type;
    // The attribute (ORIGIN_ATTRIBUTE) or the stored default's address.
    void* source;
    // Bytes from the previous mapping of the same list (the first from the
    // start of the record the list walks).
    std::int32_t offset;

    IParticleAttribute* Attribute() const { return static_cast<IParticleAttribute*>(source); }
};

// One vertex stream: a vertex's worth of defaults, the data the same for
// every particle and the data read per particle.
struct StructureMapping {
    std::uint8_t* valueBuffer = nullptr;
    int vertexSize = 0;
    std::vector<ChannelMapping> constant;
    std::vector<ChannelMapping> perParticle;
};

// The machinery the three renderers share: life cycle, the mapping of
// states and vertex data to channels, state batching and texture lookup.
class ParticleRendererBase : public IParticleRenderer, public Vorn::IGeometrySource {
public:
    ParticleRendererBase() = default;
    ~ParticleRendererBase() override;
    ParticleRendererBase(const ParticleRendererBase&) = delete;
    ParticleRendererBase& operator=(const ParticleRendererBase&) = delete;

    // IParticleRenderer
    void SetParticleSource(IParticleSource* s) override { source = s; }
    bool Initialise() override;
    bool Start() override;
    // Drawing happens when the post-world set pulls the primitive renderer.
    bool Render() override { return false; }
    void Stop() override;

    // IGeometrySource
    bool BeginGeometry(Vorn::IPrimitiveRenderer* renderer, Callback callback) override;
    bool IsGeometryFinished() override { return left <= 0; }
    int GetGeometry(int max, int flags) override;
    void EndGeometry() override;

    // A named texture's index, through a temporary primitive renderer when
    // none is held; -1 when not loaded.
    int FindTexture(char const* name);
    Vorn::PrimitiveTextureSet FindTextures(char const* name);

    bool initialised = false;
    bool started = false;
    int maximumParticles = 0;
    IParticleSource* source = nullptr;
    Vorn::IPrimitiveRenderer* primitiveRenderer = nullptr;
    const Vorn::StateDefinition* stateDataSet = nullptr;
    const Vorn::StreamDefinition* streamFormat = nullptr;
    int stateBufferSize = 0;
    std::uint8_t* stateBuffer = nullptr;
    std::vector<ChannelMapping> stateConstant;
    std::vector<ChannelMapping> statePerParticle;
    std::vector<StructureMapping> streams;
    int index = 0;
    int left = 0;

protected:
    virtual Vorn::IPrimitiveRenderer* MakePrimitiveRenderer(int count) = 0;
    virtual int DatumTableSize() const { return 20; }
    int ChannelOf(int datum) const;
    // Maps one datum into a list pair; the default (when no attribute gives
    // it) is written at `at`. Offsets are absolute here and made relative
    // once a list is complete.
    void MapDatum(int datum, int type, std::uint8_t* at, std::uint32_t absolute,
                  std::vector<ChannelMapping>& constant, std::vector<ChannelMapping>& perParticle,
                  std::vector<std::uint32_t>& constantAt, std::vector<std::uint32_t>& perParticleAt);
    // The state walk of BeginGeometry.
    bool BeginStates();
    // The per-particle state test: false when a state changed after the
    // first primitive of the call (the batch ends there).
    bool PerParticleStates(int count);
    // Moves to the next particle, refilling the run.
    void Advance();
    void ReleaseMappings();
};

// One point sprite per particle.
class VornPointSpriteParticleRenderer : public ParticleRendererBase {
protected:
    Vorn::IPrimitiveRenderer* MakePrimitiveRenderer(int count) override;
    int DatumTableSize() const override { return 17; }
};

// A textured quad per particle, oriented by two axis rules.
class VornBillboardParticleRenderer : public ParticleRendererBase {
public:
    enum Axis : std::int32_t {
        POSITIVE_X_AXIS = 0,
        POSITIVE_Y_AXIS = 1,
        POSITIVE_Z_AXIS = 2,
        NEGATIVE_X_AXIS = 4,
        NEGATIVE_Y_AXIS = 5,
        NEGATIVE_Z_AXIS = 6,
    };
    VornBillboardParticleRenderer(Axis fixedAxis, Axis alignedAxis, int fixedChannel, int alignedChannel,
                                  MathLib::Vec3f const& fixedVector, MathLib::Vec3f const& alignedVector)
        : fixedAxis(fixedAxis), alignedAxis(alignedAxis), fixedChannel(fixedChannel),
          alignedChannel(alignedChannel), fixedVector(fixedVector), alignedVector(alignedVector),
          constructedFixed(fixedVector), constructedAligned(alignedVector) {}
    // The camera-facing preset: Y along the camera's X, Z along its Z.
    static VornBillboardParticleRenderer* MakeCameraFacing();

    bool BeginGeometry(Vorn::IPrimitiveRenderer* renderer, Callback callback) override;
    int GetGeometry(int max, int flags) override;

    Axis fixedAxis, alignedAxis;
    int fixedChannel, alignedChannel;
    MathLib::Vec3f fixedVector, alignedVector;
    float size = 1.0f;
    int fixedIndex = 0, alignedIndex = 0, alignedNext = 0, alignedNextNext = 0;
    int thirdIndex = 0, thirdNext = 0, thirdNextNext = 0;
    bool fixedReversed = false, alignedReversed = false;
    IParticleAttribute* fixedAttribute = nullptr;
    IParticleAttribute* alignedAttribute = nullptr;
    IParticleAttribute* sizeAttribute = nullptr;

protected:
    Vorn::IPrimitiveRenderer* MakePrimitiveRenderer(int count) override;

private:
    // A direction rule's vector for this draw: false when no attribute
    // gives the channel.
    bool Direction(int channel, MathLib::Vec3f const& constructed, MathLib::Matrix const& camera,
                   MathLib::Vec3f& vector, IParticleAttribute*& perParticle);
    MathLib::Vec3f constructedFixed, constructedAligned;
};

// Quad corner offsets and texture coordinates, corners 0 to 3.
struct QuadCorner {
    MathLib::Vec3f offset;
    MathLib::Vec2f uv;
};
extern const QuadCorner quadTable[4];

// Scales v to length `size`; a zero vector stays zero.
MathLib::Vec4f ScaledRow(MathLib::Vec4f const& v, float size);

// What the quad renderers share: where a quad's vertex fields lie.
struct QuadVertex {
    std::uint8_t* position = nullptr;
    std::uint8_t* uv = nullptr;
    MathLib::Vec3f centre{0.0f, 0.0f, 0.0f};
};
// Fills vertex 0 of the quad at v0 from the stream mapping (noting the
// position and texture-coordinate fields) and copies it to vertices 1 to 3.
QuadVertex FillQuad(const StructureMapping& mapping, std::uint8_t* v0, int index);
// Whether the stream has a per-particle position and a texture-coordinate
// field: without either the quads have nowhere to go.
bool QuadFields(const std::vector<StructureMapping>& streams);
// Corner k = r0 x offset.x + r1 x offset.y + r2 x offset.z + centre.
void WriteCorners(const QuadVertex& q, const MathLib::Vec4f r[3], int vertexSize);
// The transform manager's camera matrix (identity without one).
MathLib::Matrix CameraMatrixForDraw();

} // namespace Effects

namespace EffectsUtil {

// A quad per particle, stretched along its movement over 1/30 s.
class StretchyParticleRenderer : public Effects::ParticleRendererBase {
public:
    bool BeginGeometry(Vorn::IPrimitiveRenderer* renderer, Callback callback) override;
    int GetGeometry(int max, int flags) override;

    float size = 1.0f;
    Effects::IParticleAttribute* sizeAttribute = nullptr;
    Effects::IParticleAttribute* movementAttribute = nullptr;
    MathLib::Matrix camera = MathLib::Matrix::_identity;

protected:
    Vorn::IPrimitiveRenderer* MakePrimitiveRenderer(int count) override;
};

extern const int sizeForVornType[10];
extern const int channelForVornDatum[20];

} // namespace EffectsUtil
