// A particle effect placed in a level: it plays the effect named by its map
// record's model (or the test effect when it has none), attached to itself,
// emits while its switched-on flag is set, and leaves the world when the
// effect has finished.
#pragma once

#include <string>

#include "Components/EntityLibs/EntityFactory.h"
#include "Components/EntityLibs/Sentient.h"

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
