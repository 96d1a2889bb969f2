// Emitters that place particles: the axial and radial point emitters, which
// emit at a fixed frequency from a movable point, and the attachment that
// moves one with an entity, one of its bones, or a fixed transform.
#pragma once

#include <cstdint>

#include "core/CRand.h"
#include "effects/ParticleSystem.h"

namespace Effects {

// The effects' own 31-bit random sequence (point emitters and currents),
// apart from the program's shared C rand so effects move no other draw.
// The world seeds it at level start; tests seed it and put it back.
crand::Generator& Random();
void SeedRandom(std::uint32_t seed);

class IPositionable {
public:
    virtual ~IPositionable() {}
    virtual void SetTransform(MathLib::Matrix const& m) = 0;
};

class IPositionableParticleEmitter : public IParticleEmitter, public IPositionable {};

// {position, velocity}: what the point emitters hand each new particle.
extern const StructureDefinition PointEmitterCreationData_definition;

// The shared body of the axial and radial emitters; they differ only in how
// a direction is drawn.
class PointEmitter : public IPositionableParticleEmitter {
public:
    PointEmitter(MathLib::Vec3f const& position, MathLib::Vec3f const& axis, float emissionFrequency,
                 float emissionPeriod, float minVelocity, float maxVelocity, float spread, float distribution);

    unsigned GetCharacteristics() override;
    float GetMaximumEmissionFrequency() override { return emissionFrequency; }
    float GetMaximumEmissionPeriod() override { return emissionPeriod; }
    const StructureDefinition* GetCreationDataStructure() override { return &PointEmitterCreationData_definition; }
    void SetParticleCreator(IParticleCreator* c) override { creator = c; }
    bool Initialise() override;
    bool Start(float time) override;
    bool Update(float time, float deltaTime) override;
    void Stop() override { started = false; }
    bool IsStarted() const override { return started; }
    bool IsFinished() const override;
    IPositionableParticleEmitter* GetPositionableInterface() override { return this; }

    // Rows 0 to 2 become right, up and axis, row 3 the position; taken as
    // they are (not normalised).
    void SetTransform(MathLib::Matrix const& m) override;
    // Axis normalised, right and up made from it as a right-handed basis.
    void SetAxis(MathLib::Vec3f const& axis);

    bool initialised = false;
    bool started = false;
    IParticleCreator* creator = nullptr;
    float startTime = 0.0f;
    float nextEmissionTime = 0.0f;
    MathLib::Vec3f position;
    MathLib::Vec3f right, up, axis;
    MathLib::Vec3f previousPosition;
    MathLib::Vec3f previousRight, previousUp, previousAxis;
    float emissionFrequency;
    float emissionPeriod;
    float spread;
    float distributionFactor;
    float minimumSpeed, maximumSpeed;

protected:
    // A unit direction in the frame r0, r1, r2 (r2 the axis).
    virtual MathLib::Vec3f Direction(MathLib::Vec3f const& r0, MathLib::Vec3f const& r1,
                                     MathLib::Vec3f const& r2) = 0;
};

// Particles leave in a cone of half-angle `spread` round the axis.
class AxialPointEmitter : public PointEmitter {
public:
    using PointEmitter::PointEmitter;

protected:
    MathLib::Vec3f Direction(MathLib::Vec3f const& r0, MathLib::Vec3f const& r1, MathLib::Vec3f const& r2) override;
};

// Particles leave within `spread` of the plane perpendicular to the axis.
class RadialPointEmitter : public PointEmitter {
public:
    using PointEmitter::PointEmitter;

protected:
    MathLib::Vec3f Direction(MathLib::Vec3f const& r0, MathLib::Vec3f const& r1, MathLib::Vec3f const& r2) override;
};

enum : unsigned {
    ATTACH_POSITION = 1,
    ATTACH_ORIENTATION = 2,
};

// What an attachment follows.
struct EntityAttachment {
    std::int32_t entityId = -1;
    std::int32_t boneIndex = -1;
    MathLib::Matrix offset = MathLib::Matrix::_identity;
    std::uint32_t flags = ATTACH_POSITION | ATTACH_ORIENTATION;
};

// Exchanges the Y and Z axes (a bone's frame into the entity's).
extern const MathLib::Matrix unevilify;

// Moves a point emitter with an entity (by id, looked up at every update),
// one of its bones, or a fixed world transform; owns the emitter.
class EmitterAttachment : public IParticleEmitter {
public:
    explicit EmitterAttachment(IPositionableParticleEmitter* emitter) : emitter(emitter) {}
    ~EmitterAttachment() override { delete emitter; }
    EmitterAttachment(const EmitterAttachment&) = delete;
    EmitterAttachment& operator=(const EmitterAttachment&) = delete;

    void Attach(EntityAttachment const& a) { attachment = a; }
    // The transform the emitter takes at the next update.
    MathLib::Matrix CurrentTransform() const;

    unsigned GetCharacteristics() override { return emitter->GetCharacteristics(); }
    float GetMaximumEmissionFrequency() override { return emitter->GetMaximumEmissionFrequency(); }
    float GetMaximumEmissionPeriod() override { return emitter->GetMaximumEmissionPeriod(); }
    const StructureDefinition* GetCreationDataStructure() override { return emitter->GetCreationDataStructure(); }
    void SetParticleCreator(IParticleCreator* c) override { emitter->SetParticleCreator(c); }
    bool Initialise() override { return emitter->Initialise(); }
    bool Start(float time) override { return emitter->Start(time); }
    bool Update(float time, float deltaTime) override;
    void Stop() override { emitter->Stop(); }
    bool IsStarted() const override { return emitter->IsStarted(); }
    bool IsFinished() const override { return emitter->IsFinished(); }

    IPositionableParticleEmitter* emitter;
    EntityAttachment attachment;
};

} // namespace Effects
