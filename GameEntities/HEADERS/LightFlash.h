// The level's dynamic lights driven by entities: the short light flash of a
// blast, the placed box that switches or breaks the fittings inside it, the
// switch that starts the emergency fade to red, and the controller through
// which a light fitting answers the light-fitting manager.
#pragma once

#include "Components/EntityLibs/EntityFactory.h"
#include "Components/EntityLibs/LightEntities.h"
#include "Components/EntityLibs/Sentient.h"
#include "world/LightFittings.h"

class ModelInstance;
class LightFitting;

// The activation message of the placed triggers and switches.
constexpr int MSG_ACTIVATE_FITTINGS = MSG_LIGHT_ACTIVATE;

// A short omni light whose colour, multiplier and attenuation move from
// start to end values along t^exponent over its duration.
class LightFlash : public ENTITYsentient {
public:
    void FromSpawn(int parentId, SpawnData* block) override;
    void FromMap(PersistData* record, int mapIndex) override;
    void InitialiseEntityMembers() override;
    void RemoveMeFromWorld(bool fromOwnThread) override;
    void Despatch(int state, bool isTrigger) override;

    float duration = 0.0f;
    float startAttenuation = 0.0f, endAttenuation = 0.0f;
    float startMultiplier = 0.0f, endMultiplier = 0.0f;
    MathLib::Vec3f startColour{0.0f, 0.0f, 0.0f}, endColour{0.0f, 0.0f, 0.0f};
    unsigned int specular = 0, castShadows = 0;
    float curveExponent = 1.0f;
    float elapsed = 0.0f;
    Vorn::ILight* light = nullptr;

    // One frame of the curve: elapsed grows by the frame step, the light
    // takes the values at (elapsed / duration)^exponent, not clamped.
    void UpdateLight();
    int Init();
    int MainLoop();
};

// A placed box: each activation switches on (0), off (1) or breaks (2) the
// fittings whose position lies in it, bounds included.
class LightFittingTrigger : public ENTITYsentient {
public:
    void FromSpawn(int parentId, SpawnData* block) override;
    void FromMap(PersistData* record, int mapIndex) override;
    void Despatch(int state, bool isTrigger) override;
    MathLib::Vec3f halfExtents{0.0f, 0.0f, 0.0f};
    int action = 0;
    int Init();
    int MainLoop();
};

// A placed switch: its first activation starts the emergency fade to red and
// removes it.
class OnOperateDoEmergencyLights : public ENTITYsentient {
public:
    void Despatch(int state, bool isTrigger) override;
    int Init();
};

// A light fitting's handle with the light-fitting manager: keeps its
// desired state, colour override and brightness factors, picks the model's
// sub-model (lit, off, broken) and writes the fitting's contribution to its
// shared fitting light.
class Controller : public ILightFitting {
public:
    enum State { STATE_ON = 0, STATE_OFF = 1, STATE_BROKEN = 2 };

    ~Controller() override;
    void SetOverrideColour(const MathLib::Vec3f& colour) override;
    void SetOverride(bool on) override;
    void SetBrightnessMultiplier(float factor) override;
    void SetSpecular(bool on) override;
    MathLib::Vec3f GetPosition() override { return position; }
    void On() override;
    void Off() override;
    void Break() override;
    void Release() override;
    virtual void SetDestroyBrightnessMultiplier(float factor);
    virtual void SetOnOffBrightnessMultiplier(float factor);
    virtual float GetOnOffBrightnessMultiplier() { return onOffBrightnessMultiplier; }
    virtual int GetDesiredStratState() { return desiredStratState; }

    // The sub-model the rule wants for a model of n sub-models.
    static int WantedSubModel(int n, float destroy, float onOff);
    // The model update, then the light update.
    void Update();
    float Intensity() const { return brightnessMultiplier * destroyBrightnessMultiplier * onOffBrightnessMultiplier; }

    int desiredStratState = STATE_ON;
    LightFittingOmniLight* light = nullptr;
    int contributionIndex = -1;
    MathLib::Vec3f overrideColour{1.0f, 1.0f, 1.0f};
    bool override_ = false;
    float brightnessMultiplier = 1.0f;
    bool specular = false;
    float destroyBrightnessMultiplier = 1.0f;
    float onOffBrightnessMultiplier = 1.0f;
    ModelInstance* model = nullptr;
    MathLib::Vec3f position{0.0f, 0.0f, 0.0f};
    ENTITYcollisionable* fitting = nullptr;

private:
    void Wake();
    void ModelUpdate();
    void LightUpdate();
};

extern EntityFactoryOf<LightFlash> LightFlashFactoryBase;
extern EntityFactoryOf<LightFittingTrigger> LightFittingTriggerFactoryBase;
extern EntityFactoryOf<OnOperateDoEmergencyLights> OnOperateDoEmergencyLightsFactoryBase;
