// A particle effect placed in a level: it plays the effect named by its map
// record's model (or the test effect when it has none), attached to itself,
// emits while its switched-on flag is set, and leaves the world when the
// effect has finished.
#pragma once

#include <string>

#include "Components/EntityLibs/EntityFactory.h"
#include "Components/EntityLibs/Sentient.h"
#include "Components/MathLib/MathLib"

namespace Effects {
class IParticleSystem;
}

class ParticleSystem : public ENTITYsentient {
public:
    // The effect a placed system without a model name plays.
    static constexpr const char* kTestEffect = "particles\\placed_test.particlesystem";

    void FromSpawn(int parentId, SpawnData* block) override;
    void FromMap(PersistData* record, int mapIndex) override;
    // Loads the named effect attached to this entity and starts it at the
    // world's time; the second name is not used. True in every case.
    bool ENTITYLoadModel(const char* model, const char* instanceName) override;
    // Deletes the effect, then leaves the world.
    void RemoveMeFromWorld(bool fromOwnThread) override;
    void Despatch(int state, bool isTrigger) override;

    Effects::IParticleSystem* system = nullptr;
    std::string effectName;
    bool emitting = true;

private:
    int Init();
    int Idle();
};

extern EntityFactoryOf<ParticleSystem> ParticleSystemFactoryBase;

// A particle effect built in code from a block of old-style polynomial
// values: the bursts that bullets, guns, grenades, explosions, props and
// emitters spawn, and levels may place with the same block as raw record
// data. It may follow an entity (or one of its bones) and leaves the world
// when its effect has finished.
class PolynomialParticleSystem : public ENTITYsentient {
public:
    // The bytes of the parameter block (the spawn values after the placement,
    // or the map record's raw instance data).
    static constexpr int kBlockBytes = 232;

    ~PolynomialParticleSystem() override;
    void FromSpawn(int parentId, SpawnData* block) override;
    void FromMap(PersistData* record, int mapIndex) override;
    void InitialiseEntityMembers() override;
    // Builds and starts the effect with the first name as its texture; true
    // in every case (a failed step has removed the entity).
    bool ENTITYLoadModel(const char* model, const char* instanceName) override;
    void UpdatePosition() override;
    // Deletes the effect, then leaves the world (always from its own thread).
    void RemoveMeFromWorld(bool fromOwnThread) override;
    void Despatch(int state, bool isTrigger) override;

    // Fills the block from 232 little-endian bytes, field by field.
    void ReadBlock(const unsigned char* bytes);
    // The texture file of a texture type; null for the types that have none.
    static const char* TextureForType(int type);
    // Why the block cannot build an effect (a value that is not finite, an
    // emission rate whose step is lost in rounding before the emission
    // ends); empty when it can.
    std::string BlockFault() const;

    Effects::IParticleSystem* system = nullptr;

    // The parameter block, in its order.
    int NumParticles = 0;
    int TextureType = 0;
    float SpreadTimeScale = 0.0f;
    MathLib::Vec3f SpreadTimeCoefficientMinusOne{}, SpreadTimeCoefficientZero{}, SpreadTimeCoefficientOne{},
        SpreadTimeCoefficientTwo{};
    MathLib::Vec3f ForceTimeCoefficientMinusOne{}, ForceTimeCoefficientZero{}, ForceTimeCoefficientOne{},
        ForceTimeCoefficientTwo{};
    MathLib::Vec3f ColourTimeCoefficientZero{}, ColourTimeCoefficientOne{}, ColourTimeCoefficientTwo{};
    float AlphaTimeCoefficientZero = 0.0f, AlphaTimeCoefficientOne = 0.0f, AlphaTimeCoefficientTwo = 0.0f;
    float SizeTimeCoefficientMinusOne = 0.0f, SizeTimeCoefficientZero = 0.0f, SizeTimeCoefficientOne = 0.0f,
          SizeTimeCoefficientTwo = 0.0f;
    int ReservedInt = 0;
    float ReservedFloat = 0.0f;
    int FixedLifeSpan = 0;
    float LifeSpan = 0.0f;
    float TimeOffsetScaleSpread = 0.0f, TimeOffsetScaleForce = 0.0f, TimeOffsetScaleColourAndAlpha = 0.0f,
          TimeOffsetScaleSize = 0.0f;
    int Wrapping = 0;
    float WrapTimeSpan = 0.0f;
    int FollowEntityId = -1;
    int FollowBone = -1;
    int BlendTypeA = 0, BlendTypeB = 0;
    int Billboard = 0;

    // The placement against the parent at creation.
    MathLib::Matrix localMatrix = MathLib::Matrix::_identity;
    // The block could not be read whole; nothing is built.
    bool refused = false;

private:
    int Init();
    int MainLoop();
    // Reports a failed step, deletes what was built and removes the entity.
    void FailBuild(const char* warning, int line);
};

extern EntityFactoryOf<PolynomialParticleSystem> PolynomialParticleSystemFactoryBase;

// The particle editor's test entity: while it lives the editor is open and
// runs each frame, its rebuilt effect attached to the entity, and the
// entity draws its three axes.
class NewTestParticleSystem : public ENTITYsentient {
public:
    // The model a test entity shows, unless its map record names one.
    static constexpr const char* kModel = "Particles\\hard_circle.tga";

    // Opens the editor.
    void InitialiseEntityMembers() override;
    // The sentient's frame, the editor's frame at this entity, and the
    // axes: 20 long, x red, y blue, z green.
    void Run() override;
    // Closes the editor, then leaves the world.
    void RemoveMeFromWorld(bool fromOwnThread) override;
    void Despatch(int state, bool isTrigger) override;

private:
    int Init();
    int Idle();
};

extern EntityFactoryOf<NewTestParticleSystem> NewTestParticleSystemFactoryBase;
