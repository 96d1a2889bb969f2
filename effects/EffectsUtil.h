// The particle effects' resource handler and fire-and-forget effects, and
// the older effects' emitters, attributes and renderer.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Vorn/Dependency.h"

#include "effects/Attributes.h"
#include "effects/EffectsRegistry.h"
#include "effects/ParticleSystem.h"

namespace EffectsUtil {

// Builds the effects unit's static objects: the registry's global
// environment (the dependency handler and the fire-and-forget list are
// static objects, empty from the start). Called once at the start of main
// (later calls do nothing).
void ConstructUnit();

// Takes the ".particlesystem" resources a level names (any case; the type
// may end before a "="), reads each once into a value tree and keeps it
// under its exact name. A file that cannot be opened or parsed, or whose
// tree can never be built into a particle system (a text cut short, a
// required member unset, an emitter whose schedule cannot run), is reported
// handled, said once on standard error, and not tried again until the
// cache is cleared.
class DependencyHandler : public Vorn::IDependencyHandler {
public:
    DependencyHandler() = default;
    // Forgets the trees without destroying them (the static instance lives
    // as long as the program).
    ~DependencyHandler() override;
    DependencyHandler(const DependencyHandler&) = delete;
    DependencyHandler& operator=(const DependencyHandler&) = delete;
    bool HandleDependency(const char* name, const char* type, int typeLength) override;
    // The cached tree of the name, or null.
    IValue* Find(char const* name) const;
    // Destroys every cached tree and forgets the failures.
    void Clear();
    std::map<std::string, IValue*> cache;
    std::set<std::string> failed;
    // The effects asked for that no archive offered, each said once.
    std::set<std::string> missing;
};
extern DependencyHandler dependencyHandler;

// Opening runs the effect type registrations (the particle system and the
// two point-sprite renderers, then the seventeen of the renderers, emitters
// and attributes; each may run again: the first of a name stays), says the
// registry's counts on the `effects` trace, and installs the handler with
// the engine's dependency manager.
void OpenDependencyHandler();
// Removes the handler, then clears it.
void CloseDependencyHandler();
// Destroys every cached tree; the handler stays installed.
void ClearDependencyHandler();

// A new system built from the named cached effect, or null when it is not
// cached (or its description is refused). The caller owns it; it is neither
// initialised nor started.
Effects::IParticleSystem* Load(char const* name);
// The same with "EntityId" bound for the build: the emitter follows the
// entity. Nothing stays bound afterwards.
Effects::IParticleSystem* Load(char const* name, int entityId);
// The same with "Transform" bound: the emitter stands at the transform.
Effects::IParticleSystem* Load(char const* name, MathLib::Matrix const& transform);

namespace Persistent {
// Loads the named effect at the transform, initialises and starts it at the
// world's time, and keeps it until it finishes. Nothing for a name not
// cached.
void Spawn(char const* effect, MathLib::Matrix const& transform);
// Advances every fire-and-forget effect to the world time and destroys the
// finished ones.
void Update(float worldTime);
// Destroys them.
void Reset();
// The running fire-and-forget effects, in the order they were spawned.
std::vector<Effects::IParticleSystem*> const& Systems();
} // namespace Persistent

// ---- the registry's value types and units -----------------------------------

void Register_Bool();
void Register_Int();
void Register_Float();
void Register_Seconds();
void Register_Metres();
void Register_MetresPerSecond();
void Register_Hertz();
void Register_Degrees();
void Register_TextureResource();
void Register_Vec3f();
void Register_Vec4f();
// Registers "Vec4f" first.
void Register_Matrix();
void Register_Rgb();
void Register_Rgba();

// Metres (or metres per second) to world units (100 to the metre).
float MetresToLocal(float metres);
// Degrees to radians in single precision: d x (1/360), doubled, times pi.
float Deg2Rad(float degrees);

// The object types naming the particle roles.
void Register_Effects_IParticleSystem();
void Register_Effects_IParticleRenderer();
void Register_Effects_IParticleEmitter();
void Register_Effects_IParticleAttribute();
void Register_IParticleColourAttribute();
void Register_IParticleSizeAttribute();
void Register_IParticleTextureAttribute();
void Register_IParticleBlendAttribute();
void Register_IParticleMovementAttribute();
// The nine above, in that order.
void RegisterParticleInterfaces();

// The particle system's constructor ("SimpleParticleSystem") and the two
// renderers without parameters ("PointSpriteRenderer", a camera-facing
// billboard, and "LimitedSizePointSpriteRenderer").
void Register_SimpleParticleSystem();
void Register_Effects_VornPointSpriteParticleRenderer();
void Register_Effects_VornLimitedSizePointSpriteParticleRenderer();

// ---- the registered constructors and enumerations ---------------------------

void Register_Effects_VornBillboardParticleRenderer_Axis();
void Register_Effects_ChannelID();
void Register_Effects_VornBillboardParticleRenderer();
void Register_StretchyParticleRenderer();
void Register_Effects_AxialPointEmitter();
void Register_Effects_RadialPointEmitter();
void Register_Effects_ConstantColourAttribute();
void Register_Effects_FadingColourAttribute();
void Register_Effects_FadingAlphaAttribute();
void Register_Effects_PlaneCollisionAttribute();
void Register_Effects_ProjectileAttribute();
void Register_Effects_FluidMotionAttribute();
void Register_Effects_DirectionalCurrentAttribute();
void Register_Effects_ConstantSizeAttribute();
void Register_Effects_FadingSizeAttribute();
void Register_Effects_ConstantTextureAttribute();
void Register_ConstantLifetimeAttribute();
void Register_Vorn_DatumBlendingValue();
void Register_Effects_ConstantBlendAttribute();
// The seventeen from the billboard renderer to the constant blend, in the
// order the dependency handler runs them.
void RegisterParticleConstructors();

// Why the emitter a value describes cannot be built: a point emitter whose
// emission period is negative, or whose emission step is lost in rounding
// before its period ends (before the emission horizon when it has none).
// Empty for any other value.
std::string EmitterFault(IValue* value);
// Why the attribute a value describes cannot be built: a fading attribute
// whose fade time, or a lifetime attribute whose lifetime, is negative (the
// system's capacity would be negative). Empty for any other value.
std::string AttributeFault(IValue* value);

// A colour component (1.0 full) as a byte: x 255 in single precision,
// truncated towards zero, clamped to 0..255.
std::uint8_t ComponentToByte(float component);
// alpha << 24 | red << 16 | green << 8 | blue.
std::uint32_t PackColour(std::uint8_t alpha, std::uint8_t red, std::uint8_t green, std::uint8_t blue);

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
