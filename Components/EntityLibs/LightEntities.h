// Light entities: map-placed handles on the level's renderer lights. Plain
// omni, spot and directional lights set their light from the map; the light
// fitting omni light mixes the contributions of its fittings; the animating
// lights pulse along a curve, blink, switch on a message and go out with a
// flare; the ambient light only keeps its map data. Their factories form the
// basic factory table.
#pragma once

#include <vector>

#include "Components/EntityLibs/EntityFactory.h"
#include "Components/EntityLibs/Sentient.h"
#include "Vorn/Vorn.h"

// Message codes the animating lights read.
enum : int {
    MSG_LIGHT_ACTIVATE = 0x20004, // toggles the switch
    MSG_LIGHT_OUT = 0x190004,     // puts the light out for good
};

// First-flag-word bit an activation clears on an animating light.
constexpr unsigned int ENTITY_LIGHT_SWITCH_PENDING = 0x10000000;

// The map data of a light, copied into the entity: at most this many bytes
// (the longest record, the animating spot light's: its header word and 18
// values).
constexpr int kLightInstanceDataBytes = 4 * 19;

// The animation record of an animating light. The omni and directional
// lights use the first nine values and the going-out mode; the spot light
// adds its turn speeds and clamps.
struct LightAnimationRecord {
    float cyclePeriod = 0.0f;
    float cycleMinimum = 0.0f;
    int cycleCurve = 0; // 1 rising saw, 2 falling saw, others sine
    float onTime = 0.0f;
    float offTime = 0.0f;
    int randomise = 0;
    int switchedOn = 0;
    float firstSwitchTime = 0.0f;
    int initialBlinkState = 0;
    float rollSpeed = 0.0f, yawSpeed = 0.0f, pitchSpeed = 0.0f; // spot light only
    float rollClamp = 0.0f, yawClamp = 0.0f, pitchClamp = 0.0f; // spot light only
    int goingOutMode = 0;                                       // 1 flares and flickers out
};

// Value sources of an animation record: a spawn block or map instance data.
class LightRecordSource {
public:
    virtual ~LightRecordSource() {}
    virtual int Int() = 0;
    virtual float Float() = 0;
};
// Reads a record in its written order; `spot` selects the 18-value form.
void ReadLightAnimationRecord(LightRecordSource& in, LightAnimationRecord& out, bool spot);

// The run-time state of an animating light and its update.
class LightAnimator {
public:
    static constexpr float kGoingOutSeconds = 1.25f;
    static constexpr float kFlareMultiplier = 3.0f;

    // Placement: base multiplier from the light, phase, blink state and
    // timer; the light is set on or off.
    void Place(Vorn::ILight* light);
    // One frame of dt seconds: curve, blink, or the going-out sequence.
    void Update(Vorn::ILight* light, float dt);
    // MSG_ACTIVATE: flips the switch. MSG_LIGHT_OUT: the light goes out.
    void Toggle(Vorn::ILight* light);
    void GoOut(Vorn::ILight* light);
    bool Shines() const { return record.switchedOn && blinkState; }
    float CurveValue() const;

    LightAnimationRecord record;
    float baseMultiplier = 1.0f;
    float phase = 0.0f;
    float blinkTimer = 0.0f;
    bool blinkState = false;
    bool out = false;
    float goingOutCountdown = 0.0f;

private:
    float Randomised(float seconds) const;
    void SetActive(Vorn::ILight* light) const {
        if (light) light->SetActive(Shines());
    }
};

// ---- the classes ----

// The common part of the plain lights: the renderer light and the copy of
// the map data.
class LightEntityBase : public ENTITYsentient_basic {
public:
    Vorn::ILight* GetUnderlyingLight() const { return light; }
    void InitialiseEntityMembers() override;
    void Despatch(int, bool) override {}

    Vorn::ILight* light = nullptr;
    unsigned char instanceData[kLightInstanceDataBytes] = {};
    int instanceDataLength = 0;

protected:
    void FindLight(PersistData* record);
    void CopyInstanceData(PersistData* record);
};

class OmniLight : public LightEntityBase {
public:
    void FromSpawn(int, SpawnData*) override {}
    void FromMap(PersistData* record, int mapIndex) override;
    void Run() override {}

    MathLib::Vec3f colour{1, 1, 1};
    float multiplier = 1.0f;
    unsigned int specular = 0;
};

class LightFittingOmniLight : public OmniLight {
public:
    struct Contribution {
        float brightness = 0.0f;
        MathLib::Vec3f colour{1, 1, 1};
        bool colourOverride = false;
        bool specular = false;
    };
    void FromSpawn(int, SpawnData*) override {}
    int RegisterContributor();
    // Stores the contribution and mixes all of them into the light; an index
    // that was never registered is refused (false).
    bool SetContribution(int index, const Contribution& c);

    std::vector<Contribution, EntityMemoryAllocator<Contribution>> contributions;
};

class SpotLight : public LightEntityBase {
public:
    void FromSpawn(int, SpawnData*) override {}
    void FromMap(PersistData* record, int mapIndex) override;
};

class DirectLight : public LightEntityBase {
public:
    void FromSpawn(int, SpawnData*) override {}
    void FromMap(PersistData* record, int mapIndex) override;
};

class AmbientLight : public PHYSICSMODEL {
public:
    void FromSpawn(int, SpawnData*) override {}
    void FromMap(PersistData* record, int mapIndex) override;
    void InitialiseEntityMembers() override { PHYSICSMODEL::InitialiseEntityMembers(); }
    void RemoveMeFromWorld(bool fromOwnBehaviour) override { Entity::RemoveMeFromWorld(fromOwnBehaviour); }
    void Run() override;

    unsigned char instanceData[kLightInstanceDataBytes] = {};
    int instanceDataLength = 0;
};

class AnimatingOmniLight : public OmniLight {
public:
    void FromSpawn(int parentId, SpawnData* block) override;
    void FromMap(PersistData* record, int mapIndex) override;
    void InitialiseEntityMembers() override;
    void Run() override;

    LightAnimator animator;
};

class AnimatingSpotLight : public SpotLight {
public:
    void FromSpawn(int parentId, SpawnData* block) override;
    void InitialiseEntityMembers() override;
    void RemoveMeFromWorld(bool fromOwnThread) override;
    void Run() override;
    void Despatch(int state, bool isTrigger) override;
    int Init();
    int MainLoop();

    LightAnimator animator;
};

class AnimatingDirectLight : public DirectLight {
public:
    void FromSpawn(int parentId, SpawnData* block) override;
    void InitialiseEntityMembers() override;
    void RemoveMeFromWorld(bool fromOwnThread) override;
    void Run() override;

    LightAnimator animator;
};

// Handles message processing shared by the animating lights.
void ProcessLightMessages(Entity& e, LightAnimator& a, Vorn::ILight* light);

// The basic factory table: 7 registered; index 7 (AnimatingDirectLight) is
// reachable only through GetBasicFactory.
int GetNumBasicFactories();
EntityFactory* GetBasicFactory(int index);
