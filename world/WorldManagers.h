// The game world's managers. The world runtime's own managers have their
// headers (glass, light fittings and ambient light, tracers, debris,
// countdowns); this one holds the audio managers, shake, restart points and
// the program-wide motion blur.
#pragma once

#include "Components/MathLib/MathLib"
#include "audio/KAV.h"
#include "world/Countdown.h"
#include "world/Debris.h"
#include "world/GlassManager.h"
#include "world/LightFittings.h"
#include "world/Tracers.h"

class BrondelsWorld;
class WorldCamera;
class ENTITYcollisionable;
class Sound_BBoxSource;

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

class World;
class RestartPoint;

class IShakeManager {
public:
    // Which kinds of effect a shake has and a query asks for.
    enum Flags {
        SHAKE_FLAG_CAMERA = 1,
        SHAKE_FLAG_CONTROLLER = 2,
    };

    // A point shake owned by its creator, changed while it runs.
    class IContinuousPointShake {
    public:
        virtual ~IContinuousPointShake() {}
        virtual void SetCentre(MathLib::Vec3f centre) = 0;
        virtual void SetAmplitude(float amplitude) = 0;
        virtual void SetRadius(float radius) = 0;
        virtual Flags GetFlags() = 0;
        virtual float GetAmplitudeAtPoint(MathLib::Vec3f point) = 0;
        virtual void Release() = 0;
    };

    // A shake of one controller owned by its creator.
    class IContinuousControllerShake {
    public:
        virtual ~IContinuousControllerShake() {}
        virtual void SetAmplitude(float amplitude) = 0;
        virtual Flags GetFlags() = 0;
        virtual float GetAmplitude() = 0;
        virtual int GetController() = 0;
        virtual void Release() = 0;
    };

    virtual ~IShakeManager() {}
    virtual void Run(float dt) = 0;
    virtual bool IsShakerActive(int player) = 0;
    virtual void SetShakerActive(int player, bool active) = 0;
    virtual void StartTemporalPointShake(MathLib::Vec3f centre, float radius, float amplitude, float duration,
                                         Flags flags) = 0;
    virtual void StartControllerShake(int controller, float amplitude, float duration, Flags flags) = 0;
    virtual void Add(IContinuousPointShake* shake) = 0;
    virtual bool Remove(IContinuousPointShake* shake) = 0;
    virtual void Add(IContinuousControllerShake* shake) = 0;
    virtual bool Remove(IContinuousControllerShake* shake) = 0;
    virtual float GetAmplitudeAtPoint(int controller, MathLib::Vec3f point, Flags flags) = 0;

    static IShakeManager* Create(World* world);
    // The matrix turned by a random rotation of up to the amplitude (radians)
    // about each axis; the translation row is kept.
    static void ApplyShakeToMatrix(float amplitude, const MathLib::Matrix& in, MathLib::Matrix& out);
    static IContinuousPointShake* CreateContinuousPointShake(MathLib::Vec3f centre, float radius, float amplitude,
                                                             Flags flags);
    static float GetAmplitudeAtPointInSphere(MathLib::Vec3f centre, float radius, float amplitude,
                                             MathLib::Vec3f point);
    static IContinuousControllerShake* CreateContinuousControllerShake(int controller, float amplitude, Flags flags);
};

// Which squad member a placement is for.
enum AGENT {
    AGENT_SNIPER = 0,
    AGENT_TECH = 1,
    AGENT_LEADER = 2,
};

class IRestartManager {
public:
    virtual ~IRestartManager() {}
    virtual void SetCurrentRestartPoint(int number) = 0;
    virtual int GetCurrentRestartPoint() = 0;
    virtual MathLib::Matrix GetRestartPointMatrix(int number, AGENT agent) = 0;
    virtual void BindRestartPointToEntity(int number, RestartPoint* point) = 0;
    virtual void Restart() = 0;
    // Whether a restart point entity has bound the number since the level
    // (re)started; asked before a placement so that a level whose player
    // comes before its restart points keeps the player's own place.
    virtual bool IsRestartPointBound(int number) = 0;

    static IRestartManager* Create(World* world);
};

class AutoMotionBlur;

class IMotionBlurManager {
public:
    virtual ~IMotionBlurManager() {}
    virtual void AddValue(float* value) = 0;
    virtual void RemoveValue(float* value) = 0;
    virtual void AddGuard(bool* guard) = 0;
    virtual void RemoveGuard(bool* guard) = 0;
    virtual void SetMinimumValue(float minimum) = 0;
    virtual void Run() = 0;
    virtual AutoMotionBlur* GetNewAutoMotionBlur() = 0;

    // The process-wide manager, made on the first call and never destroyed.
    static IMotionBlurManager* GetInstance();
    // A new manager linked to the process-wide one; the caller owns it.
    static IMotionBlurManager* GetNewInstance();
};
