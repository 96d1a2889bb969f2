// Particle attributes: motion (projectile, fluid), forces on that motion
// (directional current, plane collision) and appearance (texture, blend,
// colour, alpha, size, lighting).
#pragma once

#include <cstdint>

#include "Components/MathLib/MathLib"
#include "effects/ParticleSystem.h"

namespace Effects {

// A const object at namespace scope is private to its source file by default; extern here gives
// the definitions in Attributes.cpp external linkage, so the inline getters below can point at
// them from any file.
extern const StructureDefinition MovementAttributeState_definition;
extern const ChannelListDefinition MovementAttributeCreationChannels_definition;
extern const ChannelListDefinition MovementAttributeOutputChannels_definition;
extern const ChannelListDefinition TextureAttributeOutputChannels_definition;
extern const ChannelListDefinition BlendAttributeOutputChannels_definition;
extern const ChannelListDefinition ColourAttributeOutputChannels_definition;
extern const ChannelListDefinition AlphaColourAttributeOutputChannels_definition;
extern const ChannelListDefinition SizeAttributeOutputChannels_definition;
extern const ChannelListDefinition LightingAttributeOutputChannels_definition;

// What every attribute shares: no state, no channels, nothing per update;
// the offset, stride and base of its state when it has some.
class AttributeBase : public IParticleAttribute {
public:
    unsigned GetCharacteristics() override { return 0; }
    float GetMaximumParticleLifetime() override { return kNoLimit; }
    unsigned GetParticleStateSize() override { return 0; }
    unsigned GetParticleStateAlignment() override { return 0; }
    const ChannelListDefinition* GetCreationChannels() override { return nullptr; }
    const ChannelListDefinition* GetOutputChannels() override { return nullptr; }
    // Records where this attribute's bytes lie inside one particle's element and how far apart the
    // elements are. It must come before SetParticleStateBuffer, which folds the offset into base;
    // a later change of offset would not reach a base already set.
    void SetParticleStateBufferFormat(unsigned offset, unsigned elementSize) override {
        stateOffset = offset;
        stride = elementSize;
    }
    void SetCreationChannelStructureElement(int, const StructureElementDefinition*) override {}
    bool Initialise() override { return true; }
    void SetParticleStateBuffer(void* elements, int) override {
        // A null buffer gets no offset added, so base stays null and can still be tested.
        base = static_cast<std::uint8_t*>(elements) + (elements ? stateOffset : 0);
    }
    bool CreateParticle(int, int, void*) override { return true; }
    void BeginUpdate(float, float) override {}
    unsigned UpdateParticle(int, int, float) override { return 1; }
    void EndUpdate() override {}
    void OutputChannel(int, int, void*) override {}

    // Address of one particle's own bytes. The index must lie within the buffer and base must
    // already be set. The index is widened first, so the product is formed in size_t.
    std::uint8_t* State(int index) const { return base + std::size_t(index) * stride; }

    unsigned stateOffset = 0;
    unsigned stride = 0;
    // Start of this attribute's state in element 0, not of the buffer; in ForceAttribute it is the
    // start of the buffer. The memory is not owned here.
    std::uint8_t* base = nullptr;
};

// Owns position and velocity: the state both motion attributes keep.
class MovementAttribute : public AttributeBase {
public:
    unsigned GetCharacteristics() override { return HAS_PARTICLE_STATE; }
    // Two vectors of 12 bytes each. ProjectileAttribute also walks them as six floats in a row, so
    // nothing may come between them.
    unsigned GetParticleStateSize() override { return 24; }
    unsigned GetParticleStateAlignment() override { return 4; }
    // Describes the state by channel, with the same two channels whose offsets ForceAttribute
    // takes in SetParticleStateBufferChannel.
    const StructureDefinition* GetParticleStateStructure() override { return &MovementAttributeState_definition; }
    const ChannelListDefinition* GetCreationChannels() override { return &MovementAttributeCreationChannels_definition; }
    const ChannelListDefinition* GetOutputChannels() override { return &MovementAttributeOutputChannels_definition; }
    void SetCreationChannelStructureElement(int index, const StructureElementDefinition* e) override;
    bool CreateParticle(int index, int id, void* record) override;
    void OutputChannel(int channel, int index, void* out) override;

    MathLib::Vec3f* Position(int index) const { return reinterpret_cast<MathLib::Vec3f*>(State(index)); }
    // 12 is the size of the position vector and the MOVEMENT offset in movementState; change them
    // together.
    MathLib::Vec3f* Velocity(int index) const { return reinterpret_cast<MathLib::Vec3f*>(State(index) + 12); }

    // Where a creation record holds the two vectors. The defaults fit a position followed directly
    // by a velocity; SetCreationChannelStructureElement replaces them one at a time.
    unsigned positionRecordOffset = 0;
    unsigned velocityRecordOffset = 12;
};

// Gravity alone, integrated exactly.
class ProjectileAttribute : public MovementAttribute {
public:
    explicit ProjectileAttribute(MathLib::Vec3f const& gravity) : gravity(gravity) {}
    void BeginUpdate(float time, float deltaTime) override;
    unsigned UpdateParticle(int index, int id, float age) override;

    MathLib::Vec3f gravity;
    // Step values, set by BeginUpdate and read for each particle. At their initial zeros
    // UpdateParticle changes nothing.
    float dt = 0.0f;
    MathLib::Vec3f deltaV{0.0f, 0.0f, 0.0f};
    MathLib::Vec3f deltaP{0.0f, 0.0f, 0.0f};
};

// Velocity relaxing towards a terminal velocity at the drag rate; with no
// drag, the constant acceleration that limit gives.
class FluidMotionAttribute : public MovementAttribute {
public:
    FluidMotionAttribute(MathLib::Vec3f const& gravity, float drag, float bouyancy)
        : gravity(gravity), drag(drag), bouyancy(bouyancy) {}
    void BeginUpdate(float time, float deltaTime) override;
    unsigned UpdateParticle(int index, int id, float age) override;

    MathLib::Vec3f gravity;
    // Zero selects the drag-free formulas in both BeginUpdate and UpdateParticle, so it must not
    // change between the two calls.
    float drag;
    // Enters as 1 - exp(bouyancy), a factor on gravity: 0 cancels gravity and positive values
    // reverse it.
    float bouyancy;
    float dt = 0.0f;
    MathLib::Vec3f terminal{0.0f, 0.0f, 0.0f};
    // Share of the excess over terminal velocity that one step keeps. With 1 here and zeros in the
    // members below, an update leaves the particle as it was.
    float decay = 1.0f;
    // Distance covered in a step per unit of excess velocity, (1 - decay) / drag; close to dt when
    // the drag is small.
    float a = 0.0f;
    MathLib::Vec3f b{0.0f, 0.0f, 0.0f};
    // What the step adds to the decayed velocity: with a decay of 0.9, a tenth of the terminal
    // velocity.
    MathLib::Vec3f c{0.0f, 0.0f, 0.0f};
    // No drag: the acceleration and the half step's displacement.
    MathLib::Vec3f acceleration{0.0f, 0.0f, 0.0f};
};

// Reads the stored position (and velocity) another attribute declares.
class ForceAttribute : public AttributeBase {
public:
    // A force has no bytes of its own, so the offset is dropped and base stays at the start of the
    // element. Stored adds the channel offset, which counts from there.
    void SetParticleStateBufferFormat(unsigned, unsigned elementSize) override { stride = elementSize; }
    void SetParticleStateBuffer(void* elements, int) override { base = static_cast<std::uint8_t*>(elements); }
    void SetParticleStateBufferChannel(int channel, unsigned offset) override;
    unsigned UpdateParticle(int, int, float) override { return 0; }

    // Callers test the offset first, as -1 cast to unsigned would point far outside the element.
    // Writing through this pointer changes the state the motion attribute owns.
    MathLib::Vec3f* Stored(int index, int offset) const {
        return reinterpret_cast<MathLib::Vec3f*>(base + std::size_t(index) * stride + unsigned(offset));
    }

    // -1 means that no such stored channel was announced. Both forces below need the position; the
    // velocity is optional.
    int positionOffset = -1;
    int movementOffset = -1;
};

// Wind: a gusting drift weighted by a still-to-windy gradient, plus a
// random turbulence each update.
class DirectionalCurrentAttribute : public ForceAttribute {
public:
    DirectionalCurrentAttribute(MathLib::Vec3f const& current, float turbulence, float gustStrength,
                                float gustFrequency, MathLib::Vec3f const& stillPoint, MathLib::Vec3f const& windyPoint)
        : current(current), turbulence(turbulence), gustStrength(gustStrength), gustFrequency(gustFrequency),
          stillPoint(stillPoint), windyPoint(windyPoint) {}
    void BeginUpdate(float time, float deltaTime) override;
    unsigned UpdateParticle(int index, int id, float age) override;

    MathLib::Vec3f current;
    float turbulence;
    // Swing of the gust around the steady current: 0 is steady, and above 1 the wind reverses for
    // part of each cycle.
    float gustStrength;
    float gustFrequency;
    MathLib::Vec3f stillPoint;
    MathLib::Vec3f windyPoint;
    // Displacement at full wind for this step, gust included; windiness scales it by place.
    MathLib::Vec3f drift{0.0f, 0.0f, 0.0f};
    MathLib::Plane windiness{0.0f, 0.0f, 0.0f, 1.0f};
};

// Rebound off, or death at, a plane.
class PlaneCollisionAttribute : public ForceAttribute {
public:
    PlaneCollisionAttribute(MathLib::Plane const& plane, bool rebound, float reboundStrength)
        : plane(plane), rebound(rebound), reboundStrength(reboundStrength) {}
    // Without a stored position there is nothing to test against the plane, so setup fails. The
    // channel offsets must therefore be announced before this call.
    bool Initialise() override { return positionOffset >= 0; }
    unsigned UpdateParticle(int index, int id, float age) override;

    // The side the normal points to is the free one. The rebound formulas need a unit normal.
    MathLib::Plane plane;
    bool rebound;
    // Share of the depth and of the normal speed that is given back: 0 leaves the particle at the
    // plane, 1 is a full mirror bounce.
    float reboundStrength;
};

// One value for every particle.
class ConstantAttribute : public AttributeBase {
public:
    // One answer fits every particle at every moment, so these attributes need neither state nor
    // an update of their own.
    unsigned GetCharacteristics() override { return SAME_FOR_ALL_PARTICLES | CONSTANT_OVER_TIME; }
};

class ConstantTextureAttribute : public ConstantAttribute {
public:
    explicit ConstantTextureAttribute(int texture) : texture(texture) {}
    const ChannelListDefinition* GetOutputChannels() override { return &TextureAttributeOutputChannels_definition; }
    void OutputChannel(int channel, int index, void* out) override;
    int texture;
};

class ConstantBlendAttribute : public ConstantAttribute {
public:
    // -1 lies outside the registered blending values, 0 to 4.
    ConstantBlendAttribute() : blend(-1) {}
    explicit ConstantBlendAttribute(int blend) : blend(blend) {}
    const ChannelListDefinition* GetOutputChannels() override { return &BlendAttributeOutputChannels_definition; }
    void OutputChannel(int channel, int index, void* out) override;
    int blend;
};

class ConstantColourAttribute : public ConstantAttribute {
public:
    explicit ConstantColourAttribute(unsigned colour) : colour(colour) {}
    const ChannelListDefinition* GetOutputChannels() override { return &ColourAttributeOutputChannels_definition; }
    void OutputChannel(int channel, int index, void* out) override;
    unsigned colour;
};

// From the start colour to black over the fade time, then retired.
class FadingColourAttribute : public AttributeBase {
public:
    FadingColourAttribute(unsigned startColour, float fadeTime);
    // NEEDS_PARTICLE_TIMES goes with the use of the age in UpdateParticle. The state holds the
    // finished colour, so OutputChannel only has to copy it.
    unsigned GetCharacteristics() override {
        return HAS_PARTICLE_STATE | NEEDS_PARTICLE_TIMES | AGE_DRIVEN | LIMITS_PARTICLE_LIFETIME;
    }
    float GetMaximumParticleLifetime() override { return fadeTime; }
    unsigned GetParticleStateSize() override { return 4; }
    unsigned GetParticleStateAlignment() override { return 4; }
    const ChannelListDefinition* GetOutputChannels() override { return &ColourAttributeOutputChannels_definition; }
    bool CreateParticle(int index, int id, void* record) override;
    void BeginUpdate(float time, float deltaTime) override;
    unsigned UpdateParticle(int index, int id, float age) override;
    void OutputChannel(int channel, int index, void* out) override;

    // Signed, so that the negative change can be added before masking to a byte.
    int r0, g0, b0;
    float fadeTime;
    float rateR = 0.0f, rateG = 0.0f, rateB = 0.0f;
};

// A fixed colour whose alpha falls from the start alpha to 0 over the fade
// time, then retired.
class FadingAlphaColourAttribute : public AttributeBase {
public:
    // Clears the top byte of the colour, where OutputChannel puts the current alpha.
    FadingAlphaColourAttribute(unsigned colour, unsigned char startAlpha, float fadeTime)
        : colour(colour & 0x00FFFFFFu), startAlpha(startAlpha), fadeTime(fadeTime) {}
    unsigned GetCharacteristics() override {
        return HAS_PARTICLE_STATE | NEEDS_PARTICLE_TIMES | AGE_DRIVEN | LIMITS_PARTICLE_LIFETIME;
    }
    float GetMaximumParticleLifetime() override { return fadeTime; }
    // One byte, the current alpha; the colour is the same for all particles and stays in the
    // attribute.
    unsigned GetParticleStateSize() override { return 1; }
    unsigned GetParticleStateAlignment() override { return 1; }
    const ChannelListDefinition* GetOutputChannels() override {
        return &AlphaColourAttributeOutputChannels_definition;
    }
    bool CreateParticle(int index, int id, void* record) override;
    void BeginUpdate(float time, float deltaTime) override;
    unsigned UpdateParticle(int index, int id, float age) override;
    void OutputChannel(int channel, int index, void* out) override;

    unsigned colour;
    unsigned char startAlpha;
    float fadeTime;
    float rate = 0.0f;
};

class ConstantSizeAttribute : public ConstantAttribute {
public:
    explicit ConstantSizeAttribute(float size) : size(size) {}
    const ChannelListDefinition* GetOutputChannels() override { return &SizeAttributeOutputChannels_definition; }
    void OutputChannel(int channel, int index, void* out) override;
    float size;
};

// Counts the size down by a step per update; retired below 0.
class FadingSizeAttribute : public AttributeBase {
public:
    FadingSizeAttribute(float startSize, float fadeTime) : startSize(startSize), fadeTime(fadeTime) {}
    // No NEEDS_PARTICLE_TIMES here: the size is counted down from its last value and the age is
    // ignored.
    unsigned GetCharacteristics() override { return HAS_PARTICLE_STATE | AGE_DRIVEN | LIMITS_PARTICLE_LIFETIME; }
    float GetMaximumParticleLifetime() override { return fadeTime; }
    unsigned GetParticleStateSize() override { return 4; }
    unsigned GetParticleStateAlignment() override { return 4; }
    const ChannelListDefinition* GetOutputChannels() override { return &SizeAttributeOutputChannels_definition; }
    bool CreateParticle(int index, int id, void* record) override;
    void BeginUpdate(float time, float deltaTime) override;
    unsigned UpdateParticle(int index, int id, float age) override;
    void OutputChannel(int channel, int index, void* out) override;

    float startSize;
    float fadeTime;
    // Size lost in one update: a startSize of 10, a fadeTime of 2 and a step of 0.5 s give 2.5.
    float step = 0.0f;
};

// The lighting values the quad renderer's lighting states take.
class LightingAttribute : public ConstantAttribute {
public:
    LightingAttribute(int lightingMode, MathLib::Vec3f lightingVector, float lightingScale)
        : lightingMode(lightingMode), lightingVector(lightingVector), lightingScale(lightingScale) {}
    const ChannelListDefinition* GetOutputChannels() override { return &LightingAttributeOutputChannels_definition; }
    void OutputChannel(int channel, int index, void* out) override;
    // The three values go out unchanged, each on its own channel, as 4, 12 and 4 bytes.
    int lightingMode;
    MathLib::Vec3f lightingVector;
    float lightingScale;
};

} // namespace Effects
