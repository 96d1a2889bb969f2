// The game world's managers. Each interface's base does nothing until its
// own manager is built; the audio managers (ambient sound, footsteps, body
// falls, radio) are complete. IMotionBlurManager is the program-wide one.
#pragma once

#include "Components/MathLib/MathLib"
#include "audio/KAV.h"

class BrondelsWorld;
class WorldCamera;
class ENTITYcollisionable;
class Sound_BBoxSource;

class IAmbientLightManager {
public:
    virtual ~IAmbientLightManager() {}
    static IAmbientLightManager* Create() { return new IAmbientLightManager; }
    virtual void Run(float dt) { (void)dt; }
    virtual void Reset() {}
    virtual void SetDefaultAmbient(const MathLib::Vec3f& colour) { defaultAmbient = colour; }
    const MathLib::Vec3f& GetDefaultAmbient() const { return defaultAmbient; }

private:
    MathLib::Vec3f defaultAmbient{0.0f, 0.0f, 0.0f};
};

class IShakeManager {
public:
    virtual ~IShakeManager() {}
    static IShakeManager* Create(BrondelsWorld*) { return new IShakeManager; }
    virtual void Run(float dt) { (void)dt; }
};

class ITracerManager {
public:
    virtual ~ITracerManager() {}
    static ITracerManager* Create() { return new ITracerManager; }
    virtual void Run(float dt) { (void)dt; }
    virtual void Render() {}
};

class IAmbientSoundManager {
public:
    virtual ~IAmbientSoundManager() {}
    static IAmbientSoundManager* Create(BrondelsWorld* world);
    // Binds a sound to a box; the source's enter and leave scripts fire as
    // the camera crosses it. A null sound is refused.
    virtual void BindSoundToRegion(Sound_BBoxSource* source, KAV::ISndResource* sound,
                                   const MathLib::BBox3& box) = 0;
    virtual void Run(float dt) = 0;
    virtual void Reset() = 0;
    virtual void DebugRenderRegions() = 0;
    virtual bool TestOcclusion(const MathLib::BBox3& box, const WorldCamera& camera) = 0;
};

class ILightFittingManager {
public:
    virtual ~ILightFittingManager() {}
    static ILightFittingManager* Create() { return new ILightFittingManager; }
    virtual void Run(float dt) { (void)dt; }
    virtual void Reset() {}
};

class IFootstepManager {
public:
    enum Foot { Left = 0, Right = 1 };
    virtual ~IFootstepManager() {}
    static IFootstepManager* Create(BrondelsWorld* world);
    virtual void PlayFootstepSoundOnEntity(ENTITYcollisionable* entity, Foot foot) = 0;
};

class IBodyFallManager {
public:
    virtual ~IBodyFallManager() {}
    static IBodyFallManager* Create(BrondelsWorld* world);
    virtual void PlayBodyFallSoundOnEntity(ENTITYcollisionable* entity) = 0;
};

class ICountdownTimerManager {
public:
    virtual ~ICountdownTimerManager() {}
    static ICountdownTimerManager* Create() { return new ICountdownTimerManager; }
};

class IDebrisManager {
public:
    virtual ~IDebrisManager() {}
    static IDebrisManager* Create() { return new IDebrisManager; }
    virtual void Run(float dt) { (void)dt; }
    virtual void Reset() {}
    virtual void PreRender() {}
    virtual void PostRender() {}
};

class IGlassManager {
public:
    virtual ~IGlassManager() {}
    static IGlassManager* Create() { return new IGlassManager; }
    virtual void Run(float dt) { (void)dt; }
    virtual void Reset() {}
};

class IRestartManager {
public:
    virtual ~IRestartManager() {}
    static IRestartManager* Create() { return new IRestartManager; }
    virtual void Restart() {}
    virtual void SetCurrentRestartPoint(int point) { currentRestartPoint = point; }
    int GetCurrentRestartPoint() const { return currentRestartPoint; }

private:
    int currentRestartPoint = -1;
};

class IRadioManager {
public:
    // Who speaks; only compared for equality here.
    enum Speaker : int {};
    virtual ~IRadioManager() {}
    static IRadioManager* Create();
    virtual bool IsSpeaking(Speaker speaker) = 0;
    // Starts a line at once on the "Speaker" group. A given done flag reads
    // false until the line has ended; a line that cannot start (no sound, no
    // emitter) sets it at once.
    virtual void Speak(Speaker speaker, KAV::ISndResource* sound, bool* done, unsigned short priority) = 0;
    virtual void Stop() = 0;
    // Reaps ended lines.
    virtual void Run(float dt) = 0;
    // Forgets a done flag: its owner is going away.
    virtual void WithdrawDoneFlag(bool* done) = 0;
};

class IMotionBlurManager {
public:
    virtual ~IMotionBlurManager() {}
    static IMotionBlurManager* GetInstance();
    virtual void Run() {}
};
