// The particle effects' resource handler and fire-and-forget effects, and
// the older effects' emitters, attributes and renderer.
#pragma once

#include "effects/Attributes.h"
#include "effects/ParticleSystem.h"

namespace EffectsUtil {

void OpenDependencyHandler();
void CloseDependencyHandler();
void ClearDependencyHandler();
bool DependencyHandlerOpen();

namespace Persistent {
// Advances the fire-and-forget effects to the world time.
void Update(float worldTime);
// Loads the named particle effect at the transform and keeps it until it
// finishes. The effects themselves are not drawn yet: the spawn is kept as
// a count and the last name, cleared by Reset.
void Spawn(char const* effect, MathLib::Matrix const& transform);
// How many effects were spawned since the last Reset, and the last name.
int SpawnCount();
const char* LastSpawned();
// Destroys them.
void Reset();
// The world time of the last update (tests).
float LastUpdateTime();
} // namespace Persistent

// ---- the older effects' emitters and attributes ----------------------------

// Every particle of one burst at the first update after each start; no
// creation data.
class InstantaneousEmitter : public Effects::IParticleEmitter {
public:
    explicit InstantaneousEmitter(int count) : count(count) {}
    unsigned GetCharacteristics() override { return 0; }
    float GetMaximumEmissionFrequency() override { return 0.0f; }
    float GetMaximumEmissionPeriod() override { return 0.0f; }
    const Effects::StructureDefinition* GetCreationDataStructure() override { return &definition; }
    void SetParticleCreator(Effects::IParticleCreator* c) override { creator = c; }
    bool Initialise() override;
    bool Start(float time) override;
    bool Update(float time, float deltaTime) override;
    void Stop() override { started = false; }
    bool IsStarted() const override { return started; }
    bool IsFinished() const override { return finished; }

    static const Effects::StructureDefinition definition;
    int count;
    bool initialised = false;
    bool started = false;
    Effects::IParticleCreator* creator = nullptr;
    bool finished = false;
};

// A steady stream; every particle due in an update is born at its time.
class ConstantEmitter : public Effects::IParticleEmitter {
public:
    explicit ConstantEmitter(float frequency) : frequency(frequency) {}
    unsigned GetCharacteristics() override { return Effects::HAS_MAXIMUM_FREQUENCY; }
    float GetMaximumEmissionFrequency() override { return frequency; }
    float GetMaximumEmissionPeriod() override { return 0.0f; }
    const Effects::StructureDefinition* GetCreationDataStructure() override { return &definition; }
    void SetParticleCreator(Effects::IParticleCreator* c) override { creator = c; }
    bool Initialise() override;
    // Refused for a rate that is not above 0 or not finite.
    bool Start(float time) override;
    bool Update(float time, float deltaTime) override;
    void Stop() override { started = false; }
    bool IsStarted() const override { return started; }
    bool IsFinished() const override { return finished; }

    static const Effects::StructureDefinition definition;
    float frequency;
    bool initialised = false;
    bool started = false;
    Effects::IParticleCreator* creator = nullptr;
    bool finished = false;
    float nextEmissionTime = Effects::kNoLimit;
};

// Stops the emitter it owns a fixed time after its start.
class LimitedLifetimeEmitter : public Effects::IParticleEmitter {
public:
    LimitedLifetimeEmitter(float lifetime, Effects::IParticleEmitter* emitter) : lifetime(lifetime), emitter(emitter) {}
    ~LimitedLifetimeEmitter() override { delete emitter; }
    LimitedLifetimeEmitter(const LimitedLifetimeEmitter&) = delete;
    LimitedLifetimeEmitter& operator=(const LimitedLifetimeEmitter&) = delete;
    unsigned GetCharacteristics() override { return emitter->GetCharacteristics() | Effects::HAS_LIMITED_PERIOD; }
    float GetMaximumEmissionFrequency() override { return emitter->GetMaximumEmissionFrequency(); }
    float GetMaximumEmissionPeriod() override { return lifetime; }
    const Effects::StructureDefinition* GetCreationDataStructure() override {
        return emitter->GetCreationDataStructure();
    }
    void SetParticleCreator(Effects::IParticleCreator* c) override { emitter->SetParticleCreator(c); }
    bool Initialise() override { return emitter->Initialise(); }
    bool Start(float time) override;
    bool Update(float time, float deltaTime) override;
    void Stop() override { emitter->Stop(); }
    bool IsStarted() const override { return !finished && emitter->IsStarted(); }
    bool IsFinished() const override { return finished || emitter->IsFinished(); }

    float lifetime;
    Effects::IParticleEmitter* emitter;
    float startTime = 0.0f;
    bool finished = false;
};

// Retires a particle older than its lifetime.
class ConstantLifetimeAttribute : public Effects::AttributeBase {
public:
    explicit ConstantLifetimeAttribute(float lifetime) : lifetime(lifetime) {}
    unsigned GetCharacteristics() override {
        return Effects::NEEDS_PARTICLE_TIMES | Effects::AGE_DRIVEN | Effects::LIMITS_PARTICLE_LIFETIME;
    }
    float GetMaximumParticleLifetime() override { return lifetime; }
    unsigned UpdateParticle(int, int, float age) override { return lifetime < age ? Effects::PARTICLE_EXPIRED : 1u; }
    float lifetime;
};

extern const Effects::ChannelListDefinition OldStylePolynomialAttributeOutputChannels_definition;

// Position, colour and size as polynomials of each particle's age, in the
// frame of a matrix its owner keeps current (read at every update).
class OldStylePolynomialAttribute : public Effects::AttributeBase {
public:
    struct Coefficients {
        float spreadTimeScale = 0.0f;
        MathLib::Vec3f spread[4] = {};  // minus one, zero, one, two
        MathLib::Vec3f force[4] = {};   // minus one, zero, one, two
        MathLib::Vec4f colour[3] = {};  // zero, one, two (alpha in w)
        float size[4] = {};             // minus one, zero, one, two
        float timeOffsetScale[4] = {};  // spread, force, colour and alpha, size
    };
    OldStylePolynomialAttribute(MathLib::Matrix const& matrix, Coefficients const& c) : matrix(&matrix), k(c) {}

    unsigned GetCharacteristics() override { return Effects::HAS_PARTICLE_STATE | Effects::NEEDS_PARTICLE_TIMES; }
    unsigned GetParticleStateSize() override { return 48; }
    unsigned GetParticleStateAlignment() override { return 16; }
    const Effects::ChannelListDefinition* GetOutputChannels() override {
        return &OldStylePolynomialAttributeOutputChannels_definition;
    }
    bool CreateParticle(int index, int id, void* record) override;
    unsigned UpdateParticle(int index, int id, float age) override;
    void OutputChannel(int channel, int index, void* out) override;

    // 1 - 1 / (1 + t); 0 for t at or below -1, where it has no value.
    static float Saturating(float t);

    const MathLib::Matrix* matrix;
    Coefficients k;
};

Effects::IParticleAttribute* CreateConstantLifetimeAttribute(float lifetime);
Effects::IParticleAttribute* CreateOldStylePolynomialAttribute(
    MathLib::Matrix const& matrix, float SpreadTimeScale, MathLib::Vec3f const& SpreadTimeCoefficientMinusOne,
    MathLib::Vec3f const& SpreadTimeCoefficientZero, MathLib::Vec3f const& SpreadTimeCoefficientOne,
    MathLib::Vec3f const& SpreadTimeCoefficientTwo, MathLib::Vec3f const& ForceTimeCoefficientMinusOne,
    MathLib::Vec3f const& ForceTimeCoefficientZero, MathLib::Vec3f const& ForceTimeCoefficientOne,
    MathLib::Vec3f const& ForceTimeCoefficientTwo, MathLib::Vec4f const& ColourAndAlphaTimeCoefficientZero,
    MathLib::Vec4f const& ColourAndAlphaTimeCoefficientOne, MathLib::Vec4f const& ColourAndAlphaTimeCoefficientTwo,
    float SizeTimeCoefficientMinusOne, float SizeTimeCoefficientZero, float SizeTimeCoefficientOne,
    float SizeTimeCoefficientTwo, float TimeOffsetScaleSpread, float TimeOffsetScaleForce,
    float TimeOffsetScaleColourAndAlpha, float TimeOffsetScaleSize);
Effects::IParticleEmitter* CreateInstantaneousEmitter(int count);
Effects::IParticleEmitter* CreateConstantEmitter(float frequency);
Effects::IParticleEmitter* CreateLimitedLifetimeEmitter(float lifetime, Effects::IParticleEmitter* emitter);

} // namespace EffectsUtil
