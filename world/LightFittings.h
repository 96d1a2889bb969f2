// The level's light fittings (switched, broken and turned into emergency
// lighting by box or all at once) and the ambient light.
#pragma once

#include <vector>

#include "Components/MathLib/bounds.h"
#include "Components/MathLib/vector.h"

class BrondelsWorld;

// What a light fitting offers its manager.
class ILightFitting {
public:
    virtual ~ILightFitting() {}
    virtual void SetOverrideColour(const MathLib::Vec3f& colour) = 0;
    // Light with the override colour instead of the fitting's own.
    virtual void SetOverride(bool on) = 0;
    virtual void SetBrightnessMultiplier(float factor) = 0;
    virtual void SetSpecular(bool on) = 0;
    virtual MathLib::Vec3f GetPosition() = 0;
    virtual void On() = 0;
    virtual void Off() = 0;
    virtual void Break() = 0;
    virtual void Release() = 0;
};

// The registered fittings, each once, in the order added.
class MultiLightFitting {
public:
    bool Add(ILightFitting* fitting);
    bool Remove(ILightFitting* fitting);
    bool Empty() const { return fittings.empty(); }
    const std::vector<ILightFitting*>& All() const { return fittings; }

private:
    std::vector<ILightFitting*> fittings;
};

class ILightFittingManager {
public:
    // Any number a map record holds is a value of it (unknown ones do nothing).
    enum Action : int {
        ACTION_ON = 0,
        ACTION_OFF = 1,
        ACTION_BREAK = 2,
    };
    virtual void Add(ILightFitting* fitting) = 0;
    virtual void Remove(ILightFitting* fitting) = 0;
    // Starts the emergency lighting once: blackout, red rise, red pulse.
    virtual void HACKDoUndergroundFadeToRed() = 0;
    virtual void Reset() = 0;
    virtual void Run(float dt) = 0;
    virtual void Do(Action action, const MathLib::BBox3& box) = 0;
    // How many fittings the last Do found in its box (the traces report it).
    virtual int LastReached() const { return 0; }
    // Called once the level's entities have left the world (after its reset
    // or quit): each fitting removes itself as it leaves, so one still
    // listed failed to.
    virtual void ExpectNoFittings() {}
    virtual ~ILightFittingManager() {}

    static ILightFittingManager* Create(BrondelsWorld* world);
};

class LightFittingManager : public ILightFittingManager {
public:
    enum EmergencyState {
        EMERGENCY_NONE = 0,
        EMERGENCY_BLACKOUT = 1,
        EMERGENCY_RED_RISING = 2,
        EMERGENCY_RED_PULSING = 3,
    };
    static constexpr float kBlackoutSeconds = 0.2f;
    static constexpr float kRiseSeconds = 0.7853982f; // a quarter turn of sin 2t

    explicit LightFittingManager(BrondelsWorld* world) : world(world) {}
    ~LightFittingManager() override;
    void Add(ILightFitting* fitting) override { fittings.Add(fitting); }
    void Remove(ILightFitting* fitting) override { fittings.Remove(fitting); }
    void HACKDoUndergroundFadeToRed() override;
    void Reset() override;
    void Run(float dt) override;
    void Do(Action action, const MathLib::BBox3& box) override;
    int LastReached() const override { return lastReached; }
    void ExpectNoFittings() override;
    int GetEmergencyState() const { return state; }
    const std::vector<ILightFitting*>& Fittings() const { return fittings.All(); }

private:
    float Now() const;
    void SetAllMultipliers(float m);

    BrondelsWorld* world;
    MultiLightFitting fittings;
    int state = EMERGENCY_NONE;
    float startTime = 0.0f;
    int lastReached = 0;
};

class IAmbientLightManager {
public:
    virtual void Run(float dt) = 0;
    virtual void SetDefaultAmbient(const MathLib::Vec3f& colour) = 0;
    virtual void Reset() = 0;
    virtual void SetNightVisionAdd(const MathLib::Vec3f& colour) = 0;
    // The world deletes the manager through this interface.
    virtual ~IAmbientLightManager() {}

    static IAmbientLightManager* Create();
};

class AmbientLightManager : public IAmbientLightManager {
public:
    void Run(float dt) override;
    void SetDefaultAmbient(const MathLib::Vec3f& colour) override { defaultAmbient = colour; }
    void Reset() override {}
    void SetNightVisionAdd(const MathLib::Vec3f& colour) override { nightVisionAdd = colour; }

    MathLib::Vec3f defaultAmbient{0.0f, 0.0f, 0.0f};
    MathLib::Vec3f nightVisionAdd{0.0f, 0.0f, 0.0f};
};
