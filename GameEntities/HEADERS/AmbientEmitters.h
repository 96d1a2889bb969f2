// The small continuous effects a level is dressed with: smoke and sparks
// emitters that hand their parameters to one endless particle system and
// leave, a water emitter dripping drops at random points of a box, the drop
// itself (a falling sphere with a swept ray that bursts into a splash on the
// first surface it crosses) and a spinning leaf drawn as one textured quad.
#pragma once

#include "Components/EntityLibs/EntityFactory.h"
#include "Components/EntityLibs/Sentient.h"

namespace Collision {
class MRayObject;
}

// The values of a particle-system spawn block after the placement, in the
// order the particle-system entity reads them (232 bytes).
struct PolynomialBlock {
    static constexpr int kBytes = 232;
    int NumParticles = 0;
    int TextureKind = 0;
    float SpreadTimeScale = 1.0f;
    MathLib::Vec3f Spread[4]{};  // terms -1, 0, 1, 2
    MathLib::Vec3f Force[4]{};   // terms -1, 0, 1, 2
    MathLib::Vec3f Colour[3]{};  // terms 0, 1, 2
    float Alpha[3]{};            // terms 0, 1, 2
    float Size[4]{};             // terms -1, 0, 1, 2
    int SpareInt = 0;
    float SpareFloat = 0.0f;
    int FixedLifeSpan = 0;
    float LifeSpan = 0.0f;
    float TimeOffsetScale[4]{}; // spread, force, colour and alpha, size
    int Wrapping = 0;
    float WrapTimeSpan = 0.0f;
    int AttachEntity = -1;
    int AttachBone = -1;
    int Blend[2]{};
    int Renderer = 0; // 0 point sprites, 1 billboards

    void Write(SpawnData* block) const;
    void Read(SpawnData* block);
};

// Seeds the generator the water emitters and leaves draw from (their own,
// so that they move no other draw of the game).
void SeedAmbientEmitters(int seed);

class SimpleSmokeEmitter : public ENTITYsentient {
public:
    void FromSpawn(int parentId, SpawnData* block) override;
    void FromMap(PersistData* record, int mapIndex) override;
    void Despatch(int state, bool isTrigger) override;
    // The particle block the emitter spawns; false (and a message) when its
    // values cannot make one (a lifetime that is not above 0).
    bool MakeBlock(PolynomialBlock& out) const;

    int ParticleCount = 0;
    MathLib::Vec3f Spread0{}, Spread1{}, Spread2{}, SpreadMinus1{};
    MathLib::Vec3f Force1{}, Force2{}, ForceMinus1{};
    MathLib::Vec3f StartColour{};
    float StartAlpha = 0.0f;
    MathLib::Vec3f EndColour{};
    float EndAlpha = 0.0f, StartSize = 0.0f, EndSize = 0.0f, Lifetime = 0.0f, TimeOffsetFraction = 0.0f;
    int BlendPair[2]{};
    int UnusedInt[2]{};
    float UnusedFloat = 0.0f;

private:
    int Init();
    int Remove();
};

class SimpleSparksEmitter : public ENTITYsentient {
public:
    void FromSpawn(int parentId, SpawnData* block) override;
    void FromMap(PersistData* record, int mapIndex) override;
    void Despatch(int state, bool isTrigger) override;
    bool MakeBlock(PolynomialBlock& out) const;

    int ParticleCount = 0;
    MathLib::Vec3f Spread0{}, Spread1{}, UnusedVector1{}, StartColour{};
    float StartAlpha = 0.0f;
    MathLib::Vec3f UnusedVector2{};
    float UnusedFloat1 = 0.0f, StartSize = 0.0f, EndSize = 0.0f, Lifetime = 0.0f, TimeOffsetFraction = 0.0f;
    int BlendPair[2]{};
    int UnusedInt = 0;
    float UnusedFloat2 = 0.0f;

private:
    int Init();
    int Remove();
};

class SimpleWaterEmitter : public ENTITYsentient {
public:
    void FromSpawn(int parentId, SpawnData* block) override;
    void FromMap(PersistData* record, int mapIndex) override;
    void Despatch(int state, bool isTrigger) override;

    float Rate = 0.0f;         // drops per second
    MathLib::Vec3f BoxSize{}; // extents along the emitter's own x, y, z
    int DropsMade = 0;

private:
    int Init();
    int MainLoop();
    bool dry = false; // the rate cannot make drops
};

class WaterDrip : public ENTITYsentient {
public:
    // The drop's swept ray: an automatic ray of the collision manager's own
    // pass, group 9, surface mask 8, any hit and no coherence cache.
    class WDRay {
    public:
        WDRay();
        ~WDRay();
        WDRay(const WDRay&) = delete;
        WDRay& operator=(const WDRay&) = delete;
        Collision::MRayObject* ray;
    };

    ~WaterDrip() override;
    void FromSpawn(int parentId, SpawnData* block) override;
    void FromMap(PersistData* record, int mapIndex) override;
    void InitialiseEntityMembers() override;
    void Despatch(int state, bool isTrigger) override;

    // Points the ray from last frame's position to this one's and sets the
    // collided flag when the ray hit something in the last collision pass.
    void CheckCollision();

    WDRay* Ray = nullptr; // made by the factory
    int Collided = 0;

private:
    int Init();
    void OnCollide();
    MathLib::Vec3f lastPosition{};
    bool hasLastPosition = false;
};

class SpinningDebris : public ENTITYsentient {
public:
    static constexpr int kShaderNameSize = 128;

    void FromSpawn(int parentId, SpawnData* block) override;
    void FromMap(PersistData* record, int mapIndex) override;
    // Takes a name ending in ".shader" as the quad's shader; loads no model.
    bool ENTITYLoadModel(const char* model, const char* instanceName) override;
    void Despatch(int state, bool isTrigger) override;
    // The quad of this frame through the engine's triangle renderer.
    void DrawParticle();

    // The shader kept, or null.
    const char* ShaderName() const { return shaderName[0] ? shaderName : nullptr; }

    int LeafKind = 0;
    float HalfWidth = 0.0f, HalfHeight = 0.0f;
    MathLib::Vec3f Colour{};
    float Lifetime = 0.0f;
    MathLib::Vec3f Velocity{};
    MathLib::Vec3f SpinAxis{};
    float SpinSpeed = 0.0f;
    float Angle = 0.0f;

private:
    int Init();
    int Spin();
    char shaderName[kShaderNameSize] = {};
};

// The drop's factory also makes its ray.
class WaterDripFactoryClass : public NamedEntityFactory {
public:
    using NamedEntityFactory::NamedEntityFactory;
    Entity* Create() const override;
};

// The two leaves' shaders.
extern const char* const kLeafShaders[2];

extern EntityFactoryOf<SimpleSmokeEmitter> SimpleSmokeEmitterFactoryBase;
extern EntityFactoryOf<SimpleSparksEmitter> SimpleSparksEmitterFactoryBase;
extern EntityFactoryOf<SimpleWaterEmitter> SimpleWaterEmitterFactoryBase;
extern WaterDripFactoryClass WaterDripFactoryBase;
extern EntityFactoryOf<SpinningDebris> SpinningDebrisFactoryBase;
